/*
 * Builds the window's command rows and its sort menu, and wires the list's signals to the
 * commands. Each row carries a handler that forwards to the object doing the work; once a
 * CommandTable has taken the rows, list signals reach them by name through Trigger, which drops
 * the request while the item is disabled. The sort menu stands apart from the table: its items
 * call the given callback directly. The handlers keep references, so the objects behind them must
 * outlive the actions.
 */
#include "maincommands.h"

#include "changecommands.h"
#include "commandservices.h"
#include "findbar.h"
#include "icons.h"
#include "keys.h"
#include "presenter.h"
#include "settingscommands.h"
#include "usercolumns.h"
#include "usercommands.h"
#include "usergridview.h"
#include "userreports.h"

#include <QActionGroup>
#include <QMenu>

namespace {

// The users shown, as the export and the print take them.
UserReport ShownUsers(const MainCommandParts& p)
{
    // Read on each call, so a report has the rows, the filter and the settings as they are when it
    // is asked for.
    return {&p.Grid,
            p.List.ShownRows(),
            p.Services.Teller().Listed(),
            p.Values.ShowPasswords,
            p.Values.DatabaseFile,
            p.Find.Filtering(),
            p.Settings.Keeper().LabelOf(p.Values).Name};
}

} // namespace

// The order of the rows is the order of the menu. CommandTable::Add draws a line whenever the
// group differs from that of the row before, so rows of one group must stay together: a Several
// row put among the List ones would add two lines.
QList<CommandRow> MainCommands(const MainCommandParts& p)
{
    using State = const CommandState&;
    const auto add = [](State s) { return s.Add; };
    const auto edit = [](State s) { return s.Edit; };
    const auto remove = [](State s) { return s.Delete; };
    // Only shown in the menu: a row with a ListKey and no Key gets no window shortcut, and the key
    // press arrives through the list's RefreshRequested.
    const QString f5 = QKeySequence(Qt::Key_F5).toString(QKeySequence::NativeText);
    UserCommands& users = p.Users;
    SettingsCommands& settings = p.Settings;
    QWidget& window = p.Window;
    // Copying p copies its references, not the objects behind them, so the handler still sees the
    // live list after this function has returned.
    const auto shown = [p] { return ShownUsers(p); };
    using enum MenuGroup;
    // clang-format off
    return {
        {.Name = "N1", .Text = texts::MenuAdd, .Key = keys::AddNew, .ListKey = texts::Text(texts::KeyInsert),
         .Button = "SpeedButton1", .Tip = texts::MainAddTip, .May = add, .Needs = &CommandRights::Add,
         .Group = User, .Icon = icons::Add, .Run = [&users] { users.Add(); }},
        {.Name = "N2", .Text = texts::MenuEdit, .ListKey = texts::Text(texts::KeyEnter), .Button = "SpeedButton2",
         .Tip = texts::MainEditTip, .May = edit, .Needs = &CommandRights::Edit, .Group = User, .Icon = icons::Edit,
         .Run = [&users] { users.Edit(); }},
        {.Name = "N3", .Text = texts::MenuDelete, .ListKey = texts::Text(texts::KeyDelete),
         .Button = "SpeedButton3", .Tip = texts::MainDeleteTip, .May = remove, .Needs = &CommandRights::Delete,
         .Group = User, .Icon = icons::Delete, .Run = [&users] { users.Delete(); }},
        {.Name = "DisableAction", .Text = texts::MenuDisable, .Key = keys::Disable, .May = edit,
         .Needs = &CommandRights::Edit, .Group = Several, .Run = [&users] { users.SetEnabled(false); }},
        {.Name = "EnableAction", .Text = texts::MenuEnable, .Key = keys::Enable, .May = edit,
         .Needs = &CommandRights::Edit, .Group = Several, .Run = [&users] { users.SetEnabled(true); }},
        {.Name = "NewOfficeAction", .Text = texts::MenuNewOffice, .Key = keys::NewOffice, .May = add,
         .Needs = &CommandRights::Add, .Group = Several, .Run = [&users] { users.NewOffice(); }},
        {.Name = "ImportAction", .Text = texts::MenuImport, .Key = keys::Import, .May = add,
         .Needs = &CommandRights::Add, .Group = Several, .Run = [&users] { users.Import(); }},
        {.Name = "RefreshAction", .Text = texts::MenuRefresh, .ListKey = f5, .Group = Window,
         .Run = [&services = p.Services] { services.Refresh(); }},
        {.Name = "SettingsAction", .Text = texts::MenuSettings, .Key = keys::Settings, .Button = "SpeedButton4",
         .Group = Window, .Icon = icons::Settings, .Run = [&settings] { settings.Open(std::nullopt); }},
        {.Name = "FindAction", .Text = texts::MenuFind, .Key = keys::Find, .Group = List,
         .Run = [&find = p.Find] { find.Open(); }},
        {.Name = "ExportAction", .Text = texts::MenuExport, .Key = keys::Export, .Group = List,
         .Run = [&window, shown] { reports::Export(&window, shown()); }},
        {.Name = "PrintAction", .Text = texts::MenuPrint, .Key = keys::Print, .Group = List,
         .Run = [&window, shown] { reports::Print(&window, shown()); }},
        {.Name = "UndoAction", .Text = texts::MenuUndo, .Key = keys::Undo, .May = add, .Group = Changes,
         .Run = [&users] { users.Changes().UndoLast(); }},
        {.Name = "JournalAction", .Text = texts::MenuJournal, .Key = keys::Journal, .Group = Changes,
         .Run = [&users] { users.Changes().ShowJournal(); }},
    };
    // clang-format on
}

