/*
 * Wraps the Firebird client calls for an attachment, a transaction and a query, and turns their
 * status vectors into DatabaseError. A Query adds itself to its Database and runs in that
 * database's default transaction, so a commit, rollback or detach can first close the queries.
 * Running a query starts the transaction when needed, prepares the statement once and lays out one
 * buffer, which each fetch overwrites. Open runs a select and reads its first row, Next reads
 * another, and ExecSQL runs a statement without opening a cursor.
 */
#include "connection.h"

#include "text.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Engine messages may carry file names (UTF-8 here) or object names (Windows-1251 bytes).
QString DecodeMessage(QByteArrayView bytes)
{
    // UTF-8 is tried first because it refuses malformed bytes, whereas Windows-1251 takes nearly
    // any; ASCII reads the same both ways.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(bytes);
    return utf8.hasError() ? text::FromAnsi(bytes) : s;
}

// An error is a 1 in the first element with a code other than 0 in the second; a vector that holds
// only warnings passes.
void Check(const ISC_STATUS* status, const char* where)
{
    if (status[0] == 1 && status[1] != 0)
        throw DatabaseError::FromStatus(status, where);
}

bool IsLostConnection(const ISC_STATUS* status)
{
    switch (status[1]) {
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_lost_db_connection:
    case isc_att_shutdown:
    case isc_shutdown:
    case isc_bad_db_handle:
        return true;
    default:
        return false;
    }
}

XSQLDA* AllocSqlda(int n)
{
    n = std::max(n, 1);
    auto* p = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
    if (!p)
        throw std::bad_alloc();
    p->version = SQLDA_VERSION1;
    p->sqln = static_cast<ISC_SHORT>(n);
    return p;
}

void AppendDpbItem(QByteArray& dpb, char item, const QByteArray& value, const char* what)
{
    // The length goes into one byte, hence the limit of 255: the value abc is written as the item,
    // 3, a, b, c.
    if (value.size() > 255)
        throw DatabaseError(QStringLiteral("The %1 is too long.").arg(QLatin1String(what)));
    dpb.append(item);
    dpb.append(static_cast<char>(value.size()));
    dpb.append(value);
}

constexpr const char* DisconnectWhere = "isc_detach_database";

} // namespace

// ---------------------------------------------------------------------------------------------------
// Errors

DatabaseError::DatabaseError(const QString& message, long gdsCode, int sqlCode, const char* where)
    : std::runtime_error(message.toStdString()), m_gdsCode(gdsCode), m_sqlCode(sqlCode), m_where(where)
{
}

DatabaseError DatabaseError::FromStatus(const ISC_STATUS* status, const char* where)
{
    QStringList lines;
    const ISC_STATUS* p = status;
    char buf[1024];
    // Each call renders one part of the vector and moves p on until it returns 0; status itself
    // stays at the start, for the codes read below.
    while (fb_interpret(buf, sizeof buf, &p) > 0)
        lines << DecodeMessage(QByteArrayView(buf, static_cast<qsizetype>(std::strlen(buf))));
    if (lines.isEmpty())
        lines << QStringLiteral("Unknown database error (%1)").arg(status[1]);
    return DatabaseError(lines.join(QLatin1Char('\n')), status[1], isc_sqlcode(status), where);
}

QString ErrorBoxText(const QStringList& messagesOuterFirst)
{
    QString text;
    // Runs from the innermost message outward and takes the first that says something: Save
    // failed, Lock conflict and an empty text give Lock conflict.
    for (auto it = messagesOuterFirst.crbegin(); it != messagesOuterFirst.crend(); ++it)
        if (!it->isEmpty()) {
            text = *it;
            break;
        }
    if (!text.isEmpty() && text.back().unicode() > u'.')
        text += u'.';
    return text;
}

