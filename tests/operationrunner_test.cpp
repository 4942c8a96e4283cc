#include "keys.h"
#include "modal.h"
#include "operationrunner.h"
#include "texttable.h"
#include "usersession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "printers.h"

// The runner on work that needs no database: the work plays an operation's steps through the progress
// it shares with the runner, and holds on until the test lets it go.
namespace {

// What one piece of work and the test share; it outlives a wait given up.
struct Play
{
    std::shared_ptr<SessionProgress> progress = std::make_shared<SessionProgress>();
    std::atomic<bool> release{false};
    std::atomic<bool> stopAsked{false};
    std::atomic<bool> aborted{false};
    std::atomic<bool> ended{false};
};

class RunnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_panel.setText(QStringLiteral("база.fdb"));
        m_panel.setToolTip(QStringLiteral("база.fdb"));
        QObject::connect(&m_runner, &OperationRunner::BusyChanged, [this](bool busy) { m_busy << busy; });
    }
    void TearDown() override { EXPECT_TRUE(OperationRunner::WaitForAll(10000)); }

    // Work that stands at `step` until released (or asked to stop, when `stoppable`), then answers 42
    // (or, when `throws`, fails as a fault of the program).
    std::optional<int> RunAt(const std::shared_ptr<Play>& play, SessionProgress::Step step,
                             bool stoppable = true, bool throws = false)
    {
        return m_runner.Run<int>({play->progress,
                                  [play, stoppable] {
                                      play->stopAsked = true;
                                      if (stoppable)
                                          play->release = true;
                                  },
                                  [play] {
                                      play->aborted = true;
                                      play->release = true;
                                  },
                                  QStringLiteral("сервер:база.fdb")},
                                 [play, step, throws] {
                                     play->progress->CurrentStep = step;
                                     while (!play->release)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                     play->ended = true;
                                     if (throws)
                                         throw std::runtime_error("broken");
                                     return 42;
                                 });
    }
    // Runs `act` from the wait's event loop after `ms`.
    static void After(int ms, std::function<void()> act) { QTimer::singleShot(ms, std::move(act)); }

    // The panel and the stop button in a status bar of their own, never on screen: the stop button
    // shown is no window that would take the activation from a test's window.
    QWidget m_statusBar;
    QLabel m_panel{&m_statusBar};
    QToolButton m_stop{&m_statusBar};
    OperationRunner m_runner{m_panel, m_stop};
    QList<bool> m_busy;
};

TEST_F(RunnerTest, AnAnswerIsWaitedForWithTheWindowBusyAndTheStatusSaid)
{
    auto play = std::make_shared<Play>();
    QString seen;
    bool busy = false, stopShown = false;
    After(300, [&] {
        seen = m_panel.text();
        busy = m_runner.Busy();
        stopShown = !m_stop.isHidden();
        play->release = true;
    });
    EXPECT_EQ(RunAt(play, SessionProgress::Connecting), 42);
    EXPECT_TRUE(busy);
    EXPECT_TRUE(stopShown);
    EXPECT_EQ(seen, QStringLiteral("Подключение к сервер:база.fdb…"));
    EXPECT_FALSE(m_runner.Busy());
    EXPECT_FALSE(m_runner.GivenUp());
    EXPECT_EQ(m_busy, (QList<bool>{true, false}));
    EXPECT_EQ(m_panel.text(), QStringLiteral("база.fdb")); // put back
    EXPECT_TRUE(m_stop.isHidden());
}

// Escape (or the stop button) gives up an attach or a load at once, leaving the work to end on its
// own thread; a command's statements are not interrupted.
TEST_F(RunnerTest, AStopGivesUpWhatCanBeStoppedAndNothingElse)
{
    const struct
    {
        const char* name;
        SessionProgress::Step step;
        bool givenUp;
        QString why;
    } cases[] = {
        {"attach", SessionProgress::Connecting, true, QStringLiteral("Подключение остановлено.")},
        {"list load", SessionProgress::Loading, true, QStringLiteral("Загрузка списка остановлена.")},
        {"statements", SessionProgress::Working, false, QString()},
    };
    for (const auto& c : cases) {
        auto play = std::make_shared<Play>();
        QElapsedTimer sinceStop;
        After(200, [&] {
            sinceStop.start();
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&m_panel, &escape);
        });
        if (!c.givenUp)
            After(600, [play] { play->release = true; });
        const std::optional<int> answer = RunAt(play, c.step, false);
        EXPECT_EQ(m_runner.GivenUp(), c.givenUp) << c.name;
        EXPECT_EQ(m_runner.Stopped(), c.givenUp) << c.name;
        if (c.givenUp) {
            EXPECT_FALSE(answer) << c.name;
            EXPECT_LT(sinceStop.elapsed(), 500) << c.name;
            EXPECT_TRUE(play->stopAsked) << c.name;
            EXPECT_FALSE(play->ended) << c.name; // still on its thread: nobody waits for it
            EXPECT_EQ(m_runner.LastFailure().Message, c.why) << c.name;
            play->release = true;
        } else {
            EXPECT_EQ(answer, 42) << c.name;
            EXPECT_FALSE(play->stopAsked) << c.name;
        }
    }
}

