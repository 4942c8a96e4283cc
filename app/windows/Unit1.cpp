#include "Unit1.h"

#include "Unit2.h"
#include "Unit3.h"
#include "closerequests.h"
#include "commandcontrols.h"
#include "databasemenu.h"
#include "findbar.h"
#include "icons.h"
#include "keys.h"
#include "modal.h"
#include "newofficedialog.h"
#include "operationrunner.h"
#include "placement.h"
#include "programlog.h"
#include "selectioncommands.h"
#include "sessionjob.h"
#include "statusbar.h"
#include "ansitext.h"
#include "texttable.h"
#include "ui_Unit1.h"
#include "controltexts.h"
#include "usergridmodel.h"
#include "userreports.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

// The designed client size; controls keep their distance to the edges they are anchored to.
constexpr QSize DesignedClient{484, 211};
constexpr int FindBarHeight = 24;
// How long a command's statements may go on once the window is asked to close.
constexpr int CloseGraceMs = 1000;

IniFile MakeIniFile(const settings::SettingsFiles& files)
{
    return IniFile(files.File, files.Defaults);
}

bool NoSettingsFile(const settings::SettingsFiles& files)
{
    return !QFileInfo::exists(files.File) && (files.Defaults.isEmpty() || !QFileInfo::exists(files.Defaults));
}

QFont FormFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11); // 8 points at 96 dpi
    return font;
}

} // namespace

TForm1::TForm1(const QString& programFolder, const QString& keyFile, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()),
      m_ini(MakeIniFile(settings::LocateSettings(programFolder))), m_protector(keyFile),
      m_firstStart(NoSettingsFile(settings::LocateSettings(programFolder)))
{
    ui->setupUi(this);
    SetUpLook();
    SetUpMenu();
    SetUpStatusBar();
    SetUpGrid();
    ConnectCommands();
    SetUpSelectionCommands();
    resize(DesignedClient);
    FormCreate();
    CreateDialogs();
    ApplyCommandState(); // the user commands wait for the first command state
}

TForm1::~TForm1()
{
    // The view outlives the grid it shows (child widgets go after the members): part them first.
    ui->StringGrid1->setModel(nullptr);
}

void TForm1::SetUpLook()
{
    ApplyTexts(*this);
    setFont(FormFont());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    ui->SpeedButton1->setIcon(icons::Add());
    ui->SpeedButton2->setIcon(icons::Edit());
    ui->SpeedButton3->setIcon(icons::Delete());
    ui->SpeedButton4->setIcon(icons::Settings());
    ui->N1->setIcon(icons::Add());
    ui->N2->setIcon(icons::Edit());
    ui->N3->setIcon(icons::Delete());
    ui->N5->setIcon(icons::Settings());
}

void TForm1::SetUpMenu()
{
    // The menu shows each item's key. The grid takes Insert, Enter, Delete and F5 itself (whatever the
    // modifiers), so the menu only shows them; the other keys work in the whole window, through the
    // actions, so that a disabled command takes no key either.
    keys::ShowKey(*ui->N1, texts::Text(texts::KeyInsert));
    keys::ShowKey(*ui->N2, texts::Text(texts::KeyEnter));
    keys::ShowKey(*ui->N3, texts::Text(texts::KeyDelete));
    keys::ShowKey(*ui->N4, QKeySequence(Qt::Key_F5).toString(QKeySequence::NativeText));
    keys::Bind(*this, *ui->N5, keys::Settings);
    keys::Bind(*this, *ui->N6, keys::Find);
    keys::Bind(*this, *ui->N7, keys::Export);
    keys::Bind(*this, *ui->N8, keys::Print);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->setToolTipsVisible(true); // a command the login may not run says why
    PopupMenu1->addActions({ui->N1, ui->N2, ui->N3});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({ui->N4, ui->N5});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({ui->N6, ui->N7, ui->N8});
}

