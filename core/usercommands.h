#pragma once

#include "userchecks.h"

#include <QString>

class Database;
class Query;
class UserGrid;
struct tsys;

// The database side of the main window's commands: each opens a fresh connection with the settings
// `s`, runs its statements and leaves the closing (which commits) to the list reload that follows.
namespace usercommands {

// Rebuilds the grid from OPERATOR, closes the connection (committing what the caller did before),
// makes the row whose key equals `selectKey` current and re-applies the remembered sort. Answers the
// number of users read. On a failure the exception goes to the caller and the grid keeps the rows
// filled so far, with the current row as it was.
int LoadUsers(Database& db, Query& query, const tsys& s, UserGrid& grid, const QString& selectKey);

// Which user commands may run: add needs a working connection; edit and delete also need a selected
// user in a list whose first row has a short name.
struct CommandState
{
    bool Add = false;
    bool EditDelete = false;
    bool operator==(const CommandState&) const = default;
};
CommandState DecideCommands(bool connected, const UserGrid& grid);

// Inserts the user typed.
void AddUser(Database& db, Query& query, const tsys& s, const userchecks::UserInput& user);

// Changes the user whose key was `oldKey` to what was typed; throws operators::UserNotFound when no
// row has that key any more.
void EditUser(Database& db, Query& query, const tsys& s, const QString& oldKey,
              const userchecks::UserInput& user);

// What to tell when an edit or delete found no row with the user's key, once the list was read again
// (`reloaded`) and still shows a user with that key (`stillListed`): the key is then stored with blanks
// at its ends, which the list does not show, rather than changed by someone else.
QString UserNotFoundText(bool reloaded, bool stillListed);

enum class DeleteOutcome
{
    Deleted,
    Referenced, // RELAY or STORE_WINDOW names the user: nothing was changed
};

// Deletes the user unless another record refers to it. The connection stays open, so that the
// reload that follows commits the delete; throws operators::UserNotFound when no row has the key.
DeleteOutcome DeleteUser(Database& db, Query& query, const tsys& s, const QString& key);

} // namespace usercommands
