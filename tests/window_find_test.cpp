#include "csvexport.h"
#include "gridfill.h"
#include "userreports.h"
#include "windowfixture.h"

#include <QDate>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>

#include <csignal>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <sys/stat.h>

// Find, export and print: the find bar's filter and the users shown written to a CSV file or printed.
namespace {

using namespace windowtest;

// Ctrl+F: the find bar filters the list as the text is typed; the commands act on the user shown as
// selected, the sort still works, a reload keeps the filter and the selection, and Escape shows
// every user again.
TEST_F(WindowTest, TheFindBarFiltersTheListAndTheCommandsFollowIt)
{
    Run(m_path,
        QStringLiteral("insert into OPERATOR values ('66', 'Елкин', 'Елкин Пётр', NULL, 1, 1, 1, 1);"));
    OpenWithUsers();
    QWidget& bar = Control<QWidget>(*m_form1, "FindBar");
    QLineEdit& find = Edit(*m_form1, "FindEdit");
    EXPECT_FALSE(bar.isVisible());
    const int gridHeight = Grid().height();
    KeyOnLayout(Grid(), Qt::ControlModifier, u'f', Layout::Russian);
    ASSERT_TRUE(bar.isVisible());
    EXPECT_TRUE(find.hasFocus());
    EXPECT_LT(Grid().height(), gridHeight);

    find.setText(QStringLiteral("ёлк")); // as typed
    QStringList shown;
    for (int r = 0; r < Grid().model()->rowCount(); ++r)
        shown << Grid().model()->index(r, 0).data().toString();
    EXPECT_EQ(shown, (QStringList{"Елкин", "Ёлкина"})); // in the server's order
    // (Disabled users are hidden, and the count says they were not searched.)
    EXPECT_EQ(Panel(0), QStringLiteral("найдено 2 из 5 (отключённые скрыты)"));
    EXPECT_EQ(CurrentKey(), QStringLiteral("66")); // the first shown is selected

    ClickHeader(UserGrid::ShortName); // the sort still works: Ё before Е
    EXPECT_EQ(Grid().model()->index(0, 0).data().toString(), QStringLiteral("Ёлкина"));
    EXPECT_EQ(CurrentKey(), QStringLiteral("66"));
    Grid().setCurrentIndex(Grid().model()->index(0, 0)); // "Ёлкина"
    QString title;
    m_dialog = [&](QDialog& d) {
        title = d.windowTitle();
        Edit(d, "Edit2").setText(QStringLiteral("Ёлкина Анна Петровна"));
        Button(d, "BitBtn1").click();
        return d.result();
    };
    PressKey(find, Qt::Key_Down); // to the users found
    EXPECT_TRUE(Grid().hasFocus());
    Key(Qt::Key_Return);
    EXPECT_EQ(title, QStringLiteral("Ёлкина Анна"));
    EXPECT_EQ(CurrentKey(), QStringLiteral("33")); // read again: filter and selection kept
    EXPECT_EQ(Panel(0), QStringLiteral("найдено 2 из 5 (отключённые скрыты)"));
    EXPECT_EQ(Stored(QStringLiteral("select FULLNAME from OPERATOR where ID = '33'")),
              QList<QByteArray>{text::ToAnsi(u"Ёлкина Анна Петровна")});

    find.setText(QStringLiteral("nobody"));
    EXPECT_EQ(Panel(0), QStringLiteral("найдено 0 из 5 (отключённые скрыты)"));
    EXPECT_TRUE(CommandsEnabled(true, false)); // nobody found: nobody to edit or delete
    const int dialogs = m_dialogs;
    Key(Qt::Key_Return);
    Key(Qt::Key_Delete);
    EXPECT_EQ(m_dialogs, dialogs); // nobody shown, nobody to act on
    EXPECT_EQ(m_messages.size(), 0u);

    find.setText(QStringLiteral("22")); // passwords are looked for only while they are shown
    EXPECT_EQ(Panel(0), QStringLiteral("найдено 1 из 5 (отключённые скрыты)"));
    EXPECT_TRUE(CommandsEnabled(true, true));
    PressKey(find, Qt::Key_Escape);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(Grid().model()->rowCount(), 5);
    EXPECT_EQ(Panel(0), QStringLiteral("5"));
    EXPECT_EQ(Grid().height(), gridHeight);
}

// Runs a program and answers its standard output; the test fails when it does not run cleanly.
QByteArray Output(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// Reads a CSV file back with Python's csv module, a parser of its own, as rows of fields joined by '|'.
QStringList ReadCsv(const QString& path, char separator)
{
    const QByteArray script = "import csv,sys\n"
                              "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                              "    for row in csv.reader(f, delimiter=sys.argv[2]):\n"
                              "        print('|'.join(row))\n";
    const QByteArray out =
        Output(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"), QString::fromUtf8(script), path, QString(QLatin1Char(separator))});
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

class ExportTest : public WindowTest
{
protected:
    QString Export(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        modal::SetSaveFileHandler([path](const modal::SaveFileRequest& r) -> std::optional<QString> {
            EXPECT_EQ(r.Filter, QStringLiteral("Таблица CSV (*.csv)"));
            return path;
        });
        CtrlKey(Grid(), u's');
        return path;
    }
};

// Ctrl+S writes the users shown (the filter and "hide disabled" applied, in the grid's order) to a
// CSV file: UTF-8 with a BOM, the locale's separator, quoted as RFC 4180 says; passwords only while
// shown and only when the administrator says so.
TEST_F(ExportTest, TheUsersShownGoToACsvFile)
{
    Run(m_path, QStringLiteral(
                    "insert into OPERATOR values ('q\"1', 'O''Brien; \"Jr\"', 'Line, with comma', NULL, 1, "
                    "1, 1, 1);"));
    OpenWithUsers(); // passwords shown, disabled users hidden
    const char separator = csvexport::LocaleSeparator().toLatin1();
    m_answers = {QMessageBox::No}; // passwords shown: leave them out
    const QString plain = Export(QStringLiteral("plain.csv"));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].Text, texts::Text(texts::ExportPasswords));
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(ReadCsv(plain, separator),
              (QStringList{"Краткое имя|Полное имя|Включён", "O'Brien; \"Jr\"|Line, with comma|да",
                           "Петров|Петров Пётр|да", "Admin|Administrator|да", "Ёлкина|Ёлкина Анна|да",
                           "Free|Unreferenced|да"}));

    ShowFindBarAndType(QStringLiteral("ёлк"));
    ClickHeader(UserGrid::ShortName);
    m_answers = {QMessageBox::Yes};
    const QString withPasswords = Export(QStringLiteral("passwords.csv"));
    EXPECT_EQ(ReadCsv(withPasswords, separator),
              (QStringList{"Краткое имя|Полное имя|Включён|Пароль", "Ёлкина|Ёлкина Анна|да|33"}));

    m_answers = {QMessageBox::Cancel};
    const QString cancelled = Export(QStringLiteral("cancelled.csv"));
    EXPECT_FALSE(QFile::exists(cancelled));

    // A file that cannot be written is said, and nothing half-written is left.
    m_messages.clear();
    m_answers = {QMessageBox::No};
    ASSERT_TRUE(QDir().mkdir(m_dir.filePath(QStringLiteral("folder.csv"))));
    Export(QStringLiteral("folder.csv"));
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1].Icon, QMessageBox::Critical);
    EXPECT_TRUE(m_messages[1].Text.startsWith(QStringLiteral("Не удалось записать файл")))
        << m_messages[1].Text.toStdString();
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral(".*.csv.*")}, QDir::Files | QDir::Hidden),
              QStringList());
}

