#include "maincommands.h"

#include "changecommands.h"
#include "findbar.h"
#include "icons.h"
#include "keys.h"
#include "settingscommands.h"
#include "usercommands.h"
#include "usergridview.h"
#include "userreports.h"

#include <QActionGroup>
#include <QMenu>

QList<CommandRow> MainCommands(const MainCommandParts& p)
{
    using State = const CommandState&;
    const auto add = [](State s) { return s.Add; };
    const auto edit = [](State s) { return s.Edit; };
    const auto remove = [](State s) { return s.Delete; };
    const QString f5 = QKeySequence(Qt::Key_F5).toString(QKeySequence::NativeText);
    UserCommands& users = p.Users;
    SettingsCommands& settings = p.Settings;
    QWidget& window = p.Window;
    const auto shown = p.Shown;
    constexpr texts::Id noTip = texts::Count;
    // clang-format off
    // Name, text, key, key the list takes, button, its tooltip, when, rights, menu group, icon, handler.
    return {
        {"N1", texts::MenuAdd, keys::AddNew, texts::Text(texts::KeyInsert), "SpeedButton1", texts::MainAddTip, add,
         &CommandRights::Add, 0, icons::Add, [&users] { users.Add(); }},
        {"N2", texts::MenuEdit, {}, texts::Text(texts::KeyEnter), "SpeedButton2", texts::MainEditTip, edit,
         &CommandRights::Edit, 0, icons::Edit, [&users] { users.Edit(); }},
        {"N3", texts::MenuDelete, {}, texts::Text(texts::KeyDelete), "SpeedButton3", texts::MainDeleteTip, remove,
         &CommandRights::Delete, 0, icons::Delete, [&users] { users.Delete(); }},
        {"DisableAction", texts::MenuDisable, keys::Disable, {}, nullptr, noTip, edit, &CommandRights::Edit, 1,
         nullptr, [&users] { users.SetEnabled(false); }},
        {"EnableAction", texts::MenuEnable, keys::Enable, {}, nullptr, noTip, edit, &CommandRights::Edit, 1,
         nullptr, [&users] { users.SetEnabled(true); }},
        {"AddSeveralAction", texts::MenuAddSeveral, keys::AddSeveral, {}, nullptr, noTip, add, &CommandRights::Add, 1,
         nullptr, [&users] { users.AddSeveral(); }},
        {"ImportAction", texts::MenuImport, keys::Import, {}, nullptr, noTip, add, &CommandRights::Add, 1,
         nullptr, [&users] { users.Import(); }},
        {"RefreshAction", texts::MenuRefresh, {}, f5, nullptr, noTip, {}, nullptr, 2, nullptr, p.Refresh},
        {"SettingsAction", texts::MenuSettings, keys::Settings, {}, "SpeedButton4", noTip, {}, nullptr, 2,
         icons::Settings, [&settings] { settings.Open(std::nullopt); }},
        {"FindAction", texts::MenuFind, keys::Find, {}, nullptr, noTip, {}, nullptr, 3, nullptr,
         [&find = p.Find] { find.Open(); }},
        {"ExportAction", texts::MenuExport, keys::Export, {}, nullptr, noTip, {}, nullptr, 3, nullptr,
         [&window, shown] { reports::Export(&window, shown()); }},
        {"PrintAction", texts::MenuPrint, keys::Print, {}, nullptr, noTip, {}, nullptr, 3, nullptr,
         [&window, shown] { reports::Print(&window, shown()); }},
        {"UndoAction", texts::MenuUndo, keys::Undo, {}, nullptr, noTip, add, nullptr, 4, nullptr,
         [&users] { users.Changes().UndoLast(); }},
        {"JournalAction", texts::MenuJournal, keys::Journal, {}, nullptr, noTip, {}, nullptr, 4, nullptr,
         [&users] { users.Changes().ShowJournal(); }},
    };
    // clang-format on
}

QMenu& SortMenu(QWidget& window, const std::function<void(int)>& sortBy, const std::function<int()>& sorted)
{
    auto* menu = new QMenu(texts::Text(texts::MenuSortBy), &window);
    menu->setObjectName(QStringLiteral("SortMenu"));
    auto* group = new QActionGroup(menu);
    const texts::Id columns[] = {texts::HeaderShortName, texts::HeaderFullName, texts::HeaderPassword};
    for (int c = 0; c < 3; ++c) {
        QAction* item = menu->addAction(texts::Text(columns[c]));
        item->setObjectName(QStringLiteral("SortBy%1").arg(c));
        item->setCheckable(true);
        group->addAction(item);
        keys::Bind(window, *item, keys::SortBy[c]);
        QObject::connect(item, &QAction::triggered, &window, [sortBy, c] { sortBy(c); });
    }
    // Checked: the column the list is sorted by, as the header's arrow shows it.
    const auto mark = [menu, sorted] {
        const QList<QAction*> items = menu->actions();
        for (int c = 0; c < items.size(); ++c)
            items[c]->setChecked(c == sorted());
    };
    QObject::connect(menu, &QMenu::aboutToShow, menu, mark);
    return *menu;
}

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
    QObject::connect(&list, &QWidget::customContextMenuRequested, &list,
                     [&list, popup](const QPoint& at) { popup(list.viewport()->mapToGlobal(at)); });
}
