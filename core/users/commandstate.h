#pragma once

#include <QStringList>

class UserGrid;

// What the statements of each user command need that the login may not do ("INSERT на OPERATOR");
// empty lists when it may do everything.
struct CommandRights
{
    QStringList Add;
    QStringList Edit;
    QStringList Delete;
    bool operator==(const CommandRights&) const = default;
};

// Which user commands may run: add needs a working connection; edit and delete also need a selected
// user in a list that holds one (whatever its names); and each needs the rights its statements need.
struct CommandState
{
    bool Add = false;
    bool Edit = false;
    bool Delete = false;
    CommandRights Lacking;
    bool Connected = false;
    bool operator==(const CommandState&) const = default;
};
CommandState DecideCommands(bool connected, const UserGrid& grid, const CommandRights& lacking = {});
