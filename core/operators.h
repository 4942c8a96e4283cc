#pragma once

#include "connection.h"

#include <QString>

// The statements the program runs against OPERATOR and the tables that refer to a user. A user's key
// is the user's password: the value of OPERATOR.ID, and what RELAY and STORE_WINDOW name the user by.
// Every value is bound as a parameter exactly as passed; the caller has opened the connection.
namespace operators {

inline const QString SelectAllSql = QStringLiteral("select ID,SHORTNAME,FULLNAME,ISVALID from OPERATOR");
inline const QString SelectEnabledSql =
    QStringLiteral("select ID,SHORTNAME,FULLNAME,ISVALID from OPERATOR WHERE ISVALID=1");
inline const QString InsertSql = QStringLiteral(
    "insert into OPERATOR (ID, SHORTNAME, FULLNAME, POSTOFFICEID, ISVALID, INSTALL_SHELL, RUN_EXPLORER, "
    "RUN_WIN_SHELL) values (?, ?, ?, NULL, ?, 1, 1, 1)");
inline const QString UpdateSql =
    QStringLiteral("update OPERATOR set ID = ?, SHORTNAME = ?, FULLNAME = ?, ISVALID = ? where ID = ?");
inline const QString RelayProbeSql = QStringLiteral("select ID from RELAY where OPERATORID = ?");
inline const QString StoreWindowProbeSql =
    QStringLiteral("select ID from STORE_WINDOW where STOREOPERATORID = ?");
inline const QString DeleteSql = QStringLiteral("delete from OPERATOR where ID = ?");

// The status a user is written with: 0 disabled, 1 enabled.
inline int Status(bool disabled)
{
    return disabled ? 0 : 1;
}

// Raised when an update or delete finds no row to change: the user was changed or removed since the
// list was read, or its stored key differs from the one the list shows.
class UserNotFound : public DatabaseError
{
public:
    UserNotFound();
};

void Insert(Query& query, const QString& key, const QString& shortName, const QString& fullName, int status);

// Changes the row whose ID is `oldKey`; throws UserNotFound when there is none.
void Update(Query& query, const QString& oldKey, const QString& key, const QString& shortName,
            const QString& fullName, int status);

// True when a row of RELAY (or STORE_WINDOW) names the user. The query is left open.
bool RelayRefers(Query& query, const QString& key);
bool StoreWindowRefers(Query& query, const QString& key);

// Deletes the row whose ID is `key`; throws UserNotFound when there is none.
void Delete(Query& query, const QString& key);

} // namespace operators
