#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVector>

#include <exception>
#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

#include <ibase.h>

// A failure reported by the Firebird client or server: the engine's message lines, its SQL code and
// its first error code, and the client call it came from (for logs, not for the user).
class DatabaseError : public std::runtime_error
{
public:
    DatabaseError(const QString& message, long gdsCode = 0, int sqlCode = 0, const char* where = "");

    QString Message() const { return QString::fromUtf8(what()); }
    long GdsCode() const { return m_gdsCode; }
    int SqlCode() const { return m_sqlCode; }
    const char* Where() const { return m_where; }

    // Builds the error from a status vector; `where` names the failing call.
    static DatabaseError FromStatus(const ISC_STATUS* status, const char* where);

private:
    long m_gdsCode;
    int m_sqlCode;
    const char* m_where;
};

// The text the error box shows for a failure: the innermost non-empty message of a chain of nested
// exceptions, with a full stop added when its last character's code is above that of '.'.
QString ErrorBoxText(const QStringList& messagesOuterFirst);
QString ErrorBoxText(const std::exception& e);
// The failure's own (outermost) message, as the status bar shows it.
QString ErrorMessage(const std::exception& e);

class Transaction;
class Query;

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

    void Connect();
    // Commits the default transaction when it is active (rolling it back, silently, when the commit
    // fails), closes the queries and detaches.
    void Disconnect();
    bool Connected() const { return m_handle != 0; }

    // 3 until a database of a lower dialect was attached; it then stays lowered.
    int SQLDialect() const { return m_dialect; }

    Transaction* DefaultTransaction() const { return m_defaultTransaction; }
    void SetDefaultTransaction(Transaction* t) { m_defaultTransaction = t; }

    isc_db_handle* Handle() { return &m_handle; }

private:
    friend class Query;
    friend class Transaction;
    QByteArray BuildDpb() const;

    isc_db_handle m_handle = 0;
    int m_dialect = 3;
    Transaction* m_defaultTransaction = nullptr;
    std::vector<Query*> m_queries;
};

// The server's default kind of transaction, started by the first statement that needs it.
class Transaction
{
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool Active() const { return m_handle != 0; }
    void StartTransaction();
    void Commit();
    void Rollback();

    isc_tr_handle* Handle() { return &m_handle; }

private:
    Database& m_db;
    isc_tr_handle m_handle = 0;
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
    const QString& SQL() const { return m_sql; }

    void SetParam(int index, const QString& value);
    void SetParam(int index, int value);
    void SetParamNull(int index);

    // Runs a statement that returns rows and moves to its first row.
    void Open();
    // Runs a statement that returns no rows.
    void ExecSQL();
    void Close();
    bool Active() const { return m_cursorOpen; }

    bool Eof() const { return m_eof; }
    void Next();

    // Rows changed by the last executed UPDATE or DELETE (INSERT counts too).
    int RowsAffected();

    int FieldCount() const;
    // Index of the named column (without regard to case); throws when there is none.
    int FieldIndex(QStringView name) const;
    bool IsNull(int field) const;
    // The raw bytes of a text column of the current row, CHAR padding included; empty for NULL.
    // Valid until the next row is fetched.
    QByteArrayView AsBytes(int field) const;
    int AsInteger(int field) const;

private:
    friend class Database;
    void Prepare();
    void Execute();
    void FreeStatement();
    void Fetch();

    struct Column
    {
        short indicator = 0;
        qsizetype offset = 0;
    };
    using Param = std::variant<std::monostate, std::nullptr_t, QByteArray, int>;
    Param& ParamSlot(int index);

    Database& m_db;
    QString m_sql;
    std::vector<Param> m_params;
    isc_stmt_handle m_stmt = 0;
    int m_stmtType = 0;
    struct SqldaDeleter
    {
        void operator()(XSQLDA* p) const { std::free(p); }
    };
    std::unique_ptr<XSQLDA, SqldaDeleter> m_out;
    std::vector<char> m_outBuffer;
    std::vector<Column> m_columns;
    bool m_cursorOpen = false;
    bool m_eof = true;
};

// Opens a connection with the given values and closes it at once: true when that worked. A failure
// only makes it answer false.
bool TestConnection(Database& db, const QString& file, const QString& login, const QString& password);

// Starts a database operation: disconnects what the last one left open (committing its work), sets
// the database name and the two parameter lines, and connects.
void OpenConnection(Database& db, const QString& file, const QString& login, const QString& password);
