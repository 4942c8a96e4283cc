#include "windowfixture.h"

#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

using namespace windowtest;

TEST_F(WindowTest, StartsWithTheListLoadedAndCommandsEnabled)
{
    OpenWithUsers();
    EXPECT_EQ(m_form1->windowTitle(), QStringLiteral("Lomarix управление пользователями"));
    EXPECT_EQ(Panel(0), QStringLiteral("4"));
    EXPECT_EQ(Panel(1), m_path);
    EXPECT_EQ(Column(UserGrid::ShortName), (QStringList{"Петров", "Admin", "Ёлкина", "Free"}));
    EXPECT_EQ(Column(UserGrid::Password), (QStringList{"11", "22", "33", "55"}));
    EXPECT_EQ(m_form1->Users.CurrentRow(), 1);
    EXPECT_EQ(Grid().currentIndex().row(), 0);
    EXPECT_TRUE(CommandsEnabled(true, true));
    const QAbstractItemModel* model = Grid().model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Краткое имя"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Полное имя"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Пароль"));
    EXPECT_EQ(Grid().columnWidth(0), 120);
    EXPECT_EQ(Grid().columnWidth(1), 220);
    EXPECT_GE(Grid().columnWidth(2), 80); // the last column takes the rest of the width
    EXPECT_EQ(model->columnCount(), 3);   // the ISVALID and key columns are not offered at all
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(WindowTest, EmptyListAllowsOnlyAdding)
{
    WriteIni(testdb::AdminPassword());
    Open();
    EXPECT_EQ(Panel(0), QStringLiteral("0"));
    EXPECT_TRUE(CommandsEnabled(true, false));
}

// A user whose short name is blank, sorted first, leaves edit and delete to everybody.
TEST_F(WindowTest, BlankFirstShortNameLeavesEditAndDeleteEnabled)
{
    Run(m_path, QStringLiteral("insert into OPERATOR values ('1', '   ', 'Blank', NULL, 1, 1, 1, 1);\n"
                               "insert into OPERATOR values ('2', 'B', 'Named', NULL, 1, 1, 1, 1);\n"));
    WriteIni(testdb::AdminPassword());
    Open();
    EXPECT_TRUE(CommandsEnabled(true, true));
}

TEST_F(WindowTest, UnreachableDatabaseDisablesUserCommandsWithoutAnErrorBox)
{
    Run(m_path, Users);
    WriteIni(QStringLiteral("wrong password"));
    Open();
    EXPECT_EQ(Panel(0), QString());
    EXPECT_EQ(Panel(1), QStringLiteral("Не удалось подключится к базе данных."));
    EXPECT_TRUE(CommandsEnabled(false, false));
    EXPECT_TRUE(m_messages.empty());
    for (int key : {Qt::Key_Insert, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Delete})
        Key(key);
    EXPECT_EQ(m_dialogs, 0);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(WindowTest, HeaderClickSortsKeepsTheSelectionAndSurvivesReloads)
{
    OpenWithUsers();
    Select(QStringLiteral("33"));
    Grid().horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(Column(UserGrid::ShortName), (QStringList{"Admin", "Free", "Ёлкина", "Петров"}));
    EXPECT_EQ(CurrentKey(), QStringLiteral("33"));
    EXPECT_EQ(Grid().currentIndex().row(), 2);
    EXPECT_EQ(m_form1->Users.Tag, 1);

    m_form1->LoadUsers(QStringLiteral("11"));
    EXPECT_EQ(Column(UserGrid::ShortName), (QStringList{"Admin", "Free", "Ёлкина", "Петров"}));
    EXPECT_EQ(CurrentKey(), QStringLiteral("11"));
    EXPECT_EQ(Grid().currentIndex().row(), 3);
}

TEST_F(WindowTest, KeysRunTheCommandsWhateverTheModifiers)
{
    OpenWithUsers();
    Key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(m_form1->Form3().windowTitle(), QStringLiteral("Новый пользователь"));
    Key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(m_dialogs, 2);
    EXPECT_EQ(m_form1->Form3().windowTitle(), QStringLiteral("Петров Пётр"));
    m_answers = {QMessageBox::No};
    Key(Qt::Key_Delete, Qt::AltModifier);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].title, QStringLiteral("Удаление Петров"));
    EXPECT_EQ(m_messages[0].text, QStringLiteral("Удалить Петров Пётр?"));
    EXPECT_EQ(m_messages[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(m_messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from OPERATOR")), QList<QByteArray>{"5"});
}

TEST_F(WindowTest, AddWithTheDisableBoxStoresADisabledUserHiddenFromTheList)
{
    OpenWithUsers();
    m_dialog =
        UserDialog(QStringLiteral("Новый"), QStringLiteral("Новый Пользователь"), QStringLiteral("66"), true);
    Button1("SpeedButton1").click();
    EXPECT_EQ(Stored(QStringLiteral("select ISVALID || SHORTNAME from OPERATOR where ID = '66'")),
              QList<QByteArray>{text::ToAnsi(u"0Новый")});
    EXPECT_FALSE(Column(UserGrid::Key).contains(QStringLiteral("66")));
    EXPECT_EQ(m_form1->Users.CurrentRow(), 1);
    EXPECT_EQ(Panel(0), QStringLiteral("4"));

    m_dialog = UserDialog(QStringLiteral("Второй"), QStringLiteral("Второй"), QStringLiteral("77"), false);
    Action("N1").trigger();
    EXPECT_EQ(CurrentKey(), QStringLiteral("77"));
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(WindowTest, EditChangesTheRowFoundByTheOldPasswordAndKeepsItSelected)
{
    OpenWithUsers();
    Select(QStringLiteral("33"));
    m_dialog = [](QDialog& d) {
        EXPECT_EQ(Edit(d, "Edit1").text(), QStringLiteral("Ёлкина"));
        EXPECT_EQ(Edit(d, "Edit2").text(), QStringLiteral("Ёлкина Анна"));
        EXPECT_EQ(Edit(d, "Edit3").text(), QStringLiteral("33"));
        EXPECT_FALSE(Check(d, "CheckBox1").isChecked());
        Edit(d, "Edit3").setText(QStringLiteral("3333"));
        Button(d, "BitBtn1").click();
        return d.result();
    };
    Button1("SpeedButton2").click();
    EXPECT_EQ(CurrentKey(), QStringLiteral("3333"));
    EXPECT_EQ(Stored(QStringLiteral("select ID from OPERATOR where SHORTNAME = 'Ёлкина'")),
              QList<QByteArray>{"3333"});

    // Saving unchanged values passes the uniqueness check (the user's own row is skipped).
    m_dialog = [](QDialog& d) {
        Button(d, "BitBtn1").click();
        return d.result();
    };
    Button1("SpeedButton2").click();
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(CurrentKey(), QStringLiteral("3333"));
}

TEST_F(WindowTest, FailedChecksKeepTheDialogOpenAndCancelChangesNothing)
{
    OpenWithUsers();
    const struct
    {
        const char* name;
        QString shortName, fullName, password;
        QString message;
    } cases[] = {
        {"all empty", "", "", "", "Не заданно короткое имя."},
        {"listed password with blanks", "x", "y", "  22 ", "Пользователь с таким паролем уже существует."},
        {"character outside Windows-1251", "x", "Straße", "88",
         "Полное имя содержит символы, которые нельзя сохранить в базе данных (допустимы русские и латинские "
         "буквы, цифры и знаки)."},
    };
    for (const auto& c : cases) {
        m_messages.clear();
        bool stayedOpen = false;
        m_dialog = [&](QDialog& d) {
            Edit(d, "Edit1").setText(c.shortName);
            Edit(d, "Edit2").setText(c.fullName);
            Edit(d, "Edit3").setText(c.password);
            Button(d, "BitBtn1").click();
            stayedOpen = d.isVisible();
            Button(d, "BitBtn2").click();
            return d.result();
        };
        Button1("SpeedButton1").click();
        EXPECT_TRUE(stayedOpen) << c.name;
        ASSERT_EQ(m_messages.size(), 1u) << c.name;
        EXPECT_EQ(m_messages[0].text, c.message) << c.name;
        EXPECT_EQ(m_messages[0].title, modal::AppTitle());
        EXPECT_EQ(m_form1->Tag, 0) << c.name;
    }
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from OPERATOR")), QList<QByteArray>{"5"});
}

TEST_F(WindowTest, PasswordOfAHiddenDisabledUserIsRefusedByTheServer)
{
    OpenWithUsers(); // "44" is disabled and hidden
    m_dialog = UserDialog(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("44"), false);
    Button1("SpeedButton1").click();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].icon, QMessageBox::Critical);
    // A Russian sentence first, then the engine's own text.
    EXPECT_TRUE(m_messages[0].text.startsWith(QStringLiteral(
        "Пользователь с таким паролем уже есть в базе данных, возможно среди отключённых.\n\n")))
        << m_messages[0].text.toStdString();
    EXPECT_TRUE(m_messages[0].text.contains(QLatin1String("PRIMARY or UNIQUE KEY")))
        << m_messages[0].text.toStdString();
    EXPECT_TRUE(Panel(1).startsWith(QLatin1String("violation of PRIMARY or UNIQUE KEY")))
        << Panel(1).toStdString();
    // The dialog opened again with what was typed, so it can be corrected.
    ASSERT_EQ(m_reopened.size(), 1u);
    EXPECT_EQ(m_reopened[0].shown.Key, QStringLiteral("44"));

    // The next command works and the database holds exactly what succeeded.
    m_messages.clear();
    m_dialog = UserDialog(QStringLiteral("ok"), QStringLiteral("ok"), QStringLiteral("45"), false);
    Button1("SpeedButton1").click();
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(CurrentKey(), QStringLiteral("45"));
    EXPECT_EQ(Stored(QStringLiteral("select SHORTNAME from OPERATOR where ID in ('44', '45') order by ID")),
              (QList<QByteArray>{"Off", "ok"}));
}

TEST_F(WindowTest, DeleteRemovesAnUnreferencedUserAndRefusesAReferencedOne)
{
    OpenWithUsers();
    const QString refusal = QStringLiteral("У данного пользователя есть операции, удалить не возможно.");
    for (const QString& key : {QStringLiteral("11"), QStringLiteral("22")}) { // RELAY only, STORE_WINDOW only
        m_messages.clear();
        Select(key);
        m_answers = {QMessageBox::Yes, QMessageBox::No}; // delete; not disabled instead
        Button1("SpeedButton3").click();
        ASSERT_EQ(m_messages.size(), 3u) << key.toStdString();
        EXPECT_EQ(m_messages[1].text, refusal);
        EXPECT_EQ(m_messages[1].icon, QMessageBox::NoIcon);
    }
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from OPERATOR")), QList<QByteArray>{"5"});

    m_messages.clear();
    Select(QStringLiteral("55"));
    m_answers = {QMessageBox::Yes};
    Action("N3").trigger();
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(Stored(QStringLiteral("select ID from OPERATOR where ID = '55'")).isEmpty());
    EXPECT_EQ(Column(UserGrid::Key), (QStringList{"11", "22", "33"}));
    EXPECT_EQ(m_form1->Users.CurrentRow(), 1);
    EXPECT_EQ(Panel(0), QStringLiteral("3"));
}

TEST_F(WindowTest, ChangesMadeElsewhereSinceTheLoadAreReportedNotLost)
{
    const QString notFound = QStringLiteral(
        "Пользователь не найден в базе данных: его изменили или удалили после загрузки списка.");
    OpenWithUsers();
    Run(m_path, QStringLiteral("delete from OPERATOR where ID = '33';\n"
                               "update OPERATOR set ID = '5555' where ID = '55';\n"));
    Select(QStringLiteral("33"));
    m_dialog = UserDialog(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("333"), false);
    Button1("SpeedButton2").click();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(m_messages[0].text, notFound + QStringLiteral(" Список обновлён."));
    EXPECT_EQ(Panel(1), m_messages[0].text);
    EXPECT_EQ(Column(UserGrid::Key), (QStringList{"11", "22", "5555"})); // reloaded

    m_messages.clear();
    Run(m_path, QStringLiteral("delete from OPERATOR where ID = '5555';\n"));
    Select(QStringLiteral("5555"));
    m_answers = {QMessageBox::Yes};
    Button1("SpeedButton3").click();
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1].text, notFound + QStringLiteral(" Список обновлён."));
    EXPECT_EQ(Column(UserGrid::Key), (QStringList{"11", "22"}));
    EXPECT_EQ(Stored(QStringLiteral("select ID from OPERATOR order by ID")),
              (QList<QByteArray>{"11", "22", "44"}));
}

