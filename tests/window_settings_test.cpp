#include "colours.h"
#include "protectedform.h"
#include "windowfixture.h"

#include <QFileDialog>
#include <QTimer>

#include <csignal>

// The settings: data.ini read and written, the window's place, the settings dialog and its connection
// test, the first start, and closing (by the window or by a signal) with the settings saved.
namespace {

using namespace windowtest;

TEST_F(WindowTest, NoSettingsFileOpensAtTheDefaultPlaceAndClosingWritesAllKeys)
{
    Open(); // no data.ini: default database, which does not connect
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const QSize window = m_form1->frameGeometry().size();
    EXPECT_EQ(m_form1->pos(),
              QPoint(screen.width() / 2 - window.width() / 2, screen.height() / 3 - window.height() / 2));
    EXPECT_TRUE(m_messages.empty());
    m_form1->Settings.Password = QStringLiteral("s3cret");
    m_form1->close();
    const QByteArray ini = IniContent();
    for (const QByteArray& key :
         {QByteArray("\nLeft="), QByteArray("\nTop="), QByteArray("\nShowPass=0"),
          QByteArray("\nShowDisable=1"), QByteArray("\nFile=") + settings::DefaultDatabaseFile.toUtf8(),
          QByteArray("\nLogin=sysdba"), QByteArray("\nPass=") + ProtectedMark})
        EXPECT_TRUE(ini.contains(key)) << key.toStdString();
    EXPECT_FALSE(ini.contains("s3cret"));
    EXPECT_TRUE(ini.startsWith("[]\r\n"));
}

TEST_F(WindowTest, OffScreenPositionIsBroughtBack)
{
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    WriteIni(testdb::AdminPassword(),
             QStringLiteral("[]\r\nLeft=%1\r\nTop=20\r\n").arg(screen.width() - 10).toUtf8());
    Open();
    EXPECT_EQ(m_form1->pos(), QPoint(0, 20));
}

TEST_F(WindowTest, FailedSaveOnCloseIsShownAndTheWindowClosesAnyway)
{
    OpenWithUsers();
    ASSERT_TRUE(QFile::remove(IniPath()));
    ASSERT_TRUE(QDir().mkdir(IniPath())); // the settings file is now a folder
    m_form1->show();
    EXPECT_TRUE(m_form1->close());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].Text, QStringLiteral("Unable to write to ") + IniPath() + u'.');
    EXPECT_EQ(m_messages[0].Icon, QMessageBox::Critical);
    EXPECT_FALSE(m_form1->isVisible());
}

TEST_F(WindowTest, SettingsDialogTestsTypedValuesWithoutStoringThem)
{
    OpenWithUsers();
    const QByteArray before = IniContent();
    QString shownLogin;
    m_dialog = [&](QDialog& d) {
        shownLogin = Edit(d, "Edit2").text();
        EXPECT_EQ(Edit(d, "Edit3").echoMode(), QLineEdit::Password);
        Edit(d, "Edit3").setText(QStringLiteral("wrong"));
        Button(d, "SpeedButton2").click();
        // The whole result in the tooltip; the label shows what fits its box, a cut marked.
        const QString tip = Label(d, "Label4").toolTip();
        EXPECT_TRUE(tip.contains(QLatin1String("Your user name and password"))) << tip.toStdString();
        const QString shown = Label(d, "Label4").text();
        EXPECT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
        EXPECT_TRUE(tip.startsWith(shown.section(u'\n', 0, 0))) << shown.toStdString();
        const QFontMetrics fm(Label(d, "Label4").font());
        EXPECT_LE(fm.boundingRect(Label(d, "Label4").contentsRect(), Qt::TextWordWrap, shown).height(),
                  Label(d, "Label4").height());
        // Red and green, as readable on the dialog as their kind allows.
        const QColor background = d.palette().color(QPalette::Window);
        const QColor red = Label(d, "Label4").palette().color(QPalette::WindowText);
        EXPECT_EQ(red.hue(), 0);
        EXPECT_GE(colours::Contrast(red, background), 4.5);
        Edit(d, "Edit3").setText(testdb::AdminPassword());
        Button(d, "SpeedButton2").click();
        EXPECT_EQ(Label(d, "Label4").text(), QStringLiteral("Все Ок!"));
        EXPECT_EQ(Label(d, "Label4").toolTip(), QString());
        const QColor green = Label(d, "Label4").palette().color(QPalette::WindowText);
        EXPECT_EQ(green.hue(), 120);
        EXPECT_GE(colours::Contrast(green, background), 4.5);
        Check(d, "CheckBox1").setChecked(false);
        Button(d, "BitBtn3").click(); // cancel
        return d.result();
    };
    Button1("SpeedButton4").click();
    EXPECT_EQ(shownLogin, testdb::AdminUser());
    EXPECT_EQ(IniContent(), before);
    EXPECT_TRUE(m_form1->Settings.ShowPasswords);
    EXPECT_TRUE(m_messages.empty());

    // The next opening shows an empty result label again.
    m_dialog = [&](QDialog& d) {
        EXPECT_EQ(Label(d, "Label4").text(), QString());
        return int(QDialog::Rejected);
    };
    Button1("SpeedButton4").click();
}

