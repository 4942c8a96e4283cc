/*
 * Runs the database classes against a live server on localhost and checks how exceptions become
 * text for the user. The fixture tests share one Database and one Query and work on the file named
 * by m_path: Connect opens it, and Exec makes a full round of connect, execute and disconnect.
 * Disconnecting commits, so stored rows are checked afterwards through testdb::IsqlColumn, which
 * does not go through m_query. Several failure tests also reconnect with the same Database, since
 * a refused attach or statement must leave it usable. The environment variable LOMARIX_TEST_DIR
 * names the folder for additional database files.
 */
#include "ansitext.h"
#include "connection.h"
#include "deaflistener.h"
#include "testdb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <functional>

#include <clocale>
#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The client library converts database names from the locale's character set, once, at its first
// use; in the program Qt has made that UTF-8 before, and so does this test program. On Windows the
// name is given to the client as UTF-8 and said to be so in the DPB: no locale is involved.
#ifdef _WIN32
const bool Utf8Locale = true;
#else
// Being a namespace-scope variable, this is set before the test bodies run and so before the first
// attach. setlocale returns null where C.UTF-8 is not installed; the test with the Cyrillic folder
// name asserts on the result, so that case is reported there.
const bool Utf8Locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
#endif

using testdb::DatabaseTest;

// The table fixes two rules. The last non-empty entry of the chain is shown, and a full stop is
// added only if its final character has a code above '.', which is 46. {"outer", "middle", ""}
// skips the empty entry and ends in 'e' (101), giving "middle."; a final ',' (44) or '-' (45)
// stays as it is. A chain with nothing but an empty message gives empty text, without a lone stop.
TEST(ErrorBoxText, InnermostNonEmptyMessageWithFullStop)
{
    const struct
    {
        // Ordered from the outermost message to the innermost.
        QStringList chain;
        const char* shown;
    } cases[] = {
        {{"Connection refused"}, "Connection refused."},
        {{"Ends with a stop."}, "Ends with a stop."},
        {{"Ends with a dash -"}, "Ends with a dash -"}, // '-' is 45, below '.'
        {{"Ends with a comma,"}, "Ends with a comma,"},
        {{"Ends with a slash/"}, "Ends with a slash/."}, // '/' is 47
        {{"Ends with a digit 5"}, "Ends with a digit 5."},
        {{"Кириллица"}, "Кириллица."},
        {{"outer", "middle", "inner"}, "inner."},
        {{"outer", "middle", ""}, "middle."},
        {{"outer", "", ""}, "outer."},
        {{""}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorBoxText(c.chain), QString::fromUtf8(c.shown)) << c.chain.join(u'|').toStdString();
}

// Both functions get the same outer exception: ErrorBoxText must descend to the nested one and add
// the stop, while ErrorMessage must stay at the outer text and leave it unpunctuated.
TEST(ErrorBoxText, WalksNestedExceptions)
{
    try {
        try {
            throw DatabaseError(QStringLiteral("I/O error for file x"));
        } catch (...) {
            // This has to be called inside the handler: throw_with_nested attaches the exception
            // being handled at that moment, here the DatabaseError.
            std::throw_with_nested(std::runtime_error("Load failed"));
        }
    } catch (const std::exception& e) {
        EXPECT_EQ(ErrorBoxText(e), QStringLiteral("I/O error for file x."));
        EXPECT_EQ(ErrorMessage(e), QStringLiteral("Load failed"));
    }
}

class ConnectionTest : public DatabaseTest
{
protected:
    void SetUpDatabase() override { m_path = MakeDatabase(testdb::None); }
    void Connect(const QString& path)
    {
        OpenConnection(m_db, path, testdb::AdminUser(), testdb::AdminPassword());
    }
    // Runs a statement with text parameters on a fresh connection and closes it.
    int Exec(const QString& sql, const QStringList& params = {})
    {
        Connect(m_path);
        m_query.SetSQL(sql);
        for (int i = 0; i < params.size(); ++i)
            m_query.SetParam(i, params[i]);
        m_query.ExecSQL();
        const int rows = m_query.RowsAffected();
        m_db.Disconnect();
        return rows;
    }

    QString m_path;
    // Must stay ahead of m_tr and m_query, which are constructed from it: members are built in
    // declaration order and destroyed in reverse, so both are gone before the database.
    Database m_db;
    Transaction m_tr{m_db};
    Query m_query{m_db};
};

TEST_F(ConnectionTest, ConnectsThroughTheServerWithDialect3)
{
    Connect(m_path);
    EXPECT_TRUE(m_db.Connected());
    EXPECT_EQ(m_db.SQLDialect(), 3);
    // Compares the whole list, so an additional entry or a changed order fails too.
    EXPECT_EQ(m_db.Params, (QStringList{QStringLiteral("user_name=") + testdb::AdminUser(),
                                        QStringLiteral("password=") + testdb::AdminPassword()}));
    m_db.Disconnect();
    EXPECT_FALSE(m_db.Connected());

    // A folder whose name has blanks and Cyrillic letters, as installations have.
    ASSERT_TRUE(Utf8Locale);
    // The process id keeps test programs running at the same time out of each other's folder.
    const QString folder = QDir(qEnvironmentVariable("LOMARIX_TEST_DIR"))
                               .filePath(QStringLiteral("Базы данных %1").arg(::getpid()));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The server opens the file in its own process, possibly under another account, so others need
    // access to the folder as well as the owner.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadOther | QFileDevice::WriteOther |
                                      QFileDevice::ExeOther);
    const QString named = folder + QStringLiteral("/Лoмарикс база.fdb");
    m_db.Disconnect();
    // Copied while m_db is closed, so this connection is not changing the file meanwhile.
    // QFile::copy returns false if the target already exists.
    ASSERT_TRUE(QFile::copy(m_path, named));
    m_files << named;

    // Host with path, host with port, URL and bare path must all reach a database; the non-ASCII
    // name is tried both bare and with a host.
    for (const QString& name :
         {QStringLiteral("localhost:") + m_path, QStringLiteral("localhost/3050:") + m_path,
          QStringLiteral("inet://localhost/") + m_path, named, QStringLiteral("localhost:") + named}) {
        Connect(name);
        EXPECT_TRUE(m_db.Connected()) << name.toStdString();
        m_db.Disconnect();
    }
    QDir(folder).removeRecursively();
}

