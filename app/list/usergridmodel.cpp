#include "usergridmodel.h"

#include "colours.h"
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
    const int column = usercolumns::GridOf(index.column());
    if (role == Qt::DisplayRole)
        return m_grid.Cell(column, index.row() + 1);
    if (role == Qt::TextAlignmentRole && usercolumns::Of(column)->Type == usercolumns::Kind::Number)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // " blank7 " reads as "blank7": a password stored with blanks at its ends says so.
    if (role == Qt::ToolTipRole && usercolumns::Of(column)->From == usercolumns::Source::KeyOrMask) {
        const QString stored = m_grid.StoredKeyWithBlanks(index.row() + 1);
        return stored.isEmpty() ? QVariant() : texts::Format(texts::KeyWithBlanks, stored);
    }
    // Disabled users, when listed, are greyed so that they can be told apart, and say so to screen
    // readers.
    const bool disabled = m_grid.IsUserRow(index.row() + 1) && m_grid.UserIsValid(index.row() + 1) == 0;
    if (role == Qt::ForegroundRole && disabled)
        return colours::DisabledUser(QGuiApplication::palette());
    if (role == Qt::AccessibleDescriptionRole && disabled)
        return texts::Text(texts::UserDisabledState);
    return {};
}

QVariant UserGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const int column = usercolumns::GridOf(section);
    if (orientation != Qt::Horizontal || column < 0)
        return {};
    // The sorted column says so to screen readers, as its arrow does on screen.
    if (role == Qt::AccessibleDescriptionRole)
        return m_grid.SortedColumn() == column ? texts::Text(texts::SortedAscending) : QVariant();
    return role == Qt::DisplayRole ? QVariant(m_grid.Cell(column, 0)) : QVariant();
}

Qt::ItemFlags UserGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The empty list's one row holds nobody: never drawn as selected.
    return m_grid.IsUserRow(index.row() + 1) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}
