#pragma once

#include "commandstate.h"
#include "usergrid.h"
#include "usersession.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QAbstractButton;
class QAction;

// The command state and the controls that show it: what is known of the connection and of the login's
// rights, which user commands may run (each enabled as that decides, and none while the window waits),
// and a command the login may not run saying in its tooltip which right it lacks.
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

    // What was learnt of the connection: a check of the rights (start-up, F5, settings), or a
    // connection known to work or not without asking.
    void Checked(const UserSession::ConnectionCheck& check);
    void Connected(bool connected) { m_connected = connected; }
    // What a command's or a load's outcome tells of the connection and the rights.
    void Observe(const CommandOutcome& outcome);
    void Observe(const LoadOutcome& load) { m_unreachable = !load.Connected; }
    // The connection as a command state after a command needs it: false when the server could not be
    // reached just now; nothing (ask the server again) when a command was refused for want of rights;
    // else known to work, without a wait.
    std::optional<bool> AfterCommand() const;
    // The same when the rights are to be asked anyway (start-up, F5): false when the server could not
    // be reached just now (not tried a second time), else nothing.
    std::optional<bool> BeforeRecheck() const;

    // Decides which commands may run for the list as it now is.
    void Decide(const UserGrid& grid);
    const CommandState& State() const { return m_state; }
    // Shows the state on the controls: none while busy; edit and delete none while nobody is shown.
    void Apply(bool idle, bool anyoneShown);
    // The rights the login lacks for any command, said in one sentence; empty when it lacks none.
    QString RightsNote() const;

private:
    QList<Command> m_commands;
    CommandState m_state;
    CommandRights m_lacking;      // as the last check of the rights found them
    bool m_connected = false;     // as last known
    bool m_unreachable = false;   // the last operation could not reach the server
    bool m_rightsRefused = false; // the last command was refused for want of rights
};

// "У логина нет прав: …."
QString LacksText(const QStringList& rights);
