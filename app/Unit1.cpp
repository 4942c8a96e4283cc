#include "Unit1.h"

#include "Unit2.h"
#include "Unit3.h"
#include "atomicfile.h"
#include "background.h"
#include "closerequests.h"
#include "csvexport.h"
#include "icons.h"
#include "keys.h"
#include "modal.h"
#include "termination.h"
#include "text.h"
#include "texts.h"
#include "ui_Unit1.h"
#include "uitexts.h"
#include "userfilter.h"
#include "userfiltermodel.h"
#include "usergridmodel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTimer>
#include <QToolButton>

#include <atomic>

namespace {

// The designed client size; controls keep their distance to the edges they are anchored to.
constexpr QSize DesignedClient{484, 211};
constexpr int FindBarHeight = 24;

// The program's log on standard error: failures by default; each list load too with
// QT_LOGGING_RULES="lomarix.info=true".
Q_LOGGING_CATEGORY(lcProgram, "lomarix", QtWarningMsg)

IniFile MakeIniFile(const settings::SettingsFiles& files)
{
    return IniFile(files.File, files.Defaults);
}

bool NoSettingsFile(const settings::SettingsFiles& files)
{
    return !QFileInfo::exists(files.File) && (files.Defaults.isEmpty() || !QFileInfo::exists(files.Defaults));
}

// How long an operation runs before the wait cursor shows, and how often the status panel follows it.
constexpr int WaitCursorDelayMs = 300;
constexpr int BusyTickMs = 100;

// A failure the program itself states, in Russian, for an operation it gave up.
Failure Plainly(const QString& text)
{
    return {text, QString(), text, text};
}

// The outcome of each kind of operation when the window stopped waiting for it.
void SetGivenUp(std::optional<Failure>& outcome, const Failure& f)
{
    outcome = f;
}
void SetGivenUp(UserSession::ConnectionCheck& outcome, const Failure& f)
{
    outcome = {};
    outcome.ConnectionFailure = f;
}
void SetGivenUp(LoadOutcome& outcome, const Failure& f)
{
    outcome = {};
    outcome.Error = f;
    outcome.Stopped = true;
}
void SetGivenUp(CommandOutcome& outcome, const Failure& f)
{
    outcome = {};
    outcome.Result = CommandOutcome::Failed;
    outcome.Error = f;
}

// A list read, sorted where it was read by the column the grid is sorted by (`tag`, as UserGrid::Tag):
// a large list is not sorted on the window's thread.
LoadOutcome Sorted(LoadOutcome load, int tag)
{
    if (load.Ok && tag > 0)
        SortLoad(load.Users, tag - 1);
    return load;
}
CommandOutcome Sorted(CommandOutcome outcome, int tag)
{
    if (outcome.Reload)
        *outcome.Reload = Sorted(std::move(*outcome.Reload), tag);
    return outcome;
}

// While the window waits for the database, input to it is held off and dropped (never replayed
// later): keys, clicks and shortcuts, but for Escape, which stops the wait, the stop button, and the
// scroll bars. The window still moves, resizes, repaints and scrolls.
class InputHold : public QObject
{
public:
    InputHold(QWidget* stopButton, std::function<void()> stop)
        : m_stopButton(stopButton), m_stop(std::move(stop))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            event->accept(); // taken as the focus widget's: no shortcut fires
            return true;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
                m_stop();
            return true;
        }
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            // (Judged at the widget: the window the event reaches first passes it on.)
            auto* widget = qobject_cast<QWidget*>(watched);
            return widget && widget != m_stopButton && !qobject_cast<QScrollBar*>(widget);
        }
        default:
            return false;
        }
    }

private:
    QPointer<QWidget> m_stopButton;
    std::function<void()> m_stop;
};

QFont FormFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11); // 8 points at 96 dpi
    return font;
}

} // namespace

// The database components of one operation and the session over them, with the settings of the moment
// the operation began. Each operation has its own: an operation the window stops waiting for keeps
// them until it ends, and closes its connection itself.
struct TForm1::Job
{
    explicit Job(const tsys& settings) : Settings(settings) {}
    tsys Settings;
    Database IBDatabase1;
    Transaction IBTransaction1{IBDatabase1};
    Query IBQuery1{IBDatabase1};
    UserSession Session{IBDatabase1, IBQuery1, Settings};
    SessionProgress Progress;
    std::atomic<bool> Done{false};
};