TEST_F(WindowTest, SavedListOptionsReloadTheListAndBadSettingsKeepTheOldRows)
{
    OpenWithUsers();
    Select(QStringLiteral("33"));
    m_dialog = SaveSettingsDialog([](QDialog& d) {
        Check(d, "CheckBox1").setChecked(false); // mask passwords
        Check(d, "CheckBox2").setChecked(false); // show disabled users
    });
    Button1("SpeedButton4").click();
    EXPECT_EQ(Column(UserGrid::Key), (QStringList{"11", "22", "33", "44", "55"}));
    EXPECT_EQ(Column(UserGrid::Password), QStringList(5, UserGrid::Mask));
    EXPECT_EQ(m_form1->Users.CurrentRow(), 1);
    const QByteArray ini = IniContent();
    EXPECT_TRUE(ini.contains("\r\nShowPass=0\r\nShowDisable=0\r\n"));
    EXPECT_FALSE(ini.contains(testdb::AdminPassword().toUtf8()));
    EXPECT_TRUE(ini.contains(QByteArray("\r\nPass=") + ProtectedMark));

    m_dialog = SaveSettingsDialog([](QDialog& d) { Edit(d, "Edit3").setText(QStringLiteral("wrong")); });
    Button1("SpeedButton4").click();
    EXPECT_EQ(Column(UserGrid::Key).size(), 5); // old rows kept
    EXPECT_TRUE(CommandsEnabled(false, false));
    EXPECT_TRUE(m_messages.empty());
}

// The values confirmed in the dialog are in use for this run even when they cannot be saved: the list
// and the commands must follow them, or the grid would show one database while commands change another.
TEST_F(WindowTest, AFailedSaveOfTheSettingsStillAppliesThem)
{
    OpenWithUsers();
    ASSERT_TRUE(QFile::remove(IniPath()));
    ASSERT_TRUE(QDir().mkdir(IniPath())); // the settings file can no longer be written
    m_dialog = SaveSettingsDialog([](QDialog& d) { Check(d, "CheckBox2").setChecked(false); });
    Button1("SpeedButton4").click();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].Text, QStringLiteral("Unable to write to ") + IniPath() + u'.');
    EXPECT_EQ(Column(UserGrid::Key), (QStringList{"11", "22", "33", "44", "55"})); // reloaded, disabled shown
    EXPECT_TRUE(CommandsEnabled(true, true));

    m_messages.clear();
    m_dialog = SaveSettingsDialog([](QDialog& d) { Edit(d, "Edit3").setText(QStringLiteral("wrong")); });
    Button1("SpeedButton4").click();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_form1->Settings.Password, QStringLiteral("wrong"));
    EXPECT_TRUE(CommandsEnabled(false, false)); // refreshed with what is now in use
}

