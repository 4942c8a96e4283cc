#include "commandtable.h"

#include "keys.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QWidget>

CommandTable::CommandTable(QWidget& window) : m_window(window), m_menu(new QMenu(&window))
{
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    m_menu->setToolTipsVisible(true); // a command the login may not run says why
}

CommandTable::~CommandTable() = default;

void CommandTable::Add(const CommandRow& row)
{
    auto* item = new QAction(texts::Text(row.Text), &m_window);
    item->setObjectName(QLatin1String(row.Name));
    if (row.Icon)
        item->setIcon(row.Icon());
    // The menu shows each item's key. Keys the list takes itself are only shown; the others work in
    // the whole window, through the item, so that a disabled command takes no key either.
    if (!row.Key.isEmpty())
        keys::Bind(m_window, *item, row.Key);
    else if (!row.ListKey.isEmpty())
        keys::ShowKey(*item, row.ListKey);
    QObject::connect(item, &QAction::triggered, &m_window, row.Run);
    auto* button = row.Button ? m_window.findChild<QAbstractButton*>(QLatin1String(row.Button)) : nullptr;
    if (button) {
        if (row.Icon)
            button->setIcon(row.Icon());
        // (Through the item: a button pressed while the window waits does nothing, as the item.)
        QObject::connect(button, &QAbstractButton::clicked, item, &QAction::trigger);
    }
    m_controls.Add(
        {button, item, row.May, row.Needs, row.Tip == texts::Count ? QString() : texts::Text(row.Tip)});
    if (m_lastGroup >= 0 && row.Group != m_lastGroup)
        m_menu->addSeparator();
    m_lastGroup = row.Group;
    m_menu->addAction(item);
}

void CommandTable::AddSubmenu(QMenu& menu)
{
    m_menu->addSeparator();
    m_menu->addMenu(&menu);
    m_controls.Add({nullptr, menu.menuAction(), {}, nullptr, {}});
}

QAction& CommandTable::Item(const char* name) const
{
    auto* item = m_window.findChild<QAction*>(QLatin1String(name));
    Q_ASSERT(item);
    return *item;
}

void CommandTable::Trigger(const char* name) const
{
    QAction& item = Item(name);
    if (item.isEnabled())
        item.trigger();
}