void TForm1::SetUpSelectionCommands()
{
    CommandHost& host = *this;
    m_selection = std::make_unique<SelectionCommands>(Users, *ui->StringGrid1, host);
    m_newOffice = new NewOfficeDialog(Users, *this, this);
    keys::Bind(*this, *ui->N9, keys::Disable);
    keys::Bind(*this, *ui->N10, keys::Enable);
    keys::Bind(*this, *ui->N11, keys::AddSeveral);
    connect(ui->N9, &QAction::triggered, this, [this] { m_selection->SetEnabled(false); });
    connect(ui->N10, &QAction::triggered, this, [this] { m_selection->SetEnabled(true); });
    connect(ui->N11, &QAction::triggered, this, [this] { m_newOffice->Run(); });
    using State = const CommandState&;
    for (QAction* item : {ui->N9, ui->N10})
        m_controls.Add({nullptr, item, [](State s) { return s.Edit; }, &CommandRights::Edit, {}});
    m_controls.Add({nullptr, ui->N11, [](State s) { return s.Add; }, &CommandRights::Add, {}});
    m_databases = new DatabaseMenu(
        texts::Text(texts::MenuDatabases), [this] { return m_recent; },
        [this] { return settings::IndexOf(m_recent, Settings); }, this);
    connect(m_databases, &DatabaseMenu::Chosen, this, &TForm1::SwitchDatabase);
    connect(m_databases, &DatabaseMenu::Forgotten, this, &TForm1::ForgetDatabase);
    for (int i = 0; i < settings::RecentCount; ++i)
        keys::AddShortcut(*this, DatabaseMenu::KeyOf(i), [this, i] {
            if (!Busy())
                SwitchDatabase(i);
        });
    m_controls.Add({nullptr, m_databases->menuAction(), {}, nullptr, {}});
    PopupMenu1->insertActions(ui->N4, {ui->N9, ui->N10, ui->N11});
    PopupMenu1->insertSeparator(ui->N4);
    PopupMenu1->addSeparator();
    PopupMenu1->addMenu(m_databases);
}

CommandOutcome TForm1::RunCommand(std::function<CommandOutcome(UserSession&)> work)
{
    return Await<CommandOutcome>(std::move(work));
}

void TForm1::TellOutcome(CommandOutcome&& outcome)
{
    ShowOutcome(std::move(outcome));
}

void TForm1::CommandEnded()
{
    if (!Interrupted())
        RefreshCommands();
}

bool TForm1::Interrupted() const
{
    return m_runner->GivenUp() || m_closing;
}

QWidget* TForm1::BoxParent()
{
    return this;
}

std::optional<QStringList> TForm1::TakenKeys(const QStringList& candidates)
{
    UserSession::KeysCheck check = Await<UserSession::KeysCheck>(
        [candidates](UserSession& session) { return session.TakenKeys(candidates); });
    if (check.Error)
        return std::nullopt;
    return check.Taken;
}

void TForm1::SayStatus(const QString& text)
{
    SetStatus(1, text);
}

void TForm1::SetUpStatusBar()
{
    m_status = std::make_unique<StatusPanels>(*ui->StatusBar1);
    m_panels[0] = m_status->Panel(0);
    m_panels[1] = m_status->Panel(1);
    m_runner = new OperationRunner(*m_panels[1], m_status->StopButton(), this);
    connect(m_runner, &OperationRunner::BusyChanged, this, &TForm1::OnBusyChanged);
}

void TForm1::SetUpGrid()
{
    ui->StringGrid1->SetGrid(Users);
    // Ctrl+A selects every user (the view's own key); on a Russian layout the same key is Ctrl+Ф.
    keys::AddShortcut(*this, QKeySequence(Qt::CTRL | Qt::Key(u'Ф')),
                      [this] { ui->StringGrid1->selectAll(); });
    m_findBar = new FindBar(Users, *ui->StringGrid1, ui->centralwidget);
    connect(m_findBar, &FindBar::FilterChanged, this, &TForm1::FollowFilter);
    connect(m_findBar, &FindBar::Toggled, this, &TForm1::LayOut);
    ui->StringGrid1->installEventFilter(this);
    connect(ui->StringGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { StringGrid1FixedCellClick(column, 0); });
    connect(ui->StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!Busy())
            PopupMenu1->popup(ui->StringGrid1->viewport()->mapToGlobal(at));
    });
    connect(ui->StringGrid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && ui->SpeedButton2->isEnabled())
            SpeedButton2Click();
    });
}