TEST_F(WindowTest, BrowseAsksTheFileDialogFromTheTypedPathAndTakesItsAnswer)
{
    OpenWithUsers();
    QDialog& form2 = m_form1->Form2();
    QList<modal::OpenFileRequest> requests;
    modal::SetOpenFileHandler([&](const modal::OpenFileRequest& r) -> std::optional<QString> {
        requests << r;
        return std::nullopt; // cancelled
    });
    // Nowhere usable: the home folder, which the user can read.
    const QString home = QDir::homePath() + u'/';
    const struct
    {
        QString typed;
        QString start;
        const char* filter;
    } cases[] = {
        {m_dir.path() + QStringLiteral("/missing.fdb"), m_dir.path() + u'/', "FireBird database (*.fdb)"},
        {m_dir.path() + QStringLiteral("/OLD.GDB"), m_dir.path() + u'/', "InterBase database (*.gdb)"},
        {QStringLiteral("dbhost/3050:/srv/lomarix.gdb"), home, "InterBase database (*.gdb)"},
        {QStringLiteral("lomarix"), home, "FireBird database (*.fdb)"},
        {QString(), home, "FireBird database (*.fdb)"},
    };
    for (const auto& c : cases) {
        requests.clear();
        Edit(form2, "Edit1").setText(c.typed);
        Button(form2, "SpeedButton1").click();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].FileName, c.start) << c.typed.toStdString();
        EXPECT_EQ(requests[0].DefaultExt, QStringLiteral("*.fdb"));
        EXPECT_EQ(requests[0].Filters, (QStringList{"InterBase database (*.gdb)", "FireBird database (*.fdb)",
                                                    "Все файлы (*.*)"}));
        EXPECT_EQ(requests[0].InitialFilter, QString::fromUtf8(c.filter)) << c.typed.toStdString();
        EXPECT_EQ(Edit(form2, "Edit1").text(), c.typed); // cancelled: what was typed stays
    }

    modal::SetOpenFileHandler([](const modal::OpenFileRequest&) -> std::optional<QString> {
        return QStringLiteral("/chosen.fdb");
    });
    Button(form2, "SpeedButton1").click();
    EXPECT_EQ(Edit(form2, "Edit1").text(), QStringLiteral("/chosen.fdb"));
}

TEST_F(WindowTest, DialogsOpenAtTheMainWindowsPlaceEveryTime)
{
    WriteIni(testdb::AdminPassword(), "[]\r\nLeft=37\r\nTop=41\r\n");
    Run(m_path, Users);
    Open();
    ASSERT_EQ(Form1().pos(), QPoint(37, 41));
    Button1("SpeedButton4").click(); // first openings
    Button1("SpeedButton1").click();
    Button1("SpeedButton2").click();
    Form1().move(60, 70);
    Button1("SpeedButton4").click();
    Button1("SpeedButton1").click();
    EXPECT_EQ(m_dialogPositions, (QList<QPoint>{{37, 41}, {37, 41}, {37, 41}, {60, 70}, {60, 70}}));
}

TEST_F(WindowTest, EverySettingsDialogOpeningShowsTheSettingsAgain)
{
    OpenWithUsers();
    m_dialog = [](QDialog& d) {
        Edit(d, "Edit1").setText(QStringLiteral("/typed/but/cancelled.fdb"));
        Edit(d, "Edit2").setText(QStringLiteral("someone"));
        Edit(d, "Edit3").setText(QStringLiteral("typed"));
        Check(d, "CheckBox1").setChecked(false);
        Check(d, "CheckBox2").setChecked(false);
        Button(d, "SpeedButton2").click(); // a failed test fills the result label
        EXPECT_FALSE(Label(d, "Label4").text().isEmpty());
        Button(d, "BitBtn3").click();
        return d.result();
    };
    Button1("SpeedButton4").click();
    m_dialog = [this](QDialog& d) {
        EXPECT_EQ(Edit(d, "Edit1").text(), m_path);
        EXPECT_EQ(Edit(d, "Edit2").text(), testdb::AdminUser());
        EXPECT_EQ(Edit(d, "Edit3").text(), testdb::AdminPassword());
        EXPECT_TRUE(Check(d, "CheckBox1").isChecked());
        EXPECT_TRUE(Check(d, "CheckBox2").isChecked());
        EXPECT_EQ(Label(d, "Label4").text(), QString());
        EXPECT_EQ(Label(d, "Label4").toolTip(), QString());
        return int(QDialog::Rejected);
    };
    Button1("SpeedButton4").click();
    EXPECT_EQ(m_dialogs, 2);
}

