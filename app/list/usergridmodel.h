#pragma once

#include "usercolumns.h"

#include <QAbstractTableModel>

class UserGrid;

// Shows the core user grid in a view: grid row 0 is the header, grid row r is view row r - 1.
class UserGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The columns the table of columns shows (short name, full name and the password column, the key or
    // the mask): section s is grid column usercolumns::GridOf(s).
    static constexpr int VisibleColumns = usercolumns::ShownCount();

    explicit UserGridModel(UserGrid& grid, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The grid row an index of this model stands for (0, the header, for none), and back.
    static int GridRow(const QModelIndex& index) { return index.isValid() ? index.row() + 1 : 0; }
    QModelIndex IndexOfGridRow(int row, int column = 0) const { return index(row - 1, column); }

private:
    UserGrid& m_grid;
};
