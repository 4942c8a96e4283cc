/*
 * Turns the connection, the selection and the lacking rights into command switches; without a
 * connection, the lacking rights are dropped too.
 */
#include "commandstate.h"

#include "usergrid.h"

CommandState DecideCommands(bool connected, const UserGrid& grid, const CommandRights& lacking)
{
    if (!connected)
        return {};
    const bool someone = grid.IsUserRow(1) && grid.CurrentRow() > 0;
    return {lacking.Add.isEmpty(), someone && lacking.Edit.isEmpty(), someone && lacking.Delete.isEmpty(),
            lacking, true};
}
