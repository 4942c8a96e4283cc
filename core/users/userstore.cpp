#include "userstore.h"

#include "ansitext.h"
#include "pages.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <new>
#include <numeric>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

// A row as stored: one byte of flags, the three cells' lengths (in two bytes, of 5, 6 and 5 bits, when
// they fit, as the list's columns' sizes make them; else a byte each, or two when one is longer than 255
// bytes), where the stored key's trimmed part starts and how much follows it (only when the key
// has blanks at its ends), ISVALID (only when it is neither 0 nor 1), then the short name, the full name
// and the key as stored, one after the other.

namespace {

constexpr std::uint8_t KeyShownFlag = 1;
constexpr std::uint8_t WideFlag = 2;
constexpr std::uint8_t BlanksFlag = 4;
constexpr int IsValidShift = 3; // two bits: 0 or 1 is the value; 2: four bytes of it follow
constexpr std::uint8_t PackedFlag = 32;
constexpr std::uint32_t NoPlace = 0xFFFFFFFFu;

constexpr std::uint32_t HeadSizeOf(unsigned flags)
{
    const std::uint32_t w = (flags & WideFlag) ? 2 : 1;
    const std::uint32_t lengths = (flags & PackedFlag) ? 2 : UserStore::FieldCount * w;
    return 1 + lengths + ((flags & BlanksFlag) ? 2 * w : 0) + (((flags >> IsValidShift) & 3) == 2 ? 4 : 0);
}

constexpr std::array<std::uint8_t, 64> HeadSizes = [] {
    std::array<std::uint8_t, 64> sizes{};
    for (unsigned f = 0; f < sizes.size(); ++f)
        sizes[f] = static_cast<std::uint8_t>(HeadSizeOf(f));
    return sizes;
}();

std::uint32_t Number(const char* p, bool wide)
{
    if (!wide)
        return static_cast<unsigned char>(*p);
    std::uint16_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void PutNumber(char* p, std::uint32_t v, bool wide)
{
    if (!wide) {
        *p = static_cast<char>(v);
        return;
    }
    const auto v16 = static_cast<std::uint16_t>(v);
    std::memcpy(p, &v16, sizeof v16);
}

unsigned FlagsOf(const char* row)
{
    return static_cast<unsigned char>(*row);
}

struct Lengths
{
    std::uint32_t shortName;
    std::uint32_t fullName;
    std::uint32_t key;
};

Lengths LengthsOf(const char* row, unsigned flags)
{
    if (flags & PackedFlag) {
        std::uint16_t v = 0;
        std::memcpy(&v, row + 1, sizeof v);
        return {v & 31u, (v >> 5) & 63u, static_cast<std::uint32_t>(v >> 11)};
    }
    const bool wide = flags & WideFlag;
    const std::uint32_t w = wide ? 2 : 1;
    return {Number(row + 1, wide), Number(row + 1 + w, wide), Number(row + 1 + 2 * w, wide)};
}

// A cell of a stored row (the key trimmed).
template <int Field> QByteArrayView CellAt(const char* row)
{
    const unsigned flags = FlagsOf(row);
    const Lengths n = LengthsOf(row, flags);
    const char* text = row + HeadSizes[flags & 63];
    if constexpr (Field == UserStore::ShortName)
        return QByteArrayView(text, n.shortName);
    if constexpr (Field == UserStore::FullName)
        return QByteArrayView(text + n.shortName, n.fullName);
    const char* key = text + n.shortName + n.fullName;
    if (!(flags & BlanksFlag))
        return QByteArrayView(key, n.key);
    const bool wide = flags & WideFlag;
    const char* blanks = row + 1 + ((flags & PackedFlag) ? 2 : UserStore::FieldCount * (wide ? 2 : 1));
    const std::uint32_t lead = Number(blanks, wide);
    const std::uint32_t trail = Number(blanks + (wide ? 2 : 1), wide);
    return QByteArrayView(key + lead, n.key - lead - trail);
}

// A further cell's length (never packed), and where the further cells start.
std::uint32_t FurtherLength(const char* row, unsigned flags, int field)
{
    const bool wide = flags & WideFlag;
    return Number(row + 1 + static_cast<std::uint32_t>(field) * (wide ? 2 : 1), wide);
}

const char* FurtherCells(const char* row, unsigned flags)
{
    const Lengths n = LengthsOf(row, flags);
    return row + HeadSizes[flags & 63] + n.shortName + n.fullName + n.key;
}

QByteArrayView CellOf(const char* row, int field)
{
    switch (field) {
    case UserStore::ShortName:
        return CellAt<UserStore::ShortName>(row);
    case UserStore::FullName:
        return CellAt<UserStore::FullName>(row);
    case UserStore::Key:
        return CellAt<UserStore::Key>(row);
    default:
        break;
    }
    const unsigned flags = FlagsOf(row);
    const char* text = FurtherCells(row, flags);
    for (int f = UserStore::Key + 1; f < field; ++f)
        text += FurtherLength(row, flags, f);
    return QByteArrayView(text, FurtherLength(row, flags, field));
}

QByteArrayView StoredKeyOf(const char* row)
{
    const unsigned flags = FlagsOf(row);
    const Lengths n = LengthsOf(row, flags);
    return QByteArrayView(row + HeadSizes[flags & 63] + n.shortName + n.fullName, n.key);
}

int IsValidOf(const char* row)
{
    const unsigned flags = FlagsOf(row);
    const unsigned kind = (flags >> IsValidShift) & 3;
    if (kind != 2)
        return static_cast<int>(kind);
    std::int32_t v = 0;
    std::memcpy(&v, row + HeadSizes[flags & 63] - sizeof v, sizeof v);
    return v;
}

// How many bytes a stored row takes.
std::uint32_t RowSizeOf(const char* row)
{
    const unsigned flags = FlagsOf(row);
    const Lengths n = LengthsOf(row, flags);
    std::uint32_t size = HeadSizes[flags & 63] + n.shortName + n.fullName + n.key;
    for (int f = UserStore::Key + 1; f < UserStore::FieldCount; ++f)
        size += FurtherLength(row, flags, f);
    return size;
}

// Byte by byte as unsigned values; a prefix first. (The first eight bytes, which tell most names
// apart, are compared as one number.)
bool Before(QByteArrayView x, QByteArrayView y)
{
    std::size_t common = static_cast<std::size_t>(std::min(x.size(), y.size()));
    const char* a = x.data();
    const char* b = y.data();
    if (common >= 8) {
        std::uint64_t u = 0, v = 0;
        std::memcpy(&u, a, 8);
        std::memcpy(&v, b, 8);
        if (u != v) {
            if constexpr (std::endian::native == std::endian::little)
                return __builtin_bswap64(u) < __builtin_bswap64(v);
            else
                return u < v;
        }
        a += 8;
        b += 8;
        common -= 8;
    }
    const int c = common ? std::memcmp(a, b, common) : 0;
    return c < 0 || (c == 0 && x.size() < y.size());
}

// The ISVALID column's text.
QByteArrayView Digits(int v, char (&buffer)[16])
{
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return QByteArrayView(buffer, end - buffer);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Memory

UserStore::Chunk::Chunk(std::size_t bytes) : m_data(platform::AllocatePages(bytes)), m_size(bytes) {}

UserStore::Chunk::~Chunk()
{
    if (m_data)
        platform::FreePages(m_data, m_size);
}

// ---------------------------------------------------------------------------------------------------

UserStore::UserStore() = default;
UserStore::~UserStore() = default;
UserStore::UserStore(UserStore&&) noexcept = default;
// Assignment swaps the contents, so the source ends up with this store's former rows, whereas move
// construction leaves it empty.
UserStore& UserStore::operator=(UserStore&&) noexcept = default;

class UserStore::Walk
{
public:
    explicit Walk(const UserStore& store) : m_store(store) {}
    // The place of the next row read, or NoPlace past the last.
    std::uint32_t Next()
    {
        while (m_left == 0 && m_run < m_store.m_runs.size()) {
            m_at = m_store.m_runs[m_run].first;
            m_left = m_store.m_runs[m_run].count;
            ++m_run;
        }
        if (m_left == 0)
            return NoPlace;
        const std::uint32_t place = m_at;
        m_at += RowSizeOf(m_store.RowAt(place));
        --m_left;
        return place;
    }

private:
    const UserStore& m_store;
    std::size_t m_run = 0;
    std::uint32_t m_at = 0;
    std::uint32_t m_left = 0;
};

struct UserStore::Sharing
{
    explicit Sharing(std::shared_ptr<const UserStore> p)
        : previous(std::move(p)), blockHere(previous->m_blocks.size(), -1), walk(*previous)
    {
    }
    // The place of the previous load's row read at `j`, or NoPlace past its last row or too far back.
    std::uint32_t PlaceOf(std::size_t j)
    {
        if (j + window.size() < seen)
            return NoPlace;
        while (seen <= j) {
            const std::uint32_t place = walk.Next();
            if (place == NoPlace)
                return NoPlace;
            window[seen++ % window.size()] = place;
        }
        return window[j % window.size()];
    }

    std::shared_ptr<const UserStore> previous;
    std::vector<std::int32_t> blockHere;
    Walk walk;
    std::array<std::uint32_t, 64> window{}; // the places of the rows walked last
    std::size_t seen = 0;                   // how many rows were walked
    std::size_t next = 0;
};

void UserStore::ShareWith(std::shared_ptr<const UserStore> previous)
{
    if (!previous || previous->Empty() || previous.get() == this) {
        m_sharing.reset();
        return;
    }
    // About as many rows as before: the record list grows once.
    m_shown.reserve(previous->Size() + previous->Size() / 32 + 16);
    m_sharing = std::make_unique<Sharing>(std::move(previous));
}

void UserStore::EndLoad()
{
    m_sharing.reset();
}

void UserStore::Append(QByteArrayView storedKey, QByteArrayView shortName, QByteArrayView fullName,
                       int isValid, bool keyShown, std::span<const QByteArrayView> further)
{
    QByteArrayView cells[FieldCount] = {shortName, fullName, storedKey};
    std::size_t f = Key + 1;
    for (auto v = further.begin(); v != further.end() && f < FieldCount; ++v)
        cells[f++] = *v;
    for (QByteArrayView& cell : cells)
        cell = cell.first(std::min<qsizetype>(cell.size(), 0xFFFF));
    // The key is stored whole; its trimmed part is marked inside it.
    const QByteArrayView kept = cells[Key];
    const QByteArrayView trimmed = text::Trim(kept);
    const auto lead =
        static_cast<std::uint32_t>(trimmed.isEmpty() ? kept.size() : trimmed.data() - kept.data());
    const auto trail = static_cast<std::uint32_t>(kept.size() - lead - trimmed.size());
    bool wide = false;
    for (const QByteArrayView& cell : cells)
        wide = wide || cell.size() > 0xFF;
    const unsigned kind = isValid == 0 || isValid == 1 ? static_cast<unsigned>(isValid) : 2;
    const bool packed =
        FieldCount == 3 && !wide && cells[0].size() <= 31 && cells[1].size() <= 63 && cells[Key].size() <= 31;
    const unsigned flags = (keyShown ? KeyShownFlag : 0) | (wide ? WideFlag : 0) |
                           (lead || trail ? BlanksFlag : 0) | (kind << IsValidShift) |
                           (packed ? PackedFlag : 0);
    HeadBytes head{};
    head[0] = static_cast<char>(flags);
    const std::uint32_t w = wide ? 2 : 1;
    char* at = head.data() + 1;
    if (packed) {
        const auto v =
            static_cast<std::uint16_t>(cells[0].size() | (cells[1].size() << 5) | (cells[Key].size() << 11));
        std::memcpy(at, &v, sizeof v);
        at += sizeof v;
    } else {
        for (const QByteArrayView& cell : cells) {
            PutNumber(at, static_cast<std::uint32_t>(cell.size()), wide);
            at += w;
        }
    }
    if (flags & BlanksFlag) {
        PutNumber(at, lead, wide);
        PutNumber(at + w, trail, wide);
        at += 2 * w;
    }
    if (kind == 2) {
        const std::int32_t v = isValid;
        std::memcpy(at, &v, sizeof v);
    }
    const std::uint32_t headSize = HeadSizes[flags];
    std::uint32_t place = m_sharing ? Shared(head, headSize, cells) : NoPlace;
    if (place == NoPlace)
        place = Store(head, headSize, cells);
    m_shown.push_back(place);
    std::uint32_t size = headSize;
    for (const QByteArrayView& cell : cells)
        size += static_cast<std::uint32_t>(cell.size());
    if (!m_runs.empty() && place == m_runEnd && m_runs.back().count < 0xFFFFFFFFu)
        ++m_runs.back().count;
    else
        m_runs.push_back({place, 1});
    m_runEnd = place + size;
}

std::uint32_t UserStore::Store(const HeadBytes& head, std::uint32_t headSize,
                               const QByteArrayView (&cells)[FieldCount])
{
    std::uint32_t total = headSize;
    for (const QByteArrayView& cell : cells)
        total += static_cast<std::uint32_t>(cell.size());
    if (m_used + total > BlockSize) { // (a row of three cells of 65,535 bytes fits one block)
        if (m_blocks.size() >= MaxBlocks)
            throw std::length_error("the list's text exceeds what a store holds");
        AddBlock(std::make_shared<const Chunk>(BlockSize));
        m_ownBlock = static_cast<int>(m_blocks.size()) - 1;
        m_used = 0;
    }
    char* to = const_cast<char*>(m_blocks[m_ownBlock]->Data()) + m_used;
    std::memcpy(to, head.data(), headSize);
    to += headSize;
    for (const QByteArrayView& cell : cells) {
        if (!cell.isEmpty())
            std::memcpy(to, cell.data(), cell.size());
        to += cell.size();
    }
    const std::uint32_t place = (static_cast<std::uint32_t>(m_ownBlock) << BlockBits) | m_used;
    m_used += total;
    return place;
}

namespace {

// How far from its place in the order read an unchanged row is looked for: as many rows inserted or
// gone just before it.
constexpr std::size_t ShareReach = 8;

bool SameRow(const char* row, const char* head, std::uint32_t headSize,
             const QByteArrayView (&cells)[UserStore::FieldCount])
{
    if (std::memcmp(row, head, headSize) != 0)
        return false;
    row += headSize;
    for (const QByteArrayView& cell : cells) {
        if (!cell.isEmpty() && std::memcmp(row, cell.data(), cell.size()) != 0)
            return false;
        row += cell.size();
    }
    return true;
}

} // namespace

std::uint32_t UserStore::Shared(const HeadBytes& head, std::uint32_t headSize,
                                const QByteArrayView (&cells)[FieldCount])
{
    Sharing& s = *m_sharing;
    const UserStore& previous = *s.previous;
    // The row at the same place first, then a row further on (rows gone) or back (rows inserted).
    for (std::size_t d = 0; d <= ShareReach; ++d) {
        for (const bool ahead : {true, false}) {
            if (!ahead && (d == 0 || d > s.next))
                continue;
            const std::size_t j = ahead ? s.next + d : s.next - d;
            const std::uint32_t place = s.PlaceOf(j);
            if (place == NoPlace)
                continue;
            if (SameRow(previous.RowAt(place), head.data(), headSize, cells)) {
                s.next = j + 1;
                return Adopt(place);
            }
        }
    }
    ++s.next;
    return NoPlace;
}

std::uint32_t UserStore::Adopt(std::uint32_t place)
{
    Sharing& s = *m_sharing;
    std::int32_t& here = s.blockHere[place >> BlockBits];
    if (here < 0) {
        if (m_blocks.size() >= MaxBlocks)
            return NoPlace;
        here = static_cast<std::int32_t>(m_blocks.size());
        AddBlock(s.previous->m_blocks[place >> BlockBits]);
    }
    return (static_cast<std::uint32_t>(here) << BlockBits) | (place & (BlockSize - 1));
}

void UserStore::AddBlock(std::shared_ptr<const Chunk> block)
{
    m_base.push_back(block->Data());
    m_blocks.push_back(std::move(block));
}

QByteArrayView UserStore::StoredKey(std::size_t row) const
{
    return StoredKeyOf(Row(row));
}

QByteArrayView UserStore::Text(std::size_t row, Field field) const
{
    return CellOf(Row(row), field);
}

int UserStore::IsValid(std::size_t row) const
{
    return IsValidOf(Row(row));
}

bool UserStore::KeyShown(std::size_t row) const
{
    return FlagsOf(Row(row)) & KeyShownFlag;
}

// ---------------------------------------------------------------------------------------------------
// Sorting: through the records, with nothing beside the order but the merge's buffer.

namespace {

// Merges the sorted runs [first, middle) and [middle, last) where they are, the first run's elements
// first among equal ones, through `buffer` (room for the first run).
template <class T, class Less> void MergeRuns(T* first, T* middle, T* last, T* buffer, const Less& less)
{
    if (first == middle || middle == last || !less(*middle, *(middle - 1)))
        return; // in order already
    T* const bufferEnd = std::copy(first, middle, buffer);
    T* out = first;
    while (buffer != bufferEnd && middle != last)
        *out++ = less(*middle, *buffer) ? *middle++ : *buffer++;
    std::copy(buffer, bufferEnd, out); // (what is left of the second run is in its place)
}

// A stable merge sort of [first, first + n), through `buffer` (room for n / 2 elements).
template <class T, class Less> void MergeSort(T* first, std::size_t n, T* buffer, const Less& less)
{
    if (n <= 16) {
        for (std::size_t i = 1; i < n; ++i) {
            T item = first[i];
            std::size_t j = i;
            for (; j > 0 && less(item, first[j - 1]); --j)
                first[j] = first[j - 1];
            first[j] = item;
        }
        return;
    }
    const std::size_t half = n / 2;
    MergeSort(first, half, buffer, less);
    MergeSort(first + half, n - half, buffer, less);
    MergeRuns(first, first + half, first + n, buffer, less);
}

// Runs `work(0)` … `work(count - 1)` at once, on threads of their own and this one (here, whatever no
// thread could be made for), and waits for them all. `work` must not throw.
template <class Work> void InParallel(std::size_t count, const Work& work)
{
    std::vector<std::thread> threads;
    std::vector<std::size_t> here{0};
    for (std::size_t i = 1; i < count; ++i) {
        try {
            threads.emplace_back(work, i);
        } catch (const std::system_error&) {
            here.push_back(i);
        }
    }
    for (std::size_t i : here)
        work(i);
    for (std::thread& t : threads)
        t.join();
}

// std::stable_sort's order, the work shared out among a few threads for a long list: each sorts a piece
// of its own, and the pieces are merged in pairs, the earlier piece first among equal elements. One
// buffer, made here, serves every thread (half the elements, as std::stable_sort's own): a buffer a
// thread would stay with that thread's heap once freed, beside the list. `less` is called from several
// threads at once and must only read.
template <class T, class Less> void StableSort(std::vector<T>& items, const Less& less)
{
    constexpr std::size_t PieceRows = std::size_t(1) << 15; // below that a thread costs more than it saves
    const std::size_t n = items.size();
    const std::size_t most = std::min<std::size_t>(
        {8, std::max(1u, std::thread::hardware_concurrency()), std::max<std::size_t>(1, n / PieceRows)});
    const std::size_t pieces = std::bit_floor(most); // (so that the pieces merge in even pairs)
    if (pieces <= 1) {
        std::stable_sort(items.begin(), items.end(), less);
        return;
    }
    std::vector<std::size_t> bounds(pieces + 1);
    for (std::size_t i = 0; i <= pieces; ++i)
        bounds[i] = n * i / pieces;
    // Each task's part of the buffer, one after the other: `room(i)` elements for task i.
    std::vector<std::size_t> at;
    const auto share = [&](std::size_t tasks, const auto& room) {
        at.assign(1, 0);
        for (std::size_t i = 0; i < tasks; ++i)
            at.push_back(at.back() + room(i));
    };
    std::vector<T> buffer;
    try {
        buffer.resize(n / 2 + pieces);
    } catch (const std::bad_alloc&) {
        std::stable_sort(items.begin(), items.end(), less); // (which sorts without a buffer, more slowly)
        return;
    }
    T* const data = items.data();
    share(pieces, [&](std::size_t i) { return (bounds[i + 1] - bounds[i]) / 2; });
    InParallel(pieces, [&](std::size_t i) {
        MergeSort(data + bounds[i], bounds[i + 1] - bounds[i], buffer.data() + at[i], less);
    });
    for (std::size_t step = 2; step <= pieces; step *= 2) {
        // (A pair's first run goes to the buffer: about half the elements in all.)
        share(pieces / step, [&](std::size_t i) { return bounds[i * step + step / 2] - bounds[i * step]; });
        InParallel(pieces / step, [&](std::size_t i) {
            const std::size_t from = i * step;
            MergeRuns(data + bounds[from], data + bounds[from + step / 2], data + bounds[from + step],
                      buffer.data() + at[i], less);
        });
    }
}

template <class Store, class Sort> bool WithLess(const Store& store, const UserStore::SortKey& key, Sort sort)
{
    switch (key.by) {
    case UserStore::SortKey::IsValidText:
        return sort([&](std::uint32_t a, std::uint32_t b) {
            const int x = IsValidOf(store(a));
            const int y = IsValidOf(store(b));
            if (x >= 0 && x <= 9 && y >= 0 && y <= 9)
                return x < y;
            char bx[16], by[16];
            return Before(Digits(x, bx), Digits(y, by));
        });
    case UserStore::SortKey::KeyOrMask:
        return sort([&](std::uint32_t a, std::uint32_t b) {
            const char* x = store(a);
            const char* y = store(b);
            return Before(FlagsOf(x) & KeyShownFlag ? CellOf(x, UserStore::Key) : key.mask,
                          FlagsOf(y) & KeyShownFlag ? CellOf(y, UserStore::Key) : key.mask);
        });
    case UserStore::SortKey::Text:
        break;
    }
    switch (key.field) {
    case UserStore::ShortName:
        return sort([&](std::uint32_t a, std::uint32_t b) {
            return Before(CellAt<UserStore::ShortName>(store(a)), CellAt<UserStore::ShortName>(store(b)));
        });
    case UserStore::FullName:
        return sort([&](std::uint32_t a, std::uint32_t b) {
            return Before(CellAt<UserStore::FullName>(store(a)), CellAt<UserStore::FullName>(store(b)));
        });
    case UserStore::Key:
        return sort([&](std::uint32_t a, std::uint32_t b) {
            return Before(CellAt<UserStore::Key>(store(a)), CellAt<UserStore::Key>(store(b)));
        });
    default:
        break;
    }
    const int field = key.field;
    return sort([&](std::uint32_t a, std::uint32_t b) {
        return Before(CellOf(store(a), field), CellOf(store(b), field));
    });
}

} // namespace

namespace {

// Where the sorted cell's text is stored, its length and how far back its row starts: a comparison
// reads the text alone, as it would a key of its own. Reaching it through the row's lengths instead,
// a wait on memory for each row of a list shown in another order (its rows all over memory), doubled the
// time of a header click on a million users.
struct PlacedCell
{
    std::uint32_t text;
    std::uint16_t length;
    std::uint16_t back;
};

} // namespace

bool UserStore::SortPlaced(const SortKey& key, std::vector<std::uint32_t>& places) const
{
    if (key.by != SortKey::Text)
        return false;
    const PlaceRow at = Reader();
    std::vector<PlacedCell> cells(places.size());
    constexpr std::size_t Ahead = 16; // rows whose lengths are fetched while one is read
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i + Ahead < cells.size())
            __builtin_prefetch(at(places[i + Ahead]));
        const char* row = at(places[i]);
        const QByteArrayView cell = CellOf(row, key.field);
        const auto back = static_cast<std::uint32_t>(cell.data() - row);
        if (back > 0xFFFF) // cells of many kilobytes before it: through the rows
            return false;
        cells[i] = {places[i] + back, static_cast<std::uint16_t>(cell.size()),
                    static_cast<std::uint16_t>(back)};
    }
    StableSort(cells, [&](const PlacedCell& x, const PlacedCell& y) {
        return Before(QByteArrayView(at(x.text), x.length), QByteArrayView(at(y.text), y.length));
    });
    for (std::size_t i = 0; i < cells.size(); ++i)
        places[i] = cells[i].text - cells[i].back;
    return true;
}

std::vector<std::uint32_t> UserStore::SortedOrder(const SortKey& key) const
{
    std::vector<std::uint32_t> order = m_shown;
    if (SortPlaced(key, order))
        return order;
    WithLess(Reader(), key, [&](auto less) {
        StableSort(order, less);
        return true;
    });
    return order;
}

bool UserStore::InOrder(const SortKey& key) const
{
    return WithLess(Reader(), key, [&](auto less) {
        for (std::size_t i = 1; i < Size(); ++i)
            if (less(Place(i), Place(i - 1)))
                return false;
        return true;
    });
}

void UserStore::Sort(const SortKey& key)
{
    // A list of up to a quarter of a million rows sorts as a header click does, its cells' texts noted
    // beside their lengths (at most 3 MiB for the sort's time: at 100,000 a third less time, the comparisons
    // not reading the rows' lengths); a longer one sorts its records where they are, two bytes a row beside
    // them, which keeps a load's peak low.
    if (Size() <= PlacedSortRows && SortPlaced(key, m_shown))
        return;
    WithLess(Reader(), key, [&](auto less) {
        StableSort(m_shown, less);
        return true;
    });
}

bool UserStore::IsShownOrder(const std::vector<std::uint32_t>& order) const
{
    if (order.size() != Size())
        return false;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] != Place(i))
            return false;
    return true;
}

std::size_t UserStore::ShownAt(std::uint32_t place) const
{
    for (std::size_t i = 0; i < Size(); ++i)
        if (Place(i) == place)
            return i;
    return Size();
}

void UserStore::PutInOrder(std::vector<std::uint32_t> order)
{
    m_shown = std::move(order);
}