void TForm1::ConnectCommands()
{
    using State = const CommandState&;
    m_controls.Add({ui->SpeedButton1, ui->N1, [](State s) { return s.Add; }, &CommandRights::Add,
                    texts::Text(texts::MainAddTip)});
    m_controls.Add({ui->SpeedButton2, ui->N2, [](State s) { return s.Edit; }, &CommandRights::Edit,
                    texts::Text(texts::MainEditTip)});
    m_controls.Add({ui->SpeedButton3, ui->N3, [](State s) { return s.Delete; }, &CommandRights::Delete,
                    texts::Text(texts::MainDeleteTip)});
    // The commands that need no user: the settings, refresh, find, export and print.
    m_controls.Add({ui->SpeedButton4, ui->N5, {}, nullptr, {}});
    for (QAction* item : {ui->N4, ui->N6, ui->N7, ui->N8})
        m_controls.Add({nullptr, item, {}, nullptr, {}});
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(ui->SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    connect(ui->SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
    connect(ui->SpeedButton4, &QToolButton::clicked, this, &TForm1::SpeedButton4Click);
    connect(ui->N1, &QAction::triggered, this, &TForm1::SpeedButton1Click);
    connect(ui->N2, &QAction::triggered, this, &TForm1::SpeedButton2Click);
    connect(ui->N3, &QAction::triggered, this, &TForm1::SpeedButton3Click);
    connect(ui->N4, &QAction::triggered, this, &TForm1::Refresh);
    connect(ui->N5, &QAction::triggered, this, &TForm1::SpeedButton4Click);
    connect(ui->N6, &QAction::triggered, m_findBar, &FindBar::Open);
    connect(ui->N7, &QAction::triggered, this, [this] { reports::Export(this, ShownUsers()); });
    connect(ui->N8, &QAction::triggered, this, [this] { reports::Print(this, ShownUsers()); });
    connect(&CloseRequests::Instance(), &CloseRequests::Requested, this, &TForm1::CloseOnSignal);
}

void TForm1::CreateDialogs()
{
    m_form2 = new TForm2(
        this, Settings, [this](const QString& file, const QString& login, const QString& password) {
            UserSession::ConnectionCheck check = Await<UserSession::ConnectionCheck>(
                [=](UserSession& session) { return session.CheckConnection(file, login, password); });
            check.Stopped = m_runner->Stopped();
            return check;
        });
    m_form2->SetDatabases([this] { return m_recent; },
                          [this] { return settings::IndexOf(m_recent, Settings); },
                          [this](int i) { ForgetDatabase(i); });
    m_form3 = new TForm3(this, Users, Tag);
    // The generator offers no password that the server knows as taken (a hidden user's, or one that
    // records name).
    m_form3->SetKeyChecker([this](const QStringList& candidates) { return TakenKeys(candidates); });
}

void TForm1::FormCreate()
{
    Settings = tsys{};
    // The size the window was left at, before the default place is computed from it.
    const settings::ListView view = settings::ReadListView(m_ini);
    if (const QScreen* screen = QGuiApplication::primaryScreen(); view.Size.isValid())
        resize(screen ? view.Size.boundedTo(screen->availableGeometry().size()) : view.Size);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    const settings::Placement p =
        settings::Read(m_ini, m_protector, screenSize, frameGeometry().size(), Settings);
    move(p.Left, p.Top);
    m_storedEdges = settings::PositionStored(m_ini);
    m_recent = settings::ReadRecent(m_ini, m_protector);

    const texts::Id headers[] = {texts::HeaderShortName, texts::HeaderFullName, texts::HeaderPassword};
    for (int c = 0; c < 3; ++c)
        Users.SetHeader(c, texts::Text(headers[c]));
    ui->StringGrid1->setColumnWidth(UserGrid::ShortName, 120);
    ui->StringGrid1->setColumnWidth(UserGrid::FullName, 220);
    ui->StringGrid1->setColumnWidth(UserGrid::Password, 80);
    // (The ISVALID and key columns are not offered to the view at all.)
    for (int c = 0; c < view.Widths.size() && c < UserGridModel::VisibleColumns; ++c)
        ui->StringGrid1->setColumnWidth(c, view.Widths[c]);
    Users.Tag = view.Sort;
    ShowSortIndicator();

    // Connecting and loading wait until the window is on screen: a server that does not answer must
    // not keep the window from appearing.
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_startUpQueued) {
        m_startUpQueued = true;
        QTimer::singleShot(0, this, &TForm1::ConnectAtStartUp);
    }
}

void TForm1::ConnectAtStartUp()
{
    // Let the window paint itself before the first, possibly long, wait on the server.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    PlaceByDefaultWithFrame(*this, m_storedEdges);
    FitOnScreen(*this);
    const std::optional<Failure> failure = ConnectionFailure();
    if (!failure) {
        RememberDatabase(false);
        LoadUsers(QStringLiteral("0"));
        if (m_runner->GivenUp())
            UpdateCommands(true); // (the test just connected; the load was stopped)
        else
            RecheckCommands();
    } else {
        ShowNoConnection(*failure);
        UpdateCommands(false); // the test that just failed: no second login
    }
    // A first start has nothing to connect with yet: show where that is set.
    if (m_firstStart && !m_closing) {
        Form2().ShowFirstStartHint();
        OpenSettings(!failure);
    }
    m_started = true;
    emit StartedUp();
}

void TForm1::ShowNoConnection(const Failure& failure)
{
    qCWarning(lcProgram).noquote() << "no connection:" << failure.LogLine;
    // Why, for whoever looks: a stored password that the key file could not open first, then the
    // sentence for the kind of failure, then the engine's own words.
    m_status->NoConnection({Settings.UnopenedPass.isEmpty() ? QString() : m_protector.KeyProblem(),
                            failure.Hint, failure.Message});
}

void TForm1::SetStatus(int panel, const QString& text)
{
    m_status->Say(panel, text, panel == 1 ? m_controls.RightsNote() : QString());
}

bool TForm1::Busy() const
{
    return m_runner->Busy();
}

void TForm1::StopWaiting()
{
    m_runner->Stop();
}

template <class R> R TForm1::Await(std::function<R(UserSession&)> work)
{
    return RunSession<R>(*m_runner, Settings, {Users.Tag - 1, m_beforeCommit}, std::move(work));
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
    return ShowLoad(
        Await<LoadOutcome>([selectKey](UserSession& session) { return session.LoadUsers(selectKey); }));
}

bool TForm1::ShowLoad(LoadOutcome&& load)
{
    m_unreachable = !load.Connected;
    if (!load.Ok) {
        // The list stays as it was, with its count: a list read in part is no list.
        if (m_closing)
            return false;
        if (load.Stopped && m_runner->Stopped())
            SetStatus(1, load.Error.Message); // what the administrator stopped needs no more words
        else
            ShowFailure(load.Error, texts::Text(texts::ListNotRefreshed));
        return false;
    }
    Users.Apply(std::move(load.Users), true);
    m_listed = load.Count;
    m_findBar->Refilter(Settings.ShowPasswords); // (the password column may have changed)
    ui->StringGrid1->ScrollToCurrent();
    SetStatus(1, Settings.DatabaseFile);
    qCInfo(lcProgram).noquote() << "listed" << load.Count << "users from" << Settings.DatabaseFile;
    return true;
}

void TForm1::ShowOutcome(CommandOutcome&& outcome)
{
    if (m_closing)
        return;
    if (outcome.Result == CommandOutcome::Done && outcome.Reload && !outcome.Reload->Ok) {
        // The change is in the database; the list on screen is not the table as it now is.
        const Failure& why = outcome.Reload->Error;
        m_unreachable = !outcome.Reload->Connected;
        ShowFailure(why, texts::Text(texts::SavedNotListed));
        return;
    }
    m_unreachable = !outcome.Connected;
    m_rightsRefused =
        outcome.Result == CommandOutcome::Failed && outcome.Error.Hint == texts::Text(texts::HintNoRights);
    const bool reloaded = outcome.Reload && ShowLoad(std::move(*outcome.Reload));
    switch (outcome.Result) {
    case CommandOutcome::Done:
        return;
    case CommandOutcome::Referenced:    // the delete says it, with why and the way out, in one box
    case CommandOutcome::KeyReferenced: // the edit asks what to do
        return;
    default: {
        // Said first, in the same box: whether anything was changed.
        const QString lead =
            texts::SaysWhetherChanged(outcome.Error.BoxText) ? QString() : texts::Text(texts::NothingChanged);
        // After a reload that failed, the status panel keeps the reload's own failure.
        if (outcome.Reload && !reloaded)
            ShowFailureBox(outcome.Error, lead);
        else
            ShowFailure(outcome.Error, lead);
    }
    }
}

void TForm1::RefreshCommands()
{
    // After a command the window does not wait again (a key typed at once must reach it): the rights
    // are those found last, unless the command was refused for want of them; a connection that just
    // failed is not tried again.
    if (m_unreachable)
        UpdateCommands(false);
    else if (m_rightsRefused)
        UpdateCommands(std::nullopt);
    else
        UpdateCommands(true);
}

void TForm1::RecheckCommands()
{
    UpdateCommands(m_unreachable ? std::optional<bool>(false) : std::nullopt);
}

void TForm1::UpdateCommands(std::optional<bool> connected)
{
    // The same check as the settings dialog's test: a connection, and the rights of each command's
    // statements (the server checks them when it prepares a statement, so nothing is run).
    if (!connected) {
        const UserSession::ConnectionCheck check =
            Await<UserSession::ConnectionCheck>([](UserSession& session) { return session.CheckRights(); });
        connected = !check.ConnectionFailure;
        if (*connected)
            m_lacking = check.Lacking;
    }
    m_commands = DecideCommands(*connected, Users, m_lacking);
    ApplyCommandState();
}

void TForm1::ApplyCommandState()
{
    const bool idle = !Busy();
    CommandState state = m_commands;
    if (m_findBar && m_findBar->Filtering() && m_findBar->Shown() == 0)
        state.Edit = state.Delete = false;
    m_controls.Apply(state, idle);
    if (idle) // the status panel's tooltip says what the login lacks too
        m_status->AddNote(m_controls.RightsNote());
}

void TForm1::OnBusyChanged(bool busy)
{
    ApplyCommandState();
    if (!busy && m_closeAfterWait) {
        // The wait has ended, its input hold gone: now the close can save and tell.
        m_closeAfterWait = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void TForm1::SaveSettings()
{
    // The widths the administrator chose, not those a narrow window forced; the last column takes
    // whatever is left, so its own width is the one it has.
    QList<int> widths = ui->StringGrid1->ChosenWidths().mid(0, UserGridModel::VisibleColumns);
    if (!widths.isEmpty())
        widths.last() = ui->StringGrid1->columnWidth(int(widths.size()) - 1);
    const settings::ListView view{size(), widths, Users.Tag};
    settings::Save(m_ini, m_protector, {pos().x(), pos().y()}, Settings, &view, &m_recent);
}

void TForm1::ShowSortIndicator()
{
    QHeaderView* header = ui->StringGrid1->horizontalHeader();
    header->setSortIndicatorShown(Users.Tag > 0 && Users.Tag <= UserGridModel::VisibleColumns);
    header->setSortIndicator(Users.Tag - 1, Qt::AscendingOrder);
}

void TForm1::SortByColumn(int column)
{
    Users.SortByColumn(static_cast<qint16>(column));
}

void TForm1::StringGrid1FixedCellClick(int column, int /*row*/)
{
    SortByColumn(column);
    Users.Tag = column + 1;
    ShowSortIndicator();
    ui->StringGrid1->SetCurrentColumn(column); // type-ahead searches the sorted column
    ui->StringGrid1->ScrollToCurrent();
}

void TForm1::ShowFailureBox(const Failure& failure, const QString& lead)
{
    qCWarning(lcProgram).noquote() << failure.LogLine;
    modal::Message(this, QMessageBox::Critical,
                   lead.isEmpty() ? failure.BoxText : lead + QStringLiteral("\n\n") + failure.BoxText);
}

void TForm1::ShowFailure(const Failure& failure, const QString& lead)
{
    // What the administrator stopped needs no box: the status panel says it.
    if (!m_runner->Stopped())
        ShowFailureBox(failure, lead);
    SetStatus(1, lead.isEmpty() ? failure.Status() : lead + u' ' + failure.Status());
}

void TForm1::PositionOnMe(QWidget& dialog)
{
    dialog.move(pos());
}

bool TForm1::AskUser(const QString& title, userchecks::Mode mode, UserInput& typed)
{
    TForm3& form = Form3();
    form.setWindowTitle(title);
    PositionOnMe(form);
    form.SetInput(typed);
    form.SetPasswordMasked(!Settings.ShowPasswords);
    if (m_closing)
        return false;
    Tag = mode;
    modal::Exec(form);
    if (Tag != userchecks::Confirmed)
        return false;
    typed = form.Input();
    return true;
}

void TForm1::SpeedButton1Click()
{
    UserInput typed;
    Form3().SetStoredKeyNote({});
    // A refusal opens the dialog again with what was typed, until it is saved or cancelled.
    while (AskUser(texts::Text(texts::NewUserTitle), userchecks::Adding, typed)) {
        CommandOutcome outcome =
            Await<CommandOutcome>([typed](UserSession& session) { return session.AddUser(typed); });
        const bool refused = outcome.Result == CommandOutcome::Failed;
        ShowOutcome(std::move(outcome));
        if (!refused)
            break;
    }
    if (!m_runner->GivenUp())
        RefreshCommands();
}

void TForm1::SpeedButton2Click()
{
    const int r = ui->StringGrid1->SelectedRow();
    if (!Users.IsUserRow(r)) { // an empty list, or nobody selected: nobody to edit
        SetStatus(1, texts::Text(texts::NothingSelected));
        return;
    }
    ListedUser listed = Users.User(r);
    const QString title = listed.FullName;
    UserInput shown = AsTyped(listed);
    UserInput typed = shown;
    Form3().SetStoredKeyNote(Users.StoredKeyWithBlanks(r));
    Form3().SetConflicts({});
    while (AskUser(title, userchecks::Editing, typed)) {
        CommandOutcome outcome = Await<CommandOutcome>(
            [listed, typed](UserSession& session) { return session.EditUser(listed, typed); });
        bool replaced = false;
        if (outcome.Result == CommandOutcome::KeyReferenced) {
            if (!ConfirmReplace(outcome))
                continue; // nothing changed; back to what was typed
            outcome = Await<CommandOutcome>(
                [listed, typed](UserSession& session) { return session.ReplaceUser(listed, typed); });
            replaced = true;
        }
        const CommandOutcome::Kind result = outcome.Result;
        const bool reread = outcome.Reload && outcome.Reload->Ok;
        const std::optional<ListedUser> now = outcome.Current;
        ShowOutcome(std::move(outcome));
        if (result == CommandOutcome::Done) {
            if (reread)
                FollowEditedUser(typed);
            if (replaced && !m_closing)
                SetStatus(1, texts::Format(texts::UserReplaced, listed.ShortName));
            break;
        }
        if (result == CommandOutcome::UserChanged && now) {
            // Someone else changed the user: start again from the row as it now is, keeping only what
            // was changed here, and checked against that row.
            QList<userchecks::Conflict> conflicts;
            typed = userchecks::Retry(shown, typed, AsTyped(*now), conflicts);
            shown = AsTyped(*now);
            listed = *now;
            Form3().SetConflicts(conflicts);
            if (const int row = Users.FindStoredKey(listed.StoredKey); row > 0)
                Users.SetCurrentRow(row);
        } else if (result != CommandOutcome::Failed) {
            break;
        }
    }
    Form3().SetConflicts({});
}

UserInput TForm1::AsTyped(const ListedUser& listed)
{
    // The dialog shows the key trimmed (the password, even while the list masks it).
    return {listed.ShortName, listed.FullName, text::Trim(text::FromAnsi(listed.StoredKey)),
            listed.IsValid == 0};
}

bool TForm1::ConfirmReplace(const CommandOutcome& outcome)
{
    // Нет first: a stray Enter changes nobody.
    return modal::Message(
               this, QMessageBox::Question,
               texts::Compose(texts::KeyLeavesRecords, {QString::number(outcome.RelayRecords),
                                                        QString::number(outcome.StoreWindowRecords)}),
               QMessageBox::Yes | QMessageBox::No, modal::AppTitle(), QMessageBox::No) == QMessageBox::Yes;
}

void TForm1::FollowEditedUser(const UserInput& typed)
{
    // An edit that takes the user out of the view says so, by short name.
    const QString name = text::Trim(typed.ShortName);
    if (typed.Disabled && Settings.HideDisabled) {
        SetStatus(1, texts::Format(texts::EditedUserHiddenDisabled, name));
        return;
    }
    const int row = Users.FindKey(text::Trim(typed.Key));
    if (row > 0 && m_findBar->Filtering() && !ui->StringGrid1->ViewIndex(row).isValid()) {
        ui->StringGrid1->SelectNearestShown(row);
        SetStatus(1, texts::Format(texts::EditedUserFilteredOut, name));
    }
}

void TForm1::SpeedButton3Click()
{
    // Exactly the users shown selected.
    if (const QList<int> several = ui->StringGrid1->SelectedRows(); several.size() > 1) {
        m_selection->DeleteSeveral(several);
        return;
    }
    const int r = ui->StringGrid1->SelectedRow();
    if (!Users.IsUserRow(r)) { // an empty list, or nobody selected: nobody to delete
        SetStatus(1, texts::Text(texts::NothingSelected));
        return;
    }
    const ListedUser listed = Users.User(r);
    const QMessageBox::StandardButton answer =
        modal::Message(this, QMessageBox::NoIcon, texts::DeleteQuestionFor(listed.FullName),
                       QMessageBox::Yes | QMessageBox::No, texts::DeleteQuestionTitleFor(listed.ShortName));
    if (answer != QMessageBox::Yes)
        return;
    CommandOutcome outcome =
        Await<CommandOutcome>([listed](UserSession& session) { return session.DeleteUser(listed); });
    const bool referenced = outcome.Result == CommandOutcome::Referenced;
    const QString referencedBy = texts::ReferencedByCounts(outcome.RelayRecords, outcome.StoreWindowRecords);
    ShowOutcome(std::move(outcome));
    if (referenced && !m_closing)
        OfferToDisable(listed, referencedBy);
    if (!m_runner->GivenUp())
        RefreshCommands();
}

void TForm1::OfferToDisable(const ListedUser& listed, const QString& referencedBy)
{
    // The refusal, what holds the user, and for an enabled one the way out, in one box: disabled, it can
    // no longer log in, and its records keep their operator.
    const QString refused = texts::Text(texts::DeleteRefused) + QStringLiteral("\n\n") + referencedBy;
    if (listed.IsValid == 0) {
        modal::Message(this, QMessageBox::Information, refused);
        return;
    }
    const QString question = refused + QStringLiteral("\n\n") + texts::Text(texts::DisableInstead);
    // Нет first: a stray Enter after the refusal must not change the user.
    if (modal::Message(this, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No,
                       modal::AppTitle(), QMessageBox::No) != QMessageBox::Yes)
        return;
    ShowOutcome(
        Await<CommandOutcome>([listed](UserSession& session) { return session.DisableUser(listed); }));
}

void TForm1::SpeedButton4Click()
{
    OpenSettings(std::nullopt);
}

void TForm1::OpenSettings(std::optional<bool> connectedBefore)
{
    TForm2& form = Form2();
    PositionOnMe(form);
    if (modal::Exec(form) == QDialog::Accepted)
        connectedBefore = ApplySettings(form.Values());
    // Unchanged settings need no second login to tell what a test just told.
    if (!m_runner->GivenUp())
        UpdateCommands(connectedBefore);
}

std::optional<bool> TForm1::ApplySettings(const tsys& values)
{
    const bool otherDatabase = values.DatabaseFile != Settings.DatabaseFile;
    Settings = values;
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        // The new values are in use for this run all the same: go on with them, so that the list and
        // the commands match the database they now reach.
        ShowFailureBox(Describe(e));
    }
    if (const std::optional<Failure> failure = ConnectionFailure()) {
        // Another database's users are not shown as this one's: the list goes (its own database's rows
        // stay, as after any failed reload).
        if (otherDatabase)
            ShowNoList();
        ShowNoConnection(*failure);
        return false; // (and not tried a second time)
    }
    RememberDatabase(true);
    LoadUsers(QStringLiteral("0"));
    ui->StringGrid1->setFocus(Qt::OtherFocusReason); // the keys go on to the list
    return m_unreachable ? std::optional<bool>(false) : std::nullopt;
}

void TForm1::ShowNoList()
{
    Users.Apply(LoadedUsers{}, true);
    m_listed = 0;
    m_findBar->Refilter(Settings.ShowPasswords);
    ShowCount();
}

void TForm1::SwitchDatabase(int index)
{
    if (index < 0 || index >= m_recent.size())
        return;
    const settings::RecentDatabase database = m_recent[index];
    tsys values = Settings;
    values.DatabaseFile = database.File;
    values.Login = database.Login;
    values.Password = database.Password;
    values.UnopenedPass = database.UnopenedPass;
    const std::optional<bool> known = ApplySettings(values);
    if (!m_runner->GivenUp())
        UpdateCommands(known);
}

void TForm1::RememberDatabase(bool save)
{
    if (!settings::Remember(m_recent, Settings) || !save)
        return; // (saved with the settings, at the latest when the window closes)
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        // The settings' own save, just before, has told it; the list in memory has it all the same.
        qCWarning(lcProgram).noquote() << "settings not saved:" << Describe(e).LogLine;
    }
}

void TForm1::ForgetDatabase(int index)
{
    if (index < 0 || index >= m_recent.size())
        return;
    if (index == settings::IndexOf(m_recent, Settings)) {
        modal::Message(this, QMessageBox::Information, texts::Text(texts::DatabaseInUse));
        return;
    }
    m_recent.removeAt(index);
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        ShowFailureBox(Describe(e));
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    m_closing = true;
    if (Busy()) {
        // The wait ends first (a command's statements get a moment); the close comes back once it has,
        // so that nothing is saved or told while input is held off.
        m_closeAfterWait = true;
        m_runner->Finish(CloseGraceMs);
        event->ignore();
        return;
    }
    m_runner->Finish(0); // nothing new starts
    modal::RejectAll();  // a dialog or box left open would keep the program running
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        // Reported, but the window still closes: refusing would leave no way out.
        const Failure failure = Describe(e);
        if (m_signalled)
            qCCritical(lcProgram).noquote() << "settings not saved:" << failure.LogLine;
        else
            ShowFailureBox(failure);
    }
    event->accept();
}

