#include "ansitext.h"
#include "connection.h"
#include "operators.h"
#include "sessiontest.h"
#include "settings.h"
#include "tcpproxy.h"
#include "testdb.h"
#include "texttable.h"
#include "usergrid.h"
#include "usersession.h"

#include <gtest/gtest.h>

#include <thread>

// The main window's commands as whole flows, without a window: each opens its connection, runs its
// statements, commits and closes, reads the list again and answers an outcome. Another client (isql)
// checks what the database holds, and plays the other administrator between a load and a command.
namespace {

using testdb::Users;

class UserSessionTest : public SessionTest
{
protected:
    void SetUpDatabase() override
    {
        m_settings = {MakeDatabase(testdb::Win1251), testdb::AdminUser(), testdb::AdminPassword(), false,
                      true};
        Run(m_settings.DatabaseFile, Users);
        Reload();
    }
    // A load as the window makes it.
    void Reload()
    {
        LoadOutcome load = m_session.LoadUsers(QStringLiteral("0"));
        ASSERT_TRUE(load.Ok) << load.Error.Message.toStdString();
        m_grid.Apply(std::move(load.Users), true);
    }
    ListedUser Listed(const char* key) const
    {
        const int row = m_grid.FindKey(QString::fromUtf8(key));
        EXPECT_GT(row, 0) << key;
        return m_grid.User(row);
    }
    QList<QByteArray> Stored(const char* select) const
    {
        return testdb::IsqlColumn(m_settings.DatabaseFile, QString::fromUtf8(select));
    }
    QList<QByteArray> Keys() const { return Stored("select '[' || ID || ']' from OPERATOR order by ID"); }
    // The key the reload selected.
    static QString SelectedKey(CommandOutcome& out)
    {
        UserGrid grid;
        grid.Apply(std::move(out.Reload->Users), true);
        return grid.Cell(UserGrid::Key, grid.CurrentRow());
    }
};

TEST_F(UserSessionTest, AddInsertsCommitsClosesAndReadsTheListSelectingTheNewUser)
{
    CommandOutcome out = m_session.AddUser(
        {QStringLiteral("Новый"), QStringLiteral("Новый Пользователь"), QStringLiteral("66")});
    EXPECT_EQ(out.Result, CommandOutcome::Done);
    EXPECT_FALSE(m_db.Connected());
    ASSERT_TRUE(out.Reload.has_value()) << "the list was not read again";
    EXPECT_TRUE(out.Reload->Ok);
    EXPECT_EQ(out.Reload->Count, 5); // "44" is hidden
    EXPECT_EQ(SelectedKey(out), QStringLiteral("66"));
    EXPECT_EQ(Stored("select SHORTNAME || '|' || ISVALID || INSTALL_SHELL || RUN_EXPLORER || RUN_WIN_SHELL "
                     "from OPERATOR where ID = '66'"),
              QList<QByteArray>{text::ToAnsi(u"Новый|1111")});
}

TEST_F(UserSessionTest, EditChangesTheListedUserAndSelectsItUnderItsNewPassword)
{
    const CommandOutcome out = m_session.EditUser(
        Listed("55"), {QStringLiteral("Free"), QStringLiteral("Edited"), QStringLiteral("5555"), true});
    EXPECT_EQ(out.Result, CommandOutcome::Done);
    EXPECT_FALSE(m_db.Connected());
    ASSERT_TRUE(out.Reload.has_value());
    EXPECT_EQ(out.Reload->Count, 3); // now disabled, so hidden, as "44" is
    EXPECT_EQ(Stored("select FULLNAME || ISVALID from OPERATOR where ID = '5555'"),
              QList<QByteArray>{"Edited0"});
    EXPECT_TRUE(Stored("select ID from OPERATOR where ID = '55'").isEmpty());
}

TEST_F(UserSessionTest, DeleteRemovesAnUnreferencedUserAndRefusesAReferencedOne)
{
    for (const char* key : {"11", "22"}) {
        const CommandOutcome out = m_session.DeleteUser(Listed(key));
        EXPECT_EQ(out.Result, CommandOutcome::Referenced) << key;
        EXPECT_FALSE(out.Reload.has_value()) << key;
        EXPECT_FALSE(m_db.Connected());
    }
    const CommandOutcome out = m_session.DeleteUser(Listed("55"));
    EXPECT_EQ(out.Result, CommandOutcome::Done);
    ASSERT_TRUE(out.Reload.has_value());
    EXPECT_EQ(out.Reload->Count, 3);
    EXPECT_EQ(Keys(), (QList<QByteArray>{"[11]", "[22]", "[33]", "[44]"}));
}

// Several users at once, each command in one transaction: a delete removes those no record refers to
// and keeps the others; an enable or disable changes exactly the users given; the list is read once.
TEST_F(UserSessionTest, SeveralUsersChangeInOneStep)
{
    CommandOutcome out = m_session.SetUsersEnabled({Listed("33"), Listed("55")}, false);
    EXPECT_EQ(out.Result, CommandOutcome::Done);
    EXPECT_EQ(out.Changed, 2);
    ASSERT_TRUE(out.Reload && out.Reload->Ok);
    EXPECT_EQ(out.Reload->Count, 2); // hidden now, as "44" is
    EXPECT_EQ(Stored("select ID || ISVALID from OPERATOR order by ID"),
              (QList<QByteArray>{"111", "221", "330", "440", "550"}));
    m_settings.HideDisabled = false;
    Reload();
    out = m_session.SetUsersEnabled({Listed("33"), Listed("44"), Listed("55")}, true);
    EXPECT_EQ(out.Changed, 3);
    EXPECT_EQ(Stored("select count(*) from OPERATOR where ISVALID = 1"), QList<QByteArray>{"5"});

    Reload();
    out = m_session.DeleteUsers({Listed("11"), Listed("22"), Listed("33"), Listed("55")});
    EXPECT_EQ(out.Result, CommandOutcome::Done);
    EXPECT_EQ(out.Changed, 2);
    ASSERT_EQ(out.Kept.size(), 2);
    EXPECT_EQ(out.Kept[0].ShortName, QStringLiteral("Петров"));
    EXPECT_EQ(out.Kept[1].ShortName, QStringLiteral("Admin"));
    EXPECT_EQ(Keys(), (QList<QByteArray>{"[11]", "[22]", "[44]"}));
    EXPECT_FALSE(m_db.Connected());
}

// One stale user among several: nothing changes at all, the users concerned are named, and the list
// is read again. A refused line of several typed names the line, and none of them is inserted.
TEST_F(UserSessionTest, OneStaleOrRefusedUserAmongSeveralChangesNobody)
{
    const QList<QByteArray> before = testdb::StoredUsers(m_settings.DatabaseFile);
    Run(m_settings.DatabaseFile, QStringLiteral("update OPERATOR set FULLNAME = 'Changed' where ID = '33';"));
    const QList<QByteArray> changed = testdb::StoredUsers(m_settings.DatabaseFile);
    for (const bool remove : {true, false}) {
        const QList<ListedUser> users{Listed("55"), Listed("33")};
        const CommandOutcome out =
            remove ? m_session.DeleteUsers(users) : m_session.SetUsersEnabled(users, false);
        EXPECT_EQ(out.Result, CommandOutcome::UserChanged) << remove;
        EXPECT_EQ(out.Concerned, QStringList{QStringLiteral("Ёлкина")}) << remove;
        EXPECT_TRUE(out.Error.Message.startsWith(
            texts::Format(texts::SeveralChangedElsewhere, QStringLiteral("Ёлкина"))))
            << out.Error.Message.toStdString();
        EXPECT_TRUE(out.Reload && out.Reload->Ok) << remove;
        EXPECT_EQ(testdb::StoredUsers(m_settings.DatabaseFile), changed) << remove;
    }
    EXPECT_NE(before, changed);

    const CommandOutcome added =
        m_session.AddUsers({{QStringLiteral("A"), QStringLiteral("First"), QStringLiteral("601")},
                            {QStringLiteral("B"), QStringLiteral("Taken"), QStringLiteral("33")},
                            {QStringLiteral("C"), QStringLiteral("Third"), QStringLiteral("603")}});
    EXPECT_EQ(added.Result, CommandOutcome::Failed);
    EXPECT_TRUE(added.Error.Message.startsWith(QStringLiteral("Строка 2: ")))
        << added.Error.Message.toStdString();
    EXPECT_EQ(added.Error.Hint, texts::Text(texts::HintPasswordTaken));
    EXPECT_EQ(testdb::StoredUsers(m_settings.DatabaseFile), changed);
    const CommandOutcome ok =
        m_session.AddUsers({{QStringLiteral("A"), QStringLiteral("First"), QStringLiteral("601")},
                            {QStringLiteral("C"), QStringLiteral("Third"), QStringLiteral("603")}});
    EXPECT_EQ(ok.Result, CommandOutcome::Done);
    EXPECT_EQ(ok.Changed, 2);
    EXPECT_EQ(Keys().size(), 7);
}

// A user changed or deleted by someone else since the list was read is never overwritten or deleted
// in its place: nothing changes, the outcome says so and the list is read again.
TEST_F(UserSessionTest, AStaleListChangesNobody)
{
    const struct
    {
        const char* name;
        const char* meanwhile;
        CommandOutcome::Kind expected;
    } cases[] = {
        {"renamed", "update OPERATOR set FULLNAME = 'Renamed' where ID = '55';", CommandOutcome::UserChanged},
        {"disabled", "update OPERATOR set ISVALID = 0 where ID = '55';", CommandOutcome::UserChanged},
        {"names set to NULL", "update OPERATOR set SHORTNAME = NULL where ID = '55';",
         CommandOutcome::UserChanged},
        {"password given to someone else",
         "delete from OPERATOR where ID = '55';\n"
         "insert into OPERATOR values ('55', 'Other', 'Another person', NULL, 1, 1, 1, 1);",
         CommandOutcome::UserChanged},
        {"deleted", "delete from OPERATOR where ID = '55';", CommandOutcome::UserNotFound},
        {"password changed", "update OPERATOR set ID = '5555' where ID = '55';",
         CommandOutcome::UserNotFound},
    };
    for (const auto& c : cases) {
        for (const bool editing : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (editing ? ", edit" : ", delete"));
            TearDown();
            SetUp();
            const ListedUser listed = Listed("55");
            Run(m_settings.DatabaseFile, QString::fromUtf8(c.meanwhile));
            const QList<QByteArray> before =
                Stored("select ID || SHORTNAME || FULLNAME from OPERATOR order by ID");
            const CommandOutcome out =
                editing ? m_session.EditUser(listed, {QStringLiteral("Free"), QStringLiteral("Mine"),
                                                      QStringLiteral("77"), false})
                        : m_session.DeleteUser(listed);
            EXPECT_EQ(out.Result, c.expected);
            EXPECT_EQ(Stored("select ID || SHORTNAME || FULLNAME from OPERATOR order by ID"), before);
            ASSERT_TRUE(out.Reload.has_value());
            EXPECT_TRUE(out.Reload->Ok);
            const texts::Id said =
                c.expected == CommandOutcome::UserChanged ? texts::UserChangedElsewhere : texts::UserNotFound;
            EXPECT_EQ(out.Error.Message, texts::Text(said) + u' ' + texts::Text(texts::ListReloaded));
            EXPECT_FALSE(m_db.Connected());
            // The row as it now is comes back, to start a retry from.
            if (c.expected == CommandOutcome::UserChanged) {
                ASSERT_TRUE(out.Current.has_value());
                EXPECT_EQ(out.Current->StoredKey, QByteArray("55"));
                EXPECT_NE(*out.Current, listed);
            }
        }
    }
}

