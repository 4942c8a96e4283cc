#include "usergridview.h"

#include "texttable.h"
#include "usergrid.h"
#include "usergridmodel.h"

#include <QAbstractProxyModel>
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <vector>

UserGridView::UserGridView(QWidget* parent) : QTableView(parent) {}

void UserGridView::SetGrid(UserGrid& grid)
{
    m_grid = &grid;
    m_model = new UserGridModel(grid, this);
    setModel(m_model);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(16);
    verticalHeader()->setMinimumSectionSize(16);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    // The last column takes what the window's width leaves (see FitColumns).
    horizontalHeader()->setStretchLastSection(false);
    // A width set or dragged (not one FitColumns forces: it resizes without a word) is the one chosen.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int width) {
        if (m_restoring)
            return;
        if (m_chosen.size() <= section)
            m_chosen.resize(section + 1);
        m_chosen[section] = width;
        if (model() && section < model()->columnCount() - 1)
            FitColumns();
    });
    horizontalHeader()->setMinimumSectionSize(24);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSortingEnabled(false);
    connect(&grid, &UserGrid::CurrentRowChanged, this, &UserGridView::ShowCurrentRow);
}

QModelIndex UserGridView::SourceIndex(const QModelIndex& viewIndex) const
{
    QModelIndex index = viewIndex;
    while (index.isValid() && index.model() != m_model) {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model());
        if (!proxy)
            return {};
        index = proxy->mapToSource(index);
    }
    return index;
}

int UserGridView::GridRow(const QModelIndex& viewIndex) const
{
    return UserGridModel::GridRow(SourceIndex(viewIndex));
}

QModelIndex UserGridView::ViewIndex(int gridRow, int column) const
{
    // The proxies from the view's model down to the grid's model, mapped back up.
    std::vector<const QAbstractProxyModel*> proxies;
    for (const QAbstractItemModel* m = model(); m && m != m_model;) {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(m);
        if (!proxy)
            return {};
        proxies.push_back(proxy);
        m = proxy->sourceModel();
    }
    if (!m_model)
        return {};
    QModelIndex index = m_model->IndexOfGridRow(gridRow, column);
    for (auto it = proxies.rbegin(); it != proxies.rend() && index.isValid(); ++it)
        index = (*it)->mapFromSource(index);
    return index;
}

