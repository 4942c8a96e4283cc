#include "ansitext.h"
#include "errors.h"
#include "operators.h"
#include "testdb.h"
#include "texttable.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The script runs before Connect, so the statements start on rows that are already there.
class OperatorsTest : public testdb::DatabaseTest
{
protected:
    void SetUpDatabase() override
    {
        m_path = MakeDatabase(testdb::Win1251);
        // The first row has a post office and all three shell flags at 0. The second has none, the
        // flags at 1 and a key that begins with two blanks. The tests tell kept columns from
        // written ones by these differences. The STORE_WINDOW record names 'sw', a key that no
        // OPERATOR row has.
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
    // Members are built in this order and destroyed in reverse, so the database exists before, and
    // goes after, the transaction, query and statements constructed over it.
    Database m_db;
    Transaction m_tr{m_db};
    Query m_query{m_db};
    operators::Statements m_statements{m_query};
};

TEST_F(OperatorsTest, InsertWritesTheRowWithFixedColumnsAndExactText)
{
    // The full name would close a string literal and empty the table if it were pasted into the
    // SQL. The password has a quote inside and a blank at either end, which must all arrive
    // unchanged.
    m_statements.Insert({QStringLiteral("Ёлкина \"Анна\""), QStringLiteral("x'); delete from OPERATOR; --"),
                         QStringLiteral(" pass'word "), true});
    m_db.Disconnect();
    const char* row =
        "select ID || '|' || SHORTNAME || '|' || FULLNAME || '|' || coalesce(POSTOFFICEID, 'null') || "
        "'|' || ISVALID || INSTALL_SHELL || RUN_EXPLORER || RUN_WIN_SHELL from OPERATOR where ID = "
        "' pass''word '";
    // The server's bytes are in the ANSI code page, hence ToAnsi. In 0111 the first digit is
    // ISVALID: the flag true in the inserted user is stored as 0. The other three are the fixed
    // shell columns.
    EXPECT_EQ(Stored(row), QList<QByteArray>{text::ToAnsi(u" pass'word |Ёлкина \"Анна\"|"
                                                          u"x'); delete from OPERATOR; --|null|0111")});
    // Two rows from the setup and the new one: the delete inside the name did not run.
    EXPECT_EQ(Stored("select count(*) from OPERATOR"), QList<QByteArray>{"3"});
}

TEST_F(OperatorsTest, UpdateFindsTheRowByTheOldPasswordAndKeepsOtherColumns)
{
    // The row as the list showed it; its key, not the new password, is what the update searches
    // by.
    const ListedUser listed{"11", QStringLiteral("Иванов"), QStringLiteral("Иванов Иван"), 1};
    m_statements.CheckListed(listed);
    m_statements.Update(
        listed, {QStringLiteral("Ivanov"), QStringLiteral("Ivanov Ivan"), QStringLiteral("99"), true});
    m_db.Disconnect();
    // After the names comes 5, the post office as it was, then ISVALID, which went from 1 to 0,
    // then three shell flags still at 0. An insert would have set those to 1, an update leaves
    // them.
    EXPECT_EQ(Stored("select ID || SHORTNAME || FULLNAME || POSTOFFICEID || ISVALID || INSTALL_SHELL || "
                     "RUN_EXPLORER || RUN_WIN_SHELL from OPERATOR where ID = '99'"),
              QList<QByteArray>{"99IvanovIvanov Ivan50000"});
    // The key was changed in the row itself; no second row appeared beside the old one.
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
    // The stored row has ISVALID 1 and the list says 0. One differing field is enough to make it
    // stale.
    const ListedUser stale{"  22", QStringLiteral("Lead"), QStringLiteral("Leading blanks"), 0};
    try {
        m_statements.CheckListed(stale);
        FAIL() << "not stale";
    } catch (const operators::UserChanged& e) {
        EXPECT_EQ(e.Now, (ListedUser{"  22", QStringLiteral("Lead"), QStringLiteral("Leading blanks"), 1}));
    }
    m_db.Disconnect();
    // Neither the refused deletes nor the refused changes of validity took a row away.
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

// Flags set at once, each update reading its row as it was: the rows come back in order, every column
// as a read of the rows gives them (NULLs, a CHAR key's blanks, a number), through the last, short
// block. A key that names no row, or a key as shown and not as stored, gives nothing (the caller goes
// the checked way); a row another client holds is refused after the wait, named; nothing is kept.
TEST_F(OperatorsTest, FlagsSetAtOnceReadEachRowAsItWas)
{
    m_db.Disconnect();
    Run(m_path, testdb::ManyUsersSql(250) +
                    QStringLiteral("update OPERATOR set FULLNAME = NULL, ISVALID = NULL, POSTOFFICEID = 7 "
                                   "where ID = 'k3';\n"
                                   "update OPERATOR set SHORTNAME = 'Шорт  ' where ID = 'k249';\n"));
    const QList<QByteArray> before = testdb::StoredUsers(m_path);
    const auto flags = [](qsizetype at, const QByteArray& odd) {
        QList<operators::Statements::ValidChange> rows;
        for (int i = 0; i < 250; ++i)
            rows << operators::Statements::ValidChange{i == at ? odd : "k" + QByteArray::number(i),
                                                       i == 8 ? QByteArray() : "0"};
        rows << operators::Statements::ValidChange{"  22", "0"};
        return rows;
    };
    Connect();
    {
        operators::Statements statements(m_db);
        QList<QByteArray> keys;
        for (const auto& r : flags(-1, {}))
            keys << r.Key;
        const QHash<QByteArray, QList<changes::RowImage>> read = statements.RowsOf(keys);
        QList<qsizetype> atFault;
        int beats = 0;
        const std::optional<QList<changes::RowImage>> rows = statements.SetValidReading(
            flags(-1, {}), [&beats] { ++beats; }, atFault);
        ASSERT_TRUE(rows.has_value());
        ASSERT_EQ(rows->size(), 251);
        for (qsizetype i = 0; i < rows->size(); ++i)
            EXPECT_EQ((*rows)[i], read.value(operators::Statements::ComparedKey(keys[i])).value(0))
                << keys[i].data();
        EXPECT_GE(beats, 3);
        EXPECT_TRUE((*rows)[3].Find("FULLNAME")->Null);
        EXPECT_EQ((*rows)[3].Find("POSTOFFICEID")->Value, QByteArray("7"));
    }
    m_tr.Rollback();

    const struct
    {
        const char* name;
        qsizetype at;
        QByteArray key;
    } odd[] = {{"a key that names no row", 150, "nobody"},
               {"the key as shown, not as stored", 7, "22"},
               {"in the last, short block", 249, "nobody"}};
    for (const auto& c : odd) {
        SCOPED_TRACE(c.name);
        operators::Statements statements(m_db);
        QList<qsizetype> atFault;
        EXPECT_FALSE(statements.SetValidReading(flags(c.at, c.key), {}, atFault).has_value());
        EXPECT_TRUE(atFault.isEmpty());
        m_tr.Rollback();
    }

    Database other;
    Transaction otherTr{other};
    Query hold{other};
    OpenConnection(other, m_path, testdb::AdminUser(), testdb::AdminPassword());
    hold.SetSQL(QStringLiteral("update OPERATOR set FULLNAME = FULLNAME where ID = 'k137'"));
    hold.ExecSQL();
    {
        operators::Statements statements(m_db);
        QList<qsizetype> atFault;
        EXPECT_THROW(statements.SetValidReading(flags(-1, {}), {}, atFault), DatabaseError);
        EXPECT_EQ(atFault, QList<qsizetype>{137});
    }
    otherTr.Rollback();
    m_tr.Rollback();
    m_db.Disconnect();
    EXPECT_EQ(testdb::StoredUsers(m_path), before);
}

// 250 generated users ("k0"…) given other names and flags, `odd` at `at` in place of its key.
QList<operators::Statements::NamesChange> RenamedUsers(qsizetype at, const QByteArray& odd)
{
    QList<operators::Statements::NamesChange> rows;
    for (int i = 0; i < 250; ++i) {
        const QByteArray key = i == at ? odd : "k" + QByteArray::number(i);
        rows << operators::Statements::NamesChange{
            {key, QStringLiteral("User%1").arg(i), QStringLiteral("Generated user number %1").arg(i), 1},
            {QStringLiteral("Ёлкина%1").arg(i), QStringLiteral("Ёлкина Анна %1").arg(i), {}, i % 2 == 0}};
    }
    return rows;
}

// 250 new users ("n0"…), `odd` at `at` in place of its password.
QList<UserInput> NewUsers(qsizetype at, const QString& odd)
{
    QList<UserInput> rows;
    for (int i = 0; i < 250; ++i)
        rows << UserInput{QStringLiteral("Новый%1").arg(i), QStringLiteral("Новый пользователь %1").arg(i),
                          i == at ? odd : QStringLiteral("n%1").arg(i), i % 3 == 0};
    return rows;
}

// An import's writes in blocks: 250 listed users given other names and flags, 250 new users inserted,
// each statement checked. A line refused (a key that names no row or two, a key as shown and not as
// stored, a password already stored or named by a record, one typed twice; in a full block and in the
// last, short one) fails its block, is named, and once the transaction is rolled back nothing has
// changed; a batch that passes writes every value as given, NULLs in the rows left as they were.
TEST_F(OperatorsTest, AnImportsLinesAreWrittenInBlocksEachOneRowOrNothing)
{
    m_db.Disconnect();
    Run(m_path, testdb::ManyUsersSql(250) +
                    QStringLiteral("update OPERATOR set FULLNAME = NULL, POSTOFFICEID = 7 where ID = 'k3';\n"
                                   "insert into RELAY values (2, 'named');\n"));
    // (A key of two rows needs a table without its primary key, which the last case of a refusal has.)
    const QString twins =
        QStringLiteral("alter table OPERATOR drop constraint PK_OPERATOR;\ncommit;\n"
                       "insert into OPERATOR values ('twin', 'Twin', 'One', NULL, 1, 1, 1, 1);\n"
                       "insert into OPERATOR values ('twin', 'Twin', 'Other', NULL, 1, 1, 1, 1);\n");
    QList<QByteArray> before = testdb::StoredUsers(m_path);
    enum Refusal
    {
        NotFound,
        Several,
        Taken,
        Named
    };
    const struct
    {
        const char* name;
        QList<operators::Statements::NamesChange> changes;
        QList<UserInput> adds;
        qsizetype at;
        Refusal refusal;
    } refused[] = {
        {"a changed user's key names no row", RenamedUsers(150, "nobody"), {}, 150, NotFound},
        {"the key as shown, not as stored", RenamedUsers(7, "22"), {}, 7, NotFound},
        {"in the last, short block", RenamedUsers(249, "nobody"), {}, 249, NotFound},
        {"a new password already stored", {}, NewUsers(130, QStringLiteral("k5")), 130, Taken},
        {"a new password a record names", {}, NewUsers(249, QStringLiteral("named")), 249, Named},
        {"a new password typed twice", {}, NewUsers(201, QStringLiteral("n200")), 201, Taken},
        {"a key of two rows", RenamedUsers(120, "twin"), {}, 120, Several},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        if (c.refusal == Several) {
            Run(m_path, twins);
            before = testdb::StoredUsers(m_path);
        }
        Connect();
        operators::Statements statements(m_db);
        statements.TrustChecked();
        QList<qsizetype> atFault;
        try {
            statements.UpdateMany(c.changes, {}, atFault);
            statements.InsertMany(c.adds, {}, atFault);
            ADD_FAILURE() << "not refused";
        } catch (const operators::SeveralRows&) {
            EXPECT_EQ(c.refusal, Several);
        } catch (const operators::UserNotFound&) {
            EXPECT_EQ(c.refusal, NotFound);
        } catch (const operators::KeyNamedByRecords& e) {
            EXPECT_EQ(c.refusal, Named);
            EXPECT_EQ(e.Records, (operators::References{1, 0}));
        } catch (const DatabaseError& e) {
            EXPECT_EQ(c.refusal, Taken) << e.Message().toStdString();
            EXPECT_EQ(ErrorHint(e), texts::Text(texts::HintPasswordTaken));
            EXPECT_FALSE(e.Message().contains(QStringLiteral("At block line"))) << e.Message().toStdString();
        }
        EXPECT_EQ(atFault, QList<qsizetype>{c.at});
        m_tr.Rollback();
        m_db.Disconnect();
        EXPECT_EQ(testdb::StoredUsers(m_path), before);
    }

    Connect();
    operators::Statements statements(m_db);
    QList<qsizetype> atFault;
    int beats = 0;
    statements.UpdateMany(
        RenamedUsers(-1, {}), [&beats] { ++beats; }, atFault);
    statements.InsertMany(
        NewUsers(-1, {}), [&beats] { ++beats; }, atFault);
    EXPECT_GE(beats, 5);
    m_tr.Commit();
    m_db.Disconnect();
    EXPECT_EQ(Stored("select count(*) from OPERATOR"), QList<QByteArray>{"504"});
    EXPECT_EQ(
        Stored("select ID || '|' || SHORTNAME || '|' || FULLNAME || '|' || coalesce(POSTOFFICEID, 'null') "
               "|| '|' || ISVALID || INSTALL_SHELL || RUN_EXPLORER || RUN_WIN_SHELL from OPERATOR where "
               "ID in ('k3', 'k248', 'n0', 'n249') order by ID"),
        (QList<QByteArray>{text::ToAnsi(u"k248|Ёлкина248|Ёлкина Анна 248|null|0111"),
                           text::ToAnsi(u"k3|Ёлкина3|Ёлкина Анна 3|7|1111"),
                           text::ToAnsi(u"n0|Новый0|Новый пользователь 0|null|0111"),
                           text::ToAnsi(u"n249|Новый249|Новый пользователь 249|null|0111")}));
    EXPECT_EQ(Stored("select count(*) from OPERATOR where ID starting with 'n' and ISVALID = 0"),
              QList<QByteArray>{"84"});
}

// The records that name a key, as the server compares keys, and those that name one key but not
// another (left behind by a change of key, or taken over by a new one).
TEST_F(OperatorsTest, RecordsNamingAKeyAreCountedInEitherTable)
{
    const struct
    {
        const char* key;
        const char* except;
        // The counts stand in the order RELAY, STORE_WINDOW. Trailing blanks do not matter in the
        // comparison, leading ones do: "11 " finds the record of "11". For the same reason the
        // exception "11  " covers the key "11" and leaves 0, while the exception "12" leaves 1.
        operators::References records;
    } cases[] = {{"11", nullptr, {1, 0}},  {"sw", nullptr, {0, 1}},  {"  22", nullptr, {0, 0}},
                 {"1'1", nullptr, {0, 0}}, {"11 ", nullptr, {1, 0}}, {"11", "12", {1, 0}},
                 {"11", "11  ", {0, 0}},   {"12", "11", {0, 0}}};
    for (const auto& c : cases)
        EXPECT_EQ(m_statements.Naming(c.key, c.except ? QByteArray(c.except) : QByteArray()), c.records)
            << c.key << " / " << (c.except ? c.except : "-");
    EXPECT_THROW(m_statements.CheckKeyFree("sw"), operators::KeyNamedByRecords);
    EXPECT_THROW(m_statements.CheckKeyFree("11", "  22"), operators::KeyNamedByRecords);
    // A user who keeps the key may have records of their own, so those naming the old key do not
    // count against it.
    EXPECT_NO_THROW(m_statements.CheckKeyFree("11", "11"));
    EXPECT_NO_THROW(m_statements.CheckKeyFree("free"));
    EXPECT_TRUE(m_statements.KeyTaken("  22"));
    // No OPERATOR row has this key; being named by a STORE_WINDOW record is enough to make it
    // taken.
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
        // '11' is the key of the first row, so the refusal comes from the server's own constraint.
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
    // The tables start without a foreign key from RELAY.
    EXPECT_FALSE(m_statements.FindCascades().Relay);
    m_db.Disconnect();
    // The STORE_WINDOW record has to go first: it names 'sw', which is missing from OPERATOR, and
    // the new foreign key could not be added over it. The RELAY record names '11' and may stay.
    Run(m_path, QStringLiteral("delete from STORE_WINDOW;\ncommit;\n"
                               "alter table RELAY add constraint FK_RELAY_OPERATOR foreign key (OPERATORID) "
                               "references OPERATOR (ID) on update cascade;\n"
                               "alter table STORE_WINDOW add constraint FK_SW_OPERATOR foreign key "
                               "(STOREOPERATORID) references OPERATOR (ID);\n"));
    // The same statements object is used on the reopened connection and has to see the changed
    // tables.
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
