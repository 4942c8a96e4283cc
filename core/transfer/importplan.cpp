#include "importplan.h"

#include "ansitext.h"
#include "texttable.h"
#include "userchecks.h"
#include "usergrid.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <variant>

namespace importing {
namespace {

// UTF-16 is told by its byte-order mark, or by its high bytes: those of Latin and Cyrillic text are
// 0x00 and 0x04, bytes a text in UTF-8 or Windows-1251 does not hold.
bool LooksUtf16(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true;
    const qsizetype n = std::min<qsizetype>(bytes.size(), 1024) & ~qsizetype(1);
    qsizetype high[2] = {0, 0};
    for (qsizetype i = 0; i < n; ++i)
        high[i % 2] += bytes[i] == '\0' || bytes[i] == '\x04';
    return n >= 4 && std::max(high[0], high[1]) * 10 >= n / 2 * 6;
}

QString Decode(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Strict UTF-8 is tried first, and an error means Windows-1251: the bytes C4 E0 ("Да") are not
    // valid UTF-8, where C4 must be followed by a byte from 80 to BF. Stateless makes a sequence
    // cut off at the end count as an error too.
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
    // Ties go to the earlier candidate, and a line with none of them gives ';'.
    int best = 0;
    for (int i = 1; i < 3; ++i)
        if (counts[i] > counts[best])
            best = i;
    return candidates[best];
}

// Reads the cells of a file a row at a time. A quote opens a quoted cell only at the cell's start
// (elsewhere it is a character of the cell); a quoted cell may span lines.
class CellReader
{
public:
    CellReader(const QString& text, QChar separator) : m_text(text), m_separator(separator) {}

    // The next row, from the line where it starts; false at the end. `closed` is false for a row whose
    // quote is never closed: its line alone is taken, and reading goes on at the next line.
    bool Next(FileTable::Row& row, bool& closed)
    {
        while (m_at < m_text.size()) {
            const qsizetype start = m_at;
            const int line = m_line;
            row = {line, {}};
            closed = Row(row.Cells);
            if (!closed) {
                m_at = start, m_line = line;
                SkipLine();
                row.Cells = {m_text.mid(start, m_at - start).trimmed()};
                return true;
            }
            if (row.Cells.size() > 1 || !row.Cells.front().isEmpty() || m_quotedCell)
                return true;
        }
        return false;
    }

private:
    // One row's cells up to its line's end; false when the file ends inside a quote.
    bool Row(QStringList& cells)
    {
        QString cell;
        bool quoted = false, any = false;
        m_quotedCell = false;
        for (; m_at < m_text.size(); ++m_at) {
            const QChar c = m_text[m_at];
            if (quoted) {
                if (c == u'"' && m_at + 1 < m_text.size() && m_text[m_at + 1] == u'"')
                    cell += u'"', ++m_at;
                else if (c == u'"')
                    quoted = false;
                else
                    cell += c, m_line += c == u'\n';
            } else if (c == u'"' && cell.isEmpty() && !any) {
                quoted = any = m_quotedCell = true;
            } else if (c == m_separator) {
                cells << cell;
                cell.clear();
                any = false;
            } else if (c == u'\n' || c == u'\r') {
                SkipLineEnd();
                cells << cell;
                return true;
            } else {
                cell += c;
            }
        }
        cells << cell;
        return !quoted;
    }
    void SkipLineEnd()
    {
        if (m_text[m_at] == u'\r' && m_at + 1 < m_text.size() && m_text[m_at + 1] == u'\n')
            ++m_at;
        ++m_at;
        ++m_line;
    }
    void SkipLine()
    {
        while (m_at < m_text.size() && m_text[m_at] != u'\n' && m_text[m_at] != u'\r')
            ++m_at;
        if (m_at < m_text.size())
            SkipLineEnd();
    }