QString ErrorMessage(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

namespace {

// Rethrows each nested exception in turn to reach the next, so the chain runs from the outermost
// in, the order ErrorBoxText expects. Something nested that is no std::exception gives an empty
// text, which is skipped there.
void CollectMessages(const std::exception& e, QStringList& chain)
{
    chain << ErrorMessage(e);
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        CollectMessages(inner, chain);
    } catch (...) {
        chain << QString();
    }
}

} // namespace

QString ErrorBoxText(const std::exception& e)
{
    QStringList chain;
    CollectMessages(e, chain);
    return ErrorBoxText(chain);
}

// ---------------------------------------------------------------------------------------------------
// Database

Database::Database() = default;

Database::~Database()
{
    try {
        Disconnect();
    } catch (...) {
        // A destructor never throws; the server drops the attachment when the process ends.
    }
}

QByteArray Database::BuildDpb() const
{
    QByteArray dpb;
    dpb.append(static_cast<char>(isc_dpb_version1));
    for (const QString& line : Params) {
        // Cut at the first equals sign only, so a password a=b arrives whole. With no sign in it,
        // the line is all name and the value is empty.
        const qsizetype eq = line.indexOf(u'=');
        const QString name = line.left(eq).trimmed().toLower();
        bool lossless = true;
        const QByteArray value =
            text::ToAnsi(eq < 0 ? QStringView() : QStringView(line).mid(eq + 1), &lossless);
        if (!lossless) // sent as '?', it would only fail the login with a misleading message
            throw DatabaseError(
                QStringLiteral("Логин или пароль содержит символы, которые нельзя передать серверу."));
        if (name == u"user_name")
            AppendDpbItem(dpb, isc_dpb_user_name, value, "user name");
        else if (name == u"password")
            AppendDpbItem(dpb, isc_dpb_password, value, "password");
        else
            throw DatabaseError(QStringLiteral("Unknown database parameter \"%1\".").arg(name));
    }
    // Never open the file in-process: an embedded attach would skip the login check.
    AppendDpbItem(dpb, isc_dpb_config, QByteArrayLiteral("Providers=Remote,Loopback"), "configuration");
    return dpb;
}

void Database::Connect()
{
    if (Connected())
        return;
    const QByteArray dpb = BuildDpb();
    const QByteArray name = DatabaseName.toUtf8();
    ISC_STATUS_ARRAY status{};
    isc_attach_database(status, static_cast<short>(std::min<qsizetype>(name.size(), SHRT_MAX)),
                        name.constData(), &m_handle, static_cast<short>(dpb.size()), dpb.constData());
    if (status[0] == 1 && status[1]) {
        m_handle = 0;
        throw DatabaseError::FromStatus(status, "isc_attach_database");
    }

    const char items[] = {isc_info_db_sql_dialect, isc_info_end};
    char info[32] = {};
    isc_database_info(status, &m_handle, sizeof items, items, sizeof info, info);
    if (!(status[0] == 1 && status[1]) && info[0] == isc_info_db_sql_dialect) {
        // The answer is the item byte, a length in two bytes, low one first, and the number: 1, 0,
        // 3 after the item gives a length of 1 and dialect 3.
        const short len = static_cast<short>(isc_vax_integer(info + 1, 2));
        const int dbDialect = static_cast<int>(isc_vax_integer(info + 3, len));
        // Only lowers the dialect: 3 becomes 1 for a dialect 1 database. A failed or different
        // answer leaves it as it was.
        if (dbDialect > 0 && dbDialect < m_dialect)
            m_dialect = dbDialect;
    }
}

