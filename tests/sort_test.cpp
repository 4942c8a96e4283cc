#include "ansitext.h"
#include "gridfill.h"
#include "printers.h"
#include "usergrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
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

// The order found off the grid reads each cell's text on its own, unless kilobytes of cells lie before
// it in the row; either way it is the order the sort in place finds.
TEST(SortByColumn, AnOrderFoundOffTheGridWithCellsOfManyKilobytesBeforeTheKey)
{
    const QByteArray wide(40000, 'w');
    for (const QByteArray& before : {QByteArray("short"), wide}) {
        SCOPED_TRACE(before.size());
        const auto fill = [&](UserGrid& grid) {
            LoadedUsers load;
            for (const char* key : {"k3", " k1", "k2", "k1", "k10"})
                load.Rows.Append(key, before, before, 1, true);
            grid.Apply(std::move(load), true);
        };
        UserGrid inPlace, offGrid;
        fill(inPlace);
        fill(offGrid);
        inPlace.SortByColumn(UserGrid::Key);
        const UserGrid::SortTask task = offGrid.SortBy(UserGrid::Key);
        ASSERT_TRUE(offGrid.TakeOrder(task, task.Order()));
        EXPECT_EQ(DataRows(offGrid), DataRows(inPlace));
        QList<QByteArray> stored;
        for (int row = 1; row < offGrid.RowCount(); ++row)
            stored << offGrid.User(row).StoredKey;
        EXPECT_EQ(stored, (QList<QByteArray>{" k1", "k1", "k10", "k2", "k3"})); // equal keys as read
    }
}