// Work given up that does not hear the stop (a server that stopped sending rows) has its connection
// cut once the silence limit has passed again, and ends; work that ended meanwhile is left alone.
TEST_F(RunnerTest, WorkGivenUpThatGoesOnIsCutAfterTheSilenceLimit)
{
    m_runner.SilenceLimitMs = 300;
    auto deaf = std::make_shared<Play>();
    After(100, [this] { m_runner.Stop(); });
    EXPECT_FALSE(RunAt(deaf, SessionProgress::Loading, false));
    EXPECT_FALSE(deaf->aborted);
    auto ended = std::make_shared<Play>();
    After(100, [this, ended] {
        m_runner.Stop();
        ended->release = true; // it hears the stop and ends
    });
    EXPECT_FALSE(RunAt(ended, SessionProgress::Loading, false));
    QElapsedTimer waited;
    waited.start();
    while (!deaf->ended && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(deaf->aborted);
    EXPECT_TRUE(deaf->ended);
    EXPECT_FALSE(ended->aborted);
}

// A server silent for the limit is given up without anybody asking; a command whose commit had gone
// may have been kept, which the failure says; one still at its statements (waiting for a lock, say)
// never commits, and is not said to have perhaps been kept.
TEST_F(RunnerTest, ASilentServerIsGivenUpAtTheLimit)
{
    m_runner.SilenceLimitMs = 400;
    const struct
    {
        SessionProgress::Step step;
        bool commitSent;
    } cases[] = {{SessionProgress::Connecting, false},
                 {SessionProgress::Working, false},
                 {SessionProgress::Working, true}};
    for (const auto& c : cases) {
        auto play = std::make_shared<Play>();
        play->progress->CommitSent = c.commitSent;
        QElapsedTimer waited;
        waited.start();
        EXPECT_FALSE(RunAt(play, c.step));
        EXPECT_GE(waited.elapsed(), 400);
        EXPECT_TRUE(m_runner.GivenUp());
        EXPECT_FALSE(m_runner.Stopped());
        QString why = QStringLiteral("Сервер не отвечает 0 с, ожидание прекращено.");
        if (c.commitSent)
            why += QStringLiteral(" Изменение могло сохраниться: проверьте список (F5).");
        EXPECT_EQ(m_runner.LastFailure().Message, why) << c.step << c.commitSent;
        play->release = true;
    }

    // A server that keeps answering is waited for, however long it takes.
    auto play = std::make_shared<Play>();
    std::thread([play] {
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ++play->progress->Beats;
        }
        play->release = true;
    }).detach();
    EXPECT_EQ(RunAt(play, SessionProgress::Loading), 42);
}

// Work that throws is a fault of the program, said as such; the runner is ready for the next piece.
TEST_F(RunnerTest, WorkThatThrowsIsAFaultOfTheProgram)
{
    const std::optional<int> answer =
        m_runner.Run<int>({std::make_shared<SessionProgress>(), {}, {}, QString()},
                          []() -> int { throw std::logic_error("broken"); });
    EXPECT_FALSE(answer);
    EXPECT_FALSE(m_runner.GivenUp());
    EXPECT_EQ(m_runner.LastFailure().Message, texts::Text(texts::ProgramFault));
    EXPECT_EQ(m_runner.Run<int>({std::make_shared<SessionProgress>(), {}, {}, QString()}, [] { return 7; }),
              7);
}