// Ctrl+P prints the same rows through the print dialog, here to a PDF file: a title with the database,
// the date and the counts, a table, page numbers; passwords under the same rule.
TEST_F(ExportTest, TheUsersShownPrintToAPdfFile)
{
    QString many;
    for (int i = 0; i < 120; ++i)
        many += QStringLiteral(
                    "insert into OPERATOR values ('p%1', 'Оператор%1', 'Оператор номер %1', NULL, 1, 1, "
                    "1, 1);\n")
                    .arg(i, 3, 10, QLatin1Char('0'));
    Run(m_path, many);
    OpenWithUsers();
    const QString pdf = m_dir.filePath(QStringLiteral("users.pdf"));
    modal::SetPrintHandler([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    m_answers = {QMessageBox::No};
    CtrlKey(Grid(), u'p');
    ASSERT_TRUE(QFile::exists(pdf));
    const QString info = QString::fromUtf8(Output(QStringLiteral("pdfinfo"), {pdf}));
    const QRegularExpression pagesLine(QStringLiteral("Pages:\\s+(\\d+)"));
    const int pages = pagesLine.match(info).captured(1).toInt();
    EXPECT_GE(pages, 2) << info.toStdString();
    // (Compatibility forms folded: the proportional face sets "fi" in a path as one ligature.)
    const QString textOf =
        QString::fromUtf8(
            Output(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}))
            .normalized(QString::NormalizationForm_KC);
    EXPECT_TRUE(textOf.contains(QStringLiteral("Пользователи Lomarix"))) << textOf.left(400).toStdString();
    EXPECT_TRUE(textOf.contains(m_path));
    EXPECT_TRUE(textOf.contains(QStringLiteral("Пользователей: 124 из 124")));
    EXPECT_TRUE(textOf.contains(QStringLiteral("Оператор номер 119")));
    EXPECT_TRUE(textOf.contains(QStringLiteral("Ёлкина Анна")));
    EXPECT_FALSE(textOf.contains(QStringLiteral("Пароль")));
    // The last page carries its number.
    const QStringList pageTexts = textOf.split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pageTexts.size(), pages);
    EXPECT_TRUE(pageTexts.last().trimmed().endsWith(QString::number(pages)))
        << pageTexts.last().toStdString();
}

} // namespace

