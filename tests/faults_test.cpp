#include "colours.h"
#include "operationrunner.h"
#include "operators.h"
#include "protectedform.h"
#include "tcpproxy.h"
#include "windowfixture.h"

#include <QDir>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include <string_view>
#include <thread>

#include <sys/stat.h>

// Faults and hostile input against the real server. After each one the next operation must work and
// the database must hold exactly what was committed, as another client (isql) sees it.
namespace {

using namespace windowtest;

class FaultsTest : public WindowTest
{
};

TEST_F(FaultsTest, ServerStoppedBeforeACommand)
{
    TcpProxy proxy;
    ReachThrough(proxy.Port());
    OpenWithUsers();
    ASSERT_TRUE(CommandsEnabled(true, true));

    proxy.Stop();
    m_dialog = UserDialog(QStringLiteral("lost"), QStringLiteral("lost"), QStringLiteral("66"), false);
    Button1("SpeedButton1").click();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(AnyMessageContains("Unable to complete network request")) << m_messages[0].Text.toStdString();
    EXPECT_EQ(Column(UserGrid::Key).size(), 4); // the grid keeps what it showed
    EXPECT_TRUE(CommandsEnabled(false, false));

    proxy.Start();
    ConfirmSettings(); // the way back: the settings command tests the connection again
    EXPECT_TRUE(CommandsEnabled(true, true));
    m_messages.clear();
    m_dialog = UserDialog(QStringLiteral("back"), QStringLiteral("back"), QStringLiteral("77"), false);
    Button1("SpeedButton1").click();
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(CurrentKey(), QStringLiteral("77"));
    EXPECT_EQ(Keys(), (QList<QByteArray>{"11", "22", "33", "44", "55", "77"}));
}

TEST_F(FaultsTest, StatementRefusedByAConstraint)
{
    Run(m_path,
        QStringLiteral("alter table OPERATOR add constraint CHK_NOT_ROOT check (SHORTNAME <> 'root');"));
    OpenWithUsers();
    m_dialog = UserDialog(QStringLiteral("root"), QStringLiteral("Root"), QStringLiteral("66"), false);
    Button1("SpeedButton1").click();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(AnyMessageContains("CHK_NOT_ROOT")) << m_messages[0].Text.toStdString();
    EXPECT_TRUE(m_form1->StatusPanel(1)->toolTip().contains(QLatin1String("CHK_NOT_ROOT")));

    m_messages.clear();
    m_dialog = UserDialog(QStringLiteral("admin2"), QStringLiteral("Admin"), QStringLiteral("67"), false);
    Button1("SpeedButton1").click();
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(Keys(), (QList<QByteArray>{"11", "22", "33", "44", "55", "67"}));
}

TEST_F(FaultsTest, ReadOnlyDatabaseFileRefusesChangesAndNothingIsLost)
{
    OpenWithUsers();
    ASSERT_TRUE(QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                  QFileDevice::ReadOther));
    m_dialog = UserDialog(QStringLiteral("ro"), QStringLiteral("ro"), QStringLiteral("66"), false);
    Button1("SpeedButton1").click();
    ASSERT_FALSE(m_messages.empty());
    EXPECT_EQ(m_messages[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(AnyMessageContains("read-write")) << m_messages[0].Text.toStdString();

    ASSERT_TRUE(QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadOther | QFileDevice::WriteOther));
    ConfirmSettings();
    m_messages.clear();
    m_dialog = UserDialog(QStringLiteral("rw"), QStringLiteral("rw"), QStringLiteral("67"), false);
    Button1("SpeedButton1").click();
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(Keys(), (QList<QByteArray>{"11", "22", "33", "44", "55", "67"}));
}

class NoRightsTest : public FaultsTest
{
protected:
    void SetUpDatabase() override
    {
        FaultsTest::SetUpDatabase();
        m_user = QStringLiteral("LMX_NORIGHTS_%1").arg(::getpid());
        Run(m_path, QStringLiteral("create or alter user %1 password 'norights1';").arg(m_user));
    }
    void TearDownDatabase() override
    {
        FaultsTest::TearDownDatabase();
        if (!m_user.isEmpty())
            Run(m_path, QStringLiteral("drop user %1;").arg(m_user));
    }
    QString m_user;
};

// The settings dialog's test says "Все Ок!" only when the login may also do what the commands do; a
// login that connects but lacks rights is told in amber which ones, and a failure says its kind first.
TEST_F(NoRightsTest, TheConnectionTestToldTheWholeTruth)
{
    Run(m_path, QStringLiteral("grant select on OPERATOR to user %1;\n"
                               "grant select on RELAY to user %1;\n"
                               "grant update (ISVALID) on OPERATOR to user %1;\n")
                    .arg(m_user));
    OpenWithUsers();
    struct Seen
    {
        QString text, tip;
        QColor colour;
    };
    auto test = [&](const QString& file, const QString& login, const QString& password) {
        Seen seen;
        m_dialog = [&](QDialog& d) {
            Edit(d, "Edit1").setText(file);
            Edit(d, "Edit2").setText(login);
            Edit(d, "Edit3").setText(password);
            Button(d, "SpeedButton2").click();
            seen = {Label(d, "Label4").text(), Label(d, "Label4").toolTip(),
                    Label(d, "Label4").palette().color(QPalette::WindowText)};
            return int(QDialog::Rejected);
        };
        Button1("SpeedButton4").click();
        return seen;
    };
    // The whole result is the tooltip; the label shows what of it fits its box.
    const Seen partial = test(m_path, m_user, QStringLiteral("norights1"));
    EXPECT_EQ(partial.tip,
              QStringLiteral("Подключение работает, но у логина нет прав: INSERT на OPERATOR, UPDATE "
                             "на OPERATOR, DELETE на OPERATOR, SELECT на STORE_WINDOW. Изменять "
                             "список он не сможет."));
    EXPECT_TRUE(partial.text.startsWith(QStringLiteral("Подключение работает")))
        << partial.text.toStdString();
    EXPECT_EQ(partial.colour,
              colours::Warning(Form1().Form2().palette().color(QPalette::Window))); // amber, readable

    Run(m_path,
        QStringLiteral("grant all on OPERATOR to user %1;\ngrant select on STORE_WINDOW to user %1;\n")
            .arg(m_user));
    const Seen full = test(m_path, m_user, QStringLiteral("norights1"));
    EXPECT_EQ(full.text, QStringLiteral("Все Ок!"));
    EXPECT_EQ(full.tip, QString());
    EXPECT_EQ(full.colour, colours::Success(Form1().Form2().palette().color(QPalette::Window))); // green
    EXPECT_EQ(test(m_path, testdb::AdminUser(), testdb::AdminPassword()).text, QStringLiteral("Все Ок!"));

    const Seen missing = test(m_path + QStringLiteral(".missing"), m_user, QStringLiteral("norights1"));
    EXPECT_TRUE(missing.tip.startsWith(texts::Text(texts::HintNoDatabase) + u' '))
        << missing.tip.toStdString();
    EXPECT_TRUE(missing.tip.contains(QLatin1String("I/O error"))) << missing.tip.toStdString();
    EXPECT_EQ(missing.colour, colours::Failure(Form1().Form2().palette().color(QPalette::Window))); // red
    const Seen refused = test(m_path, m_user, QStringLiteral("wrong"));
    EXPECT_TRUE(refused.tip.startsWith(texts::Text(texts::HintLoginRefused))) << refused.tip.toStdString();
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(NoRightsTest, LoginWithoutRightsOnTheTableIsReported)
{
    Run(m_path, Users);
    m_login = m_user;
    WriteIni(QStringLiteral("norights1"));
    Open();
    ASSERT_EQ(m_messages.size(), 1u); // the start-up load
    EXPECT_TRUE(AnyMessageContains("no permission")) << m_messages[0].Text.toStdString();
    EXPECT_TRUE(m_messages[0].Text.startsWith(
        QStringLiteral("Список не обновлён.\n\nУ логина, заданного в настройках, нет прав на это действие в "
                       "базе данных.")))
        << m_messages[0].Text.toStdString();
    // Add needs rights the login lacks: it is disabled, not refused after a whole user was typed.
    EXPECT_TRUE(CommandsEnabled(false, false));
    Key(Qt::Key_Insert);
    EXPECT_EQ(m_dialogs, 0);
    EXPECT_EQ(Keys(), (QList<QByteArray>{"11", "22", "33", "44", "55"}));
}

TEST_F(FaultsTest, TwoInstancesOnOneDatabase)
{
    OpenWithUsers();
    auto other = Start(m_dir.path());

    m_dialog = UserDialog(QStringLiteral("first"), QStringLiteral("first"), QStringLiteral("66"), false);
    Button1("SpeedButton1").click();

    // The other window still shows the old list; its edit finds its user and its reload shows both.
    other->Users.SetCurrentRow(2); // "22"
    m_dialog =
        UserDialog(QStringLiteral("Admin2"), QStringLiteral("Administrator"), QStringLiteral("22"), false);
    other->SpeedButton2Click();
    EXPECT_TRUE(m_messages.empty());
    QStringList otherKeys;
    for (int r = 1; r < other->Users.RowCount(); ++r)
        otherKeys << other->Users.Cell(UserGrid::Key, r);
    EXPECT_TRUE(otherKeys.contains(QStringLiteral("66")));

    // This window deletes a user the other one then edits: the other is told, nothing is lost.
    Select(QStringLiteral("55"));
    m_answers = {QMessageBox::Yes};
    Button1("SpeedButton3").click();
    const int row55 = int(otherKeys.indexOf(QStringLiteral("55"))) + 1;
    other->Users.SetCurrentRow(row55);
    m_messages.clear();
    m_dialog =
        UserDialog(QStringLiteral("Free"), QStringLiteral("Unreferenced"), QStringLiteral("56"), false);
    other->SpeedButton2Click();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(
        m_messages[0].Text.startsWith(QStringLiteral("Ничего не изменено.\n\nПользователь не найден")));
    EXPECT_EQ(Keys(), (QList<QByteArray>{"11", "22", "33", "44", "66"}));
    EXPECT_EQ(Stored(QStringLiteral("select SHORTNAME from OPERATOR where ID = '22'")),
              QList<QByteArray>{"Admin2"});
}

TEST_F(FaultsTest, HostileNamesAndPasswordsAreStoredExactlyOrRefusedWhole)
{
    OpenWithUsers();
    const struct
    {
        QString shortName, fullName, password;
    } stored[] = {
        {QStringLiteral("O'Brien"), QStringLiteral("x'); delete from OPERATOR; --"),
         QStringLiteral("p'q\"r")},
        {QStringLiteral("tab\there"), QStringLiteral("bell\x07 and \x01"), QStringLiteral("a;b--c")},
        {QString(20, u'Я'), QString(60, u'ё'), QString(20, u'1')}, // the longest the columns take
    };
    for (const auto& u : stored) {
        m_messages.clear();
        m_dialog = UserDialog(u.shortName, u.fullName, u.password, false);
        Button1("SpeedButton1").click();
        EXPECT_TRUE(m_messages.empty()) << u.password.toStdString();
        const QString where =
            QStringLiteral("select SHORTNAME || '|' || FULLNAME from OPERATOR where ID = '%1'")
                .arg(QString(u.password).replace(u'\'', QStringLiteral("''")));
        EXPECT_EQ(Stored(where), QList<QByteArray>{text::ToAnsi(u.shortName + u'|' + u.fullName)});
    }
    // Edit finds a user whose key holds quotes, by that key.
    Select(QStringLiteral("p'q\"r"));
    m_dialog =
        UserDialog(QStringLiteral("O'Brien"), QStringLiteral("edited"), QStringLiteral("p'q\"r"), false);
    Button1("SpeedButton2").click();
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(Stored(QStringLiteral("select FULLNAME from OPERATOR where ID = 'p''q\"r'")),
              QList<QByteArray>{"edited"});

    // Pasting more than a column holds: the text is kept whole, as the box shows it, and refused with
    // the column's size; nothing is cut unseen and stored. Each box says what it takes.
    m_messages.clear();
    QList<int> shownLengths;
    QStringList tips;
    bool stayedOpen = false;
    m_dialog = [&](QDialog& d) {
        for (const char* name : {"Edit1", "Edit2", "Edit3"}) {
            Edit(d, name).clear();
            Edit(d, name).insert(QStringLiteral("1234567890ABCDEF")); // as a paste does
            shownLengths << int(Edit(d, name).text().size());
            tips << Edit(d, name).toolTip();
        }
        Button(d, "BitBtn1").click();
        stayedOpen = d.isVisible();
        Button(d, "BitBtn2").click();
        return d.result();
    };
    Button1("SpeedButton1").click();
    EXPECT_EQ(shownLengths, (QList<int>{16, 16, 16}));
    EXPECT_EQ(tips,
              (QStringList{"Не длиннее 20 символов.", "Не длиннее 60 символов.", "Не длиннее 20 символов."}));
    EXPECT_TRUE(m_messages.empty()) << m_messages.front().Text.toStdString(); // 16 fit everywhere here
    EXPECT_FALSE(stayedOpen);

    m_messages.clear();
    m_dialog =
        UserDialog(QStringLiteral("s"), QStringLiteral("f"), QStringLiteral("1234567890ABCDEFGHIJK"), false);
    Button1("SpeedButton1").click();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].Text, texts::TooLongIn(texts::UserPasswordLabel, 20));
    // The first, 16 long, was stored whole; the second not at all.
    EXPECT_EQ(Stored(QStringLiteral("select ID from OPERATOR where ID starting with '1234567890'")),
              QList<QByteArray>{"1234567890ABCDEF"});
}