// While a wait runs nothing modal opens (no key would reach it), no key is typed, and a second
// operation is a fault of the program.
TEST_F(RunnerTest, NothingStartsInsideAWait)
{
    auto play = std::make_shared<Play>();
    QLineEdit edit;
    const int refusedBefore = modal::RefusedRequests();
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    bool nested = false;
    QString typedInside = QStringLiteral("?");
    After(200, [&] {
        answer = modal::Message(nullptr, QMessageBox::Question, QStringLiteral("?"),
                                QMessageBox::Yes | QMessageBox::No);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&edit, &key);
        typedInside = edit.text();
        try {
            m_runner.Run<int>({std::make_shared<SessionProgress>(), {}, {}, QString()}, [] { return 1; });
        } catch (const std::logic_error&) {
            nested = true;
        }
        play->release = true;
    });
    EXPECT_EQ(RunAt(play, SessionProgress::Working), 42);
    EXPECT_EQ(answer, QMessageBox::No);
    EXPECT_EQ(modal::RefusedRequests(), refusedBefore + 1);
    EXPECT_TRUE(typedInside.isEmpty());
    EXPECT_TRUE(nested);
    EXPECT_FALSE(modal::Held());
}

// Once the window closes: an attach is given up at once, a command's statements get their moment, and
// nothing new starts.
TEST_F(RunnerTest, FinishingEndsTheWaitAndRefusesNewWork)
{
    auto attach = std::make_shared<Play>();
    After(100, [&] { m_runner.Finish(300); });
    EXPECT_FALSE(RunAt(attach, SessionProgress::Connecting, false));
    EXPECT_EQ(m_runner.LastFailure().Message, QStringLiteral("Подключение остановлено."));
    attach->release = true;

    OperationRunner closing(m_panel, m_stop);
    auto statements = std::make_shared<Play>();
    QElapsedTimer waited;
    QTimer::singleShot(100, [&] {
        waited.start();
        closing.Finish(300);
    });
    EXPECT_FALSE(closing.Run<int>({statements->progress, {}, {}, QString()}, [statements] {
        statements->progress->CurrentStep = SessionProgress::Working;
        while (!statements->release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 1;
    }));
    EXPECT_GE(waited.elapsed(), 300);
    statements->release = true;

    bool ran = false;
    EXPECT_FALSE(closing.Run<int>({std::make_shared<SessionProgress>(), {}, {}, QString()}, [&ran] {
        ran = true;
        return 1;
    }));
    EXPECT_FALSE(ran);
}

// A window of two controls that note every key press they get, and the program's Ctrl+D on it (on
// either layout): what the keys did, in order, in one list ("1:A", "[Ctrl+D]", "2:C").
struct KeyWindow
{
    class Control : public QWidget
    {
    public:
        Control(QString name, QStringList& log, QWidget* parent)
            : QWidget(parent), m_name(std::move(name)), m_log(log)
        {
            setFocusPolicy(Qt::StrongFocus);
        }
        QList<std::pair<quint32, quint32>> Native; // each press's scan code and native modifiers

    protected:
        void keyPressEvent(QKeyEvent* event) override
        {
            m_log << m_name + u':' + QKeySequence(event->keyCombination()).toString();
            Native << std::pair{event->nativeScanCode(), event->nativeModifiers()};
        }

    private:
        QString m_name;
        QStringList& m_log;
    };

    KeyWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        first = new Control(QStringLiteral("1"), log, &window);
        second = new Control(QStringLiteral("2"), log, &window);
        layout->addWidget(first);
        layout->addWidget(second);
        keys::AddShortcut(window, keys::Disable, [this] {
            log << QStringLiteral("[Ctrl+D]");
            if (onShortcut)
                onShortcut();
        });
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        first->setFocus();
    }

    QStringList log;
    QWidget window;
    Control* first = nullptr;
    Control* second = nullptr;
    std::function<void()> onShortcut;
};

// A key pressed and released on `target` as the keyboard sends it, with its native codes.
void Type(QWidget& target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, quint32 scanCode = 0)
{
    const QString text = modifiers ? QString() : QKeySequence(key).toString().toLower();
    const quint32 nativeModifiers = modifiers.testFlag(Qt::ControlModifier) ? 4 : 0;
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, modifiers, scanCode, scanCode, nativeModifiers, text);
        QApplication::sendEvent(&target, &event);
    }
}

// Two letters, the program's shortcut on either layout, a letter in the other control, and Escape.
void TypeTheKeys(KeyWindow& w)
{
    Type(*w.first, Qt::Key_A, Qt::NoModifier, 38);
    Type(*w.first, Qt::Key_B, Qt::NoModifier, 56);
    Type(*w.first, Qt::Key_D, Qt::ControlModifier, 40);
    Type(*w.first, Qt::Key(u'В'), Qt::ControlModifier, 40); // the same key on the Russian layout
    Type(*w.second, Qt::Key_C, Qt::NoModifier, 54);
    Type(*w.second, Qt::Key_Escape, Qt::NoModifier, 9);
}

