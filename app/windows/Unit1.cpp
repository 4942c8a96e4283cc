#include "Unit1.h"

#include "Unit2.h"
#include "Unit3.h"
#include "announcer.h"
#include "changecommands.h"
#include "closerequests.h"
#include "controltexts.h"
#include "findbar.h"
#include "keys.h"
#include "maincommands.h"
#include "modal.h"
#include "operationrunner.h"
#include "placement.h"
#include "presenter.h"
#include "programlog.h"
#include "sessionjob.h"
#include "sortjob.h"
#include "ui_Unit1.h"
#include "usercommands.h"
#include "usergridmodel.h"
#include "userreports.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QScreen>
#include <QTimer>

namespace {

// The designed client size; controls keep their distance to the edges they are anchored to.
constexpr QSize DesignedClient{484, 211};
// How long a command's statements may go on once the window is asked to close.
constexpr int CloseGraceMs = 1000;

QFont FormFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11); // 8 points at 96 dpi
    return font;
}

} // namespace

TForm1::TForm1(const QString& programFolder, const QString& keyFile, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()),
      m_settings(programFolder, keyFile, Settings, *this)
{
    m_life.FirstStart = m_settings.Keeper().FirstStart();
    ui->setupUi(this);
    SetUpLook();
    SetUpGrid();
    SetUpStatusBar();
    resize(DesignedClient);
    FormCreate();
    CreateDialogs();
    SetUpCommands();
    ApplyCommandState(); // the user commands wait for the first command state
}

TForm1::~TForm1()
{
    // The view outlives the grid it shows (child widgets go after the members): part them first.
    ui->StringGrid1->setModel(nullptr);
}

QLabel* TForm1::StatusPanel(int index) const
{
    return m_presenter->Panels().Panel(index);
}

OperationRunner& TForm1::Runner() const
{
    return m_operations->Runner();
}

void TForm1::SetBeforeCommit(std::function<void()> hook)
{
    m_operations->SetBeforeCommit(std::move(hook));
}

void TForm1::SetUpLook()
{
    ApplyTexts(*this);
    setFont(FormFont());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

void TForm1::SetUpGrid()
{
    UserGridView& grid = *ui->StringGrid1;
    grid.SetGrid(Users);
    // Ctrl+A selects every user (the view's own key); on a Russian layout the same key is Ctrl+Ф.
    keys::AddShortcut(*this, QKeySequence(Qt::CTRL | Qt::Key(u'Ф')), [&grid] { grid.SelectAllUsers(); });
    connect(&grid, &UserGridView::SelectionSaid, this,
            [this](const QString& said) { announce::Say(*this, said); });
    m_findBar = new FindBar(Users, grid, ui->centralwidget);
    connect(m_findBar, &FindBar::FilterChanged, this, &TForm1::FollowFilter);
    connect(m_findBar, &FindBar::Toggled, this, &TForm1::LayOut);
    connect(grid.horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { StringGrid1FixedCellClick(column, 0); });
}

void TForm1::SetUpStatusBar()
{
    m_presenter = std::make_unique<Presenter>(Presenter::Parts{
        *this, *ui->StatusBar1, Users, *ui->StringGrid1, *m_findBar, Settings, [this] { return Closing(); },
        [this] { return Runner().Stopped(); }, [this] { return m_commands->Controls().RightsNote(); }});
    StatusPanels& panels = m_presenter->Panels();
    auto* runner = new OperationRunner(*panels.Panel(1), panels.StopButton(), this);
    m_operations = std::make_unique<Operations>(*runner, Settings, Users.Tag);
    connect(runner, &OperationRunner::BusyChanged, this, &TForm1::OnBusyChanged);
    connect(&CloseRequests::Instance(), &CloseRequests::Requested, this, &TForm1::CloseOnSignal);
    connect(&CloseRequests::Instance(), &CloseRequests::SessionEnds, this, &TForm1::CloseAtSessionEnd);
}

void TForm1::SetUpCommands()
{
    m_commands = std::make_unique<CommandTable>(*this);
    m_commands->SetBeforeEach([this] { m_presenter->ForgetFailure(); });
    for (const CommandRow& row : MainCommands({*m_userCommands, m_settings, *m_findBar, [this] { Refresh(); },
                                               [this] { return ShownUsers(); }, *this}))
        m_commands->Add(row);
    m_commands->AddSubmenu(m_settings.DatabasesMenu(*this, [this] { return Busy(); }));
    m_commands->AddSubmenu(SortMenu(
        *this,
        [this](int column) {
            if (!Busy())
                StringGrid1FixedCellClick(column, 0);
        },
        [this] { return Users.Tag - 1; }));
    ConnectListKeys(*m_commands, *ui->StringGrid1, *m_findBar, [this] { return Busy(); });
}

void TForm1::CreateDialogs()
{
    m_dialogs.Settings = new TForm2(
        this, Settings, [this](const QString& file, const QString& login, const QString& password) {
            return m_operations->CheckConnection(file, login, password);
        });
    m_settings.SetParts(Form2(), *m_presenter, *this);
    m_dialogs.User = new TForm3(this, Users, Tag);
    // The generator offers no password that the server knows as taken (a hidden user's, or one that
    // records name).
    Form3().SetKeyChecker([this](const QStringList& candidates) { return TakenKeys(candidates); });
    const PasswordProtector& protector = m_settings.Keeper().Protector();
    m_userCommands = std::make_unique<UserCommands>(
        UserCommands::Parts{Users, *ui->StringGrid1, *m_findBar, Form3(), Tag, Settings, *this, *this,
                            *m_operations, protector, QFileInfo(protector.KeyFile()).absolutePath()});
}

void TForm1::FormCreate()
{
    Settings = tsys{};
    // The size the window was left at, before the default place is computed from it.
    SettingsKeeper& keeper = m_settings.Keeper();
    const settings::ListView view = keeper.ReadView();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (view.Size.isValid())
        resize(screen ? view.Size.boundedTo(screen->availableGeometry().size()) : view.Size);
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    const settings::Placement p = keeper.Read(screenSize, frameGeometry().size(), Settings);
    move(p.Left, p.Top);

    ui->StringGrid1->SetUpColumns(view.Widths);
    Users.Tag = view.Sort;
    ui->StringGrid1->ShowSortIndicator(Users.Tag - 1);
    // Connecting and loading wait until the window is on screen: a server that does not answer must
    // not keep the window from appearing.
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_life.Now == Phase::Created) {
        m_life.Now = Phase::StartUpQueued;
        QTimer::singleShot(0, this, &TForm1::ConnectAtStartUp);
    }
}

