#include "operators.h"

#include "ansitext.h"
#include "texttable.h"

#include <optional>

namespace operators {

UserNotFound::UserNotFound() : DatabaseError(texts::Text(texts::UserNotFound)) {}

UserChanged::UserChanged(const ListedUser& now)
    : DatabaseError(texts::Text(texts::UserChangedElsewhere)), Now(now)
{
}

SeveralRows::SeveralRows() : DatabaseError(texts::Text(texts::MoreThanOneRow)) {}

KeyNamedByRecords::KeyNamedByRecords(const References& records)
    : DatabaseError(texts::Compose(texts::KeyNamedByRecords,
                                   {QString::number(records.Relay), QString::number(records.StoreWindow)})),
      Records(records)
{
}

namespace {

const QString& SqlOf(int statement)
{
    static const QString* const sql[] = {&SelectOneSql,         &InsertSql,           &UpdateSql,
                                         &SetValidSql,          &DeleteSql,           &OperatorCountSql,
                                         &RelayCountSql,        &StoreWindowCountSql, &RelayNamingSql,
                                         &StoreWindowNamingSql, &ForeignKeysSql};
    return *sql[statement];
}

// The rows a change touched: exactly one, or the failure.
void ExpectOneRow(Query& query)
{
    const int rows = query.RowsAffected();
    if (rows == 0)
        throw UserNotFound();
    if (rows > 1)
        throw SeveralRows();
}

QByteArray Trimmed(QByteArrayView bytes)
{
    return text::Trim(bytes).toByteArray();
}

void BindUser(Query& query, const UserInput& user)
{
    query.SetParam(0, user.Key);
    query.SetParam(1, user.ShortName);
    query.SetParam(2, user.FullName);
    query.SetParam(3, IsValid(user.Disabled));
}

} // namespace

Statements::Statements(Query& query) : m_single(&query) {}

Statements::Statements(Database& db) : m_db(&db) {}

Statements::~Statements() = default;

Query& Statements::Use(Statement statement)
{
    Query* query = m_single;
    if (!query) {
        auto& own = m_own[statement];
        if (!own)
            own = std::make_unique<Query>(*m_db);
        query = own.get();
    }
    if (query->SQL() != SqlOf(statement))
        query->SetSQL(SqlOf(statement));
    else
        query->Close();
    return *query;
}

void Statements::CheckListed(const ListedUser& listed)
{
    Query& query = Use(SelectOne);
    query.SetParamBytes(0, listed.StoredKey);
    query.Open();
    int rows = 0;
    std::optional<ListedUser> exact;
    for (; !query.Eof(); query.Next()) {
        ++rows;
        // The server finds keys that differ in trailing blanks, or in case under a case-insensitive
        // collation, too; the listed user's row is the one whose key is stored exactly as listed.
        if (query.AsBytes(0) != listed.StoredKey)
            continue;
        exact = ListedUser{listed.StoredKey, text::FromAnsi(Trimmed(query.AsBytes(1))),
                           text::FromAnsi(Trimmed(query.AsBytes(2))), query.AsInteger(3)};
    }
    query.Close();
    if (rows > 1)
        throw SeveralRows();
    if (!exact)
        throw UserNotFound();
    if (*exact != listed)
        throw UserChanged(*exact);
}

void Statements::Insert(const UserInput& user)
{
    Query& query = Use(Insert_);
    BindUser(query, user);
    query.ExecSQL();
}

void Statements::Update(const ListedUser& listed, const UserInput& user)
{
    Query& query = Use(Update_);
    BindUser(query, user);
    query.SetParamBytes(4, listed.StoredKey);
    query.ExecSQL();
    ExpectOneRow(query);
}

void Statements::SetValid(const ListedUser& listed, int isValid)
{
    Query& query = Use(SetValid_);
    query.SetParam(0, isValid);
    query.SetParamBytes(1, listed.StoredKey);
    query.ExecSQL();
    ExpectOneRow(query);
}

void Statements::Delete(const ListedUser& listed)
{
    Query& query = Use(Delete_);
    query.SetParamBytes(0, listed.StoredKey);
    query.ExecSQL();
    ExpectOneRow(query);
}

int Statements::Count(Statement statement, const QByteArray& key, const QByteArray& except)
{
    Query& query = Use(statement);
    query.SetParamBytes(0, key);
    if (!except.isNull())
        query.SetParamBytes(1, except);
    query.Open();
    const int n = query.AsInteger(0);
    query.Close();
    return n;
}

References Statements::Naming(const QByteArray& key, const QByteArray& except)
{
    if (except.isNull())
        return {Count(RelayCount, key), Count(StoreWindowCount, key)};
    return {Count(RelayNaming, key, except), Count(StoreWindowNaming, key, except)};
}

void Statements::CheckKeyFree(const QByteArray& key, const QByteArray& own)
{
    if (const References records = Naming(key, own); records.Total() > 0)
        throw KeyNamedByRecords(records);
}

bool Statements::KeyTaken(const QByteArray& key)
{
    return Count(OperatorCount, key) > 0 || Naming(key).Total() > 0;
}

Cascades Statements::FindCascades()
{
    Cascades cascades;
    Query& query = Use(ForeignKeys);
    for (query.Open(); !query.Eof(); query.Next()) {
        const QByteArray table = Trimmed(query.AsBytes(0));
        const QByteArray column = Trimmed(query.AsBytes(1));
        if (Trimmed(query.AsBytes(2)) != "CASCADE")
            continue;
        if (table == "RELAY" && column == "OPERATORID")
            cascades.Relay = true;
        if (table == "STORE_WINDOW" && column == "STOREOPERATORID")
            cascades.StoreWindow = true;
    }
    query.Close();
    return cascades;
}

} // namespace operators
