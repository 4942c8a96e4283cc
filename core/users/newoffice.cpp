/*
 * Reads pasted text into new users in two passes: the first splits it into lines and cells, the
 * second gives each line a password and checks the result. Passwords live in the caller's list,
 * matched to the filled lines by position, so reading an edited text again keeps those still free.
 * A line that fails stays in the result with its problem, and AllPass then tells whether the whole
 * batch may be saved.
 */
#include "newoffice.h"

#include "ansitext.h"
#include "passwordgen.h"
#include "texttable.h"
#include "userchecks.h"
#include "usergrid.h"

#include <exception>

namespace newoffice {

ListedKeys::ListedKeys(const UserGrid& grid)
{
    // The bytes are copied because the grid's views last only until its next change.
    m_keys.reserve(grid.RowCount());
    for (int row = 1; row < grid.RowCount(); ++row)
        if (grid.IsUserRow(row))
            m_keys.insert(text::Trim(grid.CellBytes(UserGrid::Key, row)).toByteArray());
}

bool ListedKeys::Contains(const QString& key) const
{
    bool lossless = false;
    // A key that Windows-1251 cannot hold matches no listed one, so a lossy conversion never
    // counts as a match.
    const QByteArray bytes = text::ToAnsi(text::Trim(key), &lossless);
    return lossless && m_keys.contains(bytes);
}

namespace {

// One line's cells: a spreadsheet's come separated by tabs, typed ones by ';'. Empty cells at the end
// (a spreadsheet copies them as tabs nobody sees) are no cells.
QStringList CellsOf(QStringView row)
{
    // One tab makes every ';' in the line plain text. Only trailing empty cells go: an empty first
    // cell stays, so the full name keeps its place.
    QStringList cells = row.toString().split(row.contains(u'\t') ? u'\t' : u';');
    while (!cells.isEmpty() && text::Trim(cells.back()).isEmpty())
        cells.removeLast();
    return cells;
}

// Draws until `password` is set and free; answers why not when it cannot be.
QString DrawFree(QString& password, const std::function<bool(const QString&)>& taken,
                 const std::function<QString()>& draw)
{
    try {
        // A password already set and free ends the loop before any draw.
        for (int draws = 0; password.isEmpty() || taken(password); ++draws) {
            if (draws == passwordgen::MaxAttempts) {
                // The length is taken before the password is cleared, or the message would always
                // say 0.
                const QString length = QString::number(password.size());
                password.clear();
                return texts::Format(texts::PasswordsExhausted, length);
            }
            password = draw();
        }
    } catch (const std::exception& e) {
        password.clear();
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

Reading Read(const QString& text, const UserGrid& grid, const ListedKeys& listed, QStringList& passwords,
             const std::function<QString()>& draw, const QSet<QString>& refused)
{
    Reading reading;
    qsizetype number = 0;
    for (qsizetype from = 0; from <= text.size(); ++number) {
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0)
            end = text.size();
        const QStringView row = QStringView(text).mid(from, end - from);
        from = end + 1;
        if (text::Trim(row.toString()).isEmpty())
            continue;
        if (++reading.LinesInText > MaxLines)
            continue; // only counted
        Line line;
        line.Number = int(number) + 1;
        QStringList cells = CellsOf(row);
        if (cells.size() > 2) {
            reading.ColumnsLeftOut = true;
            cells = cells.mid(0, 2);
        }
        // A line with a missing cell is kept and still gets a password, so that positions in
        // `passwords` stay aligned.
        if (cells.size() != 2)
            line.Problem = texts::Text(texts::NewOfficeTwoFields);
        line.User.ShortName = text::Trim(cells.value(0));
        line.User.FullName = text::Trim(cells.value(1));
        reading.Lines << line;
    }

    QSet<QString> drawn;
    // When two lines hold the same password, the earlier keeps it and the later is drawn a new
    // one.
    const auto taken = [&](const QString& p) {
        return listed.Contains(p) || drawn.contains(p) || refused.contains(p);
    };
    QString full; // once the column holds no more, the lines left say so without drawing
    for (qsizetype i = 0; i < reading.Lines.size(); ++i) {
        if (passwords.size() <= i)
            passwords << QString();
        Line& line = reading.Lines[i];
        if (!full.isEmpty())
            passwords[i].clear();
        const QString problem = full.isEmpty() ? DrawFree(passwords[i], taken, draw) : full;
        if (!problem.isEmpty()) {
            line.Problem = problem;
            full = problem;
            continue;
        }
        drawn.insert(passwords[i]);
        line.User.Key = passwords[i];
        // A problem found while splitting stands; the field checks run only on lines without one.
        if (line.Problem.isEmpty())
            line.Problem = userchecks::ValidateFields(line.User, grid);
    }
    return reading;
}

bool AllPass(const QList<Line>& lines)
{
    // The loop alone would pass an empty list.
    if (lines.isEmpty())
        return false;
    for (const Line& line : lines)
        if (!line.Problem.isEmpty())
            return false;
    return true;
}

} // namespace newoffice