void Database::Disconnect()
{
    if (!Connected())
        return;
    // Statements go while the attachment is still there, since FreeStatement tells the server only
    // when connected.
    for (Query* q : m_queries)
        q->FreeStatement();
    // Work still open in the default transaction is committed here, not dropped. If that fails a
    // rollback is tried, and its error is swallowed so that the detach is still reached.
    if (m_defaultTransaction && m_defaultTransaction->Active()) {
        try {
            m_defaultTransaction->Commit();
        } catch (const DatabaseError&) {
            try {
                m_defaultTransaction->Rollback();
            } catch (const DatabaseError&) {
            }
        }
    }
    ISC_STATUS_ARRAY status{};
    isc_detach_database(status, &m_handle);
    if (status[0] == 1 && status[1]) {
        // The handle is of no further use either way; a lost attachment is already gone.
        m_handle = 0;
        if (!IsLostConnection(status))
            throw DatabaseError::FromStatus(status, DisconnectWhere);
    }
    m_handle = 0;
}

// ---------------------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Database& db) : m_db(db)
{
    if (!m_db.DefaultTransaction())
        m_db.SetDefaultTransaction(this);
}

Transaction::~Transaction()
{
    // Unlike Disconnect, this rolls unfinished work back; the status is ignored because a
    // destructor must not throw.
    if (Active()) {
        ISC_STATUS_ARRAY status{};
        isc_rollback_transaction(status, &m_handle);
        m_handle = 0;
    }
    if (m_db.DefaultTransaction() == this)
        m_db.SetDefaultTransaction(nullptr);
}

void Transaction::StartTransaction()
{
    if (Active())
        return;
    if (!m_db.Connected())
        throw DatabaseError(QStringLiteral("Database not connected"));
    ISC_STATUS_ARRAY status{};
    isc_start_transaction(status, &m_handle, 1, m_db.Handle(), 0, nullptr);
    if (status[0] == 1 && status[1]) {
        m_handle = 0;
        throw DatabaseError::FromStatus(status, "isc_start_transaction");
    }
}

void Transaction::Commit()
{
    if (!Active())
        return;
    for (Query* q : m_db.m_queries)
        q->Close();
    ISC_STATUS_ARRAY status{};
    isc_commit_transaction(status, &m_handle);
    // Throws before the handle is zeroed: after a failed commit the transaction is still active,
    // and Rollback can end it, as Disconnect does.
    Check(status, "isc_commit_transaction");
    m_handle = 0;
}

void Transaction::Rollback()
{
    if (!Active())
        return;
    for (Query* q : m_db.m_queries)
        q->Close();
    ISC_STATUS_ARRAY status{};
    isc_rollback_transaction(status, &m_handle);
    // The handle is released even when the server cannot be told (a lost connection).
    m_handle = 0;
    Check(status, "isc_rollback_transaction");
}

// ---------------------------------------------------------------------------------------------------
// Query

Query::Query(Database& db) : m_db(db)
{
    // The database holds a bare pointer to this query, and the destructor uses the database, so
    // the Database must outlive it.
    m_db.m_queries.push_back(this);
}

Query::~Query()
{
    FreeStatement();
    std::erase(m_db.m_queries, this);
}

void Query::SetSQL(const QString& sql)
{
    // Handle, parameters and result description belong to the old text, and all go. Parameters
    // therefore have to be set after the text.
    Close();
    if (m_stmt) {
        ISC_STATUS_ARRAY status{};
        isc_dsql_free_statement(status, &m_stmt, DSQL_drop);
        m_stmt = 0;
    }
    m_sql = sql;
    m_params.clear();
    m_out.reset();
}

Query::Param& Query::ParamSlot(int index)
{
    if (index < 0)
        throw DatabaseError(QStringLiteral("Bad parameter index %1").arg(index));
    if (static_cast<size_t>(index) >= m_params.size())
        m_params.resize(index + 1);
    return m_params[index];
}

void Query::SetParam(int index, const QString& value)
{
    ParamSlot(index) = text::ToAnsi(value);
}

void Query::SetParam(int index, int value)
{
    ParamSlot(index) = value;
}

void Query::SetParamNull(int index)
{
    ParamSlot(index) = nullptr;
}

void Query::FreeStatement()
{
    // Called before a detach: the handle dies with the attachment anyway.
    if (m_stmt && m_db.Connected()) {
        ISC_STATUS_ARRAY status{};
        isc_dsql_free_statement(status, &m_stmt, DSQL_drop);
    }
    m_stmt = 0;
    m_cursorOpen = false;
    m_eof = true;
    m_out.reset();
}