// A rule of the installation's database that the dialog's checks cannot know: the server refuses what
// was saved. The error is shown, and the dialog opens again with everything typed, in the same mode.
TEST_F(FaultsTest, WhatTheServerRefusesIsOfferedAgainNotLost)
{
    OpenWithUsers();
    Run(m_path,
        QStringLiteral("alter table OPERATOR add constraint CHK_SHORT check (char_length(SHORTNAME) <= 6);"));
    m_dialog =
        UserDialog(QStringLiteral("Длинное"), QStringLiteral("Полное имя"), QStringLiteral("66"), true);
    Button1("SpeedButton1").click();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(m_messages[0].Text.contains(QLatin1String("CHK_SHORT"))) << m_messages[0].Text.toStdString();
    ASSERT_EQ(m_reopened.size(), 1u);
    EXPECT_EQ(m_reopened[0].title, QStringLiteral("Новый пользователь"));
    EXPECT_EQ(m_reopened[0].shown, (UserInput{QStringLiteral("Длинное"), QStringLiteral("Полное имя"),
                                              QStringLiteral("66"), true}));
    EXPECT_EQ(m_reopened[0].mode, userchecks::Adding);

    m_messages.clear();
    m_reopened.clear();
    Select(QStringLiteral("33"));
    m_dialog = UserDialog(QStringLiteral("Ёлкина-Иванова"), QStringLiteral("Ёлкина Анна"),
                          QStringLiteral("33"), false);
    Button1("SpeedButton2").click();
    ASSERT_EQ(m_messages.size(), 1u);
    ASSERT_EQ(m_reopened.size(), 1u);
    EXPECT_EQ(m_reopened[0].title, QStringLiteral("Ёлкина Анна"));
    EXPECT_EQ(m_reopened[0].shown.ShortName, QStringLiteral("Ёлкина-Иванова"));
    EXPECT_EQ(m_reopened[0].mode, userchecks::Editing);
    EXPECT_EQ(Keys(), (QList<QByteArray>{"11", "22", "33", "44", "55"}));
    EXPECT_EQ(Stored(QStringLiteral("select SHORTNAME from OPERATOR where ID = '33'")),
              QList<QByteArray>{text::ToAnsi(u"Ёлкина")});
}

