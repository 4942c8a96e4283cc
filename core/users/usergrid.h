#pragma once

#include "user.h"
#include "usercolumns.h"
#include "userstore.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The user grid: five columns (and whatever further ones the table of columns, usercolumns.h, has), a
// fixed header row 0 and at least one data row (all empty when there
// are no users), the current row and the remembered sort column. The window's view shows it; the
// commands and the user dialog's checks read it. Its rows are those of the last load (see UserStore);
// a cell becomes a QString only when something asks for it (the view draws a screenful).
class UserGrid : public QObject
{
    Q_OBJECT
public:
    // The grid's column numbers; what each column is and shows is its row in usercolumns::Columns.
    enum Column
    {
        ShortName = usercolumns::ShortName,
        FullName = usercolumns::FullName,
        Password = usercolumns::Password, // the key while passwords are shown, else the mask
        IsValid = usercolumns::IsValid,   // ISVALID in decimal
        Key = usercolumns::Key,
        ColumnCount = usercolumns::ColumnCount
    };

    static const QString Mask; // what the password column shows while passwords are hidden

    explicit UserGrid(QObject* parent = nullptr);
    ~UserGrid() override;

    int RowCount() const { return 1 + (m_rows->Empty() ? 1 : static_cast<int>(m_rows->Size())); }

    // Row 0 holds the headers.
    QString Cell(int column, int row) const;
    // The Windows-1251 bytes of a data cell of a text column (short name, full name, password, key and
    // the further columns the store keeps), valid until the grid next changes; empty for the ISVALID
    // column.
    QByteArrayView CellBytes(int column, int row) const;
    void SetHeader(int column, const QString& text);

    // True for a row that holds a user: an empty list has one row with no user.
    bool IsUserRow(int row) const { return row > 0 && row <= static_cast<int>(m_rows->Size()); }
    // The user of a row, as listed; empty values for a row without a user.
    ListedUser User(int row) const;
    // ISVALID of a row's user (0 for a row without one).
    int UserIsValid(int row) const { return IsUserRow(row) ? m_rows->IsValid(row - 1) : 0; }
    // The key as stored, for a row whose password column shows the key without the blanks stored at its
    // ends ("blank7" for " blank7 "); empty otherwise, and always while the column masks it.
    QString StoredKeyWithBlanks(int row) const;
    // The first user row whose key (trimmed, as shown) is `key`, or -1.
    int FindKey(const QString& key) const;
    // The first user row whose key is stored exactly as `storedKey`, or -1.
    int FindStoredKey(QByteArrayView storedKey) const;

    // Takes a load's rows and column sizes. A complete load makes its target row current and is sorted
    // by the remembered column; the rows of a load cut short by a failure are shown as read, with the
    // current row kept (inside the grid).
    void Apply(LoadedUsers&& load, bool complete);

    // The current row: the selected user. Row 0 is the header, so it is 1 or more while data rows exist.
    int CurrentRow() const { return m_current; }
    void SetCurrentRow(int row);

    // The sort column: 0 when the list was never sorted, else the column last sorted by plus 1 (kept so
    // in data.ini too). Everything else counts the columns from 0: SortedColumn() is -1 for none.
    int Tag = 0;
    int SortedColumn() const { return Tag - 1; }
    void SetSortedColumn(int column) { Tag = column + 1; }

    // How many characters the database holds in a column the store keeps as text (short name, full name,
    // key, further text columns), as the last load's result description gave them; 0 while unknown.
    int Capacity(int column) const;

    // Sorts the data rows ascending by `column` on the Windows-1251 bytes of its cells, keeping equal
    // rows in their order and the current user current. Does nothing for a column outside the grid.
    void SortByColumn(int column);

    // The same sort in two halves, so that a large list's order is found off the window's thread while
    // the grid is shown: the task holds the rows it reads (a load taken meanwhile replaces the grid's
    // rows, never changes them) and may run on any thread; TakeOrder puts the grid's rows in the order
    // found, as SortByColumn would, and does nothing (false) when they are no longer those sorted.
    struct SortTask
    {
        std::shared_ptr<const UserStore> Rows;
        int Column = -1;
        std::vector<std::uint32_t> Order() const;
    };
    SortTask SortBy(int column) const;
    bool TakeOrder(const SortTask& task, std::vector<std::uint32_t> order);
    // The rows shown, for a load to share the text of the unchanged ones (see UserStore::ShareWith).
    std::shared_ptr<const UserStore> Rows() const { return m_rows; }

    // Hands the rows over, as a load that the grid would take back unchanged; the grid is left empty.
    LoadedUsers Release();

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
    void HeaderChanged(int column);
    void CurrentRowChanged(int row);

private:
    // The stored field behind a text column, or -1.
    static int FieldOf(int column);
    // True when the password column shows every row's key.
    static bool ShowsKeys(const UserStore& rows);
    // What a sort by a column of the grid sorts by.
    static UserStore::SortKey KeyOf(const UserStore& rows, int column);
    // The current user, as the place of its row (none while no user is current); and that user's row made
    // current again after a sort.
    std::optional<std::uint32_t> CurrentUser() const;
    void FollowCurrent(std::optional<std::uint32_t> user);

    std::array<QString, ColumnCount> m_headers;
    std::shared_ptr<UserStore> m_rows; // never null
    std::array<int, UserStore::FieldCount> m_capacity{};
    int m_current = 1;
    int m_bulkDepth = 0;
};

// Sorts a complete load by `column` (a column of the grid) as a grid sorts its rows, its target row
// following its user, so that a large list is sorted where it is read, off the window's thread; the grid
// that takes it does not sort it again.
void SortLoad(LoadedUsers& load, int column);
