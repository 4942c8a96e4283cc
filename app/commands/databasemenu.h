#pragma once

#include "settings.h"

#include <QMenu>

#include <functional>

// The databases used lately, as a menu: each with its key (Ctrl+1 … Ctrl+5, by its number, which stays
// its own), the open one marked, and a submenu to remove one from the list. Built anew each time it
// opens, from what `list` and `open` (the index of the one open, -1 for none) answer.
class DatabaseMenu : public QMenu
{
    Q_OBJECT
public:
    DatabaseMenu(const QString& title, std::function<QList<settings::RecentDatabase>()> list,
                 std::function<int()> open, QWidget* parent);

    // The key of the entry at `index` (0 is the first).
    static QKeySequence KeyOf(int index);

signals:
    void Chosen(int index);
    void Forgotten(int index);

private:
    void Build();

    std::function<QList<settings::RecentDatabase>()> m_list;
    std::function<int()> m_open;
};