#ifndef _WIN32 // signals: POSIX; Windows ends a session with WM_ENDSESSION
// A logout or `kill` (SIGTERM) and Ctrl+C (SIGINT) close the program as its close button does, the
// settings saved: before any connection was made, and after the client library took the signals.
TEST_F(WindowTest, TerminationSignalsCloseTheWindowAndSaveTheSettings)
{
    const struct
    {
        const char* name;
        int signal;
        bool connected;
    } cases[] = {
        {"SIGTERM, never connected", SIGTERM, false},  {"SIGINT, never connected", SIGINT, false},
        {"SIGTERM after a connection", SIGTERM, true}, {"SIGINT after a connection", SIGINT, true},
        {"SIGHUP, never connected", SIGHUP, false},    {"SIGHUP after a connection", SIGHUP, true},
    };
    Run(m_path, Users);
    for (const auto& c : cases) {
        QFile::remove(IniPath());
        if (c.connected) {
            WriteIni(testdb::AdminPassword());
            Open();
            ASSERT_EQ(Panel(0), QStringLiteral("4")) << c.name;
        } else {
            // A database nobody answers for at once: no login is refused (the server delays the next
            // login after refused ones), and the signal comes before any connection.
            m_fileSetting = QStringLiteral("localhost/1:") + m_path;
            WriteIni(testdb::AdminPassword());
            m_fileSetting.clear();
            m_form1 = std::make_unique<TForm1>(m_dir.path(), KeyFile());
            m_form1->show();
        }
        m_form1->move(123, 45);
        ASSERT_EQ(::raise(c.signal), 0);
        QElapsedTimer waited;
        waited.start();
        while (m_form1->isVisible() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(m_form1->isVisible()) << c.name;
        EXPECT_TRUE(IniContent().contains("\r\nLeft=123\r\nTop=45\r\n")) << c.name;
        m_form1.reset();
        if (c.connected) {
            // The connections of the next window are not shut down by the signal.
            Open();
            EXPECT_EQ(Panel(0), QStringLiteral("4")) << c.name;
            m_form1.reset();
        }
    }
}
#endif

// The real file dialog: it starts on the filter asked for and takes the name of a file that does not exist
// yet (a new database to be made is a fine thing to point at).
TEST_F(WindowTest, TheFileDialogStartsOnTheFilterAskedAndTakesANewName)
{
    QFileDialog* seen = nullptr;
    QString filter;
    const QString wanted = m_dir.filePath(QStringLiteral("new.gdb"));
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible())
                seen = dialog;
        if (!seen)
            return;
        filter = seen->selectedNameFilter();
        Control<QLineEdit>(*seen, "fileNameEdit").setText(wanted);
        QMetaObject::invokeMethod(seen, "accept"); // as the Open button does
    });
    const std::optional<QString> chosen = modal::OpenFile(
        nullptr, {m_dir.path() + u'/',
                  QStringLiteral("*.fdb"),
                  {QStringLiteral("InterBase database (*.gdb)"), QStringLiteral("FireBird database (*.fdb)"),
                   QStringLiteral("Все файлы (*.*)")},
                  QStringLiteral("FireBird database (*.fdb)")});
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(filter, QStringLiteral("FireBird database (*.fdb)"));
    EXPECT_EQ(chosen, wanted);
}

// A stored password that a damaged key file cannot open is not passed off as a wrong password: the
// status panel's tooltip names the key file.
#ifndef _WIN32 // the key file seals the password on POSIX; on Windows, where DPAPI protects it, the
               // reason a Pass does not open is tested in windows_platform_test
TEST_F(WindowTest, ADamagedKeyFileIsNamedAtStartUp)
{
    Run(m_path, Users);
    const QString sealed = PasswordProtector(KeyFile()).Protect(testdb::AdminPassword());
    WriteIni(sealed);
    QFile key(KeyFile());
    ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write("damaged");
    key.close();
    Open();
    EXPECT_EQ(Panel(1), texts::Text(texts::NoConnection));
    const QString tip = Form1().StatusPanel(1)->toolTip();
    EXPECT_TRUE(tip.startsWith(texts::Format(texts::KeyFileDamaged, KeyFile()))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QLatin1String("password"))) << tip.toStdString(); // the server's reason too
}
#endif

// With no settings file anywhere, the settings dialog opens by itself once the start-up steps are done;
// with one, it does not.
TEST_F(WindowTest, TheFirstStartShowsWhereTheDatabaseIsSet)
{
    QString shownFile, hint;
    m_dialog = [&](QDialog& d) {
        shownFile = Edit(d, "Edit1").text();
        hint = Label(d, "Label4").text().replace(u'\n', u' ');
        return int(QDialog::Rejected);
    };
    Open();
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(shownFile, settings::DefaultDatabaseFile);
    EXPECT_EQ(hint, texts::Text(texts::SettingsFirstStart)); // what to choose, in one line
    EXPECT_EQ(Panel(1), texts::Text(texts::NoConnection));   // the start-up steps ran as ever
    EXPECT_TRUE(m_messages.empty());

    m_form1.reset();
    m_dialogs = 0;
    WriteIni(testdb::AdminPassword());
    Open();
    EXPECT_EQ(m_dialogs, 0);
}