void UserGridView::SetCurrentColumn(int column)
{
    const int section = usercolumns::SectionOf(column);
    if (!m_grid || !selectionModel() || section < 0 || isColumnHidden(section))
        return;
    const QModelIndex index = ViewIndex(m_grid->CurrentRow(), section);
    if (index.isValid())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

int UserGridView::SelectedRow()
{
    // The current row when it is shown selected, else the only row selected; nobody otherwise.
    const QModelIndex current = currentIndex();
    int row = 0;
    if (current.isValid() && selectionModel() &&
        selectionModel()->isRowSelected(current.row(), current.parent()))
        row = GridRow(current);
    else if (const QList<int> rows = SelectedRows(); rows.size() == 1)
        row = rows.front();
    if (row > 0 && m_grid) {
        m_syncing = true; // (the selection stays as it is shown)
        m_grid->SetCurrentRow(row);
        m_syncing = false;
    }
    return m_grid && m_grid->IsUserRow(row) ? row : 0;
}

void UserGridView::KeepSelectionShown()
{
    if (!m_grid || ViewIndex(m_grid->CurrentRow()).isValid())
        return; // the selected user is shown (the view follows the grid's current row)
    if (model() && model()->rowCount() > 0)
        setCurrentIndex(model()->index(0, 0)); // the first user shown
    else if (selectionModel())
        selectionModel()->clear(); // nobody shown, nobody selected
}

QList<int> UserGridView::ShownRows() const
{
    QList<int> rows;
    for (int r = 0; m_grid && model() && r < model()->rowCount(); ++r)
        if (const int row = GridRow(model()->index(r, 0)); m_grid->IsUserRow(row))
            rows << row;
    return rows;
}

QList<int> UserGridView::SelectedRows() const
{
    QList<int> rows;
    if (!selectionModel() || !m_grid)
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (const int row = GridRow(index); m_grid->IsUserRow(row))
            rows << row;
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool UserGridView::SelectNearestShown(int row)
{
    int nearest = 0;
    for (const int shown : ShownRows())
        if (nearest == 0 || std::abs(shown - row) < std::abs(nearest - row))
            nearest = shown;
    if (nearest == 0 || !m_grid)
        return false;
    setCurrentIndex(ViewIndex(nearest));
    return true;
}

void UserGridView::ScrollToCurrent()
{
    // (After a load the view lays its rows out later, from the event loop: scroll then too.)
    const auto scroll = [this] {
        if (currentIndex().isValid())
            scrollTo(currentIndex());
    };
    scroll();
    QTimer::singleShot(0, this, scroll);
}

void UserGridView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    FitColumns();
}

void UserGridView::SetUpColumns(const QList<int>& kept)
{
    // (The withheld columns, ISVALID and the key, are not offered to the view at all.)
    for (int section = 0; section < usercolumns::ShownCount(); ++section) {
        const usercolumns::Column& c = *usercolumns::Of(usercolumns::GridOf(section));
        if (m_grid)
            m_grid->SetHeader(c.Grid, texts::Text(*c.Header));
        setColumnWidth(section, section < kept.size() ? kept[section] : c.Width);
    }
}

QList<int> UserGridView::ChosenWidths() const
{
    QList<int> widths;
    const int columns = model() ? model()->columnCount() : 0;
    for (int c = 0; c < columns; ++c)
        widths << (c < m_chosen.size() && m_chosen[c] > 0 ? m_chosen[c] : columnWidth(c));
    return widths;
}

QList<int> UserGridView::KeptWidths() const
{
    QList<int> widths = ChosenWidths();
    if (!widths.isEmpty())
        widths.last() = columnWidth(int(widths.size()) - 1);
    return widths;
}

void UserGridView::ShowSortIndicator(int column)
{
    const int section = usercolumns::SectionOf(column);
    const bool shown = model() && section >= 0 && section < model()->columnCount();
    horizontalHeader()->setSortIndicatorShown(shown);
    horizontalHeader()->setSortIndicator(shown ? section : column, Qt::AscendingOrder);
}

void UserGridView::FitColumns()
{
    if (!model() || model()->columnCount() < 2)
        return;
    const int last = model()->columnCount() - 1;
    const int least = horizontalHeader()->minimumSectionSize();
    // From the widths chosen each time: a window made wide again gives the columns back their room.
    QList<int> widths = ChosenWidths();
    int others = 0;
    for (int c = 0; c < last; ++c)
        others += widths[c];
    int excess = others + least - viewport()->width();
    for (int c = last - 1; c >= 0 && excess > 0; --c) {
        const int cut = std::min(excess, widths[c] - least);
        if (cut > 0) {
            widths[c] -= cut;
            others -= cut;
            excess -= cut;
        }
    }
    const QSignalBlocker quiet(horizontalHeader());
    for (int c = 0; c < last; ++c)
        if (columnWidth(c) != widths[c])
            setColumnWidth(c, widths[c]);
    setColumnWidth(last, std::max(least, viewport()->width() - others));
}

void UserGridView::ShowCurrentRow()
{
    // (The view's own moves reach the grid with the selection as the user made it.)
    if (!m_grid || !selectionModel() || m_syncing)
        return;
    // Type-ahead searches the current column: keep it, or after a load or sort take the sorted one.
    const QModelIndex current = SourceIndex(currentIndex());
    int column = current.isValid() ? current.column() : usercolumns::SectionOf(m_grid->SortedColumn());
    if (column < 0 || isColumnHidden(column))
        column = 0;
    const QModelIndex index = ViewIndex(m_grid->CurrentRow(), column);
    if (!index.isValid())
        return;
    m_syncing = true;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
    m_syncing = false;
    // The current user, moved by a load or a sort rather than by a key, is heard once it is in place.
    if (hasFocus())
        QTimer::singleShot(0, this, [this] {
            if (hasFocus())
                AnnounceCurrentCell();
        });
}

void UserGridView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // After the table's own focus event, which names the table alone.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus())
            AnnounceCurrentCell();
    });
}

void UserGridView::AnnounceCurrentCell()
{
    const QModelIndex current = currentIndex();
    if (!QAccessible::isActive() || !current.isValid())
        return;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
    QAccessibleInterface* cell = cells ? cells->cellAt(current.row(), current.column()) : nullptr;
    if (!cell)
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(table->indexOfChild(cell));
    QAccessible::updateAccessibility(&focus);
}

void UserGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // (Not QTableView's: it tells accessibility clients that the cell has the focus even while the
    // find bar's box has it, and a screen reader then leaves the box being typed in.)
    QAbstractItemView::currentChanged(current, previous);
    if (hasFocus())
        AnnounceCurrentCell();
    if (!m_syncing && m_grid && current.isValid()) {
        m_syncing = true;
        m_grid->SetCurrentRow(GridRow(current));
        m_syncing = false;
    }
}

