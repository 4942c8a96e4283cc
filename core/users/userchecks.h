#pragma once

#include "user.h"

#include <QList>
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
// The same checks but the password's uniqueness among the listed users.
QString ValidateFields(const UserInput& input, const UserGrid& grid);

// Where the administrator and someone else both changed a field of a user being edited.
struct Conflict
{
    enum Field
    {
        ShortName,
        FullName
    };
    Field Which;
    QString Now;   // in the database
    QString Typed; // by the administrator
    bool operator==(const Conflict&) const = default;
};

// A retry after someone else changed the user: the dialog starts from the row as it now is (`now`),
// keeping what the administrator typed only in the fields changed from what the dialog first showed
// (`shown`); where both changed a field alike there is no conflict, else `conflicts` lists it (the
// typed value kept) for the administrator to choose.
UserInput Retry(const UserInput& shown, const UserInput& typed, const UserInput& now,
                QList<Conflict>& conflicts);

} // namespace userchecks
