#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <deque>

// The user grid: five text columns, a fixed header row 0 and at least one data row (all empty when
// there are no users), the current row and the remembered sort column. The window's view shows it;
// the commands and the user dialog's checks read it.
class UserGrid : public QObject
{
    Q_OBJECT
public:
    enum Column
    {
        ShortName = 0,
        FullName = 1,
        Password = 2,
        Status = 3,
        Key = 4,
        ColumnCount = 5
    };
    using Row = std::array<QString, ColumnCount>;

    static const QString Mask; // what the password column shows while passwords are hidden

    explicit UserGrid(QObject* parent = nullptr);

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // Rows are added empty or cut from the end; never fewer than 2. The current row stays inside.
    void SetRowCount(int count);
    const QString& Cell(int column, int row) const { return m_rows[row][column]; }
    void SetCell(int column, int row, const QString& value);
    // Adds a filled row at the end without a notification per row (see BulkChange).
    void AppendRow(Row&& row) { m_rows.push_back(std::move(row)); }
    Row& RowAt(int row) { return m_rows[row]; }

    // True for a row that holds a user: an empty list has one row with no status.
    bool IsUserRow(int row) const { return row > 0 && row < RowCount() && !m_rows[row][Status].isEmpty(); }
    // The first row whose key is `key`, or -1.
    int FindKey(const QString& key) const;

    // The current row: the selected user. Row 0 is the header, so it is 1 or more while data rows exist.
    int CurrentRow() const { return m_current; }
    void SetCurrentRow(int row);

    // The sort column: 0 when the list was never sorted, else the column last sorted by plus 1.
    int Tag = 0;

    // How many characters the database holds in the short name, full name and key columns, as the
    // last load's result description gave them; 0 while unknown.
    int Capacity(int column) const { return column >= 0 && column < ColumnCount ? m_capacity[column] : 0; }
    void SetCapacity(int column, int characters) { m_capacity[column] = characters; }

    // Sorts the data rows ascending by `column` on the Windows-1251 bytes of its cells, keeping equal
    // rows in their order and the current user current. Does nothing for a column outside 0..4.
    void SortByColumn(int column);

    // Groups many changes into one notification (nested groups make one).
    class BulkChange
    {
    public:
        explicit BulkChange(UserGrid& grid) : m_grid(grid)
        {
            if (m_grid.m_bulkDepth++ == 0)
                emit m_grid.ContentAboutToChange();
        }
        ~BulkChange()
        {
            if (--m_grid.m_bulkDepth == 0)
                emit m_grid.ContentChanged();
        }
        BulkChange(const BulkChange&) = delete;
        BulkChange& operator=(const BulkChange&) = delete;

    private:
        UserGrid& m_grid;
    };

signals:
    void ContentAboutToChange();
    void ContentChanged();
    void CellChanged(int column, int row);
    void CurrentRowChanged(int row);

private:
    // A deque: growing it never copies the rows already read, so loading a long list needs no
    // second buffer of it.
    std::deque<Row> m_rows;
    int m_current = 1;
    int m_bulkDepth = 0;
    std::array<int, ColumnCount> m_capacity{};
};
