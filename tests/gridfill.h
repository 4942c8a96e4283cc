#pragma once

#include "ansitext.h"
#include "usergrid.h"

#include <QString>

#include <vector>

// Fills a grid the way a list load does: the rows go into a store, which the grid takes whole.
namespace gridfill {

struct TestUser
{
    QString ShortName;
    QString FullName;
    QString Key; // as stored
    int IsValid = 1;
    bool Shown = true; // the password column shows the key
};

inline void Fill(UserGrid& grid, const std::vector<TestUser>& users, int current = 1)
{
    LoadedUsers load;
    for (const TestUser& u : users)
        load.Rows.Append(text::ToAnsi(u.Key), text::ToAnsi(u.ShortName), text::ToAnsi(u.FullName), u.IsValid,
                         u.Shown);
    load.Target = current;
    grid.Apply(std::move(load), true);
}

// The five cells of a row, as the grid shows them.
using Row = std::array<QString, UserGrid::ColumnCount>;
inline Row RowTexts(const UserGrid& grid, int row)
{
    Row texts;
    for (int c = 0; c < UserGrid::ColumnCount; ++c)
        texts[c] = grid.Cell(c, row);
    return texts;
}

} // namespace gridfill
