#include "ansitext.h"
#include "gridfill.h"
#include "printers.h"
#include "usergrid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

using gridfill::Row;

// The exchange sort the grid's order must match: passes of neighbour swaps until none is needed.
std::vector<Row> ExchangeSort(std::vector<Row> rows, int column)
{
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (size_t i = 1; i < rows.size(); ++i)
            if (text::ToAnsi(rows[i - 1][column]) > text::ToAnsi(rows[i][column])) {
                std::swap(rows[i - 1], rows[i]);
                swapped = true;
            }
    }
    return rows;
}

// Loads rows given as the five cells they show; the password column says whether the key is shown.
void Fill(UserGrid& grid, const std::vector<Row>& rows)
{
    std::vector<gridfill::TestUser> users;
    for (const Row& r : rows)
        users.push_back({r[UserGrid::ShortName], r[UserGrid::FullName], r[UserGrid::Key],
                         r[UserGrid::IsValid].toInt(), r[UserGrid::Password] != UserGrid::Mask});
    gridfill::Fill(grid, users);
}

std::vector<Row> DataRows(UserGrid& grid)
{
    std::vector<Row> rows;
    for (int i = 1; i < grid.RowCount(); ++i)
        rows.push_back(gridfill::RowTexts(grid, i));
    return rows;
}

Row User(const QString& shortName, const QString& fullName = {}, const QString& key = {})
{
    return {shortName, fullName, UserGrid::Mask, QStringLiteral("1"), key.isEmpty() ? shortName : key};
}

TEST(SortByColumn, MatchesTheExchangeSortOnRandomRows)
{
    const QStringList pieces{"Ann", "Anna",    "ann",    "Z",    "a",      "Ёж", "ёж", "Абв",
                             "абв", "Я",       "я",      "Ё",    "1",      "10", "9",  " ",
                             "",    "O'Brien", "Иванов", "Иван", "иванов", "№"};
    std::mt19937 rng(20261215);
    auto pick = [&] {
        QString s;
        const int parts = std::uniform_int_distribution<int>(0, 3)(rng);
        for (int i = 0; i < parts; ++i)
            s += pieces[std::uniform_int_distribution<int>(0, pieces.size() - 1)(rng)];
        return s;
    };
    for (int round = 0; round < 20; ++round) {
        std::vector<Row> rows;
        const int n = std::uniform_int_distribution<int>(1, 60)(rng);
        for (int i = 0; i < n; ++i) {
            const QString key = QString::number(i);
            // ISVALID sorts as its text: "-1" < "0" < "1" < "10" < "2".
            const QString isValid = QString::number(std::uniform_int_distribution<int>(-1, 10)(rng));
            rows.push_back({pick(), pick(), round % 2 ? UserGrid::Mask : key, isValid, key});
        }
        for (int column = 0; column < UserGrid::ColumnCount; ++column) {
            UserGrid grid;
            Fill(grid, rows);
            grid.SortByColumn(column);
            EXPECT_EQ(DataRows(grid), ExchangeSort(rows, column))
                << "round " << round << " column " << column;
            // The same sort with its order found on another thread, as a header click on a long list.
            UserGrid halves;
            Fill(halves, rows);
            const UserGrid::SortTask task = halves.SortBy(column);
            std::vector<std::uint32_t> order;
            std::thread([&] { order = task.Order(); }).join();
            EXPECT_TRUE(halves.TakeOrder(task, order));
            EXPECT_EQ(DataRows(halves), DataRows(grid)) << "round " << round << " column " << column;
        }
    }
}

TEST(SortByColumn, OrdersByWindows1251Bytes)
{
    const struct
    {
        const char* first;
        const char* second;
    } pairs[] = {
        {"Ann", "Anna"}, {"Z", "a"}, {"Ёлка", "Абрам"}, {"Яков", "антон"}, {"9", "A"}, {"z", "Ё"}, {"ё", "А"},
    };
    for (const auto& p : pairs) {
        UserGrid grid;
        Fill(grid, {User(QString::fromUtf8(p.second)), User(QString::fromUtf8(p.first))});
        grid.SortByColumn(UserGrid::ShortName);
        EXPECT_EQ(grid.Cell(UserGrid::ShortName, 1), QString::fromUtf8(p.first));
    }
}

