/*
 * Checks how a user list is read from a real database into the grid: which rows and texts arrive,
 * which row ends up current, and what remains after a failure. A test first prepares a database
 * and the shared settings, then loads through the session, which fills in a LoadOutcome whose rows
 * are moved into the grid. The assertions then look at the grid, the outcome and the connection.
 * Settings, grid and connection are shared by the steps of a test, so options and the sort tag
 * have to be set before the load they should affect.
 */
#include "connection.h"
#include "gridfill.h"
#include "sessiontest.h"
#include "settings.h"
#include "testdb.h"
#include "texttable.h"
#include "usergrid.h"
#include "usersession.h"

#include <gtest/gtest.h>

namespace {

class LoadUsersTest : public SessionTest
{
protected:
    // Passing an empty sql leaves the table as the flavour creates it. HideDisabled and
    // ShowPasswords are not touched here, so a test whose result depends on them sets them itself.
    void Prepare(const testdb::Flavour& flavour, const QString& sql)
    {
        m_settings.DatabaseFile = MakeDatabase(flavour);
        m_settings.Login = testdb::AdminUser();
        m_settings.Password = testdb::AdminPassword();
        if (!sql.isEmpty())
            Run(m_settings.DatabaseFile, sql);
    }
    // A load as the window makes it: the rows read go into the grid, failed or not.
    LoadOutcome LoadOutcomeOf(const QString& selectKey)
    {
        LoadOutcome load = m_session.LoadUsers(selectKey);
        // Copied before the next line moves the rows away; Users stays empty in the copy, so
        // callers look at the grid for rows and at this for the result.
        LoadOutcome told{load.Ok, load.Count, {}, load.Error};
        m_grid.Apply(std::move(load.Users), load.Ok);
        return told;
    }
    // For loads that must succeed. Both checks are non-fatal, so the count comes back even after a
    // failed load, and every use also verifies that the load left the connection closed.
    int Load(const QString& selectKey = QStringLiteral("0"))
    {
        const LoadOutcome load = LoadOutcomeOf(selectKey);
        EXPECT_TRUE(load.Ok) << load.Error.Message.toStdString();
        EXPECT_FALSE(m_db.Connected());
        return load.Count;
    }
    QStringList Column(int column) const
    {
        QStringList cells;
        // Row 0 holds no user, so reading starts at 1. An empty list still has its blank row 1 and
        // would give one empty string here, not an empty list.
        for (int i = 1; i < m_grid.RowCount(); ++i)
            cells << m_grid.Cell(column, i);
        return cells;
    }
};

// Each row brings its own edge case: blanks around a key and a name, a NULL full name on a
// disabled user, a NULL short name with a NULL ISVALID, and the key '0', which is also what Load
// selects by default.
const QString Users = QStringLiteral(
    "insert into OPERATOR (ID, SHORTNAME, FULLNAME, ISVALID) values ('  11 ', ' Иванов ', 'Иванов Иван', "
    "1);\n"
    "insert into OPERATOR (ID, SHORTNAME, FULLNAME, ISVALID) values ('22', 'Admin', NULL, 0);\n"
    "insert into OPERATOR (ID, SHORTNAME, FULLNAME, ISVALID) values ('33', NULL, 'Ёлкина Анна', NULL);\n"
    "insert into OPERATOR (ID, SHORTNAME, FULLNAME, ISVALID) values ('0', 'zero', 'Zero', 1);\n");

TEST_F(LoadUsersTest, EmptyTableGivesOneEmptyRow)
{
    Prepare(testdb::None, {});
    // Old rows are put in first, so the checks below show that a load finding nothing clears them.
    gridfill::Fill(m_grid, {{"a", "", "1"}, {"b", "", "2"}, {"c", "", "3"}}, 3);
    EXPECT_EQ(Load(), 0);
    // Row 0 plus the one blank row, although the load counted 0 users.
    EXPECT_EQ(m_grid.RowCount(), 2);
    EXPECT_EQ(gridfill::RowTexts(m_grid, 1), gridfill::Row{});
    EXPECT_EQ(m_grid.CurrentRow(), 1);
    EXPECT_FALSE(m_db.Connected());
}

class LoadUsersFlavourTest : public LoadUsersTest, public ::testing::WithParamInterface<testdb::Flavour>
{
};

TEST_P(LoadUsersFlavourTest, FillsTheFiveColumnsTrimmedWithNullsAsEmptyAndZero)
{
    Prepare(GetParam(), Users);
    m_settings.HideDisabled = false;
    m_settings.ShowPasswords = true;
    EXPECT_EQ(Load(QStringLiteral("x")), 4);
    EXPECT_EQ(Column(UserGrid::ShortName), (QStringList{"Иванов", "Admin", "", "zero"}));
    EXPECT_EQ(Column(UserGrid::FullName), (QStringList{"Иванов Иван", "", "Ёлкина Анна", "Zero"}));
    // The password shown is the ID itself, trimmed: '  11 ' is listed as 11.
    EXPECT_EQ(Column(UserGrid::Password), (QStringList{"11", "22", "33", "0"}));
    // The third user's NULL reads as 0, the same as the second user's stored 0.
    EXPECT_EQ(Column(UserGrid::IsValid), (QStringList{"1", "0", "0", "1"}));
    EXPECT_EQ(Column(UserGrid::Key), (QStringList{"11", "22", "33", "0"}));
    EXPECT_EQ(m_grid.CurrentRow(), 1); // no key "x"
    // The columns' sizes, as the statement's own description gives them.
    EXPECT_EQ(m_grid.Capacity(UserGrid::ShortName), 20);
    // The longest name here has 11 characters, so 60 can only come from the column's declared
    // size, not from the data.
    EXPECT_EQ(m_grid.Capacity(UserGrid::FullName), 60);
    EXPECT_EQ(m_grid.Capacity(UserGrid::Key), 20);
}

INSTANTIATE_TEST_SUITE_P(Flavours, LoadUsersFlavourTest, ::testing::ValuesIn(testdb::AllFlavours),
                         testdb::FlavourName);

TEST_F(LoadUsersTest, ListOptionsMaskPasswordsAndHideDisabledUsers)
{
    Prepare(testdb::None, Users);
    m_settings.HideDisabled = true;
    m_settings.ShowPasswords = false;
    // Of the four users, 22 has ISVALID 0 and 33 has NULL; both count as disabled, which leaves 11
    // and 0.
    EXPECT_EQ(Load(), 2);
    EXPECT_EQ(Column(UserGrid::Key), (QStringList{"11", "0"}));
    EXPECT_EQ(Column(UserGrid::Password), (QStringList{UserGrid::Mask, UserGrid::Mask}));
}

TEST_F(LoadUsersTest, SelectsTheRowWhoseKeyEqualsTheGivenText)
{
    Prepare(testdb::NoneCharKey, Users);
    // The given text is compared as it stands with the trimmed key: "11" finds the key stored as '
    // 11 ', but "22 " does not find 22 and falls back to row 1. Row 1 is also the answer for an
    // empty text.
    const struct
    {
        const char* selectKey;
        int row;
    } cases[] = {{"0", 4}, {"33", 3}, {"11", 1}, {" 11", 1}, {"22 ", 1}, {"", 1}};
    for (const auto& c : cases) {
        // No case expects row 2, so a selection merely left over from the previous pass would
        // fail.
        m_grid.SetCurrentRow(2);
        Load(QString::fromUtf8(c.selectKey));
        EXPECT_EQ(m_grid.CurrentRow(), c.row) << '"' << c.selectKey << '"';
    }
}

TEST_F(LoadUsersTest, CommitsTheCallersWorkAndReappliesTheRememberedSort)
{
    Prepare(testdb::Win1251, Users);
    m_settings.HideDisabled = false;
    // The test opens the connection itself and leaves the insert below uncommitted, so the load
    // starts with work pending on it.
    OpenConnection(m_db, m_settings.DatabaseFile, m_settings.Login, m_settings.Password);
    m_query.SetSQL(QStringLiteral("insert into OPERATOR (ID, SHORTNAME, ISVALID) values (?, ?, 1)"));
    m_query.SetParam(0, QStringLiteral("44"));
    m_query.SetParam(1, QStringLiteral("Абрамов"));
    m_query.ExecSQL();

    // Tag holds the sort column plus one.
    m_grid.Tag = UserGrid::ShortName + 1;
    EXPECT_EQ(Load(QStringLiteral("44")), 5);
    EXPECT_EQ(Column(UserGrid::ShortName), (QStringList{"", "Admin", "zero", "Абрамов", "Иванов"}));
    EXPECT_EQ(m_grid.Cell(UserGrid::Key, m_grid.CurrentRow()), QStringLiteral("44"));
    // Read through a separate client, which sees the new row only if the load committed it.
    EXPECT_EQ(testdb::IsqlColumn(m_settings.DatabaseFile,
                                 QStringLiteral("select ID from OPERATOR where ID = '44'")),
              QList<QByteArray>{"44"});
}

// A list read again over the one shown (sorted by then) takes the text of the rows it finds unchanged
// from it and reads every other row: it is the list a load into an empty grid gives, whatever changed,
// went or came, its keys padded as stored.
TEST_F(LoadUsersTest, AReloadOverTheListShownIsTheListAsStored)
{
    Prepare(testdb::NoneCharKey, Users);
    m_settings.HideDisabled = false;
    m_settings.ShowPasswords = true;
    m_grid.Tag = UserGrid::FullName + 1;
    EXPECT_EQ(Load(), 4);
    // The address of the text, not its content, is kept: finding the same address after the reload
    // proves that the row was shared and not read again into an equal copy.
    const char* unchanged = m_grid.CellBytes(UserGrid::FullName, m_grid.FindKey(QStringLiteral("33"))).data();
    Run(m_settings.DatabaseFile,
        QStringLiteral(
            "update OPERATOR set FULLNAME = 'Иванов Пётр' where ID = '  11 ';\n"
            "delete from OPERATOR where ID = '22';\n"
            "insert into OPERATOR (ID, SHORTNAME, FULLNAME, ISVALID) values (' 55', 'New', NULL, 7);\n"
            "update OPERATOR set ISVALID = NULL where ID = '0';\n"));
    // Must come before the load, which takes unchanged rows from what it is given here.
    m_session.ShareRowsWith(m_grid.Rows());
    EXPECT_EQ(Load(), 4);
    EXPECT_EQ(m_grid.CellBytes(UserGrid::FullName, m_grid.FindKey(QStringLiteral("33"))).data(), unchanged);

    UserGrid fresh;
    fresh.Tag = m_grid.Tag;
    LoadOutcome load = m_session.LoadUsers(QStringLiteral("0"));
    ASSERT_TRUE(load.Ok);
    fresh.Apply(std::move(load.Users), true);
    // Fatal, because the loop below uses the row numbers of one grid to index the other.
    ASSERT_EQ(m_grid.RowCount(), fresh.RowCount());
    for (int row = 1; row < fresh.RowCount(); ++row) {
        EXPECT_EQ(m_grid.User(row), fresh.User(row)) << row;
        EXPECT_EQ(gridfill::RowTexts(m_grid, row), gridfill::RowTexts(fresh, row)) << row;
    }
    EXPECT_EQ(Column(UserGrid::FullName), (QStringList{"", "Zero", "Ёлкина Анна", "Иванов Пётр"}));
    // The key is found by its trimmed text, while StoredKey keeps the leading blank and the
    // padding to the column's 20 characters.
    EXPECT_EQ(m_grid.User(m_grid.FindKey(QStringLiteral("55"))).StoredKey,
              QByteArray(" 55").leftJustified(20));
}

// A good load first puts the selection on row 3, so the single blank row and current row 1
// afterwards must come from the failed load. The wrong password makes it fail on connecting,
// before a row is read.
TEST_F(LoadUsersTest, FailureBeforeTheQueryLeavesOneEmptyRow)
{
    Prepare(testdb::None, Users);
    m_settings.HideDisabled = false;
    Load(QStringLiteral("33"));
    ASSERT_EQ(m_grid.CurrentRow(), 3);
    m_settings.Password = QStringLiteral("wrong");
    const LoadOutcome load = LoadOutcomeOf(QStringLiteral("0"));
    EXPECT_FALSE(load.Ok);
    EXPECT_TRUE(load.Error.Message.contains(QLatin1String("password"))) << load.Error.Message.toStdString();
    EXPECT_EQ(m_grid.RowCount(), 2);
    EXPECT_EQ(gridfill::RowTexts(m_grid, 1), gridfill::Row{});
    EXPECT_EQ(m_grid.CurrentRow(), 1);
    EXPECT_FALSE(m_db.Connected());
}

// FULLNAME is replaced by a computed column that divides by zero for key 'c' alone. The query
// therefore starts normally and delivers a and b before the server reports the error.
TEST_F(LoadUsersTest, FailureWhileReadingKeepsTheRowsReadSoFar)
{
    // Reading the third user's full name fails on the server.
    Prepare(testdb::None,
            QStringLiteral("insert into OPERATOR (ID, SHORTNAME, ISVALID) values ('a', 'A', 1);\n"
                           "insert into OPERATOR (ID, SHORTNAME, ISVALID) values ('b', 'B', 1);\n"
                           "insert into OPERATOR (ID, SHORTNAME, ISVALID) values ('c', 'C', 1);\n"
                           "commit;\n"
                           "alter table OPERATOR drop FULLNAME;\n"
                           "alter table OPERATOR add FULLNAME computed by "
                           "(case when ID = 'c' then cast(1 / 0 as varchar(10)) else SHORTNAME end);\n"));
    m_grid.Tag = 0;
    const LoadOutcome load = LoadOutcomeOf(QStringLiteral("b"));
    EXPECT_FALSE(load.Ok);
    EXPECT_TRUE(load.Error.Message.contains(QLatin1String("divide"))) << load.Error.Message.toStdString();
    EXPECT_EQ(Column(UserGrid::Key), (QStringList{"a", "b"}));
    EXPECT_EQ(m_grid.CurrentRow(), 1); // not moved to "b"
}

} // namespace

namespace {

// A table of another shape than the program expects is said so in Russian, naming the column.
TEST_F(LoadUsersTest, AKeyColumnThatIsNotTextIsSaidSo)
{
    Prepare(testdb::None, QStringLiteral("drop table OPERATOR;\ncommit;\n"
                                         "create table OPERATOR (ID integer not null, SHORTNAME varchar(20), "
                                         "FULLNAME varchar(60), ISVALID smallint);\ncommit;\n"
                                         "insert into OPERATOR values (7, 'Seven', 'Integer key', 1);\n"));
    const LoadOutcome load = LoadOutcomeOf(QStringLiteral("0"));
    EXPECT_FALSE(load.Ok);
    // The whole message is compared, so the refusal has to be the program's own sentence with the
    // column name filled in, not an engine error.
    EXPECT_EQ(load.Error.Message, texts::Format(texts::FieldNotText, QStringLiteral("ID")));
}

} // namespace
