#pragma once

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

class CommandServices;
class CommandTable;
class FindBar;
class ListSort;
class Operations;
class OperationRunner;
class Presenter;
class QLabel;
class TForm2;
class TForm3;
class UserCommands;

namespace Ui {
class TForm1;
}

// The main window: the user list and its commands, and the owner of the settings. It puts the parts
// together and hands its handlers on: the commands are rows of a table (MainCommands, CommandTable) run
// by their units (UserCommands, SettingsCommands, which keeps the settings file), which work through
// the CommandServices (each database operation off the window's thread through Operations, what
// happened said by the Presenter, the command state), never through the window. The window creates the
// program's two dialogs after its own creation handler, so that they exist whenever a command can run.
class TForm1 : public QMainWindow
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
    bool LoadUsers(const QString& selectKey);
    // `connected`: the outcome of a connection test made just before, so as not to log in twice.
    void UpdateCommands(std::optional<bool> connected = std::nullopt);
    void SaveSettings();
    void SortByColumn(int column);

public slots:
    // The four buttons' handlers, numbered as the buttons are and kept by those names (the window's
    // layout and the tests name them): add, edit, delete and the settings.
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
    void SetUpServices();
    void SetUpCommands();
    void FormCreate();
    void CreateDialogs();

    void ConnectAtStartUp();
    // Busy or idle: every command follows.
    void OnBusyChanged(bool busy);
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
    bool Closing() const { return m_life.Now >= Phase::Closing; }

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
    std::unique_ptr<CommandServices> m_services;
    std::unique_ptr<ListSort> m_sort;
    std::unique_ptr<UserCommands> m_userCommands;
    struct
    {
        TForm2* Settings = nullptr;
        TForm3* User = nullptr;
    } m_dialogs;
    Life m_life;
};
