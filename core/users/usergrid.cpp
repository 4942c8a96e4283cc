/*
 * Presents a UserStore as a grid: data row r is the store's shown row r - 1, and row 0 holds the
 * headers kept here. Loads and sorts change the rows inside a BulkChange, so listeners hear once
 * before and once after. A sort runs in place through SortByColumn, or as SortBy, Order and
 * TakeOrder, where the task shares the store and Apply puts a new one in its place. Either way the
 * current user is noted as a storage place before the rows move and looked up again afterwards.
 */
#include "usergrid.h"

#include "ansitext.h"
#include "pages.h"

#include <QByteArray>

#include <algorithm>
#include <optional>

#include <vector>

const QString UserGrid::Mask = QStringLiteral("*********");

namespace {

// Must stay equal to Mask: Cell returns that one, while searching and sorting use these bytes.
constexpr QByteArrayView MaskBytes("*********");

} // namespace

UserGrid::UserGrid(QObject* parent) : QObject(parent), m_rows(std::make_shared<UserStore>()) {}

UserGrid::~UserGrid() = default;

// The password column gives -1 too, even while it shows keys, since its source is not a plain
// field; CellBytes and KeyOf therefore handle it before asking here, and its Capacity is 0.
int UserGrid::FieldOf(int column)
{
    const usercolumns::Column* c = usercolumns::Of(column);
    return c && c->From == usercolumns::Source::Field ? c->Field : -1;
}

QByteArrayView UserGrid::CellBytes(int column, int row) const
{
    if (!IsUserRow(row))
        return {};
    const std::size_t i = static_cast<std::size_t>(row - 1);
    const usercolumns::Column* c = usercolumns::Of(column);
    if (c && c->From == usercolumns::Source::KeyOrMask)
        return m_rows->KeyShown(i) ? m_rows->Text(i, UserStore::Key) : MaskBytes;
    const int field = FieldOf(column);
    return field < 0 ? QByteArrayView() : m_rows->Text(i, static_cast<UserStore::Field>(field));
}

QString UserGrid::Cell(int column, int row) const
{
    if (column < 0 || column >= ColumnCount)
        return {};
    if (row == 0)
        return m_headers[column];
    if (!IsUserRow(row))
        return {};
    const usercolumns::Source from = usercolumns::Of(column)->From;
    if (from == usercolumns::Source::Flag)
        return QString::number(m_rows->IsValid(static_cast<std::size_t>(row - 1)));
    if (from == usercolumns::Source::KeyOrMask && !m_rows->KeyShown(static_cast<std::size_t>(row - 1)))
        return Mask;
    return text::FromAnsi(CellBytes(column, row));
}

void UserGrid::SetHeader(int column, const QString& text)
{
    if (column < 0 || column >= ColumnCount)
        return;
    m_headers[column] = text;
    emit HeaderChanged(column);
}

// The key is copied out of the store, blanks included, so the result outlives a later load; the
// names come trimmed through Cell.
ListedUser UserGrid::User(int row) const
{
    if (!IsUserRow(row))
        return {};
    const std::size_t i = static_cast<std::size_t>(row - 1);
    return {m_rows->StoredKey(i).toByteArray(), Cell(ShortName, row), Cell(FullName, row),
            m_rows->IsValid(i)};
}

QString UserGrid::StoredKeyWithBlanks(int row) const
{
    if (!IsUserRow(row) || !m_rows->KeyShown(static_cast<std::size_t>(row - 1)))
        return {};
    const QByteArrayView stored = m_rows->StoredKey(static_cast<std::size_t>(row - 1));
    // Trimming can only shorten, so equal sizes mean no blanks: " blank7 " has 8 bytes against 6
    // and is returned, "blank7" gives an empty string.
    return stored.size() == CellBytes(Key, row).size() ? QString() : text::FromAnsi(stored);
}

int UserGrid::FindKey(const QString& key) const
{
    bool lossless = false;
    const QByteArray bytes = text::ToAnsi(key, &lossless);
    if (!lossless) // no key in the database can hold it
        return -1;
    // An empty list still has a row 1, whose cells read as empty; without IsUserRow an empty key
    // would be found there.
    for (int i = 1; i < RowCount(); ++i)
        if (IsUserRow(i) && CellBytes(Key, i) == bytes)
            return i;
    return -1;
}

int UserGrid::FindStoredKey(QByteArrayView storedKey) const
{
    for (std::size_t i = 0; i < m_rows->Size(); ++i)
        if (m_rows->StoredKey(i) == storedKey)
            return static_cast<int>(i) + 1;
    return -1;
}

int UserGrid::Capacity(int column) const
{
    const int field = FieldOf(column);
    return field < 0 ? 0 : m_capacity[field];
}