namespace {

using namespace windowtest;

#ifndef _WIN32 // mode bits, setrlimit and Python's csv reader: Linux
mode_t ModeOf(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
#endif

#ifndef _WIN32 // mode bits, setrlimit and Python's csv reader: Linux
// An export that holds passwords is the administrator's alone (0600, even over an older file of
// another mode); others follow the umask. The question before writing passwords starts on Нет, and
// printing asks about printing. Names a spreadsheet would run as formulas are written as text. A link
// that names no file is not written through, and a file-size limit is a failure said in Russian.
TEST_F(ExportTest, ExportsNeitherLeakNorSurprise)
{
    Run(m_path, QStringLiteral("insert into OPERATOR values ('f1', '+1-2', '=HYPERLINK(\"http://x\",\"y\")', "
                               "NULL, 1, 1, 1, 1);\n"
                               "insert into OPERATOR values ('f2', '@SUM(A1)', '-3', NULL, 1, 1, 1, 1);"));
    OpenWithUsers();
    const mode_t mask = ::umask(022);
    m_answers = {QMessageBox::Yes};
    const QString secret = m_dir.filePath(QStringLiteral("secret.csv"));
    {
        QFile old(secret);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }
    ::chmod(QFile::encodeName(secret).constData(), 0644);
    Export(QStringLiteral("secret.csv"));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].DefaultButton, QMessageBox::No);
    EXPECT_EQ(ModeOf(secret), 0600u);
    m_answers = {QMessageBox::No};
    const QString plain = Export(QStringLiteral("plain.csv"));
    EXPECT_EQ(ModeOf(plain), 0644u);
    ::umask(mask);

    const QStringList rows = ReadCsv(plain, csvexport::LocaleSeparator().toLatin1());
    EXPECT_TRUE(rows.contains(QStringLiteral("'+1-2|'=HYPERLINK(\"http://x\",\"y\")|да")))
        << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("'@SUM(A1)|'-3|да"))) << rows.join(u'\n').toStdString();

    m_messages.clear();
    m_answers = {QMessageBox::No};
    modal::SetPrintHandler([](QPrinter&) { return false; });
    CtrlKey(Grid(), u'p');
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].Text, texts::Text(texts::PrintPasswords));
    EXPECT_EQ(m_messages[0].DefaultButton, QMessageBox::No);

    // Printed with passwords to a file: the file is the administrator's alone, an older one too.
    const QString printed = m_dir.filePath(QStringLiteral("printed.pdf"));
    {
        QFile old(printed);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }
    ::chmod(QFile::encodeName(printed).constData(), 0644);
    modal::SetPrintHandler([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    });
    m_answers = {QMessageBox::Yes};
    CtrlKey(Grid(), u'p');
    EXPECT_EQ(ModeOf(printed), 0600u);
    EXPECT_GT(QFileInfo(printed).size(), 0);

    m_messages.clear();
    const QString dangling = m_dir.filePath(QStringLiteral("dangling.csv"));
    const QString nowhere = m_dir.filePath(QStringLiteral("elsewhere/made.csv"));
    ASSERT_TRUE(QFile::link(nowhere, dangling));
    m_answers = {QMessageBox::No};
    Export(QStringLiteral("dangling.csv"));
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1].Text, texts::Format(texts::ExportDanglingLink, dangling));
    EXPECT_FALSE(QFileInfo::exists(nowhere));

    // (The program ignores the signal a file-size limit sends, so that the write fails instead.)
    struct sigaction action = {};
    ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_IGN);
    m_messages.clear();
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit small{100, limit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    m_answers = {QMessageBox::No};
    const QString big = Export(QStringLiteral("big.csv"));
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_TRUE(m_messages[1].Text.startsWith(QStringLiteral("Не удалось записать файл")));
    EXPECT_FALSE(QFile::exists(big));
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral(".*.csv.*")}, QDir::Files | QDir::Hidden),
              QStringList());
}
#endif

