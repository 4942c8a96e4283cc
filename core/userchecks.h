#pragma once

#include "user.h"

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

// The message of the first check that fails, or an empty string when the input may be saved.
// `grid` holds the listed users; while editing, its current row (the user edited) is skipped.
QString Validate(const UserInput& input, const UserGrid& grid, Mode mode);

} // namespace userchecks