QMenu& SortMenu(QWidget& window, const std::function<void(int)>& sortBy, const std::function<int()>& sorted)
{
    auto* menu = new QMenu(texts::Text(texts::MenuSortBy), &window);
    menu->setObjectName(QStringLiteral("SortMenu"));
    auto* group = new QActionGroup(menu);
    // An item a shown column, in the view's order.
    for (int s = 0; s < usercolumns::ShownCount(); ++s) {
        // s counts the shown columns and names the item and its key; column is the grid's own
        // number, which sortBy expects. The two may differ.
        const int column = usercolumns::GridOf(s);
        QAction* item = menu->addAction(texts::Text(*usercolumns::Of(column)->Header));
        item->setObjectName(QStringLiteral("SortBy%1").arg(s));
        item->setCheckable(true);
        group->addAction(item);
        keys::Bind(window, *item, keys::SortBy(s));
        QObject::connect(item, &QAction::triggered, &window, [sortBy, column] { sortBy(column); });
    }
    // Checked: the column the list is sorted by, as the header's arrow shows it.
    const auto mark = [menu, sorted] {
        // Relies on the menu holding nothing but the column items, so that position s in actions()
        // is shown column s.
        const QList<QAction*> items = menu->actions();
        for (int s = 0; s < items.size(); ++s)
            items[s]->setChecked(usercolumns::GridOf(s) == sorted());
    };
    // A click on a header changes the sort without this menu, so the marks are set anew at each
    // opening.
    QObject::connect(menu, &QMenu::aboutToShow, menu, mark);
    return *menu;
}

// The table is captured by reference and its rows are looked up by name when a signal arrives, so
// it must outlive the list, and renaming N1, N2, N3 or RefreshAction in the rows means changing
// the name here too.
void ConnectListKeys(const CommandTable& table, UserGridView& list, FindBar& find, std::function<bool()> busy)
{
    QObject::connect(&list, &UserGridView::AddRequested, &list, [&table] { table.Trigger("N1"); });
    QObject::connect(&list, &UserGridView::EditRequested, &list, [&table] { table.Trigger("N2"); });
    QObject::connect(&list, &UserGridView::DeleteRequested, &list, [&table] { table.Trigger("N3"); });
    QObject::connect(&list, &UserGridView::RefreshRequested, &list,
                     [&table] { table.Trigger("RefreshAction"); });
    QObject::connect(&list, &UserGridView::EscapeRequested, &find, [&find] {
        if (find.isVisible())
            find.Close();
    });
    QObject::connect(&list, &QAbstractItemView::doubleClicked, &list, [&table](const QModelIndex& index) {
        if (index.isValid())
            table.Trigger("N2");
    });
    const auto popup = [&table, busy](const QPoint& at) {
        if (!busy())
            table.Menu().popup(at);
    };
    QObject::connect(&list, &UserGridView::ContextMenuRequested, &list, popup);
    // Qt gives this position in the viewport's coordinates for a scroll area, while popup wants a
    // screen position, hence the mapping. ContextMenuRequested is passed on unmapped, so it must
    // carry a screen position already.
    QObject::connect(&list, &QWidget::customContextMenuRequested, &list,
                     [&list, popup](const QPoint& at) { popup(list.viewport()->mapToGlobal(at)); });
}