// A key stored with blanks at its ends is shown without them; the user is still edited by its key as
// stored, which an unchanged password keeps.
TEST_F(WindowTest, AUserKeyedWithBlanksIsEditedAndKeepsItsKey)
{
    Run(m_path,
        QStringLiteral("insert into OPERATOR values ('  77', 'Padded', 'Padded key', NULL, 1, 1, 1, 1);\n"
                       "insert into OPERATOR values ('78', 'Plain', 'Plain key', NULL, 1, 1, 1, 1);"));
    WriteIni(testdb::AdminPassword());
    Open();
    Select(QStringLiteral("77"));
    m_dialog = UserDialog(QStringLiteral("Padded"), QStringLiteral("Edited"), QStringLiteral("77"), false);
    Button1("SpeedButton2").click();
    EXPECT_TRUE(m_messages.empty()) << m_messages[0].text.toStdString();
    EXPECT_EQ(Stored(QStringLiteral("select '[' || ID || ']' || FULLNAME from OPERATOR order by SHORTNAME")),
              (QList<QByteArray>{"[  77]Edited", "[78]Plain key"}));
}

// When the reload after a vanished user fails too, nothing claims that the list was read again, and
// the status panel keeps the reload's own failure.
TEST_F(WindowTest, AFailedReloadAfterAVanishedUserIsNotCalledAnUpdate)
{
    Run(m_path, Users + QStringLiteral("commit;\n"
                                       "alter table OPERATOR drop FULLNAME;\n"
                                       "alter table OPERATOR add FULLNAME computed by (case when exists "
                                       "(select 1 from RELAY where ID = 999) then cast(1 / 0 as varchar(10)) "
                                       "else SHORTNAME end);\n"));
    WriteIni(testdb::AdminPassword());
    Open();
    ASSERT_EQ(Panel(0), QStringLiteral("4"));
    Run(m_path,
        QStringLiteral("delete from OPERATOR where ID = '55';\ninsert into RELAY values (999, 'x');\n"));
    Select(QStringLiteral("55"));
    m_answers = {QMessageBox::Yes};
    Button1("SpeedButton3").click();
    ASSERT_EQ(m_messages.size(), 3u); // the question, the reload's failure, the user not found
    EXPECT_TRUE(m_messages[1].text.contains(QLatin1String("divide"))) << m_messages[1].text.toStdString();
    EXPECT_EQ(m_messages[2].text, QStringLiteral("Пользователь не найден в базе данных: его изменили или "
                                                 "удалили после загрузки списка."));
    EXPECT_TRUE(Panel(1).contains(QLatin1String("divide"))) << Panel(1).toStdString();
}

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
    for (const char* key :
         {"\nLeft=", "\nTop=", "\nShowPass=0", "\nShowDisable=1",
          "\nFile=/var/lib/firebird/3.0/data/lomarixdb.fdb", "\nLogin=sysdba", "\nPass=lxp1:"})
        EXPECT_TRUE(ini.contains(key)) << key;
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
    EXPECT_EQ(m_messages[0].text, QStringLiteral("Unable to write to ") + IniPath() + u'.');
    EXPECT_EQ(m_messages[0].icon, QMessageBox::Critical);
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
        EXPECT_EQ(Label(d, "Label4").palette().color(QPalette::WindowText), QColor(255, 0, 0));
        Edit(d, "Edit3").setText(testdb::AdminPassword());
        Button(d, "SpeedButton2").click();
        EXPECT_EQ(Label(d, "Label4").text(), QStringLiteral("Все Ок!"));
        EXPECT_EQ(Label(d, "Label4").toolTip(), QString());
        EXPECT_EQ(Label(d, "Label4").palette().color(QPalette::WindowText), QColor(0, 128, 0));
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
    EXPECT_TRUE(ini.contains("\r\nPass=lxp1:"));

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
    EXPECT_EQ(m_messages[0].text, QStringLiteral("Unable to write to ") + IniPath() + u'.');
    EXPECT_EQ(Column(UserGrid::Key), (QStringList{"11", "22", "33", "44", "55"})); // reloaded, disabled shown
    EXPECT_TRUE(CommandsEnabled(true, true));

    m_messages.clear();
    m_dialog = SaveSettingsDialog([](QDialog& d) { Edit(d, "Edit3").setText(QStringLiteral("wrong")); });
    Button1("SpeedButton4").click();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_form1->Settings.Password, QStringLiteral("wrong"));
    EXPECT_TRUE(CommandsEnabled(false, false)); // refreshed with what is now in use
}

