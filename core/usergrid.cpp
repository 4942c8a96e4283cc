/*
 * Holds the user list in memory as the database's bytes and converts a cell to text when it is
 * asked for. Small records, kept in chunks, have an offset and a length for each stored cell; the
 * text lies in an arena of blocks that grows until Clear drops it whole. Row 0 is the header and
 * data row r is record r - 1; one record remains, blank, when there are no users. Views of stored
 * cells point into the arena, so they must not outlive a Clear. Sorting moves the records and
 * leaves the text in place.
 */
#include "usergrid.h"

#include "text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>

#include <sys/mman.h>

const QString UserGrid::Mask = QStringLiteral("*********");

namespace {

// The same text as Mask, in bytes. The two have to change together, since Store recognises a
// masked password by these bytes.
constexpr QByteArrayView MaskBytes("*********");

} // namespace

// ---------------------------------------------------------------------------------------------------
// Memory

UserGrid::Chunk::Chunk(std::size_t bytes) : m_size(bytes)
{
#ifdef MAP_POPULATE
    // MAP_POPULATE brings the pages in now, in one call, rather than by a fault at the first touch
    // of each.
    void* p =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    m_data = static_cast<char*>(p); // zeroed
#else
    // The parentheses zero the memory, to match the mapping above.
    m_data = new char[bytes]();
#endif
}

UserGrid::Chunk::~Chunk()
{
    if (!m_data)
        return;
#ifdef MAP_POPULATE
    ::munmap(m_data, m_size);
#else
    delete[] m_data;
#endif
}

void UserGrid::Records::emplace_back()
{
    // The size has reached what the chunks hold. Adding a chunk leaves the records already stored
    // where they are.
    if (m_size == m_chunks.size() * PerChunk)
        m_chunks.emplace_back(PerChunk * sizeof(Record));
    Slot(m_size++) = Record{};
}

void UserGrid::Records::resize(std::size_t n)
{
    while (m_size < n)
        emplace_back();
    m_size = n;
    // Rounds up: with 1000 records a chunk, 1001 records keep two chunks and 1000 keep one.
    while (m_chunks.size() > (n + PerChunk - 1) / PerChunk)
        m_chunks.pop_back();
}

void UserGrid::Records::clear()
{
    m_chunks.clear();
    m_size = 0;
}

// ---------------------------------------------------------------------------------------------------
// Arena

char* UserGrid::Arena::NewBlock()
{
    m_blocks.emplace_back(BlockSize);
    m_used = 0;
    return m_blocks.back().Data();
}

void UserGrid::Arena::Add(const QByteArrayView (&values)[Stored], std::array<std::uint32_t, Stored>& offsets,
                          std::array<std::uint16_t, Stored>& lengths)
{
    // A row's cells together, in one block: one check of the room left for the whole row.
    std::uint32_t total = 0;
    // Lengths are held in 16 bits, so a value is cut at 65535 bytes.
    for (const QByteArrayView& v : values)
        total += static_cast<std::uint32_t>(std::min<qsizetype>(v.size(), 0xFFFF));
    if (total > BlockSize) { // cells of many kilobytes: one at a time
        for (int i = 0; i < Stored; ++i)
            offsets[i] = Add(values[i], lengths[i]);
        return;
    }
    char* block = m_used + total > BlockSize ? NewBlock() : m_blocks.back().Data();
    // Taken after NewBlock may have added a block, as an offset is the block's number above
    // BlockBits plus the place in it: byte 100 of the third block is (2 << BlockBits) + 100.
    const auto base = static_cast<std::uint32_t>((m_blocks.size() - 1) << BlockBits);
    for (int i = 0; i < Stored; ++i) {
        lengths[i] = static_cast<std::uint16_t>(std::min<qsizetype>(values[i].size(), 0xFFFF));
        offsets[i] = base + m_used;
        if (lengths[i] > 0)
            std::memcpy(block + m_used, values[i].data(), lengths[i]);
        m_used += lengths[i];
    }
}