// A result longer than the result box is read whole below the buttons, the dialog growing downward
// for it while the specified controls keep their places; a path breaks only at its separators.
TEST_F(WindowTest, TheConnectionTestsResultIsReadableWhole)
{
    OpenWithUsers();
    const QString deep =
        m_dir.filePath(QStringLiteral("one-folder/another-folder/lomarix-database-of-the-office.fdb"));
    struct Seen
    {
        QString label, tip, details;
        bool detailsShown = false;
        QSize size;
        QList<QRect> places;
    };
    auto test = [&](const QString& file, const QString& password) {
        Seen seen;
        m_dialog = [&](QDialog& d) {
            Edit(d, "Edit1").setText(file);
            Edit(d, "Edit3").setText(password);
            Button(d, "SpeedButton2").click();
            const QLabel& details = Label(d, "ResultDetails");
            seen = {Label(d, "Label4").text(),
                    Label(d, "Label4").toolTip(),
                    details.text(),
                    details.isVisible(),
                    d.size(),
                    {}};
            for (const char* name :
                 {"Label4", "SpeedButton2", "CheckBox1", "CheckBox2", "BitBtn2", "BitBtn3"})
                seen.places << Control<QWidget>(d, name).geometry();
            return int(QDialog::Rejected);
        };
        Button1("SpeedButton4").click();
        return seen;
    };
    const Seen ok = test(m_path, testdb::AdminPassword());
    EXPECT_EQ(ok.label, QStringLiteral("Все Ок!"));
    EXPECT_FALSE(ok.detailsShown);
    EXPECT_EQ(ok.size, QSize(296, 182));

    const Seen failed = test(deep, testdb::AdminPassword());
    ASSERT_TRUE(failed.detailsShown) << failed.label.toStdString();
    const auto plain = [](QString text) {
        return text.remove(QChar(0x200B)).replace(QChar(0x2011), u'-').replace(u'\n', u' ');
    };
    EXPECT_EQ(plain(failed.details), plain(failed.tip));
    EXPECT_TRUE(failed.details.contains(QStringLiteral("lomarix‑database‑of‑the‑office.fdb")))
        << failed.details.toStdString();
    EXPECT_GT(failed.size.height(), 182);
    EXPECT_EQ(failed.size.width(), 296);
    EXPECT_EQ(failed.places, ok.places);
    // The label's lines break at blanks and separators, never inside a name.
    for (const QString& line : failed.label.split(u'\n'))
        EXPECT_FALSE(line.endsWith(QStringLiteral("lomarix")) || line.endsWith(QStringLiteral("datab")))
            << line.toStdString();
}

// Settings confirmed that do not connect: the status panel says that the database was not reached,
// and why. The same database keeps its old rows; another one's are not shown as its own.
TEST_F(WindowTest, ConfirmedSettingsThatDoNotConnectAreSaid)
{
    OpenWithUsers();
    const struct
    {
        const char* name;
        QString file;
        QString password;
        const char* reason;
        int rows;
    } cases[] = {
        {"a wrong password", m_path, QStringLiteral("wrong"), "password", 4},
        {"a wrong path", m_path + QStringLiteral(".missing"), testdb::AdminPassword(), "I/O error", 1},
        {"a closed port", QStringLiteral("localhost/1:") + m_path, testdb::AdminPassword(), "network request",
         1},
    };
    for (const auto& c : cases) {
        m_dialog = SaveSettingsDialog([&](QDialog& d) {
            Edit(d, "Edit1").setText(c.file);
            Edit(d, "Edit3").setText(c.password);
        });
        Button1("SpeedButton4").click();
        EXPECT_EQ(Column(UserGrid::Key).size(), c.rows) << c.name;
        EXPECT_EQ(Panel(1), texts::Text(texts::NoConnection)) << c.name;
        EXPECT_TRUE(Form1().StatusPanel(1)->toolTip().contains(QLatin1String(c.reason)))
            << c.name << ": " << Form1().StatusPanel(1)->toolTip().toStdString();
        EXPECT_TRUE(CommandsEnabled(false, false)) << c.name;
    }
    EXPECT_TRUE(m_messages.empty());
}

