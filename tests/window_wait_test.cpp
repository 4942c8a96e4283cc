#include "deaflistener.h"
#include "operationrunner.h"
#include "protectedform.h"
#include "tcpproxy.h"
#include "windowfixture.h"

#include <QMenu>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <csignal>

// The window while it waits for the database: a server that never answers, one that falls silent, a
// stop by Escape, a close meanwhile, and no thread or attachment left behind.
namespace {

using namespace windowtest;

class WaitTest : public WindowTest
{
};

// What the window showed while it waited.
struct Waiting
{
    bool busy = false;
    QString panel;
    bool stopShown = false;
};

Waiting Observe(const TForm1& form)
{
    return {form.Busy(), form.StatusPanel(1)->text(),
            Control<QToolButton>(form, "StopButton").isVisibleTo(&form)};
}

// The window answers a stop at once: far sooner than any wait on the server. (Generous for the
// sanitizers' build; the window itself answers in a few milliseconds.)
constexpr qint64 AnswersAtOnceMs = 500;

// A server that takes the connection and never answers: the window is on screen before the first
// attach, which gives up after the connect timeout, and start-up tries only once.
TEST_F(WaitTest, ASilentServerAtStartUpKeepsNeitherTheWindowNorTheProgramWaiting)
{
    for (const DeafListener::Mode mode : {DeafListener::Accepting, DeafListener::NeverAccepting}) {
        DeafListener deaf(mode);
        ReachThrough(deaf.Port());
        WriteIni(testdb::AdminPassword());
        auto form = std::make_unique<TForm1>(m_dir.path(), KeyFile());
        form->show();
        // The start-up connection runs from the event loop, once the window is on screen.
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->Started());
        EXPECT_EQ(deaf.Accepted(), 0);
        const qint64 waited = WaitForStartUp(*form);
        ASSERT_TRUE(form->Started()) << "mode " << mode;
        if (mode == DeafListener::Accepting) {
            EXPECT_EQ(deaf.Accepted(), 1); // one login at start-up, not two
        }
        EXPECT_LT(waited, 60000) << "mode " << mode; // not the client's default 180 s
        EXPECT_EQ(form->StatusPanel(1)->text(), QStringLiteral("Не удалось подключится к базе данных."));
        EXPECT_FALSE(form->StatusPanel(1)->toolTip().isEmpty()); // the client's reason
        EXPECT_TRUE(m_messages.empty());
    }
}

