#pragma once

#include "user.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class UserGrid;

// An import of users from a CSV file (the program's own export, or a spreadsheet's: short name, full
// name, enabled, password optional): first a plan of what it would do, made without touching the
// database; applying the plan is one change.
namespace importing {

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

// Reads the file: UTF-8 (with or without its byte-order mark) or Windows-1251; cells separated by ';',
// ',' or tabs, quoted as RFC 4180 says; a header row of the export's names (or their English ones) is
// followed, else the columns are taken in that order. A cell the export made inert (an apostrophe
// before = + - @) is read as written before.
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
};

struct Plan
{
    QList<PlanRow> Rows;
    int Missing = 0; // users of the table the file does not name
    int Count(PlanRow::Action action) const;
    // True when applying it changes something.
    bool ChangesAnything() const;
};

// What importing `file` into the users of `all` (every user of the table, hidden ones too) would do.
// A line names a user by its password when the file has one, else by its names (both, then the short
// one alone): a user the file does not name is added (its password drawn with `draw` where the file
// gives none), one it names is changed where the file says otherwise, and a line that cannot be
// matched or would fail the user dialog's checks is refused, saying why. Users missing from the file
// are left alone, or disabled when `disableMissing`.
Plan MakePlan(const FileReading& file, const UserGrid& all, bool disableMissing,
              const std::function<QString()>& draw);

} // namespace importing