// With "hide disabled" on, disabling the last listed user empties the list; the edit command does not
// refresh the commands, so edit and delete are still enabled and must find nobody to act on.
TEST_F(WindowTest, EditAndDeleteOnAnEmptyListDoNothing)
{
    Run(m_path, QStringLiteral("insert into OPERATOR values ('1', 'Last', 'Last user', NULL, 1, 1, 1, 1);"));
    WriteIni(testdb::AdminPassword());
    Open();
    m_dialog = UserDialog(QStringLiteral("Last"), QStringLiteral("Last user"), QStringLiteral("1"), true);
    Button1("SpeedButton2").click();
    ASSERT_EQ(Panel(0), QStringLiteral("0"));
    ASSERT_TRUE(Button1("SpeedButton2").isEnabled());
    const int dialogs = m_dialogs;
    Button1("SpeedButton2").click();
    Action("N2").trigger();
    Key(Qt::Key_Return);
    Button1("SpeedButton3").click();
    Action("N3").trigger();
    EXPECT_EQ(m_dialogs, dialogs);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front().text.toStdString();
    EXPECT_EQ(Stored(QStringLiteral("select ID || ISVALID from OPERATOR")), QList<QByteArray>{"10"});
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
    const struct
    {
        QString typed;
        QString start;
        const char* filter;
    } cases[] = {
        {m_dir.path() + QStringLiteral("/missing.fdb"), m_dir.path() + u'/', "FireBird database (*.fdb)"},
        {m_dir.path() + QStringLiteral("/OLD.GDB"), m_dir.path() + u'/', "InterBase database (*.gdb)"},
        {QStringLiteral("dbhost/3050:/srv/lomarix.gdb"), QString(), "InterBase database (*.gdb)"},
        {QStringLiteral("lomarix"), QString(), "FireBird database (*.fdb)"},
        {QString(), QString(), "FireBird database (*.fdb)"},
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

TEST_F(WindowTest, EnterAndEscapeNeverCloseTheDialogs)
{
    OpenWithUsers();
    struct Target
    {
        const char* name;
        const char* control; // what has the keyboard focus
    };
    const Target userDialog[] = {{"user dialog, edit box", "Edit1"},
                                 {"user dialog, Save", "BitBtn1"},
                                 {"user dialog, Cancel", "BitBtn2"}};
    const Target settingsDialog[] = {{"settings dialog, edit box", "Edit3"},
                                     {"settings dialog, Save", "BitBtn2"},
                                     {"settings dialog, Cancel", "BitBtn3"}};
    auto pressAll = [](QDialog& d, const Target& t) {
        QWidget& control = Control<QWidget>(d, t.control);
        control.setFocus();
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            PressKey(control, key);
            EXPECT_TRUE(d.isVisible()) << t.name << ", key " << key;
        }
        return d.isVisible();
    };
    for (const Target& t : userDialog) {
        m_dialog = [&](QDialog& d) {
            Edit(d, "Edit1").setText(QStringLiteral("x"));
            Edit(d, "Edit2").setText(QStringLiteral("y"));
            Edit(d, "Edit3").setText(QStringLiteral("new-key"));
            pressAll(d, t);
            EXPECT_EQ(Form1().Tag, userchecks::Adding) << t.name;
            return int(QDialog::Rejected);
        };
        Button1("SpeedButton1").click();
    }
    for (const Target& t : settingsDialog) {
        m_dialog = [&](QDialog& d) {
            pressAll(d, t);
            EXPECT_EQ(d.result(), int(QDialog::Rejected)) << t.name;
            return int(QDialog::Rejected);
        };
        Button1("SpeedButton4").click();
    }
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from OPERATOR")), QList<QByteArray>{"5"});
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

// Which commands refresh the command state: with the settings in memory made wrong, a refresh
// disables the user commands, and its absence leaves them as they were.
TEST_F(WindowTest, CommandStateIsRefreshedAfterAddDeleteAndSettingsButNotAfterEdit)
{
    const struct
    {
        const char* name;
        const char* button;
        std::function<int(QDialog&)> dialog;
        QMessageBox::StandardButton answer;
        bool refreshed;
    } cases[] = {
        {"add, cancelled", "SpeedButton1", {}, QMessageBox::Ok, true},
        {"edit, cancelled", "SpeedButton2", {}, QMessageBox::Ok, false},
        {"edit, saved (and refused: no connection)", "SpeedButton2",
         UserDialog(QStringLiteral("Петров"), QStringLiteral("Петров Пётр"), QStringLiteral("11"), false),
         QMessageBox::Ok, false},
        {"delete, No", "SpeedButton3", {}, QMessageBox::No, false},
        {"delete, Yes", "SpeedButton3", {}, QMessageBox::Yes, true},
        {"settings, cancelled", "SpeedButton4", {}, QMessageBox::Ok, true},
    };
    OpenWithUsers();
    for (const auto& c : cases) {
        Form1().Settings.Password = testdb::AdminPassword();
        Form1().UpdateCommands();
        ASSERT_TRUE(CommandsEnabled(true, true)) << c.name;
        Form1().Settings.Password = QStringLiteral("wrong");
        m_dialog = c.dialog;
        m_answers = {c.answer};
        Button1(c.button).click();
        EXPECT_EQ(CommandsEnabled(true, true), !c.refreshed) << c.name;
        EXPECT_EQ(CommandsEnabled(false, false), c.refreshed) << c.name;
        m_messages.clear();
    }

    // Saving the settings refreshes too: here the right password comes back through the dialog.
    m_dialog = SaveSettingsDialog([](QDialog& d) { Edit(d, "Edit3").setText(testdb::AdminPassword()); });
    Button1("SpeedButton4").click();
    EXPECT_TRUE(CommandsEnabled(true, true));
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from OPERATOR")), QList<QByteArray>{"5"});
}

// A model put between the grid's model and the view (a filter, a different order) changes which
// view row a user is on; the commands must still act on the user the view shows as selected.
TEST_F(WindowTest, CommandsActOnTheSelectedUserThroughAProxyModel)
{
    OpenWithUsers();
    auto* proxy = new QSortFilterProxyModel(&Grid());
    proxy->setSourceModel(Grid().GridModel());
    proxy->sort(UserGrid::ShortName, Qt::DescendingOrder);
    Grid().setModel(proxy);

    Grid().setCurrentIndex(proxy->index(0, 0)); // the last short name, "Петров"
    EXPECT_EQ(CurrentKey(), QStringLiteral("11"));
    QString title, shortName;
    m_dialog = [&](QDialog& d) {
        title = d.windowTitle();
        shortName = Edit(d, "Edit1").text();
        return int(QDialog::Rejected);
    };
    Key(Qt::Key_Return);
    EXPECT_EQ(title, QStringLiteral("Петров Пётр"));
    EXPECT_EQ(shortName, QStringLiteral("Петров"));

    const QModelIndex free =
        proxy->match(proxy->index(0, 0), Qt::DisplayRole, QStringLiteral("Free")).value(0);
    ASSERT_TRUE(free.isValid());
    Grid().setCurrentIndex(free);
    m_answers = {QMessageBox::Yes};
    Key(Qt::Key_Delete);
    ASSERT_FALSE(m_messages.empty());
    EXPECT_EQ(m_messages[0].title, QStringLiteral("Удаление Free"));
    EXPECT_EQ(Stored(QStringLiteral("select ID from OPERATOR order by ID")),
              (QList<QByteArray>{"11", "22", "33", "44"}));
    // After the reload the view shows the grid's current row through the proxy.
    EXPECT_EQ(Grid().GridRow(Grid().currentIndex()), Form1().Users.CurrentRow());
}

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

// The room a button's style leaves for its icon and text: where it draws them.
QSize TextRoom(const QAbstractButton& button)
{
    const QStyle* style = button.style();
    if (const auto* check = qobject_cast<const QCheckBox*>(&button)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        return style->subElementRect(QStyle::SE_CheckBoxContents, &option, check).size();
    }
    if (const auto* push = qobject_cast<const QPushButton*>(&button)) {
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = push->text();
        option.icon = push->icon();
        option.iconSize = push->iconSize();
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, push).size();
    }
    QStyleOptionToolButton option;
    option.initFrom(&button);
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &button);
    return button.rect().adjusted(frame, frame, -frame, -frame).size();
}

