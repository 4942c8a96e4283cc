#include "printers.h"
#include "text.h"
#include "usergrid.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Row = UserGrid::Row;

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

void Fill(UserGrid& grid, const std::vector<Row>& rows)
{
    grid.SetRowCount(static_cast<int>(rows.size()) + 1);
    for (size_t i = 0; i < rows.size(); ++i)
        grid.RowAt(static_cast<int>(i) + 1) = rows[i];
}

std::vector<Row> DataRows(UserGrid& grid)
{
    std::vector<Row> rows;
    for (int i = 1; i < grid.RowCount(); ++i)
        rows.push_back(grid.RowAt(i));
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
                             "",    "O'Brien", "Иванов", "Иван", "иванов", "Ω"};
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
            rows.push_back({pick(), pick(), round % 2 ? UserGrid::Mask : key, QStringLiteral("1"), key});
        }
        for (int column = 0; column < UserGrid::ColumnCount; ++column) {
            UserGrid grid;
            Fill(grid, rows);
            grid.SortByColumn(column);
            EXPECT_EQ(DataRows(grid), ExchangeSort(rows, column))
                << "round " << round << " column " << column;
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
