#include "userstore.h"

#include "ansitext.h"
#include "pages.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

// ---------------------------------------------------------------------------------------------------
// Memory

UserStore::Chunk::Chunk(std::size_t bytes) : m_data(platform::AllocatePages(bytes)), m_size(bytes) {}

UserStore::Chunk::~Chunk()
{
    if (m_data)
        platform::FreePages(m_data, m_size);
}

UserStore::Record& UserStore::Records::emplace_back()
{
    if (m_size == m_chunks.size() * PerChunk)
        m_chunks.emplace_back(PerChunk * sizeof(Record));
    Record& r = Slot(m_size++);
    r = Record{};
    return r;
}

// ---------------------------------------------------------------------------------------------------
// Arena

char* UserStore::Arena::Room(std::uint32_t bytes)
{
    if (m_used + bytes > BlockSize) {
        m_blocks.emplace_back(BlockSize);
        m_used = 0;
    }
    return m_blocks.back().Data();
}

std::uint32_t UserStore::Arena::AddOne(QByteArrayView bytes, std::uint16_t& length)
{
    const auto n = static_cast<std::uint32_t>(std::min<qsizetype>(bytes.size(), 0xFFFF));
    length = static_cast<std::uint16_t>(n);
    if (n == 0)
        return 0;
    char* block = Room(n);
    const auto offset = static_cast<std::uint32_t>((m_blocks.size() - 1) << BlockBits) + m_used;
    std::memcpy(block + m_used, bytes.data(), n);
    m_used += n;
    return offset;
}

void UserStore::Arena::Add(const QByteArrayView (&values)[FieldCount],
                           std::array<std::uint32_t, FieldCount>& offsets,
                           std::array<std::uint16_t, FieldCount>& lengths)
{
    // A row's cells together, in one block: one check of the room left for the whole row.
    std::uint32_t total = 0;
    for (const QByteArrayView& v : values)
        total += static_cast<std::uint32_t>(std::min<qsizetype>(v.size(), 0xFFFF));
    if (total > BlockSize) { // cells of many kilobytes: one at a time
        for (int i = 0; i < FieldCount; ++i)
            offsets[i] = AddOne(values[i], lengths[i]);
        return;
    }
    char* block = Room(total);
    const auto base = static_cast<std::uint32_t>((m_blocks.size() - 1) << BlockBits);
    for (int i = 0; i < FieldCount; ++i) {
        lengths[i] = static_cast<std::uint16_t>(std::min<qsizetype>(values[i].size(), 0xFFFF));
        offsets[i] = base + m_used;
        if (lengths[i] > 0)
            std::memcpy(block + m_used, values[i].data(), lengths[i]);
        m_used += lengths[i];
    }
}

// ---------------------------------------------------------------------------------------------------

UserStore::UserStore() = default;
UserStore::~UserStore() = default;
UserStore::UserStore(UserStore&&) noexcept = default;
UserStore& UserStore::operator=(UserStore&&) noexcept = default;

void UserStore::Append(QByteArrayView storedKey, QByteArrayView shortName, QByteArrayView fullName,
                       int isValid, bool keyShown, std::span<const QByteArrayView> further)
{
    Record& r = m_records.emplace_back();
    // The key is stored whole; its trimmed part is marked inside it.
    QByteArrayView values[FieldCount] = {shortName, fullName, storedKey};
    std::size_t f = Key + 1;
    for (auto v = further.begin(); v != further.end() && f < FieldCount; ++v)
        values[f++] = *v;
    m_arena.Add(values, r.offset, r.length);
    const QByteArrayView kept = storedKey.first(r.length[Key]);
    const QByteArrayView trimmed = text::Trim(kept);
    r.keyLead = static_cast<std::uint16_t>(trimmed.isEmpty() ? kept.size() : trimmed.data() - kept.data());
    r.keyTrail = static_cast<std::uint16_t>(kept.size() - r.keyLead - trimmed.size());
    r.isValid = isValid;
    r.keyShown = keyShown ? 1 : 0;
}

QByteArrayView UserStore::StoredKey(std::size_t row) const
{
    const Record& r = m_records[row];
    if (r.length[Key] == 0)
        return {};
    return QByteArrayView(m_arena.At(r.offset[Key]), r.length[Key]);
}

QByteArrayView UserStore::Text(std::size_t row, Field field) const
{
    const Record& r = m_records[row];
    if (field == Key)
        return StoredKey(row).sliced(r.keyLead, r.length[Key] - r.keyLead - r.keyTrail);
    if (r.length[field] == 0)
        return {};
    return QByteArrayView(m_arena.At(r.offset[field]), r.length[field]);
}

namespace {

// Byte by byte as unsigned values; a prefix first.
bool Before(const char* x, std::uint32_t xSize, const char* y, std::uint32_t ySize)
{
    const std::uint32_t common = std::min(xSize, ySize);
    const int c = common ? std::memcmp(x, y, common) : 0;
    return c < 0 || (c == 0 && xSize < ySize);
}

} // namespace

std::vector<std::uint32_t> UserStore::SortedOrder(Field field) const
{
    // Where each row's text starts, and its length, in two lists beside the order: a list of a
    // million users sorts with sixteen bytes a row beside it, not the twenty-two of views of the text,
    // and as fast (reaching the text through the records takes twice as long).
    const std::size_t n = Size();
    std::vector<const char*> starts(n);
    std::vector<std::uint16_t> lengths(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Record& r = m_records[i];
        const std::uint16_t lead = field == Key ? r.keyLead : 0;
        const std::uint16_t trail = field == Key ? r.keyTrail : 0;
        lengths[i] = static_cast<std::uint16_t>(r.length[field] - lead - trail);
        starts[i] = lengths[i] ? m_arena.At(r.offset[field]) + lead : nullptr;
    }
    return OrderBy([&](std::uint32_t a, std::uint32_t b) {
        return Before(starts[a], lengths[a], starts[b], lengths[b]);
    });
}

std::vector<std::uint32_t> UserStore::SortedOrder(const std::vector<QByteArrayView>& keys) const
{
    return OrderBy([&](std::uint32_t a, std::uint32_t b) {
        return Before(keys[a].data(), static_cast<std::uint32_t>(keys[a].size()), keys[b].data(),
                      static_cast<std::uint32_t>(keys[b].size()));
    });
}

template <class Less> std::vector<std::uint32_t> UserStore::OrderBy(Less less) const
{
    std::vector<std::uint32_t> order(Size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), less);
    return order;
}

void UserStore::Permute(const std::vector<std::uint32_t>& order)
{
    // Row i takes the record that was at order[i]: follow each cycle of that permutation, moving the
    // small records in place.
    const std::size_t n = order.size();
    std::vector<bool> placed(n, false);
    for (std::size_t start = 0; start < n; ++start) {
        if (placed[start] || order[start] == start)
            continue;
        const Record held = m_records[start];
        std::size_t at = start;
        for (;;) {
            placed[at] = true;
            const std::size_t from = order[at];
            if (from == start) {
                m_records[at] = held;
                break;
            }
            m_records[at] = m_records[from];
            at = from;
        }
    }
}
