#include "gridfill.h"
#include "sortjob.h"
#include "windowfixture.h"

#include <QMenu>
#include <QSortFilterProxyModel>

// The user commands as the administrator runs them: add, edit, enable or disable, delete, the sort and
// the command state, against the real server.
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
    const auto header = [model](int column) {
        return model->headerData(usercolumns::SectionOf(column), Qt::Horizontal).toString();
    };
    EXPECT_EQ(header(UserGrid::ShortName), QStringLiteral("Краткое имя"));
    EXPECT_EQ(header(UserGrid::FullName), QStringLiteral("Полное имя"));
    EXPECT_EQ(header(UserGrid::Password), QStringLiteral("Пароль"));
    EXPECT_EQ(ColumnWidth(UserGrid::ShortName), 120);
    EXPECT_EQ(ColumnWidth(UserGrid::FullName), 220);
    // Every shown column of the table, in its order, headed and as wide as designed, the last taking
    // the rest of the width; the ISVALID and key columns are not offered at all.
    ASSERT_EQ(model->columnCount(), usercolumns::ShownCount());
    const int last = model->columnCount() - 1;
    int others = 0;
    for (int s = 0; s <= last; ++s) {
        const usercolumns::Column& c = *usercolumns::Of(usercolumns::GridOf(s));
        EXPECT_TRUE(c.Shown && c.Grid != usercolumns::IsValid && c.Grid != usercolumns::Key) << s;
        EXPECT_EQ(model->headerData(s, Qt::Horizontal).toString(), texts::Text(*c.Header)) << s;
        if (s < last) {
            EXPECT_EQ(Grid().columnWidth(s), c.Width) << s;
            others += c.Width;
        }
    }
    EXPECT_EQ(Grid().columnWidth(last),
              std::max(Grid().horizontalHeader()->minimumSectionSize(), Grid().viewport()->width() - others));
    EXPECT_GE(ColumnWidth(UserGrid::Password), 80);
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
    ClickHeader(UserGrid::ShortName);
    EXPECT_EQ(Column(UserGrid::ShortName), (QStringList{"Admin", "Free", "Ёлкина", "Петров"}));
    EXPECT_EQ(CurrentKey(), QStringLiteral("33"));
    EXPECT_EQ(Grid().currentIndex().row(), 2);
    EXPECT_EQ(m_form1->Users.Tag, 1);

    m_form1->LoadUsers(QStringLiteral("11"));
    EXPECT_EQ(Column(UserGrid::ShortName), (QStringList{"Admin", "Free", "Ёлкина", "Петров"}));
    EXPECT_EQ(CurrentKey(), QStringLiteral("11"));
    EXPECT_EQ(Grid().currentIndex().row(), 3);
}

