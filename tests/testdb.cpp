/*
 * Builds throwaway Firebird databases for tests, runs SQL on them and reads back the stored bytes.
 * DatabaseTest ties this together: SetUp checks the environment before the fixture's own set-up,
 * MakeDatabase copies a per-flavour template and notes the path, and TearDown deletes the noted
 * files. Scripts go through Isql, which either starts isql-fb or hands over to the client library,
 * and IsqlColumn turns the output of both routes into the same list of values. Templates are
 * shared by the tests of one process and removed when it exits.
 */
#include "testdb.h"

#include "ansitext.h"
#include "testdb_api.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace testdb {
namespace {

QString Env(const char* name)
{
    return qEnvironmentVariable(name);
}

QString Dir()
{
    return Env("LOMARIX_TEST_DIR");
}

QString UniqueName(const QString& stem)
{
    static std::atomic<int> counter{0};
    // The process id keeps test processes running side by side apart, and the counter does the
    // same for calls within one process: stem none in process 812 gives none-812-1.fdb, then
    // none-812-2.fdb.
    return QStringLiteral("%1/%2-%3-%4.fdb").arg(Dir(), stem).arg(::getpid()).arg(++counter);
}

QByteArray Schema(const Flavour& f)
{
    QFile file(QStringLiteral(LOMARIX_SCHEMA_FILE));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read the schema " << LOMARIX_SCHEMA_FILE;
    QByteArray schema = file.readAll();
    if (f.charKey) {
        const QByteArray key = "ID            VARCHAR(20) NOT NULL";
        // replace() does nothing when the text is not found, so without this check a changed
        // schema would quietly give the CHAR flavour a VARCHAR key.
        if (!schema.contains(key))
            ADD_FAILURE() << "the schema no longer declares the key as the CHAR flavour expects: "
                          << key.constData();
        schema.replace(key, "ID            CHAR(20) NOT NULL");
    }
    return schema;
}

struct Templates
{
    // Flavour name to template path. The one instance is a function's static, so the destructor
    // runs at normal process exit.
    QMap<QString, QString> files;
    ~Templates()
    {
        for (const QString& f : std::as_const(files))
            QFile::remove(f);
    }
};

Templates& TemplateFiles()
{
    static Templates t;
    return t;
}

// isql on Linux, the server's own client and so an independent reader of what the program wrote;
// the client library on Windows, where a test under Wine cannot read a Linux program's output.
// LOMARIX_TEST_FIXTURE=api takes the Windows route on Linux too.
bool ThroughClientLibrary()
{
#ifdef _WIN32
    return true;
#else
    static const bool api = Env("LOMARIX_TEST_FIXTURE") == u"api";
    return api;
#endif
}

} // namespace

bool Available()
{
    return !AdminUser().isEmpty() && !Dir().isEmpty() && QDir(Dir()).exists();
}

QString AdminUser()
{
    return Env("LOMARIX_TEST_FB_USER");
}

QString AdminPassword()
{
    return Env("LOMARIX_TEST_FB_PASSWORD");
}

