#pragma once

#include <QByteArrayView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// The rows of one list load, in the database's own form: Windows-1251 bytes in an arena of blocks,
// with a small fixed record per row. The enabled flag is kept as the number read, the key exactly as
// stored (blanks and CHAR padding included) with its trimmed part marked. Growing never moves what is
// already stored; a store is freed in a few pieces.
class UserStore
{
public:
    enum Field
    {
        ShortName,
        FullName,
        Key, // trimmed
        // Further text fields, each a column's (usercolumns::Column::Field), go here.
        FieldCount
    };

    UserStore();
    ~UserStore();
    UserStore(UserStore&&) noexcept;
    UserStore& operator=(UserStore&&) noexcept;
    UserStore(const UserStore&) = delete;
    UserStore& operator=(const UserStore&) = delete;

    std::size_t Size() const { return m_records.size(); }
    bool Empty() const { return Size() == 0; }

    // Adds a user: the key as stored, the names already trimmed, ISVALID as read (NULL as 0), and whether
    // the password column shows the key (else the mask), then the further fields (the first after Key first).
    // Text cells are kept up to 65,535 bytes each.
    void Append(QByteArrayView storedKey, QByteArrayView shortName, QByteArrayView fullName, int isValid,
                bool keyShown, std::span<const QByteArrayView> further = {});

    QByteArrayView Text(std::size_t row, Field field) const;
    QByteArrayView StoredKey(std::size_t row) const;
    int IsValid(std::size_t row) const { return m_records[row].isValid; }
    bool KeyShown(std::size_t row) const { return m_records[row].keyShown != 0; }

    // The order that puts the rows ascending by a text field (or by other keys, one per row), compared
    // byte by byte as unsigned values, a prefix first; rows with equal keys keep their order. Row i of
    // the sorted list is row order[i] of this one.
    std::vector<std::uint32_t> SortedOrder(Field field) const;
    std::vector<std::uint32_t> SortedOrder(const std::vector<QByteArrayView>& keys) const;
    // Puts the rows in that order.
    void Permute(const std::vector<std::uint32_t>& order);

private:
    struct Record
    {
        std::array<std::uint32_t, FieldCount> offset{};
        std::array<std::uint16_t, FieldCount> length{};
        // How far the stored key reaches beyond its trimmed part, before and after it.
        std::uint16_t keyLead = 0;
        std::uint16_t keyTrail = 0;
        std::int32_t isValid = 0;
        std::uint8_t keyShown = 0;
    };

    // Memory with its pages mapped at once: one call in place of a page fault per page, which in a
    // virtual machine costs more than reading the row into it.
    class Chunk
    {
    public:
        explicit Chunk(std::size_t bytes);
        ~Chunk();
        Chunk(Chunk&& other) noexcept : m_data(std::exchange(other.m_data, nullptr)), m_size(other.m_size) {}
        Chunk& operator=(Chunk&&) = delete;
        Chunk(const Chunk&) = delete;
        char* Data() const { return m_data; }

    private:
        char* m_data;
        std::size_t m_size;
    };

    // The records, in chunks: growing never copies the records already read.
    class Records
    {
    public:
        static constexpr std::size_t PerChunk = 4096;
        Records() = default;
        Records(Records&& other) noexcept
            : m_chunks(std::move(other.m_chunks)), m_size(std::exchange(other.m_size, 0))
        {
        }
        Records& operator=(Records&& other) noexcept
        {
            std::swap(m_chunks, other.m_chunks);
            std::swap(m_size, other.m_size);
            return *this;
        }
        std::size_t size() const { return m_size; }
        Record& operator[](std::size_t i) { return Slot(i); }
        const Record& operator[](std::size_t i) const { return const_cast<Records*>(this)->Slot(i); }
        Record& emplace_back();

    private:
        Record& Slot(std::size_t i)
        {
            return reinterpret_cast<Record*>(m_chunks[i / PerChunk].Data())[i % PerChunk];
        }
        std::vector<Chunk> m_chunks;
        std::size_t m_size = 0;
    };

    // Text blocks; a cell never spans two.
    class Arena
    {
    public:
        static constexpr std::uint32_t BlockBits = 18;
        static constexpr std::uint32_t BlockSize = 1u << BlockBits;
        Arena() = default;
        Arena(Arena&& other) noexcept
            : m_blocks(std::move(other.m_blocks)), m_used(std::exchange(other.m_used, BlockSize))
        {
        }
        Arena& operator=(Arena&& other) noexcept
        {
            std::swap(m_blocks, other.m_blocks);
            std::swap(m_used, other.m_used);
            return *this;
        }
        // Stores a row's cells (each cut to 65,535 bytes) and answers where; together in one block
        // when they fit one.
        void Add(const QByteArrayView (&values)[FieldCount], std::array<std::uint32_t, FieldCount>& offsets,
                 std::array<std::uint16_t, FieldCount>& lengths);
        const char* At(std::uint32_t offset) const
        {
            return m_blocks[offset >> BlockBits].Data() + (offset & (BlockSize - 1));
        }

    private:
        std::uint32_t AddOne(QByteArrayView bytes, std::uint16_t& length);
        char* Room(std::uint32_t bytes);
        std::vector<Chunk> m_blocks;
        std::uint32_t m_used = BlockSize;
    };

    template <class Less> std::vector<std::uint32_t> OrderBy(Less less) const;

    Records m_records;
    Arena m_arena;
};

// What one list load read: the rows, each text column's size as the statement's description gave it
// (0 while unknown), and the row to make current (1 is the first user).
struct LoadedUsers
{
    UserStore Rows;
    std::array<int, UserStore::FieldCount> Capacity{};
    int Target = 1;
    int SortedBy = -1; // the column the rows are sorted by already, or -1
};
