#pragma once

class OperationRunner;
class UserGrid;
class UserGridView;
struct tsys;

// The list's sort by a column, as a click on its header, Alt+1 … Alt+3 and "Сортировать по" ask it: a
// long list sorted off the window's thread, the header's arrow on the column, the type-ahead searching
// it, the current user kept in view. The column is kept as the grid's Tag (one more than its index).
class ListSort
{
public:
    ListSort(UserGrid& users, UserGridView& view, OperationRunner& runner, const tsys& settings);

    // The header's click on `column`.
    void SortBy(int column);
    // The rows alone put in the column's order.
    void SortRows(int column);

private:
    UserGrid& m_users;
    UserGridView& m_view;
    OperationRunner& m_runner;
    const tsys& m_settings;
};
