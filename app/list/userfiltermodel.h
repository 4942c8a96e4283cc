#pragma once

#include "userfilter.h"

#include <QSortFilterProxyModel>

class UserGrid;

// The find bar's filter, between the grid's model and the view: the view shows the users the filter
// passes, in the grid's order; the view maps its rows back to the grid's, so the commands act on the
// user shown as selected.
class UserFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    UserFilterModel(const UserGrid& grid, QObject* parent = nullptr);

    void SetFilter(const UserFilter& filter);
    bool Filtering() const { return !m_filter.Empty(); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    const UserGrid& m_grid;
    UserFilter m_filter;
};