// The printed list is built without a window: the title, a row per user shown in the list's order,
// names as typed (never read as markup), passwords only when asked for.
TEST(PrintedList, HoldsTheUsersShownAsTyped)
{
    UserGrid grid;
    gridfill::Fill(grid,
                   {{QStringLiteral("<b>Bold</b>"), QStringLiteral("Ёлкина & Co"), QStringLiteral("k1")},
                    {QStringLiteral("Off"), QStringLiteral("Disabled"), QStringLiteral("k2"), 0},
                    {QStringLiteral("Hidden"), QStringLiteral("Not shown"), QStringLiteral("k3")}});
    const UserReport report{&grid, {2, 1}, 3, true, QStringLiteral("/db/x.fdb")};
    for (const bool withPasswords : {false, true}) {
        const auto document = reports::Document(report, withPasswords, QDate(2026, 12, 15), QFont());
        const QString text = document->toPlainText();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Пользователи Lomarix\nБаза данных: /db/x.fdb\nДата: "
                                                   "15.12.2026\nПользователей: 2 из 3")))
            << text.toStdString();
        EXPECT_LT(text.indexOf(QStringLiteral("Off")), text.indexOf(QStringLiteral("<b>Bold</b>")));
        EXPECT_TRUE(text.contains(QStringLiteral("Ёлкина & Co")));
        EXPECT_FALSE(text.contains(QStringLiteral("Not shown")));
        EXPECT_EQ(text.contains(QStringLiteral("k1")), withPasswords);
        EXPECT_EQ(text.contains(QStringLiteral("Пароль")), withPasswords);
    }
}

// What is typed reads back from paper as it was typed: letters a proportional face joins ("ff", "fi",
// "fl") are printed apart, in the list and on the slips alike.
TEST(PrintedPasswords, ReadBackAsTyped)
{
    const QStringList keys{QStringLiteral("s3NffrD3"), QStringLiteral("fiFl0O1l"), QStringLiteral("xffix")};
    UserGrid grid;
    QList<UserInput> users;
    std::vector<gridfill::TestUser> rows;
    for (const QString& key : keys) {
        rows.push_back({QStringLiteral("u") + key, QStringLiteral("User"), key});
        users.push_back({QStringLiteral("u") + key, QStringLiteral("User"), key});
    }
    gridfill::Fill(grid, rows);
    const UserReport report{&grid, {1, 2, 3}, 3, false, QStringLiteral("/db/x.fdb")};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QFont face(QStringLiteral("DejaVu Sans"));
    const std::pair<const char*, std::unique_ptr<QTextDocument>> documents[] = {
        {"list", reports::Document(report, true, QDate(2026, 12, 15), face)},
        {"slips", reports::SlipsDocument(users, face)},
    };
    for (const auto& [name, document] : documents) {
        const QString pdf = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".pdf"));
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        document->print(&printer);
        const QString text =
            QString::fromUtf8(Output(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
        for (const QString& key : keys) {
            EXPECT_TRUE(text.contains(key)) << name << ": " << key.toStdString() << "\n"
                                            << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("u") + key)) << name << ": u" << key.toStdString();
        }
    }
}

} // namespace

namespace {

using namespace windowtest;

// While the find bar filters, the export says how many users it will write ("1 из 5"), also when it
// has no password to ask about.
TEST_F(ExportTest, TheExportSaysHowManyItWrites)
{
    WriteIni(testdb::AdminPassword(), "[]\r\nShowPass=0\r\nShowDisable=0\r\n");
    Run(m_path, Users);
    Open();
    ShowFindBarAndType(QStringLiteral("ёлк"));
    m_answers = {QMessageBox::Ok};
    const QString file = Export(QStringLiteral("found.csv"));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].Text, QStringLiteral("Будут взяты только найденные пользователи: 1 из 5."));
    EXPECT_EQ(ReadCsv(file, csvexport::LocaleSeparator().toLatin1()).size(), 2);
}

} // namespace