TEST(SortByColumn, KeepsEqualRowsInOrderAndTheCurrentUserCurrent)
{
    UserGrid grid;
    Fill(grid, {User("b", "", "k1"), User("a", "", "k2"), User("b", "", "k3"), User("a", "", "k4")});
    grid.SetCurrentRow(3);
    grid.SortByColumn(UserGrid::ShortName);
    QStringList keys;
    for (int i = 1; i < grid.RowCount(); ++i)
        keys << grid.Cell(UserGrid::Key, i);
    EXPECT_EQ(keys, (QStringList{"k2", "k4", "k1", "k3"}));
    EXPECT_EQ(grid.CurrentRow(), 4); // k3 moved from row 3 to row 4

    grid.SortByColumn(UserGrid::Password); // all masked: nothing moves
    EXPECT_EQ(grid.Cell(UserGrid::Key, 1), QStringLiteral("k2"));
    EXPECT_EQ(grid.CurrentRow(), 4);
}

TEST(SortByColumn, AnOrderFoundOffTheGridKeepsTheCurrentUserAndIsRefusedOnceTheRowsAreReplaced)
{
    UserGrid grid;
    Fill(grid, {User("b", "", "k1"), User("a", "", "k2"), User("c", "", "k3")});
    grid.SetCurrentRow(1);
    const UserGrid::SortTask task = grid.SortBy(UserGrid::ShortName);
    const std::vector<std::uint32_t> order = task.Order();
    ASSERT_TRUE(grid.TakeOrder(task, order));
    EXPECT_EQ(grid.Cell(UserGrid::Key, 1), QStringLiteral("k2"));
    EXPECT_EQ(grid.CurrentRow(), 2); // k1 followed to row 2

    // A list read again meanwhile is not put in the order found for the rows before it, even when it
    // holds as many rows.
    const UserGrid::SortTask stale = grid.SortBy(UserGrid::FullName);
    const std::vector<std::uint32_t> staleOrder{2, 1, 0};
    Fill(grid, {User("z", "", "k9"), User("y", "", "k8"), User("x", "", "k7")});
    EXPECT_FALSE(grid.TakeOrder(stale, staleOrder));
    EXPECT_EQ(grid.Cell(UserGrid::Key, 1), QStringLiteral("k9"));
    // An order of the wrong length, or a column outside the grid, changes nothing either.
    EXPECT_FALSE(grid.TakeOrder(grid.SortBy(UserGrid::ShortName), {0, 1}));
    EXPECT_TRUE(grid.SortBy(7).Order().empty());
    EXPECT_EQ(grid.Cell(UserGrid::Key, 1), QStringLiteral("k9"));
}

TEST(SortByColumn, ColumnOutsideTheGridOrAnEmptyListChangesNothing)
{
    UserGrid grid;
    Fill(grid, {User("b"), User("a")});
    for (int column : {-1, 5, 100, -32768})
        grid.SortByColumn(column);
    EXPECT_EQ(grid.Cell(UserGrid::ShortName, 1), QStringLiteral("b"));

    UserGrid empty;
    empty.SortByColumn(0);
    EXPECT_EQ(empty.RowCount(), 2);
    EXPECT_EQ(empty.Cell(UserGrid::ShortName, 1), QString());
    EXPECT_EQ(empty.CurrentRow(), 1);
}

} // namespace

