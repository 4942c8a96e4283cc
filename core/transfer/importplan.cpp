#include "importplan.h"

#include "ansitext.h"
#include "texttable.h"
#include "userchecks.h"
#include "usergrid.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <array>
#include <climits>
#include <variant>

namespace importing {
namespace {

QString Decode(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? text::FromAnsi(bytes) : text;
}

// The separator the first line uses most, outside quotes.
QChar Separator(const QString& text)
{
    int counts[3] = {0, 0, 0};
    const QChar candidates[3] = {u';', u',', u'\t'};
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u'\n' || c == u'\r'))
            break;
        for (int i = 0; i < 3; ++i)
            counts[i] += !quoted && c == candidates[i];
    }
    int best = 0;
    for (int i = 1; i < 3; ++i)
        if (counts[i] > counts[best])
            best = i;
    return candidates[best];
}

// The rows of cells, with the line each starts on.
QList<std::pair<int, QStringList>> Cells(const QString& text, QChar separator)
{
    QList<std::pair<int, QStringList>> rows;
    QStringList row;
    QString cell;
    bool quoted = false, any = false;
    int line = 1, rowLine = 1;
    const auto endRow = [&] {
        row << cell;
        if (any || row.size() > 1 || !row.front().isEmpty())
            rows << std::pair{rowLine, row};
        row.clear();
        cell.clear();
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                cell += u'"', ++i;
            else if (c == u'"')
                quoted = false;
            else
                cell += c, line += c == u'\n';
        } else if (c == u'"') {
            quoted = any = true;
        } else if (c == separator) {
            row << cell;
            cell.clear();
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            endRow();
            rowLine = ++line;
        } else {
            cell += c;
        }
    }
    if (!cell.isEmpty() || !row.isEmpty() || any)
        endRow();
    return rows;
}

// What the export made inert to a spreadsheet, as it was written.
QString Live(const QString& cell)
{
    static const QString starts = QStringLiteral("=+-@\t\r");
    return cell.size() > 1 && cell.front() == u'\'' && starts.contains(cell[1]) ? cell.mid(1) : cell;
}

enum Field
{
    ShortField,
    FullField,
    EnabledField,
    PasswordField,
    FieldCount
};

// The columns of a header row, when the first row is one.
std::optional<std::array<int, FieldCount>> Header(const QStringList& row)
{
    const QStringList names[FieldCount] = {
        {texts::Text(texts::HeaderShortName), QStringLiteral("short name"), QStringLiteral("shortname")},
        {texts::Text(texts::HeaderFullName), QStringLiteral("full name"), QStringLiteral("fullname")},
        {texts::Text(texts::CsvEnabled), QStringLiteral("Включен"), QStringLiteral("enabled")},
        {texts::Text(texts::HeaderPassword), QStringLiteral("password")}};
    std::array<int, FieldCount> at;
    at.fill(-1);
    for (int c = 0; c < row.size(); ++c)
        for (int f = 0; f < FieldCount; ++f)
            if (names[f].contains(text::Trim(row[c]), Qt::CaseInsensitive))
                at[f] = c;
    if (at[ShortField] < 0 || at[FullField] < 0)
        return std::nullopt;
    return at;
}

// What a cell says of the user's being enabled.
enum class Says
{
    Nothing,
    Yes,
    No,
    Unclear,
};

Says Enabled(const QString& cell)
{
    const QString v = text::Trim(cell).toLower();
    if (v.isEmpty())
        return Says::Nothing;
    for (const QString& yes : {texts::Text(texts::CsvYes), QStringLiteral("yes"), QStringLiteral("1"),
                               QStringLiteral("true"), QStringLiteral("y")})
        if (v == yes)
            return Says::Yes;
    for (const QString& no : {texts::Text(texts::CsvNo), QStringLiteral("no"), QStringLiteral("0"),
                              QStringLiteral("false"), QStringLiteral("n")})
        if (v == no)
            return Says::No;
    return Says::Unclear;
}

} // namespace

FileReading ReadCsv(const QByteArray& bytes)
{
    const QString text = Decode(bytes);
    FileReading reading;
    QList<std::pair<int, QStringList>> rows = Cells(text, Separator(text));
    std::array<int, FieldCount> at = {0, 1, 2, 3};
    if (!rows.isEmpty())
        if (const auto header = Header(rows.front().second)) {
            at = *header;
            rows.removeFirst();
        }
    reading.HasPasswords = at[PasswordField] >= 0;
    for (const auto& [line, cells] : rows) {
        const auto cell = [&cells = cells](int c) {
            return c >= 0 && c < cells.size() ? Live(cells[c]) : QString();
        };
        FileRow row{line,
                    text::Trim(cell(at[ShortField])),
                    text::Trim(cell(at[FullField])),
                    {},
                    text::Trim(cell(at[PasswordField]))};
        const Says enabled = Enabled(cell(at[EnabledField]));
        if (enabled == Says::Unclear) {
            reading.Refused << std::pair{row,
                                         texts::Format(texts::ImportEnabledUnclear, cell(at[EnabledField]))};
            continue;
        }
        if (enabled != Says::Nothing)
            row.Enabled = enabled == Says::Yes;
        reading.Rows << row;
    }
    return reading;
}

int Plan::Count(PlanRow::Action action) const
{
    return int(
        std::count_if(Rows.begin(), Rows.end(), [action](const PlanRow& r) { return r.What == action; }));
}

