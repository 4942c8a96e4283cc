#pragma once

#include "operationrunner.h"
#include "usergrid.h"
#include "usersession.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A list this long is sorted by a click on its header off the window's thread, as a load is sorted
// where it is read; a shorter one sorts in less time than a wait would take to show.
constexpr int SortOffThreadFrom = 20000;

// Sorts `grid` by `column` as UserGrid::SortByColumn does, the order found on a thread of the runner's
// pool while the window waits in its event loop (it repaints and moves; it starts nothing) and then
// put into the grid, the current user kept current. The wait is one of a command's statements: Escape
// does not give it up. False when the runner refused or gave up the wait: the grid is then unchanged.
inline bool SortOffThread(OperationRunner& runner, UserGrid& grid, int column, const QString& target)
{
    const UserGrid::SortTask task = grid.SortBy(column);
    auto progress = std::make_shared<SessionProgress>();
    progress->CurrentStep = SessionProgress::Working;
    std::optional<std::vector<std::uint32_t>> order =
        runner.Run<std::vector<std::uint32_t>>({progress, {}, {}, target}, [task] { return task.Order(); });
    return order && grid.TakeOrder(task, std::move(*order));
}