// A server that takes the connection and then says nothing: Escape stops the wait at start-up, on F5
// and in a command. The window answers at once and says so in the status panel, the list stays as it
// was, nothing is half-done in the database, and everything works again once the server answers.
TEST_F(WaitTest, EscapeStopsTheWaitForASilentServer)
{
    Run(m_path, Users);
    TcpProxy proxy;
    ReachThrough(proxy.Port());
    WriteIni(testdb::AdminPassword());
    proxy.Silence(true);
    const QString connecting = QStringLiteral("Подключение к %1…").arg(m_fileSetting);

    Waiting seen;
    QElapsedTimer sinceEscape;
    auto escapeAfter = [&](int ms, TForm1& form) {
        QTimer::singleShot(ms, [&] {
            seen = Observe(form);
            sinceEscape.start();
            PressEscape(Control<UserGridView>(form, "StringGrid1"));
        });
    };

    // Start-up.
    auto form = std::make_unique<TForm1>(m_dir.path(), KeyFile());
    escapeAfter(1000, *form);
    form->show();
    WaitForStartUp(*form);
    ASSERT_TRUE(form->Started());
    EXPECT_LT(sinceEscape.elapsed(), AnswersAtOnceMs);
    EXPECT_TRUE(seen.busy);
    EXPECT_EQ(seen.panel, connecting);
    EXPECT_TRUE(seen.stopShown);
    EXPECT_FALSE(form->Busy());
    EXPECT_FALSE(Control<QToolButton>(*form, "StopButton").isVisibleTo(form.get()));
    EXPECT_EQ(form->StatusPanel(1)->text(), QStringLiteral("Не удалось подключится к базе данных."));
    EXPECT_EQ(form->StatusPanel(1)->toolTip(), QStringLiteral("Подключение остановлено."));
    EXPECT_TRUE(m_messages.empty());
    m_form1 = std::move(form);

    proxy.Silence(false);
    Key(Qt::Key_F5);
    EXPECT_EQ(Panel(0), QStringLiteral("4"));
    EXPECT_TRUE(CommandsEnabled(true, true));

    // F5: the list stays as it was, and so do the commands.
    const QStringList listed = Column(UserGrid::Key);
    proxy.Silence(true);
    escapeAfter(500, Form1());
    Key(Qt::Key_F5);
    EXPECT_LT(sinceEscape.elapsed(), AnswersAtOnceMs);
    EXPECT_EQ(seen.panel, connecting);
    EXPECT_EQ(Column(UserGrid::Key), listed);
    EXPECT_EQ(Panel(0), QStringLiteral("4"));
    EXPECT_EQ(Panel(1), QStringLiteral("Подключение остановлено."));
    EXPECT_TRUE(CommandsEnabled(true, true));
    EXPECT_TRUE(m_messages.empty());

    // An add: stopped before anything reached the database; the dialog comes back with what was typed.
    const auto fill =
        UserDialog(QStringLiteral("Silent"), QStringLiteral("Silent user"), QStringLiteral("5150"), false);
    QStringList offered;
    m_dialog = [&](QDialog& d) {
        offered << Edit(d, "Edit3").text();
        return offered.size() == 1 ? fill(d) : int(QDialog::Rejected);
    };
    escapeAfter(500, Form1());
    Button1("SpeedButton1").click();
    EXPECT_LT(sinceEscape.elapsed(), AnswersAtOnceMs);
    EXPECT_EQ(offered, (QStringList{QString(), QStringLiteral("5150")}));
    EXPECT_EQ(Column(UserGrid::Key), listed);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_FALSE(Keys().contains("5150"));

    // Keys typed while the window waits, and then Escape: dropped with the wait it stops, never typed
    // again.
    proxy.Silence(true);
    int dialogs = 0;
    m_dialog = [&](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    };
    QTimer::singleShot(300, [&] {
        PressKey(Grid(), Qt::Key_Insert);
        PressKey(Grid(), Qt::Key_Delete);
        PressEscape(Grid());
    });
    Key(Qt::Key_F5);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(m_messages.empty());

    // The settings dialog's test says how to stop it while it waits; stopped, it is no failure.
    QString during, after;
    QColor colour;
    m_dialog = [&](QDialog& d) {
        QTimer::singleShot(500, [&] {
            during = Label(d, "Label4").toolTip() + Label(d, "Label4").text();
            PressEscape(d);
        });
        Button(d, "SpeedButton2").click();
        after = Label(d, "Label4").text();
        colour = Label(d, "Label4").palette().color(QPalette::WindowText);
        return int(QDialog::Rejected);
    };
    Button1("SpeedButton4").click();
    EXPECT_TRUE(during.contains(QStringLiteral("Escape — остановить"))) << during.toStdString();
    EXPECT_EQ(after, texts::Text(texts::TestStopped));
    EXPECT_NE(colour, QColor(255, 0, 0));

    proxy.Silence(false);
    Key(Qt::Key_F5);
    EXPECT_EQ(Panel(0), QStringLiteral("4"));
    EXPECT_EQ(Panel(1), m_fileSetting);
    EXPECT_TRUE(CommandsEnabled(true, true));
}