// Every label, check box, button and status panel of a fixed size shows its whole text in the font the
// program actually uses (Tahoma, or the stand-in where it is missing).
TEST_F(WindowTest, EveryFixedTextFitsItsBox)
{
    OpenWithUsers();
    QDialog& form2 = m_form1->Form2();
    QDialog& form3 = m_form1->Form3();
    // The dialogs as the program shows them, the result label with the longest text it shows.
    form2.show();
    form3.show();
    Label(form2, "Label4").setText(QStringLiteral("Все Ок!"));
    std::printf("font: %s\n", QFontInfo(m_form1->font()).family().toStdString().c_str());
    if (!qEnvironmentVariableIsEmpty("LOMARIX_GRAB")) {
        form2.grab().save(qEnvironmentVariable("LOMARIX_GRAB") + QStringLiteral("/form2.png"));
        form3.grab().save(qEnvironmentVariable("LOMARIX_GRAB") + QStringLiteral("/form3.png"));
        m_form1->grab().save(qEnvironmentVariable("LOMARIX_GRAB") + QStringLiteral("/form1.png"));
    }
    for (QWidget* window : std::initializer_list<QWidget*>{m_form1.get(), &form2, &form3}) {
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->window() != window || label->objectName() == u"Label4" || label->text().isEmpty())
                continue;
            const QFontMetrics fm(label->font());
            const QRect box = label->contentsRect();
            EXPECT_LE(fm.horizontalAdvance(label->text()), box.width()) << label->objectName().toStdString();
            EXPECT_LE(fm.height(), box.height()) << label->objectName().toStdString() << " cuts descenders";
        }
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (button->window() != window || button->text().isEmpty())
                continue;
            const QSize room = TextRoom(*button);
            const QFontMetrics fm(button->font());
            const int iconWidth = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            const QString text = QString(button->text()).remove(u'&');
            EXPECT_LE(iconWidth + fm.horizontalAdvance(text), room.width())
                << button->objectName().toStdString();
            EXPECT_LE(fm.height(), room.height()) << button->objectName().toStdString();
        }
    }
    for (int i = 0; i < 2; ++i) {
        QLabel* panel = m_form1->StatusPanel(i);
        EXPECT_LE(QFontMetrics(panel->font()).height(), panel->contentsRect().height())
            << "status panel " << i;
    }
    EXPECT_LE(QFontMetrics(m_form1->StatusPanel(0)->font()).horizontalAdvance(QStringLiteral("100000")),
              m_form1->StatusPanel(0)->contentsRect().width());
    form2.hide();
    form3.hide();
}

