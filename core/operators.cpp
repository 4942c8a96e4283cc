#include "operators.h"

namespace operators {

UserNotFound::UserNotFound()
    : DatabaseError(QStringLiteral("Пользователь не найден в базе данных: его изменили или удалили после "
                                   "загрузки списка."))
{
}

void Insert(Query& query, const QString& key, const QString& shortName, const QString& fullName, int status)
{
    query.SetSQL(InsertSql);
    query.SetParam(0, key);
    query.SetParam(1, shortName);
    query.SetParam(2, fullName);
    query.SetParam(3, status);
    query.ExecSQL();
}

void Update(Query& query, const QString& oldKey, const QString& key, const QString& shortName,
            const QString& fullName, int status)
{
    query.SetSQL(UpdateSql);
    query.SetParam(0, key);
    query.SetParam(1, shortName);
    query.SetParam(2, fullName);
    query.SetParam(3, status);
    query.SetParam(4, oldKey);
    query.ExecSQL();
    if (query.RowsAffected() == 0)
        throw UserNotFound();
}

namespace {

bool Probe(Query& query, const QString& sql, const QString& key)
{
    query.SetSQL(sql);
    query.SetParam(0, key);
    query.Open();
    return !query.Eof();
}

} // namespace

bool RelayRefers(Query& query, const QString& key)
{
    return Probe(query, RelayProbeSql, key);
}

bool StoreWindowRefers(Query& query, const QString& key)
{
    return Probe(query, StoreWindowProbeSql, key);
}

void Delete(Query& query, const QString& key)
{
    query.SetSQL(DeleteSql);
    query.SetParam(0, key);
    query.ExecSQL();
    if (query.RowsAffected() == 0)
        throw UserNotFound();
}

} // namespace operators
