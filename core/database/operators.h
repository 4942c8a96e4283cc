#pragma once

#include "change.h"
#include "connection.h"
#include "user.h"
#include "usercolumns.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <span>

// The statements the program runs against OPERATOR and the tables that refer to a user. A user's key
// is the user's password: the value of OPERATOR.ID, and what RELAY and STORE_WINDOW name the user by.
// Every value is bound as a parameter exactly as passed; the caller has opened the connection. Keys
// are compared by the server, as it compares them (trailing blanks, the column's collation).
namespace operators {

inline const QString SelectAllSql = QStringLiteral("select ID,SHORTNAME,FULLNAME,ISVALID from OPERATOR");
inline const QString SelectEnabledSql =
    QStringLiteral("select ID,SHORTNAME,FULLNAME,ISVALID from OPERATOR WHERE ISVALID=1");
// The list's statement, SelectEnabledSql when `enabledOnly` else SelectAllSql, reading the `further`
// columns after its four.
QString ListSql(bool enabledOnly, const QStringList& further = {});
// The OPERATOR columns that the table of columns `columns` reads beyond the list's four, those the
// database has: an optional one is looked for among the table's columns (ColumnsSql) first, so that a
// database without it still lists its users; with no optional column nothing is asked.
QStringList FurtherColumns(Query& query, std::span<const usercolumns::Column> columns);
// Every column, the hidden ones too: a change's journal keeps the whole row.
inline const QString SelectOneSql = QStringLiteral("select * from OPERATOR where ID = ?");
inline const QString SelectEverySql = QStringLiteral("select * from OPERATOR");
inline const QString InsertSql = QStringLiteral(
    "insert into OPERATOR (ID, SHORTNAME, FULLNAME, POSTOFFICEID, ISVALID, INSTALL_SHELL, RUN_EXPLORER, "
    "RUN_WIN_SHELL) values (?, ?, ?, NULL, ?, 1, 1, 1)");
inline const QString UpdateSql =
    QStringLiteral("update OPERATOR set ID = ?, SHORTNAME = ?, FULLNAME = ?, ISVALID = ? where ID = ?");
inline const QString DeleteSql = QStringLiteral("delete from OPERATOR where ID = ?");
inline const QString SetValidSql = QStringLiteral("update OPERATOR set ISVALID = ? where ID = ?");
// The same for many users at once: the server answers in one call and refuses a key that names more
// than one row, which saves a question after each statement.
inline const QString DeleteOneSql = QStringLiteral("delete from OPERATOR where ID = ? returning ID");
inline const QString SetValidOneSql =
    QStringLiteral("update OPERATOR set ISVALID = ? where ID = ? returning ID");
inline const QString OperatorCountSql = QStringLiteral("select count(*) from OPERATOR where ID = ?");
inline const QString RelayCountSql = QStringLiteral("select count(*) from RELAY where OPERATORID = ?");
inline const QString StoreWindowCountSql =
    QStringLiteral("select count(*) from STORE_WINDOW where STOREOPERATORID = ?");
// The records that name one key and not another: those a change of key would leave behind (named by
// the old key, not the new), and those a new key would take over (named by the new key, not the old).
inline const QString RelayNamingSql =
    QStringLiteral("select count(*) from RELAY where OPERATORID = ? and OPERATORID is distinct from ?");
inline const QString StoreWindowNamingSql = QStringLiteral(
    "select count(*) from STORE_WINDOW where STOREOPERATORID = ? and STOREOPERATORID is distinct from ?");
// The foreign keys that refer to OPERATOR: the referring table, its column and the update rule.
inline const QString ForeignKeysSql = QStringLiteral(
    "select rc.RDB$RELATION_NAME, seg.RDB$FIELD_NAME, ref.RDB$UPDATE_RULE from RDB$REF_CONSTRAINTS ref "
    "join RDB$RELATION_CONSTRAINTS rc on rc.RDB$CONSTRAINT_NAME = ref.RDB$CONSTRAINT_NAME "
    "join RDB$RELATION_CONSTRAINTS uq on uq.RDB$CONSTRAINT_NAME = ref.RDB$CONST_NAME_UQ "
    "join RDB$INDEX_SEGMENTS seg on seg.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
    "where uq.RDB$RELATION_NAME = 'OPERATOR'");

// The columns of OPERATOR that a row can be written to (not computed), by the table's own names, in
// its order.
inline const QString ColumnsSql = QStringLiteral(
    "select trim(rf.RDB$FIELD_NAME) from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = "
    "rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = 'OPERATOR' and f.RDB$COMPUTED_BLR is null order by "
    "rf.RDB$FIELD_POSITION");

// ISVALID as a user is written: 0 disabled, 1 enabled.
inline int IsValid(bool disabled)
{
    return disabled ? 0 : 1;
}

// How many records of RELAY and of STORE_WINDOW name a key.
struct References
{
    int Relay = 0;
    int StoreWindow = 0;
    int Total() const { return Relay + StoreWindow; }
    bool operator==(const References&) const = default;
};

// Which referring tables carry a changed key along themselves: a foreign key from their column to
// OPERATOR with ON UPDATE CASCADE.
struct Cascades
{
    bool Relay = false;
    bool StoreWindow = false;
};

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
// gave the password to another user, since the list was read. `Now` is the row as it now is, when
// one row has the key exactly as listed.
class UserChanged : public DatabaseError
{
public:
    explicit UserChanged(const ListedUser& now = {});
    // Naming the users concerned, for a command on several.
    explicit UserChanged(const QString& message) : DatabaseError(message) {}
    ListedUser Now;
};

// The key names more than one row (a table without a primary key, or keys that the column's collation
// takes for one): a change would touch them all.
class SeveralRows : public DatabaseError
{
public:
    SeveralRows();
    // Naming the users concerned, for a command on several.
    explicit SeveralRows(const QString& message) : DatabaseError(message) {}
};

// A password that records of RELAY or STORE_WINDOW name, for another user than the one it would be
// given to: that user would own somebody else's operations.
class KeyNamedByRecords : public DatabaseError
{
public:
    explicit KeyNamedByRecords(const References& records);
    References Records;
};

// The statements, each prepared once on the query that runs it and run for as many users as the
// command needs. Built on one query, every statement goes through it (a single user's command); built
// on a connection, each statement has a query of its own (a command on many users).
class Statements
{
public:
    explicit Statements(Query& query);
    explicit Statements(Database& db);
    ~Statements();
    Statements(const Statements&) = delete;
    Statements& operator=(const Statements&) = delete;

