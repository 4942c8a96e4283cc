#pragma once

#include "connection.h"
#include "operationrunner.h"
#include "settings.h"
#include "usersession.h"

#include <functional>
#include <memory>

// One database operation of the main window: database components of its own and a session over them,
// with the settings of the moment it began. An operation the window stops waiting for keeps them until
// it ends, and closes its connection itself.
struct SessionJob
{
    // The list order every read of the list comes in (-1: the server's), and what runs just before each
    // commit of a change (fault tests cut the connection there).
    struct Options
    {
        int SortColumn = -1;
        std::function<void()> BeforeCommit;
        // Where the changes are journaled; kept as long as the operation runs, given up or not.
        std::shared_ptr<changes::ChangeRecorder> Recorder;
        // The rows the window shows: a list read again shares the text of those it finds unchanged.
        std::shared_ptr<const UserStore> Listed;
    };

    SessionJob(const tsys& settings, const Options& options) : Settings(settings), Recorder(options.Recorder)
    {
        Session.SetProgress(&Progress);
        Session.SetBeforeCommit(options.BeforeCommit);
        Session.SortListBy(options.SortColumn);
        Session.SetRecorder(Recorder.get());
        Session.ShareRowsWith(options.Listed);
    }

    tsys Settings;
    std::shared_ptr<changes::ChangeRecorder> Recorder;
    Database IBDatabase1;
    Transaction IBTransaction1{IBDatabase1};
    Query IBQuery1{IBDatabase1};
    SessionProgress Progress;
    UserSession Session{IBDatabase1, IBQuery1, Settings};
};

// Runs `work` on a session of its own through `runner` and answers its outcome; an operation given up
// (or failed by a fault of the program) answers the outcome core gives for that. `work` must hold copies
// of what it uses: an operation given up outlives the call that started it.
template <class R>
R RunSession(OperationRunner& runner, const tsys& settings, const SessionJob::Options& options,
             std::function<R(UserSession&)> work)
{
    auto job = std::make_shared<SessionJob>(settings, options);
    std::optional<R> answer = runner.Run<R>({std::shared_ptr<const SessionProgress>(job, &job->Progress),
                                             [job] { job->Session.Stop(); }, [job] { job->Session.Abort(); },
                                             settings.DatabaseFile},
                                            [job, work = std::move(work)] { return work(job->Session); });
    if (answer)
        return std::move(*answer);
    return GivenUp(std::type_identity<R>(), runner.LastFailure(), job->Progress);
}

// The main window's database work: each operation on a session of its own with the settings of the
// moment, the list's sort and the commit hook, run and waited for by the runner.
class Operations
{
public:
    // `sortTag` is the grid's sort column (its Tag: 0 for none), read at each operation.
    Operations(OperationRunner& runner, const tsys& settings, const int& sortTag)
        : m_runner(runner), m_settings(settings), m_sortTag(sortTag)
    {
    }

    template <class R> R Await(std::function<R(UserSession&)> work)
    {
        return RunSession<R>(m_runner, m_settings,
                             {m_sortTag - 1, m_beforeCommit, m_recorder ? m_recorder() : nullptr,
                              m_listed ? m_listed() : nullptr},
                             std::move(work));
    }
    // Where each operation journals its changes (the journal of the database in use).
    void SetRecorder(std::function<std::shared_ptr<changes::ChangeRecorder>()> recorder)
    {
        m_recorder = std::move(recorder);
    }

    // The settings dialog's test of the values typed: stopped by the administrator, it says so.
    UserSession::ConnectionCheck CheckConnection(const QString& file, const QString& login,
                                                 const QString& password)
    {
        // The status panel names the database being tested, not the one in use.
        tsys tested = m_settings;
        tested.DatabaseFile = file;
        UserSession::ConnectionCheck check =
            RunSession<UserSession::ConnectionCheck>(m_runner, tested, {}, [=](UserSession& session) {
                return session.CheckConnection(file, login, password);
            });
        check.Stopped = m_runner.Stopped();
        return check;
    }

    // Which of the candidate passwords a user has or records name; nothing when the server cannot be
    // asked.
    std::optional<QStringList> TakenKeys(const QStringList& candidates)
    {
        UserSession::KeysCheck check = Await<UserSession::KeysCheck>(
            [candidates](UserSession& session) { return session.TakenKeys(candidates); });
        return check.Error ? std::nullopt : std::optional<QStringList>(check.Taken);
    }

    // The rows the window shows, read at each operation.
    void SetListedRows(std::function<std::shared_ptr<const UserStore>()> listed)
    {
        m_listed = std::move(listed);
    }

    OperationRunner& Runner() const { return m_runner; }
    // Runs just before each commit of a change (fault tests cut the connection there).
    void SetBeforeCommit(std::function<void()> hook) { m_beforeCommit = std::move(hook); }

private:
    OperationRunner& m_runner;
    const tsys& m_settings;
    const int& m_sortTag;
    std::function<void()> m_beforeCommit;
    std::function<std::shared_ptr<changes::ChangeRecorder>()> m_recorder;
    std::function<std::shared_ptr<const UserStore>()> m_listed;
};
