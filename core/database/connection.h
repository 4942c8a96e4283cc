#pragma once

#include "errors.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>

class Transaction;
class Query;

// A commit that went to the server and whose answer never came back (the connection failed while the
// client waited for it): the server may have kept the work, or not. A commit the server refused, or
// that could not be sent at all, is a plain DatabaseError: nothing was kept.
class CommitUnanswered : public DatabaseError
{
public:
    explicit CommitUnanswered(const DatabaseError& e) : DatabaseError(e) {}
};

// One attachment to a database, always through a server: a name without a host is attached over the
// loopback provider, never opened in-process, so the login is checked every time.
class Database
{
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The database file, "host:path" or a plain path.
    QString DatabaseName;
    // "user_name=..." and "password=..." lines.
    QStringList Params;

    // How long an attach waits for a server that does not answer.
    static constexpr int ConnectTimeoutSeconds = 10;

    void Connect();
    // Commits the default transaction when it is active (rolling it back, silently, when the commit
    // fails), closes the queries and detaches.
    void Disconnect();
    bool Connected() const;
    // Asks the server to stop the statement or fetch under way on this attachment, which then fails
    // with the engine's "operation was cancelled". Safe to call from another thread than the one
    // using the attachment, and at any moment: without an attachment it does nothing.
    void Cancel() noexcept;
    // Closes the client's side of the connection at once, from any thread: the call under way fails as
    // if the network were gone. For a server that has stopped answering, which a cancel cannot reach.
    void Abort() noexcept;

    // 3 until a database of a lower dialect was attached; it then stays lowered.
    int SQLDialect() const;
    // What the server said at the last attach the database is, whatever name reached it: its file as
    // the server resolved it, the server's name, and when the database was made; empty when the
    // server did not say.
    QByteArray Identity() const;

    Transaction* DefaultTransaction() const;

private:
    // fb_cancel_operation on the attachment, with one of the client's cancel options.
    void CancelWith(int option) noexcept;

    friend class Transaction;
    friend class Query;
    struct Private;
    std::unique_ptr<Private> d;
};

// The server's default kind of transaction, started by the first statement that needs it. The first
// transaction made on a database becomes its default transaction.
class Transaction
{
public:
    // How long a statement waits for a record that another transaction holds before it fails.
    static constexpr int LockTimeoutSeconds = 5;

    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool Active() const;
    void StartTransaction();
    // Throws CommitUnanswered when the answer was lost, else DatabaseError when the commit failed.
    void Commit();
    void Rollback();

private:
    void End(bool commit);

    friend class Database;
    friend class Query;
    struct Private;
    std::unique_ptr<Private> d;
};

// One statement at a time on the database's default transaction. Parameters are '?' markers bound by
// position, never spliced into the text. Text values travel as Windows-1251 bytes.
class Query
{
public:
    explicit Query(Database& db);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Closes the query and replaces its statement; the parameters are cleared.
    void SetSQL(const QString& sql);
    const QString& SQL() const;
    // The SQL dialect its statements are prepared in (1 has no quoted names).
    int Dialect() const;

    void SetParam(int index, const QString& value);
    // Text given as the database's own bytes (a key exactly as read).
    void SetParamBytes(int index, const QByteArray& bytes);
    void SetParam(int index, int value);
    void SetParamNull(int index);

    // Prepares the statement without running it: the server checks it, and the login's rights on
    // what it touches, then.
    void Prepare();
    // Runs a statement that returns rows and moves to its first row.
    void Open();
    // Runs a statement that returns no rows.
    void ExecSQL();
    // Runs an INSERT, UPDATE or DELETE with a RETURNING clause in one call: its values are then the
    // current row (Eof when it touched no row). The server refuses it when it would touch more than one.
    void ExecReturning();
    void Close();

    bool Eof() const;
    void Next();

    // Rows changed by the last executed INSERT, UPDATE or DELETE.
    int RowsAffected();

    int FieldCount() const;
    // Index of the named column (without regard to case); throws when there is none.
    int FieldIndex(QStringView name) const;
    // The most bytes a text column can hold, as the statement's description gives it; 0 for others.
    int FieldCapacity(int field) const;
    bool IsNull(int field) const;
    // The raw bytes of a text column of the current row, CHAR padding included; empty for NULL.
    // Valid until the next row is fetched.
    QByteArrayView AsBytes(int field) const;
    // The column's name as the statement gives it.
    QByteArray FieldName(int field) const;
    bool IsTextField(int field) const;
    // Any column's value as text the server reads back into that column: a text column's bytes,
    // numbers in decimal (with their scale), dates and times as "YYYY-MM-DD HH:MM:SS.ffff". Empty for
    // NULL; a BLOB's whole bytes (read in the statement's transaction, and bound back as a blob by
    // SetParamBytes). Throws for a column it cannot give (an array).
    QByteArray AsLiteral(int field) const;
    // Whether AsLiteral can give the column's value (not an array).
    bool HasLiteral(int field) const;
    int AsInteger(int field) const;

private:
    friend class Database;
    friend class Transaction;
    struct Private;
    std::unique_ptr<Private> d;
};

// Starts a database operation: disconnects what the last one left open (committing its work), sets
// the database name and the two parameter lines, and connects.
void OpenConnection(Database& db, const QString& file, const QString& login, const QString& password);