// The operation the window waits for.
struct TForm1::Wait
{
    std::shared_ptr<Job> job;
    QEventLoop loop;
    std::optional<Failure> givenUp; // why the window stopped waiting, when it did
    QTimer tick;
    QElapsedTimer sinceStart;
    QElapsedTimer sinceAnswer; // since the server last answered
    unsigned beats = 0;
    bool cursorShown = false;
    bool statusShown = false;
    QString panelText;
    QString panelTip;
    std::unique_ptr<InputHold> hold;
};

// `work` must hold copies of what it uses: an operation given up outlives the call that started it.
template <class R> R TForm1::Await(std::function<R(UserSession&)> work)
{
    R outcome{};
    if (m_closing) { // nothing new starts while the window closes
        SetGivenUp(outcome, Plainly(texts::Text(texts::ConnectStopped)));
        return outcome;
    }
    if (m_wait)
        throw std::logic_error("a database operation was started while another was waited for");
    m_givenUp = m_stopped = false;
    auto job = std::make_shared<Job>(Settings);
    job->Session.SetProgress(&job->Progress);
    job->Session.SetBeforeCommit(m_beforeCommit);
    auto result = std::make_shared<std::optional<R>>();
    // The wait's event loop, as the worker's wake-up finds it: only ever read and cleared on this
    // thread.
    auto waiting = std::make_shared<QPointer<QEventLoop>>();
    Wait wait;
    *waiting = &wait.loop;
    background::Run([job, result, waiting, work = std::move(work)] {
        try {
            *result = work(job->Session);
        } catch (const std::exception& e) {
            // The operations answer their failures; what is left is a fault of this program.
            qCCritical(lcProgram) << "database operation failed:" << e.what();
        }
        job->Done = true;
        QMetaObject::invokeMethod(
            qApp,
            [waiting] {
                if (QEventLoop* loop = *waiting)
                    loop->exit();
            },
            Qt::QueuedConnection);
    });
    wait.job = job;
    m_wait = &wait;
    BeginBusy();
    if (!job->Done)
        wait.loop.exec();
    *waiting = nullptr;
    EndBusy();
    m_wait = nullptr;
    m_givenUp = wait.givenUp.has_value();
    if (wait.givenUp)
        SetGivenUp(outcome, *wait.givenUp);
    else if (*result)
        outcome = std::move(**result);
    else
        SetGivenUp(outcome, Plainly(texts::Text(texts::UnknownEngineError).arg(0)));
    return outcome;
}

void TForm1::BeginBusy()
{
    Wait& wait = *m_wait;
    wait.sinceStart.start();
    wait.sinceAnswer.start();
    wait.beats = wait.job->Progress.Beats;
    wait.hold = std::make_unique<InputHold>(m_stopButton, [this] { StopWaiting(); });
    qApp->installEventFilter(wait.hold.get());
    wait.tick.setInterval(BusyTickMs);
    connect(&wait.tick, &QTimer::timeout, this, &TForm1::ShowBusy);
    wait.tick.start();
}

void TForm1::ShowBusy()
{
    if (!m_wait)
        return;
    Wait& wait = *m_wait;
    const SessionProgress& progress = wait.job->Progress;
    const int step = progress.CurrentStep;
    // The client library takes SIGTERM and SIGINT for itself inside an attach, and gives them back only
    // when the attach returns, which on a silent server may be never: they are taken back from here.
    termination::Reclaim();
    if (!wait.cursorShown && wait.sinceStart.elapsed() >= WaitCursorDelayMs) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        wait.cursorShown = true;
    }
    // What is going on, where the database's name or the failure stood.
    if (!wait.statusShown) {
        wait.panelText = m_panels[1]->text();
        wait.panelTip = m_panels[1]->toolTip();
        wait.statusShown = true;
    }
    QString text;
    switch (step) {
    case SessionProgress::Loading:
        text = texts::Text(texts::BusyLoading).arg(progress.Rows.load());
        break;
    case SessionProgress::Working:
        text = texts::Text(texts::BusyWorking);
        break;
    default:
        text = texts::Format(texts::BusyConnecting, wait.job->Settings.DatabaseFile);
    }
    SetStatus(1, text);
    const bool stoppable = step != SessionProgress::Working;
    m_stopButton->setEnabled(stoppable);
    m_stopButton->show();

    // A server that has stopped answering is given up after a while, even if nobody stops it.
    const unsigned beats = progress.Beats;
    if (beats != wait.beats) {
        wait.beats = beats;
        wait.sinceAnswer.restart();
    } else if (wait.sinceAnswer.elapsed() >= SilenceLimitMs) {
        QString why = texts::Text(texts::ServerSilent).arg(SilenceLimitMs / 1000);
        if (step == SessionProgress::Working)
            why += u' ' + texts::Text(texts::ChangeUncertain);
        GiveUp(why);
    }
}

