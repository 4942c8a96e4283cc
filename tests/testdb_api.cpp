/*
 * Runs isql-style scripts and one-column selects straight through the Firebird client API, without
 * starting isql. RunScript cuts the text into statements with SplitScript, then passes them in
 * order to a Session, which holds one attachment, one transaction and the status vector.
 * Transactions start on demand in Begin and stay open until a commit, a rollback or the end of the
 * session. Errors become test failures in Check, whose false result travels back up and stops the
 * script; SelectColumn uses the same Session to fetch rows.
 */
#include "testdb_api.h"

#include <QRegularExpression>

#include <ibase.h>

#include <memory>
#include <vector>

#ifdef _WIN32
#include "fbclientloader.h"

#include <windows.h>
#endif

#include <gtest/gtest.h>

namespace testdb::api {
namespace {

// The fixture's calls are the connection layer's, but for this one: on Windows, where core defines
// the client's functions over the library it loads when it runs, it is taken from that library.
ISC_STATUS ExecuteImmediate(ISC_STATUS* status, isc_db_handle* db, isc_tr_handle* tr, const QByteArray& sql,
                            int dialect)
{
#ifdef _WIN32
    static const auto call =
        reinterpret_cast<decltype(&::isc_dsql_execute_immediate)>(reinterpret_cast<void*>(::GetProcAddress(
            ::GetModuleHandleW(fbclient::LoadedPath().c_str()), "isc_dsql_execute_immediate")));
    if (!call) {
        ADD_FAILURE() << "the client library has no isc_dsql_execute_immediate";
        // A status vector as the client would fill it, an error code and an end mark, so Check
        // treats this as a failed call.
        return status[0] = 1, status[1] = isc_unavailable, status[2] = isc_arg_end, status[1];
    }
#else
    const auto call = &::isc_dsql_execute_immediate;
#endif
    // A length of 0 tells the client that the SQL is null-terminated, which QByteArray's data is.
    return call(status, db, tr, 0, sql.constData(), static_cast<unsigned short>(dialect), nullptr);
}

const QRegularExpression::PatternOption Ci = QRegularExpression::CaseInsensitiveOption;

// Where the quoted text or comment that starts at `i` ends (the index after it), or `i` when none does.
qsizetype SkipQuotedOrComment(const QByteArray& s, qsizetype i)
{
    const char c = s[i];
    if (c == '\'' || c == '"') {
        for (qsizetype j = i + 1; j < s.size(); ++j) {
            // A quote followed by another is not the end: in 'a''b' the pair at 2 and 3 is stepped
            // over and the quote at 5 ends the text, giving 6.
            if (s[j] == c && !(j + 1 < s.size() && s[j + 1] == c))
                return j + 1;
            if (s[j] == c)
                ++j; // a doubled quote stands for itself
        }
        return s.size();
    }
    if (s.mid(i, 2) == "--") {
        const qsizetype end = s.indexOf('\n', i);
        return end < 0 ? s.size() : end + 1;
    }
    if (s.mid(i, 2) == "/*") {
        const qsizetype end = s.indexOf("*/", i + 2);
        return end < 0 ? s.size() : end + 2;
    }
    return i;
}

// True for isql's own commands that change nothing on the server and say nothing to these scripts.
bool IsListingCommand(const QByteArray& s)
{
    static const QRegularExpression re(
        QStringLiteral("^SET\\s+(LIST|HEADING|COUNT|ECHO|BAIL|AUTODDL|WARNINGS|STATS|PLAN|TIME)\\b"), Ci);
    return re.match(QString::fromLatin1(s)).hasMatch();
}

// The text without its comments; quoted text is kept whole.
QByteArray WithoutComments(const QByteArray& s)
{
    QByteArray out;
    for (qsizetype i = 0; i < s.size();) {
        const qsizetype next = SkipQuotedOrComment(s, i);
        if (next == i)
            out += s[i++];
        else {
            if (s[i] == '\'' || s[i] == '"')
                out += s.mid(i, next - i);
            else
                out += ' ';
            i = next;
        }
    }
    return out.trimmed();
}

} // namespace

QList<Statement> SplitScript(const QByteArray& script)
{
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"), Ci);
    static const QRegularExpression setDialect(QStringLiteral("^SET\\s+SQL\\s+DIALECT\\s+(\\d)$"), Ci);
    QList<Statement> out;
    QByteArray term = ";";
    // 0 means the script has set no dialect; Session then falls back to the attachment's dialect,
    // or to 3 when creating a database.
    int dialect = 0;
    qsizetype start = 0;
    // i may equal the size, so that text after the last terminator still becomes a statement.
    for (qsizetype i = 0; i <= script.size();) {
        const bool atEnd = i == script.size();
        // A terminator inside quotes or a comment does not end the statement.
        if (!atEnd && SkipQuotedOrComment(script, i) != i) {
            i = SkipQuotedOrComment(script, i);
            continue;
        }
        if (!atEnd && script.mid(i, term.size()) != term) {
            ++i;
            continue;
        }
        const QByteArray text = script.mid(start, i - start).trimmed();
        i += atEnd ? 1 : term.size();
        start = i;
        // With comments gone, the patterns anchored at the start match even when a comment
        // precedes the statement.
        const QByteArray bare = WithoutComments(text);
        const QString latin = QString::fromLatin1(bare);
        if (latin.isEmpty() || IsListingCommand(bare))
            continue;
        // "SET TERM ^;" is cut at the old terminator, which leaves "SET TERM ^" here, and ^ ends
        // the statements from then on. "SET TERM ;^" switches back the same way.
        if (const auto m = setTerm.match(latin); m.hasMatch())
            term = m.captured(1).toLatin1();
        else if (const auto d = setDialect.match(latin); d.hasMatch())
            dialect = d.captured(1).toInt();
        else
            out.append({bare, dialect});
    }
    return out;
}

namespace {

// One attachment and its one transaction, with the status vector every call reports into. Closed
// (rolled back when still open, detached) at the end of its scope.
class Session
{
public:
    Session(const QString& user, const QString& password)
        : m_user(user.toUtf8()), m_password(password.toUtf8())
    {
    }
    ~Session() { Close(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool Attach(const QString& database);
    bool Create(const QByteArray& statement, int dialect);
    bool Execute(const QByteArray& sql, int dialect);
    bool Commit();
    bool Rollback();
    QList<QByteArray> Column(const QByteArray& select, bool* ok);
    void Close();
    bool Attached() const { return m_db != 0; }

private:
    bool Begin();
    bool Check(const char* what, const QByteArray& sql = {});
    int Dialect(int asked) const { return asked ? asked : m_dialect; }
    void ReadDialect();

    QByteArray m_user, m_password;
    ISC_STATUS_ARRAY m_status{};
    isc_db_handle m_db = 0;
    isc_tr_handle m_tr = 0;
    int m_dialect = 3;
};

bool Session::Check(const char* what, const QByteArray& sql)
{
    // The vector reports an error when it starts with 1 and a nonzero code; a warning alone
    // passes.
    if (m_status[0] != 1 || m_status[1] == 0)
        return true;
    std::string message;
    char line[1024];
    const ISC_STATUS* p = m_status;
    while (fb_interpret(line, sizeof line, &p) > 0)
        message += std::string("\n  ") + line;
    ADD_FAILURE() << what << " failed:" << message << (sql.isEmpty() ? "" : "\nstatement:\n")
                  << sql.toStdString();
    return false;
}

bool Session::Attach(const QString& database)
{
    // The parameter block is a version byte, then tag, length and bytes for each value: user ab
    // adds the tag, 2, a, b. The length is one byte, so a value may have 255 bytes at most.
    QByteArray dpb(1, char(isc_dpb_version1));
    for (const auto& [tag, value] : {std::pair{isc_dpb_user_name, m_user}, {isc_dpb_password, m_password}})
        dpb += char(tag) + QByteArray(1, char(value.size())) + value;
    const QByteArray name = "localhost:" + database.toUtf8();
    isc_attach_database(m_status, 0, name.constData(), &m_db, static_cast<short>(dpb.size()),
                        dpb.constData());
    if (!Check("attaching", name))
        return false;
    ReadDialect();
    return true;
}

void Session::ReadDialect()
{
    const char items[] = {isc_info_db_sql_dialect, isc_info_end};
    char res[32] = {};
    isc_database_info(m_status, &m_db, sizeof items, items, sizeof res, res);
    // The reply is the item, a two-byte length with the low byte first, and the value: 4, 0, 3, 0,
    // 0, 0 after the item reads as length 4 and dialect 3. On failure m_dialect stays as it was.
    if (Check("isc_database_info") && res[0] == isc_info_db_sql_dialect)
        m_dialect = std::min(3, int(isc_vax_integer(res + 3, short(isc_vax_integer(res + 1, 2)))));
}

// CREATE DATABASE 'file' …: run with no attachment, the login put in after the file's name. The
// client attaches to the new database.
bool Session::Create(const QByteArray& statement, int dialect)
{
    const qsizetype open = statement.indexOf('\'');
    // The index after the closing quote, so the login goes between the file name and the remaining
    // clauses. Without a quote both are -1 and the check below rejects the statement.
    const qsizetype close = open < 0 ? -1 : SkipQuotedOrComment(statement, open);
    if (close <= open) {
        ADD_FAILURE() << "CREATE DATABASE without a quoted file name: " << statement.toStdString();
        return false;
    }
    auto quoted = [](QByteArray v) { return "'" + v.replace('\'', "''") + "'"; };
    const QByteArray sql = statement.left(close) + " USER " + quoted(m_user) + " PASSWORD " +
                           quoted(m_password) + statement.mid(close);
    m_dialect = dialect ? dialect : 3;
    ExecuteImmediate(m_status, &m_db, &m_tr, sql, m_dialect);
    // Reports the statement as given rather than sql, which contains the password.
    return Check("CREATE DATABASE", statement);
}

bool Session::Begin()
{
    if (m_tr)
        return true;
    isc_start_transaction(m_status, &m_tr, 1, &m_db, 0, nullptr);
    return Check("starting a transaction");
}

bool Session::Execute(const QByteArray& sql, int dialect)
{
    static const QRegularExpression ddl(
        QStringLiteral("^(CREATE|ALTER|DROP|RECREATE|GRANT|REVOKE|COMMENT|DECLARE)\\b"), Ci);
    if (!Begin())
        return false;
    ExecuteImmediate(m_status, &m_db, &m_tr, sql, Dialect(dialect));
    if (!Check("the statement", sql))
        return false;
    // Definitions are committed at once, as isql does by default, so later statements can use the
    // new tables. Other statements wait in the open transaction.
    return !ddl.match(QString::fromLatin1(sql)).hasMatch() || Commit();
}

bool Session::Commit()
{
    if (!m_tr)
        return true;
    isc_commit_transaction(m_status, &m_tr);
    return Check("COMMIT");
}

bool Session::Rollback()
{
    if (!m_tr)
        return true;
    isc_rollback_transaction(m_status, &m_tr);
    return Check("ROLLBACK");
}

void Session::Close()
{
    // The transaction goes first, because a detach is refused while one is open. With the handles
    // zeroed, a second Close does nothing and Create can attach anew.
    ISC_STATUS_ARRAY ignored;
    if (m_tr)
        isc_rollback_transaction(ignored, &m_tr);
    if (m_db)
        isc_detach_database(ignored, &m_db);
    m_tr = 0;
    m_db = 0;
}

// The select's one text column, fetched row by row.
QList<QByteArray> Session::Column(const QByteArray& select, bool* ok)
{
    *ok = false;
    QList<QByteArray> values;
    // Zero-filled, so sqld stays 0 if the prepare fails and the fetching branch is skipped.
    std::vector<char> da(XSQLDA_LENGTH(1));
    auto* out = reinterpret_cast<XSQLDA*>(da.data());
    out->version = SQLDA_VERSION1;
    out->sqln = 1;
    isc_stmt_handle stmt = 0;
    if (!Begin())
        return values;
    isc_dsql_allocate_statement(m_status, &m_db, &stmt);
    if (!Check("allocating a statement"))
        return values;
    isc_dsql_prepare(m_status, &m_tr, &stmt, 0, select.constData(), static_cast<unsigned short>(m_dialect),
                     out);
    XSQLVAR& v = out->sqlvar[0];
    // The lowest bit marks a nullable column: SQL_VARYING is 448 and arrives as 449 when NULL is
    // allowed.
    const int type = v.sqltype & ~1;
    if (Check("preparing", select) && (out->sqld != 1 || (type != SQL_TEXT && type != SQL_VARYING)))
        ADD_FAILURE() << "not a select of one text column: " << select.toStdString();
    else if (out->sqld == 1) {
        std::vector<char> data(v.sqllen + 2);
        short null = 0;
        v.sqldata = data.data();
        v.sqlind = &null;
        isc_dsql_execute(m_status, &m_tr, &stmt, 1, nullptr);
        ISC_STATUS fetched = Check("executing", select) ? 0 : 1;
        // isc_dsql_fetch returns 0 for a row and 100 after the last one; other values are errors.
        while (fetched == 0 && (fetched = isc_dsql_fetch(m_status, &stmt, 1, out)) == 0) {
            // A VARCHAR ab arrives as a two-byte count of 2, then a, b. A CHAR has no count and is
            // taken at its full length, trailing blanks included.
            const char* p = data.data() + (type == SQL_VARYING ? 2 : 0);
            const int size = type == SQL_VARYING ? *reinterpret_cast<const short*>(data.data()) : v.sqllen;
            values << (null < 0 ? QByteArray() : QByteArray(p, size));
        }
        *ok = fetched == 100 || Check("fetching", select);
    }
    ISC_STATUS_ARRAY ignored;
    isc_dsql_free_statement(ignored, &stmt, DSQL_drop);
    return values;
}

} // namespace

void RunScript(const QString& user, const QString& password, const QString& database,
               const QByteArray& script)
{
    static const QRegularExpression create(QStringLiteral("^CREATE\\s+(DATABASE|SCHEMA)\\b"), Ci);
    static const QRegularExpression commit(QStringLiteral("^COMMIT(\\s+WORK)?$"), Ci);
    static const QRegularExpression rollback(QStringLiteral("^ROLLBACK(\\s+WORK)?$"), Ci);
    Session s(user, password);
    if (!database.isEmpty() && !s.Attach(database))
        return;
    for (const Statement& st : SplitScript(script)) {
        const QString latin = QString::fromLatin1(st.sql);
        bool ok = true;
        // Tested ahead of Attached() because creating needs no attachment. Work on the previous
        // database is committed and the session closed before the new file is made.
        if (create.match(latin).hasMatch())
            ok = s.Commit() && (s.Close(), s.Create(st.sql, st.dialect));
        else if (!s.Attached()) {
            ADD_FAILURE() << "a statement with no database: " << st.sql.toStdString();
            ok = false;
        } else if (commit.match(latin).hasMatch())
            ok = s.Commit();
        else if (rollback.match(latin).hasMatch())
            ok = s.Rollback();
        else
            ok = s.Execute(st.sql, st.dialect);
        // The session's destructor then rolls back what was not yet committed.
        if (!ok)
            return; // as isql -b: the rest of the script is not run
    }
    s.Commit();
}

QList<QByteArray> SelectColumn(const QString& user, const QString& password, const QString& database,
                               const QByteArray& select)
{
    Session s(user, password);
    bool ok = false;
    QList<QByteArray> values;
    if (s.Attach(database))
        values = s.Column(select, &ok);
    s.Commit();
    return values;
}

} // namespace testdb::api
