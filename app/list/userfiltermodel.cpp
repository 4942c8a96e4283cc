#include "userfiltermodel.h"

#include "usergrid.h"

UserFilterModel::UserFilterModel(const UserGrid& grid, QObject* parent)
    : QSortFilterProxyModel(parent), m_grid(grid)
{
}

void UserFilterModel::SetFilter(const UserFilter& filter)
{
    // The same filter passes the same rows: a list read again is followed already (telling the view
    // again costs a list of a million users tens of milliseconds).
    if (filter == m_filter)
        return;
    // A reset, not an invalidated filter: telling the view of tens of thousands of rows gone or back
    // one range at a time took most of a second for a list of 100,000.
    beginResetModel();
    m_filter = filter;
    endResetModel();
}

bool UserFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    // The empty list's one row is no user: it shows only while no filter is on.
    return m_filter.Empty() || m_filter.Matches(m_grid, sourceRow + 1);
}