// Keys that differ only in blanks are different users: edit and delete change exactly the one chosen.
TEST_F(UserSessionTest, ExactlyTheChosenKey)
{
    Run(m_settings.DatabaseFile,
        QStringLiteral("insert into OPERATOR values (' abc', 'Lead', 'Leading blank', NULL, 1, 1, 1, 1);\n"
                       "insert into OPERATOR values (ascii_char(9) || 'abc', 'Tab', 'Leading tab', NULL, 1, "
                       "1, 1, 1);\n"
                       "insert into OPERATOR values ('abc', 'Plain', 'Plain key', NULL, 1, 1, 1, 1);\n"));
    Reload();
    auto row = [&](const char* shortName) {
        for (int r = 1; r < m_grid.RowCount(); ++r)
            if (m_grid.Cell(UserGrid::ShortName, r) == QLatin1String(shortName))
                return m_grid.User(r);
        ADD_FAILURE() << shortName;
        return ListedUser{};
    };
    EXPECT_EQ(m_session.DeleteUser(row("Lead")).Result, CommandOutcome::Done);
    EXPECT_EQ(m_session
                  .EditUser(row("Tab"),
                            {QStringLiteral("Tab"), QStringLiteral("Edited"), QStringLiteral("\tabc"), false})
                  .Result,
              CommandOutcome::Done);
    EXPECT_EQ(Stored("select '[' || ID || ']' || FULLNAME from OPERATOR where ID like '%abc'"),
              (QList<QByteArray>{"[\tabc]Edited", "[abc]Plain key"}));
}