std::uint32_t UserGrid::Arena::Add(QByteArrayView bytes, std::uint16_t& length)
{
    const auto n = static_cast<std::uint32_t>(std::min<qsizetype>(bytes.size(), 0xFFFF));
    length = static_cast<std::uint16_t>(n);
    // Nothing is stored for an empty cell: Bytes sees the length 0 and does not use the offset.
    if (n == 0)
        return 0;
    char* block = m_used + n > BlockSize ? NewBlock() : m_blocks.back().Data();
    const auto offset = static_cast<std::uint32_t>((m_blocks.size() - 1) << BlockBits) + m_used;
    std::memcpy(block + m_used, bytes.data(), n);
    m_used += n;
    return offset;
}

void UserGrid::Arena::Clear()
{
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    // With no blocks left, a position at the end makes the next text ask for a new one.
    m_used = BlockSize;
}

// ---------------------------------------------------------------------------------------------------

UserGrid::UserGrid(QObject* parent) : QObject(parent)
{
    m_rows.emplace_back();
}

UserGrid::~UserGrid() = default;

// The indexes follow the order of the values in AppendUser, so both must change together. Password
// has no text of its own and gives -1.
int UserGrid::StoredIndex(int column)
{
    switch (column) {
    case ShortName:
        return 0;
    case FullName:
        return 1;
    case Status:
        return 2;
    case Key:
        return 3;
    default:
        return -1;
    }
}

QByteArrayView UserGrid::Bytes(const Record& r, int column) const
{
    // A shown password is read from Key, so it is kept once and follows a change of the key.
    if (column == Password)
        return r.password == Record::Shown    ? Bytes(r, Key)
               : r.password == Record::Masked ? MaskBytes
                                              : QByteArrayView();
    const int i = StoredIndex(column);
    if (i < 0 || r.length[i] == 0)
        return {};
    return QByteArrayView(m_arena.At(r.offset[i]), r.length[i]);
}

void UserGrid::Store(Record& r, int column, QByteArrayView bytes)
{
    if (column == Password) {
        // Only the way the password appears is kept: text other than the mask means shown, and
        // that text itself is dropped.
        r.password = bytes == MaskBytes ? Record::Masked
                     : bytes.isEmpty()  ? Record::NoPassword
                                        : Record::Shown;
        return;
    }
    const int i = StoredIndex(column);
    // The new bytes are appended; the old ones stay in the arena until Clear.
    if (i >= 0)
        r.offset[i] = m_arena.Add(bytes, r.length[i]);
}

void UserGrid::SetRowCount(int count)
{
    // The header counts as a row, so 5 gives 4 records, and a count below 2 still leaves one.
    m_rows.resize(static_cast<size_t>(std::max(count, 2) - 1));
    if (m_current >= RowCount())
        m_current = RowCount() - 1;
}

QString UserGrid::Cell(int column, int row) const
{
    if (column < 0 || column >= ColumnCount)
        return {};
    if (row == 0)
        return m_headers[column];
    if (column == Password && m_rows[row - 1].password == Record::Masked)
        return Mask;
    return text::FromAnsi(CellBytes(column, row));
}

QByteArrayView UserGrid::CellBytes(int column, int row) const
{
    if (row <= 0 || row >= RowCount())
        return {};
    return Bytes(m_rows[row - 1], column);
}

void UserGrid::SetCell(int column, int row, const QString& value)
{
    if (column < 0 || column >= ColumnCount)
        return;
    if (row == 0)
        m_headers[column] = value;
    else
        Store(m_rows[row - 1], column, text::ToAnsi(value));
    emit CellChanged(column, row);
}

UserGrid::Row UserGrid::RowTexts(int row) const
{
    Row texts;
    for (int c = 0; c < ColumnCount; ++c)
        texts[c] = Cell(c, row);
    return texts;
}

// Takes back what RowTexts gave, a masked password included. 'row' must be an existing data row,
// as it is not checked here, and CellChanged is not emitted.
void UserGrid::SetRow(int row, const Row& texts)
{
    Record& r = m_rows[row - 1];
    r = Record{};
    for (int c = 0; c < ColumnCount; ++c)
        Store(r, c, text::ToAnsi(texts[c]));
}

void UserGrid::Clear()
{
    // The previous load's text goes in one piece, before the next is read.
    m_rows.clear();
    m_arena.Clear();
    m_rows.emplace_back();
    if (m_current >= RowCount())
        m_current = RowCount() - 1;
}