// A path pasted with a line break and more lines after it: refused in the dialog, which stays open;
// data.ini never holds a second [Base] or a key nobody wrote. A database that was never reached does
// not join those used lately.
TEST_F(WindowTest, ValuesThatDataIniCannotHoldAreRefused)
{
    OpenWithUsers();
    const QString pasted = m_path + QStringLiteral("\r\n[Base]\r\nForeign=1\r\n");
    QList<int> results;
    m_dialog = [&](QDialog& d) {
        for (const auto& [field, value] :
             {std::pair{"Edit1", pasted}, std::pair{"Edit2", QStringLiteral("SYS\nDBA")},
              std::pair{"Edit1", QString(IniFile::MaxValueLength + 1, u'x')}}) {
            const QString before = Edit(d, field).text();
            Edit(d, field).setText(value);
            Button(d, "BitBtn2").click();
            results << d.result();
            Edit(d, field).setText(before);
        }
        Button(d, "BitBtn2").click();
        results << d.result();
        return d.result();
    };
    Button1("SpeedButton4").click();
    EXPECT_EQ(results,
              (QList<int>{QDialog::Rejected, QDialog::Rejected, QDialog::Rejected, QDialog::Accepted}));
    ASSERT_EQ(m_messages.size(), 3u);
    EXPECT_EQ(m_messages[0].Text,
              texts::Format(texts::SettingsControlCharacter, QStringLiteral("База Lomarix")));
    EXPECT_EQ(m_messages[1].Text, texts::Format(texts::SettingsControlCharacter, QStringLiteral("Логин")));
    EXPECT_TRUE(m_messages[2].Text.contains(QStringLiteral("2047"))) << m_messages[2].Text.toStdString();
    const QByteArray ini = IniContent();
    EXPECT_EQ(ini.count("[Base]"), 1) << ini.toStdString();
    EXPECT_FALSE(ini.contains("Foreign")) << ini.toStdString();
    EXPECT_EQ(Panel(0), QStringLiteral("4"));

    // A database never reached is not one of those used lately.
    m_dialog = SaveSettingsDialog(
        [&](QDialog& d) { Edit(d, "Edit1").setText(m_path + QStringLiteral(".missing")); });
    Button1("SpeedButton4").click();
    EXPECT_EQ(IniContent().count(".missing"), 1) << IniContent().toStdString(); // in [Base] alone
    EXPECT_TRUE(IniContent().contains("File1=" + m_path.toUtf8() + "\r\n")) << IniContent().toStdString();
}

// The sort column shows the header's arrow and, with the window's size and the columns' widths, is
// kept in data.ini beside the seven keys, which keep their place and order.
TEST_F(WindowTest, TheListIsOpenedAgainAsItWasLeft)
{
    OpenWithUsers();
    EXPECT_FALSE(Grid().horizontalHeader()->isSortIndicatorShown());
    ClickHeader(UserGrid::FullName);
    EXPECT_TRUE(Grid().horizontalHeader()->isSortIndicatorShown());
    EXPECT_EQ(SortArrowColumn(), int(UserGrid::FullName));
    EXPECT_EQ(Grid().horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    Form1().resize(640, 300);
    Grid().setColumnWidth(usercolumns::SectionOf(UserGrid::ShortName), 150);
    Form1().close();
    const QByteArray ini = IniContent();
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^\\[\\]\r\nShowPass=1\r\nShowDisable=1\r\nLeft=-?\\d+\r\nTop=-?\\d+\r\n"
                           "Width=640\r\nHeight=300\r\nWidths=150(?:,\\d+){%2}\r\nSort=2\r\n"
                           "\\[Base\\]\r\nFile=.*\r\nLogin=.*\r\nPass=%1.*\r\n"
                           "\\[Databases\\]\r\nFile1=.*\r\nLogin1=.*\r\nPass1=%1.*\r\n(?:\\w+=.*\r\n)*$")
                .arg(QLatin1String(ProtectedMark))
                .arg(UserGridModel::VisibleColumns - 1))
            .match(QString::fromUtf8(ini))
            .hasMatch())
        << ini.toStdString();

    Open();
    EXPECT_EQ(Form1().size(), QSize(640, 300));
    EXPECT_EQ(ColumnWidth(UserGrid::ShortName), 150);
    EXPECT_EQ(Form1().Users.Tag, 2);
    EXPECT_EQ(SortArrowColumn(), int(UserGrid::FullName));
    EXPECT_EQ(Column(UserGrid::FullName),
              (QStringList{"Administrator", "Unreferenced", "Ёлкина Анна", "Петров Пётр"}));
}

} // namespace