// Boxes and dialogs answered through the seam, each running the event loop first as a real one does
// (what was posted before it opened is delivered there); then `seen`.
void AnswerRunningTheLoop(const std::function<void()>& seen)
{
    modal::SetMessageHandler([seen](const modal::MessageRequest&) {
        QCoreApplication::processEvents();
        seen();
        return QMessageBox::No;
    });
    modal::SetDialogHandler([seen](QDialog&) {
        QCoreApplication::processEvents();
        seen();
        return int(QDialog::Rejected);
    });
}

// Keys typed while a command's statements run are typed again once the wait has ended and the window
// has taken the outcome: each into the control it was typed into, in order, the shortcuts (on either
// layout) firing as for keys typed then, native codes kept. Escape is never kept: it stops what can
// be stopped (statements cannot), and is not typed again.
TEST_F(RunnerTest, KeysTypedDuringAWaitAreTypedAgainOnceTheWindowHasTakenTheOutcome)
{
    QStringList typedThen;
    QList<std::pair<quint32, quint32>> nativeThen;
    {
        KeyWindow w;
        TypeTheKeys(w);
        typedThen = w.log;
        nativeThen = w.first->Native + w.second->Native;
    }
    ASSERT_EQ(typedThen, (QStringList{"1:A", "1:B", "[Ctrl+D]", "[Ctrl+D]", "2:C", "2:Esc"}));

    KeyWindow w;
    auto play = std::make_shared<Play>();
    QStringList inside{QStringLiteral("?")};
    After(100, [&] {
        TypeTheKeys(w);
        inside = w.log;
        play->release = true;
    });
    EXPECT_EQ(RunAt(play, SessionProgress::Working), 42);
    EXPECT_FALSE(m_runner.GivenUp());
    EXPECT_TRUE(inside.isEmpty());
    EXPECT_TRUE(w.log.isEmpty()); // not before the window has taken the outcome
    QCoreApplication::processEvents();
    typedThen.removeLast();
    nativeThen.removeLast();
    EXPECT_EQ(w.log, typedThen);
    EXPECT_EQ(w.first->Native + w.second->Native, nativeThen);
}

// Keys typed during a wait are dropped when what they were typed for does not come: the wait stopped
// by Escape, work that failed, a box or dialog that opened before they were typed again (an error box,
// a question, the dialog back for a retry: they never reach it, nor the window after it), a control
// hidden meanwhile (its keys, and those typed after them in another control).
TEST_F(RunnerTest, KeysTypedDuringAWaitAreDroppedWhenWhatTheyWereTypedForDoesNotCome)
{
    KeyWindow* shown = nullptr;
    QStringList inTheBox;
    AnswerRunningTheLoop([&] { inTheBox += shown->log; });
    const struct
    {
        const char* name;
        SessionProgress::Step step;
        bool escape;
        bool throws;
        std::function<void(KeyWindow&)> then; // what the window does with the outcome
    } cases[] = {
        {"stopped by Escape", SessionProgress::Connecting, true, false, {}},
        {"the work failed", SessionProgress::Working, false, true, {}},
        {"an error box", SessionProgress::Working, false, false,
         [](KeyWindow&) { modal::Message(nullptr, QMessageBox::Critical, QStringLiteral("Ошибка")); }},
        {"a question", SessionProgress::Working, false, false,
         [](KeyWindow&) {
             modal::Message(nullptr, QMessageBox::Question, QStringLiteral("?"),
                            QMessageBox::Yes | QMessageBox::No);
         }},
        {"a dialog", SessionProgress::Working, false, false,
         [](KeyWindow& w) {
             QDialog dialog(&w.window);
             modal::Exec(dialog);
         }},
        {"a control hidden, the keys after it with it", SessionProgress::Working, false, false,
         [](KeyWindow& w) { w.first->hide(); }},
    };
    for (const auto& c : cases) {
        KeyWindow w;
        shown = &w;
        inTheBox.clear();
        auto play = std::make_shared<Play>();
        After(100, [&] {
            Type(*w.first, Qt::Key_Down);
            Type(*w.first, Qt::Key_D, Qt::ControlModifier);
            Type(*w.second, Qt::Key_Return);
            if (c.escape)
                Type(*w.second, Qt::Key_Escape);
            else
                play->release = true;
        });
        const std::optional<int> answer = RunAt(play, c.step, true, c.throws);
        play->release = true;
        EXPECT_EQ(answer.has_value(), !c.escape && !c.throws) << c.name;
        if (c.then)
            c.then(w);
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.log.isEmpty()) << c.name << ": " << w.log.join(u' ').toStdString();
        EXPECT_TRUE(inTheBox.isEmpty()) << c.name << ": " << inTheBox.join(u' ').toStdString();
    }
    modal::SetMessageHandler(nullptr);
    modal::SetDialogHandler(nullptr);
}

