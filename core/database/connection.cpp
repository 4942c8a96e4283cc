#include "connection.h"

#include "ansitext.h"
#include "clientlibrary.h"
#include "termination.h"
#include "texttable.h"

#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <variant>
#include <vector>

#include <ibase.h>

namespace {

// Engine messages may carry file names (UTF-8 here) or object names (Windows-1251 bytes).
QString DecodeMessage(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(bytes);
    return utf8.hasError() ? text::FromAnsi(bytes) : s;
}

// The status vector of one client call. Every call's outcome is read through here.
class StatusVector
{
public:
    ISC_STATUS* Vector() { return m_vector; }
    bool Failed() const { return m_vector[0] == 1 && m_vector[1] != 0; }

    // Throws the engine's failure when the call failed; `call` names the method and the client call.
    void Check(const char* call) const
    {
        if (Failed())
            Throw(call);
    }

    [[noreturn]] void Throw(const char* call) const
    {
        QStringList lines;
        const ISC_STATUS* p = m_vector;
        char buf[1024];
        while (fb_interpret(buf, sizeof buf, &p) > 0)
            lines << DecodeMessage(QByteArrayView(buf, static_cast<qsizetype>(std::strlen(buf))));
        if (lines.isEmpty())
            lines << texts::UnknownEngineErrorCode(m_vector[1]);
        throw DatabaseError(lines.join(u'\n'), Codes(), isc_sqlcode(m_vector), call);
    }

    // The engine's error codes, in order; warnings that follow them are left out.
    std::vector<long> Codes() const
    {
        std::vector<long> codes;
        for (size_t i = 0; i + 1 < ISC_STATUS_LENGTH && m_vector[i] != isc_arg_end;) {
            const ISC_STATUS type = m_vector[i];
            if (type == isc_arg_warning)
                break;
            if (type == isc_arg_gds)
                codes.push_back(static_cast<long>(m_vector[i + 1]));
            i += type == isc_arg_cstring ? 3 : 2;
        }
        return codes;
    }