    // Throws UserNotFound, UserChanged or SeveralRows unless exactly one row has the listed user's key
    // (as the server compares keys), stored exactly as listed and still holding the listed names and
    // ISVALID. Run in the transaction of the change that follows: a change made by others after this
    // look makes that change fail as an update conflict. Answers the row as it is, every column.
    changes::RowImage CheckListed(const ListedUser& listed);
    // The row that has `key` exactly as stored (as the server compares keys, one row and no more), every
    // column; nothing when there is no such row, or more than one.
    std::optional<changes::RowImage> Row(const QByteArray& key);
    // The rows whose keys, trailing blanks aside, are among `keys`, every column, looked up a batch of
    // keys at a time (a change of many users checks them all at once). A key the server, by the
    // column's collation, takes for more rows than its own (ABC1 for abc1) is put in `ambiguous`.
    QHash<QByteArray, QList<changes::RowImage>> RowsOf(const QList<QByteArray>& keys,
                                                       QSet<QByteArray>* ambiguous = nullptr);
    // From now on in this transaction, SetValid, Delete and Revert trust that each key names exactly
    // one row, checked above (RowsOf), and do not have the server say so again for every statement.
    void TrustChecked() { m_checked = true; }
    // A key as the table scan compares it: trailing blanks do not count.
    static QByteArray ComparedKey(QByteArrayView key);
    // Inserts the row as it was, for an undone delete: each of its columns that the table has (its
    // name as the table spells it, quoted), every value bound.
    void Restore(const changes::RowImage& row);
    // The names of OPERATOR's columns that a row can be written to (ColumnsSql).
    QList<QByteArray> Columns();
    // ISVALID to set in the row whose key is stored exactly as `Key` (a null value: NULL).
    struct ValidChange
    {
        QByteArray Key;
        QByteArray IsValid;
    };
    // Sets ISVALID in many rows, ValidBatch updates a statement: an EXECUTE BLOCK whose input parameters
    // carry the keys and values, each update followed by a check that fails the block unless it changed
    // exactly one row (a division by zero: no exception of the program's is needed in the database). A
    // failed block leaves none of its updates. Failed by its check, or refused by the server for one of
    // its statements (not for a lock), its updates run again one by one, as SetValid unchecked runs
    // them, and the first that changes no row or more than one throws UserNotFound or SeveralRows, or
    // is refused as the block was; refused for a row another transaction holds, or without a statement
    // named (a connection lost), the refusal is thrown as it is.
    // A server that cannot prepare the block (one older than EXECUTE BLOCK) has the updates one a
    // statement, as SetValid runs them.
    // `atFault` then holds the indexes of the rows concerned: the one found at fault, or the batch's.
    // `beat` runs after each batch.
    void SetValidMany(const QList<ValidChange>& rows, const std::function<void()>& beat,
                      QList<qsizetype>& atFault);
    // The same, each update reading the row it changes as it was (RETURNING OLD, every column Row
    // reads), in the same statement: the rows as they were, in order, for the caller to check. Nothing
    // when the server cannot run such a block, or one failed its check or refused one of its statements
    // (not for a lock): then the transaction holds part of the changes, and the caller rolls it back
    // and goes the checked way (RowsOf, SetValidMany), which names the rows at fault. A lock, or a
    // refusal that names no statement, is thrown as SetValidMany throws it, `atFault` as there.
    std::optional<QList<changes::RowImage>> SetValidReading(const QList<ValidChange>& rows,
                                                            const std::function<void()>& beat,
                                                            QList<qsizetype>& atFault);
    // A listed user's row given the names and the flag of `User`; its key stays as stored.
    struct NamesChange
    {
        ListedUser Listed;
        UserInput User;
    };
    // The same for the names and the flag (an import's changes): each update checked to change one row,
    // a failed block run again one by one as Update runs its statement, which throws as Update does.
    void UpdateMany(const QList<NamesChange>& rows, const std::function<void()>& beat,
                    QList<qsizetype>& atFault);
    // The same, each update reading the row it changes as it was, as SetValidReading does (and answering
    // nothing, or throwing, as it does).
    std::optional<QList<changes::RowImage>> UpdateManyReading(const QList<NamesChange>& rows,
                                                              const std::function<void()>& beat,
                                                              QList<qsizetype>& atFault);
    // Inserts the users in blocks, each insert after the check of CheckKeyFree (no record of RELAY or
    // STORE_WINDOW names the key), which fails the block; a failed block runs its users again one by one
    // as CheckKeyFree and Insert do, and the first refused throws as they throw.
    void InsertMany(const QList<UserInput>& users, const std::function<void()>& beat,
                    QList<qsizetype>& atFault);
    static constexpr int ValidBatch = 100;
    // True when `row` differs from `now` only in ISVALID (among the program's columns): its revert is a
    // change of that flag alone.
    static bool OnlyValidDiffers(const changes::RowImage& now, const changes::RowImage& row);
    // Sets the program's columns (ID, SHORTNAME, FULLNAME, ISVALID) of the row `now` to those of `row`;
    // throws UserNotFound or SeveralRows unless it changed exactly one row. Where only ISVALID differs,
    // only that is set: the key's index is not touched.
    void Revert(const changes::RowImage& now, const changes::RowImage& row);

