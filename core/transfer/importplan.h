#pragma once

#include "user.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class UserGrid;

// An import of users from a CSV file (the program's own export, or a spreadsheet's: short name, full
// name, enabled, password optional): first a plan of what it would do, made without touching the
// database; applying the plan is one change.
namespace importing {

// What a column of the file holds.
enum class Column
{
    Unused,
    ShortName,
    FullName,
    Enabled,
    Password,
};

// The file as cells: UTF-8 (with or without its byte-order mark) or Windows-1251; cells separated by
// ';', ',' or tabs, quoted as RFC 4180 says. A line that cannot be read (a quote not closed, NUL, CR or
// a line break inside a cell) is set apart with why; a file in UTF-16 is refused whole.
struct FileTable
{
    struct Row
    {
        int Line = 0; // in the file, 1 for the first
        QStringList Cells;
    };
    QList<Row> Rows;                       // the header row left out
    QList<std::pair<Row, QString>> Broken; // lines that cannot be read, and why
    QStringList Header;                    // the header row's cells, empty when the file has none
    int Columns = 0;                       // the most cells a row has
};
FileTable ReadTable(const QByteArray& bytes);

// What each column is taken for: by the header's words (the export's names and those offices use:
// "Фамилия", "ФИО", "Логин", "password"…), else short name and full name by position, and the third
// column as the enabled flag only when each of its cells says да or нет. A column not recognised is
// not used: a password or the flag is never taken by position alone.
QList<Column> GuessColumns(const FileTable& table);
// True when `columns` name a short name and a full name, the least a plan needs.
bool Usable(const QList<Column>& columns);

// A line of the file that holds a user.
struct FileRow
{
    int Line = 0; // in the file, 1 for the first
    QString ShortName;
    QString FullName;
    std::optional<bool> Enabled; // none when the file does not say
    QString Password;            // empty when the file gives none
};

struct FileReading
{
    QList<FileRow> Rows;
    QList<std::pair<FileRow, QString>> Refused; // lines that cannot be read (what could be), and why
    bool HasPasswords = false;
};

// The table's lines as users, each column taken as `columns` says. A cell the export made inert (an
// apostrophe before = + - @) is read as written before.
FileReading Read(const FileTable& table, const QList<Column>& columns);
// The file read with the columns guessed.
FileReading ReadCsv(const QByteArray& bytes);

struct PlanRow
{
    enum Action
    {
        Add,
        Change,
        Unchanged,
        Disable, // a user missing from the file, when those are to be disabled
        Refused,
    };
    Action What = Refused;
    int Line = 0;       // the file's line; 0 for a user missing from the file
    ListedUser Current; // the user as it is (Change, Unchanged, Disable)
    UserInput Wanted;   // what it becomes (Add, Change, Disable)
    QString Why;        // Refused
    bool PasswordFromFile = false; // Add: the file gave the password (else it was drawn)
    bool Rename = false;           // Change: a user found by its password gets other names
};

struct Plan
{
    QList<PlanRow> Rows;
    int Missing = 0; // users of the table the file names on no line, read or refused
    int Count(PlanRow::Action action) const;
    int Renames() const;
    int PasswordsFromFile() const;
    // True when applying it changes something.
    bool ChangesAnything() const;
};

struct PlanOptions
{
    bool DisableMissing = false;   // users missing from the file are disabled
    bool RenameByPassword = false; // a line whose password is a user's renames that user
};

// What importing `file` into the users of `all` (every user of the table, hidden ones too) would do.
// A line names a user by its password when the file has one, else by its names (both, then the short
// one alone). A user the file does not name is added, with the file's password or one drawn with
// `draw` (asked with the line and the attempt, so that the plan made again draws the same); one it names is changed where the file says otherwise. A line whose
// password is a user's but whose names are neither of that user's is refused (the password is taken),
// unless renaming by password is asked for. A person named twice is taken once. `taken` are keys the
// server knows as taken (by hidden users or by records): a file's password among them is refused, a
// drawn one is drawn again. Users missing from the file are left alone, or disabled when asked.
Plan MakePlan(const FileReading& file, const UserGrid& all, const PlanOptions& options,
              const QSet<QByteArray>& taken, const std::function<QString(int line, int attempt)>& draw);

} // namespace importing
