#pragma once

#include "commandcontrols.h"
#include "commandhost.h"
#include "errors.h"
#include "settings.h"
#include "userchecks.h"
#include "usergrid.h"
#include "usersession.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class DatabaseMenu;
class FindBar;
class NewOfficeDialog;
class SelectionCommands;
class StatusPanels;
class OperationRunner;
class QLabel;
class QMenu;
class QToolButton;
class TForm2;
class TForm3;
struct UserReport;

namespace Ui {
class TForm1;
}

// The main window: the user list and its commands, and the owner of the settings. Each database
// operation runs on components of its own, off the window's thread, through the operation runner; the
// window asks, shows the outcome and loops. It creates the program's two dialogs after its own creation
// handler, so that they exist whenever a command can run.
class TForm1 : public QMainWindow, private CommandHost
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

    TForm2& Form2() const { return *m_form2; }
    TForm3& Form3() const { return *m_form3; }
    QLabel* StatusPanel(int index) const { return m_panels[index]; }
    // What runs the database work and waits for it (its silence limit included).
    OperationRunner& Runner() const { return *m_runner; }

    // True once the start-up connection test and load, which follow the first showing, have run.
    bool Started() const { return m_started; }

    // True while the window waits for the database: every command is disabled, input is held off.
    bool Busy() const;
    // Escape or the stop button: the connection attempt or the list load waited for is given up. A
    // command's statements are not interrupted.
    void StopWaiting();
    // Runs just before each commit of a change (fault tests cut the connection there).
    void SetBeforeCommit(std::function<void()> hook) { m_beforeCommit = std::move(hook); }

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
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void LayOut();

private:
    // Construction, in steps.
    void SetUpLook();
    void SetUpMenu();
    void SetUpStatusBar();
    void SetUpGrid();
    void ConnectCommands();
    void CreateDialogs();
    void FormCreate();

    // Runs `work` on a session of its own with the settings of this moment and waits for its outcome.
    template <class R> R Await(std::function<R(UserSession&)> work);
    // The connection test's whole failure, or nothing when the settings connect.
    std::optional<Failure> ConnectionFailure();
    // Busy or idle: every command follows.
    void OnBusyChanged(bool busy);
    // The commands enabled as the last command state decided, all of them disabled while busy.
    void ApplyCommandState();
    // SIGTERM, SIGINT or SIGHUP: the window closes as its close button does, but tells a failed save
    // only in the log (nobody is there to answer a box).
    void CloseOnSignal();
    // After the find bar's filter or the list changed: the count, and a selected user among those shown.
    void FollowFilter();
    // The first status panel: the users listed, or "найдено N из M" while a filter is on.
    void ShowCount();
    // The users shown, for the export and the print.
    UserReport ShownUsers() const;
    void ConnectAtStartUp();
    void SetStatus(int panel, const QString& text);
    // The status panel when the database cannot be reached: the sentence, and why in its tooltip and
    // the log.
    void ShowNoConnection(const Failure& failure);
    // The settings command; `connectedBefore`: the outcome of a test just made with the settings in use.
    void OpenSettings(std::optional<bool> connectedBefore);
    // What the settings command does with values confirmed: takes them, saves them, connects and reads
    // the list; answers what is known of the connection for the command state.
    std::optional<bool> ApplySettings(const tsys& values);
    // Ctrl+1 … Ctrl+5 and "Базы данных": the settings command's sequence with a database used lately.
    void SwitchDatabase(int index);
    void ForgetDatabase(int index);
    // The database in use was reached: it is one of those used lately (saved at once when `save` and
    // the entry is new).
    void RememberDatabase(bool save);
    // The commands of their own units: several users at once, a new office.
    void SetUpSelectionCommands();
    // What they ask of the window.
    CommandOutcome RunCommand(std::function<CommandOutcome(UserSession&)> work) override;
    void TellOutcome(CommandOutcome&& outcome) override;
    void CommandEnded() override;
    bool Interrupted() const override;
    QWidget* BoxParent() override;
    std::optional<QStringList> TakenKeys(const QStringList& candidates) override;
    void SayStatus(const QString& text) override;
    // The error box and the second status panel; `lead`, when given, is said first in both (what the
    // failure means for the list).
    void ShowFailure(const Failure& failure, const QString& lead = QString());
    // The error box alone.
    void ShowFailureBox(const Failure& failure, const QString& lead = QString());
    // Puts a load's rows in the grid and tells its outcome: the count and the database, or the failure.
    bool ShowLoad(LoadOutcome&& load);
    // Tells a command's outcome: the list it read again, then what went wrong, if anything.
    void ShowOutcome(CommandOutcome&& outcome);
    // The command state after a command: no wait, unless the command was refused for want of rights.
    void RefreshCommands();
    // The command state with the rights asked again (start-up, F5), without a second login when the
    // server could not be reached just now.
    void RecheckCommands();
    // A failed switch to another database: the list of the one left is not shown as this one's.
    void ShowNoList();
    // A listed user as the user dialog shows it.
    static UserInput AsTyped(const ListedUser& listed);
    // Records name the user by the password being changed: the safe way instead? (Нет first.)
    bool ConfirmReplace(const CommandOutcome& outcome);
    // The context menu from the keyboard: under the current row.
    void ShowContextMenuAtCurrentRow();
    // A key in the grid: true when the window took it.
    bool GridKey(const QKeyEvent& key);
    // After an edit saved: when the user left the view (disabled while disabled users are hidden, or no
    // longer found by the find bar), the status panel says so, and the nearest user shown is current.
    void FollowEditedUser(const UserInput& typed);
    // After a refused delete: what refers to the user, and for an enabled user the offer to disable it.
    void OfferToDisable(const ListedUser& listed, const QString& referencedBy);
    // Shows the user dialog with `typed` in the given mode; true, with what was typed, when saved.
    bool AskUser(const QString& title, userchecks::Mode mode, UserInput& typed);
    // Puts a dialog at the main window's top-left corner.
    void PositionOnMe(QWidget& dialog);
    // The header's arrow on the sorted column (always ascending), none before a sort.
    void ShowSortIndicator();

    std::unique_ptr<Ui::TForm1> ui;
    IniFile m_ini;
    PasswordProtector m_protector;
    QMenu* PopupMenu1 = nullptr;
    std::unique_ptr<StatusPanels> m_status;
    QLabel* m_panels[2] = {nullptr, nullptr};
    OperationRunner* m_runner = nullptr;
    FindBar* m_findBar = nullptr;
    int m_listed = 0; // users the last load listed
    CommandState m_commands;
    QList<settings::RecentDatabase> m_recent; // the databases used lately, this one first
    std::unique_ptr<SelectionCommands> m_selection;
    NewOfficeDialog* m_newOffice = nullptr;
    DatabaseMenu* m_databases = nullptr;
    CommandControls m_controls;
    CommandRights m_lacking; // as the last check of the rights found them
    TForm2* m_form2 = nullptr;
    TForm3* m_form3 = nullptr;
    settings::StoredEdges m_storedEdges;
    bool m_firstStart = false; // no settings file anywhere
    bool m_startUpQueued = false;
    bool m_started = false;
    bool m_closing = false;
    bool m_closeAfterWait = false; // a close came while waiting: it comes back once the wait has ended
    bool m_signalled = false;      // the close was asked for by a signal
    bool m_unreachable = false;    // the last operation could not reach the server
    bool m_rightsRefused = false;  // the last command was refused for want of rights
    std::function<void()> m_beforeCommit;
};