// A server that answers the first packet and then falls silent is given up after the silence limit,
// even when nobody presses Escape; the attachment it held is closed once the connection goes, and no
// thread is left behind.
TEST_F(WaitTest, AServerSilentAfterItsFirstAnswerIsGivenUp)
{
    Run(m_path, Users);
    auto proxy = std::make_unique<TcpProxy>();
    proxy->SetAnswersPerConnection(1);
    ReachThrough(proxy->Port());
    WriteIni(testdb::AdminPassword());
    auto form = std::make_unique<TForm1>(m_dir.path(), KeyFile());
    form->Runner().SilenceLimitMs = 2000;
    form->show();
    const qint64 waited = WaitForStartUp(*form);
    ASSERT_TRUE(form->Started());
    EXPECT_LT(waited, 10000);
    EXPECT_EQ(form->StatusPanel(1)->text(), QStringLiteral("Не удалось подключится к базе данных."));
    EXPECT_EQ(form->StatusPanel(1)->toolTip(),
              QStringLiteral("Сервер не отвечает 2 с, ожидание прекращено."));
    EXPECT_TRUE(m_messages.empty());
    EXPECT_GE(OperationRunner::Pool().activeThreadCount(), 1); // the attach still waits on its thread

    m_form1 = std::move(form);

    // New connections are answered again: the window works.
    proxy->SetAnswersPerConnection(-1);
    Key(Qt::Key_F5);
    EXPECT_EQ(Panel(0), QStringLiteral("4"));
    EXPECT_TRUE(CommandsEnabled(true, true));

    // A commit that is never answered: given up, and said to have perhaps been kept (the server had
    // it); the dialog comes back with what was typed, and the list read later shows what the server
    // kept.
    Form1().SetBeforeCommit([&] { proxy->Silence(true); });
    Form1().Runner().SilenceLimitMs = 1000;
    const auto fill =
        UserDialog(QStringLiteral("Late"), QStringLiteral("Late user"), QStringLiteral("6160"), false);
    int offered = 0;
    m_dialog = [&](QDialog& d) { return ++offered == 1 ? fill(d) : int(QDialog::Rejected); };
    Button1("SpeedButton1").click();
    EXPECT_EQ(offered, 2);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].Text,
              QStringLiteral("Сервер не отвечает 1 с, ожидание прекращено. Изменение могло "
                             "сохраниться: проверьте список (F5)."));
    Form1().SetBeforeCommit({});
    proxy->Silence(false);
    Key(Qt::Key_F5);
    EXPECT_EQ(Panel(0), QStringLiteral("5"));

    proxy.reset(); // the connections go: the attachments given up fail, and their threads end
    EXPECT_TRUE(OperationRunner::WaitForAll(20000));
}

// Threads of this process.
int Threads()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Many commands through the window, each on a thread of its own, and many waits given up on a silent
// server: every thread ends, no attachment outlives its operation, and once the silent connections
// are gone their threads and attachments are gone too.
TEST_F(WaitTest, ManyOperationsLeaveNoThreadAndNoAttachmentBehind)
{
    Run(m_path, Users);
    auto proxy = std::make_unique<TcpProxy>();
    ReachThrough(proxy->Port());
    WriteIni(testdb::AdminPassword());
    Open();
    ASSERT_TRUE(OperationRunner::WaitForAll(5000));
    const int threads = Threads();
    const QString attachments =
        QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0");
    const int cycles = std::max(10, qEnvironmentVariableIntValue("LOMARIX_SOAK_CYCLES") / 4);
    for (int i = 0; i < cycles; ++i) {
        const QString key = QStringLiteral("w%1").arg(i);
        m_dialog = UserDialog(QStringLiteral("Soak"), QStringLiteral("Soak user"), key, false);
        Button1("SpeedButton1").click();
        ASSERT_EQ(CurrentKey(), key);
        m_dialog = UserDialog(QStringLiteral("Soak"), QStringLiteral("Edited"), key + u'e', false);
        Button1("SpeedButton2").click();
        ASSERT_EQ(CurrentKey(), key + u'e');
        m_answers = {QMessageBox::Yes};
        Button1("SpeedButton3").click();
        ASSERT_EQ(Panel(0), QStringLiteral("4")) << "cycle " << i;
        ASSERT_TRUE(OperationRunner::WaitForAll(5000)) << "cycle " << i;
        if (i % 10 == 0) { // (isql's own attachment is the one left)
            ASSERT_EQ(Stored(attachments), QList<QByteArray>{"1"}) << "cycle " << i;
        }
    }
    EXPECT_EQ(m_messages.size(), size_t(cycles)); // the delete questions, and nothing else

    proxy->Silence(true);
    for (int i = 0; i < 5; ++i) {
        QTimer::singleShot(100, [&] { PressEscape(Grid()); });
        Key(Qt::Key_F5);
        ASSERT_EQ(Panel(1), QStringLiteral("Подключение остановлено."));
    }
    EXPECT_EQ(OperationRunner::Pool().activeThreadCount(), 5); // each still waits for its silent server
    proxy.reset();
    EXPECT_TRUE(OperationRunner::WaitForAll(20000));
    // (The pool has joined its threads; the kernel may list one a moment longer while it lets it go.)
    EXPECT_TRUE(WaitUntil([&] { return Threads() <= threads; }, 5000))
        << Threads() << " threads, " << threads << " before";
    EXPECT_EQ(Stored(attachments), QList<QByteArray>{"1"});
    EXPECT_EQ(Keys().size(), 5);
}