// A program folder that cannot be written keeps the settings in the user's own copy; when that cannot be
// written either, the failure is reported and the program goes on with the values confirmed.
#ifndef _WIN32 // /proc, unwritable even for root: POSIX; on Windows windows_platform_test's
               // AProgramFolderThatCannotBeWrittenKeepsTheSettingsInAppData takes a read-only folder
TEST_F(FaultsTest, UnwritableSettingsFoldersAreReportedAndTheProgramStaysUsable)
{
    Run(m_path, Users);
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/proc/no-config-here"); // not writable, even for root
    Open(QStringLiteral("/proc"));
    m_dialog = SaveSettingsDialog([this](QDialog& d) {
        Edit(d, "Edit1").setText(m_path);
        Edit(d, "Edit2").setText(testdb::AdminUser());
        Edit(d, "Edit3").setText(testdb::AdminPassword());
    });
    Button1("SpeedButton4").click();
    qputenv("XDG_CONFIG_HOME", config);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].Text,
              QStringLiteral("Unable to write to /proc/no-config-here/lomarix-users/data.ini."));
    // The values are in use for this run.
    EXPECT_EQ(Column(UserGrid::Key).size(), 4);
    EXPECT_TRUE(CommandsEnabled(true, true));
}
#endif

TEST_F(FaultsTest, ThePasswordIsNeverShownOrStoredInClear)
{
    const QString secret = QStringLiteral("Sekr3t-Pa55");
    Run(m_path, Users + QStringLiteral("create or alter user LMX_SECRET_%1 password '%2';\n"
                                       "grant all on OPERATOR to user LMX_SECRET_%1;\n"
                                       "grant select on RELAY to user LMX_SECRET_%1;\n"
                                       "grant select on STORE_WINDOW to user LMX_SECRET_%1;\n")
                            .arg(::getpid())
                            .arg(secret));
    m_login = QStringLiteral("LMX_SECRET_%1").arg(::getpid());
    WriteIni(secret);
    Open();
    QStringList seen;
    auto look = [&] {
        for (int i = 0; i < 2; ++i)
            seen << m_form1->StatusPanel(i)->text() << m_form1->StatusPanel(i)->toolTip();
        for (const auto& m : m_messages)
            seen << m.Title << m.Text;
    };
    look();
    // Failures of every kind: a refused statement, a wrong password in the test, a lost database.
    m_dialog = UserDialog(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("44"), false);
    Button1("SpeedButton1").click();
    look();
    m_dialog = [&](QDialog& d) {
        Edit(d, "Edit3").setText(secret + u'x');
        Button(d, "SpeedButton2").click();
        seen << Label(d, "Label4").text() << Label(d, "Label4").toolTip();
        Edit(d, "Edit3").setText(secret);
        Edit(d, "Edit1").setText(m_path + QStringLiteral(".missing"));
        Button(d, "SpeedButton2").click();
        seen << Label(d, "Label4").text() << Label(d, "Label4").toolTip();
        Edit(d, "Edit1").setText(m_path);
        Button(d, "BitBtn2").click();
        return d.result();
    };
    Button1("SpeedButton4").click();
    look();
    m_form1->close();
    for (const QString& s : seen)
        EXPECT_FALSE(s.contains(secret)) << s.toStdString();
    EXPECT_FALSE(IniContent().contains(secret.toUtf8()));
    EXPECT_TRUE(IniContent().contains(QByteArray("\r\nPass=") + ProtectedMark));
    Run(m_path, QStringLiteral("drop user LMX_SECRET_%1;").arg(::getpid()));
}