    const QString& m_text;
    const QChar m_separator;
    qsizetype m_at = 0;
    int m_line = 1;
    bool m_quotedCell = false;
};

// A cell holding what no name or password may: NUL, a carriage return, a line break.
bool HasForbidden(const QStringList& cells)
{
    return std::any_of(cells.begin(), cells.end(), [](const QString& cell) {
        return cell.contains(QChar(0)) || cell.contains(u'\r') || cell.contains(u'\n');
    });
}

// A header's word as compared: lower case, «ё» as «е», without blanks, dots, dashes and underscores.
QString Word(const QString& cell)
{
    QString w = text::Trim(cell).toLower();
    w.replace(u'ё', u'е');
    w.remove(QRegularExpression(QStringLiteral("[\\s._\\-:]")));
    return w;
}

Column HeaderColumn(const QString& cell)
{
    static const QHash<QString, Column> words = [] {
        QHash<QString, Column> h;
        const auto add = [&h](Column c, std::initializer_list<QString> list) {
            for (const QString& w : list)
                h.insert(Word(w), c);
        };
        add(Column::ShortName, {texts::Text(texts::HeaderShortName), QStringLiteral("Короткое имя"),
                                QStringLiteral("Имя"), QStringLiteral("Фамилия"), QStringLiteral("Логин"),
                                QStringLiteral("Пользователь"), QStringLiteral("short name"),
                                QStringLiteral("short"), QStringLiteral("login"), QStringLiteral("user"),
                                QStringLiteral("user name"), QStringLiteral("name")});
        add(Column::FullName, {texts::Text(texts::HeaderFullName), QStringLiteral("ФИО"),
                               QStringLiteral("Фамилия Имя Отчество"), QStringLiteral("Полное наименование"),
                               QStringLiteral("full name"), QStringLiteral("full")});
        add(Column::Enabled, {texts::Text(texts::CsvEnabled), QStringLiteral("Включено"),
                              QStringLiteral("Активен"), QStringLiteral("Активный"), QStringLiteral("enabled"),
                              QStringLiteral("active")});
        add(Column::Password, {texts::Text(texts::HeaderPassword), QStringLiteral("password"),
                               QStringLiteral("pass"), QStringLiteral("pwd")});
        return h;
    }();
    return words.value(Word(cell), Column::Unused);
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
    // The cell is compared in lower case, so a word added to the lists below has to be written
    // that way.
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

// What the export made inert to a spreadsheet, as it was written.
QString Live(const QString& cell)
{
    // An apostrophe before other characters, or alone, belongs to the text: '=1 becomes =1, but
    // 'abc stays.
    static const QString starts = QStringLiteral("=+-@\t\r");
    return cell.size() > 1 && cell.front() == u'\'' && starts.contains(cell[1]) ? cell.mid(1) : cell;
}

} // namespace

FileTable ReadTable(const QByteArray& bytes)
{
    FileTable table;
    if (LooksUtf16(bytes)) {
        table.Broken << std::pair{FileTable::Row{1, {}}, texts::Text(texts::ImportUtf16)};
        return table;
    }
    const QString text = Decode(bytes);
    CellReader reader(text, Separator(text));
    FileTable::Row row;
    bool closed = true, first = true;
    while (reader.Next(row, closed)) {
        if (!closed) {
            table.Broken << std::pair{row, texts::Text(texts::ImportQuoteOpen)};
            continue;
        }
        if (HasForbidden(row.Cells)) {
            table.Broken << std::pair{row, texts::Text(texts::ImportForbiddenCharacter)};
            continue;
        }
        if (std::exchange(first, false) &&
            std::any_of(row.Cells.begin(), row.Cells.end(),
                        [](const QString& c) { return HeaderColumn(c) != Column::Unused; })) {
            table.Header = row.Cells;
            table.Columns = int(row.Cells.size());
            continue;
        }
        table.Columns = std::max(table.Columns, int(row.Cells.size()));
        table.Rows << row;
    }
    return table;
}

QList<Column> GuessColumns(const FileTable& table)
{
    QList<Column> columns(table.Columns, Column::Unused);
    if (!table.Header.isEmpty()) {
        for (int c = 0; c < table.Header.size(); ++c)
            if (const Column what = HeaderColumn(table.Header[c]); !columns.contains(what))
                columns[c] = what;
        return columns;
    }
    for (int c = 0; c < std::min(2, table.Columns); ++c)
        columns[c] = c == 0 ? Column::ShortName : Column::FullName;
    if (table.Columns > 2) {
        bool any = false, yesNo = true;
        for (const FileTable::Row& row : table.Rows) {
            const Says says = Enabled(row.Cells.value(2));
            any = any || says != Says::Nothing;
            yesNo = yesNo && says != Says::Unclear;
        }
        if (any && yesNo)
            columns[2] = Column::Enabled;
    }
    return columns;
}

bool Usable(const QList<Column>& columns)
{
    return columns.contains(Column::ShortName) && columns.contains(Column::FullName);
}

FileReading Read(const FileTable& table, const QList<Column>& columns)
{
    FileReading reading;
    const auto at = [&columns](Column what) { return int(columns.indexOf(what)); };
    const int shortAt = at(Column::ShortName), fullAt = at(Column::FullName), enabledAt = at(Column::Enabled),
              passwordAt = at(Column::Password);
    reading.HasPasswords = passwordAt >= 0;
    for (const auto& [broken, why] : table.Broken)
        reading.Refused << std::pair{FileRow{broken.Line, {}, {}, {}, {}}, why};
    if (!Usable(columns))
        return reading;
    for (const FileTable::Row& line : table.Rows) {
        const auto cell = [&line](int c) { return c >= 0 && c < line.Cells.size() ? Live(line.Cells[c]) : QString(); };
        FileRow row{line.Line, text::Trim(cell(shortAt)), text::Trim(cell(fullAt)), {},
                    text::Trim(cell(passwordAt))};
        const Says enabled = Enabled(cell(enabledAt));
        if (enabled == Says::Unclear) {
            reading.Refused << std::pair{row, texts::Format(texts::ImportEnabledUnclear, cell(enabledAt))};
            continue;
        }
        if (enabled != Says::Nothing)
            row.Enabled = enabled == Says::Yes;
        reading.Rows << row;
    }
    std::stable_sort(reading.Refused.begin(), reading.Refused.end(),
                     [](const auto& a, const auto& b) { return a.first.Line < b.first.Line; });
    return reading;
}

FileReading ReadCsv(const QByteArray& bytes)
{
    const FileTable table = ReadTable(bytes);
    return Read(table, GuessColumns(table));
}

int Plan::Count(PlanRow::Action action) const
{
    return int(
        std::count_if(Rows.begin(), Rows.end(), [action](const PlanRow& r) { return r.What == action; }));
}

int Plan::Renames() const
{
    return int(std::count_if(Rows.begin(), Rows.end(),
                             [](const PlanRow& r) { return r.What == PlanRow::Change && r.Rename; }));
}

int Plan::PasswordsFromFile() const
{
    return int(std::count_if(Rows.begin(), Rows.end(),
                             [](const PlanRow& r) { return r.What == PlanRow::Add && r.PasswordFromFile; }));
}

bool Plan::ChangesAnything() const
{
    // Unchanged and refused rows write nothing, so they do not count.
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
            ByNames[Names(u.ShortName, u.FullName)] << r;
            ByShort[u.ShortName] << r;
        }
    }
    static QString Names(const QString& shortName, const QString& fullName) { return shortName + u'\n' + fullName; }
};

