#pragma once

#include "commandhost.h"
#include "errors.h"
#include "secret.h"
#include "settings.h"
#include "settingscommands.h"
#include "userchecks.h"
#include "usergrid.h"
#include "usersession.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class CommandTable;
class FindBar;
class Operations;
class OperationRunner;
class Presenter;
class QLabel;
class TForm2;
class TForm3;
class UserCommands;
struct UserReport;

namespace Ui {
class TForm1;
}

// The main window: the user list and its commands, and the owner of the settings. It asks and shows:
// the commands are rows of a table (MainCommands, CommandTable) run by their units (UserCommands,
// SettingsCommands, which keeps the settings file), each database operation runs off the window's
// thread through Operations, and what happened is said by the Presenter. The window creates the program's two
// dialogs after its own creation handler, so that they exist whenever a command can run.
class TForm1 : public QMainWindow, private CommandHost, private SettingsHost
{
    Q_OBJECT
public:
    // `programFolder` is where "data.ini" is looked for (the executable's folder in the program; see
    // settings::LocateSettings); `keyFile` is the key that protects the stored password.
    explicit TForm1(const QString& programFolder,
                    const QString& keyFile = PasswordProtector::DefaultKeyFile(), QWidget* parent = nullptr);
    ~TForm1() override;

    tsys Settings;
    // The user dialog's mode while it is open.
    userchecks::Mode Tag = userchecks::Adding;
    // What StringGrid1 shows.
    UserGrid Users;

    TForm2& Form2() const { return *m_dialogs.Settings; }
    TForm3& Form3() const { return *m_dialogs.User; }
    QLabel* StatusPanel(int index) const;
    // What runs the database work and waits for it (its silence limit included).
    OperationRunner& Runner() const;

    // True once the start-up connection test and load, which follow the first showing, have run.
    bool Started() const { return m_life.StartedUp; }
    // True while the window waits for the database: every command is disabled, input is held off.
    bool Busy() const;
    // Escape or the stop button: the connection attempt or the list load waited for is given up. A
    // command's statements are not interrupted.
    void StopWaiting();
    // Runs just before each commit of a change (fault tests cut the connection there).
    void SetBeforeCommit(std::function<void()> hook);

signals:
    void StartedUp();

public:
    bool TestConnection();
    // Answers whether the list was read.
    bool LoadUsers(const QString& selectKey) override;
    // `connected`: the outcome of a connection test made just before, so as not to log in twice.
    void UpdateCommands(std::optional<bool> connected = std::nullopt) override;
    void SaveSettings() override;
    void SortByColumn(int column);

public slots:
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void StringGrid1FixedCellClick(int column, int row);
    // F5: the list read again and the commands asked again.
    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void LayOut();

private:
    // Construction, in steps.
    void SetUpLook();
    void SetUpGrid();
    void SetUpStatusBar();
    void SetUpCommands();
    void FormCreate();
    void CreateDialogs();

    void ConnectAtStartUp();
    // The connection test's whole failure, or nothing when the settings connect.
    std::optional<Failure> ConnectionFailure() override;
    // Busy or idle: every command follows.
    void OnBusyChanged(bool busy);
    // The commands enabled as the command state decided, all of them disabled while busy.
    void ApplyCommandState();
    // The command state after a command (no wait, unless it was refused for want of rights), and with
    // the rights asked again (start-up, F5).
    void RefreshCommands();
    void RecheckCommands();
    // SIGTERM, SIGINT or SIGHUP: the window closes as its close button does, but tells a failed save
    // only in the log (nobody is there to answer a box).
    void CloseOnSignal();
    // The end of a Windows session: closes as a signal does; a wait under way is given up, but it can
    // unwind only once the end has been answered, after which the system may end the program at any
    // moment, so the settings are saved at once.
    void CloseAtSessionEnd();
    // Saves the settings as the window closes; a failure is told (in the log when nobody is there).
    void SaveOnClose();
    // After the find bar's filter or the list changed: the count, the commands, and a selected user
    // among those shown.
    void FollowFilter();
    // The users shown, for the export and the print.
    UserReport ShownUsers() const;
    template <class R> R Await(std::function<R(UserSession&)> work);

    // What the command units ask of the window.
    CommandOutcome RunCommand(std::function<CommandOutcome(UserSession&)> work) override;
    bool TellOutcome(CommandOutcome&& outcome) override;
    void CommandEnded() override;
    bool Interrupted() const override;
    bool Closing() const override { return m_life.Now >= Phase::Closing; }
    QWidget* BoxParent() override { return this; }
    std::optional<QStringList> TakenKeys(const QStringList& candidates) override;
    void SayStatus(const QString& text) override;
    bool MayChange(const QString& what) override;
    // What the settings commands ask of it.
    std::optional<bool> KnownAfterLoad() const override;
    void ShowNoConnection(const Failure& failure) override;
    bool GivenUp() const override;
    void FocusList() override;

    // Where the window is in its life.
    enum class Phase
    {
        Created,
        StartUpQueued, // shown: connecting and loading come from the event loop
        Running,       // started up (or starting up, the first wait under way)
        Closing,       // asked to close: nothing more is asked or told
        ClosingOnWait, // asked to close while waiting: the close comes back once the wait has ended
    };
    struct Life
    {
        Phase Now = Phase::Created;
        bool StartedUp = false;  // the start-up steps have run
        bool FirstStart = false; // no settings file anywhere
        bool Signalled = false;  // the close was asked for by a signal
    };

    std::unique_ptr<Ui::TForm1> ui;
    SettingsCommands m_settings;
    FindBar* m_findBar = nullptr;
    std::unique_ptr<Presenter> m_presenter;
    std::unique_ptr<Operations> m_operations;
    std::unique_ptr<CommandTable> m_commands;
    std::unique_ptr<UserCommands> m_userCommands;
    struct
    {
        TForm2* Settings = nullptr;
        TForm3* User = nullptr;
    } m_dialogs;
    Life m_life;
};