TEST_F(ConnectionTest, FailuresCarryTheEngineMessageAndTheNextConnectionWorks)
{
    const QString missing =
        QDir(qEnvironmentVariable("LOMARIX_TEST_DIR")).filePath(QStringLiteral("missing.fdb"));
    // The expected text is a fragment of the engine's message, not the whole of it. The last case
    // relies on nothing listening on port 3999 of the test machine.
    const struct
    {
        const char* name;
        QString file, login, password;
        const char* expected;
    } cases[] = {
        {"wrong password", m_path, testdb::AdminUser(), QStringLiteral("wrong"),
         "Your user name and password"},
        {"unknown login", m_path, QStringLiteral("NOBODY"), QStringLiteral("x"),
         "Your user name and password"},
        // A plain path must not be opened in-process, where no password is checked (as root it could be).
        {"plain path, empty password", m_path, testdb::AdminUser(), QString(), "Your user name and password"},
        {"missing file", missing, testdb::AdminUser(), testdb::AdminPassword(), "missing.fdb"},
        {"no server there", QStringLiteral("localhost/3999:") + m_path, testdb::AdminUser(),
         testdb::AdminPassword(), "Unable to complete network request"},
    };
    for (const auto& c : cases) {
        try {
            OpenConnection(m_db, c.file, c.login, c.password);
            // ADD_FAILURE records the error and goes on, so the remaining cases still run; FAIL
            // would leave the test here.
            ADD_FAILURE() << c.name << ": connected";
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.expected))) << c.name << ": " << e.what();
            EXPECT_NE(e.EngineCode(), 0) << c.name;
        }
        EXPECT_FALSE(m_db.Connected()) << c.name;
        // A good connection after each refusal shows that nothing of the failed attempt, such as
        // its login or file name, sticks to m_db.
        Connect(m_path);
        EXPECT_TRUE(m_db.Connected()) << c.name;
    }
}

// A server that takes the connection and never answers, and one that never even takes it: the attach
// gives up with the client's message after the connect timeout, not after the client's default wait
// of three minutes.
TEST_F(ConnectionTest, AServerThatDoesNotAnswerIsGivenUp)
{
    for (const DeafListener::Mode mode : {DeafListener::Accepting, DeafListener::NeverAccepting}) {
        DeafListener deaf(mode);
        QElapsedTimer waited;
        waited.start();
        try {
            OpenConnection(m_db, QStringLiteral("localhost/%1:%2").arg(deaf.Port()).arg(m_path),
                           testdb::AdminUser(), testdb::AdminPassword());
            ADD_FAILURE() << "connected, mode " << mode;
        } catch (const DatabaseError& e) {
            // The assertion below gives only an upper bound, so the real waiting time is printed
            // for the log.
            std::printf("mode %d: gave up after %lld ms: %s\n", int(mode), waited.elapsed(), e.what());
            EXPECT_NE(e.EngineCode(), 0) << e.what();
        }
        // 60000 ms is a third of the three-minute default: falling back to that default fails
        // here, while a slow machine still has room.
        EXPECT_LT(waited.elapsed(), 60000) << "mode " << mode;
        EXPECT_FALSE(m_db.Connected());
    }
    Connect(m_path);
    EXPECT_TRUE(m_db.Connected());
}

