#include "Unit1.h"

#include "Unit2.h"
#include "Unit3.h"
#include "closerequests.h"
#include "icons.h"
#include "modal.h"
#include "operators.h"
#include "text.h"
#include "ui_Unit1.h"
#include "usercommands.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QScreen>
#include <QTimer>

namespace {

// The designed client size; controls keep their distance to the edges they are anchored to.
constexpr QSize DesignedClient{484, 211};

const QString NoConnection = QStringLiteral("Не удалось подключится к базе данных.");

// The program's log on standard error: failures by default; each list load too with
// QT_LOGGING_RULES="lomarix.info=true".
Q_LOGGING_CATEGORY(lcProgram, "lomarix", QtWarningMsg)

IniFile MakeIniFile(const settings::SettingsFiles& files)
{
    return IniFile(files.File, files.Defaults);
}

// The wait cursor while the program talks to the database.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QFont FormFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11); // 8 points at 96 dpi
    return font;
}

} // namespace

TForm1::TForm1(const QString& programFolder, const QString& keyFile, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()),
      m_ini(MakeIniFile(settings::LocateSettings(programFolder))), m_protector(keyFile)
{
    ui->setupUi(this);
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

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(ui->N1);
    PopupMenu1->addAction(ui->N2);
    PopupMenu1->addAction(ui->N3);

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

    ui->StringGrid1->SetGrid(Users);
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

    connect(&CloseRequests::Instance(), &CloseRequests::Requested, this, &QWidget::close);

    resize(DesignedClient);
    FormCreate();
    m_form2 = new TForm2(this, Settings, IBDatabase1);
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

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    const settings::Placement p =
        settings::Read(m_ini, m_protector, screenSize, frameGeometry().size(), Settings);
    move(p.Left, p.Top);
    m_storedEdges = settings::PositionStored(m_ini);

    const QString headers[] = {QStringLiteral("Краткое имя"), QStringLiteral("Полное имя"),
                               QStringLiteral("Пароль")};
    for (int c = 0; c < 3; ++c)
        Users.SetCell(c, 0, headers[c]);
    ui->StringGrid1->setColumnWidth(UserGrid::ShortName, 120);
    ui->StringGrid1->setColumnWidth(UserGrid::FullName, 220);
    ui->StringGrid1->setColumnWidth(UserGrid::Password, 80);
    ui->StringGrid1->setColumnHidden(UserGrid::Status, true);
    ui->StringGrid1->setColumnHidden(UserGrid::Key, true);

    // Steps 4 and 5 (connecting and loading) wait until the window is on screen: a server that does
    // not answer must not keep the window from appearing.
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
    {
        const WaitCursor wait;
        QString failure;
        const bool connected = TestConnection(&failure);
        if (connected) {
            LoadUsers(QStringLiteral("0"));
            UpdateCommands();
        } else {
            SetStatus(1, NoConnection);
            m_panels[1]->setToolTip(failure); // why, for whoever looks
            UpdateCommands(false);            // the test that just failed: no second login
        }
    }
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
    return ::TestConnection(IBDatabase1, Settings.DatabaseFile, Settings.Login, Settings.Password, failure);
}

bool TForm1::LoadUsers(const QString& selectKey)
{
    try {
        const WaitCursor wait;
        const int count = usercommands::LoadUsers(IBDatabase1, IBQuery1, Settings, Users, selectKey);
        SetStatus(0, QString::number(count));
        SetStatus(1, Settings.DatabaseFile);
        qCInfo(lcProgram).noquote() << "listed" << count << "users from" << Settings.DatabaseFile;
        return true;
    } catch (const std::exception& e) {
        ShowError(e);
        return false;
    }
}

void TForm1::UpdateCommands(std::optional<bool> connected)
{
    if (!connected) {
        const WaitCursor wait;
        connected = TestConnection();
    }
    const usercommands::CommandState state = usercommands::DecideCommands(*connected, Users);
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
}

void TForm1::SortByColumn(int column)
{
    Users.SortByColumn(static_cast<qint16>(column));
}

void TForm1::StringGrid1FixedCellClick(int column, int /*row*/)
{
    SortByColumn(column);
    Users.Tag = column + 1;
    ui->StringGrid1->SetCurrentColumn(column); // type-ahead searches the sorted column
}

void TForm1::ShowErrorBox(const std::exception& e)
{
    qCWarning(lcProgram).noquote() << ErrorLogLine(e);
    const QString hint = ErrorHint(e);
    modal::Message(this, QMessageBox::Critical,
                   hint.isEmpty() ? ErrorBoxText(e) : hint + QStringLiteral("\n\n") + ErrorBoxText(e));
}

void TForm1::ShowError(const std::exception& e)
{
    ShowErrorBox(e);
    SetStatus(1, ErrorMessage(e));
}

void TForm1::ReportUserNotFound(const QString& key, const QString& selectKey)
{
    const bool reloaded = LoadUsers(selectKey);
    const DatabaseError e(usercommands::UserNotFoundText(reloaded, reloaded && Users.FindKey(key) > 0));
    ShowErrorBox(e);
    if (reloaded) // else the panel keeps the reload's own failure
        SetStatus(1, ErrorMessage(e));
}

void TForm1::PositionOnMe(QWidget& dialog)
{
    dialog.move(pos());
}

