#include "ansitext.h"
#include "operators.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class OperatorsTest : public testdb::DatabaseTest
{
protected:
    void SetUpDatabase() override
    {
        m_path = MakeDatabase(testdb::Win1251);
        Run(m_path, QStringLiteral(
                        "insert into OPERATOR values ('11', 'Иванов', 'Иванов Иван', 5, 1, 0, 0, 0);\n"
                        "insert into OPERATOR values ('  22', 'Lead', 'Leading blanks', NULL, 1, 1, 1, 1);\n"
                        "insert into RELAY values (1, '11');\n"
                        "insert into STORE_WINDOW values (1, 'sw');\n"));
        Connect();
    }
    void Connect() { OpenConnection(m_db, m_path, testdb::AdminUser(), testdb::AdminPassword()); }
    QList<QByteArray> Stored(const char* select) const
    {
        return testdb::IsqlColumn(m_path, QString::fromUtf8(select));
    }

    QString m_path;
    Database m_db;
    Transaction m_tr{m_db};
    Query m_query{m_db};
    operators::Statements m_statements{m_query};
};

TEST_F(OperatorsTest, InsertWritesTheRowWithFixedColumnsAndExactText)
{
    m_statements.Insert({QStringLiteral("Ёлкина \"Анна\""), QStringLiteral("x'); delete from OPERATOR; --"),
                         QStringLiteral(" pass'word "), true});
    m_db.Disconnect();
    const char* row =
        "select ID || '|' || SHORTNAME || '|' || FULLNAME || '|' || coalesce(POSTOFFICEID, 'null') || "
        "'|' || ISVALID || INSTALL_SHELL || RUN_EXPLORER || RUN_WIN_SHELL from OPERATOR where ID = "
        "' pass''word '";
    EXPECT_EQ(Stored(row), QList<QByteArray>{text::ToAnsi(u" pass'word |Ёлкина \"Анна\"|"
                                                          u"x'); delete from OPERATOR; --|null|0111")});
    EXPECT_EQ(Stored("select count(*) from OPERATOR"), QList<QByteArray>{"3"});
}

TEST_F(OperatorsTest, UpdateFindsTheRowByTheOldPasswordAndKeepsOtherColumns)
{
    const ListedUser listed{"11", QStringLiteral("Иванов"), QStringLiteral("Иванов Иван"), 1};
    m_statements.CheckListed(listed);
    m_statements.Update(
        listed, {QStringLiteral("Ivanov"), QStringLiteral("Ivanov Ivan"), QStringLiteral("99"), true});
    m_db.Disconnect();
    EXPECT_EQ(Stored("select ID || SHORTNAME || FULLNAME || POSTOFFICEID || ISVALID || INSTALL_SHELL || "
                     "RUN_EXPLORER || RUN_WIN_SHELL from OPERATOR where ID = '99'"),
              QList<QByteArray>{"99IvanovIvanov Ivan50000"});
    EXPECT_TRUE(Stored("select ID from OPERATOR where ID = '11'").isEmpty());
}

TEST_F(OperatorsTest, AStaleOrMissingRowIsAFailureAndTheRowAsItIsComesWithIt)
{
    // "22" is how the list shows the key "  22"; the server compares it as stored.
    for (const QByteArray& id : {QByteArray("nobody"), QByteArray("22")}) {
        const ListedUser listed{id, QStringLiteral("Lead"), QStringLiteral("Leading blanks"), 1};
        EXPECT_THROW(m_statements.CheckListed(listed), operators::UserNotFound);
        EXPECT_THROW(m_statements.Delete(listed), operators::UserNotFound);
        EXPECT_THROW(m_statements.SetValid(listed, 0), operators::UserNotFound);
    }
    const ListedUser stale{"  22", QStringLiteral("Lead"), QStringLiteral("Leading blanks"), 0};
    try {
        m_statements.CheckListed(stale);
        FAIL() << "not stale";
    } catch (const operators::UserChanged& e) {
        EXPECT_EQ(e.Now, (ListedUser{"  22", QStringLiteral("Lead"), QStringLiteral("Leading blanks"), 1}));
    }
    m_db.Disconnect();
    EXPECT_EQ(Stored("select count(*) from OPERATOR"), QList<QByteArray>{"2"});
}

