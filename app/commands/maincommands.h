#pragma once

#include "commandtable.h"

#include <QList>

#include <functional>

class CommandServices;
class FindBar;
class QMenu;
class QWidget;
class SettingsCommands;
class UserCommands;
class UserGrid;
class UserGridView;
struct tsys;

// The main window's commands, a row each: the three user commands of the buttons and the list's keys,
// those on the selection and a new office, refresh and the settings, find, export and print.
struct MainCommandParts
{
    UserCommands& Users;
    SettingsCommands& Settings;
    FindBar& Find;
    CommandServices& Services; // refresh
    // The users shown, for the export and the print: the list, its view, the settings in use.
    const UserGrid& Grid;
    const UserGridView& List;
    const tsys& Values;
    QWidget& Window; // the reports' boxes' parent
};
QList<CommandRow> MainCommands(const MainCommandParts& parts);

// The list's keys (and its double click and context menu) run the commands as the menu does: only
// those enabled, and no menu while the window waits.
// "Сортировать по": the list's shown columns, each sorting as its header's click does (Alt+1, Alt+2,
// Alt+3, in their order); the sorted one is checked. `sortBy` and `sorted` name the grid's columns.
QMenu& SortMenu(QWidget& window, const std::function<void(int)>& sortBy, const std::function<int()>& sorted);

void ConnectListKeys(const CommandTable& table, UserGridView& list, FindBar& find,
                     std::function<bool()> busy);
