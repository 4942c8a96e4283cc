#include "csvexport.h"
#include "windowfixture.h"

#include <QPrinter>
#include <QProcess>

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
    CtrlKey(Grid(), u'а'); // Ctrl+F on the Russian layout
    ASSERT_TRUE(bar.isVisible());
    EXPECT_TRUE(find.hasFocus());
    EXPECT_LT(Grid().height(), gridHeight);

    find.setText(QStringLiteral("ёлк")); // as typed
    QStringList shown;
    for (int r = 0; r < Grid().model()->rowCount(); ++r)
        shown << Grid().model()->index(r, 0).data().toString();
    EXPECT_EQ(shown, (QStringList{"Елкин", "Ёлкина"})); // in the server's order
    EXPECT_EQ(Panel(0), QStringLiteral("найдено 2 из 5"));
    EXPECT_EQ(CurrentKey(), QStringLiteral("66")); // the first shown is selected

    Grid().horizontalHeader()->sectionClicked(UserGrid::ShortName); // the sort still works: Ё before Е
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
    EXPECT_EQ(Panel(0), QStringLiteral("найдено 2 из 5"));
    EXPECT_EQ(Stored(QStringLiteral("select FULLNAME from OPERATOR where ID = '33'")),
              QList<QByteArray>{text::ToAnsi(u"Ёлкина Анна Петровна")});

    find.setText(QStringLiteral("nobody"));
    EXPECT_EQ(Panel(0), QStringLiteral("найдено 0 из 5"));
    const int dialogs = m_dialogs;
    Key(Qt::Key_Return);
    Key(Qt::Key_Delete);
    EXPECT_EQ(m_dialogs, dialogs); // nobody shown, nobody to act on
    EXPECT_EQ(m_messages.size(), 0u);

    find.setText(QStringLiteral("22")); // passwords are looked for only while they are shown
    EXPECT_EQ(Panel(0), QStringLiteral("найдено 1 из 5"));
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
    void TearDownDatabase() override
    {
        WindowTest::TearDownDatabase();
        modal::SetSaveFileHandler(nullptr);
        modal::SetPrintHandler(nullptr);
    }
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
    Grid().horizontalHeader()->sectionClicked(UserGrid::ShortName);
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
    const QString textOf = QString::fromUtf8(
        Output(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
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
