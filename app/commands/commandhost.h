#pragma once

#include "commandstate.h"
#include "usersession.h"

#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// What a command unit asks of the main window. One way through a command: its database work run and
// waited for (RunCommand), each outcome told (TellOutcome, which answers whether the command may go
// on), and its end (CommandEnded, the command state without a wait). Whether a wait was given up or the
// window closes is asked here and nowhere else.
class CommandHost
{
public:
    virtual ~CommandHost() = default;
    virtual CommandOutcome RunCommand(std::function<CommandOutcome(UserSession&)> work) = 0;
    // Notes what the outcome says of the connection and the rights, and tells it (the list read again,
    // the status panel, the box). False when the command is to go no further: its wait was given up,
    // or the window closes.
    virtual bool TellOutcome(CommandOutcome&& outcome) = 0;
    // After a command: the command state, unless the command was interrupted.
    virtual void CommandEnded() = 0;
    // Whether the last wait was given up or the window closes: nothing more is asked.
    virtual bool Interrupted() const = 0;
    // Whether the window closes: no dialog opens again.
    virtual bool Closing() const = 0;
    virtual QWidget* BoxParent() = 0;
    // Which of the candidate passwords a user has or records name, as the server says; nothing when
    // the server cannot be asked.
    virtual std::optional<QStringList> TakenKeys(const QStringList& candidates) = 0;
    // The second status panel.
    virtual void SayStatus(const QString& text) = 0;
    // Before a change to many users or one taken back (`what` it is): on the database marked as the
    // working one, the administrator is asked first (Нет first). True when it may go ahead.
    virtual bool MayChange(const QString& what) = 0;
    // Which commands may run now, and what the login lacks, as the window's commands show it.
    virtual CommandState Commands() const = 0;
};