bool Plan::ChangesAnything() const
{
    return Count(PlanRow::Add) + Count(PlanRow::Change) + Count(PlanRow::Disable) > 0;
}

namespace {

// The users of the table found by key and by names.
struct Index
{
    QHash<QByteArray, int> ByKey; // trimmed
    QHash<QString, QList<int>> ByNames;
    QHash<QString, QList<int>> ByShort;
    explicit Index(const UserGrid& all)
    {
        for (int r = 1; r < all.RowCount(); ++r) {
            if (!all.IsUserRow(r))
                continue;
            ByKey.insert(text::Trim(all.CellBytes(UserGrid::Key, r)).toByteArray(), r);
            const ListedUser u = all.User(r);
            ByNames[u.ShortName + u'\n' + u.FullName] << r;
            ByShort[u.ShortName] << r;
        }
    }
};

// The row of the table a line names, or why none.
std::variant<int, QString, std::monostate> Match(const FileRow& line, const Index& index)
{
    if (!line.Password.isEmpty()) {
        bool lossless = false;
        const QByteArray key = text::ToAnsi(line.Password, &lossless);
        if (const auto it = index.ByKey.constFind(key); lossless && it != index.ByKey.constEnd())
            return *it;
        return std::monostate(); // a new user with that password
    }
    for (const QList<int>& found :
         {index.ByNames.value(line.ShortName + u'\n' + line.FullName), index.ByShort.value(line.ShortName)}) {
        if (found.size() == 1)
            return found.front();
        if (found.size() > 1)
            return texts::Format(texts::ImportAmbiguous, line.ShortName);
    }
    return std::monostate();
}

// What a line makes of the user of table row `r` it names.
PlanRow PlanChange(const FileRow& line, int r, const UserGrid& all, QHash<int, int>& named)
{
    PlanRow row;
    row.Line = line.Line;
    row.Current = all.User(r);
    row.Wanted = {line.ShortName, line.FullName, text::FromAnsi(row.Current.StoredKey),
                  line.Enabled ? !*line.Enabled : row.Current.IsValid == 0};
    if (named.contains(r)) {
        row.Why = texts::Format(texts::ImportNamedTwice, QString::number(named.value(r)));
        return row;
    }
    named.insert(r, line.Line);
    row.Why = userchecks::ValidateFields(row.Wanted, all);
    const bool same = row.Current.ShortName == line.ShortName && row.Current.FullName == line.FullName &&
                      (row.Current.IsValid == 0) == row.Wanted.Disabled;
    if (row.Why.isEmpty())
        row.What = same ? PlanRow::Unchanged : PlanRow::Change;
    return row;
}

// A line that names nobody: a new user, with the file's password or one drawn that is nobody's.
PlanRow PlanAdd(const FileRow& line, const UserGrid& all, const Index& index, QSet<QByteArray>& passwords,
                const std::function<QString()>& draw)
{
    PlanRow row;
    row.Line = line.Line;
    QString password = line.Password;
    for (int draws = 0; password.isEmpty() || passwords.contains(text::ToAnsi(password)) ||
                        index.ByKey.contains(text::ToAnsi(password));
         ++draws) {
        if (!line.Password.isEmpty() || draws == 100) {
            row.Why = texts::Text(texts::PasswordTaken);
            break;
        }
        password = draw();
    }
    row.Wanted = {line.ShortName, line.FullName, password, line.Enabled ? !*line.Enabled : false};
    if (row.Why.isEmpty())
        row.Why = userchecks::ValidateFields(row.Wanted, all);
    if (row.Why.isEmpty()) {
        row.What = PlanRow::Add;
        passwords.insert(text::ToAnsi(password));
    }
    return row;
}

} // namespace

Plan MakePlan(const FileReading& file, const UserGrid& all, bool disableMissing,
              const std::function<QString()>& draw)
{
    const Index index(all);
    Plan plan;
    QHash<int, int> named;      // table row: the file's line that named it
    QSet<QByteArray> passwords; // the new users' passwords
    for (const FileRow& line : file.Rows) {
        const std::variant<int, QString, std::monostate> match = Match(line, index);
        if (const auto* why = std::get_if<QString>(&match))
            plan.Rows << PlanRow{
                PlanRow::Refused, line.Line, {}, {line.ShortName, line.FullName, {}, false}, *why};
        else if (const auto* r = std::get_if<int>(&match))
            plan.Rows << PlanChange(line, *r, all, named);
        else
            plan.Rows << PlanAdd(line, all, index, passwords, draw);
    }
    for (const auto& [line, why] : file.Refused)
        plan.Rows << PlanRow{
            PlanRow::Refused, line.Line, {}, {line.ShortName, line.FullName, {}, false}, why};
    for (int r = 1; r < all.RowCount(); ++r) {
        if (!all.IsUserRow(r) || named.contains(r))
            continue;
        ++plan.Missing;
        const ListedUser u = all.User(r);
        if (disableMissing && u.IsValid != 0)
            plan.Rows << PlanRow{
                PlanRow::Disable, 0, u, {u.ShortName, u.FullName, text::FromAnsi(u.StoredKey), true}, {}};
    }
    std::stable_sort(plan.Rows.begin(), plan.Rows.end(), [](const PlanRow& a, const PlanRow& b) {
        return (a.Line == 0 ? INT_MAX : a.Line) < (b.Line == 0 ? INT_MAX : b.Line);
    });
    return plan;
}

} // namespace importing
