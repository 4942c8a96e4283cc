#pragma once

#include <QTableView>

#include <functional>

class UserGrid;
class UserGridModel;

// StringGrid1: shows the user grid and keeps the view's current row and the grid's current row the
// same. Rows are mapped here, through whatever proxy models sit between the view and the grid's
// model, so that the commands, which act on the grid's current row, act on the user the view shows
// as selected.
class UserGridView : public QTableView
{
    Q_OBJECT
public:
    explicit UserGridView(QWidget* parent = nullptr);

    void SetGrid(UserGrid& grid);
    // Also for a proxy model set between the view and the grid's model.
    void setModel(QAbstractItemModel* model) override;
    // Shows another model over the same columns (the grid's own, or a filter over it), keeping the
    // columns' widths, the sort arrow and the selected user.
    void ShowModel(QAbstractItemModel* model);
    UserGridModel* GridModel() const { return m_model; }

    // The grid row of an index of the view's model (0 for none), and the view index of a grid row.
    int GridRow(const QModelIndex& viewIndex) const;
    // (`column` is the view's: its section.)
    QModelIndex ViewIndex(int gridRow, int column = 0) const;

    // Moves the current cell to the grid's `column` of the current row (type-ahead searches that column).
    void SetCurrentColumn(int column);

    // The grid row of the one user a single-user command acts on, made the grid's current row: the
    // current row when it is shown selected, else the only row selected; 0 when none is (a command then
    // acts on nobody).
    int SelectedRow();
    // Keeps a selected user among those shown, after a filter or the list changed: the grid's current
    // row when it is shown, else the first user shown, else nobody.
    void KeepSelectionShown();
    // The user rows shown, in the view's order.
    QList<int> ShownRows() const;
    // The user rows selected (several with Shift or Ctrl), in the grid's order.
    QList<int> SelectedRows() const;
    // Makes the shown user nearest to grid row `row` (in the grid's order) current; false when nobody
    // is shown.
    bool SelectNearestShown(int row);
    // Ctrl+A on either layout: every user shown selected (and said, as a key's change is).
    void SelectAllUsers();
    // The current row, scrolled into view (once the view has laid out its rows).
    void ScrollToCurrent();
    // The header texts, and the shown columns' widths as designed, then as kept from the last run
    // where they are given.
    void SetUpColumns(const QList<int>& kept);
    // The shown columns' widths as the administrator chose them (or as they were set), not as a narrow
    // window forced them: what is kept for the next start.
    QList<int> ChosenWidths() const;
    // The widths kept for the next start: the chosen ones, the last column's as it is shown (it takes
    // whatever room is left).
    QList<int> KeptWidths() const;
    // The sort indicator on the grid's column `column` where it is shown; none for another value.
    void ShowSortIndicator(int column);

signals:
    // What the keys in the list ask for; the window decides what to do. Insert, Enter and Delete ask
    // whatever the modifiers and go on to the list as usual; F5, Escape, the Menu key and Shift+F10 are
    // taken.
    void AddRequested();
    void EditRequested();
    void DeleteRequested();
    void RefreshRequested();
    void EscapeRequested();
    // The context menu from the keyboard, at this point of the screen (under the current row).
    void ContextMenuRequested(const QPoint& globalPosition);
    // What a key did to the selection, to be said to a screen reader: how many users are selected
    // now, whether the current one is. A plain move says nothing (the cell it reaches is heard).
    void SelectionSaid(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The columns fit the width: the last one takes what is left, and when the window is narrower
    // than the others' widths they give way before a horizontal scroll bar would show.
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    // Back on the list (a dialog or box closed, the find bar left), a screen reader hears the current
    // user, not only the table.
    void focusInEvent(QFocusEvent* event) override;
    // Home and End go to the first and last user.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    // The selection as a screen reader is told of it.
    struct Selection
    {
        int Count = 0; // users selected
        QModelIndex Current;
        bool CurrentSelected = false;
    };
    Selection SelectionNow() const;
    // Runs what a key does to the list, then says what it changed of the selection.
    void ByKey(const std::function<void()>& key);
    // After a key: what it changed of `before`, said; the current cell's new state told to
    // accessibility clients where Qt told them of another cell.
    void TellSelection(const Selection& before);
    void ShowCurrentRow();
    // Tells accessibility clients that the current cell has the focus.
    void AnnounceCurrentCell();
    void FitColumns();
    // The grid model's index behind a view index, through the proxies.
    QModelIndex SourceIndex(const QModelIndex& viewIndex) const;

    UserGrid* m_grid = nullptr;
    UserGridModel* m_model = nullptr;
    bool m_syncing = false;
    QList<int> m_chosen; // by column; 0 where none was chosen
    bool m_restoring = false;
    // While a key is handled: the cells it selected or deselected, and the one of each change that Qt
    // itself tells accessibility clients of.
    bool m_keyed = false;
    QItemSelection m_keyedChange;
    QList<QModelIndex> m_toldByQt;
};