// A list load of 100,000 users over a slow link, met halfway by Escape, by a cut connection and by
// the window's closing: a stopped load leaves the list as it was, a cut one says so and F5 reads it
// again, and a close while loading ends at once with the settings saved and no thread left behind.
TEST_F(WaitTest, ALoadOf100000UsersIsStoppedCutAndClosedCleanly)
{
    Run(m_path, Users + testdb::ManyUsersSql(100000));
    TcpProxy proxy;
    ReachThrough(proxy.Port());
    WriteIni(testdb::AdminPassword());
    Open();
    EXPECT_EQ(Panel(0), QStringLiteral("100004"));
    const QStringList firstKeys = Column(UserGrid::Key).mid(0, 20);

    // Halfway: the status panel counts the users read.
    int loaded = 0;
    auto halfway = [&] {
        const QString panel = Panel(1);
        static const QString prefix = QStringLiteral("Загрузка списка: ");
        if (!Form1().Busy() || !panel.startsWith(prefix))
            return false;
        loaded = panel.mid(prefix.size()).section(u' ', 0, 0).toInt();
        return loaded > 0;
    };
    proxy.Throttle(2'000'000);

    QElapsedTimer sinceEscape;
    WhenReady(halfway, [&] {
        sinceEscape.start();
        PressEscape(Grid());
    });
    Key(Qt::Key_F5);
    EXPECT_LT(sinceEscape.elapsed(), AnswersAtOnceMs);
    EXPECT_GT(loaded, 0);
    EXPECT_EQ(Panel(0), QStringLiteral("100004"));
    EXPECT_EQ(Column(UserGrid::Key).mid(0, 20), firstKeys);
    EXPECT_EQ(Panel(1), QStringLiteral("Загрузка списка остановлена."));
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(CommandsEnabled(true, true));

    WhenReady(halfway, [&] { proxy.Stop(); });
    Key(Qt::Key_F5);
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(CommandsEnabled(false, false));
    proxy.Start();
    proxy.Throttle(0);
    m_messages.clear();
    Key(Qt::Key_F5);
    EXPECT_EQ(Panel(0), QStringLiteral("100004"));
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(CommandsEnabled(true, true));

    QFile::remove(IniPath());
    proxy.Throttle(2'000'000);
    QElapsedTimer sinceClose;
    WhenReady(halfway, [&] {
        sinceClose.start();
        Form1().close();
    });
    Key(Qt::Key_F5);
    // The wait ends first, then the window closes from the event loop.
    EXPECT_FALSE(Form1().Busy());
    EXPECT_TRUE(WaitUntil([&] { return !Form1().isVisible(); }, 2000));
    EXPECT_LT(sinceClose.elapsed(), 2000);
    EXPECT_TRUE(IniContent().contains(QByteArray("\r\nPass=") + ProtectedMark)); // saved
    EXPECT_TRUE(m_messages.empty());
    proxy.Stop();
    EXPECT_TRUE(OperationRunner::WaitForAll(20000));
}

} // namespace