// A long list is sorted in pieces on several threads, merged afterwards: the order must still be exactly
// the stable one, equal rows as read, both in place (the records themselves, past a quarter of a million
// rows) and off the grid (a header click's). Few distinct names make many equal rows, and names that
// share long beginnings, one a prefix of another, make the comparisons reach far.
TEST(SortByColumn, ALongListSortedInPiecesKeepsTheStableOrder)
{
    const QByteArrayList names{"Преображенская",
                               "Преображенская-Рюмина",
                               "Преображенский",
                               "Пре",
                               "",
                               "Anna",
                               "Ann",
                               "Преображенская Анастасия",
                               "я",
                               "Ё"};
    for (const int users : {100000, 300000}) {
        SCOPED_TRACE(users);
        std::mt19937 rng(20270104);
        std::vector<std::pair<QByteArray, QByteArray>> rows; // (short name, key), in the order read
        for (int i = 0; i < users; ++i) {
            QByteArray name = text::ToAnsi(QString::fromUtf8(names[int(rng() % names.size())]));
            if (rng() % 4 == 0)
                name += QByteArray::number(int(rng() % 50));
            rows.emplace_back(name, QByteArray::number(i));
        }
        std::vector<std::pair<QByteArray, QByteArray>> expected = rows;
        std::stable_sort(expected.begin(), expected.end(), [](const auto& x, const auto& y) {
            return std::lexicographical_compare(x.first.begin(), x.first.end(), y.first.begin(),
                                                y.first.end(),
                                                [](char a, char b) { return uchar(a) < uchar(b); });
        });
        const auto fill = [&](UserGrid& grid) {
            LoadedUsers load;
            for (const auto& [name, key] : rows)
                load.Rows.Append(key, name, {}, 1, true);
            grid.Apply(std::move(load), true);
        };
        const auto keys = [](const UserGrid& grid) {
            std::vector<QByteArray> stored;
            for (int row = 1; row < grid.RowCount(); ++row)
                stored.push_back(grid.User(row).StoredKey);
            return stored;
        };
        std::vector<QByteArray> wanted;
        for (const auto& row : expected)
            wanted.push_back(row.second);
        UserGrid inPlace, offGrid;
        fill(inPlace);
        fill(offGrid);
        inPlace.SortByColumn(UserGrid::ShortName);
        EXPECT_TRUE(keys(inPlace) == wanted);
        const UserGrid::SortTask task = offGrid.SortBy(UserGrid::ShortName);
        std::vector<std::uint32_t> order;
        std::thread([&] { order = task.Order(); }).join();
        ASSERT_TRUE(offGrid.TakeOrder(task, order));
        EXPECT_TRUE(keys(offGrid) == wanted);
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

// A list read again shares the text of the rows it finds unchanged with the list shown (sorted by
// then) and copies every other row: a row differing in anything, its ISVALID, its mask, the blanks of its
// key, is its own. Rows gone, inserted or changed before an unchanged one do not keep it from sharing.
TEST(UserGridStorage, AReloadSharesOnlyWhatIsEqual)
{
    using gridfill::TestUser;
    std::vector<TestUser> before;
    for (int i = 0; i < 40; ++i)
        before.push_back({QStringLiteral("Ёлкина%1").arg(i), QStringLiteral("Ёлкина Анна %1").arg(40 - i),
                          QString::number(i), i % 4 == 0 ? 0 : 1, i % 5 != 0});
    before[3] = {QString(), QString(), QStringLiteral("  3 "), 1, true}; // NULL names, a key with blanks
    before[6].Key = QString(300, u'ж') + u'6';                           // a long key
    before[6].IsValid = 100000;
    before[7].IsValid = -1;
    before[12].ShortName = QString(40, u'д') + QStringLiteral("12");  // lengths that no longer fit two bytes
    before[13].Key = QStringLiteral("  %1  ").arg(QString(30, u'к')); // the same, with blanks around the key
    const auto changed = [&](auto change) {
        std::vector<TestUser> after = before;
        change(after);
        return after;
    };
    const auto same = [](int i) { return i; };
    const struct
    {
        const char* what;
        std::vector<TestUser> after;
        std::function<int(int)>
            sharedWith; // for each row read again: the row before whose text it shares, or -1
    } cases[] = {
        {"nothing changed", before, same},
        {"a name, ISVALID, the mask, the blanks of a key changed", changed([](auto& a) {
             a[5].FullName += u'!';
             a[8].IsValid = 5;
             a[9].Shown = !a[9].Shown;
             a[11].Key = QStringLiteral(" 11");
             a[6].IsValid = 100001;
         }),
         [](int i) { return i == 5 || i == 6 || i == 8 || i == 9 || i == 11 ? -1 : i; }},
        {"rows gone", changed([](auto& a) { a.erase(a.begin() + 2, a.begin() + 5); }),
         [](int i) { return i < 2 ? i : i + 3; }},
        {"rows inserted", changed([](auto& a) {
             a.insert(a.begin() + 1, {{"new", "New", "n1", 1, true}, {"new", "New", "n2", 1, true}});
         }),
         [](int i) { return i == 0  ? 0
                            : i < 3 ? -1
                                    : i - 2; }},
        {"the first row moved to the end, out of reach",
         changed([](auto& a) { std::rotate(a.begin(), a.begin() + 1, a.end()); }),
         [](int i) { return i < 39 ? i + 1 : -1; }},
        {"every password masked", changed([](auto& a) {
             for (TestUser& u : a)
                 u.Shown = false;
         }),
         [](int i) { return i % 5 == 0 ? i : -1; }},
        {"another list", {{"a", "A", "1", 1, true}, {"b", "B", "2", 0, false}}, [](int) { return -1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto shown = std::make_unique<UserGrid>();
        shown->Tag = UserGrid::FullName + 1; // shown in an order other than the one read
        gridfill::Fill(*shown, before);
        std::vector<const char*> beforeText;
        for (const TestUser& u : before)
            beforeText.push_back(
                shown->CellBytes(UserGrid::ShortName, shown->FindStoredKey(text::ToAnsi(u.Key))).data());

        LoadedUsers load;
        load.Rows.ShareWith(shown->Rows());
        for (const TestUser& u : c.after)
            load.Rows.Append(text::ToAnsi(u.Key), text::ToAnsi(u.ShortName), text::ToAnsi(u.FullName),
                             u.IsValid, u.Shown);
        UserGrid grid;
        grid.Apply(std::move(load), true);
        ASSERT_EQ(grid.RowCount(), int(c.after.size()) + 1);
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            const char* text = grid.CellBytes(UserGrid::ShortName, int(i) + 1).data();
            const auto same = std::find(beforeText.begin(), beforeText.end(), text);
            const int with = same == beforeText.end() ? -1 : int(same - beforeText.begin());
            EXPECT_EQ(with, c.sharedWith(int(i))) << i;
        }
        // The rows read again hold what was read, the previous list gone or not, and sort over their
        // own text and the shared alike.
        for (bool gone : {false, true}) {
            if (gone)
                shown.reset();
            std::vector<Row> expected;
            for (std::size_t i = 0; i < c.after.size(); ++i) {
                const TestUser& u = c.after[i];
                const int row = int(i) + 1;
                EXPECT_EQ(grid.User(row),
                          (ListedUser{text::ToAnsi(u.Key), u.ShortName.trimmed(), u.FullName, u.IsValid}))
                    << i;
                expected.push_back({u.ShortName, u.FullName, u.Shown ? u.Key.trimmed() : UserGrid::Mask,
                                    QString::number(u.IsValid), u.Key.trimmed()});
                EXPECT_EQ(gridfill::RowTexts(grid, row), expected.back()) << i;
            }
            if (gone) {
                for (int column = 0; column < UserGrid::ColumnCount; ++column) {
                    grid.SortByColumn(column);
                    expected = ExchangeSort(expected, column);
                    EXPECT_EQ(DataRows(grid), expected) << "column " << column;
                }
            }
        }
    }
}

// Loads read again one over the other, over several blocks: a row unchanged since the first load keeps
// the first load's text through every load, the first one gone long since, and a row changed once is
// shared from the load that read it so.
TEST(UserGridStorage, ReloadsOverReloadsShareAcrossBlocks)
{
    const int users = 9000; // some 500 KB of text: several blocks
    std::vector<gridfill::TestUser> rows;
    for (int i = 0; i < users; ++i)
        rows.push_back({QStringLiteral("Ёлкина-%1").arg(i),
                        QStringLiteral("Пользователь номер %1 с длинным полным именем").arg(i),
                        QString::number(i)});
    auto grid = std::make_unique<UserGrid>();
    gridfill::Fill(*grid, rows);
    std::vector<const char*> first;
    for (int i = 0; i < users; ++i)
        first.push_back(grid->CellBytes(UserGrid::FullName, i + 1).data());
    std::vector<const char*> changedAt(users, nullptr); // where a row changed since was read anew
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<bool> changedNow(rows.size(), false);
        for (std::size_t i = std::size_t(round); i < rows.size(); i += 997) { // a few rows changed
            rows[i].FullName += u'!';
            changedNow[i] = true;
        }
        const std::size_t gone = std::size_t(100 + round); // and one gone
        rows.erase(rows.begin() + gone);
        first.erase(first.begin() + gone);
        changedAt.erase(changedAt.begin() + gone);
        changedNow.erase(changedNow.begin() + gone);
        LoadedUsers load;
        load.Rows.ShareWith(grid->Rows());
        for (const gridfill::TestUser& u : rows)
            load.Rows.Append(text::ToAnsi(u.Key), text::ToAnsi(u.ShortName), text::ToAnsi(u.FullName), 1,
                             true);
        auto next = std::make_unique<UserGrid>();
        next->Apply(std::move(load), true);
        grid = std::move(next); // the previous load gone
        ASSERT_EQ(grid->RowCount(), int(rows.size()) + 1);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int row = int(i) + 1;
            ASSERT_EQ(grid->Cell(UserGrid::FullName, row), rows[i].FullName) << i;
            ASSERT_EQ(grid->Cell(UserGrid::Key, row), rows[i].Key) << i;
            const char* text = grid->CellBytes(UserGrid::FullName, row).data();
            if (changedNow[i]) {
                EXPECT_NE(text, changedAt[i] ? changedAt[i] : first[i]) << i;
                changedAt[i] = text;
            } else {
                EXPECT_EQ(text, changedAt[i] ? changedAt[i] : first[i]) << i;
            }
        }
    }
}

} // namespace