// At start-up a failed connection test is not followed by a second login for the command state, and
// the status panel's tooltip tells why it failed.
TEST_F(FaultsTest, AWrongPasswordAtStartUpLogsInOnceAndSaysWhy)
{
    Run(m_path, Users);
    TcpProxy proxy;
    ReachThrough(proxy.Port());
    WriteIni(QStringLiteral("wrong password"));
    Open();
    EXPECT_EQ(proxy.Connections(), 1);
    EXPECT_EQ(Panel(1), QStringLiteral("Не удалось подключится к базе данных."));
    EXPECT_TRUE(m_form1->StatusPanel(1)->toolTip().contains(QLatin1String("Your user name and password")))
        << m_form1->StatusPanel(1)->toolTip().toStdString();
    EXPECT_TRUE(CommandsEnabled(false, false));
    EXPECT_TRUE(m_messages.empty());
}

// F5 reads the list again and asks the server again which commands may run: after an outage the
// commands come back without a detour through the settings dialog.
TEST_F(FaultsTest, F5BringsTheCommandsBackAfterAnOutage)
{
    TcpProxy proxy;
    ReachThrough(proxy.Port());
    OpenWithUsers();
    proxy.Stop();
    m_dialog = UserDialog(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("66"), false);
    Button1("SpeedButton1").click();
    ASSERT_TRUE(CommandsEnabled(false, false));
    m_messages.clear();
    Key(Qt::Key_F5); // still down: the reload fails and says so
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(CommandsEnabled(false, false));

    proxy.Start();
    Run(m_path,
        QStringLiteral("insert into OPERATOR values ('77', 'New', 'Added elsewhere', NULL, 1, 1, 1, 1);"));
    m_messages.clear();
    Key(Qt::Key_F5);
    EXPECT_TRUE(CommandsEnabled(true, true));
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(Panel(0), QStringLiteral("5"));

    Select(QStringLiteral("33"));
    Key(Qt::Key_F5);
    EXPECT_EQ(CurrentKey(), QStringLiteral("33")); // the same user stays selected
}