QByteArray Isql(const QString& database, const QByteArray& script)
{
    if (ThroughClientLibrary()) {
        api::RunScript(AdminUser(), AdminPassword(), database, script);
        return {};
    }
    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), AdminUser());
    env.insert(QStringLiteral("ISC_PASSWORD"), AdminPassword());
    isql.setProcessEnvironment(env);
    // From a file: isql drops bytes above 127 that come through its standard input.
    QTemporaryFile file;
    // Flushed because isql opens the file by name and would miss bytes still in this process's
    // buffer.
    if (!file.open() || file.write(script) != script.size() || !file.flush()) {
        ADD_FAILURE() << "cannot write the isql script";
        return {};
    }
    // -b makes isql stop at the first error. With no database given, the script has to create or
    // connect to one itself.
    QStringList args{QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"), file.fileName()};
    if (!database.isEmpty())
        args << QStringLiteral("localhost:") + database;
    isql.start(QStringLiteral("isql-fb"), args);
    if (!isql.waitForStarted()) {
        ADD_FAILURE() << "isql-fb did not start";
        return {};
    }
    isql.closeWriteChannel();
    if (!isql.waitForFinished(120000)) {
        isql.kill();
        isql.waitForFinished();
        ADD_FAILURE() << "isql did not finish in 120 s; script:\n" << script.toStdString();
        return {};
    }
    // Error output counts as a failure even when the exit code is 0.
    const QByteArray err = isql.readAllStandardError();
    if (isql.exitStatus() != QProcess::NormalExit)
        ADD_FAILURE() << "isql crashed; script:\n" << script.toStdString();
    else if (isql.exitCode() != 0 || !err.trimmed().isEmpty())
        ADD_FAILURE() << "isql failed with exit code " << isql.exitCode() << ": " << err.toStdString()
                      << "\nscript:\n"
                      << script.toStdString();
    return isql.readAllStandardOutput();
}

QString ManyUsersSql(int count)
{
    // The block contains semicolons, so the terminator is ^ while it is sent. A count of 3 adds
    // k0, k1 and k2; 0 adds none.
    return QStringLiteral(
               "SET TERM ^;\n"
               "EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN\n"
               "  WHILE (i < %1) DO BEGIN\n"
               "    INSERT INTO OPERATOR (ID, SHORTNAME, FULLNAME, POSTOFFICEID, ISVALID, INSTALL_SHELL,\n"
               "                          RUN_EXPLORER, RUN_WIN_SHELL)\n"
               "    VALUES ('k' || :i, 'User' || :i, 'Generated user number ' || :i, NULL, 1, 1, 1, 1);\n"
               "    i = i + 1;\n"
               "  END\n"
               "END^\n"
               "SET TERM ;^\n"
               "COMMIT;\n")
        .arg(count);
}

