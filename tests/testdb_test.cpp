// The fixture's client-library route (the one the Windows tests use under Wine, where isql cannot be
// read) checked on Linux against isql, the server's own client: what one writes the other reads back
// byte for byte, for every flavour of database.
#include "ansitext.h"
#include "testdb.h"
#include "testdb_api.h"

#include <QDir>

#include <algorithm>

#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

using testdb::api::SplitScript;
using testdb::api::Statement;

// The splitter is checked alone here, without a database: a terminator inside quotes or a comment
// ends nothing, the last statement may go without one, and a script of comments gives no statement
// at all.
TEST(FixtureScript, IsSplitAsIsqlSplitsIt)
{
    const struct
    {
        const char* name;
        QByteArray script;
        QList<QByteArray> statements;
        // One entry per expected statement, in the same order; 0 is the database's own dialect, so
        // only the script with SET SQL DIALECT expects another number.
        QList<int> dialects;
    } cases[] = {
        {"plain", "insert into T values (1);\ncommit;\n", {"insert into T values (1)", "commit"}, {0, 0}},
        {"no last terminator", "delete from T", {"delete from T"}, {0}},
        {"terminator in quotes",
         "insert into T values ('a;b', 'it''s;');",
         {"insert into T values ('a;b', 'it''s;')"},
         {0}},
        {"terminator in comments",
         "-- one; two\ninsert /* ; */ into T values (1);",
         {"insert   into T values (1)"},
         {0}},
        {"comment markers in quotes",
         "insert into T values ('--', '/*');",
         {"insert into T values ('--', '/*')"},
         {0}},
        {"only comments", "-- nothing here;\n/* nor; here */\n", {}, {}},
        {"set term",
         "SET TERM ^;\nEXECUTE BLOCK AS BEGIN x = 1; y = 2; END^\nSET TERM ;^\ncommit;",
         {"EXECUTE BLOCK AS BEGIN x = 1; y = 2; END", "commit"},
         {0, 0}},
        {"dialect", "SET SQL DIALECT 1;\nCREATE DATABASE 'x';\n", {"CREATE DATABASE 'x'"}, {1}},
        {"listing commands", "set list on;\nSET HEADING OFF;\nselect 1 from T;", {"select 1 from T"}, {0}},
        {"set that is SQL", "SET GENERATOR G TO 5;", {"SET GENERATOR G TO 5"}, {0}},
    };
    for (const auto& c : cases) {
        QList<QByteArray> sql;
        QList<int> dialects;
        for (const Statement& s : SplitScript(c.script)) {
            sql << s.sql;
            dialects << s.dialect;
        }
        EXPECT_EQ(sql, c.statements) << c.name;
        EXPECT_EQ(dialects, c.dialects) << c.name;
    }
}

class FixtureRoutes : public testdb::DatabaseTest, public ::testing::WithParamInterface<testdb::Flavour>
{
protected:
    QString NewPath()
    {
        // The list's size is read before the new path is appended, so two calls in one test give
        // different names; the flavour and the process id keep the instances and parallel runs
        // apart.
        m_files << QDir(qEnvironmentVariable("LOMARIX_TEST_DIR"))
                       .filePath(QStringLiteral("routes-%1-%2-%3.fdb")
                                     .arg(QLatin1String(GetParam().name))
                                     .arg(::getpid())
                                     .arg(m_files.size()));
        return m_files.last();
    }
    void RunThroughApi(const QString& db, const QString& sql)
    {
        // The script goes out as Windows-1251 bytes, because RunScript sends bytes as they are,
        // with connection character set NONE.
        testdb::api::RunScript(testdb::AdminUser(), testdb::AdminPassword(), db, text::ToAnsi(sql));
    }
    QList<QByteArray> SelectThroughApi(const QString& db, const QString& select)
    {
        return testdb::api::SelectColumn(testdb::AdminUser(), testdb::AdminPassword(), db,
                                         text::ToAnsi(select));
    }
    // What isql reads of the database's make: its character set, dialect, tables and the key's type.
    QList<QByteArray> Make(const QString& db)
    {
        // All answers go into one flat list: the character set at 0, the dialect at 1, then one
        // entry per table, and the key's field type last.
        QList<QByteArray> seen;
        // The system tables pad their names with blanks, hence the trims; without `order by 1` two
        // equal databases could list their tables in different orders.
        for (const char* q :
             {"select trim(RDB$CHARACTER_SET_NAME) from RDB$DATABASE",
              "select MON$SQL_DIALECT from MON$DATABASE",
              "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0 order by 1",
              "select F.RDB$FIELD_TYPE from RDB$RELATION_FIELDS R join RDB$FIELDS F on F.RDB$FIELD_NAME = "
              "R.RDB$FIELD_SOURCE where R.RDB$RELATION_NAME = 'OPERATOR' and R.RDB$FIELD_NAME = 'ID'"})
            seen << testdb::IsqlColumn(db, QString::fromLatin1(q));
        return seen;
    }
};