// A user's password is the user's key, and the engine quotes a refused key. While the grid masks the
// passwords, neither the error box, the status bar nor the log shows it (and the log never does).
TEST_F(WindowTest, AUsersPasswordNeverLeavesThroughARefusal)
{
    const QString hidden = QStringLiteral("Zq-821994"), referenced = QStringLiteral("Rf-770011");
    Run(m_path,
        Users + QStringLiteral("insert into OPERATOR values ('%1', 'Hidden', 'Disabled', NULL, 0, 1, 1, 1);\n"
                               "insert into OPERATOR values ('%2', 'Ref', 'Referenced', NULL, 1, 1, 1, 1);\n"
                               "commit;\n"
                               "create table SHIFTS (OPERATORID varchar(20) references OPERATOR (ID));\n"
                               "commit;\ninsert into SHIFTS values ('%2');\n")
                    .arg(hidden, referenced));
    WriteIni(testdb::AdminPassword(), "[]\r\nShowPass=0\r\nShowDisable=1\r\n");
    LogCapture log;
    Open();
    m_dialog = UserDialog(QStringLiteral("x"), QStringLiteral("y"), hidden, false); // unique key
    Button1("SpeedButton1").click();
    Select(referenced);
    m_dialog = UserDialog(QStringLiteral("Ref"), QStringLiteral("Referenced"), QStringLiteral("Rf-1"), false);
    Button1("SpeedButton2").click(); // foreign key

    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_TRUE(m_messages[0].Text.contains(QLatin1String("PRIMARY or UNIQUE KEY")));
    EXPECT_TRUE(m_messages[1].Text.contains(QLatin1String("FOREIGN KEY")));
    EXPECT_EQ(LogCapture::ProgramLines().size(), 2); // a line for each refusal
    QStringList seen = LogCapture::Lines();
    for (const auto& m : m_messages)
        seen << m.Title << m.Text;
    for (int i = 0; i < 2; ++i)
        seen << Form1().StatusPanel(i)->text() << Form1().StatusPanel(i)->toolTip();
    for (const QString& s : seen) {
        EXPECT_FALSE(s.contains(hidden)) << s.toStdString();
        EXPECT_FALSE(s.contains(referenced)) << s.toStdString();
    }
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from OPERATOR")), QList<QByteArray>{"7"});
}

// In the window, an add whose commit is cut is reported and its dialog opens again with what was typed.
TEST_F(FaultsTest, AnAddWhoseCommitIsCutIsOfferedAgain)
{
    TcpProxy proxy;
    ReachThrough(proxy.Port());
    OpenWithUsers();
    bool cut = false;
    Form1().SetBeforeCommit([&] {
        if (std::exchange(cut, true))
            return;
        proxy.Stop();
        proxy.Start();
    });
    m_dialog = UserDialog(QStringLiteral("Cut"), QStringLiteral("Cut commit"), QStringLiteral("66"), true);
    Button1("SpeedButton1").click();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].Icon, QMessageBox::Critical);
    ASSERT_EQ(m_reopened.size(), 1u);
    EXPECT_EQ(m_reopened[0].shown,
              (UserInput{QStringLiteral("Cut"), QStringLiteral("Cut commit"), QStringLiteral("66"), true}));
    EXPECT_EQ(Keys(), (QList<QByteArray>{"11", "22", "33", "44", "55"}));
    EXPECT_EQ(Panel(0), QStringLiteral("4")); // read again
}

// Another administrator changed the user after this window read its list: the edit changes nothing,
// says so, reads the list again and offers what was typed again; saving then goes over the other's
// change knowingly. A delete of a password given to someone else meanwhile deletes nobody.
TEST_F(FaultsTest, AStaleWindowOverwritesNobody)
{
    OpenWithUsers();
    Select(QStringLiteral("33"));
    Run(m_path, QStringLiteral("update OPERATOR set FULLNAME = 'Changed elsewhere' where ID = '33';"));
    auto saves = std::make_shared<int>(0);
    m_dialog = [&, saves](QDialog& d) {
        if ((*saves)++ == 1) // the second showing: what was typed is there again
            m_reopened.push_back({d.windowTitle(),
                                  {Edit(d, "Edit1").text(), Edit(d, "Edit2").text(), Edit(d, "Edit3").text(),
                                   Check(d, "CheckBox1").isChecked()},
                                  Form1().Tag});
        else
            Edit(d, "Edit2").setText(QStringLiteral("Mine"));
        Button(d, "BitBtn1").click();
        return d.result();
    };
    Button1("SpeedButton2").click();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].Text,
              texts::Text(texts::UserChangedElsewhere) + u' ' + texts::Text(texts::ListReloaded));
    ASSERT_EQ(m_reopened.size(), 1u);
    EXPECT_EQ(m_reopened[0].shown.FullName, QStringLiteral("Mine"));
    EXPECT_EQ(*saves, 2);
    // The second save went over the change it was shown.
    EXPECT_EQ(Stored(QStringLiteral("select FULLNAME from OPERATOR where ID = '33'")),
              QList<QByteArray>{"Mine"});

    m_messages.clear();
    Select(QStringLiteral("55"));
    Run(m_path,
        QStringLiteral("delete from OPERATOR where ID = '55';\n"
                       "insert into OPERATOR values ('55', 'Other', 'Another person', NULL, 1, 1, 1, 1);"));
    m_answers = {QMessageBox::Yes};
    Button1("SpeedButton3").click();
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_TRUE(m_messages[1].Text.startsWith(texts::Text(texts::UserChangedElsewhere)));
    EXPECT_EQ(Stored(QStringLiteral("select SHORTNAME from OPERATOR where ID = '55'")),
              QList<QByteArray>{"Other"});
}

} // namespace