TEST_F(WindowTest, HeaderClickOnALongListSortsOffTheWindowsThreadAndKeepsTheSelection)
{
    OpenWithUsers();
    // A list too long to sort on the window's thread, shown in reverse order of its short names.
    std::vector<gridfill::TestUser> users;
    const int count = SortOffThreadFrom + 5000;
    for (int i = count; i > 0; --i)
        users.push_back(
            {QStringLiteral("u%1").arg(i, 6, 10, QLatin1Char('0')), QString(), QString::number(i), 1, true});
    gridfill::Fill(m_form1->Users, users);
    Select(QStringLiteral("7"));
    std::vector<bool> busy;
    QObject::connect(&m_form1->Runner(), &OperationRunner::BusyChanged,
                     [&busy](bool b) { busy.push_back(b); });

    ClickHeader(UserGrid::ShortName);
    EXPECT_EQ(busy, (std::vector<bool>{true, false})); // found by the runner's pool, waited for
    EXPECT_EQ(m_form1->Users.Cell(UserGrid::ShortName, 1), QStringLiteral("u000001"));
    EXPECT_EQ(m_form1->Users.Cell(UserGrid::ShortName, count),
              QStringLiteral("u%1").arg(count, 6, 10, QLatin1Char('0')));
    EXPECT_EQ(CurrentKey(), QStringLiteral("7"));
    EXPECT_EQ(Grid().currentIndex().row(), 6);
    EXPECT_EQ(m_form1->Users.Tag, 1);
    EXPECT_FALSE(m_form1->Runner().Busy());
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
        EXPECT_EQ(m_messages[0].Text, c.message) << c.name;
        EXPECT_EQ(m_messages[0].Title, modal::AppTitle());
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
    EXPECT_EQ(m_messages[0].Icon, QMessageBox::Critical);
    // First whether anything changed, then a Russian sentence, then the engine's own text.
    EXPECT_TRUE(m_messages[0].Text.startsWith(QStringLiteral(
        "Ничего не изменено.\n\nПользователь с таким паролем уже есть в базе данных, возможно среди "
        "отключённых.\n\n")))
        << m_messages[0].Text.toStdString();
    EXPECT_TRUE(m_messages[0].Text.contains(QLatin1String("PRIMARY or UNIQUE KEY")))
        << m_messages[0].Text.toStdString();
    // The status panel too: the sentence first, then the engine's words.
    EXPECT_TRUE(
        Panel(1).startsWith(QStringLiteral("Ничего не изменено. Пользователь с таким паролем уже есть")))
        << Panel(1).toStdString();
    EXPECT_TRUE(Panel(1).contains(QLatin1String("violation of PRIMARY or UNIQUE KEY")))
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
        ASSERT_EQ(m_messages.size(), 2u) << key.toStdString(); // the refusal and the way out, in one box
        EXPECT_TRUE(m_messages[1].Text.startsWith(refusal + QStringLiteral("\n\n")));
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
    EXPECT_EQ(m_messages[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(m_messages[0].Text,
              QStringLiteral("Ничего не изменено.\n\n") + notFound + QStringLiteral(" Список обновлён."));
    EXPECT_EQ(Panel(1),
              QStringLiteral("Ничего не изменено. ") + notFound + QStringLiteral(" Список обновлён."));
    EXPECT_EQ(Column(UserGrid::Key), (QStringList{"11", "22", "5555"})); // reloaded

    m_messages.clear();
    Run(m_path, QStringLiteral("delete from OPERATOR where ID = '5555';\n"));
    Select(QStringLiteral("5555"));
    m_answers = {QMessageBox::Yes};
    Button1("SpeedButton3").click();
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1].Text,
              QStringLiteral("Ничего не изменено.\n\n") + notFound + QStringLiteral(" Список обновлён."));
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
    EXPECT_TRUE(m_messages.empty()) << m_messages[0].Text.toStdString();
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
    EXPECT_TRUE(m_messages[1].Text.contains(QLatin1String("divide"))) << m_messages[1].Text.toStdString();
    EXPECT_EQ(m_messages[2].Text,
              QStringLiteral("Ничего не изменено.\n\nПользователь не найден в базе данных: "
                             "его изменили или удалили после загрузки списка."));
    EXPECT_TRUE(Panel(1).contains(QLatin1String("divide"))) << Panel(1).toStdString();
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
    EXPECT_TRUE(m_messages.empty()) << m_messages.front().Text.toStdString();
    EXPECT_EQ(Stored(QStringLiteral("select ID || ISVALID from OPERATOR")), QList<QByteArray>{"10"});
}

