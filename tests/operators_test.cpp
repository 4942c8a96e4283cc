#include "operators.h"
#include "testdb.h"
#include "text.h"

#include <gtest/gtest.h>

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
};

TEST_F(OperatorsTest, InsertWritesTheRowWithFixedColumnsAndExactText)
{
    operators::Insert(m_query,
                      {QStringLiteral("Ёлкина \"Анна\""), QStringLiteral("x'); delete from OPERATOR; --"),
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
    operators::Update(m_query, {"11", QStringLiteral("Иванов"), QStringLiteral("Иванов Иван"), 1},
                      {QStringLiteral("Ivanov"), QStringLiteral("Ivanov Ivan"), QStringLiteral("99"), true});
    m_db.Disconnect();
    EXPECT_EQ(Stored("select ID || SHORTNAME || FULLNAME || POSTOFFICEID || ISVALID || INSTALL_SHELL || "
                     "RUN_EXPLORER || RUN_WIN_SHELL from OPERATOR where ID = '99'"),
              QList<QByteArray>{"99IvanovIvanov Ivan50000"});
    EXPECT_TRUE(Stored("select ID from OPERATOR where ID = '11'").isEmpty());
}

TEST_F(OperatorsTest, UpdateOrDeleteOfNoRowOrAChangedRowIsAFailure)
{
    // "22" is how the list shows the key "  22"; the server compares it as stored.
    for (const QByteArray& id : {QByteArray("nobody"), QByteArray("22")}) {
        const ListedUser listed{id, QStringLiteral("Lead"), QStringLiteral("Leading blanks"), 1};
        EXPECT_THROW(operators::Update(m_query, listed,
                                       {QStringLiteral("s"), QStringLiteral("f"), QStringLiteral("x")}),
                     operators::UserNotFound);
        EXPECT_THROW(operators::Delete(m_query, listed), operators::UserNotFound);
    }
    const ListedUser stale{"  22", QStringLiteral("Lead"), QStringLiteral("Leading blanks"), 0};
    EXPECT_THROW(operators::Delete(m_query, stale), operators::UserChanged);
    m_db.Disconnect();
    EXPECT_EQ(Stored("select count(*) from OPERATOR"), QList<QByteArray>{"2"});
}

TEST_F(OperatorsTest, ProbesSeeReferencesInEitherTable)
{
    const struct
    {
        const char* id;
        bool relay, storeWindow;
    } cases[] = {{"11", true, false}, {"sw", false, true}, {"22", false, false}, {"1'1", false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(operators::RelayRefers(m_query, c.id), c.relay) << c.id;
        m_query.Close();
        EXPECT_EQ(operators::StoreWindowRefers(m_query, c.id), c.storeWindow) << c.id;
    }
}

TEST_F(OperatorsTest, DeleteRemovesOnlyThatRow)
{
    operators::Delete(m_query, {"  22", QStringLiteral("Lead"), QStringLiteral("Leading blanks"), 1});
    m_db.Disconnect();
    EXPECT_EQ(Stored("select ID from OPERATOR"), QList<QByteArray>{"11"});
}

TEST_F(OperatorsTest, DuplicatePasswordIsRefusedByTheServerAndNothingIsStored)
{
    try {
        operators::Insert(m_query, {QStringLiteral("dup"), QStringLiteral("dup"), QStringLiteral("11")});
        FAIL() << "stored";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("PRIMARY or UNIQUE KEY"))) << e.what();
    }
    m_db.Disconnect();
    EXPECT_TRUE(Stored("select ID from OPERATOR where SHORTNAME = 'dup'").isEmpty());
}

} // namespace