// Many flags set in blocks of updates, each update checked to change exactly one row, the key compared
// as stored: a key that names no row, or two, fails its block, names its row, and once the transaction
// is rolled back nothing has changed.
TEST_F(OperatorsTest, ManyFlagsAreSetInBlocksEachUpdateOneRowOrNothing)
{
    m_db.Disconnect();
    Run(m_path,
        QStringLiteral("alter table OPERATOR drop constraint PK_OPERATOR;\ncommit;\n") +
            testdb::ManyUsersSql(250) +
            QStringLiteral("insert into OPERATOR values ('twin', 'Twin', 'One', NULL, 1, 1, 1, 1);\n"
                           "insert into OPERATOR values ('twin', 'Twin', 'Other', NULL, 1, 1, 1, 1);\n"));
    const QList<QByteArray> before = testdb::StoredUsers(m_path);
    const auto keys = [](qsizetype at, const QByteArray& odd) {
        QList<operators::Statements::ValidChange> rows;
        for (int i = 0; i < 250; ++i)
            rows << operators::Statements::ValidChange{i == at ? odd : "k" + QByteArray::number(i), "0"};
        return rows;
    };
    const struct
    {
        const char* name;
        QList<operators::Statements::ValidChange> rows;
        bool several;
    } refused[] = {{"no such key", keys(150, "nobody"), false},
                   {"the key as shown, not as stored", keys(7, "22"), false},
                   {"a key of two rows", keys(120, "twin"), true},
                   {"in the last, short block", keys(249, "nobody"), false}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        Connect();
        m_statements.TrustChecked();
        QList<qsizetype> atFault;
        int beats = 0;
        try {
            m_statements.SetValidMany(
                c.rows, [&beats] { ++beats; }, atFault);
            ADD_FAILURE() << "not refused";
        } catch (const operators::SeveralRows&) {
            EXPECT_TRUE(c.several);
        } catch (const operators::UserNotFound&) {
            EXPECT_FALSE(c.several);
        }
        const qsizetype odd = std::find_if(c.rows.begin(), c.rows.end(),
                                           [](const auto& r) {
                                               return r.Key == "nobody" || r.Key == "22" || r.Key == "twin";
                                           }) -
                              c.rows.begin();
        EXPECT_EQ(atFault, QList<qsizetype>{odd});
        EXPECT_EQ(beats, int(odd / operators::Statements::ValidBatch));
        m_tr.Rollback();
        m_db.Disconnect();
        EXPECT_EQ(testdb::StoredUsers(m_path), before);
    }

    Connect();
    operators::Statements statements(m_db);
    statements.TrustChecked();
    QList<operators::Statements::ValidChange> rows = keys(-1, {});
    rows << operators::Statements::ValidChange{"  22", {}}; // NULL
    QList<qsizetype> atFault;
    statements.SetValidMany(rows, {}, atFault);
    m_tr.Commit();
    m_db.Disconnect();
    EXPECT_EQ(Stored("select count(*) from OPERATOR where ISVALID = 0"), QList<QByteArray>{"250"});
    EXPECT_EQ(Stored("select ID from OPERATOR where ISVALID is null"), QList<QByteArray>{"  22"});
    EXPECT_EQ(Stored("select count(*) from OPERATOR where ISVALID = 1"),
              QList<QByteArray>{"3"}); // "twin" twice, "11"
}

// The records that name a key, as the server compares keys, and those that name one key but not
// another (left behind by a change of key, or taken over by a new one).
TEST_F(OperatorsTest, RecordsNamingAKeyAreCountedInEitherTable)
{
    const struct
    {
        const char* key;
        const char* except;
        operators::References records;
    } cases[] = {{"11", nullptr, {1, 0}},  {"sw", nullptr, {0, 1}},  {"  22", nullptr, {0, 0}},
                 {"1'1", nullptr, {0, 0}}, {"11 ", nullptr, {1, 0}}, {"11", "12", {1, 0}},
                 {"11", "11  ", {0, 0}},   {"12", "11", {0, 0}}};
    for (const auto& c : cases)
        EXPECT_EQ(m_statements.Naming(c.key, c.except ? QByteArray(c.except) : QByteArray()), c.records)
            << c.key << " / " << (c.except ? c.except : "-");
    EXPECT_THROW(m_statements.CheckKeyFree("sw"), operators::KeyNamedByRecords);
    EXPECT_THROW(m_statements.CheckKeyFree("11", "  22"), operators::KeyNamedByRecords);
    EXPECT_NO_THROW(m_statements.CheckKeyFree("11", "11"));
    EXPECT_NO_THROW(m_statements.CheckKeyFree("free"));
    EXPECT_TRUE(m_statements.KeyTaken("  22"));
    EXPECT_TRUE(m_statements.KeyTaken("sw"));
    EXPECT_FALSE(m_statements.KeyTaken("free"));
}