namespace {

using namespace windowtest;

// Every command of the window, as a list of what can be pressed or triggered.
struct Commands
{
    QList<QAbstractButton*> buttons;
    QList<QAction*> actions;
};

Commands AllCommands(const TForm1& form)
{
    Commands all;
    for (const char* name : {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4"})
        all.buttons << &Control<QAbstractButton>(form, name);
    // Every item of the context menu, the databases' submenu too.
    for (QAction* item : Control<QMenu>(form, "PopupMenu1").actions())
        if (!item->isSeparator())
            all.actions << item;
    return all;
}

bool AnyEnabled(const Commands& c)
{
    return std::any_of(c.buttons.begin(), c.buttons.end(), [](auto* b) { return b->isEnabled(); }) ||
           std::any_of(c.actions.begin(), c.actions.end(), [](auto* a) { return a->isEnabled(); });
}

// An accessibility client's "press" on a button, as a screen reader sends it.
void PressByAccessibility(QAbstractButton& button)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&button);
    ASSERT_TRUE(face && face->actionInterface());
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// While the window waits, every command is disabled and shown as such: buttons, menu items, keys and
// accessibility actions start nothing, at start-up as on F5; afterwards the command state comes back.
TEST_F(WaitTest, EveryCommandIsDisabledWhileTheWindowWaits)
{
    Run(m_path, Users);
    TcpProxy proxy;
    ReachThrough(proxy.Port());
    WriteIni(testdb::AdminPassword());
    proxy.Silence(true);
    auto form = std::make_unique<TForm1>(m_dir.path(), KeyFile());
    const Commands commands = AllCommands(*form);
    bool anyEnabledAtStartUp = true;
    WhenReady([&] { return form->Busy(); },
              [&] {
                  anyEnabledAtStartUp = AnyEnabled(commands);
                  PressEscape(*form);
              });
    form->show();
    WaitForStartUp(*form);
    EXPECT_FALSE(anyEnabledAtStartUp);
    m_form1 = std::move(form);
    proxy.Silence(false);
    Key(Qt::Key_F5);
    ASSERT_TRUE(CommandsEnabled(true, true));

    proxy.Silence(true);
    bool anyEnabled = true;
    WhenReady([&] { return Form1().Busy(); },
              [&] {
                  anyEnabled = AnyEnabled(commands);
                  PressByAccessibility(Button1("SpeedButton4")); // the settings
                  PressByAccessibility(Button1("SpeedButton1")); // add
                  for (QAction* action : commands.actions)
                      action->trigger();
                  CtrlKey(Grid(), u',');
                  PressEscape(Grid());
              });
    Key(Qt::Key_F5);
    EXPECT_FALSE(anyEnabled);
    EXPECT_EQ(m_dialogs, 0);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_FALSE(Control<QWidget>(Form1(), "FindBar").isVisible());
    EXPECT_TRUE(CommandsEnabled(true, true)); // the command state as it was
}

// A close while the window waits ends the wait first; only then are the settings saved, and a save
// that fails is told in a box that can be answered (the seam would refuse it while input is held).
TEST_F(WaitTest, AWindowClosedWhileWaitingEndsTheWaitThenSavesAndTells)
{
    TcpProxy proxy;
    ReachThrough(proxy.Port());
    OpenWithUsers();
    proxy.Silence(true);
    ASSERT_TRUE(QFile::remove(IniPath()));
    ASSERT_TRUE(QDir().mkdir(IniPath())); // the settings cannot be written
    bool busyWhenTold = true;
    modal::SetMessageHandler([&](const modal::MessageRequest& r) {
        busyWhenTold = Form1().Busy();
        m_messages.push_back(r);
        return QMessageBox::Ok;
    });
    QElapsedTimer sinceClose;
    WhenReady([&] { return Form1().Busy(); },
              [&] {
                  sinceClose.start();
                  Form1().close();
              });
    Key(Qt::Key_F5);
    EXPECT_TRUE(WaitUntil([&] { return !Form1().isVisible(); }, 2000));
    EXPECT_LT(sinceClose.elapsed(), 2000);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].Text, QStringLiteral("Unable to write to ") + IniPath() + u'.');
    EXPECT_FALSE(busyWhenTold);
}

#ifndef _WIN32 // signals: POSIX; Windows ends a session with WM_ENDSESSION
// A signal while the window waits, with the settings unwritable: the window closes within two seconds,
// with no box for nobody to answer, and the failed save in the log.
TEST_F(WaitTest, ASignalWhileWaitingClosesWithAFailedSaveInTheLog)
{
    TcpProxy proxy;
    ReachThrough(proxy.Port());
    OpenWithUsers();
    proxy.Silence(true);
    ASSERT_TRUE(QFile::remove(IniPath()));
    ASSERT_TRUE(QDir().mkdir(IniPath()));
    LogCapture log;
    QElapsedTimer sinceSignal;
    WhenReady([&] { return Form1().Busy(); },
              [&] {
                  sinceSignal.start();
                  ::raise(SIGTERM);
              });
    Key(Qt::Key_F5);
    EXPECT_TRUE(WaitUntil([&] { return !Form1().isVisible(); }, 2000));
    EXPECT_LT(sinceSignal.elapsed(), 2000);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(LogCapture::ProgramLines().join(u'\n').contains(QLatin1String("settings not saved")))
        << LogCapture::ProgramLines().join(u'\n').toStdString();
}
#endif