void UserGrid::AppendUser(QByteArrayView key, QByteArrayView shortName, QByteArrayView fullName, int status,
                          bool showPassword)
{
    if (m_rows.size() > 1 || IsUserRow(1)) // else the load's first user takes the empty row
        m_rows.emplace_back();
    Record& r = m_rows.back();
    r = Record{};
    // Room for the longest int, -2147483648: 11 characters and the closing zero.
    char digits[12];
    const int n = status == 0 || status == 1 ? (digits[0] = char('0' + status), 1)
                                             : std::snprintf(digits, sizeof digits, "%i", status);
    const QByteArrayView values[Stored] = {shortName, fullName, QByteArrayView(digits, n), key};
    m_arena.Add(values, r.offset, r.length);
    r.password = showPassword ? Record::Shown : Record::Masked;
}

// AppendUser writes at least one digit of status, even for 0, so an empty status marks a row that
// holds no user.
bool UserGrid::IsUserRow(int row) const
{
    return row > 0 && row < RowCount() && m_rows[row - 1].length[StoredIndex(Status)] > 0;
}

int UserGrid::FindKey(const QString& key) const
{
    bool lossless = false;
    const QByteArray bytes = text::ToAnsi(key, &lossless);
    if (!lossless) // no key in the database can hold it
        return -1;
    // The IsUserRow test keeps an empty key from matching the blank row.
    for (int i = 1; i < RowCount(); ++i)
        if (IsUserRow(i) && CellBytes(Key, i) == bytes)
            return i;
    return -1;
}

// A row out of range, or already current, is ignored without a signal; row 0 is accepted.
void UserGrid::SetCurrentRow(int row)
{
    if (row < 0 || row >= RowCount() || row == m_current)
        return;
    m_current = row;
    emit CurrentRowChanged(row);
}

void UserGrid::SortByColumn(int column)
{
    if (column < 0 || column >= ColumnCount)
        return;
    const int n = RowCount() - 1; // data rows 1..n
    // Records are about to move, so the current user is remembered by key rather than by row
    // number.
    const QByteArray currentKey = CellBytes(Key, m_current).toByteArray();
    struct Span
    {
        const char* data;
        size_t size;
    };
    std::vector<Span> keys(static_cast<size_t>(n));
    bool allEqual = true;
    for (int i = 0; i < n; ++i) {
        const QByteArrayView b = Bytes(m_rows[i], column);
        keys[i] = {b.data(), static_cast<size_t>(b.size())};
        allEqual = allEqual && b == QByteArrayView(keys[0].data, qsizetype(keys[0].size));
    }
    // (All equal, as a masked password column is: nothing would move.)
    if (!allEqual) {
        std::vector<int> order(static_cast<size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        // Compares unsigned bytes, a text before a longer one that begins with it, so status 10
        // comes before 2. Equal cells keep their earlier order. An empty cell may have a null
        // pointer, which memcmp must not be given.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const Span& x = keys[a];
            const Span& y = keys[b];
            const size_t common = std::min(x.size, y.size);
            const int c = common ? std::memcmp(x.data, y.data, common) : 0;
            return c < 0 || (c == 0 && x.size < y.size);
        });
        // Data row i takes the record that was at order[i]: follow each cycle of that permutation,
        // moving the small records in place.
        BulkChange change(*this);
        std::vector<bool> placed(static_cast<size_t>(n), false);
        for (int start = 0; start < n; ++start) {
            if (placed[start] || order[start] == start)
                continue;
            // With order {2, 0, 1}: record 0 is held, row 0 takes record 2, row 2 takes record 1,
            // and row 1, whose source is the start, takes the held one. Without the held copy,
            // record 0 would be lost at the first move.
            const Record held = m_rows[start];
            int at = start;
            for (;;) {
                placed[at] = true;
                const int from = order[at];
                if (from == start) {
                    m_rows[at] = held;
                    break;
                }
                m_rows[at] = m_rows[from];
                at = from;
            }
        }
    }
    // The first row with the remembered key becomes current, and the signal goes out only when its
    // number differs.
    for (int i = 1; i < RowCount(); ++i)
        if (CellBytes(Key, i) == currentKey) {
            if (i != m_current) {
                m_current = i;
                emit CurrentRowChanged(i);
            }
            break;
        }
}