namespace {

using namespace windowtest;

// A change committed, and then the list cannot be read again (stopped, given up on a silent server, or
// refused): the window says the change was saved and the list is not the table as it now is; no
// dialog opens again, and the list stays as it was until F5 reads it.
TEST_F(FaultsTest, AChangeSavedIsCalledSavedWhenTheListCannotBeReadAgain)
{
    TcpProxy proxy;
    ReachThrough(proxy.Port());
    OpenWithUsers();
    Form1().Runner().SilenceLimitMs = 1000;
    const QStringList listed = Column(UserGrid::Key);
    const struct
    {
        const char* name;
        std::function<void()> afterCommit; // what the reload's connection meets
        bool escape;
        bool box;
    } cases[] = {
        {"stopped", [&] { proxy.SetAnswersPerConnection(0); }, true, false},
        {"given up", [&] { proxy.SetAnswersPerConnection(0); }, false, true},
        {"refused", [&] { proxy.RefuseNew(true); }, false, true},
    };
    int added = 0;
    for (const auto& c : cases) {
        m_messages.clear();
        m_reopened.clear();
        const QString key = QStringLiteral("7%1").arg(++added);
        // (Just before the commit: the command's own connection is made already and goes on.)
        Form1().SetBeforeCommit(c.afterCommit);
        if (c.escape)
            WhenReady([&] { return Form1().Busy() && Panel(1).startsWith(QStringLiteral("Подключение")); },
                      [&] { PressEscape(Grid()); });
        m_dialog = UserDialog(QStringLiteral("Saved"), QStringLiteral("Saved user"), key, false);
        Button1("SpeedButton1").click();
        Form1().SetBeforeCommit({});
        proxy.SetAnswersPerConnection(-1);
        proxy.RefuseNew(false);
        EXPECT_TRUE(Keys().contains(key.toUtf8())) << c.name;
        EXPECT_TRUE(m_reopened.empty()) << c.name;
        EXPECT_EQ(Column(UserGrid::Key), listed) << c.name;
        EXPECT_EQ(Panel(0), QStringLiteral("4")) << c.name;
        EXPECT_TRUE(Panel(1).startsWith(texts::Text(texts::SavedNotListed)))
            << c.name << ": " << Panel(1).toStdString();
        ASSERT_EQ(m_messages.size(), c.box ? 1u : 0u) << c.name;
        if (c.box) {
            EXPECT_TRUE(m_messages[0].Text.startsWith(texts::Text(texts::SavedNotListed))) << c.name;
        }
    }
    Key(Qt::Key_F5);
    EXPECT_EQ(Panel(0), QStringLiteral("7"));
}

// Another client holds an uncommitted change to the user: the edit waits a few seconds for it, not
// until the other client ends, then says another program is changing this user; nothing changed, and
// the dialog is back with what was typed.
TEST_F(FaultsTest, ARowAnotherClientHoldsIsNamedAsSuch)
{
    OpenWithUsers();
    const QList<QByteArray> before = testdb::StoredUsers(m_path);
    QTemporaryDir flags;
    const QString held = flags.filePath(QStringLiteral("held"));
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-user"), testdb::AdminUser(),
                QStringLiteral("-password"), testdb::AdminPassword(), QStringLiteral("localhost:") + m_path});
    ASSERT_TRUE(isql.waitForStarted());
    isql.write("update OPERATOR set FULLNAME = 'Held elsewhere' where ID = '33';\n"
               "shell touch " +
               QFile::encodeName(held) + ";\nshell sleep 20;\nrollback;\nquit;\n");
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(held); }, 30000)) << isql.readAll().toStdString();

    Select(QStringLiteral("33"));
    m_dialog = UserDialog(QStringLiteral("Ёлкина"), QStringLiteral("Mine"), QStringLiteral("33"), false);
    QElapsedTimer waited;
    waited.start();
    Button1("SpeedButton2").click();
    EXPECT_LT(waited.elapsed(), 15000); // the lock wait, bounded; the other client holds on for 20 s
    EXPECT_EQ(isql.state(), QProcess::Running);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(m_messages[0].Text.startsWith(texts::Text(texts::HintRowLocked)))
        << m_messages[0].Text.toStdString();
    EXPECT_TRUE(Panel(1).startsWith(texts::Text(texts::HintRowLocked))) << Panel(1).toStdString();
    ASSERT_EQ(m_reopened.size(), 1u);
    EXPECT_EQ(m_reopened[0].shown.FullName, QStringLiteral("Mine"));
    isql.kill();
    isql.waitForFinished();
    EXPECT_EQ(testdb::StoredUsers(m_path), before);
}

