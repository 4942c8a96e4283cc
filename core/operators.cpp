/*
 * Runs the statements that add, change or delete one user's row, and those that look for records
 * naming a user, on a query the caller supplies. Update and Delete first compare the row with what
 * was listed, then run their statement and count the rows it touched. Nothing here commits or
 * rolls back: a failure can be thrown after the statement has run, so the caller has to roll the
 * transaction back.
 */
#include "operators.h"

#include "text.h"
#include "texts.h"

namespace operators {

UserNotFound::UserNotFound() : DatabaseError(texts::Text(texts::UserNotFound)) {}

UserChanged::UserChanged() : DatabaseError(texts::Text(texts::UserChangedElsewhere)) {}

SeveralRows::SeveralRows() : DatabaseError(texts::Text(texts::MoreThanOneRow)) {}

void Insert(Query& query, const UserInput& user)
{
    query.SetSQL(InsertSql);
    query.SetParam(0, user.Key);
    query.SetParam(1, user.ShortName);
    query.SetParam(2, user.FullName);
    query.SetParam(3, IsValid(user.Disabled));
    query.ExecSQL();
}

// Reads every matching row before judging, and several rows outrank an exact match. With "12"
// listed, a lone row "12 " ends as UserNotFound, while "12" and "12 " together end as SeveralRows.
void CheckListed(Query& query, const ListedUser& listed)
{
    query.SetSQL(SelectOneSql);
    query.SetParamBytes(0, listed.StoredKey);
    query.Open();
    int rows = 0;
    bool exact = false;
    bool same = false;
    for (; !query.Eof(); query.Next()) {
        ++rows;
        // The server finds keys that differ only in trailing blanks too; the listed user's row is the
        // one whose key is stored exactly as listed.
        if (query.AsBytes(0) != listed.StoredKey)
            continue;
        exact = true;
        // The names are trimmed before comparing, so a difference only in the blanks Trim removes
        // does not count as a change.
        same = text::FromAnsi(text::Trim(query.AsBytes(1))) == listed.ShortName &&
               text::FromAnsi(text::Trim(query.AsBytes(2))) == listed.FullName &&
               query.AsInteger(3) == listed.IsValid;
    }
    query.Close();
    if (rows > 1)
        throw SeveralRows();
    if (!exact)
        throw UserNotFound();
    if (!same)
        throw UserChanged();
}

namespace {

// The rows a change touched: exactly one, or the failure.
void ExpectOneRow(Query& query)
{
    // The count is that of the statement last run, so this has to follow ExecSQL directly.
    const int rows = query.RowsAffected();
    if (rows == 0)
        throw UserNotFound();
    if (rows > 1)
        throw SeveralRows();
}

bool Probe(Query& query, const QString& sql, const QByteArray& storedKey)
{
    query.SetSQL(sql);
    query.SetParamBytes(0, storedKey);
    query.Open();
    return !query.Eof();
}

int Count(Query& query, const QString& sql, const QByteArray& storedKey)
{
    query.SetSQL(sql);
    query.SetParamBytes(0, storedKey);
    query.Open();
    const int n = query.AsInteger(0);
    query.Close();
    return n;
}

} // namespace

void Update(Query& query, const ListedUser& listed, const UserInput& user)
{
    CheckListed(query, listed);
    query.SetSQL(UpdateSql);
    query.SetParam(0, user.Key);
    query.SetParam(1, user.ShortName);
    query.SetParam(2, user.FullName);
    query.SetParam(3, IsValid(user.Disabled));
    // The old key is bound as its stored bytes, the form CheckListed matched, because parameter 0
    // may already carry a different new key.
    query.SetParamBytes(4, listed.StoredKey);
    query.ExecSQL();
    ExpectOneRow(query);
}

bool RelayRefers(Query& query, const QByteArray& storedKey)
{
    return Probe(query, RelayProbeSql, storedKey);
}

bool StoreWindowRefers(Query& query, const QByteArray& storedKey)
{
    return Probe(query, StoreWindowProbeSql, storedKey);
}

int RelayRecords(Query& query, const QByteArray& storedKey)
{
    return Count(query, RelayCountSql, storedKey);
}

int StoreWindowRecords(Query& query, const QByteArray& storedKey)
{
    return Count(query, StoreWindowCountSql, storedKey);
}

void Delete(Query& query, const ListedUser& listed)
{
    CheckListed(query, listed);
    query.SetSQL(DeleteSql);
    query.SetParamBytes(0, listed.StoredKey);
    query.ExecSQL();
    ExpectOneRow(query);
}

} // namespace operators