QList<QByteArray> IsqlColumn(const QString& database, const QString& select)
{
    // Each value is framed so that its bytes, blanks included, can be cut out of isql's listing.
    static const QRegularExpression re(QStringLiteral("^select\\s+(.*?)\\s+(from\\s.*)$"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    // The lazy first group ends at the first "from" that stands between blanks, so the selected
    // expression must not contain one. For "select ID from OPERATOR" the groups are "ID" and "from
    // OPERATOR".
    const auto m = re.match(select);
    EXPECT_TRUE(m.hasMatch()) << select.toStdString();
    const QString framed = QStringLiteral("select case when (%1) is null then 'N' else "
                                          "'V<' || (%1) || '>' end as R_ %2")
                               .arg(m.captured(1), m.captured(2));
    QList<QByteArray> lines;
    if (ThroughClientLibrary()) {
        // Given the R_ label that isql's list mode prints, so that one parser below serves both
        // routes.
        for (const QByteArray& v :
             api::SelectColumn(AdminUser(), AdminPassword(), database, text::ToAnsi(framed)))
            lines << "R_ " + v;
    } else {
        lines =
            Isql(database, text::ToAnsi(QStringLiteral("set list on;\n") + framed + QStringLiteral(";\n")))
                .split('\n');
    }
    QList<QByteArray> values;
    for (const QByteArray& line : std::as_const(lines)) {
        if (!line.startsWith("R_ "))
            continue;
        // Trimming removes padding outside the frame; blanks inside it stay. V<ab  > has 7
        // characters, and mid(2, 4) gives ab with its two blanks.
        const QByteArray rest = line.mid(3).trimmed();
        if (rest == "N")
            values << QByteArray();
        else if (rest.startsWith("V<") && rest.endsWith('>')) {
            QByteArray v = rest.mid(2, rest.size() - 3);
            // Null stands for SQL NULL in the result, so an empty string has to come back as empty
            // but not null.
            values << (v.isNull() ? QByteArray("") : v);
        }
    }
    return values;
}

QList<QByteArray> StoredKeys(const QString& database)
{
    return IsqlColumn(database, QStringLiteral("select ID from OPERATOR order by ID"));
}

QList<QByteArray> StoredUsers(const QString& database)
{
    // One NULL operand makes the whole || result NULL, so the nullable columns are coalesced to
    // keep the rest of the row visible.
    return IsqlColumn(database, QStringLiteral("select ID || '|' || coalesce(SHORTNAME, '') || '|' || "
                                               "coalesce(FULLNAME, '') || '|' || coalesce(ISVALID, '') "
                                               "from OPERATOR order by ID"));
}

QByteArray CreationScript(const Flavour& f, const QString& path)
{
    // The dialect is set ahead of CREATE DATABASE because the new database takes the dialect in
    // force at that point.
    QByteArray script = f.dialect == 1 ? "SET SQL DIALECT 1;\n" : "";
    script += "CREATE DATABASE 'localhost:" + path.toUtf8() + "' DEFAULT CHARACTER SET " +
              QByteArray(f.charset) + ";\n";
    script += Schema(f);
    script += "\nCOMMIT;\n";
    return script;
}

namespace {

QString CreateWithIsql(const Flavour& f, const QString& path)
{
    Isql(QString(), CreationScript(f, path));
    return path;
}

} // namespace

QString CreateDatabase(const Flavour& f)
{
    // Made once per flavour by the server, then copied: far quicker than CREATE DATABASE per test.
    Templates& t = TemplateFiles();
    const QString name = QLatin1String(f.name);
    if (!t.files.contains(name))
        t.files.insert(name, CreateWithIsql(f, UniqueName(QStringLiteral("template-") + name)));
    const QString copy = UniqueName(name);
    if (!QFile::copy(t.files.value(name), copy)) {
        // The server's files are not readable to a user other than root: let it make this one too.
        return CreateWithIsql(f, copy);
    }
    // The copy belongs to the test's user, so a server running under another account needs the
    // read and write access granted here.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                    QFileDevice::WriteOther);
    return copy;
}

void DatabaseTest::SetUp()
{
    if (!Available()) {
        // What is missing, by name: the variables CONTRIBUTING.md says how to set.
        QStringList missing;
        if (AdminUser().isEmpty())
            missing << QStringLiteral("LOMARIX_TEST_FB_USER");
        if (Dir().isEmpty())
            missing << QStringLiteral("LOMARIX_TEST_DIR");
        else if (!QDir(Dir()).exists())
            missing << QStringLiteral("LOMARIX_TEST_DIR (%1 does not exist)").arg(Dir());
        const std::string why = "the database tests need " + missing.join(QStringLiteral(", ")).toStdString() +
                                " (and LOMARIX_TEST_FB_PASSWORD): run ./scripts/test, or see CONTRIBUTING.md";
        // FAIL and GTEST_SKIP both return from SetUp, so SetUpDatabase is not reached.
        if (Env("CI") == u"true")
            FAIL() << why;
        GTEST_SKIP() << why;
    }
    SetUpDatabase();
}

void DatabaseTest::TearDown()
{
    // GoogleTest calls TearDown after a skipped SetUp too, hence the check. The fixture's
    // tear-down comes before the files are removed, so it can still use the databases.
    if (Available())
        TearDownDatabase();
    for (const QString& f : std::as_const(m_files))
        QFile::remove(f);
}

QString DatabaseTest::MakeDatabase(const Flavour& flavour)
{
    QString path = CreateDatabase(flavour);
    m_files << path;
    return path;
}

void DatabaseTest::Run(const QString& database, const QString& sql)
{
    bool lossless = false;
    QByteArray bytes = text::ToAnsi(sql, &lossless);
    EXPECT_TRUE(lossless) << "test SQL must be Windows-1251 text";
    // COMMIT is appended on a new line, so sql must end its last statement with a terminator
    // itself.
    Isql(database, bytes + "\nCOMMIT;\n");
}

} // namespace testdb
