/*
 * Fills the menu from the two callbacks and turns a click into a signal that carries the entry's
 * index. Opening or forgetting a database is left to whoever receives Chosen or Forgotten; nothing
 * here changes the list.
 */
#include "databasemenu.h"

#include "keys.h"
#include "texttable.h"

DatabaseMenu::DatabaseMenu(const QString& title, std::function<QList<settings::RecentDatabase>()> list,
                           std::function<int()> open, QWidget* parent)
    : QMenu(title, parent), m_list(std::move(list)), m_open(std::move(open))
{
    setObjectName(QStringLiteral("DatabaseMenu"));
    connect(this, &QMenu::aboutToShow, this, &DatabaseMenu::Build);
    // Calls both callbacks already during construction, so what they read must exist by then.
    Build();
}

QKeySequence DatabaseMenu::KeyOf(int index)
{
    // Digit key codes are consecutive: index 2 gives Key_3, so Ctrl+3.
    return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + index));
}

void DatabaseMenu::Build()
{
    clear();
    const QList<settings::RecentDatabase> list = m_list();
    const int open = m_open ? m_open() : -1;
    for (int i = 0; i < list.size(); ++i) {
        QAction* choose = addAction(texts::DatabaseEntryFor(list[i].File, list[i].Login, list[i].Label.Name));
        keys::ShowKey(*choose, KeyOf(i).toString(QKeySequence::NativeText));
        choose->setCheckable(true);
        choose->setChecked(i == open);
        // The index is the entry's place in the list as it was when the menu was built.
        connect(choose, &QAction::triggered, this, [this, i] { emit Chosen(i); });
    }
    if (list.isEmpty())
        return;
    addSeparator();
    QMenu* forget = addMenu(texts::Text(texts::MenuForgetDatabase));
    forget->setObjectName(QStringLiteral("ForgetMenu"));
    for (int i = 0; i < list.size(); ++i)
        connect(forget->addAction(texts::DatabaseEntryFor(list[i].File, list[i].Login, list[i].Label.Name)),
                &QAction::triggered, this, [this, i] { emit Forgotten(i); });
}