// Each showing of a dialog puts the keyboard in its first edit box, whatever had the focus when it was
// last closed (a mouse click on Cancel leaves it on that button).
TEST_F(WindowTest, DialogsOpenWithTheFocusInTheFirstEditBox)
{
    OpenWithUsers();
    for (const char* command : {"SpeedButton1", "SpeedButton2", "SpeedButton4"}) {
        for (int showing = 0; showing < 2; ++showing) {
            QString focused;
            m_dialog = [&](QDialog& d) {
                focused = d.focusWidget() ? d.focusWidget()->objectName() : QString();
                QAbstractButton& cancel =
                    Button(d, command == std::string("SpeedButton4") ? "BitBtn3" : "BitBtn2");
                cancel.setFocus(Qt::MouseFocusReason); // as the mouse click does
                cancel.click();
                return d.result();
            };
            Button1(command).click();
            EXPECT_EQ(focused, QStringLiteral("Edit1")) << command << ", showing " << showing;
        }
    }
}

// Qt's own texts are Russian whatever the machine's locale: the standard buttons, the edit boxes'
// menus, the file dialog.
TEST_F(WindowTest, QtsOwnTextsAreRussian)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("t"), QStringLiteral("x"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Да"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("Нет"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(u'&'), QStringLiteral("Отмена"));
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            items << a->text().remove(u'&');
    ASSERT_FALSE(items.isEmpty());
    for (const QString& item : items)
        EXPECT_TRUE(item.contains(QRegularExpression(QStringLiteral("[А-Яа-я]")))) << item.toStdString();
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(Label(files, "fileNameLabel").text().remove(u'&').remove(u':'), QStringLiteral("Имя файла"));
}

TEST_F(WindowTest, TheWindowsCarryTheProgramsIcon)
{
    OpenWithUsers();
    const QIcon icon = m_form1->windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(48, 48).isNull()); // the SVG drawn: the icon engine is there
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.lomarix.users"));
}

TEST_F(WindowTest, TheSettingsPasswordIsShownAsAsterisks)
{
    OpenWithUsers();
    m_dialog = [](QDialog& d) {
        EXPECT_EQ(Edit(d, "Edit3").echoMode(), QLineEdit::Password);
        EXPECT_EQ(Edit(d, "Edit3").displayText(), QString(testdb::AdminPassword().size(), u'*'));
        return int(QDialog::Rejected);
    };
    Button1("SpeedButton4").click();
}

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

// Names go into message boxes as typed, never read as markup.
TEST_F(WindowTest, MessageBoxesShowPlainText)
{
    modal::SetMessageHandler(nullptr); // the real box
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                format = box->textFormat();
                shown = box->text();
                box->button(QMessageBox::No)->click();
            }
    });
    const auto answer = modal::Message(nullptr, QMessageBox::NoIcon, QStringLiteral("Удалить <b>x</b>?"),
                                       QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(answer, QMessageBox::No);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, QStringLiteral("Удалить <b>x</b>?"));
}

