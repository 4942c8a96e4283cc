#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// A change made with the program, as the journal keeps it and an undo takes it back: every row it
// touched, before and after, with all the columns of OPERATOR, the hidden ones too.
namespace changes {

// One column of a row: its name, and its value as the server reads it back into the column (a text
// column's own bytes, other values as literals), or NULL.
struct Column
{
    QByteArray Name;
    bool Null = false;
    bool Text = true;
    QByteArray Value;
    bool operator==(const Column&) const = default;
};

// A row of OPERATOR, every column in the table's order.
struct RowImage
{
    QList<Column> Columns;
    bool operator==(const RowImage&) const = default;

    const Column* Find(QByteArrayView name) const;
    // The key (ID) as stored, the names trimmed, ISVALID as read (NULL as 0).
    QByteArray Key() const;
    QString ShortName() const;
    QString FullName() const;
    int IsValid() const;
    // This row with a column set to `value`, or NULL when `value` is null.
    RowImage With(QByteArrayView name, const QByteArray& value, bool text = true) const;
};

// A row before a change and after it: no row before an insert, none after a delete.
struct RowChange
{
    std::optional<RowImage> Before;
    std::optional<RowImage> After;
    bool operator==(const RowChange&) const = default;
};

struct Change
{
    enum Kind
    {
        Add,
        Edit,
        Replace, // the user kept, disabled, with its records; a new one added
        Delete,
        Disable,
        Enable,
        NewOffice,
        Import,
        Undo,
    };
    enum State
    {
        Pending, // written before its commit; not known yet to be kept
        Saved,
        NotSaved,
    };
    Kind What = Edit;
    QList<RowChange> Rows;
    QString UndoOf; // for an undo: the change it took back
    // Set when it is written.
    QString Id;
    QDateTime When;
    QString ComputerUser;
    QString Login;
    QString Database;
    QByteArray DatabaseIdentity; // what the server said the database is (see Database::Identity)
    State Now = Pending;
};

// Where the commands write their changes: as pending just before their commit, and settled once the
// commit has answered. A change that cannot be written is not made.
class ChangeRecorder
{
public:
    virtual ~ChangeRecorder() = default;
    // Writes `change` as pending and answers its id; throws when it cannot be written.
    virtual QString Pending(const Change& change) = 0;
    // The commit of change `id` kept it, or did not.
    virtual void Settled(const QString& id, bool committed) noexcept = 0;
    // An attach to `database` (as typed) reached the database the server calls `identity`.
    virtual void Identified(const QString& database, const QByteArray& identity) noexcept
    {
        (void)database;
        (void)identity;
    }
};

} // namespace changes
