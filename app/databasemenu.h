#pragma once

#include "settings.h"

#include <QMenu>

#include <functional>

// The databases used lately, as a menu: each with its key (Ctrl+1 … Ctrl+5), and a submenu to remove
// one from the list. Built anew each time it opens, from what `list` answers.
class DatabaseMenu : public QMenu
{
    Q_OBJECT
public:
    DatabaseMenu(const QString& title, std::function<QList<settings::RecentDatabase>()> list,
                 QWidget* parent);

    // The key of the entry at `index` (0 is the first).
    static QKeySequence KeyOf(int index);

signals:
    void Chosen(int index);
    void Forgotten(int index);

private:
    void Build();

    std::function<QList<settings::RecentDatabase>()> m_list;
};