namespace {

// The grid keeps a load's text as Windows-1251 bytes in blocks of its own; every cell reads back as it
// went in, across block boundaries, and a grid without users holds one empty row.
TEST(UserGridStorage, CellsReadBackAsStoredAcrossTheArenasBlocks)
{
    LoadedUsers load;
    const int users = 9000; // some 500 KB of text: several blocks
    auto shortName = [](int i) { return QStringLiteral("Ёлкина-%1").arg(i); };
    auto fullName = [](int i) {
        return QStringLiteral("Пользователь номер %1 с длинным полным именем").arg(i);
    };
    for (int i = 0; i < users; ++i)
        load.Rows.Append(text::ToAnsi(QString::number(i)), text::ToAnsi(shortName(i)),
                         text::ToAnsi(fullName(i)), i % 3 - 1, i % 2 == 0);
    // Cells of tens of kilobytes (a Firebird VARCHAR holds up to 32,765 bytes) are kept whole too.
    const QByteArray huge(32765, 'h'), large(30000, 'l');
    load.Rows.Append("huge", large, huge, 1, true);
    UserGrid grid;
    grid.Apply(std::move(load), true);
    ASSERT_EQ(grid.RowCount(), users + 2);
    for (int i = 0; i < users; ++i) {
        const int row = i + 1;
        ASSERT_EQ(grid.Cell(UserGrid::ShortName, row), shortName(i)) << i;
        ASSERT_EQ(grid.Cell(UserGrid::FullName, row), fullName(i)) << i;
        ASSERT_EQ(grid.Cell(UserGrid::IsValid, row), QString::number(i % 3 - 1)) << i;
        ASSERT_EQ(grid.UserIsValid(row), i % 3 - 1) << i;
        ASSERT_EQ(grid.Cell(UserGrid::Key, row), QString::number(i)) << i;
        ASSERT_EQ(grid.Cell(UserGrid::Password, row), i % 2 == 0 ? QString::number(i) : UserGrid::Mask) << i;
    }
    EXPECT_EQ(grid.FindKey(QStringLiteral("8999")), users);
    EXPECT_EQ(grid.CellBytes(UserGrid::FullName, users + 1), huge);
    EXPECT_EQ(grid.CellBytes(UserGrid::ShortName, users + 1), large);
    EXPECT_EQ(grid.Cell(UserGrid::Key, users + 1), QStringLiteral("huge"));
    EXPECT_EQ(grid.FindKey(QStringLiteral("Ω")), -1); // no key can hold it

    grid.Apply(LoadedUsers{}, true);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(gridfill::RowTexts(grid, 1), Row{});
    EXPECT_FALSE(grid.IsUserRow(1));
    EXPECT_EQ(grid.User(1), ListedUser{});
}

// The key is kept exactly as stored, for the change that names it; the grid shows it trimmed.
TEST(UserGridStorage, KeysAreKeptAsStoredAndShownTrimmed)
{
    UserGrid grid;
    gridfill::Fill(grid, {{"a", "A", " abc", 1},
                          {"b", "B", "\tabc", 0},
                          {"c", "C", "abc", 1},
                          {"d", "D", "abc       ", 1},
                          {"e", "E", "   ", 1}});
    EXPECT_EQ(grid.Cell(UserGrid::Key, 1), QStringLiteral("abc"));
    EXPECT_EQ(grid.Cell(UserGrid::Key, 2), QStringLiteral("abc"));
    EXPECT_EQ(grid.Cell(UserGrid::Password, 4), QStringLiteral("abc"));
    EXPECT_EQ(grid.Cell(UserGrid::Key, 5), QString());
    EXPECT_EQ(grid.User(2), (ListedUser{"\tabc", "b", "B", 0}));
    EXPECT_EQ(grid.User(4).StoredKey, QByteArray("abc       "));
    EXPECT_EQ(grid.User(5).StoredKey, QByteArray("   "));
    EXPECT_EQ(grid.FindStoredKey("abc"), 3);
    EXPECT_EQ(grid.FindStoredKey("\tabc"), 2);
    EXPECT_EQ(grid.FindStoredKey("ab"), -1);
    EXPECT_EQ(grid.FindKey(QStringLiteral("abc")), 1); // the first one shown so

    grid.Tag = UserGrid::ShortName + 1;
    grid.SetCurrentRow(2);
    grid.SortByColumn(UserGrid::FullName);
    EXPECT_EQ(grid.User(grid.CurrentRow()).StoredKey, QByteArray("\tabc"));
}

// A load cut short shows the rows it read and keeps the current row; a complete one selects its target
// and is sorted again by the remembered column.
TEST(UserGridStorage, ApplyingALoad)
{
    UserGrid grid;
    gridfill::Fill(grid, {{"c", "", "1"}, {"b", "", "2"}, {"a", "", "3"}}, 3);
    EXPECT_EQ(grid.CurrentRow(), 3);
    LoadedUsers partial;
    partial.Rows.Append("9", "z", "", 1, true);
    partial.Rows.Append("8", "y", "", 1, true);
    partial.Target = 1;
    grid.Apply(std::move(partial), false);
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.CurrentRow(), 2); // kept, inside the grid

    grid.Tag = UserGrid::ShortName + 1;
    LoadedUsers full;
    full.Rows.Append("1", "c", "", 1, true);
    full.Rows.Append("2", "b", "", 1, true);
    full.Rows.Append("3", "a", "", 1, true);
    full.Target = 1; // "c", sorted to the end
    grid.Apply(std::move(full), true);
    EXPECT_EQ(grid.Cell(UserGrid::ShortName, 1), QStringLiteral("a"));
    EXPECT_EQ(grid.CurrentRow(), 3);
    EXPECT_EQ(grid.Cell(UserGrid::Key, 3), QStringLiteral("1"));
}

} // namespace
