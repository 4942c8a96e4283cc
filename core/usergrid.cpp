#include "usergrid.h"

#include "text.h"

#include <algorithm>
#include <cstring>
#include <numeric>

const QString UserGrid::Mask = QStringLiteral("*********");

UserGrid::UserGrid(QObject* parent) : QObject(parent), m_rows(2) {}

void UserGrid::SetRowCount(int count)
{
    m_rows.resize(static_cast<size_t>(std::max(count, 2)));
    if (m_current >= RowCount())
        m_current = RowCount() - 1;
}

void UserGrid::SetCell(int column, int row, const QString& value)
{
    m_rows[row][column] = value;
    emit CellChanged(column, row);
}

int UserGrid::FindKey(const QString& key) const
{
    for (int i = 1; i < RowCount(); ++i)
        if (IsUserRow(i) && m_rows[i][Key] == key)
            return i;
    return -1;
}

void UserGrid::SetCurrentRow(int row)
{
    if (row < 0 || row >= RowCount() || row == m_current)
        return;
    m_current = row;
    emit CurrentRowChanged(row);
}

void UserGrid::SortByColumn(int column)
{
    if (column < 0 || column >= ColumnCount)
        return;
    const QString currentKey = m_rows[m_current][Key];
    const int n = RowCount() - 1; // data rows 1..n

    // Keys converted once, into one buffer.
    std::string keys;
    std::vector<std::pair<size_t, size_t>> spans(n);
    for (int i = 0; i < n; ++i) {
        const QByteArray k = text::ToAnsi(m_rows[i + 1][column]);
        spans[i] = {keys.size(), static_cast<size_t>(k.size())};
        keys.append(k.constData(), k.size());
    }
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const auto [ao, al] = spans[a];
        const auto [bo, bl] = spans[b];
        const int c = std::memcmp(keys.data() + ao, keys.data() + bo, std::min(al, bl));
        return c < 0 || (c == 0 && al < bl);
    });

    {
        // Data row i + 1 takes the row that was at order[i] + 1: follow each cycle of that permutation,
        // moving rows in place.
        BulkChange change(*this);
        std::vector<bool> placed(n, false);
        for (int start = 0; start < n; ++start) {
            if (placed[start] || order[start] == start)
                continue;
            Row held = std::move(m_rows[start + 1]);
            int at = start;
            for (;;) {
                placed[at] = true;
                const int from = order[at];
                if (from == start) {
                    m_rows[at + 1] = std::move(held);
                    break;
                }
                m_rows[at + 1] = std::move(m_rows[from + 1]);
                at = from;
            }
        }
    }
    for (int i = 1; i < RowCount(); ++i)
        if (m_rows[i][Key] == currentKey) {
            if (i != m_current) {
                m_current = i;
                emit CurrentRowChanged(i);
            }
            break;
        }
}
