#pragma once

#include "commandcontrols.h"
#include "texttable.h"

#include <QIcon>
#include <QKeySequence>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QWidget;

// The context menu's groups, parted by a line, in this order.
enum class MenuGroup
{
    User,      // add, edit, delete
    Several,   // on the selection, a new office, an import
    Window,    // refresh, settings
    List,      // find, export, print
    Changes,   // undo, the journal
};

// One command of the main window, as one row: its menu item's name and text, its key, the button that
// runs it too, when it may run and what it needs of the login's rights, its place in the context menu,
// its icon, and what it does. A new command is a row and its handler.
struct CommandRow
{
    const char* Name;           // the menu item's object name
    texts::Id Text;             // the menu item's text
    QKeySequence Key = {};      // the window's key for it, on either layout
    QString ListKey = {};       // a key the list takes itself (see UserGridView's signals), shown in the menu
    const char* Button = nullptr;                      // the window's button that runs it too, by object name
    texts::Id Tip = texts::Count;                      // that button's tooltip
    std::function<bool(const CommandState&)> May = {}; // when it may run; none: whenever the window is idle
    QStringList CommandRights::*Needs = nullptr;       // the rights its statements need
    MenuGroup Group = MenuGroup::User;
    QIcon (*Icon)() = nullptr;
    std::function<void()> Run = {};
};

// The commands built from their rows: the menu items, the context menu ("PopupMenu1"), the buttons'
// clicks, the keys on either layout, the tooltips and the state that enables them.
class CommandTable
{
public:
    explicit CommandTable(QWidget& window);
    ~CommandTable();

    // Refuses (throws std::logic_error) a row whose key another row has taken already.
    void Add(const CommandRow& row);
    // A submenu at the context menu's end (the databases used lately), enabled with the commands.
    void AddSubmenu(QMenu& menu);

    QMenu& Menu() const { return *m_menu; }
    QAction& Item(const char* name) const;
    // Runs a command as its key would: only while it is enabled.
    void Trigger(const char* name) const;
    CommandControls& Controls() { return m_controls; }
    // Runs before each command the table's items start (the status bar lets go of an older failure).
    void SetBeforeEach(std::function<void()> before) { m_before = std::move(before); }

private:
    QWidget& m_window;
    QMenu* m_menu;
    CommandControls m_controls;
    std::optional<MenuGroup> m_lastGroup;
    QList<QKeySequence> m_keys; // the keys taken, on either layout
    std::function<void()> m_before;
};