void Query::Close()
{
    if (m_cursorOpen && m_stmt) {
        ISC_STATUS_ARRAY status{};
        // DSQL_close ends only the cursor; the statement stays prepared for the next run, where
        // DSQL_drop would give it up.
        isc_dsql_free_statement(status, &m_stmt, DSQL_close);
    }
    m_cursorOpen = false;
    m_eof = true;
}

void Query::Prepare()
{
    if (!m_db.Connected())
        throw DatabaseError(QStringLiteral("Database not connected"));
    Transaction* tr = m_db.DefaultTransaction();
    if (!tr)
        throw DatabaseError(QStringLiteral("No transaction"));
    // Comes before the early return: a prepared statement outlives a commit, but running it needs
    // an active transaction.
    tr->StartTransaction();
    // A failed prepare leaves the handle but no m_out, so the next try prepares again on the same
    // handle.
    if (m_stmt && m_out)
        return;

    ISC_STATUS_ARRAY status{};
    if (!m_stmt) {
        isc_dsql_allocate_statement(status, m_db.Handle(), &m_stmt);
        Check(status, "isc_dsql_allocate_statement");
    }
    const QByteArray sql = text::ToAnsi(m_sql);
    m_out.reset(AllocSqlda(8));
    isc_dsql_prepare(status, tr->Handle(), &m_stmt,
                     static_cast<unsigned short>(std::min<qsizetype>(sql.size(), 65535)), sql.constData(),
                     static_cast<unsigned short>(m_db.SQLDialect()), m_out.get());
    if (status[0] == 1 && status[1]) {
        m_out.reset();
        throw DatabaseError::FromStatus(status, "isc_dsql_prepare");
    }
    // With 12 columns sqld is 12 and sqln 8: the description did not fit and is fetched again into
    // 12 places.
    if (m_out->sqld > m_out->sqln) {
        m_out.reset(AllocSqlda(m_out->sqld));
        isc_dsql_describe(status, &m_stmt, 1, m_out.get());
        Check(status, "isc_dsql_describe");
    }

    const char typeItem[] = {isc_info_sql_stmt_type};
    char info[16] = {};
    isc_dsql_sql_info(status, &m_stmt, sizeof typeItem, typeItem, sizeof info, info);
    Check(status, "isc_dsql_sql_info");
    if (info[0] == isc_info_sql_stmt_type) {
        const short len = static_cast<short>(isc_vax_integer(info + 1, 2));
        m_stmtType = static_cast<int>(isc_vax_integer(info + 3, len));
    }

    // One buffer for the whole row, each field aligned for its type.
    const int n = m_out->sqld;
    m_columns.assign(n, Column{});
    qsizetype size = 0;
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = m_out->sqlvar[i];
        // The lowest bit of sqltype marks a nullable column and is masked off; a VARCHAR has two
        // bytes of length before its text.
        const qsizetype len = (v.sqltype & ~1) == SQL_VARYING ? v.sqllen + 2 : v.sqllen;
        // Rounds up to a multiple of 8: fields of 5 bytes, 4 bytes and a VARCHAR of 10 bytes get
        // offsets 0, 8 and 16, and size ends at 28.
        size = (size + 7) & ~qsizetype(7);
        m_columns[i].offset = size;
        size += len;
    }
    m_outBuffer.assign(static_cast<size_t>(size) + 8, 0);
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = m_out->sqlvar[i];
        // These pointers lead into m_outBuffer and m_columns, so neither may be resized before the
        // next prepare.
        v.sqldata = m_outBuffer.data() + m_columns[i].offset;
        v.sqlind = &m_columns[i].indicator;
    }
}