// A table without a primary key may hold one key twice: a change would touch both rows, so it is
// refused whole.
TEST_F(UserSessionTest, AKeyThatNamesSeveralRowsChangesNothing)
{
    Run(m_settings.DatabaseFile,
        QStringLiteral(
            "alter table OPERATOR drop constraint PK_OPERATOR;\ncommit;\n"
            "insert into OPERATOR values ('55', 'Twin', 'Second with the key', NULL, 1, 1, 1, 1);\n"
            "insert into OPERATOR values ('66 ', 'Pad', 'Trailing blank', NULL, 1, 1, 1, 1);\n"
            "insert into OPERATOR values ('66', 'Pad', 'Trailing blank', NULL, 1, 1, 1, 1);\n"));
    Reload();
    const QList<QByteArray> before = Stored("select ID || FULLNAME from OPERATOR order by ID");
    for (const char* key : {"55", "66"}) {
        const ListedUser listed = Listed(key);
        EXPECT_EQ(m_session.DeleteUser(listed).Result, CommandOutcome::Failed) << key;
        const CommandOutcome out =
            m_session.EditUser(listed, {listed.ShortName, QStringLiteral("x"), QStringLiteral("99"), false});
        EXPECT_EQ(out.Result, CommandOutcome::Failed) << key;
        EXPECT_EQ(out.Error.Message, texts::Text(texts::MoreThanOneRow));
    }
    EXPECT_EQ(Stored("select ID || FULLNAME from OPERATOR order by ID"), before);
}