// Whom a line names: a row of the table, nobody (a new person), or, refused, why and whom it may mean.
struct Match
{
    enum
    {
        User,
        Nobody,
        Refused,
    } What = Nobody;
    int Row = 0;
    QString Why;
    QList<int> Meant; // the users a refused line may mean: never missing from the file
    bool Rename = false;
};

// A line with a password: the user holding it, when the line also bears one of that user's names (or
// renaming by password is asked for and its names are nobody's).
Match ByPassword(const FileRow& line, const Index& index, const UserGrid& all, const PlanOptions& options)
{
    bool lossless = false;
    const QByteArray key = text::ToAnsi(line.Password, &lossless);
    const auto it = index.ByKey.constFind(key);
    if (!lossless || it == index.ByKey.constEnd())
        return {};
    const ListedUser u = all.User(*it);
    if (u.ShortName == line.ShortName || u.FullName == line.FullName)
        return {Match::User, *it, {}, {}, false};
    const bool namesSomeoneElse = index.ByNames.contains(Index::Names(line.ShortName, line.FullName)) ||
                                  index.ByShort.contains(line.ShortName);
    if (options.RenameByPassword && !namesSomeoneElse)
        return {Match::User, *it, {}, {}, true};
    return {Match::Refused, 0, texts::Text(texts::ImportPasswordTaken), {*it}, false};
}

// A line without a password, by its names. Of users who bear both names alike, one not named yet whom
// the line would leave as it is (the program's own export of such twins); else they are ambiguous.
Match ByNames(const FileRow& line, const Index& index, const UserGrid& all, const QHash<int, int>& named)
{
    const QList<int> twins = index.ByNames.value(Index::Names(line.ShortName, line.FullName));
    const QList<int> found = twins.isEmpty() ? index.ByShort.value(line.ShortName) : twins;
    if (found.size() == 1)
        return {Match::User, found.front(), {}, {}, false};
    if (found.isEmpty())
        return {};
    for (const int r : twins)
        if (!named.contains(r) && (!line.Enabled || *line.Enabled == (all.User(r).IsValid != 0)))
            return {Match::User, r, {}, {}, false};
    return {Match::Refused, 0, texts::Format(texts::ImportAmbiguous, line.ShortName), found, false};
}

Match Find(const FileRow& line, const Index& index, const UserGrid& all, const PlanOptions& options,
           const QHash<int, int>& named)
{
    return line.Password.isEmpty() ? ByNames(line, index, all, named) : ByPassword(line, index, all, options);
}

PlanRow RefusedRow(const FileRow& line, const QString& why)
{
    PlanRow row;
    row.Line = line.Line;
    row.Wanted = {line.ShortName, line.FullName, {}, line.Enabled ? !*line.Enabled : false};
    row.Why = why;
    return row;
}

