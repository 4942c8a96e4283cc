#pragma once

#include <QAbstractTableModel>

class UserGrid;

// Shows the core user grid in a view: grid row 0 is the header, grid row r is view row r - 1.
class UserGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit UserGridModel(UserGrid& grid, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    UserGrid& m_grid;
};