// A key that reaches a window closed already (typed at once after the key that closed it, before the
// window system moved the focus back) is typed again into the focus widget of the window the focus went
// back to.
TEST_F(RunnerTest, AKeyForAWindowClosedAlreadyGoesWhereTheFocusWentBack)
{
    KeyWindow w;
    QStringList lost;
    QWidget closed;
    auto* control = new KeyWindow::Control(QStringLiteral("closed"), lost, &closed);
    closed.show();
    closed.hide();
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    w.second->setFocus();
    auto play = std::make_shared<Play>();
    After(100, [&] {
        Type(*control, Qt::Key_Down);
        Type(*control, Qt::Key_D, Qt::ControlModifier);
        play->release = true;
    });
    EXPECT_EQ(RunAt(play, SessionProgress::Working), 42);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.log, (QStringList{"2:Down", "[Ctrl+D]"}));
    EXPECT_TRUE(lost.isEmpty());
}

// At most TypeAhead::MaxHeldPresses keys are kept during a wait: those typed beyond are dropped, the
// first ones are still typed again.
TEST_F(RunnerTest, TheKeysKeptDuringAWaitAreBounded)
{
    KeyWindow w;
    auto play = std::make_shared<Play>();
    const auto letter = [](int i) { return Qt::Key_A + i % 26; };
    After(100, [&] {
        for (int i = 0; i < TypeAhead::MaxHeldPresses + 40; ++i)
            Type(*w.first, letter(i));
        play->release = true;
    });
    EXPECT_EQ(RunAt(play, SessionProgress::Working), 42);
    QCoreApplication::processEvents();
    QStringList kept;
    for (int i = 0; i < TypeAhead::MaxHeldPresses; ++i)
        kept << QStringLiteral("1:") + QKeySequence(letter(i)).toString();
    EXPECT_EQ(w.log, kept);
}

// A key typed again may start another wait: the keys after it, and those typed during that wait, are
// typed once it has ended, in order. Or it may open a box: the keys after it are dropped.
TEST_F(RunnerTest, AKeyTypedAgainMayStartAWaitOrOpenABox)
{
    KeyWindow w;
    const auto typeAhead = [&](const std::shared_ptr<Play>& play) {
        After(100, [&w, play] {
            Type(*w.first, Qt::Key_A);
            Type(*w.first, Qt::Key_D, Qt::ControlModifier);
            Type(*w.first, Qt::Key_B);
            play->release = true;
        });
        EXPECT_EQ(RunAt(play, SessionProgress::Working), 42);
        QCoreApplication::processEvents();
    };

    QStringList whenTheSecondEnded;
    w.onShortcut = [&] {
        auto second = std::make_shared<Play>();
        After(100, [&w, second] {
            Type(*w.second, Qt::Key_X);
            second->release = true;
        });
        EXPECT_EQ(RunAt(second, SessionProgress::Working), 42);
        whenTheSecondEnded = w.log;
    };
    typeAhead(std::make_shared<Play>());
    EXPECT_EQ(whenTheSecondEnded, (QStringList{"1:A", "[Ctrl+D]"}));
    EXPECT_EQ(w.log, (QStringList{"1:A", "[Ctrl+D]", "1:B", "2:X"}));

    w.log.clear();
    int boxes = 0;
    modal::SetMessageHandler([&](const modal::MessageRequest&) {
        ++boxes;
        QCoreApplication::processEvents();
        return QMessageBox::No;
    });
    w.onShortcut = [&] { modal::Message(&w.window, QMessageBox::Question, QStringLiteral("?")); };
    typeAhead(std::make_shared<Play>());
    modal::SetMessageHandler(nullptr);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(w.log, (QStringList{"1:A", "[Ctrl+D]"}));
}

} // namespace