// The commonest refusals, as the engine really reports them, get their Russian sentence; others none.
TEST_F(ConnectionTest, CommonRefusalsAreExplainedInRussian)
{
    const QString duplicate =
        QStringLiteral("Пользователь с таким паролем уже есть в базе данных, возможно среди отключённых.");
    const QString noServer = QStringLiteral(
        "Нет связи с сервером базы данных: он не отвечает, остановлен или недоступен по сети.");
    const QString login =
        QStringLiteral("Сервер базы данных не принял логин или пароль, заданные в настройках.");
    // Exec commits this row, so the first case below, inserting 'k' again, breaks the key.
    Exec(QStringLiteral("insert into OPERATOR (ID) values ('k')"));
    const struct
    {
        const char* name;
        // Wrapped in a function so that the failing call runs inside the try block of the loop,
        // not while the table is being built.
        std::function<void()> fail;
        QString hint;
    } cases[] = {
        {"a taken key", [&] { Exec(QStringLiteral("insert into OPERATOR (ID) values ('k')")); }, duplicate},
        {"a wrong password",
         [&] { OpenConnection(m_db, m_path, testdb::AdminUser(), QStringLiteral("wrong")); }, login},
        {"no server there",
         [&] {
             OpenConnection(m_db, QStringLiteral("localhost/3999:") + m_path, testdb::AdminUser(),
                            testdb::AdminPassword());
         },
         noServer},
        {"a statement error", [&] { Exec(QStringLiteral("select NOPE from OPERATOR")); }, QString()},
        {"a missing file", [&] { Connect(m_path + QStringLiteral(".missing")); },
         QStringLiteral("Сервер не нашёл файл базы данных или не может его открыть.")},
    };
    for (const auto& c : cases) {
        try {
            c.fail();
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const DatabaseError& e) {
            // A null and an empty QString compare equal, so the cases with QString() accept either
            // as "no hint".
            EXPECT_EQ(ErrorHint(e), c.hint) << c.name << ": " << e.what();
            EXPECT_FALSE(e.EngineCodes().empty()) << c.name;
        }
    }
    // ErrorHint takes other exceptions too, and has nothing to say about them.
    EXPECT_EQ(ErrorHint(std::runtime_error("not from the engine")), QString());
}

// 'ß' has no place in Windows-1251. It is appended to the correct password on purpose: if it were
// silently dropped, the login would succeed. Comparing the full message tells this refusal apart
// from the server's own complaint about a wrong password.
TEST_F(ConnectionTest, LoginTextOutsideWindows1251IsRefusedBeforeItIsSent)
{
    try {
        OpenConnection(m_db, m_path, testdb::AdminUser(), testdb::AdminPassword() + QStringLiteral("ß"));
        FAIL() << "connected";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Логин или пароль содержит символы, которые нельзя передать серверу."));
    }
    EXPECT_FALSE(m_db.Connected());
    Connect(m_path);
    EXPECT_TRUE(m_db.Connected());
}

TEST_F(ConnectionTest, DisconnectCommitsAndAFailedStatementLeavesEarlierWorkToTheNextConnect)
{
    Connect(m_path);
    m_query.SetSQL(QStringLiteral("insert into OPERATOR (ID, SHORTNAME) values (?, ?)"));
    m_query.SetParam(0, QStringLiteral("1"));
    m_query.SetParam(1, QStringLiteral("first"));
    m_query.ExecSQL();
    // Only parameter 1 is replaced. Parameter 0 keeps "1" from the first run, and that is what
    // makes the second insert a duplicate key.
    m_query.SetParam(1, QStringLiteral("duplicate key"));
    EXPECT_THROW(m_query.ExecSQL(), DatabaseError);
    EXPECT_TRUE(m_db.Connected()); // the failed operation leaves it open...
    Connect(m_path);               // ...and the next one disconnects first, which commits
    m_db.Disconnect();
    // Exactly one row: the failed insert left nothing behind and did not undo the one before it.
    EXPECT_EQ(testdb::IsqlColumn(m_path, QStringLiteral("select SHORTNAME from OPERATOR")),
              QList<QByteArray>{"first"});
}

