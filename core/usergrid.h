#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The user grid: five text columns, a fixed header row 0 and at least one data row (all empty when
// there are no users), the current row and the remembered sort column. The window's view shows it;
// the commands and the user dialog's checks read it.
//
// The data rows keep their text in the database's own form, Windows-1251 bytes, in one arena per load
// with a small fixed record per row; a cell becomes a QString only when something asks for it (the view
// draws a screenful). The password column is not stored: it shows the key or the mask.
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
    ~UserGrid() override;

    int RowCount() const { return 1 + static_cast<int>(m_rows.size()); }
    // Rows are added empty or cut from the end; never fewer than 2. The current row stays inside.
    void SetRowCount(int count);

    // Row 0 holds the headers. A cell of the password column reads as the key or as the mask.
    QString Cell(int column, int row) const;
    // The Windows-1251 bytes of a data cell (of the password column: the key or the mask), valid until
    // the grid next changes.
    QByteArrayView CellBytes(int column, int row) const;
    void SetCell(int column, int row, const QString& value);
    Row RowTexts(int row) const;
    // The password column's text only says whether the key is shown: anything but the mask shows it.
    void SetRow(int row, const Row& texts);

    // A load: Clear leaves one empty data row and frees the previous load's text at once; each
    // AppendUser fills that row first, then adds one. Values are the database's bytes, trimmed.
    void Clear();
    void AppendUser(QByteArrayView key, QByteArrayView shortName, QByteArrayView fullName, int status,
                    bool showPassword);

    // True for a row that holds a user: an empty list has one row with no status.
    bool IsUserRow(int row) const;
    // The first user row whose key is `key`, or -1.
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
    // The stored columns of a record, in this order.
    static constexpr int Stored = 4;
    static int StoredIndex(int column);

    struct Record
    {
        std::array<std::uint32_t, Stored> offset{};
        std::array<std::uint16_t, Stored> length{};
        enum : std::uint8_t
        {
            NoPassword, // an empty row
            Shown,      // the key
            Masked,     // the mask
        } password = NoPassword;
    };

    // Memory for a load, with its pages mapped at once: one call in place of a page fault per page,
    // which in a virtual machine costs more than reading the row into it.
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

    // The rows' records, in chunks: growing never copies the records already read.
    class Records
    {
    public:
        static constexpr std::size_t PerChunk = 4096;
        std::size_t size() const { return m_size; }
        Record& operator[](std::size_t i) { return Slot(i); }
        const Record& operator[](std::size_t i) const { return const_cast<Records*>(this)->Slot(i); }
        Record& back() { return Slot(m_size - 1); }
        void emplace_back();
        void resize(std::size_t n);
        void clear();

    private:
        Record& Slot(std::size_t i)
        {
            return reinterpret_cast<Record*>(m_chunks[i / PerChunk].Data())[i % PerChunk];
        }
        std::vector<Chunk> m_chunks;
        std::size_t m_size = 0;
    };

    // Text blocks of a load; a cell never spans two. Growing never moves text already stored.
    class Arena
    {
    public:
        static constexpr std::uint32_t BlockBits = 18;
        static constexpr std::uint32_t BlockSize = 1u << BlockBits;
        // Stores `bytes` (cut to 65,535) and answers where.
        std::uint32_t Add(QByteArrayView bytes, std::uint16_t& length);
        // Stores a row's cells in one go (each cut to 65,535 bytes, more than a Firebird VARCHAR holds).
        void Add(const QByteArrayView (&values)[Stored], std::array<std::uint32_t, Stored>& offsets,
                 std::array<std::uint16_t, Stored>& lengths);
        const char* At(std::uint32_t offset) const
        {
            return m_blocks[offset >> BlockBits].Data() + (offset & (BlockSize - 1));
        }
        void Clear();

    private:
        char* NewBlock();
        std::vector<Chunk> m_blocks;
        std::uint32_t m_used = BlockSize;
    };

    QByteArrayView Bytes(const Record& r, int column) const;
    void Store(Record& r, int column, QByteArrayView bytes);

    std::array<QString, ColumnCount> m_headers;
    Records m_rows;
    Arena m_arena;
    int m_current = 1;
    int m_bulkDepth = 0;
    std::array<int, ColumnCount> m_capacity{};
};
