#include "operationrunner.h"

#include "modal.h"
#include "programlog.h"
#include "termination.h"
#include "texttable.h"
#include "usersession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QLabel>
#include <QPromise>
#include <QScrollBar>
#include <QThreadPool>

#include <atomic>
#include <stdexcept>

namespace {

// How long an operation runs before the wait cursor shows, and how often the status panel follows it.
constexpr int WaitCursorDelayMs = 300;
constexpr int BusyTickMs = 100;

// While the window waits for the database, input to it is held off: clicks are dropped but for the
// stop button and the scroll bars, no shortcut fires, and Escape stops the wait (it is never kept).
// Other keys go on to the type-ahead, which keeps them for the wait's end. The window still moves,
// resizes, repaints and scrolls.
class InputHold : public QObject
{
public:
    InputHold(QAbstractButton* stopButton, std::function<void()> stop)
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
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Escape)
                return false;
            if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
                m_stop();
            return true;
        }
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
    QPointer<QAbstractButton> m_stopButton;
    std::function<void()> m_stop;
};

// Runs `work` on the pool; the future finishes once the work, and what it held, is gone. `faulted` is
// set when the work threw: the operations answer their failures, so that is a fault of the program.
QFuture<void> Start(std::function<void()> work, std::shared_ptr<std::atomic<bool>> faulted)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    OperationRunner::Pool().start([promise, faulted, work = std::move(work)]() mutable {
        try {
            work();
        } catch (const std::exception& e) {
            qCCritical(lcProgram) << "database operation failed:" << e.what();
            *faulted = true;
        } catch (...) {
            qCCritical(lcProgram) << "database operation failed";
            *faulted = true;
        }
        work = nullptr; // its connection and components go before the wait hears of the end
        promise->finish();
    });
    return future;
}

} // namespace

// The operation waited for.
struct OperationRunner::WaitState
{
    Watch Watched;
    QEventLoop Loop;
    QFutureWatcher<void> Watcher;
    std::optional<Failure> Reason; // why the runner stopped waiting, when it did
    QElapsedTimer SinceStart;
    QElapsedTimer SinceAnswer; // since the server last answered
    unsigned Beats = 0;
    bool CursorShown = false;
    bool StatusShown = false;
    QString PanelText;
    QString PanelTip;
    std::unique_ptr<InputHold> Hold;
    QElapsedTimer SinceFinish; // valid once the window closes
    int GraceMs = 0;
};

OperationRunner::OperationRunner(QLabel& panel, QAbstractButton& stopButton, QObject* parent)
    : QObject(parent), m_panel(&panel), m_stopButton(&stopButton)
{
    m_tick.setInterval(BusyTickMs);
    connect(&m_tick, &QTimer::timeout, this, &OperationRunner::Tick);
    connect(m_stopButton, &QAbstractButton::clicked, this, &OperationRunner::Stop);
    m_stopButton->hide();
}

OperationRunner::~OperationRunner()
{
    if (m_wait) // (a runner destroyed inside its own wait would leave the hold in place)
        GiveUp(texts::Text(texts::ConnectStopped));
}

QThreadPool& OperationRunner::Pool()
{
    // Never destroyed: an attach given up on a silent server may hold its thread until the process
    // ends, and a pool waits for its threads when it goes.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(256); // given-up attaches keep theirs; new work must not queue behind them
        return p;
    }();
    return *pool;
}

bool OperationRunner::WaitForAll(int milliseconds)
{
    // (When it answers true, the pool's threads have been joined.)
    return Pool().waitForDone(milliseconds);
}

bool OperationRunner::Wait(Watch watch, std::function<void()> work)
{
    if (m_wait)
        throw std::logic_error("a database operation was started while another was waited for");
    m_givenUp = m_stopped = false;
    m_failure = {};
    if (m_finishing) { // nothing new starts while the window closes
        m_givenUp = true;
        m_failure = Failure::Plain(texts::Text(texts::ConnectStopped));
        return false;
    }
    auto faulted = std::make_shared<std::atomic<bool>>(false);
    WaitState wait;
    wait.Watched = std::move(watch);
    connect(&wait.Watcher, &QFutureWatcherBase::finished, &wait.Loop, &QEventLoop::quit);
    wait.Watcher.setFuture(Start(std::move(work), faulted));
    m_wait = &wait;
    Begin();
    if (!wait.Watcher.isFinished())
        wait.Loop.exec();
    End(!wait.Reason && !*faulted);
    if (wait.Reason) {
        m_givenUp = true;
        m_failure = *wait.Reason;
        return false;
    }
    if (*faulted) {
        m_failure = Failure::Plain(texts::Text(texts::ProgramFault));
        return false;
    }
    return true;
}

