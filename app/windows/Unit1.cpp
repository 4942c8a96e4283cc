#include "Unit1.h"

#include "Unit2.h"
#include "Unit3.h"
#include "announcer.h"
#include "changecommands.h"
#include "closerequests.h"
#include "commandservices.h"
#include "controltexts.h"
#include "findbar.h"
#include "keys.h"
#include "listsort.h"
#include "maincommands.h"
#include "modal.h"
#include "operationrunner.h"
#include "placement.h"
#include "presenter.h"
#include "programlog.h"
#include "sessionjob.h"
#include "ui_Unit1.h"
#include "usercommands.h"
#include "usergridmodel.h"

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
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()), m_settings(programFolder, keyFile, Settings)
{
    m_life.FirstStart = m_settings.Keeper().FirstStart();
    ui->setupUi(this);
    SetUpLook();
    SetUpGrid();
    SetUpStatusBar();
    SetUpServices();
    resize(DesignedClient);
    FormCreate();
    CreateDialogs();
    SetUpCommands();
    m_services->ApplyCommandState(); // the user commands wait for the first command state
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
}

void TForm1::SetUpStatusBar()
{
    // (What the presenter asks is the services', the runner's and the command state's, made next.)
    m_presenter = std::make_unique<Presenter>(
        Presenter::Parts{*this, *ui->StatusBar1, Users, *ui->StringGrid1, *m_findBar, Settings,
                         [&services = m_services] { return services->Closing(); },
                         [&operations = m_operations] { return operations->Runner().Stopped(); },
                         [&commands = m_commands] { return commands->Controls().RightsNote(); }});
    StatusPanels& panels = m_presenter->Panels();
    auto* runner = new OperationRunner(*panels.Panel(1), panels.StopButton(), this);
    m_operations = std::make_unique<Operations>(*runner, Settings, Users.Tag);
    m_operations->SetListedRows([this] { return Users.Rows(); });
    connect(runner, &OperationRunner::BusyChanged, this, &TForm1::OnBusyChanged);
    connect(&CloseRequests::Instance(), &CloseRequests::Requested, this, &TForm1::CloseOnSignal);
    connect(&CloseRequests::Instance(), &CloseRequests::SessionEnds, this, &TForm1::CloseAtSessionEnd);
}

void TForm1::SetUpServices()
{
    // The command state's controls are filled in with the commands' rows, once their units exist.
    m_commands = std::make_unique<CommandTable>(*this);
    m_services = std::make_unique<CommandServices>(
        CommandServices::Parts{*m_operations, *m_presenter, m_commands->Controls(), Users, *m_findBar,
                               m_settings.Keeper(), Settings, *this});
    m_sort = std::make_unique<ListSort>(Users, *ui->StringGrid1, Runner(), Settings);
}

void TForm1::SetUpCommands()
{
    m_commands->SetBeforeEach([&presenter = *m_presenter] { presenter.ForgetFailure(); });
    CommandServices& services = *m_services;
    for (const CommandRow& row : MainCommands(
             {*m_userCommands, m_settings, *m_findBar, services, Users, *ui->StringGrid1, Settings, *this}))
        m_commands->Add(row);
    const auto busy = [&services] { return services.Busy(); };
    m_commands->AddSubmenu(m_settings.DatabasesMenu(*this, busy));
    ListSort& sort = *m_sort;
    m_commands->AddSubmenu(SortMenu(
        *this,
        [&sort, busy](int column) {
            if (!busy())
                sort.SortBy(column);
        },
        [&users = Users] { return users.SortedColumn(); }));
    // A header's section is a shown column's place in the view; the sort takes the grid's column.
    connect(ui->StringGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [&sort](int section) { sort.SortBy(usercolumns::GridOf(section)); });
    ConnectListKeys(*m_commands, *ui->StringGrid1, *m_findBar, busy);
}

void TForm1::CreateDialogs()
{
    m_dialogs.Settings = new TForm2(
        this, Settings,
        [&operations = *m_operations](const QString& file, const QString& login, const QString& password) {
            return operations.CheckConnection(file, login, password);
        });
    CommandServices& services = *m_services;
    m_settings.SetParts({Form2(), services, *this, *ui->StringGrid1, Users.Tag});
    m_dialogs.User = new TForm3(this, Users, Tag);
    // The generator offers no password that the server knows as taken (a hidden user's, or one that
    // records name).
    Form3().SetKeyChecker(
        [&services](const QStringList& candidates) { return services.TakenKeys(candidates); });
    const PasswordProtector& protector = m_settings.Keeper().Protector();
    m_userCommands = std::make_unique<UserCommands>(
        UserCommands::Parts{Users, *ui->StringGrid1, *m_findBar, Form3(), Tag, Settings, services, *this,
                            protector, QFileInfo(protector.KeyFile()).absolutePath()});
}

void TForm1::FormCreate()
{
    Settings = tsys{};
    // The size the window was left at, before the default place is computed from it.
    SettingsKeeper& keeper = m_settings.Keeper();
    const settings::ListView view = keeper.ReadView(UserGrid::ColumnCount);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (view.Size.isValid())
        resize(screen ? view.Size.boundedTo(screen->availableGeometry().size()) : view.Size);
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    const settings::Placement p = keeper.Read(screenSize, frameGeometry().size(), Settings);
    move(p.Left, p.Top);

    ui->StringGrid1->SetUpColumns(view.Widths);
    Users.Tag = view.Sort;
    ui->StringGrid1->ShowSortIndicator(Users.SortedColumn());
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
    CommandServices& services = *m_services;
    const std::optional<Failure> failure = services.ConnectionFailure();
    if (!failure) {
        m_settings.Remember(false);
        services.LoadUsers(QStringLiteral("0"));
        if (!services.GivenUp())
            m_userCommands->Changes().SettlePending();
        if (services.GivenUp())
            services.UpdateCommands(true); // (the test just connected; the load was stopped)
        else
            services.RecheckCommands();
    } else {
        m_settings.ShowNoConnection(*failure);
        services.UpdateCommands(false); // the test that just failed: no second login
    }
    // A first start has nothing to connect with yet: show where that is set.
    if (m_life.FirstStart && !Closing()) {
        Form2().ShowFirstStartHint();
        m_settings.Open(!failure);
    }
    m_life.StartedUp = true;
    emit StartedUp();
}

bool TForm1::Busy() const
{
    return Runner().Busy();
}

void TForm1::StopWaiting()
{
    Runner().Stop();
}

bool TForm1::TestConnection()
{
    return !m_services->ConnectionFailure();
}

bool TForm1::LoadUsers(const QString& selectKey)
{
    return m_services->LoadUsers(selectKey);
}

void TForm1::UpdateCommands(std::optional<bool> connected)
{
    m_services->UpdateCommands(connected);
}

void TForm1::OnBusyChanged(bool busy)
{
    m_services->ApplyCommandState();
    if (!busy && m_life.Now == Phase::ClosingOnWait) {
        // The wait has ended, its input hold gone: now the close can save and tell.
        m_life.Now = Phase::Closing;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void TForm1::SaveSettings()
{
    m_settings.Save();
}

void TForm1::SortByColumn(int column)
{
    m_sort->SortRows(column);
}

void TForm1::StringGrid1FixedCellClick(int column, int /*row*/)
{
    m_sort->SortBy(column);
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
    m_services->SetClosing(); // nothing more is asked or told: no command goes on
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
    m_services->ApplyCommandState(); // nobody found: nobody to edit or delete
}

void TForm1::Refresh()
{
    m_services->Refresh();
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
