#include "usergridmodel.h"

#include "texttable.h"
#include "usergrid.h"

#include <QGuiApplication>
#include <QPalette>

UserGridModel::UserGridModel(UserGrid& grid, QObject* parent) : QAbstractTableModel(parent), m_grid(grid)
{
    connect(&grid, &UserGrid::ContentAboutToChange, this, &UserGridModel::beginResetModel);
    connect(&grid, &UserGrid::ContentChanged, this, &UserGridModel::endResetModel);
    connect(&grid, &UserGrid::HeaderChanged, this,
            [this](int column) { emit headerDataChanged(Qt::Horizontal, column, column); });
}

int UserGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_grid.RowCount() - 1;
}

int UserGridModel::columnCount(const QModelIndex& parent) const
{
    // Only the columns shown: the ISVALID and key columns are not offered to views, nor through them to
    // screen readers and other accessibility clients, which would read every password.
    return parent.isValid() ? 0 : VisibleColumns;
}

QVariant UserGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return m_grid.Cell(index.column(), index.row() + 1);
    // " blank7 " reads as "blank7": a password stored with blanks at its ends says so.
    if (role == Qt::ToolTipRole && index.column() == UserGrid::Password) {
        const QString stored = m_grid.StoredKeyWithBlanks(index.row() + 1);
        return stored.isEmpty() ? QVariant() : texts::Format(texts::KeyWithBlanks, stored);
    }
    // Disabled users, when listed, are greyed so that they can be told apart.
    if (role == Qt::ForegroundRole && m_grid.IsUserRow(index.row() + 1) &&
        m_grid.UserIsValid(index.row() + 1) == 0)
        return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    return {};
}

QVariant UserGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= UserGrid::ColumnCount)
        return {};
    return m_grid.Cell(section, 0);
}

Qt::ItemFlags UserGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The empty list's one row holds nobody: never drawn as selected.
    return m_grid.IsUserRow(index.row() + 1) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}