// The counts build on each other, as each Exec commits. With 'a' and 'b' stored, the update of 'a'
// gives 1, of 'zz' 0, and the one without a condition 2; deleting 'b' gives 1, then 0 as it is
// gone. Matching no row is a count of 0, not an error.
TEST_F(ConnectionTest, RowsAffectedCountsUpdatesAndDeletes)
{
    EXPECT_EQ(Exec(QStringLiteral("insert into OPERATOR (ID) values (?)"), {QStringLiteral("a")}), 1);
    Exec(QStringLiteral("insert into OPERATOR (ID) values (?)"), {QStringLiteral("b")});
    EXPECT_EQ(Exec(QStringLiteral("update OPERATOR set ISVALID = 1 where ID = ?"), {QStringLiteral("a")}), 1);
    EXPECT_EQ(Exec(QStringLiteral("update OPERATOR set ISVALID = 1 where ID = ?"), {QStringLiteral("zz")}),
              0);
    EXPECT_EQ(Exec(QStringLiteral("update OPERATOR set ISVALID = 0")), 2);
    EXPECT_EQ(Exec(QStringLiteral("delete from OPERATOR where ID = ?"), {QStringLiteral("b")}), 1);
    EXPECT_EQ(Exec(QStringLiteral("delete from OPERATOR where ID = ?"), {QStringLiteral("b")}), 0);
}

TEST_F(ConnectionTest, StatementErrorsComeFromTheEngine)
{
    Connect(m_path);
    const struct
    {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"select NOPE from OPERATOR", "Column unknown"},
        {"selec 1 from rdb$database", "Token unknown"},
        {"insert into OPERATOR (ID) values (NULL)", "validation error"},
    };
    for (const auto& c : cases) {
        // Stands outside the try block, so faulty SQL must not throw here but at ExecSQL. The same
        // query object is reused after each failure without reconnecting.
        m_query.SetSQL(QString::fromUtf8(c.sql));
        try {
            m_query.ExecSQL();
            ADD_FAILURE() << c.sql;
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.expected))) << e.what();
        }
    }
    m_query.SetSQL(QStringLiteral("update OPERATOR set ISVALID = 1"));
    EXPECT_THROW(m_query.Open(), std::logic_error); // returns no rows: the caller's mistake
}

class TextRoundTrip : public ConnectionTest, public ::testing::WithParamInterface<testdb::Flavour>
{
protected:
    // Replaces the plain database of the base fixture with one of the flavour under test; Connect
    // and Exec work on it unchanged.
    void SetUpDatabase() override { m_path = MakeDatabase(GetParam()); }
};

TEST_P(TextRoundTrip, TextIsStoredAsWindows1251BytesAndReadBackIdentically)
{
    // The apostrophe and the embedded SQL must arrive as plain data, which holds because values
    // are bound and not pasted into the statement. The padded value checks that outer blanks
    // survive, and the last one is a null string.
    const QStringList values{
        QStringLiteral("Ёлкина Анна"),
        QStringLiteral("O'Brien"),
        QStringLiteral("x'); delete from OPERATOR; --"),
        QStringLiteral("  padded  "),
        QStringLiteral("№€ёЁ"),
        QString(),
    };
    // The index serves as the key and is stored as text, yet "order by ID" returns the rows in
    // list order because the keys are single digits. From eleven values on, "10" would sort before
    // "2" and the comparisons below would go wrong.
    for (int i = 0; i < values.size(); ++i)
        Exec(QStringLiteral("insert into OPERATOR (ID, FULLNAME) values (?, ?)"),
             {QString::number(i), values[i]});

    // Reads the stored bytes without the query class, so that two errors cancelling out in writing
    // and reading would still show.
    const QList<QByteArray> stored =
        testdb::IsqlColumn(m_path, QStringLiteral("select FULLNAME from OPERATOR order by ID"));
    ASSERT_EQ(stored.size(), values.size());
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(stored[i], text::ToAnsi(values[i])) << i;

    Connect(m_path);
    m_query.SetSQL(QStringLiteral("select ID, FULLNAME from OPERATOR order by ID"));
    m_query.Open();
    // The names are deliberately in another case than in the statement: the lookup must ignore
    // case.
    const int id = m_query.FieldIndex(u"id"), full = m_query.FieldIndex(u"FullName");
    QStringList read;
    for (; !m_query.Eof(); m_query.Next()) {
        // A view, not a copy, so it is used up before Next moves to another row.
        const QByteArrayView key = text::Trim(m_query.AsBytes(id));
        read << text::FromAnsi(m_query.AsBytes(full));
        // The row's text has just been appended, so size() - 1 is the index of this row and must
        // equal its key.
        EXPECT_EQ(key.toInt(), read.size() - 1);
    }
    EXPECT_EQ(read, values);
}