TEST_F(WindowTest, TheGridBehavesAsAGridFromKeyboardAndMouse)
{
    OpenWithUsers();
    // Type-ahead searches the sorted column: "U" starts only a full name.
    Grid().horizontalHeader()->sectionClicked(UserGrid::FullName);
    Key(Qt::Key_U);
    EXPECT_EQ(CurrentKey(), QStringLiteral("55")) << "Unreferenced";

    // Home and End: the first and the last user (sorted by full name).
    Key(Qt::Key_End);
    EXPECT_EQ(CurrentKey(), QStringLiteral("11"));
    Key(Qt::Key_Home);
    EXPECT_EQ(CurrentKey(), QStringLiteral("22"));

    // Ctrl+Space and a Ctrl+click on the selected row leave it selected.
    Key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(Grid().selectionModel()->selectedRows().size(), 1);
    const QPoint center = Grid().visualRect(Grid().currentIndex()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, center, Grid().viewport()->mapToGlobal(center), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::ControlModifier);
        QApplication::sendEvent(Grid().viewport(), &click);
    }
    EXPECT_EQ(Grid().selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(CurrentKey(), QStringLiteral("22"));

    // Shift+F10 and the Menu key open the context menu at the current row.
    QMenu& menu = Control<QMenu>(*m_form1, "PopupMenu1");
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
        Key(key, modifiers);
        EXPECT_TRUE(menu.isVisible()) << key;
        menu.hide();
    }

    // A double click on a user edits it.
    Select(QStringLiteral("33"));

    QString title;
    m_dialog = [&](QDialog& d) {
        title = d.windowTitle();
        return int(QDialog::Rejected);
    };
    const QPoint at = Grid().visualRect(Grid().currentIndex()).center();
    // As Qt delivers a double click: the second press comes as a press and a double click.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, at, Grid().viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Grid().viewport(), &click);
    }
    EXPECT_EQ(title, QStringLiteral("Ёлкина Анна"));
}

TEST_F(WindowTest, DisabledUsersAreGreyed)
{
    Run(m_path, Users);
    WriteIni(testdb::AdminPassword(), "[]\r\nShowPass=1\r\nShowDisable=0\r\n");
    Open();
    const QAbstractItemModel& model = *Grid().model();
    for (int row = 0; row < model.rowCount(); ++row) {
        const bool disabled = Form1().Users.Cell(UserGrid::Key, Grid().GridRow(model.index(row, 0))) == u"44";
        EXPECT_EQ(model.index(row, 0).data(Qt::ForegroundRole).isValid(), disabled) << row;
    }
}

} // namespace

#include "csvexport.h"
#include "uitexts.h"

namespace {

using namespace windowtest;

// The windows' texts come from the one table: every control it names is there and shows its text.
TEST_F(WindowTest, EveryControlShowsItsTextFromTheTable)
{
    OpenWithUsers();
    QWidget* windows[] = {m_form1.get(), &m_form1->Form2(), &m_form1->Form3()};
    for (const ControlText& c : ControlTexts()) {
        QWidget* window = nullptr;
        for (QWidget* w : windows)
            if (w->objectName() == QLatin1String(c.window))
                window = w;
        ASSERT_NE(window, nullptr) << c.window;
        const QObject* control = *c.control ? window->findChild<QObject*>(QLatin1String(c.control)) : window;
        ASSERT_NE(control, nullptr) << c.window << "." << c.control;
        // (A menu item's text may go on with its key, after a tab.)
        EXPECT_EQ(control->property(c.property).toString().section(u'\t', 0, 0), texts::Text(c.text))
            << c.window << "." << c.control;
    }
}

} // namespace

#include <QAccessible>
#include <QAccessibleTableInterface>

#include <sys/prctl.h>

namespace {

using namespace windowtest;

// Screen readers and other accessibility clients read what the grid offers: while the passwords are
// masked, no password is offered, in any column.
TEST_F(WindowTest, TheAccessibilityTreeOffersNoMaskedPassword)
{
    Run(m_path, Users);
    WriteIni(testdb::AdminPassword(), "[]\r\nShowPass=0\r\nShowDisable=1\r\n");
    Open();
    QAccessible::setActive(true);
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(&Grid());
    ASSERT_NE(grid, nullptr);
    QAccessibleTableInterface* table = grid->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columnCount(), 3);
    ASSERT_EQ(table->rowCount(), 4);
    QStringList offered;
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            if (QAccessibleInterface* cell = table->cellAt(r, c))
                offered << cell->text(QAccessible::Name);
    EXPECT_TRUE(offered.contains(QStringLiteral("Петров")));
    EXPECT_TRUE(offered.contains(UserGrid::Mask));
    for (const char* key : {"11", "22", "33", "55"})
        EXPECT_FALSE(offered.contains(QLatin1String(key))) << key;
    QAccessible::setActive(false);
}

TEST(Process, OtherProgramsMayNotReadItsMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's leak check needs to read the process";
#else
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0);
#endif
}

} // namespace

namespace {

using namespace windowtest;

// A stored password that a damaged key file cannot open is not passed off as a wrong password: the
// status panel's tooltip names the key file.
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

} // namespace