    void Insert(const UserInput& user);
    // Each changes the listed user's row and throws UserNotFound or SeveralRows unless it changed
    // exactly one row. They do not check the row first: CheckListed does.
    void Update(const ListedUser& listed, const UserInput& user);
    void SetValid(const ListedUser& listed, int isValid);
    void Delete(const ListedUser& listed);

    // The records that name `key`; with `except` (not null), only those that do not name `except`.
    References Naming(const QByteArray& key, const QByteArray& except = QByteArray());
    // Throws KeyNamedByRecords when records name `key` that do not name `own`, the user's present key
    // (null for a user not yet stored).
    void CheckKeyFree(const QByteArray& key, const QByteArray& own = QByteArray());
    // True when a user has `key`, or records name it.
    bool KeyTaken(const QByteArray& key);
    Cascades FindCascades();

    // The row an insert of `user` makes, as far as the program writes it.
    static changes::RowImage Inserted(const UserInput& user);
    // A listed user's row after the program's columns were set to `user`.
    static changes::RowImage Updated(const changes::RowImage& before, const UserInput& user);

private:
    enum Statement
    {
        SelectOne,
        Insert_,
        Update_,
        SetValid_,
        Delete_,
        OperatorCount,
        RelayCount,
        StoreWindowCount,
        RelayNaming,
        StoreWindowNaming,
        ForeignKeys,
        SelectEvery,
        SetValidOne,
        DeleteOne,
        Revert_,
        Columns_,
        Restore_,      // its text depends on the row's columns
        SetValidBlock, // its text depends on the batch's size
        UpdateBlock,
        InsertBlock,
        ReadingBlock,
        Described, // OPERATOR's columns as a read of every column gives them
        StatementCount
    };
    // The query of a statement, with the statement set (prepared once while it stays set).
    Query& Use(Statement statement);
    // The query of a statement, as it is.
    Query& QueryFor(Statement statement);
    int Count(Statement statement, const QByteArray& key, const QByteArray& except = QByteArray());
    // A kind of block: each row's parameters and its statements (two lines, the change and its check),
    // written for the row's place in the block; how a row's values are bound from the first of its
    // parameters on; and the row run as a statement of its own, `failed` when its block failed (the row
    // must then say itself which rows it touched).
    struct BlockKind
    {
        Statement Which;
        int Batch;
        int ParamsPerRow;
        std::function<QString(int place)> Params;
        std::function<QString(int place)> Body;
        std::function<void(Query&, int first, qsizetype row)> Bind;
        std::function<void(qsizetype row, bool failed)> Alone;
    };
    // Runs `rows` rows of a kind in blocks of up to its Batch (see SetValidMany).
    void RunBlocks(qsizetype rows, const BlockKind& kind, const std::function<void()>& beat,
                   QList<qsizetype>& atFault);
    // A failed block's rows again, one a statement; `atFault` names the one under way.
    static void RunAlone(const BlockKind& kind, qsizetype from, int count, bool failed,
                         QList<qsizetype>& atFault);