// Runs the round trip once for each entry of AllFlavours; FlavourName supplies the suffix of the
// test name.
INSTANTIATE_TEST_SUITE_P(Flavours, TextRoundTrip, ::testing::ValuesIn(testdb::AllFlavours),
                         testdb::FlavourName);

TEST_F(ConnectionTest, NullsAndIntegersAreBound)
{
    Connect(m_path);
    m_query.SetSQL(
        QStringLiteral("insert into OPERATOR (ID, SHORTNAME, POSTOFFICEID, ISVALID) values (?, ?, ?, ?)"));
    m_query.SetParam(0, QStringLiteral("k"));
    m_query.SetParamNull(1);
    m_query.SetParamNull(2);
    m_query.SetParam(3, -7);
    m_query.ExecSQL();
    m_query.SetSQL(QStringLiteral("select SHORTNAME, POSTOFFICEID, ISVALID from OPERATOR"));
    m_query.Open();
    ASSERT_FALSE(m_query.Eof());
    EXPECT_TRUE(m_query.IsNull(0));
    EXPECT_TRUE(m_query.AsBytes(0).isEmpty());
    // A NULL integer reads as 0, just as NULL text reads as empty, so only IsNull tells a missing
    // value from a real zero.
    EXPECT_EQ(m_query.AsInteger(1), 0);
    EXPECT_EQ(m_query.AsInteger(2), -7);
    m_query.Next();
    EXPECT_TRUE(m_query.Eof());
}

// 21 letters must be refused, not cut to fit, and 20 must be stored whole. The letter 'я' is the
// single byte 0xFF in Windows-1251, hence twenty such bytes at the end.
TEST_F(ConnectionTest, TextLongerThanTheColumnIsRefusedByTheServer)
{
    try {
        Exec(QStringLiteral("insert into OPERATOR (ID, SHORTNAME) values (?, ?)"),
             {QStringLiteral("k"), QString(21, u'я')});
        FAIL() << "stored";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("truncation"))) << e.what();
    }
    // Exec threw before its own Disconnect. Closing here commits whatever is pending, so the empty
    // result below means that no row was stored, not that one was still uncommitted.
    m_db.Disconnect();
    EXPECT_TRUE(testdb::IsqlColumn(m_path, QStringLiteral("select ID from OPERATOR")).isEmpty());
    Exec(QStringLiteral("insert into OPERATOR (ID, SHORTNAME) values (?, ?)"),
         {QStringLiteral("k"), QString(20, u'я')});
    EXPECT_EQ(testdb::IsqlColumn(m_path, QStringLiteral("select SHORTNAME from OPERATOR")),
              QList<QByteArray>{QByteArray(20, '\xFF')});
}

// The dialect belongs to the Database object and can go down on connecting: 3 becomes 1 with the
// older file, and going back to m_path, where a new object reports 3, leaves it at 1.
TEST_F(ConnectionTest, DialectIsLoweredByAnOlderDatabaseAndStaysLowered)
{
    const QString old = QDir(qEnvironmentVariable("LOMARIX_TEST_DIR"))
                            .filePath(QStringLiteral("dialect1-%1.fdb").arg(::getpid()));
    m_files << old;
    // The dialect has to be set before CREATE DATABASE, because the new file takes it from the
    // session that creates it.
    testdb::Isql(QString(), "SET SQL DIALECT 1;\nCREATE DATABASE 'localhost:" + old.toUtf8() + "';\n");
    Connect(old);
    EXPECT_EQ(m_db.SQLDialect(), 1);
    // rdb$database holds exactly one row, so the count is 1 whatever else the file contains.
    m_query.SetSQL(QStringLiteral("select count(*) from rdb$database"));
    m_query.Open();
    EXPECT_EQ(m_query.AsInteger(0), 1);
    Connect(m_path);
    EXPECT_EQ(m_db.SQLDialect(), 1);
}

} // namespace