void UserGrid::Apply(LoadedUsers&& load, bool complete)
{
    {
        BulkChange change(*this);
        load.Rows.EndLoad();
        m_rows = std::make_shared<UserStore>(std::move(load.Rows)); // (a sort under way keeps its own)
        m_capacity = load.Capacity;
        // The target becomes current before the sort below, so the sort follows that user. An
        // empty list counts one data row, which keeps the clamp's upper bound at 1 or more; target
        // 9 with 5 users gives row 5.
        const int current = complete ? load.Target : m_current;
        // (The view follows the current row when the model is reset.)
        m_current = std::clamp(current, 1, RowCount() - 1);
        // A load that SortLoad already sorted by this column is not sorted again. The sort's own
        // BulkChange nests in this one and adds no notification.
        if (complete && SortedColumn() >= 0 && load.SortedBy != SortedColumn())
            SortByColumn(SortedColumn());
    }
    // The previous rows are gone (but what the new ones share of them): what the allocator keeps of
    // them and of the sort goes back to the system.
    platform::ReturnFreeMemory();
}

void UserGrid::SetCurrentRow(int row)
{
    if (row < 0 || row >= RowCount() || row == m_current)
        return;
    m_current = row;
    emit CurrentRowChanged(row);
}

// Does not remember the column; that is SetSortedColumn's part.
void UserGrid::SortByColumn(int column)
{
    if (column < 0 || column >= ColumnCount)
        return;
    // The rows sort where they are: nothing beside them but the merge's buffer. (Nothing moves, as in a
    // masked password column: the view is not told.)
    const UserStore::SortKey key = KeyOf(*m_rows, column);
    if (m_rows->InOrder(key))
        return;
    // Taken before the sort, because m_current is a row number and would name another user once
    // the rows have moved.
    const std::optional<std::uint32_t> current = CurrentUser();
    {
        BulkChange change(*this);
        m_rows->Sort(key);
    }
    FollowCurrent(current);
}

UserGrid::SortTask UserGrid::SortBy(int column) const
{
    return {m_rows, column};
}

bool UserGrid::TakeOrder(const SortTask& task, std::vector<std::uint32_t> order)
{
    // The same store object is required, not equal contents. The size test also turns away the
    // empty order that Order gives for a column outside the grid.
    if (task.Rows != m_rows || order.size() != m_rows->Size())
        return false; // the rows sorted are no longer those shown
    if (m_rows->IsShownOrder(order))
        return true;
    const std::optional<std::uint32_t> current = CurrentUser();
    {
        BulkChange change(*this);
        m_rows->PutInOrder(std::move(order));
    }
    FollowCurrent(current);
    return true;
}

// Reads nothing but the task's own shared rows, never the grid, which is what lets it run off the
// window's thread.
std::vector<std::uint32_t> UserGrid::SortTask::Order() const
{
    if (!Rows || Column < 0 || Column >= ColumnCount)
        return {};
    return Rows->SortedOrder(KeyOf(*Rows, Column));
}

std::optional<std::uint32_t> UserGrid::CurrentUser() const
{
    // The current user is followed by where its row is stored, never found again by its key.
    if (!IsUserRow(m_current))
        return std::nullopt;
    return m_rows->Place(static_cast<std::size_t>(m_current - 1));
}

// Call it after the rows have moved. A user whose place is now shown at index 2 gets row 3; if
// that already is the current row, no signal goes out.
void UserGrid::FollowCurrent(std::optional<std::uint32_t> user)
{
    if (!user)
        return;
    const std::size_t shown = m_rows->ShownAt(*user);
    if (shown >= m_rows->Size())
        return;
    if (const int row = static_cast<int>(shown) + 1; row != m_current) {
        m_current = row;
        emit CurrentRowChanged(row);
    }
}

// The column must be inside the grid, as the result of Of is used unchecked; callers test it
// first. With every key shown, the password column sorts exactly as the key column does; a single
// masked row switches to the choice of key or mask.
UserStore::SortKey UserGrid::KeyOf(const UserStore& rows, int column)
{
    const usercolumns::Source from = usercolumns::Of(column)->From;
    if (from == usercolumns::Source::Flag) // the ISVALID column's text, which the store keeps as a number
        return {UserStore::SortKey::IsValidText, UserStore::ShortName, {}};
    if (from == usercolumns::Source::KeyOrMask && !ShowsKeys(rows))
        return {UserStore::SortKey::KeyOrMask, UserStore::Key, MaskBytes}; // masked rows sort by the mask
    return {UserStore::SortKey::Text,
            from == usercolumns::Source::KeyOrMask ? UserStore::Key
                                                   : static_cast<UserStore::Field>(FieldOf(column)),
            {}};
}

bool UserGrid::ShowsKeys(const UserStore& rows)
{
    for (std::size_t i = 0; i < rows.Size(); ++i)
        if (!rows.KeyShown(i))
            return false;
    return true;
}

LoadedUsers UserGrid::Release()
{
    BulkChange change(*this);
    LoadedUsers out;
    out.Rows = std::move(*m_rows);
    // The old store has been moved from, so a fresh one takes its place and m_rows stays non-null.
    // Headers and the remembered sort column are kept.
    m_rows = std::make_shared<UserStore>();
    out.Capacity = m_capacity;
    out.Target = m_current;
    m_current = 1;
    return out;
}

// Borrows a temporary grid that nobody listens to. The column is set before Apply, which sorts by
// it, and SortedBy after Release, whose result overwrites the whole load.
void SortLoad(LoadedUsers& load, int column)
{
    UserGrid grid;
    grid.SetSortedColumn(column);
    grid.Apply(std::move(load), true);
    load = grid.Release();
    load.SortedBy = column;
}