void UserGridView::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    // Every load and sort resets the model, and the view's selection with it (the selection model
    // is told first): put the view back on the grid's current row.
    // After the selection model's own reset, which clears the current index: a model shown again
    // (the find bar's proxy and the grid's model take turns) has a new selection model, connected
    // after an earlier connection of this view's, so that connection is made again, last.
    if (model) {
        disconnect(model, &QAbstractItemModel::modelReset, this, &UserGridView::ShowCurrentRow);
        connect(model, &QAbstractItemModel::modelReset, this, &UserGridView::ShowCurrentRow);
    }
    ShowCurrentRow();
}

void UserGridView::ShowModel(QAbstractItemModel* model)
{
    if (model == this->model())
        return;
    const QByteArray header = horizontalHeader()->saveState();
    m_restoring = true; // (the widths as they were, not chosen anew)
    setModel(model);
    horizontalHeader()->restoreState(header);
    m_restoring = false;
    FitColumns();
}

void UserGridView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_F5 && modifiers == Qt::NoModifier) {
        emit RefreshRequested();
        return;
    }
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        emit EscapeRequested();
        return;
    }
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        const QRect row = currentIndex().isValid() ? visualRect(currentIndex()) : QRect();
        emit ContextMenuRequested(viewport()->mapToGlobal(row.isValid() ? row.bottomLeft() : QPoint(0, 0)));
        return;
    }
    if (key == Qt::Key_Insert)
        emit AddRequested();
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        emit EditRequested();
    if (key == Qt::Key_Delete)
        emit DeleteRequested();
    ByKey([this, event] { QTableView::keyPressEvent(event); });
}

void UserGridView::SelectAllUsers()
{
    ByKey([this] { selectAll(); });
}

void UserGridView::ByKey(const std::function<void()>& key)
{
    const Selection before = SelectionNow();
    m_keyed = true;
    key();
    m_keyed = false;
    TellSelection(before);
    m_keyedChange.clear();
    m_toldByQt.clear();
}

UserGridView::Selection UserGridView::SelectionNow() const
{
    Selection now;
    now.Count = int(SelectedRows().size());
    now.Current = currentIndex();
    now.CurrentSelected =
        now.Current.isValid() && selectionModel() && selectionModel()->isSelected(now.Current);
    return now;
}

void UserGridView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTableView::selectionChanged(selected, deselected); // (it tells clients of the first cell of each)
    if (!m_keyed)
        return;
    for (const QItemSelection* change : {&selected, &deselected})
        if (!change->isEmpty()) {
            m_keyedChange.merge(*change, QItemSelectionModel::Select);
            m_toldByQt << change->first().topLeft();
        }
}

void UserGridView::TellSelection(const Selection& before)
{
    const Selection now = SelectionNow();
    const bool moved = now.Current != before.Current;
    const bool counted = now.Count != before.Count;
    const bool plain = before.Count == 1 && before.CurrentSelected && now.Count == 1 && now.CurrentSelected;
    if (plain || !now.Current.isValid())
        return;
    // The focused cell's own state, when it changed and Qt told of another cell of the change (the
    // first one: column 0 of the first row, while the current cell may be in another column).
    if (QAccessible::isActive() && m_keyedChange.contains(now.Current) && !m_toldByQt.contains(now.Current)) {
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(this);
        QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
        if (QAccessibleInterface* cell =
                cells ? cells->cellAt(now.Current.row(), now.Current.column()) : nullptr) {
            QAccessibleEvent state(this, QAccessible::Selection);
            state.setChild(table->indexOfChild(cell));
            QAccessible::updateAccessibility(&state);
        }
    }
    // Whether the current user is selected: when a key changed that alone, or moved to a user without
    // changing the selection, or left the new current user unselected.
    const bool sayCurrent =
        moved ? (!now.CurrentSelected || !counted) : now.CurrentSelected != before.CurrentSelected;
    if (!sayCurrent && !counted)
        return;
    emit SelectionSaid(texts::SelectionSaid(sayCurrent ? std::optional(now.CurrentSelected) : std::nullopt,
                                            counted ? std::optional(now.Count) : std::nullopt));
}

QModelIndex UserGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if (model() && model()->rowCount() > 0 && (action == MoveHome || action == MoveEnd)) {
        const int column = std::max(currentIndex().column(), 0);
        return model()->index(action == MoveHome ? 0 : model()->rowCount() - 1, column);
    }
    return QTableView::moveCursor(action, modifiers);
}
