#include "commandtable.h"

#include "keys.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QProxyStyle>
#include <QWidget>

#include <stdexcept>

namespace {

// The arrows stop on a disabled item too, so that a screen reader says it is there and unavailable
// instead of passing over it unheard.
class ReachableItemsStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        return hint == SH_Menu_AllowActiveAndDisabled ? 1 : QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

void ReachDisabledItems(QMenu& menu)
{
    auto* style = new ReachableItemsStyle;
    style->setParent(&menu);
    menu.setStyle(style);
}

} // namespace

CommandTable::CommandTable(QWidget& window) : m_window(window), m_menu(new QMenu(&window))
{
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    m_menu->setToolTipsVisible(true); // a command the login may not run says why
    ReachDisabledItems(*m_menu);
}

CommandTable::~CommandTable() = default;

void CommandTable::Add(const CommandRow& row)
{
    // A key is one command's: a second row taking it would silently take it from the first.
    if (!row.Key.isEmpty()) {
        for (const QKeySequence& key : keys::OnAnyLayout(row.Key))
            if (m_keys.contains(key))
                throw std::logic_error(std::string("a command's key is taken already: ") + row.Name);
        m_keys << keys::OnAnyLayout(row.Key);
    }
    auto* item = new QAction(texts::Text(row.Text), &m_window);
    item->setObjectName(QLatin1String(row.Name));
    if (row.Icon)
        item->setIcon(row.Icon());
    // The menu shows each item's key. Keys the list takes itself are only shown; the others work in
    // the whole window, through the item, so that a disabled command takes no key either.
    if (row.ListKey.isEmpty()) {
        keys::Bind(m_window, *item, row.Key);
    } else if (row.Key.isEmpty()) {
        keys::ShowKey(*item, row.ListKey);
    } else { // the list's key, and the window's beside it
        keys::ShowKey(*item, row.ListKey + QStringLiteral(", ") + row.Key.toString(QKeySequence::NativeText));
        keys::AddShortcut(m_window, row.Key, [item] { item->trigger(); });
    }
    QObject::connect(item, &QAction::triggered, &m_window, [this, run = row.Run] {
        if (m_before)
            m_before();
        run();
    });
    auto* button = row.Button ? m_window.findChild<QAbstractButton*>(QLatin1String(row.Button)) : nullptr;
    if (button) {
        if (row.Icon)
            button->setIcon(row.Icon());
        // (Through the item: a button pressed while the window waits does nothing, as the item.)
        QObject::connect(button, &QAbstractButton::clicked, item, &QAction::trigger);
    }
    m_controls.Add(
        {button, item, row.May, row.Needs, row.Tip == texts::Count ? QString() : texts::Text(row.Tip)});
    if (m_lastGroup && row.Group != *m_lastGroup)
        m_menu->addSeparator();
    m_lastGroup = row.Group;
    m_menu->addAction(item);
}

void CommandTable::AddSubmenu(QMenu& menu)
{
    ReachDisabledItems(menu);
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
