#pragma once

#include "errors.h"
#include "typeahead.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QThreadPool;
struct SessionProgress;

// Runs the window's database work on a thread of the program's pool and waits for it in the event
// loop: the window repaints and moves, but it starts nothing meanwhile. While an operation runs the
// runner is busy (BusyChanged tells whoever disables the commands), clicks are dropped (but for the
// stop button and the scroll bars), Escape stops the wait, other keys are kept and typed again once the
// window has taken the outcome (the `TypeAhead`), no modal box or dialog may open, and the status
// panel says what goes on. A wait ends when the work answers, or is given up: when
// the administrator stops it, when the server has been silent for SilenceLimitMs, or when the window
// closes. Work given up is left to end on its own thread, its connection cut if it has not ended within
// the silence limit; what it answers then is thrown away.
class OperationRunner : public QObject
{
    Q_OBJECT
public:
    // What the runner sees of an operation under way, and how it asks it to stop.
    struct Watch
    {
        // What the work tells of itself (its step, the server's answers); shared with the work.
        std::shared_ptr<const SessionProgress> Progress;
        // Asks the work to stop what can be stopped; called on the window's thread.
        std::function<void()> Stop;
        // Cuts the work's connection at once, for work given up that has not ended by the silence
        // limit (a server that stopped sending cannot be asked to stop); called on the window's thread.
        std::function<void()> Abort;
        // The database it connects to, for the status panel.
        QString Target;
    };

    // `panel` says what goes on while the runner waits (its text and tooltip are put back after);
    // `stopButton` is shown while a wait can be stopped.
    OperationRunner(QLabel& panel, QAbstractButton& stopButton, QObject* parent = nullptr);
    ~OperationRunner() override;

    // How long a server may stay silent in the middle of an operation before the wait is given up.
    int SilenceLimitMs = 30000;

    bool Busy() const { return m_wait != nullptr; }
    // Whether the last wait was given up, and whether because the administrator asked.
    bool GivenUp() const { return m_givenUp; }
    bool Stopped() const { return m_stopped; }
    // Why the last wait ended without an answer: given up, or a fault of the program in the work.
    const Failure& LastFailure() const { return m_failure; }

    // Runs `work` on a thread of the pool and waits for its answer; nothing when the wait was given up
    // or the work failed in a way it does not answer (LastFailure says which). Must not be called while
    // busy (std::logic_error). Refused at once, as given up, once the runner is finishing.
    template <class R> std::optional<R> Run(Watch watch, std::function<R()> work)
    {
        auto answer = std::make_shared<std::optional<R>>();
        if (!Wait(std::move(watch), [answer, work = std::move(work)] { *answer = work(); }))
            return std::nullopt;
        return std::move(*answer);
    }

    // Escape or the stop button: an attach or a list load is given up; a command's statements and
    // commit are not interrupted.
    void Stop();
    // Ends the wait under way and refuses new work from now on (the window closes): a command's
    // statements are given `graceMs` to end, anything else is given up at once.
    void Finish(int graceMs);
    bool Finishing() const { return m_finishing; }

    // The pool the work runs on. Waits up to `milliseconds` for every operation, given up ones
    // included, to end and for their threads to be gone: true when none is left.
    static QThreadPool& Pool();
    static bool WaitForAll(int milliseconds);

signals:
    void BusyChanged(bool busy);

private:
    struct WaitState;
    // Runs `work` and waits: false when given up, or when `work` threw (a fault of the program).
    bool Wait(Watch watch, std::function<void()> work);
    void Begin();
    // `answered`: the work answered, and the keys typed meanwhile are typed again.
    void End(bool answered);
    void Tick();
    // Gives the wait up for `why`; `sayIfSent`: a command whose commit had gone may have changed the
    // database, and `why` says so.
    void GiveUp(const QString& why, bool sayIfSent = false);

    QPointer<QLabel> m_panel;
    QPointer<QAbstractButton> m_stopButton;
    WaitState* m_wait = nullptr;
    TypeAhead m_typeAhead;
    QTimer m_tick;
    bool m_givenUp = false;
    bool m_stopped = false;
    bool m_finishing = false;
    Failure m_failure;
};