void Query::Execute()
{
    Prepare();
    ISC_STATUS_ARRAY status{};
    std::unique_ptr<XSQLDA, SqldaDeleter> in(AllocSqlda(8));
    isc_dsql_describe_bind(status, &m_stmt, 1, in.get());
    Check(status, "isc_dsql_describe_bind");
    if (in->sqld > in->sqln) {
        in.reset(AllocSqlda(in->sqld));
        isc_dsql_describe_bind(status, &m_stmt, 1, in.get());
        Check(status, "isc_dsql_describe_bind");
    }
    const int n = in->sqld;
    // Values beyond n are ignored; with three markers and two values the message names parameter
    // 3.
    if (static_cast<int>(m_params.size()) < n)
        throw DatabaseError(QStringLiteral("Parameter %1 has no value").arg(m_params.size() + 1));
    std::vector<short> indicators(n, 0);
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = in->sqlvar[i];
        Param& p = m_params[i];
        v.sqlind = &indicators[i];
        // The server converts the value from the type given here. Left at a column's scale of -2,
        // an integer 5 would be read as 0.05.
        v.sqlscale = 0;
        v.sqlsubtype = 0;
        if (std::holds_alternative<QByteArray>(p)) {
            QByteArray& b = std::get<QByteArray>(p);
            if (b.size() > 32767)
                throw DatabaseError(QStringLiteral("A text value is too long."));
            // The added 1 marks the value as nullable, which makes the server look at the
            // indicator: 0 for a value, -1 for NULL.
            v.sqltype = SQL_TEXT + 1;
            v.sqllen = static_cast<ISC_SHORT>(b.size());
            v.sqldata = b.data(); // non-null even when empty
        } else if (std::holds_alternative<int>(p)) {
            v.sqltype = SQL_LONG + 1;
            v.sqllen = sizeof(int);
            v.sqldata = reinterpret_cast<char*>(&std::get<int>(p));
        } else if (std::holds_alternative<std::nullptr_t>(p)) {
            v.sqltype |= 1;
            indicators[i] = -1;
        } else {
            throw DatabaseError(QStringLiteral("Parameter %1 has no value").arg(i + 1));
        }
    }
    isc_dsql_execute(status, m_db.DefaultTransaction()->Handle(), &m_stmt,
                     static_cast<unsigned short>(m_db.SQLDialect()), n ? in.get() : nullptr);
    Check(status, "isc_dsql_execute");
}

void Query::Open()
{
    Close();
    Execute();
    if (m_stmtType != isc_info_sql_stmt_select && m_stmtType != isc_info_sql_stmt_select_for_upd)
        throw DatabaseError(QStringLiteral("The statement returns no rows"));
    m_cursorOpen = true;
    m_eof = false;
    // The first row is read at once, so m_eof already tells whether there is one.
    Fetch();
}

void Query::ExecSQL()
{
    Close();
    Execute();
}

void Query::Fetch()
{
    ISC_STATUS_ARRAY status{};
    const ISC_STATUS rc = isc_dsql_fetch(status, &m_stmt, 1, m_out.get());
    // 100 means that there are no more rows, not an error.
    if (rc == 100) {
        m_eof = true;
        return;
    }
    if (status[0] == 1 && status[1]) {
        m_eof = true;
        throw DatabaseError::FromStatus(status, "isc_dsql_fetch");
    }
}

void Query::Next()
{
    if (!m_cursorOpen || m_eof)
        return;
    Fetch();
}

int Query::RowsAffected()
{
    if (!m_stmt)
        return 0;
    const char items[] = {isc_info_sql_records};
    char info[64] = {};
    ISC_STATUS_ARRAY status{};
    isc_dsql_sql_info(status, &m_stmt, sizeof items, items, sizeof info, info);
    Check(status, "isc_dsql_sql_info");
    if (info[0] != isc_info_sql_records)
        return 0;
    int count = 0;
    // Past the item and its two length bytes come the counts, each as item, length and number.
    // With 2 updated, 1 inserted and 5 selected the sum is 3, as the selected are left out.
    const char* p = info + 3;
    const char* end = info + sizeof info;
    while (p < end && *p != isc_info_end) {
        const char item = *p++;
        const short len = static_cast<short>(isc_vax_integer(p, 2));
        p += 2;
        const int value = static_cast<int>(isc_vax_integer(p, len));
        p += len;
        if (item == isc_info_req_update_count || item == isc_info_req_delete_count ||
            item == isc_info_req_insert_count)
            count += value;
    }
    return count;
}