    // The attachment is gone (network failure, server shut down): there is nobody left to tell.
    bool LostConnection() const
    {
        switch (m_vector[1]) {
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

private:
    ISC_STATUS_ARRAY m_vector{};
};

// Reads an info buffer: a run of items, each an item byte, a two-byte length and that many value
// bytes, up to isc_info_end. A value may itself be such a run (isc_info_sql_records).
class InfoReader
{
public:
    explicit InfoReader(QByteArrayView buffer) : m_rest(buffer) {}

    // The next item and its value; false at the end of the buffer.
    bool Next(char& item, QByteArrayView& value)
    {
        if (m_rest.isEmpty() || m_rest[0] == isc_info_end)
            return false;
        item = m_rest[0];
        if (item == isc_info_truncated)
            throw DatabaseError(texts::Text(texts::AnswerTooLong));
        if (m_rest.size() < 3)
            return false;
        const auto length = static_cast<qsizetype>(isc_vax_integer(m_rest.data() + 1, 2));
        if (length > m_rest.size() - 3)
            return false;
        value = m_rest.sliced(3, length);
        m_rest = m_rest.sliced(3 + length);
        return true;
    }

    // An item's value read as an integer.
    static long Integer(QByteArrayView value)
    {
        return isc_vax_integer(value.data(), static_cast<short>(value.size()));
    }

    // The integer value of `wanted`, or `fallback` when the buffer does not hold it.
    static long Integer(QByteArrayView buffer, char wanted, long fallback)
    {
        InfoReader reader(buffer);
        char item;
        QByteArrayView value;
        while (reader.Next(item, value))
            if (item == wanted)
                return Integer(value);
        return fallback;
    }

private:
    QByteArrayView m_rest;
};

struct SqldaDeleter
{
    void operator()(XSQLDA* p) const { std::free(p); }
};
using SqldaPtr = std::unique_ptr<XSQLDA, SqldaDeleter>;

SqldaPtr AllocSqlda(int n)
{
    n = std::max(n, 1);
    auto* p = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
    if (!p)
        throw std::bad_alloc();
    p->version = SQLDA_VERSION1;
    p->sqln = static_cast<ISC_SHORT>(n);
    return SqldaPtr(p);
}

// Describes a prepared statement's columns (output) or parameters (input), growing the descriptor
// when the statement has more than it holds.
SqldaPtr Describe(isc_stmt_handle* stmt, bool input, SqldaPtr sqlda)
{
    auto describe = [&](XSQLDA* da) {
        StatusVector st;
        if (input)
            isc_dsql_describe_bind(st.Vector(), stmt, SQLDA_VERSION1, da);
        else
            isc_dsql_describe(st.Vector(), stmt, SQLDA_VERSION1, da);
        st.Check(input ? "Query::Prepare: isc_dsql_describe_bind" : "Query::Prepare: isc_dsql_describe");
    };
    if (!sqlda) {
        sqlda = AllocSqlda(8);
        describe(sqlda.get());
    }
    if (sqlda->sqld > sqlda->sqln) {
        sqlda = AllocSqlda(sqlda->sqld);
        describe(sqlda.get());
    }
    return sqlda;
}

// `tooLong`: what to say when the value does not fit the item's one-byte length.
void AppendDpbItem(QByteArray& dpb, char item, const QByteArray& value, texts::Id tooLong)
{
    if (value.size() > 255)
        throw DatabaseError(texts::Text(tooLong));
    dpb.append(item);
    dpb.append(static_cast<char>(value.size()));
    dpb.append(value);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Private parts

struct Database::Private
{
    isc_db_handle handle = 0;
    // A copy of the handle for Cancel, which another thread may call while the attachment is in use.
    std::atomic<isc_db_handle> cancellable{0};
    int dialect = 3;
    Transaction* defaultTransaction = nullptr;
    std::vector<Query*> queries;

    QByteArray BuildDpb(const QStringList& params) const;
};

struct Transaction::Private
{
    explicit Private(Database& database) : db(database) {}
    Database& db;
    isc_tr_handle handle = 0;
};

struct Query::Private
{
    explicit Private(Database& database) : db(database) {}
    Database& db;
    QString sql;
    using Param = std::variant<std::monostate, std::nullptr_t, QByteArray, int>;
    std::vector<Param> params;

    isc_stmt_handle stmt = 0;
    int stmtType = 0;
    // The statement's columns, described once per statement, and one buffer for a whole row.
    SqldaPtr out;
    std::vector<char> outBuffer;
    std::vector<short> outIndicators;
    // The statement's parameters, described once per statement, with the types the server gave.
    SqldaPtr in;
    std::vector<std::pair<ISC_SHORT, ISC_SHORT>> inTypes; // sqltype, sqllen
    std::vector<short> inIndicators;
    std::vector<ISC_QUAD> inBlobs; // the blobs made for BLOB parameters, by index
    bool cursorOpen = false;
    bool eof = true;

    bool Prepared() const { return stmt != 0 && out != nullptr; }
    Param& ParamSlot(int index);
    void Prepare();
    // The row's buffer and NULL flags, the statement's columns pointed into them.
    void LayOutRow(XSQLDA& columns);
    void BindParams();
    void Execute();
    void Fetch();
    void Close();
    void FreeStatement();
    // A blob of the statement's transaction: its bytes read, or made from bytes (its id answered).
    QByteArray ReadBlob(const ISC_QUAD& id) const;
    ISC_QUAD WriteBlob(const QByteArray& bytes);
    const XSQLVAR& Var(int field) const;
    // A column's name as the statement gives it.
    QString Name(int field) const;
};

// ---------------------------------------------------------------------------------------------------
// Database

Database::Database() : d(std::make_unique<Private>()) {}

Database::~Database()
{
    try {
        Disconnect();
    } catch (...) {
        // A destructor never throws; the server drops the attachment when the process ends.
    }
}

bool Database::Connected() const
{
    return d->handle != 0;
}

int Database::SQLDialect() const
{
    return d->dialect;
}

Transaction* Database::DefaultTransaction() const
{
    return d->defaultTransaction;
}

QByteArray Database::Private::BuildDpb(const QStringList& params) const
{
    QByteArray dpb;
    dpb.append(static_cast<char>(isc_dpb_version1));
    for (const QString& line : params) {
        const qsizetype eq = line.indexOf(u'=');
        const QString name = line.left(eq).trimmed().toLower();
        bool lossless = true;
        const QByteArray value =
            text::ToAnsi(eq < 0 ? QStringView() : QStringView(line).mid(eq + 1), &lossless);
        if (!lossless) // sent as '?', it would only fail the login with a misleading message
            throw DatabaseError(texts::Text(texts::LoginNotAnsi));
        if (name == u"user_name")
            AppendDpbItem(dpb, isc_dpb_user_name, value, texts::LoginTooLong);
        else if (name == u"password")
            AppendDpbItem(dpb, isc_dpb_password, value, texts::PasswordTooLong);
        else
            throw std::logic_error("unknown database parameter " + name.toStdString());
    }
    // Never open the file in-process: an embedded attach would skip the login check.
    AppendDpbItem(dpb, isc_dpb_config, QByteArrayLiteral("Providers=Remote,Loopback"), texts::ValueTooLong);
    // Give up on a server that does not answer, rather than after the client's default of 180 s.
    const char timeout[4] = {static_cast<char>(ConnectTimeoutSeconds), 0, 0, 0};
    AppendDpbItem(dpb, isc_dpb_connect_timeout, QByteArray(timeout, sizeof timeout), texts::ValueTooLong);
    return dpb;
}

void Database::Connect()
{
    if (Connected())
        return;
    const clientlibrary::DatabaseName name = clientlibrary::ForClient(DatabaseName);
    QByteArray dpb = d->BuildDpb(Params);
    // The login and password stay the bytes they are everywhere else: a client told that the name is
    // UTF-8 takes the DPB's texts as they come, as Linux's does.
    if (name.Utf8Tagged)
        AppendDpbItem(dpb, isc_dpb_utf8_filename, QByteArray(), texts::ValueTooLong);
    StatusVector st;
    isc_attach_database(st.Vector(), static_cast<short>(std::min<qsizetype>(name.Bytes.size(), SHRT_MAX)),
                        name.Bytes.constData(), &d->handle, static_cast<short>(dpb.size()), dpb.constData());
    termination::Reclaim(); // the client library has just taken SIGTERM and SIGINT for itself
    if (st.Failed()) {
        d->handle = 0;
        st.Throw("Database::Connect: isc_attach_database");
    }
    d->cancellable = d->handle;

    const char items[] = {isc_info_db_sql_dialect, isc_info_end};
    char info[32] = {};
    StatusVector infoStatus;
    isc_database_info(infoStatus.Vector(), &d->handle, sizeof items, items, sizeof info, info);
    if (!infoStatus.Failed()) {
        const long dbDialect =
            InfoReader::Integer(QByteArrayView(info, sizeof info), isc_info_db_sql_dialect, 0);
        if (dbDialect > 0 && dbDialect < d->dialect)
            d->dialect = static_cast<int>(dbDialect);
    }
}

void Database::Cancel() noexcept
{
    CancelWith(fb_cancel_raise);
}

void Database::Abort() noexcept
{
    CancelWith(fb_cancel_abort);
}

void Database::CancelWith(int option) noexcept
{
    isc_db_handle handle = d->cancellable.load();
    if (!handle)
        return;
    // A handle detached meanwhile only makes the call fail, which is of no interest here.
    StatusVector st;
    fb_cancel_operation(st.Vector(), &handle, static_cast<ISC_USHORT>(option));
}

void Database::Disconnect()
{
    if (!Connected())
        return;
    for (Query* q : d->queries)
        q->d->FreeStatement();
    if (d->defaultTransaction && d->defaultTransaction->Active()) {
        try {
            d->defaultTransaction->Commit();
        } catch (const DatabaseError&) {
            try {
                d->defaultTransaction->Rollback();
            } catch (const DatabaseError&) {
            }
        }
    }
    d->cancellable = 0;
    StatusVector st;
    isc_detach_database(st.Vector(), &d->handle);
    // The handle is of no further use either way; a lost attachment is already gone.
    d->handle = 0;
    if (st.Failed() && !st.LostConnection())
        st.Throw("Database::Disconnect: isc_detach_database");
}

// ---------------------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Database& db) : d(std::make_unique<Private>(db))
{
    if (!db.d->defaultTransaction)
        db.d->defaultTransaction = this;
}

Transaction::~Transaction()
{
    if (Active()) {
        StatusVector st; // nothing to do about a failure here; the server ends it with the attachment
        isc_rollback_transaction(st.Vector(), &d->handle);
        d->handle = 0;
    }
    if (d->db.d->defaultTransaction == this)
        d->db.d->defaultTransaction = nullptr;
}

bool Transaction::Active() const
{
    return d->handle != 0;
}

void Transaction::StartTransaction()
{
    if (Active())
        return;
    if (!d->db.Connected())
        throw std::logic_error("no database connected");
    // The server's default kind (a snapshot that may write and waits for a record another transaction
    // holds), but the wait for a record lock is bounded: a row another client keeps changing is said
    // to be so after a few seconds, instead of holding the command until the other client ends.
    const char tpb[] = {isc_tpb_version3,
                        isc_tpb_concurrency,
                        isc_tpb_write,
                        isc_tpb_wait,
                        isc_tpb_lock_timeout,
                        4,
                        static_cast<char>(LockTimeoutSeconds),
                        0,
                        0,
                        0};
    StatusVector st;
    isc_start_transaction(st.Vector(), &d->handle, 1, &d->db.d->handle, static_cast<short>(sizeof tpb), tpb);
    if (st.Failed()) {
        d->handle = 0;
        st.Throw("Transaction::StartTransaction: isc_start_transaction");
    }
}

void Transaction::End(bool commit)
{
    if (!Active())
        return;
    for (Query* q : d->db.d->queries)
        q->Close();
    StatusVector st;
    if (commit)
        isc_commit_transaction(st.Vector(), &d->handle);
    else
        isc_rollback_transaction(st.Vector(), &d->handle);
    // A rolled-back transaction is over even when the server cannot be told (a lost connection); a
    // commit that failed leaves the transaction to be rolled back.
    if (!commit || !st.Failed())
        d->handle = 0;
    st.Check(commit ? "Transaction::Commit: isc_commit_transaction"
                    : "Transaction::Rollback: isc_rollback_transaction");
}

void Transaction::Commit()
{
    End(true);
}

void Transaction::Rollback()
{
    End(false);
}

// ---------------------------------------------------------------------------------------------------
// Query

Query::Query(Database& db) : d(std::make_unique<Private>(db))
{
    db.d->queries.push_back(this);
}

Query::~Query()
{
    d->FreeStatement();
    std::erase(d->db.d->queries, this);
}

void Query::SetSQL(const QString& sql)
{
    Close();
    d->FreeStatement();
    d->sql = sql;
    d->params.clear();
}

const QString& Query::SQL() const
{
    return d->sql;
}

Query::Private::Param& Query::Private::ParamSlot(int index)
{
    if (index < 0)
        throw std::logic_error("negative parameter index");
    if (static_cast<size_t>(index) >= params.size())
        params.resize(static_cast<size_t>(index) + 1);
    return params[static_cast<size_t>(index)];
}

void Query::SetParam(int index, const QString& value)
{
    d->ParamSlot(index) = text::ToAnsi(value);
}

void Query::SetParamBytes(int index, const QByteArray& bytes)
{
    d->ParamSlot(index) = bytes.isNull() ? QByteArray("") : bytes;
}

void Query::SetParam(int index, int value)
{
    d->ParamSlot(index) = value;
}

void Query::SetParamNull(int index)
{
    d->ParamSlot(index) = nullptr;
}

void Query::Private::FreeStatement()
{
    // Before a detach too: the handle dies with the attachment anyway, so a dead one is not freed.
    if (stmt && db.Connected()) {
        StatusVector st;
        isc_dsql_free_statement(st.Vector(), &stmt, DSQL_drop);
    }
    stmt = 0;
    cursorOpen = false;
    eof = true;
    out.reset();
    in.reset();
}

void Query::Private::Close()
{
    if (cursorOpen && stmt) {
        StatusVector st; // a cursor that cannot be closed is gone with its attachment
        isc_dsql_free_statement(st.Vector(), &stmt, DSQL_close);
    }
    cursorOpen = false;
    eof = true;
}

void Query::Close()
{
    d->Close();
}

void Query::Private::Prepare()
{
    if (!db.Connected())
        throw std::logic_error("no database connected");
    Transaction* tr = db.DefaultTransaction();
    if (!tr)
        throw std::logic_error("no transaction");
    tr->StartTransaction();
    if (Prepared())
        return;

    if (!stmt) {
        StatusVector st;
        isc_dsql_allocate_statement(st.Vector(), &db.d->handle, &stmt);
        st.Check("Query::Prepare: isc_dsql_allocate_statement");
    }
    const QByteArray text = text::ToAnsi(sql);
    SqldaPtr columns = AllocSqlda(8);
    {
        StatusVector st;
        isc_dsql_prepare(st.Vector(), &tr->d->handle, &stmt,
                         static_cast<unsigned short>(std::min<qsizetype>(text.size(), 65535)),
                         text.constData(), static_cast<unsigned short>(db.SQLDialect()), columns.get());
        st.Check("Query::Prepare: isc_dsql_prepare");
    }
    columns = Describe(&stmt, false, std::move(columns));
    SqldaPtr parameters = Describe(&stmt, true, nullptr);

    const char typeItem[] = {isc_info_sql_stmt_type};
    char info[16] = {};
    StatusVector st;
    isc_dsql_sql_info(st.Vector(), &stmt, sizeof typeItem, typeItem, sizeof info, info);
    st.Check("Query::Prepare: isc_dsql_sql_info");
    stmtType =
        static_cast<int>(InfoReader::Integer(QByteArrayView(info, sizeof info), isc_info_sql_stmt_type, 0));

    LayOutRow(*columns);
    inTypes.clear();
    for (int i = 0; i < parameters->sqld; ++i)
        inTypes.emplace_back(parameters->sqlvar[i].sqltype, parameters->sqlvar[i].sqllen);
    inIndicators.assign(static_cast<size_t>(parameters->sqld), 0);
    inBlobs.assign(static_cast<size_t>(parameters->sqld), ISC_QUAD{});
    out = std::move(columns);
    in = std::move(parameters);
}

void Query::Private::LayOutRow(XSQLDA& columns)
{
    // One buffer for the whole row, each field aligned for its type.
    const int n = columns.sqld;
    std::vector<qsizetype> offsets(static_cast<size_t>(n));
    qsizetype size = 0;
    for (int i = 0; i < n; ++i) {
        const XSQLVAR& v = columns.sqlvar[i];
        size = (size + 7) & ~qsizetype(7);
        offsets[i] = size;
        size += (v.sqltype & ~1) == SQL_VARYING ? v.sqllen + 2 : v.sqllen;
    }
    outBuffer.assign(static_cast<size_t>(size) + 8, 0);
    outIndicators.assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        columns.sqlvar[i].sqldata = outBuffer.data() + offsets[i];
        columns.sqlvar[i].sqlind = &outIndicators[i];
    }
}

void Query::Private::BindParams()
{
    const int n = in->sqld;
    if (static_cast<int>(params.size()) < n)
        throw std::logic_error("parameter " + std::to_string(params.size() + 1) + " has no value");
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = in->sqlvar[i];
        Param& p = params[static_cast<size_t>(i)];
        v.sqlind = &inIndicators[i];
        inIndicators[i] = 0;
        v.sqlscale = 0;
        v.sqlsubtype = 0;
        if (auto* bytes = std::get_if<QByteArray>(&p); bytes && (inTypes[i].first & ~1) == SQL_BLOB) {
            // A blob of any size, made in the statement's transaction (a row brought back whole).
            inBlobs[i] = WriteBlob(*bytes);
            v.sqltype = SQL_BLOB + 1;
            v.sqllen = sizeof(ISC_QUAD);
            v.sqlsubtype = 0;
            v.sqldata = reinterpret_cast<char*>(&inBlobs[i]);
        } else if (bytes) {
            if (bytes->size() > 32767)
                throw DatabaseError(texts::Text(texts::ValueTooLong));
            v.sqltype = SQL_TEXT + 1;
            v.sqllen = static_cast<ISC_SHORT>(bytes->size());
            v.sqldata = bytes->data(); // non-null even when empty
        } else if (auto* number = std::get_if<int>(&p)) {
            v.sqltype = SQL_LONG + 1;
            v.sqllen = sizeof(int);
            v.sqldata = reinterpret_cast<char*>(number);
        } else if (std::holds_alternative<std::nullptr_t>(p)) {
            v.sqltype = static_cast<ISC_SHORT>(inTypes[i].first | 1);
            v.sqllen = inTypes[i].second;
            v.sqldata = nullptr;
            inIndicators[i] = -1;
        } else {
            throw std::logic_error("parameter " + std::to_string(i + 1) + " has no value");
        }
    }
}

void Query::Private::Execute()
{
    Prepare();
    BindParams();
    StatusVector st;
    isc_dsql_execute(st.Vector(), &db.DefaultTransaction()->d->handle, &stmt,
                     static_cast<unsigned short>(db.SQLDialect()), in->sqld ? in.get() : nullptr);
    st.Check("Query::Execute: isc_dsql_execute");
}

void Query::Open()
{
    Close();
    d->Execute();
    if (d->stmtType != isc_info_sql_stmt_select && d->stmtType != isc_info_sql_stmt_select_for_upd)
        throw std::logic_error("the statement returns no rows");
    d->cursorOpen = true;
    d->eof = false;
    d->Fetch();
}

void Query::ExecSQL()
{
    Close();
    d->Execute();
}

void Query::ExecReturning()
{
    Close();
    d->Prepare();
    d->BindParams();
    StatusVector st;
    // Every value asked for with its NULL flag: no row touched comes back as all NULL.
    for (int i = 0; i < d->out->sqld; ++i)
        d->out->sqlvar[i].sqltype |= 1;
    std::fill(d->outIndicators.begin(), d->outIndicators.end(), 0);
    isc_dsql_execute2(st.Vector(), &d->db.DefaultTransaction()->d->handle, &d->stmt,
                      static_cast<unsigned short>(d->db.SQLDialect()), d->in->sqld ? d->in.get() : nullptr,
                      d->out.get());
    st.Check("Query::ExecReturning: isc_dsql_execute2");
    // No row touched: every value comes back NULL (a key never is).
    d->eof = std::all_of(d->outIndicators.begin(), d->outIndicators.end(), [](short i) { return i < 0; });
}

void Query::Prepare()
{
    Close();
    d->Prepare();
}

bool Query::Eof() const
{
    return d->eof;
}

void Query::Private::Fetch()
{
    StatusVector st;
    const ISC_STATUS rc = isc_dsql_fetch(st.Vector(), &stmt, SQLDA_VERSION1, out.get());
    if (rc == 100) {
        eof = true;
        return;
    }
    if (st.Failed()) {
        eof = true;
        st.Throw("Query::Next: isc_dsql_fetch");
    }
}

void Query::Next()
{
    if (!d->cursorOpen || d->eof)
        return;
    d->Fetch();
}

int Query::RowsAffected()
{
    if (!d->stmt)
        return 0;
    const char items[] = {isc_info_sql_records};
    char info[64] = {};
    StatusVector st;
    isc_dsql_sql_info(st.Vector(), &d->stmt, sizeof items, items, sizeof info, info);
    st.Check("Query::RowsAffected: isc_dsql_sql_info");

    InfoReader reader(QByteArrayView(info, sizeof info));
    char item;
    QByteArrayView records;
    while (reader.Next(item, records)) {
        if (item != isc_info_sql_records)
            continue;
        int count = 0;
        InfoReader counts(records);
        QByteArrayView value;
        while (counts.Next(item, value))
            if (item == isc_info_req_update_count || item == isc_info_req_delete_count ||
                item == isc_info_req_insert_count)
                count += static_cast<int>(InfoReader::Integer(value));
        return count;
    }
    return 0;
}

int Query::FieldCount() const
{
    return d->out ? d->out->sqld : 0;
}

const XSQLVAR& Query::Private::Var(int field) const
{
    if (!out || field < 0 || field >= out->sqld)
        throw std::logic_error("field " + std::to_string(field) + " does not exist");
    return out->sqlvar[field];
}

QString Query::Private::Name(int field) const
{
    const XSQLVAR& v = Var(field);
    return text::FromAnsi(QByteArrayView(v.aliasname, v.aliasname_length));
}

int Query::FieldIndex(QStringView name) const
{
    const QByteArray wanted = text::ToAnsi(name);
    for (int i = 0; i < FieldCount(); ++i) {
        const XSQLVAR& v = d->out->sqlvar[i];
        const QByteArrayView alias(v.aliasname, v.aliasname_length);
        if (alias.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw DatabaseError(texts::Format(texts::FieldMissing, name.toString()));
}

int Query::FieldCapacity(int field) const
{
    const XSQLVAR& v = d->Var(field);
    const int type = v.sqltype & ~1;
    return type == SQL_TEXT || type == SQL_VARYING ? v.sqllen : 0;
}

bool Query::IsNull(int field) const
{
    const XSQLVAR& v = d->Var(field);
    return (v.sqltype & 1) && *v.sqlind < 0;
}

QByteArrayView Query::AsBytes(int field) const
{
    const XSQLVAR& v = d->Var(field);
    if ((v.sqltype & 1) && *v.sqlind < 0)
        return {};
    switch (v.sqltype & ~1) {
    case SQL_TEXT:
        return QByteArrayView(v.sqldata, v.sqllen);
    case SQL_VARYING: {
        // The length of a fetched VARCHAR is a short in the machine's own order.
        ISC_USHORT length;
        std::memcpy(&length, v.sqldata, sizeof length);
        return QByteArrayView(v.sqldata + 2, std::min<qsizetype>(length, v.sqllen));
    }
    default:
        throw DatabaseError(texts::Format(texts::FieldNotText, d->Name(field)));
    }
}

QByteArray Query::FieldName(int field) const
{
    const XSQLVAR& v = d->Var(field);
    return QByteArray(v.aliasname, v.aliasname_length);
}

bool Query::IsTextField(int field) const
{
    const int type = d->Var(field).sqltype & ~1;
    return type == SQL_TEXT || type == SQL_VARYING;
}

namespace {

// A scaled integer in decimal: 1250 with scale -2 is "12.50".
QByteArray Scaled(qint64 value, int scale)
{
    QByteArray digits = QByteArray::number(value < 0 ? -(value + 1) + 1ULL : quint64(value));
    if (scale < 0) {
        const int places = -scale;
        if (digits.size() <= places)
            digits.prepend(QByteArray(places - digits.size() + 1, '0'));
        digits.insert(digits.size() - places, '.');
    } else if (scale > 0) {
        digits.append(QByteArray(scale, '0'));
    }
    return value < 0 ? '-' + digits : digits;
}

QByteArray Date(const ISC_DATE& date)
{
    tm t = {};
    isc_decode_sql_date(&date, &t);
    return QByteArray::number(t.tm_year + 1900).rightJustified(4, '0') + '-' +
           QByteArray::number(t.tm_mon + 1).rightJustified(2, '0') + '-' +
           QByteArray::number(t.tm_mday).rightJustified(2, '0');
}

QByteArray Time(const ISC_TIME& time)
{
    tm t = {};
    isc_decode_sql_time(&time, &t);
    return QByteArray::number(t.tm_hour).rightJustified(2, '0') + ':' +
           QByteArray::number(t.tm_min).rightJustified(2, '0') + ':' +
           QByteArray::number(t.tm_sec).rightJustified(2, '0') + '.' +
           QByteArray::number(time % 10000).rightJustified(4, '0');
}

} // namespace

bool Query::HasLiteral(int field) const
{
    return (d->Var(field).sqltype & ~1) != SQL_ARRAY;
}

QByteArray Query::Private::ReadBlob(const ISC_QUAD& id) const
{
    isc_blob_handle blob = 0;
    ISC_QUAD blobId = id;
    StatusVector st;
    isc_open_blob2(st.Vector(), &db.d->handle, &db.DefaultTransaction()->d->handle, &blob, &blobId, 0,
                   nullptr);
    st.Check("Query::AsLiteral: isc_open_blob2");
    QByteArray bytes;
    char segment[32768];
    for (;;) {
        unsigned short length = 0;
        const ISC_STATUS rc = isc_get_segment(st.Vector(), &blob, &length, sizeof segment, segment);
        if (rc != 0 && rc != isc_segment)
            break;
        bytes.append(segment, length);
    }
    const bool ended = st.Vector()[1] == isc_segstr_eof;
    StatusVector closing;
    isc_close_blob(closing.Vector(), &blob);
    if (!ended)
        st.Throw("Query::AsLiteral: isc_get_segment");
    return bytes;
}

ISC_QUAD Query::Private::WriteBlob(const QByteArray& bytes)
{
    isc_blob_handle blob = 0;
    ISC_QUAD id{};
    StatusVector st;
    isc_create_blob2(st.Vector(), &db.d->handle, &db.DefaultTransaction()->d->handle, &blob, &id, 0, nullptr);
    st.Check("Query::Execute: isc_create_blob2");
    constexpr qsizetype segment = 32768;
    for (qsizetype at = 0; at < bytes.size(); at += segment) {
        const auto length = static_cast<unsigned short>(std::min(segment, bytes.size() - at));
        isc_put_segment(st.Vector(), &blob, length, bytes.constData() + at);
        if (st.Failed()) {
            StatusVector cancelling;
            isc_cancel_blob(cancelling.Vector(), &blob);
            st.Throw("Query::Execute: isc_put_segment");
        }
    }
    isc_close_blob(st.Vector(), &blob);
    st.Check("Query::Execute: isc_close_blob");
    return id;
}

QByteArray Query::AsLiteral(int field) const
{
    if (IsNull(field))
        return {};
    const XSQLVAR& v = d->Var(field);
    switch (v.sqltype & ~1) {
    case SQL_TEXT:
    case SQL_VARYING:
        return AsBytes(field).toByteArray();
    case SQL_SHORT:
        return Scaled(*reinterpret_cast<const ISC_SHORT*>(v.sqldata), v.sqlscale);
    case SQL_LONG:
        return Scaled(*reinterpret_cast<const ISC_LONG*>(v.sqldata), v.sqlscale);
    case SQL_INT64:
        return Scaled(*reinterpret_cast<const ISC_INT64*>(v.sqldata), v.sqlscale);
    case SQL_FLOAT:
        return QByteArray::number(double(*reinterpret_cast<const float*>(v.sqldata)), 'g', 9);
    case SQL_DOUBLE:
        return QByteArray::number(*reinterpret_cast<const double*>(v.sqldata), 'g', 17);
    case SQL_TYPE_DATE:
        return Date(*reinterpret_cast<const ISC_DATE*>(v.sqldata));
    case SQL_TYPE_TIME:
        return Time(*reinterpret_cast<const ISC_TIME*>(v.sqldata));
    case SQL_TIMESTAMP: {
        const auto* ts = reinterpret_cast<const ISC_TIMESTAMP*>(v.sqldata);
        return Date(ts->timestamp_date) + ' ' + Time(ts->timestamp_time);
    }
    case SQL_BOOLEAN:
        return *reinterpret_cast<const FB_BOOLEAN*>(v.sqldata) ? "TRUE" : "FALSE";
    case SQL_BLOB:
        return d->ReadBlob(*reinterpret_cast<const ISC_QUAD*>(v.sqldata));
    default:
        throw DatabaseError(texts::Format(texts::FieldNotText, d->Name(field)));
    }
}

int Query::AsInteger(int field) const
{
    if (IsNull(field))
        return 0;
    const XSQLVAR& v = d->Var(field);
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
            throw DatabaseError(texts::Format(texts::FieldNotInteger, d->Name(field)));
        break;
    }
    default:
        throw DatabaseError(texts::Format(texts::FieldNotInteger, d->Name(field)));
    }
    for (int s = v.sqlscale; s < 0; ++s)
        value /= 10;
    return static_cast<int>(value);
}

// ---------------------------------------------------------------------------------------------------

void OpenConnection(Database& db, const QString& file, const QString& login, const QString& password)
{
    if (db.Connected())
        db.Disconnect();
    db.DatabaseName = file;
    db.Params.clear();
    db.Params << QStringLiteral("user_name=") + login;
    db.Params << QStringLiteral("password=") + password;
    db.Connect();
}