namespace {

using namespace windowtest;

// With no settings file anywhere, the settings dialog opens by itself once the start-up steps are done;
// with one, it does not.
TEST_F(WindowTest, TheFirstStartShowsWhereTheDatabaseIsSet)
{
    QString shownFile;
    m_dialog = [&](QDialog& d) {
        shownFile = Edit(d, "Edit1").text();
        return int(QDialog::Rejected);
    };
    Open();
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(shownFile, settings::DefaultDatabaseFile);
    EXPECT_EQ(Panel(1), texts::Text(texts::NoConnection)); // the start-up steps ran as ever
    EXPECT_TRUE(m_messages.empty());

    m_form1.reset();
    m_dialogs = 0;
    WriteIni(testdb::AdminPassword());
    Open();
    EXPECT_EQ(m_dialogs, 0);
}

// Settings confirmed that do not connect keep the old rows, but the status panel says that the new
// database was not reached, and why.
TEST_F(WindowTest, ConfirmedSettingsThatDoNotConnectAreSaid)
{
    OpenWithUsers();
    const struct
    {
        const char* name;
        QString file;
        QString password;
        const char* reason;
    } cases[] = {
        {"a wrong path", m_path + QStringLiteral(".missing"), testdb::AdminPassword(), "I/O error"},
        {"a wrong password", m_path, QStringLiteral("wrong"), "password"},
        {"a closed port", QStringLiteral("localhost/1:") + m_path, testdb::AdminPassword(),
         "network request"},
    };
    for (const auto& c : cases) {
        m_dialog = SaveSettingsDialog([&](QDialog& d) {
            Edit(d, "Edit1").setText(c.file);
            Edit(d, "Edit3").setText(c.password);
        });
        Button1("SpeedButton4").click();
        EXPECT_EQ(Column(UserGrid::Key).size(), 4) << c.name; // the old rows
        EXPECT_EQ(Panel(1), texts::Text(texts::NoConnection)) << c.name;
        EXPECT_TRUE(Form1().StatusPanel(1)->toolTip().contains(QLatin1String(c.reason)))
            << c.name << ": " << Form1().StatusPanel(1)->toolTip().toStdString();
        EXPECT_TRUE(CommandsEnabled(false, false)) << c.name;
    }
    EXPECT_TRUE(m_messages.empty());
}

} // namespace

#include <QTest>

namespace {

using namespace windowtest;

// A key pressed with Ctrl as the window system delivers it, through the shortcut map: `key` is the
// letter or sign that the active layout gives the physical key.
void CtrlKey(QWidget& target, char16_t key)
{
    const QChar c(key);
    const Qt::Key code = c.isLetter() ? Qt::Key(c.toUpper().unicode()) : Qt::Key(key);
    QTest::sendKeyEvent(QTest::Click, &target, code, QString(c.toLower()), Qt::ControlModifier);
}

// The settings are reached from the keyboard: their key works with a Latin and with a Russian layout
// (the same physical key), and the grid's menu lists it with the other commands, each with its key.
// In the settings dialog, keys press the browse and test buttons, which stay out of the tab order.
TEST_F(WindowTest, TheSettingsAreReachedFromTheKeyboardOnEitherLayout)
{
    OpenWithUsers();
    Form1().activateWindow();
    Grid().setFocus();
    QStringList opened;
    m_dialog = [&](QDialog& d) {
        opened << d.objectName();
        return int(QDialog::Rejected);
    };
    CtrlKey(Grid(), u',');                        // a Latin layout
    QApplication::setActiveWindow(m_form1.get()); // as the window manager does when the dialog closes
    CtrlKey(Grid(), u'б');                        // the same key with the Russian layout
    EXPECT_EQ(opened, (QStringList{"TForm2", "TForm2"}));

    QStringList items;
    for (QAction* a : Control<QMenu>(*m_form1, "PopupMenu1").actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{"Добавить пользователя\tInsert", "Изменить пользователь\tEnter",
                                  "Удалить пользователя\tDelete", "-", "Обновить\tF5", "Настройки…\tCtrl+,",
                                  "-", "Найти…\tCtrl+F", "Экспорт…\tCtrl+S", "Печать…\tCtrl+P"}));
    EXPECT_EQ(Button1("SpeedButton4").accessibleName(), QStringLiteral("Настройки"));
    Action("N4").trigger(); // the menu's refresh is F5's
    EXPECT_EQ(Panel(0), QStringLiteral("4"));

    int browsed = 0;
    modal::SetOpenFileHandler([&](const modal::OpenFileRequest&) -> std::optional<QString> {
        ++browsed;
        return std::nullopt;
    });
    QString tested;
    m_dialog = [&](QDialog& d) {
        EXPECT_EQ(Button(d, "SpeedButton1").focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(Button(d, "SpeedButton2").focusPolicy(), Qt::NoFocus);
        QApplication::setActiveWindow(&d); // as the window manager does for a modal dialog
        QWidget& edit = Edit(d, "Edit1");
        edit.setFocus();
        CtrlKey(edit, u'o');
        CtrlKey(edit, u'щ');
        CtrlKey(edit, u'е'); // Ctrl+T on the Russian layout
        tested = Label(d, "Label4").text();
        return int(QDialog::Rejected);
    };
    Button1("SpeedButton4").click();
    EXPECT_EQ(browsed, 2);
    EXPECT_EQ(tested, QStringLiteral("Все Ок!"));
}

} // namespace

namespace {

using namespace windowtest;

// The sort column shows the header's arrow and, with the window's size and the columns' widths, is
// kept in data.ini beside the seven keys, which keep their place and order.
TEST_F(WindowTest, TheListIsOpenedAgainAsItWasLeft)
{
    OpenWithUsers();
    EXPECT_FALSE(Grid().horizontalHeader()->isSortIndicatorShown());
    Grid().horizontalHeader()->sectionClicked(UserGrid::FullName);
    EXPECT_TRUE(Grid().horizontalHeader()->isSortIndicatorShown());
    EXPECT_EQ(Grid().horizontalHeader()->sortIndicatorSection(), int(UserGrid::FullName));
    EXPECT_EQ(Grid().horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    Form1().resize(640, 300);
    Grid().setColumnWidth(UserGrid::ShortName, 150);
    Form1().close();
    const QByteArray ini = IniContent();
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^\\[\\]\r\nShowPass=1\r\nShowDisable=1\r\nLeft=-?\\d+\r\nTop=-?\\d+\r\n"
                                   "Width=640\r\nHeight=300\r\nWidths=150,\\d+,\\d+\r\nSort=2\r\n"
                                   "\\[Base\\]\r\nFile=.*\r\nLogin=.*\r\nPass=lxp1:.*\r\n$"))
                    .match(QString::fromUtf8(ini))
                    .hasMatch())
        << ini.toStdString();

    Open();
    EXPECT_EQ(Form1().size(), QSize(640, 300));
    EXPECT_EQ(Grid().columnWidth(UserGrid::ShortName), 150);
    EXPECT_EQ(Form1().Users.Tag, 2);
    EXPECT_EQ(Grid().horizontalHeader()->sortIndicatorSection(), int(UserGrid::FullName));
    EXPECT_EQ(Column(UserGrid::FullName),
              (QStringList{"Administrator", "Unreferenced", "Ёлкина Анна", "Петров Пётр"}));
}

TEST(ListView, ValuesOutOfRangeReadAsNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.ini"));
    const struct
    {
        const char* file;
        settings::ListView expected;
    } cases[] = {
        {"[]\nWidth=500\nHeight=250\nWidths=1,2,3\nSort=3\n", {QSize(500, 250), {1, 2, 3}, 3}},
        {"[]\nWidth=0\nHeight=250\nWidths=1,x,3\nSort=6\n", {QSize(), {}, 0}},
        {"[]\nWidth=500\nHeight=-1\nWidths=-5\nSort=-1\n", {QSize(), {}, 0}},
        {"[]\nWidth=9999999\nHeight=9\nWidths=\nSort=x\n", {QSize(), {}, 0}},
        {"", {}},
    };
    for (const auto& c : cases) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        EXPECT_EQ(settings::ReadListView(IniFile(path)), c.expected) << c.file;
    }
}

} // namespace

namespace {

using namespace windowtest;

// A refused delete says what refers to the user and, for an enabled user, offers to disable it
// instead: Да disables it (with the list read again), Нет or Escape leave everything as it was; a
// disabled user is only told.
TEST_F(WindowTest, ARefusedDeleteExplainsItselfAndOffersAWayOut)
{
    Run(m_path,
        QStringLiteral("insert into RELAY values (2, '11');\ninsert into RELAY values (3, '11');\n"
                       "insert into STORE_WINDOW values (2, '11');\ninsert into RELAY values (4, '44');\n"));
    Run(m_path, Users);
    WriteIni(testdb::AdminPassword(), "[]\r\nShowPass=1\r\nShowDisable=0\r\n");
    Open();
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Escape}) {
        m_messages.clear();
        Select(QStringLiteral("11"));
        m_answers = {QMessageBox::Yes, QMessageBox::Ok, answer};
        Button1("SpeedButton3").click();
        ASSERT_EQ(m_messages.size(), 3u);
        EXPECT_EQ(m_messages[2].text, QStringLiteral("На пользователя ссылаются записи: в RELAY — 3, в "
                                                     "STORE_WINDOW — 1.\n\nОтключить пользователя вместо "
                                                     "удаления?"));
        EXPECT_EQ(m_messages[2].buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(m_messages[2].defaultButton, QMessageBox::No);
        EXPECT_EQ(Stored(QStringLiteral("select ISVALID from OPERATOR where ID = '11'")),
                  QList<QByteArray>{"1"});
    }

    m_messages.clear();
    m_answers = {QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Yes};
    Button1("SpeedButton3").click();
    EXPECT_EQ(m_messages.size(), 3u);
    EXPECT_EQ(Stored(QStringLiteral("select ISVALID || SHORTNAME from OPERATOR where ID = '11'")),
              QList<QByteArray>{text::ToAnsi(u"0Петров")});
    EXPECT_EQ(CurrentKey(), QStringLiteral("11")); // read again, still selected, now greyed
    EXPECT_EQ(Form1().Users.UserIsValid(Form1().Users.CurrentRow()), 0);

    m_messages.clear();
    Select(QStringLiteral("44")); // disabled already: only told
    m_answers = {QMessageBox::Yes};
    Button1("SpeedButton3").click();
    ASSERT_EQ(m_messages.size(), 3u);
    EXPECT_EQ(m_messages[2].text,
              QStringLiteral("На пользователя ссылаются записи: в RELAY — 1, в STORE_WINDOW — 0."));
    EXPECT_EQ(m_messages[2].buttons, QMessageBox::Ok);
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from OPERATOR")), QList<QByteArray>{"5"});
}

} // namespace

namespace {

using namespace windowtest;

// Ctrl+G (Ctrl+П on the Russian layout) and the password box's menu fill the box with a new password
// that fits the column, shown selected so that it can be copied.
TEST_F(WindowTest, TheUserDialogGeneratesAPassword)
{
    OpenWithUsers();
    QStringList generated;
    bool selected = false;
    QString menuItem;
    m_dialog = [&](QDialog& d) {
        QApplication::setActiveWindow(&d);
        QLineEdit& password = Edit(d, "Edit3");
        CtrlKey(Edit(d, "Edit1"), u'g');
        generated << password.text();
        selected = password.selectedText() == password.text() && password.hasFocus();
        CtrlKey(Edit(d, "Edit1"), u'п');
        generated << password.text();
        emit password.customContextMenuRequested(QPoint(2, 2));
        QMenu& menu = Control<QMenu>(password, "PasswordMenu");
        menuItem = menu.actions().constLast()->text();
        menu.actions().constLast()->trigger();
        menu.close();
        generated << password.text();
        Edit(d, "Edit1").setText(QStringLiteral("Gen"));
        Edit(d, "Edit2").setText(QStringLiteral("Generated"));
        Button(d, "BitBtn1").click();
        return d.result();
    };
    Button1("SpeedButton1").click();
    ASSERT_EQ(generated.size(), 3);
    for (const QString& p : generated)
        EXPECT_EQ(p.size(), 12) << p.toStdString();
    EXPECT_EQ(std::set<QString>(generated.begin(), generated.end()).size(), 3u);
    EXPECT_TRUE(selected);
    EXPECT_EQ(menuItem, QStringLiteral("Создать пароль\tCtrl+G"));
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(Stored(QStringLiteral("select ID from OPERATOR where SHORTNAME = 'Gen'")),
              QList<QByteArray>{generated.last().toLatin1()});
}

} // namespace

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

} // namespace

#include <QPrinter>
#include <QProcess>

namespace {

using namespace windowtest;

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
    EXPECT_EQ(m_messages[0].text, texts::Text(texts::ExportPasswords));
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
    EXPECT_EQ(m_messages[1].icon, QMessageBox::Critical);
    EXPECT_TRUE(m_messages[1].text.startsWith(QStringLiteral("Не удалось записать файл")))
        << m_messages[1].text.toStdString();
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