void TForm1::CloseOnSignal()
{
    m_signalled = true;
    close();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->StringGrid1 && event->type() == QEvent::KeyPress &&
        GridKey(*static_cast<QKeyEvent*>(event)))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

bool TForm1::GridKey(const QKeyEvent& key)
{
    // Insert, Enter and Delete run their commands whatever the modifiers, and go on to the grid.
    const int k = key.key();
    if (k == Qt::Key_Insert && ui->SpeedButton1->isEnabled())
        SpeedButton1Click();
    if ((k == Qt::Key_Return || k == Qt::Key_Enter) && ui->SpeedButton2->isEnabled())
        SpeedButton2Click();
    if (k == Qt::Key_Delete && ui->SpeedButton3->isEnabled())
        SpeedButton3Click();
    if (k == Qt::Key_F5 && key.modifiers() == Qt::NoModifier) {
        ui->N4->trigger();
        return true;
    }
    if (k == Qt::Key_Escape && key.modifiers() == Qt::NoModifier && m_findBar->isVisible()) {
        m_findBar->Close();
        return true;
    }
    if (k == Qt::Key_Menu || (k == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier)) {
        ShowContextMenuAtCurrentRow();
        return true;
    }
    return false;
}

void TForm1::FollowFilter()
{
    ui->StringGrid1->KeepSelectionShown();
    ShowCount();
    ApplyCommandState(); // nobody found: nobody to edit or delete
}