void TForm1::EndBusy()
{
    Wait& wait = *m_wait;
    wait.tick.stop();
    qApp->removeEventFilter(wait.hold.get());
    if (wait.cursorShown)
        QApplication::restoreOverrideCursor();
    m_stopButton->hide();
    if (wait.statusShown) {
        m_panels[1]->setText(wait.panelText);
        m_panels[1]->setToolTip(wait.panelTip);
    }
}

void TForm1::StopWaiting()
{
    if (!m_wait)
        return;
    const int step = m_wait->job->Progress.CurrentStep;
    if (step == SessionProgress::Working)
        return; // a command's statements run to their end
    m_stopped = true;
    GiveUp(texts::Text(step == SessionProgress::Loading ? texts::LoadStopped : texts::ConnectStopped));
}

void TForm1::GiveUp(const QString& why)
{
    if (!m_wait || m_wait->givenUp)
        return;
    // The operation ends on its own: a load is cancelled on the server, an attach that answers is
    // closed at once, a command does not commit; whatever it answers is thrown away.
    m_wait->job->Session.Stop();
    m_wait->givenUp = Plainly(why);
    m_wait->loop.exit();
}

TForm1::TForm1(const QString& programFolder, const QString& keyFile, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()),
      m_ini(MakeIniFile(settings::LocateSettings(programFolder))), m_protector(keyFile),
      m_firstStart(NoSettingsFile(settings::LocateSettings(programFolder)))
{
    ui->setupUi(this);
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

    // The menu shows each item's key. The grid takes Insert, Enter, Delete and F5 itself (whatever the
    // modifiers), so the menu only shows them; the settings' key works in the whole window.
    keys::ShowKey(*ui->N1, texts::Text(texts::KeyInsert));
    keys::ShowKey(*ui->N2, texts::Text(texts::KeyEnter));
    keys::ShowKey(*ui->N3, texts::Text(texts::KeyDelete));
    keys::ShowKey(*ui->N4, QKeySequence(Qt::Key_F5).toString(QKeySequence::NativeText));
    keys::ShowKey(*ui->N5, keys::Settings.toString(QKeySequence::NativeText));
    keys::ShowKey(*ui->N6, keys::Find.toString(QKeySequence::NativeText));
    keys::ShowKey(*ui->N7, keys::Export.toString(QKeySequence::NativeText));
    keys::ShowKey(*ui->N8, keys::Print.toString(QKeySequence::NativeText));
    keys::AddShortcut(*this, keys::Export, [this] { ExportUsers(); });
    keys::AddShortcut(*this, keys::Print, [this] { PrintUsers(); });
    keys::AddShortcut(*this, keys::Settings, [this] { ui->N5->trigger(); });
    ui->N5->setIcon(icons::Settings());
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addActions({ui->N1, ui->N2, ui->N3});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({ui->N4, ui->N5});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({ui->N6, ui->N7, ui->N8});

    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        m_panels[i]->setTextFormat(Qt::PlainText);
    }
    m_panels[0]->setFixedWidth(50);
    m_panels[1]->setMinimumWidth(1);
    ui->StatusBar1->addWidget(m_panels[0]);
    ui->StatusBar1->addWidget(m_panels[1], 1);
    ui->StatusBar1->setFixedHeight(19);
    // Shown only while the window waits for the database.
    m_stopButton = new QToolButton(this);
    m_stopButton->setObjectName(QStringLiteral("StopButton"));
    m_stopButton->setText(texts::Text(texts::StopButton));
    m_stopButton->setToolTip(texts::Text(texts::StopTip));
    m_stopButton->setAccessibleName(texts::Text(texts::StopButton));
    m_stopButton->setAutoRaise(true);
    m_stopButton->setFocusPolicy(Qt::NoFocus);
    m_stopButton->setFixedHeight(17);
    m_stopButton->hide();
    connect(m_stopButton, &QToolButton::clicked, this, &TForm1::StopWaiting);
    ui->StatusBar1->addPermanentWidget(m_stopButton);

    ui->StringGrid1->SetGrid(Users);
    CreateFindBar();
    ui->StringGrid1->installEventFilter(this);
    connect(ui->StringGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { StringGrid1FixedCellClick(column, 0); });
    connect(ui->StringGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(ui->StringGrid1->viewport()->mapToGlobal(at)); });
    connect(ui->StringGrid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && ui->SpeedButton2->isEnabled())
            SpeedButton2Click();
    });

    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(ui->SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    connect(ui->SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
    connect(ui->SpeedButton4, &QToolButton::clicked, this, &TForm1::SpeedButton4Click);
    connect(ui->N1, &QAction::triggered, this, &TForm1::SpeedButton1Click);
    connect(ui->N2, &QAction::triggered, this, &TForm1::SpeedButton2Click);
    connect(ui->N3, &QAction::triggered, this, &TForm1::SpeedButton3Click);
    connect(ui->N4, &QAction::triggered, this, &TForm1::Refresh);
    connect(ui->N5, &QAction::triggered, this, &TForm1::SpeedButton4Click);
    connect(ui->N6, &QAction::triggered, this, &TForm1::ShowFindBar);
    connect(ui->N7, &QAction::triggered, this, &TForm1::ExportUsers);
    connect(ui->N8, &QAction::triggered, this, &TForm1::PrintUsers);

    connect(&CloseRequests::Instance(), &CloseRequests::Requested, this, &QWidget::close);

    resize(DesignedClient);
    FormCreate();
    m_form2 = new TForm2(this, Settings,
                         [this](const QString& file, const QString& login, const QString& password) {
                             return Await<UserSession::ConnectionCheck>([=](UserSession& session) {
                                 return session.CheckConnection(file, login, password);
                             });
                         });
    m_form3 = new TForm3(this, Users, Tag);
}

TForm1::~TForm1()
{
    // The view outlives the grid it shows (child widgets go after the members): part them first.
    ui->StringGrid1->setModel(nullptr);
}

void TForm1::FormCreate()
{
    Settings = tsys{};
    // The size the window was left at, before the default place is computed from it.
    const settings::ListView view = settings::ReadListView(m_ini);
    if (view.Size.isValid())
        resize(view.Size);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    const settings::Placement p =
        settings::Read(m_ini, m_protector, screenSize, frameGeometry().size(), Settings);
    move(p.Left, p.Top);
    m_storedEdges = settings::PositionStored(m_ini);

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
    PlaceByDefaultWithFrame();
    QString failure;
    const bool connected = TestConnection(&failure);
    if (connected) {
        LoadUsers(QStringLiteral("0"));
        UpdateCommands(m_givenUp ? std::optional<bool>(true) : std::nullopt);
    } else {
        ShowNoConnection(failure);
        UpdateCommands(false); // the test that just failed: no second login
    }
    // A first start has nothing to connect with yet: show where that is set.
    if (m_firstStart && !m_closing)
        OpenSettings(connected);
    m_started = true;
    emit StartedUp();
}

void TForm1::PlaceByDefaultWithFrame()
{
    // Before the first showing the window has no frame; the default place is computed from the
    // window's outer size, so it is computed again once the window manager has framed the window.
    if (m_storedEdges.Left && m_storedEdges.Top)
        return;
    const QString platform = QGuiApplication::platformName();
    if (platform != u"offscreen" && platform != u"minimal") {
        QElapsedTimer waited;
        waited.start();
        while (frameGeometry().size() == size() && waited.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize screenSize = screen->geometry().size();
    const QSize outer = frameGeometry().size();
    const settings::Placement defaults = settings::DefaultPlacement(screenSize, outer);
    settings::Placement p{m_storedEdges.Left ? pos().x() : defaults.Left,
                          m_storedEdges.Top ? pos().y() : defaults.Top};
    p = settings::BringOntoScreen(p, screenSize, outer);
    move(p.Left, p.Top);
}

void TForm1::ShowNoConnection(const QString& failure)
{
    SetStatus(1, texts::Text(texts::NoConnection));
    // Why, for whoever looks: a stored password that the key file could not open first.
    const QString keyProblem = Settings.UnopenedPass.isEmpty() ? QString() : m_protector.KeyProblem();
    m_panels[1]->setToolTip(keyProblem.isEmpty() ? failure : keyProblem + u'\n' + failure);
}

void TForm1::SetStatus(int panel, const QString& text)
{
    // Engine messages span lines; the panel shows them on one, the tooltip in full.
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_panels[panel]->setText(line);
    m_panels[panel]->setToolTip(text);
}

bool TForm1::TestConnection(QString* failure)
{
    const std::optional<Failure> f = Await<std::optional<Failure>>([](UserSession& session) {
        QString message;
        return session.TestConnection(&message) ? std::nullopt : std::optional<Failure>(Plainly(message));
    });
    if (f && failure)
        *failure = f->Message;
    return !f;
}

bool TForm1::LoadUsers(const QString& selectKey)
{
    return ShowLoad(Await<LoadOutcome>([selectKey, tag = Users.Tag](UserSession& session) {
        return Sorted(session.LoadUsers(selectKey), tag);
    }));
}

bool TForm1::ShowLoad(LoadOutcome&& load)
{
    if (load.Stopped) { // the list stays as it was
        if (!m_closing)
            ShowFailure(load.Error);
        return false;
    }
    Users.Apply(std::move(load.Users), load.Ok);
    if (!load.Ok) {
        ShowFailure(load.Error);
        return false;
    }
    m_listed = load.Count;
    ApplyFilter(); // with what the list shows now (the password column may have changed)
    SetStatus(1, Settings.DatabaseFile);
    qCInfo(lcProgram).noquote() << "listed" << load.Count << "users from" << Settings.DatabaseFile;
    return true;
}

void TForm1::ShowOutcome(CommandOutcome&& outcome)
{
    if (m_closing)
        return;
    const bool reloaded = outcome.Reload && ShowLoad(std::move(*outcome.Reload));
    switch (outcome.Result) {
    case CommandOutcome::Done:
        return;
    case CommandOutcome::Referenced:
        modal::ShowMessage(this, texts::Text(texts::DeleteRefused));
        return;
    default:
        // After a reload that failed, the status panel keeps the reload's own failure.
        if (outcome.Reload && !reloaded)
            ShowFailureBox(outcome.Error);
        else
            ShowFailure(outcome.Error);
    }
}

void TForm1::UpdateCommands(std::optional<bool> connected)
{
    if (!connected)
        connected = TestConnection();
    const CommandState state = DecideCommands(*connected, Users);
    ui->SpeedButton1->setEnabled(state.Add);
    ui->N1->setEnabled(state.Add);
    ui->SpeedButton2->setEnabled(state.EditDelete);
    ui->SpeedButton3->setEnabled(state.EditDelete);
    ui->N2->setEnabled(state.EditDelete);
    ui->N3->setEnabled(state.EditDelete);
}

void TForm1::SaveSettings()
{
    settings::Save(m_ini, m_protector, {pos().x(), pos().y()}, Settings);
    QList<int> widths;
    for (int c = 0; c < UserGridModel::VisibleColumns; ++c)
        widths << ui->StringGrid1->columnWidth(c);
    settings::SaveListView(m_ini, {size(), widths, Users.Tag});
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
}

void TForm1::ShowFailureBox(const Failure& failure)
{
    qCWarning(lcProgram).noquote() << failure.LogLine;
    modal::Message(this, QMessageBox::Critical, failure.BoxText);
}

void TForm1::ShowFailure(const Failure& failure)
{
    // What the administrator stopped needs no box: the status panel says it.
    if (!m_stopped)
        ShowFailureBox(failure);
    SetStatus(1, failure.Message);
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
    // A refusal opens the dialog again with what was typed, until it is saved or cancelled.
    while (AskUser(texts::Text(texts::NewUserTitle), userchecks::Adding, typed)) {
        CommandOutcome outcome = Await<CommandOutcome>(
            [typed, tag = Users.Tag](UserSession& session) { return Sorted(session.AddUser(typed), tag); });
        const bool refused = outcome.Result == CommandOutcome::Failed;
        ShowOutcome(std::move(outcome));
        if (!refused)
            break;
    }
    if (!m_givenUp)
        UpdateCommands();
}

void TForm1::SpeedButton2Click()
{
    const int r = SelectedRow();
    if (!Users.IsUserRow(r)) // an empty list, or nobody shown: nobody to edit
        return;
    ListedUser listed = Users.User(r);
    const QString title = listed.FullName;
    UserInput typed{listed.ShortName, listed.FullName, Users.Cell(UserGrid::Key, r), listed.IsValid == 0};
    while (AskUser(title, userchecks::Editing, typed)) {
        CommandOutcome outcome =
            Await<CommandOutcome>([listed, typed, tag = Users.Tag](UserSession& session) {
                return Sorted(session.EditUser(listed, typed), tag);
            });
        const CommandOutcome::Kind result = outcome.Result;
        ShowOutcome(std::move(outcome));
        if (result == CommandOutcome::UserChanged) {
            // What the other administrator saved is listed now: the next save goes over that.
            const int row = Users.FindStoredKey(listed.StoredKey);
            if (row < 0)
                break;
            listed = Users.User(row);
            Users.SetCurrentRow(row);
        } else if (result != CommandOutcome::Failed) {
            break;
        }
    }
}

void TForm1::SpeedButton3Click()
{
    const int r = SelectedRow();
    if (!Users.IsUserRow(r)) // an empty list, or nobody shown: nobody to delete
        return;
    const ListedUser listed = Users.User(r);
    const QMessageBox::StandardButton answer =
        modal::Message(this, QMessageBox::NoIcon, texts::DeleteQuestionFor(listed.FullName),
                       QMessageBox::Yes | QMessageBox::No, texts::DeleteQuestionTitleFor(listed.ShortName));
    if (answer != QMessageBox::Yes)
        return;
    CommandOutcome outcome = Await<CommandOutcome>(
        [listed, tag = Users.Tag](UserSession& session) { return Sorted(session.DeleteUser(listed), tag); });
    const bool referenced = outcome.Result == CommandOutcome::Referenced;
    const QString referencedBy =
        texts::Text(texts::ReferencedBy).arg(outcome.RelayRecords).arg(outcome.StoreWindowRecords);
    ShowOutcome(std::move(outcome));
    if (referenced && !m_closing)
        OfferToDisable(listed, referencedBy);
    if (!m_givenUp)
        UpdateCommands();
}

void TForm1::OfferToDisable(const ListedUser& listed, const QString& referencedBy)
{
    // What holds the user, and for an enabled one the way out: disabled, it can no longer log in, and
    // its records keep their operator.
    if (listed.IsValid == 0) {
        modal::Message(this, QMessageBox::Information, referencedBy);
        return;
    }
    const QString question = referencedBy + QStringLiteral("\n\n") + texts::Text(texts::DisableInstead);
    // Нет first: a stray Enter after the refusal must not change the user.
    if (modal::Message(this, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No,
                       modal::AppTitle(), QMessageBox::No) != QMessageBox::Yes)
        return;
    CommandOutcome outcome = Await<CommandOutcome>(
        [listed, tag = Users.Tag](UserSession& session) { return Sorted(session.DisableUser(listed), tag); });
    ShowOutcome(std::move(outcome));
}

void TForm1::SpeedButton4Click()
{
    OpenSettings(std::nullopt);
}

void TForm1::OpenSettings(std::optional<bool> connectedBefore)
{
    TForm2& form = Form2();
    PositionOnMe(form);
    const bool accepted = modal::Exec(form) == QDialog::Accepted;
    if (accepted) {
        Settings = form.Values();
        try {
            SaveSettings();
        } catch (const std::exception& e) {
            // The new values are in use for this run all the same: go on with them, so that the
            // list and the commands match the database they now reach.
            ShowFailureBox(Describe(e));
        }
        QString failure;
        if (TestConnection(&failure))
            LoadUsers(QStringLiteral("0"));
        else // the old rows stay, but not as if they were the new database's
            ShowNoConnection(failure);
    }
    // Unchanged settings need no second login to tell what a test just told.
    if (!m_givenUp)
        UpdateCommands(accepted ? std::nullopt : connectedBefore);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    m_closing = true;
    if (m_wait) {
        // A command's statements are given a moment to end; a connection attempt or a load is
        // stopped at once.
        QElapsedTimer waited;
        waited.start();
        while (!m_wait->job->Done && m_wait->job->Progress.CurrentStep == SessionProgress::Working &&
               waited.elapsed() < 1500)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        if (!m_wait->job->Done)
            GiveUp(texts::Text(texts::ConnectStopped));
    }
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        // Reported, but the window still closes: refusing would leave no way out.
        ShowFailureBox(Describe(e));
    }
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_findEdit && event->type() == QEvent::KeyPress) {
        // Escape ends the search; Enter and Down go to the users found.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            CloseFindBar();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            ui->StringGrid1->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    if (watched == ui->StringGrid1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Insert && ui->SpeedButton1->isEnabled())
            SpeedButton1Click();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && ui->SpeedButton2->isEnabled())
            SpeedButton2Click();
        if (key == Qt::Key_Delete && ui->SpeedButton3->isEnabled())
            SpeedButton3Click();
        const auto modifiers = static_cast<QKeyEvent*>(event)->modifiers();
        if (key == Qt::Key_F5 && modifiers == Qt::NoModifier) {
            Refresh();
            return true;
        }
        if (key == Qt::Key_Menu || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
            ShowContextMenuAtCurrentRow();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::CreateFindBar()
{
    m_filterModel = new UserFilterModel(Users, this);
    m_filterModel->setSourceModel(ui->StringGrid1->GridModel());

    m_findBar = new QWidget(ui->centralwidget);
    m_findBar->setObjectName(QStringLiteral("FindBar"));
    auto* layout = new QHBoxLayout(m_findBar);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(4);
    auto* label = new QLabel(texts::Text(texts::FindLabel), m_findBar);
    m_findEdit = new QLineEdit(m_findBar);
    m_findEdit->setObjectName(QStringLiteral("FindEdit"));
    m_findEdit->setClearButtonEnabled(true);
    label->setBuddy(m_findEdit);
    auto* close = new QToolButton(m_findBar);
    close->setObjectName(QStringLiteral("FindClose"));
    close->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    close->setToolTip(texts::Text(texts::FindClose));
    close->setAccessibleName(texts::Text(texts::FindClose));
    layout->addWidget(label);
    layout->addWidget(m_findEdit, 1);
    layout->addWidget(close);
    m_findBar->hide();
    m_findEdit->installEventFilter(this);
    connect(m_findEdit, &QLineEdit::textChanged, this, &TForm1::ApplyFilter);
    connect(close, &QToolButton::clicked, this, &TForm1::CloseFindBar);
    keys::AddShortcut(*this, keys::Find, [this] { ShowFindBar(); });
}

void TForm1::ShowFindBar()
{
    m_findBar->show();
    LayOut();
    m_findEdit->setFocus(Qt::ShortcutFocusReason);
    m_findEdit->selectAll();
}

void TForm1::CloseFindBar()
{
    m_findEdit->clear(); // every user shown again
    m_findBar->hide();
    LayOut();
    ui->StringGrid1->setFocus(Qt::OtherFocusReason);
}

void TForm1::ApplyFilter()
{
    m_filterModel->SetFilter(UserFilter(m_findEdit->text(), Settings.ShowPasswords));
    // While nothing is filtered the view shows the grid's own model: a filter that passes every row
    // of a long list costs each load tens of milliseconds on the window's thread.
    ui->StringGrid1->ShowModel(m_filterModel->Filtering() ? static_cast<QAbstractItemModel*>(m_filterModel)
                                                          : ui->StringGrid1->GridModel());
    KeepSelectionShown();
    ShowCount();
}

void TForm1::ShowCount()
{
    const QString text = m_filterModel->Filtering()
                             ? texts::Text(texts::FoundCount).arg(m_filterModel->rowCount()).arg(m_listed)
                             : QString::number(m_listed);
    // The panel is as wide as designed, or as its text.
    const int width = QFontMetrics(m_panels[0]->font()).horizontalAdvance(text) + 8;
    m_panels[0]->setFixedWidth(std::max(50, width));
    SetStatus(0, text);
}

int TForm1::SelectedRow()
{
    const QModelIndex current = ui->StringGrid1->currentIndex();
    const int row = current.isValid() ? ui->StringGrid1->GridRow(current) : 0;
    if (row > 0)
        Users.SetCurrentRow(row);
    return row;
}

void TForm1::KeepSelectionShown()
{
    UserGridView& view = *ui->StringGrid1;
    if (view.ViewIndex(Users.CurrentRow()).isValid())
        return; // the selected user is shown (the view follows the grid's current row)
    QAbstractItemModel* model = view.model();
    if (model && model->rowCount() > 0)
        view.setCurrentIndex(model->index(0, 0)); // the first user shown
    else if (view.selectionModel())
        view.selectionModel()->clear(); // nobody shown, nobody selected
}

QList<int> TForm1::ShownRows() const
{
    QList<int> rows;
    const QAbstractItemModel* model = ui->StringGrid1->model();
    for (int r = 0; model && r < model->rowCount(); ++r)
        if (const int row = ui->StringGrid1->GridRow(model->index(r, 0)); Users.IsUserRow(row))
            rows << row;
    return rows;
}

std::optional<bool> TForm1::AskToWritePasswords()
{
    if (!Settings.ShowPasswords)
        return false;
    switch (modal::Message(this, QMessageBox::Question, texts::Text(texts::ExportPasswords),
                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return true;
    case QMessageBox::No:
        return false;
    default:
        return std::nullopt;
    }
}

void TForm1::ExportUsers()
{
    const std::optional<bool> withPasswords = AskToWritePasswords();
    if (!withPasswords)
        return;
    const std::optional<QString> file = modal::SaveFile(
        this, {QDir::home().filePath(QStringLiteral("lomarix-users.csv")), texts::Text(texts::CsvFilter)});
    if (!file)
        return;
    const QByteArray csv =
        csvexport::UsersCsv(Users, ShownRows(), *withPasswords, csvexport::LocaleSeparator());
    // Written whole or not at all: a file of its own, renamed into place.
    if (!ReplaceFile(*file, csv))
        modal::Message(this, QMessageBox::Critical, texts::Format(texts::ExportFailed, *file));
}

void TForm1::PrintUsers()
{
    const std::optional<bool> withPasswords = AskToWritePasswords();
    if (!withPasswords)
        return;
    QPrinter printer;
    if (!modal::Print(this, printer))
        return;
    const QList<int> rows = ShownRows();
    // Built with a cursor, not as HTML: names are printed as typed, never read as markup.
    QTextDocument document;
    document.setDefaultFont(font());
    QTextCursor cursor(&document);
    cursor.insertText(
        texts::Text(texts::PrintTitle)
            .arg(Settings.DatabaseFile, QLocale().toString(QDate::currentDate(), QLocale::ShortFormat))
            .arg(rows.size())
            .arg(m_listed));
    cursor.insertBlock();
    QList<texts::Id> headers{texts::HeaderShortName, texts::HeaderFullName, texts::CsvEnabled};
    if (*withPasswords)
        headers << texts::HeaderPassword;
    QTextTableFormat format;
    format.setHeaderRowCount(1);
    format.setCellPadding(2);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    QTextTable* table = cursor.insertTable(int(rows.size()) + 1, int(headers.size()), format);
    for (int c = 0; c < headers.size(); ++c)
        table->cellAt(0, c).firstCursorPosition().insertText(texts::Text(headers[c]));
    for (int i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        QStringList cells{Users.Cell(UserGrid::ShortName, row), Users.Cell(UserGrid::FullName, row),
                          texts::Text(Users.UserIsValid(row) != 0 ? texts::CsvYes : texts::CsvNo)};
        if (*withPasswords)
            cells << Users.Cell(UserGrid::Key, row);
        for (int c = 0; c < cells.size(); ++c)
            table->cellAt(i + 1, c).firstCursorPosition().insertText(cells[c]);
    }
    document.print(&printer); // a document without a page size of its own gets page numbers
}

void TForm1::Refresh()
{
    // Read the list again and ask the server again which commands may run: the way back after an outage.
    LoadUsers(Users.Cell(UserGrid::Key, Users.CurrentRow()));
    if (!m_givenUp)
        UpdateCommands();
}

void TForm1::ShowContextMenuAtCurrentRow()
{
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
