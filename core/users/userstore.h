#pragma once

#include <QByteArrayView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

// The rows of one list load, in the database's own form: each row a few bytes of lengths and flags
// followed by its Windows-1251 text, in blocks of pages, and a record of four bytes per row saying where
// it lies. The enabled flag is kept as the number read, the key exactly as stored (blanks and CHAR
// padding included) with its trimmed part marked. A load may share the text of the rows it finds
// unchanged with the load before it (the grid holds both until the new one is shown): such a row points
// into the older load's block, which lives as long as a row points into it. Growing never moves what is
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

    std::size_t Size() const { return m_shown.size(); }
    bool Empty() const { return Size() == 0; }

    // The rows a load compares its rows with, before its first Append: a row byte-equal to one of
    // `previous` at about the same place in the order read (a few rows inserted or gone before it
    // allowed for) keeps that row's text instead of a copy. Reads only what `previous` read, never its
    // order, so that the list shown may be sorted meanwhile.
    void ShareWith(std::shared_ptr<const UserStore> previous);

    // Adds a user: the key as stored, the names already trimmed, ISVALID as read (NULL as 0), and whether
    // the password column shows the key (else the mask), then the further fields (the first after Key first).
    // Text cells are kept up to 65,535 bytes each.
    void Append(QByteArrayView storedKey, QByteArrayView shortName, QByteArrayView fullName, int isValid,
                bool keyShown, std::span<const QByteArrayView> further = {});
    // Ends a load: the rows of the store shared with are let go (their blocks stay while used).
    void EndLoad();

    QByteArrayView Text(std::size_t row, Field field) const;
    QByteArrayView StoredKey(std::size_t row) const;
    int IsValid(std::size_t row) const;
    bool KeyShown(std::size_t row) const;

    // What the rows sort by: a text field, the ISVALID column's decimal text, or the password column
    // (the trimmed key where it is shown, else `mask`).
    struct SortKey
    {
        enum By
        {
            Text,
            IsValidText,
            KeyOrMask
        } by = Text;
        Field field = ShortName;
        QByteArrayView mask;
    };
    // The order that puts the rows ascending by `key`, compared byte by byte as unsigned values, a prefix
    // first; rows with equal keys keep their order. The order names each row by where it is stored (its
    // place), for PutInOrder: the sort compares through the places themselves, one step from the text.
    std::vector<std::uint32_t> SortedOrder(const SortKey& key) const;
    // Whether the rows are in that order already; and the same sort done where they are.
    bool InOrder(const SortKey& key) const;
    void Sort(const SortKey& key);
    // Whether an order SortedOrder found is the one shown; and puts the rows in it.
    bool IsShownOrder(const std::vector<std::uint32_t>& order) const;
    void PutInOrder(std::vector<std::uint32_t> order);
    // Where the row shown at `row` is stored, and where the row stored at `place` is shown (Size()
    // when none is).
    std::uint32_t Place(std::size_t row) const { return m_shown[row]; }
    std::size_t ShownAt(std::uint32_t place) const;

private:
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

    // A row's place: the block's index in this store's list of blocks, then the offset inside it.
    static constexpr std::uint32_t BlockBits = 18;
    static constexpr std::uint32_t BlockSize = 1u << BlockBits;
    static constexpr std::uint32_t MaxBlocks = 1u << (32 - BlockBits);
    // A row's lengths and flags, at most: a flag byte, two bytes a cell, the key's blanks, ISVALID.
    using HeadBytes = std::array<char, 1 + 2 * FieldCount + 4 + 4>;

    // The rows in the order read, as runs of rows stored one after the other: a load's own rows make a
    // run a block, and the rows it shares with the previous load as many as that load's made. (A walk
    // through them is all a load read again needs of this one's order.)
    struct Run
    {
        std::uint32_t first;
        std::uint32_t count;
    };
    class Walk;

    const char* RowAt(std::uint32_t place) const
    {
        return m_base[place >> BlockBits] + (place & (BlockSize - 1));
    }
    // The row stored at a place, for the sort: the blocks' memory hoisted out of the comparisons.
    struct PlaceRow
    {
        const char* const* base;
        const char* operator()(std::uint32_t place) const
        {
            return base[place >> BlockBits] + (place & (BlockSize - 1));
        }
    };
    PlaceRow Reader() const { return {m_base.data()}; }
    // Sorts `places` by a text field, each cell's text noted beside its length first; false (nothing
    // changed) for another key or a row with kilobytes of cells before the sorted one.
    bool SortPlaced(const SortKey& key, std::vector<std::uint32_t>& places) const;
    static constexpr std::size_t PlacedSortRows = 1u << 18;
    void AddBlock(std::shared_ptr<const Chunk> block);
    // The row shown at `row`.
    const char* Row(std::size_t row) const { return RowAt(Place(row)); }
    std::uint32_t Shared(const HeadBytes& head, std::uint32_t headSize,
                         const QByteArrayView (&cells)[FieldCount]);
    std::uint32_t Adopt(std::uint32_t place);
    std::uint32_t Store(const HeadBytes& head, std::uint32_t headSize,
                        const QByteArrayView (&cells)[FieldCount]);

    // The blocks the rows lie in (some a previous load's), and how much of the last own one is used.
    std::vector<std::shared_ptr<const Chunk>> m_blocks;
    std::vector<const char*> m_base; // each block's memory
    std::uint32_t m_used = BlockSize;
    int m_ownBlock = -1;
    std::vector<Run> m_runs;
    std::uint32_t m_runEnd = 0; // the place just past the last run's last row
    // Where the rows shown are stored, in the order shown (as read until sorted): a record of four bytes.
    std::vector<std::uint32_t> m_shown;

    // While a load shares with an older one: that load, where its blocks lie here (or -1), where in its
    // order read the next row is looked for, and the places of the rows about there.
    struct Sharing;
    std::unique_ptr<Sharing> m_sharing;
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
