#pragma once

#include "usersession.h"

#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// What a command in a unit of its own asks of the main window: its database work run and waited for,
// its outcome told (the list read again, the status panel, the box), and the command state refreshed.
class CommandHost
{
public:
    virtual ~CommandHost() = default;
    virtual CommandOutcome RunCommand(std::function<CommandOutcome(UserSession&)> work) = 0;
    virtual void TellOutcome(CommandOutcome&& outcome) = 0;
    // After a command: the command state, unless the wait was given up or the window closes.
    virtual void CommandEnded() = 0;
    // Whether the last command's wait was given up, or the window is closing: nothing more is asked.
    virtual bool Interrupted() const = 0;
    virtual QWidget* BoxParent() = 0;
    // Which of the candidate passwords a user has or records name, as the server says; nothing when
    // the server cannot be asked.
    virtual std::optional<QStringList> TakenKeys(const QStringList& candidates) = 0;
    // The second status panel.
    virtual void SayStatus(const QString& text) = 0;
};