// F5 and confirmed settings against a server that takes the connection and never answers: one
// attempt each (the command state does not try again), the list kept with its count, and the status
// says in Russian first that the list was not refreshed and why.
TEST_F(FaultsTest, AFailedReloadKeepsTheListAndTriesOnce)
{
    TcpProxy proxy;
    ReachThrough(proxy.Port());
    OpenWithUsers();
    const QStringList listed = Column(UserGrid::Key);
    proxy.Silence(true);
    for (const char* command : {"F5", "settings"}) {
        m_messages.clear();
        const int connections = proxy.Connections();
        if (std::string_view(command) == "F5")
            Key(Qt::Key_F5);
        else
            ConfirmSettings();
        EXPECT_EQ(proxy.Connections(), connections + 1) << command;
        EXPECT_EQ(Column(UserGrid::Key), listed) << command;
        EXPECT_EQ(Panel(0), QStringLiteral("4")) << command;
        EXPECT_TRUE(CommandsEnabled(false, false)) << command;
        const QString why = Form1().StatusPanel(1)->toolTip() + u'\n' + Panel(1);
        EXPECT_TRUE(why.contains(texts::Text(texts::HintNoConnection)))
            << command << ": " << why.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("Сервер не ответил за 10 с."))) << command;
        EXPECT_FALSE(why.contains(QLatin1String("rejected"))) << command << ": " << why.toStdString();
    }
    proxy.Silence(false);
    Key(Qt::Key_F5);
    EXPECT_TRUE(CommandsEnabled(true, true));
}

} // namespace

namespace {

using namespace windowtest;

// A login that may only read: the list loads, but add, edit and delete are disabled from the start,
// each saying in its tooltip which right it lacks, and so does the status panel's tooltip; a login
// that may change users but not delete them keeps add and edit.
TEST_F(NoRightsTest, CommandsKnowTheLoginsRights)
{
    Run(m_path,
        Users + QStringLiteral("commit;\ngrant select on OPERATOR to %1;\ngrant select on RELAY to %1;\n"
                               "grant select on STORE_WINDOW to %1;\n")
                    .arg(m_user));
    m_login = m_user;
    WriteIni(QStringLiteral("norights1"));
    Open();
    EXPECT_EQ(Panel(0), QStringLiteral("4"));
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(CommandsEnabled(false, false));
    EXPECT_EQ(Button1("SpeedButton1").toolTip(),
              QStringLiteral("Новый пользователь (Insert)\nУ логина нет прав: INSERT на OPERATOR."));
    EXPECT_EQ(Action("N2").toolTip(), QStringLiteral("У логина нет прав: UPDATE на OPERATOR."));
    EXPECT_TRUE(Form1().StatusPanel(1)->toolTip().contains(
        QStringLiteral("У логина нет прав: INSERT на OPERATOR, UPDATE на OPERATOR, DELETE на OPERATOR.")))
        << Form1().StatusPanel(1)->toolTip().toStdString();
    int dialogs = m_dialogs;
    Key(Qt::Key_Insert);
    EXPECT_EQ(m_dialogs, dialogs); // no user typed in vain

    Run(m_path, QStringLiteral("grant insert, update on OPERATOR to %1;").arg(m_user));
    Key(Qt::Key_F5);
    EXPECT_TRUE(Button1("SpeedButton1").isEnabled());
    EXPECT_TRUE(Button1("SpeedButton2").isEnabled());
    EXPECT_FALSE(Button1("SpeedButton3").isEnabled());
    EXPECT_EQ(Button1("SpeedButton3").toolTip(),
              QStringLiteral("Удалить пользователя (Delete)\nУ логина нет прав: DELETE на OPERATOR."));
    EXPECT_EQ(Button1("SpeedButton1").toolTip(), QStringLiteral("Новый пользователь (Insert)"));
}

} // namespace

namespace {

using namespace windowtest;

// With a login that may only read, the journal's "Отменить изменение" is disabled and says which
// rights the login lacks, as the main window's commands do; the administrator's login may take the
// change back.
TEST_F(NoRightsTest, TheJournalsUndoFollowsTheLoginsRights)
{
    Run(m_path,
        Users + QStringLiteral("commit;\ngrant select on OPERATOR to %1;\ngrant select on RELAY to %1;\n"
                               "grant select on STORE_WINDOW to %1;\n")
                    .arg(m_user));
    WriteIni(testdb::AdminPassword());
    Open();
    Select(QStringLiteral("33"));
    m_dialog = UserDialog(QStringLiteral("Ёлкина"), QStringLiteral("Edited"), QStringLiteral("33"), true);
    Key(Qt::Key_Return);
    const QList<QByteArray> edited = testdb::StoredUsers(m_path);
    const auto journal = [&] {
        bool enabled = true;
        QString tip;
        m_dialog = [&](QDialog& d) {
            Control<QTableView>(d, "JournalEntries").selectRow(0);
            enabled = Button(d, "UndoEntry").isEnabled();
            tip = Button(d, "UndoEntry").toolTip();
            Button(d, "UndoEntry").click();
            return int(QDialog::Rejected);
        };
        QApplication::setActiveWindow(&Form1());
        CtrlKey(Grid(), u'j');
        return std::pair{enabled, tip};
    };
    m_form1.reset();
    m_login = m_user;
    WriteIni(QStringLiteral("norights1"));
    Open();
    m_messages.clear();
    const auto [enabled, tip] = journal();
    EXPECT_FALSE(enabled);
    EXPECT_EQ(tip, QStringLiteral("У логина нет прав: UPDATE на OPERATOR.")) << tip.toStdString();
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(testdb::StoredUsers(m_path), edited);

    m_form1.reset();
    m_login.clear();
    WriteIni(testdb::AdminPassword());
    Open();
    EXPECT_TRUE(journal().first);
    EXPECT_NE(testdb::StoredUsers(m_path), edited);
}

} // namespace