#ifndef _WIN32 // signals: POSIX; Windows ends a session with WM_ENDSESSION
// The program itself, started as a user starts it, with its settings made unwritable: SIGTERM, SIGINT
// and SIGHUP end it within two seconds whether it waits for a silent server, shows the settings
// dialog of a first start, or lists the users; the failed save is in its log.
TEST_F(WaitTest, TheProgramEndsWithinTwoSecondsOfASignalInEveryState)
{
    Run(m_path, Users);
    DeafListener deaf(DeafListener::Accepting);
    const QString silent = QStringLiteral("localhost/%1:%2").arg(deaf.Port()).arg(m_path);
    const struct
    {
        const char* name;
        int signal;
        QString database;  // empty: a first start, no data.ini anywhere
        const char* ready; // what the log says once the program is in that state
    } cases[] = {
        {"waiting for a silent server", SIGTERM, silent, nullptr},
        {"first start, the settings dialog open", SIGINT, QString(), "no connection"},
        {"the users listed", SIGHUP, m_path, "listed"},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(LOMARIX_PROGRAM), folder.filePath(QStringLiteral("lomarix-users"))));
        QFile::setPermissions(folder.filePath(QStringLiteral("lomarix-users")),
                              QFile::ExeOwner | QFile::ReadOwner);
        const QString ini = folder.filePath(QStringLiteral("data.ini"));
        if (!c.database.isEmpty()) {
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[Base]\r\nFile=" + c.database.toUtf8() + "\r\nLogin=" + testdb::AdminUser().toUtf8() +
                    "\r\nPass=" + testdb::AdminPassword().toUtf8() + "\r\n");
        }
        QTemporaryDir config;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("lomarix.info=true"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(folder.filePath(QStringLiteral("lomarix-users")), {});
        ASSERT_TRUE(program.waitForStarted()) << c.name;
        QByteArray log;
        QElapsedTimer started;
        started.start();
        while (started.elapsed() < (c.ready ? 30000 : 1500) && program.state() == QProcess::Running) {
            program.waitForReadyRead(50);
            log += program.readAll();
            if (c.ready && log.contains(c.ready))
                break;
        }
        ASSERT_EQ(program.state(), QProcess::Running) << c.name << ": " << log.toStdString();
        if (c.ready) {
            ASSERT_TRUE(log.contains(c.ready)) << c.name << ": " << log.toStdString();
        }
        QFile::remove(ini);
        ASSERT_TRUE(QDir().mkdir(ini)); // the settings cannot be written
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ASSERT_EQ(::kill(pid_t(program.processId()), c.signal), 0);
        EXPECT_TRUE(program.waitForFinished(5000)) << c.name;
        EXPECT_LT(sinceSignal.elapsed(), 2000) << c.name;
        log += program.readAll();
        EXPECT_TRUE(log.contains("settings not saved")) << c.name << ": " << log.toStdString();
        if (program.state() != QProcess::NotRunning)
            program.kill();
        program.waitForFinished(2000);
    }
}
#endif

} // namespace

namespace {

using namespace windowtest;

// A list load stopped while the server has stopped sending rows (the connection still open): the
// stop cannot reach the server, so the connection is cut once the silence limit has passed; the
// load's thread and its attachment end, and the next F5 reads the list.
TEST_F(WaitTest, ALoadStoppedOnAServerThatStoppedSendingEndsWithinTheSilenceLimit)
{
    Run(m_path, Users + testdb::ManyUsersSql(20000));
    TcpProxy proxy;
    ReachThrough(proxy.Port());
    WriteIni(testdb::AdminPassword());
    Open();
    ASSERT_TRUE(OperationRunner::WaitForAll(5000));
    Form1().Runner().SilenceLimitMs = 1000;
    const QString attachments =
        QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0");
    proxy.Throttle(200'000);
    WhenReady([&] { return Form1().Busy() && Panel(1).startsWith(QStringLiteral("Загрузка списка: ")); },
              [&] {
                  proxy.Silence(true); // the server sends on; nothing reaches the program
                  QTimer::singleShot(200, [&] { PressEscape(Grid()); });
              });
    Key(Qt::Key_F5);
    EXPECT_EQ(Panel(1), QStringLiteral("Загрузка списка остановлена."));
    EXPECT_EQ(Panel(0), QStringLiteral("20004"));
    QElapsedTimer sinceStop;
    sinceStop.start();
    EXPECT_TRUE(WaitUntil([] { return OperationRunner::Pool().activeThreadCount() == 0; }, 5000));
    EXPECT_LT(sinceStop.elapsed(), 4000);
    EXPECT_TRUE(WaitUntil([&] { return Stored(attachments) == QList<QByteArray>{"1"}; }, 5000));
    proxy.Silence(false);
    proxy.Throttle(0);
    Key(Qt::Key_F5);
    EXPECT_EQ(Panel(0), QStringLiteral("20004"));
    EXPECT_EQ(Panel(1), m_fileSetting);
}

} // namespace