void TForm1::ConnectAtStartUp()
{
    if (m_life.Now == Phase::StartUpQueued)
        m_life.Now = Phase::Running;
    // Let the window paint itself before the first, possibly long, wait on the server.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    PlaceByDefaultWithFrame(*this, m_settings.Keeper().Edges());
    FitOnScreen(*this);
    const std::optional<Failure> failure = ConnectionFailure();
    if (!failure) {
        m_settings.Remember(false);
        LoadUsers(QStringLiteral("0"));
        if (!Runner().GivenUp())
            m_userCommands->Changes().SettlePending();
        if (Runner().GivenUp())
            UpdateCommands(true); // (the test just connected; the load was stopped)
        else
            RecheckCommands();
    } else {
        ShowNoConnection(*failure);
        UpdateCommands(false); // the test that just failed: no second login
    }
    // A first start has nothing to connect with yet: show where that is set.
    if (m_life.FirstStart && !Closing()) {
        Form2().ShowFirstStartHint();
        m_settings.Open(!failure);
    }
    m_life.StartedUp = true;
    emit StartedUp();
}

void TForm1::ShowNoConnection(const Failure& failure)
{
    m_presenter->ShowNoConnection(
        failure, Settings.UnopenedPass.isEmpty() ? QString() : m_settings.Keeper().KeyProblem());
}

std::optional<bool> TForm1::KnownAfterLoad() const
{
    return m_commands->Controls().BeforeRecheck();
}

bool TForm1::GivenUp() const
{
    return Runner().GivenUp();
}

void TForm1::FocusList()
{
    ui->StringGrid1->setFocus(Qt::OtherFocusReason);
}

bool TForm1::Busy() const
{
    return Runner().Busy();
}

void TForm1::StopWaiting()
{
    Runner().Stop();
}

template <class R> R TForm1::Await(std::function<R(UserSession&)> work)
{
    return m_operations->Await<R>(std::move(work));
}

std::optional<Failure> TForm1::ConnectionFailure()
{
    return Await<std::optional<Failure>>([](UserSession& session) { return session.TestConnection(); });
}

bool TForm1::TestConnection()
{
    return !ConnectionFailure();
}

bool TForm1::LoadUsers(const QString& selectKey)
{
    LoadOutcome load =
        Await<LoadOutcome>([selectKey](UserSession& session) { return session.LoadUsers(selectKey); });
    m_commands->Controls().Observe(load);
    return m_presenter->ShowLoad(std::move(load));
}

CommandOutcome TForm1::RunCommand(std::function<CommandOutcome(UserSession&)> work)
{
    return Await<CommandOutcome>(std::move(work));
}

bool TForm1::TellOutcome(CommandOutcome&& outcome)
{
    m_commands->Controls().Observe(outcome);
    m_presenter->ShowOutcome(std::move(outcome));
    return !Interrupted();
}

void TForm1::CommandEnded()
{
    if (!Interrupted())
        RefreshCommands();
}

bool TForm1::Interrupted() const
{
    return Runner().GivenUp() || Closing();
}

std::optional<QStringList> TForm1::TakenKeys(const QStringList& candidates)
{
    return m_operations->TakenKeys(candidates);
}

void TForm1::SayStatus(const QString& text)
{
    m_presenter->Say(text);
}

