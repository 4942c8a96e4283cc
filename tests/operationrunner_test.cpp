#include "modal.h"
#include "operationrunner.h"
#include "texttable.h"
#include "usersession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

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

    // Work that stands at `step` until released (or asked to stop, when `stoppable`), then answers 42.
    std::optional<int> RunAt(const std::shared_ptr<Play>& play, SessionProgress::Step step,
                             bool stoppable = true)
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
                                 [play, step] {
                                     play->progress->CurrentStep = step;
                                     while (!play->release)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                     play->ended = true;
                                     return 42;
                                 });
    }
    // Runs `act` from the wait's event loop after `ms`.
    static void After(int ms, std::function<void()> act) { QTimer::singleShot(ms, std::move(act)); }

    QLabel m_panel;
    QToolButton m_stop;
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

// While a wait runs nothing modal opens (no key would reach it), keys are dropped, and a second
// operation is a fault of the program.
TEST_F(RunnerTest, NothingStartsInsideAWait)
{
    auto play = std::make_shared<Play>();
    QLineEdit edit;
    const int refusedBefore = modal::RefusedRequests();
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    bool nested = false;
    After(200, [&] {
        answer = modal::Message(nullptr, QMessageBox::Question, QStringLiteral("?"),
                                QMessageBox::Yes | QMessageBox::No);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&edit, &key);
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
    EXPECT_TRUE(edit.text().isEmpty());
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

} // namespace