// Which commands refresh the command state: with the settings in memory made wrong, a refresh
// disables the user commands, and its absence leaves them as they were. A command that ends without
// reaching the server's refusal does not log in again (a key typed at once must not wait); one that
// could not connect disables them; the settings ask the server again.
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
        {"add, cancelled", "SpeedButton1", {}, QMessageBox::Ok, false},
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
    EXPECT_EQ(m_messages[0].Title, QStringLiteral("Удаление Free"));
    EXPECT_EQ(Stored(QStringLiteral("select ID from OPERATOR order by ID")),
              (QList<QByteArray>{"11", "22", "33", "44"}));
    // After the reload the view shows the grid's current row through the proxy.
    EXPECT_EQ(Grid().GridRow(Grid().currentIndex()), Form1().Users.CurrentRow());
}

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
        m_answers = {QMessageBox::Yes, answer};
        Button1("SpeedButton3").click();
        ASSERT_EQ(m_messages.size(), 2u); // the refusal, its reason and the way out in one box
        EXPECT_EQ(m_messages[1].Text,
                  QStringLiteral("У данного пользователя есть операции, удалить не возможно."
                                 "\n\nНа пользователя ссылаются записи: в RELAY — 3, в "
                                 "STORE_WINDOW — 1.\n\nОтключить пользователя вместо "
                                 "удаления?"));
        EXPECT_EQ(m_messages[1].Buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(m_messages[1].DefaultButton, QMessageBox::No);
        EXPECT_EQ(Stored(QStringLiteral("select ISVALID from OPERATOR where ID = '11'")),
                  QList<QByteArray>{"1"});
    }

    m_messages.clear();
    m_answers = {QMessageBox::Yes, QMessageBox::Yes};
    Button1("SpeedButton3").click();
    EXPECT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(Stored(QStringLiteral("select ISVALID || SHORTNAME from OPERATOR where ID = '11'")),
              QList<QByteArray>{text::ToAnsi(u"0Петров")});
    EXPECT_EQ(CurrentKey(), QStringLiteral("11")); // read again, still selected, now greyed
    EXPECT_EQ(Form1().Users.UserIsValid(Form1().Users.CurrentRow()), 0);

    m_messages.clear();
    Select(QStringLiteral("44")); // disabled already: only told
    m_answers = {QMessageBox::Yes};
    Button1("SpeedButton3").click();
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1].Text, QStringLiteral("У данного пользователя есть операции, удалить не возможно."
                                                 "\n\nНа пользователя ссылаются записи: в RELAY — 1, в "
                                                 "STORE_WINDOW — 0."));
    EXPECT_EQ(m_messages[1].Buttons, QMessageBox::Ok);
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from OPERATOR")), QList<QByteArray>{"5"});
}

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
        KeyOnLayout(Edit(d, "Edit1"), Qt::ControlModifier, u'g', Layout::Latin);
        generated << password.text();
        selected = password.selectedText() == password.text() && password.hasFocus();
        KeyOnLayout(Edit(d, "Edit1"), Qt::ControlModifier, u'g', Layout::Russian);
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

// While the list masks passwords the user dialog masks its password too: Enter on a user shows no
// password until the eye or Ctrl+H (Ctrl+Р) reveals it; a generated password is revealed, to be read
// and copied, and the generator is a button in the box with its key in the tooltip. While the list
// shows passwords, so does the box, and a password stored with blanks at its ends says so.
TEST_F(WindowTest, TheUserDialogMasksThePasswordWhileTheListDoes)
{
    Run(m_path, Users + QStringLiteral("insert into OPERATOR values (' blank7 ', 'Blank', 'Blanks around', "
                                       "NULL, 1, 1, 1, 1);"));
    WriteIni(testdb::AdminPassword(), "[]\r\nShowPass=0\r\nShowDisable=1\r\n");
    Open();
    struct Seen
    {
        QLineEdit::EchoMode shown, afterKey, afterCyrillicKey, afterGenerate;
        QString revealTip, generateTip, boxTip;
    } seen{};
    m_dialog = [&](QDialog& d) {
        QApplication::setActiveWindow(&d);
        QLineEdit& password = Edit(d, "Edit3");
        seen.shown = password.echoMode();
        KeyOnLayout(Edit(d, "Edit1"), Qt::ControlModifier, u'h', Layout::Latin);
        seen.afterKey = password.echoMode();
        KeyOnLayout(Edit(d, "Edit1"), Qt::ControlModifier, u'h', Layout::Russian);
        seen.afterCyrillicKey = password.echoMode();
        seen.revealTip = Control<QAction>(d, "RevealButton").toolTip();
        seen.generateTip = Control<QAction>(d, "GenerateButton").toolTip();
        Control<QAction>(d, "GenerateButton").trigger();
        seen.afterGenerate = password.echoMode();
        seen.boxTip = password.toolTip();
        return int(QDialog::Rejected);
    };
    Select(QStringLiteral("33"));
    Key(Qt::Key_Return);
    EXPECT_EQ(seen.shown, QLineEdit::Password);
    EXPECT_EQ(seen.afterKey, QLineEdit::Normal);
    EXPECT_EQ(seen.afterCyrillicKey, QLineEdit::Password);
    EXPECT_EQ(seen.revealTip, QStringLiteral("Показать пароль (Ctrl+H)"));
    EXPECT_EQ(seen.generateTip, QStringLiteral("Создать пароль (Ctrl+G)"));
    EXPECT_EQ(seen.afterGenerate, QLineEdit::Normal);

    // Shown in the list: shown in the box, the eye gone; the blanks told on the cell and the box.
    m_dialog = SaveSettingsDialog([](QDialog& d) { Check(d, "CheckBox1").setChecked(true); });
    Button1("SpeedButton4").click();
    Select(QStringLiteral("blank7"));
    bool revealShown = true;
    m_dialog = [&](QDialog& d) {
        seen.shown = Edit(d, "Edit3").echoMode();
        seen.boxTip = Edit(d, "Edit3").toolTip();
        revealShown = Control<QAction>(d, "RevealButton").isVisible();
        return int(QDialog::Rejected);
    };
    Key(Qt::Key_Return);
    EXPECT_EQ(seen.shown, QLineEdit::Normal);
    EXPECT_FALSE(revealShown);
    const QString note =
        QStringLiteral("В базе данных пароль хранится с пробелами в начале или в конце: « blank7 ».");
    EXPECT_TRUE(seen.boxTip.contains(note)) << seen.boxTip.toStdString();
    EXPECT_EQ(Grid().currentIndex().siblingAtColumn(UserGrid::Password).data(Qt::ToolTipRole).toString(),
              note);
}

} // namespace

