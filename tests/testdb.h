#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include "printers.h"

#include <gtest/gtest.h>

// Test databases on the real Firebird server that the test script starts. The script passes the
// server's administrator login and a folder the server can write to:
//   LOMARIX_TEST_FB_USER, LOMARIX_TEST_FB_PASSWORD, LOMARIX_TEST_DIR
// Without them the database tests are skipped, except under CI=true where that is a failure.
namespace testdb {

struct Flavour
{
    const char* name;
    const char* charset; // the database's default character set
    bool charKey;        // OPERATOR.ID as space-padded CHAR instead of VARCHAR
    int dialect;         // the database's SQL dialect
};

inline constexpr Flavour None{"none", "NONE", false, 3};
inline constexpr Flavour Win1251{"win1251", "WIN1251", false, 3};
inline constexpr Flavour NoneCharKey{"none_charkey", "NONE", true, 3};
inline constexpr Flavour Dialect1{"dialect1", "WIN1251", false, 1};
inline constexpr Flavour AllFlavours[] = {None, Win1251, NoneCharKey, Dialect1};

// Names a parameterised test's flavour in its test name.
inline std::string FlavourName(const ::testing::TestParamInfo<Flavour>& info)
{
    return info.param.name;
}

bool Available();
QString AdminUser();
QString AdminPassword();

// A fresh database file made from the stand-in schema, in the server's test folder. Removed by the
// fixture at the end of the test.
QString CreateDatabase(const Flavour& flavour);

// The isql script that makes a database of `flavour` at `path` from the stand-in schema.
QByteArray CreationScript(const Flavour& flavour, const QString& path);

// Runs a script through isql, the server's own client, on `database`; answers its standard output.
// Fails the test when isql reports an error, exits with a failure, crashes or hangs.
// On Windows (under Wine isql's output cannot be read) the script runs through the client library
// instead (testdb_api.h) and nothing is answered.
QByteArray Isql(const QString& database, const QByteArray& script);

// Runs `select` through isql and answers, for each row, the bytes of the one column it selects,
// exactly as stored (NULL comes back as a null QByteArray). On Windows through the client library.
QList<QByteArray> IsqlColumn(const QString& database, const QString& selectOneColumn);

// The test users most tests start from: five users, one of them disabled ('44'), one referred to by
// RELAY ('11') and one by STORE_WINDOW ('22').
inline const QString Users =
    QStringLiteral("insert into OPERATOR values ('11', 'Петров', 'Петров Пётр', NULL, 1, 1, 1, 1);\n"
                   "insert into OPERATOR values ('22', 'Admin', 'Administrator', NULL, 1, 1, 1, 1);\n"
                   "insert into OPERATOR values ('33', 'Ёлкина', 'Ёлкина Анна', NULL, 1, 1, 1, 1);\n"
                   "insert into OPERATOR values ('44', 'Off', 'Disabled user', NULL, 0, 1, 1, 1);\n"
                   "insert into OPERATOR values ('55', 'Free', 'Unreferenced', NULL, 1, 1, 1, 1);\n"
                   "insert into RELAY values (1, '11');\n"
                   "insert into STORE_WINDOW values (1, '22');\n");

// The keys of OPERATOR in ascending order, as stored.
QList<QByteArray> StoredKeys(const QString& database);
// Every column a command may change, one row per user in key order: to see that nothing changed.
QList<QByteArray> StoredUsers(const QString& database);

// A script that adds `count` enabled users, made by the server itself: keys "k0", "k1", …, short
// names "User0", …, full names "Generated user number 0", ….
QString ManyUsersSql(int count);

// Base for tests that need a database: skips (or fails under CI) without a server. Fixtures put their
// own set-up in SetUpDatabase, which runs only when the server is there.
class DatabaseTest : public ::testing::Test
{
protected:
    void SetUp() final;
    void TearDown() final;
    virtual void SetUpDatabase() {}
    virtual void TearDownDatabase() {}
    // Makes a database of `flavour` and remembers it for removal.
    QString MakeDatabase(const Flavour& flavour = None);
    // Runs SQL (given as UTF-8 text, sent as Windows-1251) through isql on `database`.
    void Run(const QString& database, const QString& sql);

    QStringList m_files;
};

} // namespace testdb
