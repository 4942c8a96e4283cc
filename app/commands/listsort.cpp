/*
 * Orders the grid's rows and then brings the view in line with them: SortBy goes through SortRows,
 * which alone picks where the sort runs.
 */
#include "listsort.h"

#include "settings.h"
#include "sortjob.h"
#include "usergrid.h"
#include "usergridview.h"

ListSort::ListSort(UserGrid& users, UserGridView& view, OperationRunner& runner, const tsys& settings)
    : m_users(users), m_view(view), m_runner(runner), m_settings(settings)
{
}

void ListSort::SortRows(int column)
{
    // While another operation holds the runner, even a long list is sorted here, in place.
    if (m_users.RowCount() > SortOffThreadFrom && !m_runner.Busy())
        SortOffThread(m_runner, m_users, static_cast<qint16>(column), m_settings.DatabaseFile);
    else
        m_users.SortByColumn(static_cast<qint16>(column));
}

void ListSort::SortBy(int column)
{
    SortRows(column);
    m_users.SetSortedColumn(column);
    m_view.ShowSortIndicator(column);
    m_view.SetCurrentColumn(column); // type-ahead searches the sorted column
    m_view.ScrollToCurrent();
}