bool TForm1::MayChange(const QString& what)
{
    return m_settings.MayChange(what);
}

CommandState TForm1::Commands() const
{
    return m_commands->Controls().State();
}

void TForm1::RefreshCommands()
{
    UpdateCommands(m_commands->Controls().AfterCommand());
}

void TForm1::RecheckCommands()
{
    UpdateCommands(m_commands->Controls().BeforeRecheck());
}

void TForm1::UpdateCommands(std::optional<bool> connected)
{
    // The same check as the settings dialog's test: a connection, and the rights of each command's
    // statements (the server checks them when it prepares a statement, so nothing is run).
    CommandControls& controls = m_commands->Controls();
    if (connected)
        controls.Connected(*connected);
    else
        controls.Checked(
            Await<UserSession::ConnectionCheck>([](UserSession& session) { return session.CheckRights(); }));
    controls.Decide(Users);
    ApplyCommandState();
}

void TForm1::ApplyCommandState()
{
    const bool idle = !Busy();
    m_commands->Controls().Apply(idle, !m_findBar->Filtering() || m_findBar->Shown() > 0);
    if (idle) // the status panel's tooltip says what the login lacks too
        m_presenter->Panels().AddNote(m_commands->Controls().RightsNote());
}

void TForm1::OnBusyChanged(bool busy)
{
    ApplyCommandState();
    if (!busy && m_life.Now == Phase::ClosingOnWait) {
        // The wait has ended, its input hold gone: now the close can save and tell.
        m_life.Now = Phase::Closing;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void TForm1::SaveSettings()
{
    // The widths the administrator chose, not those a narrow window forced.
    m_settings.Keeper().Save({pos().x(), pos().y()}, Settings,
                             {size(), ui->StringGrid1->KeptWidths(), Users.Tag});
}

void TForm1::SortByColumn(int column)
{
    if (Users.RowCount() > SortOffThreadFrom && !Runner().Busy())
        SortOffThread(Runner(), Users, static_cast<qint16>(column), Settings.DatabaseFile);
    else
        Users.SortByColumn(static_cast<qint16>(column));
}

void TForm1::StringGrid1FixedCellClick(int column, int /*row*/)
{
    SortByColumn(column);
    Users.Tag = column + 1;
    ui->StringGrid1->ShowSortIndicator(column);
    ui->StringGrid1->SetCurrentColumn(column); // type-ahead searches the sorted column
    ui->StringGrid1->ScrollToCurrent();
}

void TForm1::SpeedButton1Click()
{
    m_userCommands->Add();
}

void TForm1::SpeedButton2Click()
{
    m_userCommands->Edit();
}

void TForm1::SpeedButton3Click()
{
    m_userCommands->Delete();
}

void TForm1::SpeedButton4Click()
{
    m_settings.Open(std::nullopt);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (Busy()) {
        // The wait ends first (a command's statements get a moment); the close comes back once it has,
        // so that nothing is saved or told while input is held off.
        m_life.Now = Phase::ClosingOnWait;
        Runner().Finish(CloseGraceMs);
        event->ignore();
        return;
    }
    m_life.Now = Phase::Closing;
    Runner().Finish(0); // nothing new starts
    modal::RejectAll(); // a dialog or box left open would keep the program running
    SaveOnClose();
    event->accept();
}

void TForm1::SaveOnClose()
{
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        // Reported, but the window still closes: refusing would leave no way out.
        const Failure failure = Describe(e);
        if (m_life.Signalled)
            qCCritical(lcProgram).noquote() << "settings not saved:" << failure.LogLine;
        else
            m_presenter->ShowFailureBox(failure);
    }
}

void TForm1::CloseOnSignal()
{
    m_life.Signalled = true;
    close();
}

void TForm1::CloseAtSessionEnd()
{
    CloseOnSignal();
    if (isVisible()) // (waiting)
        SaveOnClose();
    CloseRequests::Instance().Settle();
}

void TForm1::FollowFilter()
{
    ui->StringGrid1->KeepSelectionShown();
    m_presenter->ShowCount();
    ApplyCommandState(); // nobody found: nobody to edit or delete
}

UserReport TForm1::ShownUsers() const
{
    return {&Users,
            ui->StringGrid1->ShownRows(),
            m_presenter->Listed(),
            Settings.ShowPasswords,
            Settings.DatabaseFile,
            m_findBar->Filtering(),
            m_settings.Keeper().LabelOf(Settings).Name};
}

void TForm1::Refresh()
{
    // Read the list again and ask the server again which commands may run: the way back after an outage.
    LoadUsers(Users.Cell(UserGrid::Key, Users.CurrentRow()));
    if (!Runner().GivenUp())
        RecheckCommands();
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    LayOut();
}

void TForm1::LayOut()
{
    ::LayOut({*ui->centralwidget,
              *ui->StringGrid1,
              m_findBar,
              {ui->SpeedButton1, ui->SpeedButton2, ui->SpeedButton3},
              *ui->SpeedButton4});
}