// A database made by the client-library route is what isql's own CREATE DATABASE makes.
TEST_P(FixtureRoutes, MakeTheSameDatabaseAsIsql)
{
    const QString byApi = NewPath();
    const QString byIsql = NewPath();
    // No database is named, since the script creates it. Both scripts come from CreationScript and
    // differ in the path alone, so a difference found by Make comes from the route.
    testdb::api::RunScript(testdb::AdminUser(), testdb::AdminPassword(), QString(),
                           testdb::CreationScript(GetParam(), byApi));
    testdb::Isql(QString(), testdb::CreationScript(GetParam(), byIsql));
    const QList<QByteArray> seen = Make(byApi);
    EXPECT_EQ(seen, Make(byIsql));
    // Guards the indexes below: one character set, one dialect, three tables and one field type
    // make six. A table more or less would move the key's type away from index 5.
    ASSERT_EQ(seen.size(), 6);
    EXPECT_EQ(seen[0], GetParam().charset);
    EXPECT_EQ(seen[1], QByteArray::number(GetParam().dialect));
    EXPECT_EQ(seen[5], GetParam().charKey ? "14" : "37"); // CHAR, VARCHAR
}

// Rows written by one route are read back by the other exactly: Cyrillic bytes, blanks, NULLs.
TEST_P(FixtureRoutes, WriteWhatTheOtherReads)
{
    const QString db = MakeDatabase(GetParam());
    RunThroughApi(db, testdb::Users +
                          QStringLiteral("insert into OPERATOR values ('66 ', ' Пробел ', NULL, NULL, "
                                         "1, 1, 1, 1);\ncommit;\n") +
                          testdb::ManyUsersSql(3));
    // The semicolon inside the quotes must not end the statement, and the doubled quotes must be
    // stored as single ones.
    Run(db, QStringLiteral("update OPERATOR set FULLNAME = 'Ещё раз; и ''кавычка''' where ID = '55';"));
    const QList<QByteArray> byIsql = testdb::StoredUsers(db);
    EXPECT_EQ(byIsql.size(), 9);
    // The row is recognised by its tail, so the fields before it need not be spelled out here.
    const QByteArray changed = text::ToAnsi(QStringLiteral("|Free|Ещё раз; и 'кавычка'|1"));
    EXPECT_TRUE(
        std::any_of(byIsql.begin(), byIsql.end(), [&](const QByteArray& r) { return r.endsWith(changed); }));
    for (const char* column : {"ID", "SHORTNAME", "FULLNAME", "POSTOFFICEID"}) {
        const QString select =
            QStringLiteral("select %1 from OPERATOR order by ID").arg(QLatin1String(column));
        // The frame keeps a NULL apart from any value (a stored N would come as `V<N>`) and shows
        // blanks at the end; the concatenation also turns every column into the text that
        // SelectColumn needs.
        const QString framed =
            QStringLiteral("select case when %1 is null then 'N' else 'V<' || %1 || '>' end "
                           "from OPERATOR order by ID")
                .arg(QLatin1String(column));
        QList<QByteArray> byApi;
        // Takes the frame off again: `V<66 >` has 6 bytes, so mid(2, 3) gives `66 ` with its
        // blank. Both selects order by ID, so the lists can be compared place by place.
        for (const QByteArray& v : SelectThroughApi(db, framed))
            byApi << (v == "N" ? QByteArray() : v.mid(2, v.size() - 3));
        EXPECT_EQ(byApi, testdb::IsqlColumn(db, select)) << column;
    }
}

// A failing statement fails the test and stops the script there, as isql -b does.
TEST_P(FixtureRoutes, StopAtTheFirstFailingStatement)
{
    const QString db = MakeDatabase(GetParam());
    // The macro wants exactly one non-fatal failure and the table's name in its message, so a
    // second failure from the same script would fail this test too.
    EXPECT_NONFATAL_FAILURE(RunThroughApi(db, QStringLiteral("insert into OPERATOR (ID) values ('a');\n"
                                                             "insert into NO_SUCH_TABLE values (1);\n"
                                                             "insert into OPERATOR (ID) values ('b');\n")),
                            "NO_SUCH_TABLE");
    // Even 'a', whose insert succeeded, is not stored: rows are committed at COMMIT or at the
    // script's end, and this script reached neither.
    EXPECT_EQ(testdb::StoredKeys(db), QList<QByteArray>{});
}

// FlavourName's answers become part of the test names, so they must be unique and hold nothing but
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Flavours, FixtureRoutes, ::testing::ValuesIn(testdb::AllFlavours),
                         testdb::FlavourName);

} // namespace
