#include "journal.h"

#include "errors.h"
#include "files.h"
#include "journalindex.h"
#include "journalline.h"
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

using namespace line;

QByteArray B64(const QByteArray& bytes)
{
    return bytes.toBase64();
}

QByteArray UnB64(QByteArrayView text)
{
    return QByteArray::fromBase64(text.toByteArray());
}

bool IsKey(QByteArrayView name)
{
    return name.compare("ID", Qt::CaseInsensitive) == 0;
}

// The column names' base64, made once for the rows of an entry (the same few names in every row).
class NamesInB64
{
public:
    const QByteArray& Of(const QByteArray& name)
    {
        for (const auto& [known, b64] : m_names)
            if (known == name)
                return b64;
        m_names.emplace_back(name, B64(name));
        return m_names.back().second;
    }

private:
    std::vector<std::pair<QByteArray, QByteArray>> m_names;
};

// A column: its name, a colon, then t (text), l (a literal), s (the key, sealed), n or N (a NULL text or
// other column), then the value; names and values in base64, whose alphabet holds none of the
// separators (: , ; | and tab).
void AppendColumn(QByteArray& out, const Column& c, const SealingKey& key, NamesInB64& names)
{
    out += names.Of(c.Name);
    out += ':';
    if (!c.Null && IsKey(c.Name)) {
        out += 's';
        out += B64(key.SealToBytes(c.Value));
        return;
    }
    out += c.Null ? (c.Text ? 'n' : 'N') : !c.Text ? 'l' : 't';
    out += B64(c.Value);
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

void AppendImage(QByteArray& out, const std::optional<RowImage>& row, const SealingKey& key,
                 NamesInB64& names)
{
    if (!row) {
        out += '-';
        return;
    }
    for (qsizetype i = 0; i < row->Columns.size(); ++i) {
        if (i > 0)
            out += ',';
        AppendColumn(out, row->Columns[i], key, names);
    }
}

// The rows of a change as Encode writes them, `;` between two, after `line` (what comes before them in
// it). Sealing every key is the bulk of a large change's entry: the rows are shared out among a few
// threads, each encoding its part, joined in order.
QByteArray EncodeRows(QByteArray line, const QList<RowChange>& rows, const SealingKey& key)
{
    const qsizetype n = rows.size();
    const int threads = n < 1024 ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<QByteArray> parts(static_cast<size_t>(threads));
    std::vector<std::exception_ptr> failed(static_cast<size_t>(threads));
    const auto encode = [&](int t) {
        try {
            QByteArray& out = parts[size_t(t)];
            NamesInB64 names;
            for (qsizetype i = n * t / threads; i < n * (t + 1) / threads; ++i) {
                if (!out.isEmpty())
                    out += ';';
                AppendImage(out, rows[i].Before, key, names);
                out += '|';
                AppendImage(out, rows[i].After, key, names);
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
    // (Joined in one buffer made once, with room for the tag: a large entry's every copy costs its pages
    // anew.)
    qsizetype size = line.size() + 64;
    for (const QByteArray& part : parts)
        size += part.size() + 1;
    line.reserve(size);
    bool first = true;
    for (const QByteArray& part : parts) {
        if (!first && !part.isEmpty())
            line += ';';
        first = first && part.isEmpty();
        line += part;
    }
    return line;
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
        // A deleted row has no After, so its name comes from Before; each RowChange must hold at
        // least one of the two.
        const RowImage& row = r.After ? *r.After : *r.Before;
        if (!names.contains(row.ShortName()))
            names << row.ShortName();
        if (names.size() == 10)
            break;
    }
    return B64(names.join(u'\n').toUtf8());
}

} // namespace

QString ComputerUser()
{
    return platform::AccountName();
}

QString Journal::FileFor(const QString& folder, const QString& database)
{
    // The name keeps 16 hex digits, the first 8 bytes of the hash, so no slash of the database
    // name reaches the path. It is hashed as spelled: another spelling leads to another file.
    const QByteArray hash = QCryptographicHash::hash(database.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(folder).filePath(QStringLiteral("journal-") + QString::fromLatin1(hash.left(16)) +
                                 QStringLiteral(".txt"));
}

namespace {

QList<JournalIndex::File> Files(const QStringList& older, const QString& file,
                                QByteArray (*covered)(const QString&))
{
    QList<JournalIndex::File> files;
    for (const QString& name : older + QStringList{file})
        files << JournalIndex::File{name, covered(name)};
    return files;
}

} // namespace

Journal::Journal(const QString& folder, const QString& database, const PasswordProtector& protector)
    : Journal(FileFor(folder, database), {}, database, protector)
{
}

Journal::Journal(const QString& file, const QStringList& older, const QString& database,
                 const PasswordProtector& protector)
    : m_file(file), m_older(older), m_database(database), m_protector(protector),
      m_index(std::make_unique<JournalIndex>(Files(older, file, &Journal::CoveredIn), !older.isEmpty()))
{
}

Journal::~Journal() = default;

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
    return TaggedInPlace(body.toByteArray(), key);
}

QByteArray Journal::TaggedInPlace(QByteArray&& body, const SealingKey& key) const
{
    const QByteArray tag = B64(key.Mac(CoveredIn(m_file), body));
    body.reserve(body.size() + 1 + tag.size() + 1); // (the line's end, which Append puts there)
    body += '\t';
    body += tag;
    return std::move(body);
}

void Journal::Append(QByteArray line) const
{
    line += '\n'; // (where the line was made with room for it)
    platform::MakePrivateFolder(QFileInfo(m_file).absolutePath());
    const bool ok = platform::AppendPrivately(m_file, [&](const platform::FileEnd& end) {
        QByteArray whole;
        if (end.Empty)
            whole = Face + QByteArray(" ") + texts::Format(texts::JournalFace, m_database).toUtf8() + '\n';
        else if (!end.EndsLine)
            whole = "\n"; // a line a kill cut short stays a line of its own, never the start of this entry
        return whole.isEmpty() ? line : whole + line;
    });
    if (!ok)
        throw SettingsError(texts::Format(texts::JournalNotWritten, m_file));
}

QByteArray Journal::ChangeLine(const Change& change, const SealingKey& key) const
{
    const QByteArrayList head{QByteArray(1, line::ChangeLine),
                              change.Id.toLatin1(),
                              change.When.toString(Qt::ISODateWithMs).toLatin1(),
                              B64(change.ComputerUser.toUtf8()),
                              B64(change.Login.toUtf8()),
                              QByteArray::number(int(change.What)),
                              change.UndoOf.toLatin1(),
                              QByteArray::number(change.Rows.size()),
                              Names(change)};
    return TaggedInPlace(EncodeRows(head.join('\t') + '\t', change.Rows, key), key);
}

QByteArray Journal::SettledLine(const QString& id, bool committed, const QDateTime& when,
                                const SealingKey& key) const
{
    return TaggedInPlace(QByteArrayList{QByteArray(1, line::SettledLine), id.toLatin1(),
                                        committed ? "1" : "0", when.toString(Qt::ISODateWithMs).toLatin1()}
                             .join('\t'),
                         key);
}

QString Journal::Pending(const Change& change)
{
    const SealingKey key = m_protector.KeyToSeal();
    Change written = change;
    written.Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    written.When = QDateTime::currentDateTime();
    written.ComputerUser = ComputerUser();
    QByteArray line = ChangeLine(written, key);
    const std::lock_guard lock(m_mutex);
    Append(std::move(line));
    return written.Id;
}

void Journal::Settled(const QString& id, bool committed) noexcept
{
    try {
        const SealingKey key = m_protector.KeyToSeal();
        QByteArray line = SettledLine(id, committed, QDateTime::currentDateTime(), key);
        const std::lock_guard lock(m_mutex);
        Append(std::move(line));
    } catch (...) {
        // Left pending: settled against the database at the next start.
    }
}

Journal::Listing Journal::List() const
{
    const std::lock_guard lock(m_mutex);
    m_index->Refresh(m_protector);
    return m_index->List();
}

QList<Journal::Entry> Journal::Entries() const
{
    const Listing listing = List();
    QList<Entry> entries;
    entries.reserve(listing.Size());
    for (qsizetype row = 0; row < listing.Size(); ++row)
        entries << listing.Read(row);
    return entries;
}

Journal::Entry Journal::Listing::Read(qsizetype row) const
{
    const Brief& b = m_briefs[row];
    const std::optional<QByteArray> head = m_files->Open[b.File]->Read(b.At, b.Head);
    const bool there = head && head->size() == b.Head && head->size() > 1 && head->at(1) == '\t' &&
                       head->front() == (b.Made == Entry::OldFormat ? OldChangeLine : line::ChangeLine);
    Entry e = there ? Describe(Fields(*head, FieldCount)) : Entry{};
    e.What = b.What;
    e.Now = b.Now;
    e.Undone = b.Undone;
    e.Made = there ? b.Made : Entry::Damaged;
    return e;
}

Journal::Standing Journal::StandingOf(const QString& id) const
{
    const QByteArray bytes = id.toLatin1();
    const std::lock_guard lock(m_mutex);
    m_index->Refresh(m_protector);
    Standing standing;
    standing.Verified = !m_index->Unverified(bytes);
    const std::optional<JournalIndex::Spot> spot = m_index->Verified(bytes);
    if (!standing.Verified || !spot)
        return standing;
    const Listing listing = m_index->List();
    for (qsizetype row = 0; row < listing.Size(); ++row)
        if (listing[row].File == spot->File && listing[row].At == spot->At)
            standing.InForce = listing[row].InForce();
    return standing;
}

namespace {

// The fields of `line` if it is the line of change `id` and verifies with `key` as a line of a file
// whose tags cover `covered`.
std::optional<QList<QByteArrayView>> ChangeFields(QByteArrayView line, const QString& id,
                                                  QByteArrayView covered, const SealingKey& key)
{
    QByteArrayView body;
    const QByteArray start = QByteArray(1, ChangeLine) + '\t' + id.toLatin1() + '\t';
    if (id.isEmpty() || !line.startsWith(start) || CheckTag(line, &key, covered, body) != Tag::Good)
        return std::nullopt;
    return Fields(body, FieldCount);
}

// The change a verified line's fields say, whole; nothing when they are not as the program writes them.
std::optional<Change> ChangeOf(const QList<QByteArrayView>& f, const QString& id, const SealingKey& key)
{
    if (f.size() != FieldCount)
        return std::nullopt;
    const std::optional<Change::Kind> kind = KindOf(f[WhatField]);
    bool counted = false;
    const int count = f[CountField].toInt(&counted);
    const std::optional<QList<RowChange>> rows =
        kind && counted ? DecodeRows(f[RowsField], count, key) : std::nullopt;
    if (!rows)
        return std::nullopt;
    Change change;
    change.Id = id;
    change.When = QDateTime::fromString(QString::fromLatin1(f[WhenField]), Qt::ISODateWithMs);
    change.ComputerUser = QString::fromUtf8(UnB64(f[UserField]));
    change.Login = QString::fromUtf8(UnB64(f[LoginField]));
    change.What = *kind;
    change.UndoOf = QString::fromLatin1(f[UndoOfField]);
    change.Rows = *rows;
    return change;
}

// Whether `line` is a settling of change `id` that gives it state `now`, verified with `key`.
bool Settles(QByteArrayView line, const QString& id, Change::State now, QByteArrayView covered,
             const SealingKey& key)
{
    QByteArrayView body;
    if (!line.startsWith(QByteArray(1, SettledLine) + '\t' + id.toLatin1() + '\t') ||
        CheckTag(line, &key, covered, body) != Tag::Good)
        return false;
    return Fields(body, 4).value(2) == (now == Change::Saved ? "1" : "0");
}

} // namespace

std::optional<Change> Journal::Load(const QString& id) const
{
    const std::optional<SealingKey> key = m_protector.KeyToOpen();
    if (!key)
        return std::nullopt;
    const QByteArray bytes = id.toLatin1();
    const std::lock_guard lock(m_mutex);
    // The lines are read again where the index found them, and verified: when they are not there as
    // indexed (the file changed under the index), it reads the files again, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_index->Refresh(m_protector);
        const std::optional<JournalIndex::ToLoad> found = m_index->Loadable(bytes);
        if (!found)
            return std::nullopt;
        const std::optional<QByteArray> line = m_index->Read(found->Line);
        const auto fields =
            line ? ChangeFields(*line, id, m_index->Covered(found->Line.File), *key) : std::nullopt;
        const std::optional<QByteArray> settling =
            found->Settling ? m_index->Read(*found->Settling) : std::nullopt;
        if (fields &&
            (!found->Settling || (settling && Settles(*settling, id, found->Now,
                                                      m_index->Covered(found->Settling->File), *key)))) {
            std::optional<Change> change = ChangeOf(*fields, id, *key);
            if (change) {
                change->Database = m_database;
                change->Now = found->Now;
            }
            return change;
        }
        m_index->Forget();
    }
    return std::nullopt;
}

} // namespace changes