int Query::FieldCount() const
{
    return m_out ? m_out->sqld : 0;
}

int Query::FieldIndex(QStringView name) const
{
    const QByteArray wanted = text::ToAnsi(name);
    for (int i = 0; i < FieldCount(); ++i) {
        const XSQLVAR& v = m_out->sqlvar[i];
        // The alias is the name after AS, or else the column's own; of two equal aliases the first
        // is found.
        const QByteArrayView alias(v.aliasname, v.aliasname_length);
        if (alias.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

bool Query::IsNull(int field) const
{
    const XSQLVAR& v = m_out->sqlvar[field];
    return (v.sqltype & 1) && m_columns[field].indicator < 0;
}

QByteArrayView Query::AsBytes(int field) const
{
    // The view points into the row buffer, so a caller that keeps the bytes past the next fetch
    // must copy them.
    if (IsNull(field))
        return {};
    const XSQLVAR& v = m_out->sqlvar[field];
    switch (v.sqltype & ~1) {
    case SQL_TEXT:
        // A CHAR has its full length here, padding spaces included.
        return QByteArrayView(v.sqldata, v.sqllen);
    case SQL_VARYING: {
        const auto len = static_cast<qsizetype>(isc_vax_integer(v.sqldata, 2));
        return QByteArrayView(v.sqldata + 2, len);
    }
    default:
        throw DatabaseError(QStringLiteral("Field %1 is not text").arg(field));
    }
}

int Query::AsInteger(int field) const
{
    if (IsNull(field))
        return 0;
    const XSQLVAR& v = m_out->sqlvar[field];
    qint64 value = 0;
    switch (v.sqltype & ~1) {
    case SQL_SHORT:
        value = *reinterpret_cast<const ISC_SHORT*>(v.sqldata);
        break;
    case SQL_LONG:
        value = *reinterpret_cast<const ISC_LONG*>(v.sqldata);
        break;
    case SQL_INT64:
        value = *reinterpret_cast<const ISC_INT64*>(v.sqldata);
        break;
    case SQL_TEXT:
    case SQL_VARYING: {
        bool ok = false;
        value = text::Trim(AsBytes(field)).toLongLong(&ok);
        if (!ok)
            throw DatabaseError(QStringLiteral("Field %1 is not an integer").arg(field));
        break;
    }
    default:
        throw DatabaseError(QStringLiteral("Field %1 is not an integer").arg(field));
    }
    // The scale counts decimal places as a negative number: 12345 with scale -2 is divided twice,
    // to 1234 and then 123, so the fraction is cut off.
    for (int s = v.sqlscale; s < 0; ++s)
        value /= 10;
    return static_cast<int>(value);
}

// ---------------------------------------------------------------------------------------------------

void OpenConnection(Database& db, const QString& file, const QString& login, const QString& password)
{
    // Connect would return at once on an open connection and keep the old login. The Disconnect
    // commits what the default transaction still holds.
    if (db.Connected())
        db.Disconnect();
    db.DatabaseName = file;
    db.Params.clear();
    db.Params << QStringLiteral("user_name=") + login;
    db.Params << QStringLiteral("password=") + password;
    db.Connect();
}

bool TestConnection(Database& db, const QString& file, const QString& login, const QString& password)
{
    // Works on db itself: an open connection is closed first, and after a successful test db is
    // left disconnected with the new file and login in it.
    try {
        OpenConnection(db, file, login, password);
        db.Disconnect();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