bool TForm1::AskUser(const QString& title, int mode, userchecks::UserInput& typed)
{
    TForm3& form = Form3();
    form.setWindowTitle(title);
    PositionOnMe(form);
    form.SetInput(typed);
    Tag = mode;
    modal::Exec(form);
    if (Tag != userchecks::Confirmed)
        return false;
    typed = form.Input();
    return true;
}

void TForm1::SpeedButton1Click()
{
    userchecks::UserInput typed;
    // A refusal by the server opens the dialog again with what was typed, until it is saved or
    // cancelled.
    for (bool again = true; again;) {
        again = false;
        if (!AskUser(QStringLiteral("Новый пользователь"), userchecks::Adding, typed))
            break;
        try {
            {
                const WaitCursor wait;
                usercommands::AddUser(IBDatabase1, IBQuery1, Settings, typed);
            }
            LoadUsers(typed.Key);
        } catch (const std::exception& e) {
            ShowError(e);
            again = true;
        }
    }
    UpdateCommands();
}

void TForm1::SpeedButton2Click()
{
    const int r = Users.CurrentRow();
    if (!Users.IsUserRow(r)) // an empty list: nobody to edit
        return;
    const QString statusCell = Users.Cell(UserGrid::Status, r);
    const std::optional<int> status = settings::ParseInteger(statusCell);
    if (!status) {
        ShowErrorBox(DatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(statusCell)));
        return;
    }
    const QString title = text::Trim(Users.Cell(UserGrid::FullName, r));
    const QString oldKey = text::Trim(Users.Cell(UserGrid::Key, r));
    userchecks::UserInput typed{text::Trim(Users.Cell(UserGrid::ShortName, r)),
                                text::Trim(Users.Cell(UserGrid::FullName, r)), oldKey, *status == 0};
    for (bool again = true; again;) {
        again = false;
        if (!AskUser(title, userchecks::Editing, typed))
            return;
        try {
            {
                const WaitCursor wait;
                usercommands::EditUser(IBDatabase1, IBQuery1, Settings, oldKey, typed);
            }
            LoadUsers(typed.Key);
        } catch (const operators::UserNotFound&) {
            ReportUserNotFound(oldKey, oldKey);
        } catch (const std::exception& e) {
            ShowError(e);
            again = true;
        }
    }
}

void TForm1::SpeedButton3Click()
{
    const int r = Users.CurrentRow();
    if (!Users.IsUserRow(r)) // an empty list: nobody to delete
        return;
    const QMessageBox::StandardButton answer =
        modal::Message(this, QMessageBox::NoIcon,
                       QStringLiteral("Удалить ") + text::Trim(Users.Cell(UserGrid::FullName, r)) + u'?',
                       QMessageBox::Yes | QMessageBox::No,
                       QStringLiteral("Удаление ") + text::Trim(Users.Cell(UserGrid::ShortName, r)));
    if (answer != QMessageBox::Yes)
        return;
    const QString key = text::Trim(Users.Cell(UserGrid::Key, r));
    try {
        usercommands::DeleteOutcome outcome;
        {
            const WaitCursor wait;
            outcome = usercommands::DeleteUser(IBDatabase1, IBQuery1, Settings, key);
        }
        if (outcome == usercommands::DeleteOutcome::Deleted)
            LoadUsers(QStringLiteral("0"));
        else
            modal::ShowMessage(this,
                               QStringLiteral("У данного пользователя есть операции, удалить не возможно."));
        IBQuery1.Close();
        IBDatabase1.Disconnect();
    } catch (const operators::UserNotFound&) {
        ReportUserNotFound(key, QStringLiteral("0"));
    } catch (const std::exception& e) {
        ShowError(e);
    }
    UpdateCommands();
}

void TForm1::SpeedButton4Click()
{
    TForm2& form = Form2();
    PositionOnMe(form);
    if (modal::Exec(form) == QDialog::Accepted) {
        Settings = form.Values();
        try {
            SaveSettings();
        } catch (const std::exception& e) {
            // The new values are in use for this run all the same: go on with them, so that the
            // list and the commands match the database they now reach.
            ShowErrorBox(e);
        }
        if (TestConnection())
            LoadUsers(QStringLiteral("0"));
    }
    UpdateCommands();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        // Reported, but the window still closes: refusing would leave no way out.
        ShowErrorBox(e);
    }
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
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
            // Read the list again and ask the server again which commands may run: the way back after
            // an outage.
            LoadUsers(Users.Cell(UserGrid::Key, Users.CurrentRow()));
            UpdateCommands();
            return true;
        }
        if (key == Qt::Key_Menu || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
            ShowContextMenuAtCurrentRow();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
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
    const QSize client = ui->centralwidget->size();
    const QSize designed(DesignedClient.width(), DesignedClient.height() - 19);
    const int dx = client.width() - designed.width();
    const int dy = client.height() - designed.height();
    ui->StringGrid1->setGeometry(0, 0, 455 + dx, 192 + dy);
    ui->SpeedButton1->move(460 + dx, 1);
    ui->SpeedButton2->move(460 + dx, 22);
    ui->SpeedButton3->move(460 + dx, 49);
    ui->SpeedButton4->move(460 + dx, 170 + dy);
}
