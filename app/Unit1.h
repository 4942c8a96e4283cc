#pragma once

#include "connection.h"
#include "settings.h"
#include "userchecks.h"
#include "usergrid.h"
#include "usersession.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class UserFilterModel;
class QMenu;
class QToolButton;
class TForm2;
class TForm3;

namespace Ui {
class TForm1;
}

// The main window: the user list, its commands, and the owner of the settings and the database
// connection that every operation uses. It creates the program's two dialogs after its own creation
// handler, so that they exist whenever a command can run.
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

    // How long the window waits for a server that has stopped answering in the middle of an
    // operation (after its first answer: one that never answers is given up by the attach's own
    // timeout) before it gives the operation up.
    int SilenceLimitMs = 30000;

    // What StringGrid1 shows.
    UserGrid Users;

    TForm2& Form2() const { return *m_form2; }
    TForm3& Form3() const { return *m_form3; }
    QLabel* StatusPanel(int index) const { return m_panels[index]; }

    // True once the start-up connection test and load, which follow the first showing, have run.
    bool Started() const { return m_started; }

    // True while the window waits for the database: input to the list and the commands is held off.
    bool Busy() const { return m_wait != nullptr; }
    // Escape or the stop button: the connection attempt or the list load waited for is given up. A
    // command's statements are not interrupted.
    void StopWaiting();
    // Runs just before each commit of a change (fault tests cut the connection there).
    void SetBeforeCommit(std::function<void()> hook) { m_beforeCommit = std::move(hook); }

signals:
    void StartedUp();

public:
    // `failure`, when given, receives the reason a failed test gives.
    bool TestConnection(QString* failure = nullptr);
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
    struct Job;
    struct Wait;
    // Runs `work` with a session of its own (fresh components, the settings of this moment) on a
    // worker thread, and waits for its outcome in the event loop: the window repaints, input is held
    // off, the status panel says what is going on. An operation given up (stopped, a silent server, the
    // window closing) answers as a failure that says so.
    template <class R> R Await(std::function<R(UserSession&)> work);
    void BeginBusy();
    void EndBusy();
    void ShowBusy();
    // Stops waiting for the operation, which is left to end on its own; `why` is its outcome.
    void GiveUp(const QString& why);
    void FormCreate();
    void CreateFindBar();
    // Ctrl+F: the find bar shown, its text selected.
    void ShowFindBar();
    // Escape or its close button: every user shown again.
    void CloseFindBar();
    void ApplyFilter();
    // The first status panel: the users listed, or "найдено N из M" while a filter is on.
    void ShowCount();
    // The user the view shows as selected (0 for none): the one the commands act on.
    int SelectedRow();
    // Keeps a selected user among those shown, after the filter or the list changed.
    void KeepSelectionShown();
    // The grid rows the view shows, in its order.
    QList<int> ShownRows() const;
    // Whether passwords go into an export or a print: only while shown, and only when the
    // administrator says so. Nothing when the command is cancelled.
    std::optional<bool> AskToWritePasswords();
    // Ctrl+S: the users shown to a CSV file. Ctrl+P: the same to the print dialog (a PDF file too).
    void ExportUsers();
    void PrintUsers();
    void ConnectAtStartUp();
    void PlaceByDefaultWithFrame();
    void SetStatus(int panel, const QString& text);
    // The status panel when the database cannot be reached: the sentence, and why in its tooltip.
    void ShowNoConnection(const QString& failure);
    // The settings command; `connectedBefore`: the outcome of a test just made with the settings in use.
    void OpenSettings(std::optional<bool> connectedBefore);
    // The error box and the second status panel.
    void ShowFailure(const Failure& failure);
    // The error box alone.
    void ShowFailureBox(const Failure& failure);
    // Puts a load's rows in the grid and tells its outcome: the count and the database, or the failure.
    bool ShowLoad(LoadOutcome&& load);
    // Tells a command's outcome: the list it read again, then what went wrong, if anything.
    void ShowOutcome(CommandOutcome&& outcome);
    // The context menu from the keyboard: under the current row.
    void ShowContextMenuAtCurrentRow();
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
    QLabel* m_panels[2] = {nullptr, nullptr};
    // The find bar, hidden until asked for, and its filter between the grid's model and the view.
    UserFilterModel* m_filterModel = nullptr;
    QWidget* m_findBar = nullptr;
    QLineEdit* m_findEdit = nullptr;
    int m_listed = 0; // users the last load listed
    TForm2* m_form2 = nullptr;
    TForm3* m_form3 = nullptr;
    settings::StoredEdges m_storedEdges;
    bool m_firstStart = false; // no settings file anywhere
    bool m_startUpQueued = false;
    bool m_started = false;
    bool m_closing = false;
    // The last operation waited for was given up (stopped, or its server fell silent): the command
    // that ran it asks the server nothing more.
    bool m_givenUp = false;
    bool m_stopped = false; // given up because the administrator asked
    std::function<void()> m_beforeCommit;
    Wait* m_wait = nullptr; // the operation waited for
    QToolButton* m_stopButton = nullptr;
};