    Query* m_single = nullptr;
    bool m_checked = false;
    bool m_noBlocks = false;  // the server refused to prepare an EXECUTE BLOCK
    bool m_noReading = false; // or one whose updates read their rows
    // What an update gives back of the row it changed: the columns' names, as a read of every column
    // names them, the block's outputs declared, the old values and the outputs they go into.
    struct ReadBack
    {
        QList<QByteArray> Names;
        QString Returned, Old, Into;
    };
    ReadBack DescribeReadBack();
    // A kind of block whose updates read their rows: each row's parameters, its update (without the
    // reading, which is added), and how its values are bound from the first of its parameters on.
    struct ReadingKind
    {
        std::function<QString(int place)> Params;
        int ParamsPerRow;
        std::function<QString(int place)> Update;
        std::function<void(Query&, int first, qsizetype row)> Bind;
    };
    // Runs `rows` rows of a kind in blocks, each update reading its row (see SetValidReading).
    std::optional<QList<changes::RowImage>> ReadingBlocks(qsizetype rows, const ReadingKind& kind,
                                                          const std::function<void()>& beat,
                                                          QList<qsizetype>& atFault);
    // True for a block's refusal that RunBlocks throws at once (a lock, or no statement named), with
    // `atFault` set.
    static bool ThrownAsIs(const DatabaseError& e, qsizetype from, int count, QList<qsizetype>& atFault);
    Database* m_db = nullptr;
    std::array<std::unique_ptr<Query>, StatementCount> m_own;
};

} // namespace operators
