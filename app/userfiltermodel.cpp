#include "userfiltermodel.h"

#include "usergrid.h"

UserFilterModel::UserFilterModel(const UserGrid& grid, QObject* parent) : QSortFilterProxyModel(parent), m_grid(grid)
{
}

void UserFilterModel::SetFilter(const UserFilter& filter)
{
    m_filter = filter;
    invalidateFilter();
}

bool UserFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    // The empty list's one row is no user: it shows only while no filter is on.
    return m_filter.Empty() || m_filter.Matches(m_grid, sourceRow + 1);
}