void OperationRunner::Begin()
{
    WaitState& wait = *m_wait;
    wait.SinceStart.start();
    wait.SinceAnswer.start();
    wait.Beats = wait.Watched.Progress->Beats;
    m_typeAhead.WaitBegins();
    wait.Hold = std::make_unique<InputHold>(m_stopButton, [this] { Stop(); });
    qApp->installEventFilter(wait.Hold.get()); // (asked before the type-ahead)
    modal::SetHeld(true);
    m_tick.start();
    emit BusyChanged(true);
}

void OperationRunner::End(bool answered)
{
    WaitState& wait = *m_wait;
    m_tick.stop();
    qApp->removeEventFilter(wait.Hold.get());
    m_typeAhead.WaitEnded(answered && !m_finishing);
    modal::SetHeld(false);
    if (wait.CursorShown)
        QApplication::restoreOverrideCursor();
    if (m_stopButton)
        m_stopButton->hide();
    if (wait.StatusShown && m_panel) {
        m_panel->setText(wait.PanelText);
        m_panel->setToolTip(wait.PanelTip);
    }
    m_wait = nullptr;
    emit BusyChanged(false);
}

void OperationRunner::Tick()
{
    if (!m_wait)
        return;
    WaitState& wait = *m_wait;
    const SessionProgress& progress = *wait.Watched.Progress;
    const int step = progress.CurrentStep;
    // The client library takes SIGTERM and SIGINT for itself inside an attach, and gives them back only
    // when the attach returns, which on a silent server may be never: they are taken back from here.
    termination::Reclaim();
    if (!wait.CursorShown && wait.SinceStart.elapsed() >= WaitCursorDelayMs) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        wait.CursorShown = true;
    }
    // What is going on, where the database's name or the failure stood.
    if (m_panel) {
        if (!wait.StatusShown) {
            wait.PanelText = m_panel->text();
            wait.PanelTip = m_panel->toolTip();
            wait.StatusShown = true;
        }
        const QString text = step == SessionProgress::Loading ? texts::LoadingCount(progress.Rows.load())
                             : step == SessionProgress::Working
                                 ? texts::Text(texts::BusyWorking)
                                 : texts::Format(texts::BusyConnecting, wait.Watched.Target);
        m_panel->setText(text);
        m_panel->setToolTip(text);
    }
    if (m_stopButton) {
        m_stopButton->setEnabled(step != SessionProgress::Working);
        m_stopButton->show();
    }
    if (m_finishing && (step != SessionProgress::Working || wait.SinceFinish.elapsed() >= wait.GraceMs)) {
        GiveUp(texts::Text(texts::ConnectStopped));
        return;
    }
    // A server that has stopped answering is given up after a while, even if nobody stops it.
    const unsigned beats = progress.Beats;
    if (beats != wait.Beats) {
        wait.Beats = beats;
        wait.SinceAnswer.restart();
    } else if (wait.SinceAnswer.elapsed() >= SilenceLimitMs) {
        GiveUp(texts::ServerSilentFor(SilenceLimitMs / 1000), true);
    }
}

void OperationRunner::Stop()
{
    if (!m_wait)
        return;
    const int step = m_wait->Watched.Progress->CurrentStep;
    if (step == SessionProgress::Working)
        return; // a command's statements run to their end
    m_stopped = true;
    GiveUp(texts::Text(step == SessionProgress::Loading ? texts::LoadStopped : texts::ConnectStopped));
}

void OperationRunner::Finish(int graceMs)
{
    m_finishing = true;
    m_typeAhead.Drop();
    if (!m_wait)
        return;
    m_wait->SinceFinish.start();
    m_wait->GraceMs = graceMs;
    if (m_wait->Watched.Progress->CurrentStep != SessionProgress::Working)
        GiveUp(texts::Text(texts::ConnectStopped));
}

void OperationRunner::GiveUp(const QString& why, bool sayIfSent)
{
    if (!m_wait || m_wait->Reason)
        return;
    // The operation ends on its own: a load is cancelled on the server, an attach that answers is
    // closed at once, a command does not commit; whatever it answers is thrown away.
    if (m_wait->Watched.Stop)
        m_wait->Watched.Stop();
    // Asked to stop first: a commit not sent by now is never sent. (One known to have kept its change
    // is said so by the outcome.)
    const SessionProgress& progress = *m_wait->Watched.Progress;
    const bool uncertain = sayIfSent && progress.CommitSent && !progress.Committed;
    if (m_wait->Watched.Abort) {
        // A load whose server has stopped sending rows does not hear the stop: its connection is cut
        // once the silence limit has passed again, so that its thread and attachment end.
        QTimer::singleShot(SilenceLimitMs, qApp,
                           [done = m_wait->Watcher.future(), abort = m_wait->Watched.Abort] {
                               if (!done.isFinished())
                                   abort();
                           });
    }
    m_wait->Reason = Failure::Plain(uncertain ? why + u' ' + texts::Text(texts::ChangeUncertain) : why);
    m_wait->Loop.quit();
}
