#pragma once

#include "usergrid.h"

#include <QList>
#include <QString>

#include <functional>

class QAbstractButton;
class QAction;

// The controls that start the commands, and what they show: each enabled as the command state decides
// and none while the window waits; a command the login may not run says in its tooltip which right
// it lacks.
class CommandControls
{
public:
    // One command: its button (or none), its menu item, when it may run, what it needs of the login's
    // rights (none for the commands that only read), and the button's own tooltip.
    struct Command
    {
        QAbstractButton* Button = nullptr;
        QAction* Item = nullptr;
        std::function<bool(const CommandState&)> May;
        QStringList CommandRights::*Needs = nullptr;
        QString Tip;
    };
    void Add(Command command) { m_commands << std::move(command); }

    void Apply(const CommandState& state, bool idle);
    // The rights the login lacks for any command, said in one sentence; empty when it lacks none.
    QString RightsNote() const;

private:
    QList<Command> m_commands;
    CommandState m_state;
};

// "У логина нет прав: …."
QString LacksText(const QStringList& rights);