// What a line makes of the user of table row `r` it names.
PlanRow PlanChange(const FileRow& line, const Match& match, const UserGrid& all, QHash<int, int>& named)
{
    PlanRow row;
    row.Line = line.Line;
    row.Current = all.User(match.Row);
    row.Rename = match.Rename;
    row.Wanted = {line.ShortName, line.FullName, text::FromAnsi(row.Current.StoredKey),
                  line.Enabled ? !*line.Enabled : row.Current.IsValid == 0};
    if (named.contains(match.Row)) {
        row.Why = texts::Format(texts::ImportNamedTwice, QString::number(named.value(match.Row)));
        return row;
    }
    named.insert(match.Row, line.Line);
    row.Why = userchecks::ValidateFields(row.Wanted, all);
    const bool same = row.Current.ShortName == line.ShortName && row.Current.FullName == line.FullName &&
                      (row.Current.IsValid == 0) == row.Wanted.Disabled;
    if (row.Why.isEmpty())
        row.What = same ? PlanRow::Unchanged : PlanRow::Change;
    return row;
}

// The new people planned so far: their passwords, and the line that named each.
struct NewPeople
{
    QSet<QByteArray> Passwords;
    QHash<QString, int> Lines; // by short and full name
};

// A line that names nobody: a new person, with the file's password or one drawn that is nobody's.
PlanRow PlanAdd(const FileRow& line, const UserGrid& all, const Index& index, const QSet<QByteArray>& taken,
                NewPeople& people, const std::function<QString(int, int)>& draw)
{
    const QString names = Index::Names(line.ShortName, line.FullName);
    if (people.Lines.contains(names))
        return RefusedRow(line, texts::Format(texts::ImportNamedTwice, QString::number(people.Lines.value(names))));
    PlanRow row = RefusedRow(line, {});
    row.PasswordFromFile = !line.Password.isEmpty();
    QString password = line.Password;
    const auto free = [&](const QString& p) {
        const QByteArray key = text::ToAnsi(p);
        return !p.isEmpty() && !people.Passwords.contains(key) && !index.ByKey.contains(key) && !taken.contains(key);
    };
    for (int draws = 0; !free(password); ++draws) {
        if (row.PasswordFromFile || draws == 100) {
            row.Why = texts::Text(row.PasswordFromFile ? texts::ImportPasswordTaken : texts::PasswordTaken);
            return row;
        }
        password = draw(line.Line, draws);
    }
    row.Wanted = {line.ShortName, line.FullName, password, line.Enabled ? !*line.Enabled : false};
    row.Why = userchecks::ValidateFields(row.Wanted, all);
    if (row.Why.isEmpty()) {
        row.What = PlanRow::Add;
        people.Passwords.insert(text::ToAnsi(password));
        people.Lines.insert(names, line.Line);
    }
    return row;
}

// The users of the table no line names, disabled when asked.
void PlanMissing(Plan& plan, const UserGrid& all, const QHash<int, int>& named, bool disable)
{
    for (int r = 1; r < all.RowCount(); ++r) {
        if (!all.IsUserRow(r) || named.contains(r))
            continue;
        ++plan.Missing;
        const ListedUser u = all.User(r);
        if (disable && u.IsValid != 0)
            plan.Rows << PlanRow{
                PlanRow::Disable, 0, u, {u.ShortName, u.FullName, text::FromAnsi(u.StoredKey), true}, {}};
    }
}

} // namespace

Plan MakePlan(const FileReading& file, const UserGrid& all, const PlanOptions& options,
              const QSet<QByteArray>& taken, const std::function<QString(int line, int attempt)>& draw)
{
    const Index index(all);
    Plan plan;
    QHash<int, int> named; // table row: the file's line that named it, taken or not
    NewPeople people;
    for (const FileRow& line : file.Rows) {
        const Match match = Find(line, index, all, options, named);
        if (match.What == Match::Refused) {
            plan.Rows << RefusedRow(line, match.Why);
            for (const int r : match.Meant)
                named.insert(r, line.Line);
        } else if (match.What == Match::User) {
            plan.Rows << PlanChange(line, match, all, named);
        } else {
            plan.Rows << PlanAdd(line, all, index, taken, people, draw);
        }
    }
    for (const auto& [line, why] : file.Refused) {
        plan.Rows << RefusedRow(line, why);
        // A line not taken still names its user: that user is not missing from the file.
        const Match match = Find(line, index, all, options, named);
        if (match.What == Match::User)
            named.insert(match.Row, line.Line);
        for (const int r : match.Meant)
            named.insert(r, line.Line);
    }
    PlanMissing(plan, all, named, options.DisableMissing);
    std::stable_sort(plan.Rows.begin(), plan.Rows.end(), [](const PlanRow& a, const PlanRow& b) {
        return (a.Line == 0 ? INT_MAX : a.Line) < (b.Line == 0 ? INT_MAX : b.Line);
    });
    return plan;
}

} // namespace importing