// The password is the key that RELAY and STORE_WINDOW name the user by. A change of it that would leave
// records behind changes nothing and says how many; the safe way keeps the user, disabled, with its
// records and adds a new one; a database that carries the key along itself needs no question. A
// password that records name is never given to another user.
TEST_F(UserSessionTest, APasswordStaysWithTheRecordsThatNameIt)
{
    const QList<QByteArray> before = testdb::StoredUsers(m_settings.DatabaseFile);
    const UserInput typed{QStringLiteral("Петров"), QStringLiteral("Петров Пётр Петрович"),
                          QStringLiteral("1111"), false};
    CommandOutcome out = m_session.EditUser(Listed("11"), typed);
    EXPECT_EQ(out.Result, CommandOutcome::KeyReferenced);
    EXPECT_EQ(out.RelayRecords, 1);
    EXPECT_EQ(out.StoreWindowRecords, 0);
    EXPECT_FALSE(out.Reload.has_value());
    EXPECT_FALSE(m_db.Connected());
    EXPECT_EQ(testdb::StoredUsers(m_settings.DatabaseFile), before);
    // Names alone, or a disable, keep the key: nothing to ask.
    EXPECT_EQ(m_session
                  .EditUser(Listed("22"),
                            {QStringLiteral("Admin"), QStringLiteral("Renamed"), QStringLiteral("22"), false})
                  .Result,
              CommandOutcome::Done);

    out = m_session.ReplaceUser(Listed("11"), typed);
    EXPECT_EQ(out.Result, CommandOutcome::Done);
    ASSERT_TRUE(out.Reload && out.Reload->Ok);
    EXPECT_EQ(SelectedKey(out), QStringLiteral("1111"));
    EXPECT_EQ(
        Stored("select ID || '|' || FULLNAME || '|' || ISVALID from OPERATOR where ID starting with '11' "
               "order by ID"),
        (QList<QByteArray>{text::ToAnsi(u"11|Петров Пётр|0"), text::ToAnsi(u"1111|Петров Пётр Петрович|1")}));
    EXPECT_EQ(Stored("select OPERATORID from RELAY"), QList<QByteArray>{"11"});

    // Records left behind by an earlier change: their password is nobody's to take.
    Run(m_settings.DatabaseFile, QStringLiteral("insert into STORE_WINDOW values (2, 'left');"));
    Reload();
    const QList<QByteArray> stored = testdb::StoredUsers(m_settings.DatabaseFile);
    const struct
    {
        const char* name;
        std::function<CommandOutcome()> give;
        const char* said;
    } gifts[] = {
        {"add",
         [&] {
             return m_session.AddUser({QStringLiteral("N"), QStringLiteral("New"), QStringLiteral("left")});
         },
         ""},
        {"edit",
         [&] {
             return m_session.EditUser(Listed("55"), {QStringLiteral("Free"), QStringLiteral("Unreferenced"),
                                                      QStringLiteral("left")});
         },
         ""},
        {"replace",
         [&] {
             Reload();
             return m_session.ReplaceUser(Listed("1111"),
                                          {QStringLiteral("P"), QStringLiteral("P"), QStringLiteral("11")});
         },
         ""},
        {"a new office",
         [&] {
             return m_session.AddUsers(
                 {{QStringLiteral("A"), QStringLiteral("First"), QStringLiteral("601")},
                  {QStringLiteral("B"), QStringLiteral("Second"), QStringLiteral("left ")}});
         },
         "Строка 2: "},
    };
    for (const auto& g : gifts) {
        SCOPED_TRACE(g.name);
        out = g.give();
        EXPECT_EQ(out.Result, CommandOutcome::Failed);
        EXPECT_TRUE(out.Error.Message.startsWith(QString::fromUtf8(g.said) +
                                                 QStringLiteral("Этот пароль уже указан")))
            << out.Error.Message.toStdString();
        EXPECT_EQ(testdb::StoredUsers(m_settings.DatabaseFile), stored);
    }
    // What the generator asks: a user's password (a hidden one's too) or one records name is taken.
    const UserSession::KeysCheck taken = m_session.TakenKeys(
        {QStringLiteral("left"), QStringLiteral("44"), QStringLiteral("1111"), QStringLiteral("fresh")});
    EXPECT_FALSE(taken.Error.has_value());
    EXPECT_EQ(taken.Taken,
              (QStringList{QStringLiteral("left"), QStringLiteral("44"), QStringLiteral("1111")}));
    EXPECT_FALSE(m_db.Connected());
}

TEST_F(UserSessionTest, ADatabaseThatCarriesTheKeyAlongIsLeftToDoSo)
{
    Run(m_settings.DatabaseFile,
        QStringLiteral("alter table RELAY add constraint FK_RELAY_OPERATOR foreign key (OPERATORID) "
                       "references OPERATOR (ID) on update cascade;\n"));
    const CommandOutcome out =
        m_session.EditUser(Listed("11"), {QStringLiteral("Петров"), QStringLiteral("Петров Пётр"),
                                          QStringLiteral("1111"), false});
    EXPECT_EQ(out.Result, CommandOutcome::Done);
    EXPECT_EQ(Stored("select OPERATORID from RELAY"), QList<QByteArray>{"1111"});

    // A foreign key that refuses the change: the server's refusal, with the Russian sentence first.
    Run(m_settings.DatabaseFile,
        QStringLiteral("alter table STORE_WINDOW add constraint FK_SW_OPERATOR foreign key (STOREOPERATORID) "
                       "references OPERATOR (ID);\n"
                       "create table SHIFTS (OPERATORID varchar(20) references OPERATOR (ID));\ncommit;\n"
                       "insert into SHIFTS values ('33');\n"));
    Reload();
    const CommandOutcome refused =
        m_session.EditUser(Listed("33"), {QStringLiteral("Ёлкина"), QStringLiteral("Ёлкина Анна"),
                                          QStringLiteral("3333"), false});
    EXPECT_EQ(refused.Result, CommandOutcome::Failed);
    EXPECT_EQ(refused.Error.Hint, texts::Text(texts::HintForeignKey));
    EXPECT_TRUE(refused.Error.BoxText.startsWith(texts::Text(texts::HintForeignKey)));
    EXPECT_EQ(Stored("select count(*) from OPERATOR where ID = '33'"), QList<QByteArray>{"1"});
}