namespace {

using namespace windowtest;

// A disable whose commit reached the server but whose answer never came (the connection reset just
// after) is said to have perhaps been kept, not to have changed nothing; the journal settles it against
// the database, in the same run and after a restart, and Ctrl+Z takes it back.
TEST_F(FaultsTest, ACommitWithoutAnAnswerIsSettledAndTakenBack)
{
    TcpProxy proxy;
    ReachThrough(proxy.Port());
    OpenWithUsers();
    for (const bool restart : {false, true}) {
        const QString key = restart ? QStringLiteral("55") : QStringLiteral("33");
        const QString isValid = QStringLiteral("select ISVALID from OPERATOR where ID = '%1'").arg(key);
        std::thread cutter;
        Form1().SetBeforeCommit([&] {
            proxy.Silence(true); // the commit goes; its answer does not come back
            cutter = std::thread([&] {
                for (int i = 0; i < 200 && Stored(isValid) != QList<QByteArray>{"0"}; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                proxy.CutConnections();
                proxy.Silence(false);
            });
        });
        m_messages.clear();
        Select(key);
        QApplication::setActiveWindow(&Form1());
        CtrlKey(Grid(), u'd');
        Form1().SetBeforeCommit({});
        if (cutter.joinable())
            cutter.join();
        ASSERT_EQ(Stored(isValid), QList<QByteArray>{"0"}) << restart << ' ' << Panel(1).toStdString();
        QStringList shown;
        for (const auto& m : m_messages)
            shown << m.Text;
        ASSERT_EQ(m_messages.size(), 1u) << restart << ' ' << shown.join(u'|').toStdString();
        EXPECT_TRUE(m_messages[0].Text.contains(texts::Text(texts::ChangeUncertain)))
            << m_messages[0].Text.toStdString();
        EXPECT_FALSE(m_messages[0].Text.contains(texts::Text(texts::NothingChanged)));
        if (restart) {
            m_form1.reset();
            Open();
        } else {
            // While the database cannot say whether it was kept, Ctrl+Z takes nothing back (an older
            // change neither).
            m_messages.clear();
            proxy.RefuseNew(true);
            QApplication::setActiveWindow(&Form1());
            CtrlKey(Grid(), u'z');
            proxy.RefuseNew(false);
            EXPECT_EQ(Panel(1), texts::Text(texts::UndoNewestUnsettled));
            EXPECT_TRUE(m_messages.empty());
            EXPECT_EQ(Stored(isValid), QList<QByteArray>{"0"});
        }
        QString state;
        m_dialog = [&](QDialog& d) {
            state = Control<QTableView>(d, "JournalEntries").model()->index(0, 6).data().toString();
            return int(QDialog::Rejected);
        };
        QApplication::setActiveWindow(&Form1());
        CtrlKey(Grid(), u'j');
        EXPECT_EQ(state, texts::Text(texts::StateSaved)) << restart;
        QApplication::setActiveWindow(&Form1());
        CtrlKey(Grid(), u'z');
        EXPECT_EQ(Stored(isValid), QList<QByteArray>{"1"}) << restart << ' ' << Panel(1).toStdString();
    }
}

// An undo given up while it waited for a row another client holds never sent its commit: it says
// nothing was changed, not that the change may have been kept, and nothing is.
TEST_F(FaultsTest, AnUndoGivenUpBeforeItsCommitSaysNothingChanged)
{
    OpenWithUsers();
    Select(QStringLiteral("33"));
    QApplication::setActiveWindow(&Form1());
    CtrlKey(Grid(), u'd');
    const QList<QByteArray> disabled = testdb::StoredUsers(m_path);
    QTemporaryDir flags;
    const QString held = flags.filePath(QStringLiteral("held"));
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-user"), testdb::AdminUser(),
                QStringLiteral("-password"), testdb::AdminPassword(), QStringLiteral("localhost:") + m_path});
    ASSERT_TRUE(isql.waitForStarted());
    isql.write("update OPERATOR set FULLNAME = FULLNAME where ID = '33';\nshell touch " +
               QFile::encodeName(held) + ";\nshell sleep 20;\nrollback;\nquit;\n");
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(held); }, 30000)) << isql.readAll().toStdString();

    Form1().Runner().SilenceLimitMs = 1000; // (the lock is waited for longer)
    m_messages.clear();
    QApplication::setActiveWindow(&Form1());
    CtrlKey(Grid(), u'z');
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(m_messages[0].Text.startsWith(texts::Text(texts::NothingChanged)))
        << m_messages[0].Text.toStdString();
    EXPECT_FALSE(m_messages[0].Text.contains(texts::Text(texts::ChangeUncertain)));
    isql.kill();
    isql.waitForFinished();
    EXPECT_TRUE(OperationRunner::WaitForAll(20000)); // the undo's thread has ended: it did not commit
    EXPECT_EQ(testdb::StoredUsers(m_path), disabled);
}

} // namespace