TEST_F(OperatorsTest, DeleteRemovesOnlyThatRow)
{
    m_statements.Delete({"  22", QStringLiteral("Lead"), QStringLiteral("Leading blanks"), 1});
    m_db.Disconnect();
    EXPECT_EQ(Stored("select ID from OPERATOR"), QList<QByteArray>{"11"});
}

TEST_F(OperatorsTest, DuplicatePasswordIsRefusedByTheServerAndNothingIsStored)
{
    try {
        m_statements.Insert({QStringLiteral("dup"), QStringLiteral("dup"), QStringLiteral("11")});
        FAIL() << "stored";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("PRIMARY or UNIQUE KEY"))) << e.what();
    }
    m_db.Disconnect();
    EXPECT_TRUE(Stored("select ID from OPERATOR where SHORTNAME = 'dup'").isEmpty());
}

// Only a foreign key with ON UPDATE CASCADE carries a changed key along.
TEST_F(OperatorsTest, ForeignKeysThatCarryTheKeyAlongAreFound)
{
    EXPECT_FALSE(m_statements.FindCascades().Relay);
    m_db.Disconnect();
    Run(m_path, QStringLiteral("delete from STORE_WINDOW;\ncommit;\n"
                               "alter table RELAY add constraint FK_RELAY_OPERATOR foreign key (OPERATORID) "
                               "references OPERATOR (ID) on update cascade;\n"
                               "alter table STORE_WINDOW add constraint FK_SW_OPERATOR foreign key "
                               "(STOREOPERATORID) references OPERATOR (ID);\n"));
    Connect();
    const operators::Cascades cascades = m_statements.FindCascades();
    EXPECT_TRUE(cascades.Relay);
    EXPECT_FALSE(cascades.StoreWindow);
}

// The list's statement reads its four columns, then the further ones a table of columns names that the
// database has: an optional one the table lacks is left out, so that the list still loads.
TEST_F(OperatorsTest, TheListReadsTheFurtherColumnsTheDatabaseHas)
{
    EXPECT_EQ(operators::ListSql(false), operators::SelectAllSql);
    EXPECT_EQ(operators::ListSql(true), operators::SelectEnabledSql);
    using usercolumns::Column;
    constexpr Column columns[] = {{.Grid = usercolumns::ShortName},
                                  {.Grid = usercolumns::Count, .Reads = "POSTOFFICEID", .Optional = true},
                                  {.Grid = usercolumns::Count, .Reads = "NO_SUCH_COLUMN", .Optional = true},
                                  {.Grid = usercolumns::Count, .Reads = "RUN_EXPLORER"}};
    const QStringList further = operators::FurtherColumns(m_query, columns);
    EXPECT_EQ(further, (QStringList{"POSTOFFICEID", "RUN_EXPLORER"}));
    m_query.SetSQL(operators::ListSql(true, further));
    EXPECT_EQ(m_query.SQL(),
              QStringLiteral("select ID,SHORTNAME,FULLNAME,ISVALID,POSTOFFICEID,RUN_EXPLORER from "
                             "OPERATOR WHERE ISVALID=1"));
    m_query.Open();
    QStringList rows;
    for (; !m_query.Eof(); m_query.Next())
        rows << QString::fromLatin1(m_query.AsLiteral(m_query.FieldIndex(u"POSTOFFICEID")) + '|' +
                                    m_query.AsLiteral(m_query.FieldIndex(u"RUN_EXPLORER")));
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (QStringList{"5|0", "|1"}));
    // Without an optional column nothing is asked of the server (the list's statement is prepared).
    EXPECT_EQ(operators::FurtherColumns(m_query, std::span(columns).last(1)), QStringList{"RUN_EXPLORER"});
    EXPECT_EQ(m_query.SQL(), operators::ListSql(true, further));
}

} // namespace
