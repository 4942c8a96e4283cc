#include "journal.h"

#include "errors.h"
#include "files.h"
#include "texttable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace changes {
namespace {

// The line kinds: the file's face, a change, and the settling of one, each ending in its tag; and the
// change and settling lines of the previous format, which had no tag.
constexpr char Face = '#';
constexpr char ChangeLine = 'E';
constexpr char SettledLine = 'O';
constexpr char OldChangeLine = 'C';
constexpr char OldSettledLine = 'S';

QByteArray B64(const QByteArray& bytes)
{
    return bytes.toBase64();
}

QByteArray UnB64(QByteArrayView text)
{
    return QByteArray::fromBase64(text.toByteArray());
}

// Base64 as the journal writes it, or nothing.
std::optional<QByteArray> StrictB64(QByteArrayView text)
{
    auto decoded =
        QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? std::optional<QByteArray>(std::move(decoded.decoded)) : std::nullopt;
}

bool IsKey(QByteArrayView name)
{
    return name.compare("ID", Qt::CaseInsensitive) == 0;
}

// A column: its name, a colon, then t (text), l (a literal), s (the key, sealed), n or N (a NULL text or
// other column), then the value; names and values in base64, whose alphabet holds none of the
// separators (: , ; | and tab).
QByteArray EncodeColumn(const Column& c, const SealingKey& key)
{
    QByteArray flag = c.Null ? (c.Text ? "n" : "N") : !c.Text ? "l" : "t";
    QByteArray value = c.Value;
    if (!c.Null && IsKey(c.Name)) {
        flag = "s";
        value = key.Seal(c.Value).toLatin1();
    }
    return B64(c.Name) + ':' + flag + B64(value);
}

// A column as Encode wrote it, or nothing: the key is taken only sealed (never in clear), nothing else
// sealed, a NULL has no value.
std::optional<Column> DecodeColumn(QByteArrayView token, const SealingKey& key)
{
    const qsizetype colon = token.indexOf(':');
    if (colon <= 0 || colon + 1 >= token.size())
        return std::nullopt;
    const char flag = token[colon + 1];
    std::optional<QByteArray> name = StrictB64(token.first(colon));
    std::optional<QByteArray> value = StrictB64(token.sliced(colon + 2));
    if (!name || name->isEmpty() || !value || !QByteArrayView("tlsnN").contains(flag))
        return std::nullopt;
    Column c{*name, flag == 'n' || flag == 'N', flag != 'l' && flag != 'N', {}};
    if ((flag == 's') != (IsKey(c.Name) && !c.Null) || (c.Null && !value->isEmpty()))
        return std::nullopt;
    if (flag == 's') {
        value = key.Open(QString::fromLatin1(*value));
        if (!value)
            return std::nullopt;
    }
    c.Value = c.Null ? QByteArray() : *value;
    return c;
}

QByteArray EncodeImage(const std::optional<RowImage>& row, const SealingKey& key)
{
    if (!row)
        return "-";
    QByteArrayList columns;
    for (const Column& c : row->Columns)
        columns << EncodeColumn(c, key);
    return columns.join(',');
}

// The rows of a change as Encode writes them, `;` between two. Sealing every key is the bulk of a large
// change's entry: the rows are shared out among a few threads, each encoding its part, joined in order.
QByteArray EncodeRows(const QList<RowChange>& rows, const SealingKey& key)
{
    const qsizetype n = rows.size();
    const int threads = n < 1024 ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<QByteArray> parts(static_cast<size_t>(threads));
    std::vector<std::exception_ptr> failed(static_cast<size_t>(threads));
    const auto encode = [&](int t) {
        try {
            QByteArray& out = parts[size_t(t)];
            for (qsizetype i = n * t / threads; i < n * (t + 1) / threads; ++i) {
                if (!out.isEmpty())
                    out += ';';
                out += EncodeImage(rows[i].Before, key) + '|' + EncodeImage(rows[i].After, key);
            }
        } catch (...) {
            failed[size_t(t)] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    std::vector<int> here{0}; // the parts this thread encodes: its own, and any no thread could take
    for (int t = 1; t < threads; ++t) {
        try {
            workers.emplace_back(encode, t);
        } catch (const std::system_error&) {
            here.push_back(t);
        }
    }
    for (int t : here)
        encode(t);
    for (std::thread& w : workers)
        w.join();
    for (const std::exception_ptr& e : failed)
        if (e)
            std::rethrow_exception(e);
    QByteArray whole;
    for (const QByteArray& part : parts)
        whole += (whole.isEmpty() || part.isEmpty() ? QByteArray() : QByteArray(1, ';')) + part;
    return whole;
}

// A row as Encode wrote it (each column once, the key there), "-" for none; nothing when it is not.
std::optional<std::optional<RowImage>> DecodeImage(QByteArrayView text, const SealingKey& key)
{
    if (text == "-")
        return std::optional<RowImage>();
    RowImage row;
    for (const QByteArrayView token : QByteArray(text.toByteArray()).split(',')) {
        const std::optional<Column> c = DecodeColumn(token, key);
        if (!c || row.Find(c->Name))
            return std::nullopt;
        row.Columns << *c;
    }
    const Column* id = row.Find("ID");
    if (!id || id->Null)
        return std::nullopt;
    return std::optional<RowImage>(row);
}

// The rows of a change as Encode wrote them, `count` of them, each with a row before or after it.
std::optional<QList<RowChange>> DecodeRows(QByteArrayView text, int count, const SealingKey& key)
{
    QList<RowChange> rows;
    if (!text.isEmpty())
        for (const QByteArrayView row : QByteArray(text.toByteArray()).split(';')) {
            const QList<QByteArray> images = row.toByteArray().split('|');
            if (images.size() != 2)
                return std::nullopt;
            const auto before = DecodeImage(images[0], key);
            const auto after = DecodeImage(images[1], key);
            if (!before || !after || (!*before && !*after))
                return std::nullopt;
            rows << RowChange{*before, *after};
        }
    if (rows.size() != count)
        return std::nullopt;
    return rows;
}

QByteArray Names(const Change& change)
{
    QStringList names;
    for (const RowChange& r : change.Rows) {
        const RowImage& row = r.After ? *r.After : *r.Before;
        if (!names.contains(row.ShortName()))
            names << row.ShortName();
        if (names.size() == 10)
            break;
    }
    return B64(names.join(u'\n').toUtf8());
}

// The fields of a change's line: kind, id, when, computer user, login, what, undone change, rows
// counted, names, rows.
enum Field
{
    LineKind,
    IdField,
    WhenField,
    UserField,
    LoginField,
    WhatField,
    UndoOfField,
    CountField,
    NamesField,
    RowsField,
    FieldCount
};

// The first fields of a line, cut at tabs (the rows, the long part, are left as one).
QList<QByteArrayView> Fields(QByteArrayView line, int count)
{
    QList<QByteArrayView> fields;
    qsizetype from = 0;
    while (fields.size() < count - 1) {
        const qsizetype tab = line.indexOf('\t', from);
        if (tab < 0)
            break;
        fields << line.sliced(from, tab - from);
        from = tab + 1;
    }
    fields << line.sliced(from);
    return fields;
}

// A whole line of one of the journal's files, and what its tag covers before it.
struct Line
{
    QByteArrayView Text;
    const QByteArray* Covered;
};

// The whole lines of the journal's files, the blank ones left out: a last line without its end (cut
// short by a kill or a full disk) is no line.
QList<Line> Lines(const QList<Journal::Part>& parts)
{
    QList<Line> lines;
    for (const Journal::Part& part : parts)
        for (qsizetype from = 0; from < part.Content.size();) {
            const qsizetype end = part.Content.indexOf('\n', from);
            if (end < 0)
                break;
            if (end > from)
                lines << Line{QByteArrayView(part.Content).sliced(from, end - from), &part.Covered};
            from = end + 1;
        }
    return lines;
}

// A tagged line's tag: the user's own, not (the line damaged, or written by someone else), or none at
// all (a line cut short). `body` is the line before its tag.
enum class Tag
{
    Good,
    Bad,
    Cut,
};

Tag CheckTag(QByteArrayView line, const std::optional<SealingKey>& key, const QByteArray& covered,
             QByteArrayView& body)
{
    const qsizetype tab = line.lastIndexOf('\t');
    const std::optional<QByteArray> mac = tab < 0 ? std::nullopt : StrictB64(line.sliced(tab + 1));
    if (!mac || mac->size() != SealingKey::MacSize)
        return Tag::Cut;
    body = line.first(tab);
    return key && key->Verifies(covered + body.toByteArray(), *mac) ? Tag::Good : Tag::Bad;
}

std::optional<Change::Kind> KindOf(QByteArrayView field)
{
    bool ok = false;
    const int kind = field.toInt(&ok);
    if (!ok || kind < Change::Add || kind > Change::Undo || QByteArray::number(kind) != field)
        return std::nullopt;
    return Change::Kind(kind);
}

// What a change's line says of it, without its rows; the entry `trust` says, or damaged when its
// fields are not as the program writes them.
Journal::Entry EntryOf(QByteArrayView body, Journal::Entry::Trust trust)
{
    const QList<QByteArrayView> f = Fields(body, FieldCount);
    Journal::Entry e;
    e.Made = trust;
    e.Id = QString::fromLatin1(f.value(IdField));
    if (f.size() != FieldCount) {
        e.Made = Journal::Entry::Damaged;
        return e;
    }
    e.When = QDateTime::fromString(QString::fromLatin1(f[WhenField]), Qt::ISODateWithMs);
    e.ComputerUser = QString::fromUtf8(UnB64(f[UserField]));
    e.Login = QString::fromUtf8(UnB64(f[LoginField]));
    e.UndoOf = QString::fromLatin1(f[UndoOfField]);
    e.Rows = f[CountField].toInt();
    e.Names = QString::fromUtf8(UnB64(f[NamesField])).split(u'\n', Qt::SkipEmptyParts);
    const std::optional<Change::Kind> kind = KindOf(f[WhatField]);
    const qsizetype rows = f[RowsField].isEmpty() ? 0 : f[RowsField].count(';') + 1;
    if (!kind || e.Rows < 0 || rows != e.Rows || e.Id.isEmpty())
        e.Made = Journal::Entry::Damaged;
    e.What = kind.value_or(Change::Edit);
    return e;
}

} // namespace

QString ComputerUser()
{
    return platform::AccountName();
}

QString Journal::FileFor(const QString& folder, const QString& database)
{
    const QByteArray hash = QCryptographicHash::hash(database.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(folder).filePath(QStringLiteral("journal-") + QString::fromLatin1(hash.left(16)) +
                                 QStringLiteral(".txt"));
}

Journal::Journal(const QString& folder, const QString& database, const PasswordProtector& protector)
    : m_file(FileFor(folder, database)), m_database(database), m_protector(protector)
{
}

Journal::Journal(const QString& file, const QStringList& older, const QString& database,
                 const PasswordProtector& protector)
    : m_file(file), m_older(older), m_database(database), m_protector(protector)
{
}

QByteArray Journal::CoveredIn(const QString& file)
{
    QString database = QFileInfo(file).completeBaseName();
    database = database.sliced(database.lastIndexOf(u'.') + 1);
    if (database.startsWith(QLatin1String("journal-")))
        database.remove(0, 8);
    return "lomarix-users journal\n" + database.toUtf8() + '\n';
}

QByteArray Journal::Tagged(QByteArrayView body, const SealingKey& key) const
{
    return body.toByteArray() + '\t' + B64(key.Mac(CoveredIn(m_file) + body.toByteArray()));
}

void Journal::Append(const QByteArray& line) const
{
    platform::MakePrivateFolder(QFileInfo(m_file).absolutePath());
    const bool ok = platform::AppendPrivately(m_file, [&](const platform::FileEnd& end) {
        QByteArray whole;
        if (end.Empty)
            whole = Face + QByteArray(" ") + texts::Format(texts::JournalFace, m_database).toUtf8() + '\n';
        else if (!end.EndsLine)
            whole = "\n"; // a line a kill cut short stays a line of its own, never the start of this entry
        return whole + line + '\n';
    });
    if (!ok)
        throw SettingsError(texts::Format(texts::JournalNotWritten, m_file));
}

QString Journal::Pending(const Change& change)
{
    const SealingKey key = m_protector.KeyToSeal();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArrayList fields{QByteArray(1, ChangeLine),
                                id.toLatin1(),
                                QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toLatin1(),
                                B64(ComputerUser().toUtf8()),
                                B64(change.Login.toUtf8()),
                                QByteArray::number(int(change.What)),
                                change.UndoOf.toLatin1(),
                                QByteArray::number(change.Rows.size()),
                                Names(change),
                                EncodeRows(change.Rows, key)};
    const QByteArray line = Tagged(fields.join('\t'), key);
    const std::lock_guard lock(m_mutex);
    Append(line);
    return id;
}

void Journal::Settled(const QString& id, bool committed) noexcept
{
    try {
        const SealingKey key = m_protector.KeyToSeal();
        const QByteArray line =
            Tagged(QByteArrayList{QByteArray(1, SettledLine), id.toLatin1(), committed ? "1" : "0",
                                  QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toLatin1()}
                       .join('\t'),
                   key);
        const std::lock_guard lock(m_mutex);
        Append(line);
    } catch (...) {
        // Left pending: settled against the database at the next start.
    }
}

QList<Journal::Part> Journal::Parts() const
{
    // Each file's lines are tagged for the database its own name says: a line moved from one file to
    // another does not verify.
    QList<Part> parts;
    const std::lock_guard lock(m_mutex);
    for (const QString& name : m_older + QStringList{m_file})
        if (std::optional<QByteArray> read = platform::ReadShared(name))
            parts << Part{CoveredIn(name), std::move(*read)};
    return parts;
}

QList<Journal::Entry> Journal::Entries() const
{
    const QList<Part> parts = Parts();
    const std::optional<SealingKey> key = parts.isEmpty() ? std::nullopt : m_protector.KeyToOpen();
    QList<Entry> entries;
    QHash<QString, qsizetype> verified, old; // the entries settling lines may name, by id
    for (const auto& [line, covered] : Lines(parts)) {
        const char kind = line.front();
        QByteArrayView body = line;
        const Tag tag =
            kind == ChangeLine || kind == SettledLine ? CheckTag(line, key, *covered, body) : Tag::Good;
        if (tag == Tag::Cut)
            continue; // a line cut short, later made whole by a program that did not take it off
        if (kind == ChangeLine || kind == OldChangeLine) {
            Entry e = EntryOf(body, kind == OldChangeLine ? Entry::OldFormat
                                    : tag == Tag::Good    ? Entry::Verified
                                                          : Entry::Damaged);
            if (kind == OldChangeLine && e.Made == Entry::Damaged)
                continue; // (the previous format's line cut short)
            QHash<QString, qsizetype>& ids = e.Made == Entry::OldFormat ? old : verified;
            if (e.Made != Entry::Damaged && ids.contains(e.Id))
                continue; // the same line twice
            if (e.Made != Entry::Damaged)
                ids.insert(e.Id, entries.size());
            entries << e;
        } else if ((kind == SettledLine && tag == Tag::Good) || kind == OldSettledLine) {
            const QList<QByteArrayView> f = Fields(body, 4);
            const QHash<QString, qsizetype>& ids = kind == SettledLine ? verified : old;
            const auto it = f.size() >= 3 ? ids.constFind(QString::fromLatin1(f[1])) : ids.constEnd();
            if (it == ids.constEnd() || (f[2] != "1" && f[2] != "0"))
                continue;
            // A change found kept stays kept, whichever settling was written last: a settling against
            // the database may have read the rows just before the commit's own answer came.
            Entry& e = entries[*it];
            if (e.Now != Change::Saved)
                e.Now = f[2] == "1" ? Change::Saved : Change::NotSaved;
        }
    }
    std::reverse(entries.begin(), entries.end());
    // The journals taken over come first in the content, but need not be older than all of it (one
    // file alone keeps its own order, whatever the clock did).
    if (!m_older.isEmpty())
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.When > b.When; });
    MarkUndone(entries);
    return entries;
}

void Journal::MarkUndone(QList<Entry>& newestFirst)
{
    // An undo comes after what it took back: going from the newest, whether each undo is in force is
    // known before the change it took back is reached. A change is taken back while one of its undos
    // is in force; an undo taken back in its turn puts the change in force again. An undo reaches only
    // the entries of its own kind: a verified one verified changes, one of the previous format that
    // format's (listed as their lines say); a damaged line takes nothing back and is never taken back.
    QHash<QString, qsizetype> verified, old;
    for (qsizetype i = 0; i < newestFirst.size(); ++i)
        if (newestFirst[i].Made != Entry::Damaged)
            (newestFirst[i].Made == Entry::Verified ? verified : old).insert(newestFirst[i].Id, i);
    for (Entry& e : newestFirst)
        e.Undone = false;
    for (qsizetype i = 0; i < newestFirst.size(); ++i) {
        const Entry& e = newestFirst[i];
        const QHash<QString, qsizetype>& ids = e.Made == Entry::Verified ? verified : old;
        if (e.What != Change::Undo || e.Made == Entry::Damaged || e.Now != Change::Saved || e.Undone)
            continue;
        if (const auto it = ids.constFind(e.UndoOf); it != ids.constEnd())
            newestFirst[*it].Undone = true;
    }
}

std::optional<Change> Journal::Load(const QString& id) const
{
    const QList<Part> parts = Parts();
    const std::optional<SealingKey> key = m_protector.KeyToOpen();
    if (!key)
        return std::nullopt;
    const QByteArray start = QByteArray(1, ChangeLine) + '\t' + id.toLatin1() + '\t';
    std::optional<QList<QByteArrayView>> found;
    for (const auto& [line, covered] : Lines(parts)) {
        QByteArrayView body;
        if (!line.startsWith(start))
            continue;
        const Tag tag = CheckTag(line, key, *covered, body);
        if (tag == Tag::Bad)
            return std::nullopt; // a line of its id that the program did not write
        if (tag == Tag::Good && !found)
            found = Fields(body, FieldCount);
    }
    if (!found || found->size() != FieldCount || id.isEmpty())
        return std::nullopt;
    const QList<QByteArrayView>& f = *found;
    const std::optional<Change::Kind> kind = KindOf(f[WhatField]);
    bool counted = false;
    const int count = f[CountField].toInt(&counted);
    const std::optional<QList<RowChange>> rows =
        kind && counted ? DecodeRows(f[RowsField], count, *key) : std::nullopt;
    if (!rows)
        return std::nullopt;
    Change change;
    change.Id = id;
    change.When = QDateTime::fromString(QString::fromLatin1(f[WhenField]), Qt::ISODateWithMs);
    change.ComputerUser = QString::fromUtf8(UnB64(f[UserField]));
    change.Login = QString::fromUtf8(UnB64(f[LoginField]));
    change.Database = m_database;
    change.What = *kind;
    change.UndoOf = QString::fromLatin1(f[UndoOfField]);
    change.Rows = *rows;
    for (const Entry& e : Entries())
        if (e.Id == id && e.Made == Entry::Verified)
            change.Now = e.Now;
    return change;
}

} // namespace changes
