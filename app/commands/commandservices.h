#pragma once

#include "commandstate.h"
#include "errors.h"
#include "sessionjob.h"
#include "usersession.h"

#include <QStringList>

#include <functional>
#include <optional>

class CommandControls;
class FindBar;
class Presenter;
class QWidget;
class SettingsKeeper;
class UserGrid;
struct tsys;

// What the command units run on, one object for all of them: the database work (each operation run
// off the window's thread and waited for), the presenter that tells each outcome, the command state and
// the controls that show it, and the guard of the working database. One way through a command: its
// database work run and waited for (RunCommand), each outcome told (TellOutcome, which answers whether
// the command may go on), and its end (CommandEnded, the command state without a wait). Whether a wait
// was given up or the window closes is asked here and nowhere else.
class CommandServices
{
public:
    struct Parts
    {
        Operations& Work;
        Presenter& Teller;
        CommandControls& Controls;
        const UserGrid& Users;        // the list the command state is decided for
        const FindBar& Find;          // nobody found: nobody to edit or delete
        const SettingsKeeper& Keeper; // the databases' labels: the working one is guarded
        const tsys& Settings;
        QWidget& Window; // the boxes' parent
    };
    explicit CommandServices(const Parts& parts);

    // The database work other than a command's change (a read, a test, a settling), run and waited for.
    template <class R> R Await(std::function<R(UserSession&)> work)
    {
        return m_parts.Work.Await<R>(std::move(work));
    }
    // Where each operation journals its changes.
    void SetRecorder(std::function<std::shared_ptr<changes::ChangeRecorder>()> recorder);

    CommandOutcome RunCommand(std::function<CommandOutcome(UserSession&)> work);
    // Notes what the outcome says of the connection and the rights, and tells it (the list read again,
    // the status panel, the box). False when the command is to go no further: its wait was given up,
    // or the window closes.
    bool TellOutcome(CommandOutcome&& outcome);
    // After a command: the command state, unless the command was interrupted.
    void CommandEnded();
    // Whether the last wait was given up or the window closes: nothing more is asked.
    bool Interrupted() const;
    // Whether the last wait was given up: nothing more is asked of the server.
    bool GivenUp() const;
    // True while a wait is under way.
    bool Busy() const;
    // Whether the window closes: no dialog opens again. The window says when it starts to.
    bool Closing() const { return m_closing; }
    void SetClosing() { m_closing = true; }
    QWidget* BoxParent() const;
    // Which of the candidate passwords a user has or records name, as the server says; nothing when
    // the server cannot be asked.
    std::optional<QStringList> TakenKeys(const QStringList& candidates);
    // The second status panel.
    void SayStatus(const QString& text);
    // Before a change to many users or one taken back (`what` it is): on the database marked as the
    // working one, the administrator is asked first (Нет first). True when it may go ahead.
    bool MayChange(const QString& what);
    Presenter& Teller() const { return m_parts.Teller; }

    // The connection test's whole failure, or nothing when the settings connect.
    std::optional<Failure> ConnectionFailure();
    // Reads the list (`selectKey` the user to select) and tells it; answers whether it was read.
    bool LoadUsers(const QString& selectKey);
    // F5: the list read again and the commands asked again.
    void Refresh();

    // Which commands may run now, and what the login lacks, as the window's commands show it.
    CommandState Commands() const;
    // What is known of the connection after a load: false when the server could not be reached.
    std::optional<bool> KnownAfterLoad() const;
    // The command state: `connected`, the outcome of a connection test made just before, so as not to
    // log in twice; else the connection and the rights asked of the server.
    void UpdateCommands(std::optional<bool> connected);
    // The same with the rights asked again (start-up, F5).
    void RecheckCommands();
    // The commands enabled as the command state decided, all of them disabled while busy.
    void ApplyCommandState();

private:
    Parts m_parts;
    bool m_closing = false;
};
