#pragma once

#include <QString>

class UserGrid;

// The user dialog's checks.
namespace userchecks {

// The dialog mode, kept in the main window's Tag while the user dialog is open.
enum Mode
{
    Adding = 0,
    Confirmed = 1,
    Editing = 2
};

// What the user dialog holds: the fields as typed and the disable box.
struct UserInput
{
    QString ShortName;
    QString FullName;
    QString Key; // the user's password, which is also the user's key
    bool Disabled = false;
    bool operator==(const UserInput&) const = default;
};

// The message of the first check that fails, or an empty string when the input may be saved.
// `grid` holds the listed users; while editing, its current row (the user edited) is skipped.
QString Validate(const UserInput& input, const UserGrid& grid, int mode);

} // namespace userchecks