namespace {

using namespace windowtest;

bool CurrentRowInView(UserGridView& grid)
{
    const QModelIndex current = grid.currentIndex();
    return current.isValid() && grid.selectionModel()->isRowSelected(current.row(), QModelIndex()) &&
           grid.viewport()->rect().contains(grid.visualRect(current));
}

// The selected user is always in view after a load or a sort (a remembered sort puts the first user
// read anywhere); an edit that takes the user out of the view says so by short name, and under the
// find bar the nearest user still shown becomes current.
TEST_F(WindowTest, TheSelectionStaysInViewAndSaysWhereItWent)
{
    Run(m_path, Users + testdb::ManyUsersSql(60));
    WriteIni(testdb::AdminPassword(), "[]\r\nShowPass=1\r\nShowDisable=1\r\nSort=2\r\n");
    Open();
    EXPECT_TRUE(CurrentRowInView(Grid()));
    ConfirmSettings();
    EXPECT_TRUE(CurrentRowInView(Grid()));
    Key(Qt::Key_End);
    ClickHeader(UserGrid::Password);
    EXPECT_TRUE(CurrentRowInView(Grid()));

    // Disabled while disabled users are hidden: gone from the list, and the status says whom.
    Select(QStringLiteral("k7"));
    m_dialog = UserDialog(QStringLiteral("User7"), QStringLiteral("Generated user number 7"),
                          QStringLiteral("k7"), true);
    Key(Qt::Key_Return);
    EXPECT_EQ(Panel(1), texts::Format(texts::EditedUserHiddenDisabled, QStringLiteral("User7")));
    EXPECT_TRUE(CurrentRowInView(Grid()));

    // No longer found by the find bar: the nearest user found becomes current.
    ShowFindBarAndType(QStringLiteral("User1"));
    Select(QStringLiteral("k12"));
    m_dialog =
        UserDialog(QStringLiteral("Renamed"), QStringLiteral("Renamed user"), QStringLiteral("k12"), false);
    Key(Qt::Key_Return);
    EXPECT_EQ(Panel(1), texts::Format(texts::EditedUserFilteredOut, QStringLiteral("Renamed")));
    EXPECT_TRUE(CurrentRowInView(Grid()));
    EXPECT_TRUE(CurrentKey().startsWith(u'k')) << CurrentKey().toStdString();
    EXPECT_TRUE(Form1()
                    .Users.Cell(UserGrid::ShortName, Form1().Users.CurrentRow())
                    .startsWith(QStringLiteral("User1")));
}

} // namespace

namespace {

using namespace windowtest;

// A failure said in the status bar stays there only until the next command starts: a find after a
// refused delete does not look refused.
TEST_F(WindowTest, AnOldFailureGivesWayToTheNextCommand)
{
    OpenWithUsers();
    Run(m_path, QStringLiteral("delete from OPERATOR where ID = '55';\n")); // behind the list's back
    Select(QStringLiteral("55"));
    m_answers = {QMessageBox::Yes, QMessageBox::Ok};
    Key(Qt::Key_Delete);
    ASSERT_NE(Panel(1), m_path);
    QApplication::setActiveWindow(m_form1.get());
    CtrlKey(Grid(), u'f');
    EXPECT_EQ(Panel(1), m_path);
}

} // namespace
