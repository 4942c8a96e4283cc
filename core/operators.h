#pragma once

#include "connection.h"
#include "user.h"

#include <QString>

// The statements the program runs against OPERATOR and the tables that refer to a user. A user's key
// is the user's password: the value of OPERATOR.ID, and what RELAY and STORE_WINDOW name the user by.
// Every value is bound as a parameter exactly as passed; the caller has opened the connection.
namespace operators {

inline const QString SelectAllSql = QStringLiteral("select ID,SHORTNAME,FULLNAME,ISVALID from OPERATOR");
inline const QString SelectEnabledSql =
    QStringLiteral("select ID,SHORTNAME,FULLNAME,ISVALID from OPERATOR WHERE ISVALID=1");
inline const QString SelectOneSql =
    QStringLiteral("select ID,SHORTNAME,FULLNAME,ISVALID from OPERATOR where ID = ?");
inline const QString InsertSql = QStringLiteral(
    "insert into OPERATOR (ID, SHORTNAME, FULLNAME, POSTOFFICEID, ISVALID, INSTALL_SHELL, RUN_EXPLORER, "
    "RUN_WIN_SHELL) values (?, ?, ?, NULL, ?, 1, 1, 1)");
inline const QString UpdateSql =
    QStringLiteral("update OPERATOR set ID = ?, SHORTNAME = ?, FULLNAME = ?, ISVALID = ? where ID = ?");
inline const QString RelayProbeSql = QStringLiteral("select ID from RELAY where OPERATORID = ?");
inline const QString StoreWindowProbeSql =
    QStringLiteral("select ID from STORE_WINDOW where STOREOPERATORID = ?");
inline const QString DeleteSql = QStringLiteral("delete from OPERATOR where ID = ?");
inline const QString SetValidSql = QStringLiteral("update OPERATOR set ISVALID = ? where ID = ?");
inline const QString RelayCountSql = QStringLiteral("select count(*) from RELAY where OPERATORID = ?");
inline const QString StoreWindowCountSql =
    QStringLiteral("select count(*) from STORE_WINDOW where STOREOPERATORID = ?");

// ISVALID as a user is written: 0 disabled, 1 enabled.
inline int IsValid(bool disabled)
{
    return disabled ? 0 : 1;
}

// An update or delete found no row with the user's key: the user was deleted, or given another
// password, since the list was read.
class UserNotFound : public DatabaseError
{
public:
    UserNotFound();
    // Naming the users concerned, for a command on several.
    explicit UserNotFound(const QString& message) : DatabaseError(message) {}
};

// The row with the user's key no longer holds what the list showed: someone else changed the user, or
// gave the password to another user, since the list was read.
class UserChanged : public DatabaseError
{
public:
    UserChanged();
    // Naming the users concerned, for a command on several.
    explicit UserChanged(const QString& message) : DatabaseError(message) {}
};

// The key names more than one row (a table without a primary key): a change would touch them all.
class SeveralRows : public DatabaseError
{
public:
    SeveralRows();
    // Naming the users concerned, for a command on several.
    explicit SeveralRows(const QString& message) : DatabaseError(message) {}
};

void Insert(Query& query, const UserInput& user);

// Throws UserNotFound, UserChanged or SeveralRows unless exactly one row has the listed user's key (as
// stored) and still holds the listed names and ISVALID. Run in the transaction of the change that
// follows: a change made by others after this look makes that change fail as an update conflict.
void CheckListed(Query& query, const ListedUser& listed);

// Changes the listed user's row to `user`; throws as CheckListed does, or SeveralRows when the update
// touched more than one row.
void Update(Query& query, const ListedUser& listed, const UserInput& user);

// True when a row of RELAY (or STORE_WINDOW) names the user. The query is left open.
bool RelayRefers(Query& query, const QByteArray& storedKey);
bool StoreWindowRefers(Query& query, const QByteArray& storedKey);

// How many rows of RELAY (or STORE_WINDOW) name the user.
int RelayRecords(Query& query, const QByteArray& storedKey);
int StoreWindowRecords(Query& query, const QByteArray& storedKey);

// Deletes the listed user's row; throws as Update does.
void Delete(Query& query, const ListedUser& listed);

} // namespace operators