// A key column whose collation takes 'abc1' and 'ABC1' for one key (and no primary key): a command on
// several users checks each key as the server compares it, changes exactly one row a statement, and
// otherwise changes nothing and names the users.
TEST_F(UserSessionTest, KeysAreComparedAsTheServerComparesThem)
{
    Run(m_settings.DatabaseFile,
        QStringLiteral("create collation WIN1251_CI for WIN1251 from external ('WIN1251_UNICODE') case "
                       "insensitive;\ncommit;\n"
                       "drop table OPERATOR;\ncommit;\n"
                       "create table OPERATOR (ID varchar(20) not null collate WIN1251_CI, SHORTNAME "
                       "varchar(20), FULLNAME varchar(60), POSTOFFICEID integer, ISVALID smallint, "
                       "INSTALL_SHELL smallint, RUN_EXPLORER smallint, RUN_WIN_SHELL smallint);\ncommit;\n"
                       "insert into OPERATOR values ('abc1', 'lower', 'Lower case', NULL, 1, 1, 1, 1);\n"
                       "insert into OPERATOR values ('ABC1', 'upper', 'Upper case', NULL, 1, 1, 1, 1);\n"
                       "insert into OPERATOR values ('xyz', 'other', 'Other', NULL, 1, 1, 1, 1);\n"));
    Reload();
    const QList<QByteArray> before = testdb::StoredUsers(m_settings.DatabaseFile);
    for (const bool remove : {true, false}) {
        SCOPED_TRACE(remove ? "delete" : "disable");
        const QList<ListedUser> users{Listed("abc1"), Listed("xyz")};
        const CommandOutcome out =
            remove ? m_session.DeleteUsers(users) : m_session.SetUsersEnabled(users, false);
        EXPECT_EQ(out.Result, CommandOutcome::Failed);
        EXPECT_EQ(out.Concerned, QStringList{QStringLiteral("lower")});
        EXPECT_TRUE(out.Error.Message.contains(QStringLiteral("lower"))) << out.Error.Message.toStdString();
        EXPECT_EQ(testdb::StoredUsers(m_settings.DatabaseFile), before);
    }
    EXPECT_EQ(m_session.SetUsersEnabled({Listed("xyz")}, false).Result, CommandOutcome::Done);
}