void TForm1::ShowCount()
{
    // While disabled users are hidden, a search does not look among them: the count says so.
    m_status->Count(!m_findBar->Filtering() ? QString::number(m_listed)
                    : Settings.HideDisabled
                        ? texts::Compose(texts::FoundCountHidden,
                                         {QString::number(m_findBar->Shown()), QString::number(m_listed)})
                        : texts::FoundCountOf(m_findBar->Shown(), m_listed));
}

UserReport TForm1::ShownUsers() const
{
    return {&Users,
            ui->StringGrid1->ShownRows(),
            m_listed,
            Settings.ShowPasswords,
            Settings.DatabaseFile,
            m_findBar->Filtering()};
}

void TForm1::Refresh()
{
    // Read the list again and ask the server again which commands may run: the way back after an outage.
    LoadUsers(Users.Cell(UserGrid::Key, Users.CurrentRow()));
    if (!m_runner->GivenUp())
        RecheckCommands();
}

void TForm1::ShowContextMenuAtCurrentRow()
{
    if (Busy())
        return;
    const QModelIndex current = ui->StringGrid1->currentIndex();
    const QRect row = current.isValid() ? ui->StringGrid1->visualRect(current) : QRect();
    const QPoint at = row.isValid() ? row.bottomLeft() : QPoint(0, 0);
    PopupMenu1->popup(ui->StringGrid1->viewport()->mapToGlobal(at));
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    LayOut();
}

void TForm1::LayOut()
{
    const QSize client = ui->centralwidget->size();
    const QSize designed(DesignedClient.width(), DesignedClient.height() - 19);
    const int dx = client.width() - designed.width();
    const int dy = client.height() - designed.height();
    // The find bar, while shown, takes the grid's bottom.
    const int bar = m_findBar && !m_findBar->isHidden() ? FindBarHeight : 0;
    ui->StringGrid1->setGeometry(0, 0, 455 + dx, 192 + dy - bar);
    if (bar)
        m_findBar->setGeometry(0, 192 + dy - bar, 455 + dx, bar);
    ui->SpeedButton1->move(460 + dx, 1);
    ui->SpeedButton2->move(460 + dx, 22);
    ui->SpeedButton3->move(460 + dx, 49);
    ui->SpeedButton4->move(460 + dx, 170 + dy);
}
