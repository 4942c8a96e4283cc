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
    };

    SessionJob(const tsys& settings, const Options& options) : Settings(settings)
    {
        Session.SetProgress(&Progress);
        Session.SetBeforeCommit(options.BeforeCommit);
        Session.SortListBy(options.SortColumn);
    }

    tsys Settings;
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