// 250 users disabled in one step, their statements batched, while another client has changed one of
// them since the list was read (committed: the check finds it) or holds it (its transaction open: the
// batch with its update is refused after the bounded wait): nobody changes, that user is named; then
// the same users disabled and their undo change exactly them.
TEST_F(UserSessionTest, OneOfManyUsersChangedByAnotherClientChangesNobody)
{
    Run(m_settings.DatabaseFile, testdb::ManyUsersSql(250));
    m_settings.HideDisabled = false;
    Reload();
    QList<ListedUser> users;
    for (int i = 0; i < 250; ++i)
        users << Listed(QStringLiteral("k%1").arg(i).toUtf8().constData());
    const struct
    {
        const char* name;
        bool commit;
        CommandOutcome::Kind result;
    } cases[] = {{"changed and committed", true, CommandOutcome::UserChanged},
                 {"held by an open transaction", false, CommandOutcome::Failed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QByteArray> before = testdb::StoredUsers(m_settings.DatabaseFile);
        Database other;
        Transaction otherTr{other};
        Query change{other};
        OpenConnection(other, m_settings.DatabaseFile, m_settings.Login, m_settings.Password);
        change.SetSQL(QStringLiteral("update OPERATOR set FULLNAME = FULLNAME || '.' where ID = 'k137'"));
        change.ExecSQL();
        if (c.commit)
            otherTr.Commit();
        const QList<QByteArray> changed = testdb::StoredUsers(m_settings.DatabaseFile);
        const CommandOutcome out = m_session.SetUsersEnabled(users, false);
        if (!c.commit)
            otherTr.Rollback();
        EXPECT_EQ(out.Result, c.result);
        EXPECT_EQ(out.Concerned, QStringList{QStringLiteral("User137")});
        EXPECT_EQ(testdb::StoredUsers(m_settings.DatabaseFile), c.commit ? changed : before);
        EXPECT_EQ(Stored("select count(*) from OPERATOR where ISVALID = 1 and ID starting with 'k'"),
                  QList<QByteArray>{"250"});
        Reload();
        users[137] = Listed("k137");
    }
    const CommandOutcome done = m_session.SetUsersEnabled(users.mid(0, 249), false);
    ASSERT_EQ(done.Result, CommandOutcome::Done) << done.Error.Message.toStdString();
    EXPECT_EQ(done.Changed, 249);
    EXPECT_EQ(Stored("select ID from OPERATOR where ISVALID = 1 and ID starting with 'k'"),
              QList<QByteArray>{"k249"});
}

// An import of 250 changed users and 250 new ones, written in blocks, and a new office of 250: a line
// the server refuses at the apply (a new password that another client stored or a record took
// meanwhile, a changed user another client holds or changed) changes nothing and is named, the new
// office's by its line; otherwise the import is one change of every line.
TEST_F(UserSessionTest, AnImportsRefusedLineIsNamedAndNothingChanges)
{
    Run(m_settings.DatabaseFile, testdb::ManyUsersSql(250));
    m_settings.HideDisabled = false;
    Reload();
    QList<std::pair<ListedUser, UserInput>> changes;
    QList<UserInput> adds;
    for (int i = 0; i < 250; ++i) {
        changes << std::pair{Listed(QStringLiteral("k%1").arg(i).toUtf8().constData()),
                             UserInput{QStringLiteral("Ёлкина%1").arg(i),
                                       QStringLiteral("Ёлкина Анна %1").arg(i), QStringLiteral("k%1").arg(i),
                                       i % 2 == 1}};
        adds << UserInput{QStringLiteral("Новый%1").arg(i), QStringLiteral("Новый пользователь %1").arg(i),
                          QStringLiteral("n%1").arg(i)};
    }
    const struct
    {
        const char* name;
        const char* meanwhile;
        const char* after;
        const char* concerned;
        std::optional<texts::Id> hint;
        CommandOutcome::Kind result = CommandOutcome::Failed;
    } cases[] = {
        {"a new password stored by another client",
         "insert into OPERATOR values ('n180', 'Other', 'Other', NULL, "
         "1, 1, 1, 1);",
         "delete from OPERATOR where ID = 'n180';", "Новый180", texts::HintPasswordTaken},
        {"a new password a record took", "insert into RELAY values (5, 'n77');",
         "delete from RELAY where ID = 5;", "Новый77", std::nullopt},
        {"a changed user another client holds", nullptr, nullptr, "User137", texts::HintRowLocked},
        // (found by the updates, which read the rows they change: the transaction is rolled back and the
        // import runs again the checked way, which names the user)
        {"a changed user another client changed",
         "update OPERATOR set FULLNAME = FULLNAME || '.' where ID = 'k137';",
         "update OPERATOR set FULLNAME = substring(FULLNAME from 1 for char_length(FULLNAME) - 1) "
         "where ID = 'k137';",
         "User137", std::nullopt, CommandOutcome::UserChanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Database other;
        Transaction otherTr{other};
        Query hold{other};
        if (c.meanwhile) {
            Run(m_settings.DatabaseFile, QString::fromUtf8(c.meanwhile));
        } else {
            OpenConnection(other, m_settings.DatabaseFile, m_settings.Login, m_settings.Password);
            hold.SetSQL(QStringLiteral("update OPERATOR set FULLNAME = FULLNAME where ID = 'k137'"));
            hold.ExecSQL();
        }
        const QList<QByteArray> before = testdb::StoredUsers(m_settings.DatabaseFile);
        const CommandOutcome out = m_session.ApplyImport(adds, changes);
        if (!c.meanwhile)
            otherTr.Rollback();
        EXPECT_EQ(out.Result, c.result);
        EXPECT_EQ(out.Concerned, QStringList{QString::fromUtf8(c.concerned)});
        EXPECT_TRUE(out.Error.Message.contains(QString::fromUtf8(c.concerned)))
            << out.Error.Message.toStdString();
        if (c.hint) {
            EXPECT_EQ(out.Error.Hint, texts::Text(*c.hint));
        }
        EXPECT_EQ(testdb::StoredUsers(m_settings.DatabaseFile), before);
        if (c.after)
            Run(m_settings.DatabaseFile, QString::fromUtf8(c.after));
    }

    QList<UserInput> office = adds;
    office[180].Key = QStringLiteral("k5");
    const QList<QByteArray> before = testdb::StoredUsers(m_settings.DatabaseFile);
    const CommandOutcome added = m_session.AddUsers(office);
    EXPECT_EQ(added.Result, CommandOutcome::Failed);
    EXPECT_TRUE(added.Error.Message.startsWith(QStringLiteral("Строка 181: ")))
        << added.Error.Message.toStdString();
    EXPECT_EQ(added.Error.Hint, texts::Text(texts::HintPasswordTaken));
    EXPECT_EQ(testdb::StoredUsers(m_settings.DatabaseFile), before);

    const CommandOutcome done = m_session.ApplyImport(adds, changes);
    ASSERT_EQ(done.Result, CommandOutcome::Done) << done.Error.Message.toStdString();
    EXPECT_EQ(done.Changed, 500);
    EXPECT_EQ(Stored("select count(*) from OPERATOR where SHORTNAME starting with 'Ёлкина' and ISVALID = 0"),
              QList<QByteArray>{"125"});
    EXPECT_EQ(Stored("select count(*) from OPERATOR where ID starting with 'n' and ISVALID = 1"),
              QList<QByteArray>{"250"});
    EXPECT_EQ(
        Stored("select ID || SHORTNAME || FULLNAME from OPERATOR where ID in ('k249', 'n249') order by ID"),
        (QList<QByteArray>{text::ToAnsi(u"k249Ёлкина249Ёлкина Анна 249"),
                           text::ToAnsi(u"n249Новый249Новый пользователь 249")}));
}

// A user of several that another program holds: after the bounded wait nothing changes, and what is
// said names that user.
TEST_F(UserSessionTest, ALockedUserAmongSeveralIsNamed)
{
    Database other;
    Transaction otherTr{other};
    Query hold{other};
    OpenConnection(other, m_settings.DatabaseFile, m_settings.Login, m_settings.Password);
    hold.SetSQL(QStringLiteral("update OPERATOR set FULLNAME = FULLNAME where ID = '55'"));
    hold.ExecSQL();
    const QList<QByteArray> before = testdb::StoredUsers(m_settings.DatabaseFile);
    const CommandOutcome out = m_session.SetUsersEnabled({Listed("33"), Listed("55")}, false);
    otherTr.Rollback();
    EXPECT_EQ(out.Result, CommandOutcome::Failed);
    EXPECT_EQ(out.Error.Hint, texts::Text(texts::HintRowLocked));
    EXPECT_TRUE(out.Error.Message.startsWith(texts::Format(texts::ConcernedUsers, QStringLiteral("Free"))))
        << out.Error.Message.toStdString();
    EXPECT_TRUE(out.Error.BoxText.startsWith(texts::Format(texts::ConcernedUsers, QStringLiteral("Free"))));
    EXPECT_EQ(testdb::StoredUsers(m_settings.DatabaseFile), before);
}

// A user's password is the user's key, and engine messages quote refused keys. While passwords are
// masked no message shows it, and the log line never holds it; while they are shown, the box may.
TEST_F(UserSessionTest, ARefusedKeyIsNeverQuotedInTheLogNorShownWhileMasked)
{
    Run(m_settings.DatabaseFile,
        QStringLiteral("insert into OPERATOR values ('Zq-821994', 'Hidden', 'Disabled', NULL, 0, 1, 1, 1);\n"
                       "insert into OPERATOR values ('Rf-770011', 'Ref', 'Referenced', NULL, 1, 1, 1, 1);\n"
                       "commit;\ncreate table SHIFTS (OPERATORID varchar(20) references OPERATOR (ID));\n"
                       "commit;\ninsert into SHIFTS values ('Rf-770011');\ncommit;\n"
                       "alter table OPERATOR add constraint CHK_NOT_SECRET check (ID <> 'Ck-555123');\n"));
    Reload();
    const struct
    {
        const char* name;
        QString secret;
        std::function<CommandOutcome()> refuse;
        const char* engineSays;
    } cases[] = {
        {"unique key", "Zq-821994",
         [&] {
             return m_session.AddUser(
                 {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("Zq-821994")});
         },
         "PRIMARY or UNIQUE KEY"},
        {"foreign key", "Rf-770011",
         [&] {
             return m_session.EditUser(
                 Listed("Rf-770011"),
                 {QStringLiteral("Ref"), QStringLiteral("Referenced"), QStringLiteral("1")});
         },
         "FOREIGN KEY"},
        {"check", "Ck-555123",
         [&] {
             return m_session.AddUser(
                 {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("Ck-555123")});
         },
         "CHK_NOT_SECRET"},
    };
    for (const auto& c : cases) {
        for (const bool shown : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (shown ? ", shown" : ", masked"));
            m_settings.ShowPasswords = shown;
            const CommandOutcome out = c.refuse();
            ASSERT_EQ(out.Result, CommandOutcome::Failed);
            EXPECT_TRUE(out.Error.BoxText.contains(QLatin1String(c.engineSays)))
                << out.Error.BoxText.toStdString();
            EXPECT_FALSE(out.Error.LogLine.contains(c.secret)) << out.Error.LogLine.toStdString();
            if (!shown) {
                EXPECT_FALSE(out.Error.Message.contains(c.secret)) << out.Error.Message.toStdString();
                EXPECT_FALSE(out.Error.BoxText.contains(c.secret)) << out.Error.BoxText.toStdString();
            } else if (c.engineSays != std::string("CHK_NOT_SECRET")) { // the engine does quote these
                EXPECT_TRUE(out.Error.BoxText.contains(c.secret)) << out.Error.BoxText.toStdString();
            }
        }
    }
}

// An operation asked to stop, from another thread as the window asks it: before it attaches, while
// it reads the list (cancelled on the server), and just before a commit. Each ends as stopped, its
// connection closed, and nothing is changed.
TEST_F(UserSessionTest, AStoppedOperationEndsClosedAndChangesNothing)
{
    SessionProgress progress;
    m_session.SetProgress(&progress);

    progress.StopRequested = true;
    LoadOutcome load = m_session.LoadUsers(QStringLiteral("0"));
    EXPECT_FALSE(load.Ok);
    EXPECT_TRUE(load.Stopped);
    EXPECT_EQ(load.Error.Message, QStringLiteral("Загрузка списка остановлена."));
    EXPECT_FALSE(m_db.Connected());
    CommandOutcome added =
        m_session.AddUser({QStringLiteral("Stop"), QStringLiteral("Stopped"), QStringLiteral("77")});
    EXPECT_EQ(added.Result, CommandOutcome::Failed);
    EXPECT_EQ(added.Error.Message, QStringLiteral("Подключение остановлено."));
    EXPECT_FALSE(m_db.Connected());

    // A commit that nobody waits for any more is not made.
    progress.StopRequested = false;
    m_session.SetBeforeCommit([&] { progress.StopRequested = true; });
    added = m_session.AddUser({QStringLiteral("Stop"), QStringLiteral("Stopped"), QStringLiteral("77")});
    EXPECT_EQ(added.Result, CommandOutcome::Failed);
    EXPECT_FALSE(m_db.Connected());
    EXPECT_FALSE(Keys().contains("[77]"));
    m_session.SetBeforeCommit({});

    // Halfway through a long list: the fetch is cancelled.
    progress.StopRequested = false;
    Run(m_settings.DatabaseFile, testdb::ManyUsersSql(50000));
    std::thread stopper([&] {
        while (progress.Rows < 100)
            std::this_thread::yield();
        m_session.Stop();
    });
    load = m_session.LoadUsers(QStringLiteral("0"));
    stopper.join();
    EXPECT_FALSE(load.Ok);
    EXPECT_TRUE(load.Stopped);
    EXPECT_EQ(load.Error.Message, QStringLiteral("Загрузка списка остановлена."));
    EXPECT_LT(load.Count, 50000);
    EXPECT_FALSE(m_db.Connected());

    // And the next operation runs as ever.
    progress.StopRequested = false;
    load = m_session.LoadUsers(QStringLiteral("0"));
    EXPECT_TRUE(load.Ok);
    EXPECT_EQ(load.Count, 50004); // "44" is hidden
}

TEST(MaskKeys, TheEnginesQuotationAndTheGivenKeys)
{
    const struct
    {
        QString text;
        QStringList keys;
        QString masked;
    } cases[] = {
        {"violation of PRIMARY or UNIQUE KEY constraint \"PK\" on table \"OPERATOR\"\n"
         "Problematic key value is (\"ID\" = '821994')",
         {},
         "violation of PRIMARY or UNIQUE KEY constraint \"PK\" on table \"OPERATOR\"\n"
         "Problematic key value is (\"ID\" = *********)"},
        {"Problematic key value is (\"A\" = 1, \"B\" = 'x')", {}, "Problematic key value is (*********)"},
        {"Problematic key value is (\"ID\" = 'a''), b')\nnext line",
         {},
         "Problematic key value is (\"ID\" = *********)\nnext line"},
        {"exception 1\n-Password secret-1 is banned",
         {"secret-1"},
         "exception 1\n-Password ********* is banned"},
        {"code 335544665 for '5'", {"5"}, "code 335544665 for '*********'"},
        {"no key here", {"absent"}, "no key here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskKeys(c.text, c.keys), c.masked) << c.text.toStdString();
}

// The core's command flows on the stand-in users, through a relay that can cut the connection.
class RelayedSessionTest : public testdb::DatabaseTest
{
protected:
    void SetUpDatabase() override
    {
        m_path = MakeDatabase(testdb::Win1251);
        Run(m_path, Users);
        s = {QStringLiteral("localhost/%1:%2").arg(proxy.Port()).arg(m_path), testdb::AdminUser(),
             testdb::AdminPassword(), true, false};
        LoadOutcome load = session.LoadUsers(QStringLiteral("33"));
        ASSERT_EQ(load.Count, 5);
        grid.Apply(std::move(load.Users), true);
    }

    QList<QByteArray> Stored(const QString& select) { return testdb::IsqlColumn(m_path, select); }
    QList<QByteArray> Keys() { return testdb::StoredKeys(m_path); }

    QString m_path;
    TcpProxy proxy;
    tsys s;
    Database db;
    Transaction tr{db};
    Query query{db};
    UserSession session{db, query, s};
    UserGrid grid;
};

TEST_F(RelayedSessionTest, ServerStoppedBetweenTheStatementAndTheCommit)
{
    OpenConnection(db, s.DatabaseFile, s.Login, s.Password);
    operators::Statements(query).Update(grid.User(grid.CurrentRow()),
                                        {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("3333")});
    proxy.Stop();
    EXPECT_FALSE(session.LoadUsers(QStringLiteral("3333")).Ok);
    EXPECT_FALSE(db.Connected());

    proxy.Start();
    // The update never reached a commit: the server rolled it back with the lost attachment.
    EXPECT_EQ(session.LoadUsers(QStringLiteral("33")).Count, 5);
    EXPECT_EQ(Keys(), (QList<QByteArray>{"11", "22", "33", "44", "55"}));
    EXPECT_EQ(Stored(QStringLiteral("select SHORTNAME from OPERATOR where ID = '33'")),
              QList<QByteArray>{text::ToAnsi(u"Ёлкина")});
}

// The connection is cut exactly at the commit of a change: the server rolls the change back. The
// command says it failed (no silent success), the list is read again, and the database holds none of
// the change.
TEST_F(RelayedSessionTest, ACutCommitIsReportedAndChangesNothing)
{
    int cuts = 0;
    session.SetBeforeCommit([&] {
        ++cuts;
        proxy.Stop(); // the attachment is gone; new ones are taken again at once
        proxy.Start();
    });
    const QList<QByteArray> before =
        Stored(QStringLiteral("select ID || SHORTNAME || FULLNAME || ISVALID from "
                              "OPERATOR order by ID"));
    const struct
    {
        const char* name;
        std::function<CommandOutcome()> command;
    } cases[] = {
        {"add",
         [&] {
             return session.AddUser({QStringLiteral("n"), QStringLiteral("New"), QStringLiteral("66")});
         }},
        {"edit",
         [&] {
             return session.EditUser(
                 grid.User(grid.FindKey(QStringLiteral("55"))),
                 {QStringLiteral("Free"), QStringLiteral("Edited"), QStringLiteral("5555")});
         }},
        {"delete", [&] { return session.DeleteUser(grid.User(grid.FindKey(QStringLiteral("55")))); }},
    };
    for (const auto& c : cases) {
        const CommandOutcome out = c.command();
        EXPECT_EQ(out.Result, CommandOutcome::Failed) << c.name;
        EXPECT_FALSE(out.Error.Message.isEmpty()) << c.name;
        ASSERT_TRUE(out.Reload.has_value()) << c.name;
        EXPECT_TRUE(out.Reload->Ok) << c.name;
        EXPECT_EQ(out.Reload->Count, 5) << c.name;
        EXPECT_FALSE(db.Connected()) << c.name;
        EXPECT_EQ(
            Stored(QStringLiteral("select ID || SHORTNAME || FULLNAME || ISVALID from OPERATOR order by ID")),
            before)
            << c.name;
    }
    EXPECT_EQ(cuts, 3);
}

} // namespace
