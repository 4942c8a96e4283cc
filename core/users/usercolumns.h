#pragma once

#include "texttable.h"
#include "userstore.h"

#include <array>
#include <cstddef>
#include <optional>

// The user list's columns, one row each, read by everything that knows a column: the grid (its cells,
// sort and sizes), the list's model and view (which columns a view is offered, their headers and
// designed widths), the sort menu, the find bar, the export and the print, and the list load (what it
// reads beyond its four fixed columns). A new shown column is its number and its row here, its header
// in the text table, and its field in the store (see CONTRIBUTING.md).
namespace usercolumns {

// The grid's column numbers: each row below has one, each number one row.
enum Number
{
    ShortName,
    FullName,
    Password, // the key while passwords are shown, else the mask
    IsValid,  // ISVALID in decimal
    Key,      // the key, whatever the password column shows
    Count
};

// What a cell is read as: a text (trimmed) or a number (in decimal).
enum class Kind
{
    Text,
    Number
};

// Where a cell's text comes from.
enum class Source
{
    Field,     // a text the store keeps: Column::Field
    KeyOrMask, // the key while the row shows keys, else the mask
    Flag       // ISVALID as the store keeps it
};

// How the export and the print take a column (in this table's order).
enum class Export
{
    No,
    Cell,  // its text, as the grid has it
    YesNo, // "да" for a number other than 0, "нет" for 0
    Key    // its text, only when the passwords go in
};

// Whether the find bar looks in a column.
enum class Search
{
    No,
    Yes,
    WhileKeysShown // only while the grid shows passwords
};

struct Column
{
    Number Grid;
    // The header and the sort menu's item; none for a withheld column.
    std::optional<texts::Id> Header = std::nullopt;
    int Width = 0; // designed width in pixels; 0 for a withheld column
    // Offered to views. A withheld column is not offered, nor through a view to screen readers and other
    // accessibility clients (the key column would give every password).
    bool Shown = false;
    Kind Type = Kind::Text;
    Source From = Source::Field;
    int Field = -1; // the store's field (UserStore::Field) for Source::Field
    // The OPERATOR column a field beyond the load's fixed four (ID, SHORTNAME, FULLNAME, ISVALID) is
    // read from, and whether a database may lack it (then the list query leaves it out and its cells are
    // empty); none for the fixed ones.
    const char* Reads = nullptr;
    bool Optional = false;
    Export Exported = Export::No;
    std::optional<texts::Id> ExportHeader = std::nullopt;
    bool Typed = false; // printed in a fixed-pitch face: a text the administrator types (0 and O differ)
    Search Searched = Search::No;
};

// In the order the view shows the shown columns and the export and the print write theirs.
// clang-format off
inline constexpr Column Columns[] = {
    {.Grid = ShortName, .Header = texts::HeaderShortName, .Width = 120, .Shown = true,
     .Field = UserStore::ShortName, .Exported = Export::Cell, .ExportHeader = texts::HeaderShortName,
     .Typed = true, .Searched = Search::Yes},
    {.Grid = FullName, .Header = texts::HeaderFullName, .Width = 220, .Shown = true,
     .Field = UserStore::FullName, .Exported = Export::Cell, .ExportHeader = texts::HeaderFullName,
     .Searched = Search::Yes},
    {.Grid = Password, .Header = texts::HeaderPassword, .Width = 80, .Shown = true,
     .From = Source::KeyOrMask, .Searched = Search::WhileKeysShown},
    {.Grid = IsValid, .Type = Kind::Number, .From = Source::Flag, .Exported = Export::YesNo,
     .ExportHeader = texts::CsvEnabled},
    {.Grid = Key, .Field = UserStore::Key, .Exported = Export::Key, .ExportHeader = texts::HeaderPassword,
     .Typed = true},
};
// clang-format on

inline constexpr int ColumnCount = static_cast<int>(std::size(Columns));
static_assert(ColumnCount == Count, "one row a grid column");

// The row of a grid column, or null for a number outside the grid.
constexpr const Column* Of(int grid)
{
    for (const Column& c : Columns)
        if (c.Grid == grid)
            return &c;
    return nullptr;
}

constexpr bool Consistent()
{
    for (int n = 0; n < Count; ++n) {
        // Counted rather than asked of Of(): a null pointer test is not a constant under GCC's
        // -fsanitize=undefined.
        int rows = 0;
        for (const Column& c : Columns)
            rows += c.Grid == n ? 1 : 0;
        if (rows != 1)
            return false;
    }
    for (const Column& c : Columns)
        if ((c.From == Source::Field) != (c.Field >= 0 && c.Field < UserStore::FieldCount) ||
            (c.Shown != c.Header.has_value()) || (c.Reads && c.Field <= UserStore::Key) ||
            (c.Exported != Export::No) != c.ExportHeader.has_value())
            return false;
    return true;
}
// Every grid column has its row; a column read from the store names its field, and one read beyond the
// fixed four its own; a shown column has a header, an exported one its header in the files.
static_assert(Consistent(), "the table of columns holds together");

constexpr int ShownCount()
{
    int n = 0;
    for (const Column& c : Columns)
        n += c.Shown ? 1 : 0;
    return n;
}

// The shown columns in the view's order: section s of a view is grid column Shown()[s].
constexpr std::array<Number, ShownCount()> Shown()
{
    std::array<Number, ShownCount()> shown{};
    std::size_t s = 0;
    for (const Column& c : Columns)
        if (c.Shown)
            shown[s++] = c.Grid;
    return shown;
}

// The grid column of a view's section, or -1.
constexpr int GridOf(int section)
{
    return section >= 0 && section < ShownCount() ? Shown()[static_cast<std::size_t>(section)] : -1;
}

// The section a grid column is shown in, or -1 for a withheld column or a number outside the grid.
constexpr int SectionOf(int grid)
{
    for (int s = 0; s < ShownCount(); ++s)
        if (Shown()[static_cast<std::size_t>(s)] == grid)
            return s;
    return -1;
}

} // namespace usercolumns
