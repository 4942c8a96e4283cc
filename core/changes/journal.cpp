#include "journal.h"

#include "errors.h"
#include "files.h"
#include "texttable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace changes {
namespace {

// The line kinds: the file's face, a change, and the settling of one.
constexpr char Face = '#';
constexpr char ChangeLine = 'C';
constexpr char SettledLine = 'S';

QByteArray B64(const QByteArray& bytes)
{
    return bytes.toBase64();
}

QByteArray UnB64(QByteArrayView text)
{
    return QByteArray::fromBase64(text.toByteArray());
}

// A column: its name, a colon, then t (text), l (a literal), s (text sealed), n or N (a NULL text or other
// column), then the value;
// names and values in base64, whose alphabet holds none of the separators (: , ; | and tab).
QByteArray EncodeColumn(const Column& c, const SealingKey& key)
{
    QByteArray flag = c.Null ? (c.Text ? "n" : "N") : !c.Text ? "l" : "t";
    QByteArray value = c.Value;
    if (!c.Null && c.Name.compare("ID", Qt::CaseInsensitive) == 0) {
        flag = "s";
        value = key.Seal(c.Value).toLatin1();
    }
    return B64(c.Name) + ':' + flag + B64(value);
}

std::optional<Column> DecodeColumn(QByteArrayView token, const std::optional<SealingKey>& key)
{
    const qsizetype eq = token.indexOf(':');
    if (eq < 0 || eq + 1 >= token.size())
        return std::nullopt;
    Column c;
    c.Name = UnB64(token.first(eq));
    const char flag = token[eq + 1];
    QByteArray value = UnB64(token.sliced(eq + 2));
    c.Null = flag == 'n' || flag == 'N';
    c.Text = flag != 'l' && flag != 'N';
    if (flag == 's') {
        const std::optional<QByteArray> opened = key ? key->Open(QString::fromLatin1(value)) : std::nullopt;
        if (!opened)
            return std::nullopt;
        value = *opened;
    }
    c.Value = c.Null ? QByteArray() : value;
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

std::optional<std::optional<RowImage>> DecodeImage(QByteArrayView text, const std::optional<SealingKey>& key)
{
    if (text == "-")
        return std::optional<RowImage>();
    RowImage row;
    for (const QByteArrayView token : QByteArray(text.toByteArray()).split(',')) {
        const std::optional<Column> c = DecodeColumn(token, key);
        if (!c)
            return std::nullopt;
        row.Columns << *c;
    }
    return std::optional<RowImage>(row);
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
    QByteArrayList rows;
    for (const RowChange& r : change.Rows)
        rows << EncodeImage(r.Before, key) + '|' + EncodeImage(r.After, key);
    const QByteArrayList fields{QByteArray(1, ChangeLine),
                                id.toLatin1(),
                                QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toLatin1(),
                                B64(ComputerUser().toUtf8()),
                                B64(change.Login.toUtf8()),
                                QByteArray::number(int(change.What)),
                                change.UndoOf.toLatin1(),
                                QByteArray::number(change.Rows.size()),
                                Names(change),
                                rows.join(';')};
    const std::lock_guard lock(m_mutex);
    Append(fields.join('\t'));
    return id;
}

void Journal::Settled(const QString& id, bool committed) noexcept
{
    try {
        const std::lock_guard lock(m_mutex);
        Append(QByteArrayList{QByteArray(1, SettledLine), id.toLatin1(), committed ? "1" : "0",
                              QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toLatin1()}
                   .join('\t'));
    } catch (...) {
        // Left pending: settled against the database at the next start.
    }
}

QList<Journal::Entry> Journal::Entries() const
{
    QByteArray content;
    {
        const std::lock_guard lock(m_mutex);
        std::optional<QByteArray> read = platform::ReadShared(m_file);
        if (!read)
            return {};
        content = std::move(*read);
    }
    QList<Entry> entries;
    QHash<QString, qsizetype> byId;
    for (qsizetype from = 0; from < content.size();) {
        qsizetype end = content.indexOf('\n', from);
        if (end < 0)
            break; // a line a kill cut short
        const QByteArrayView line = QByteArrayView(content).sliced(from, end - from);
        from = end + 1;
        if (line.isEmpty())
            continue;
        if (line.front() == ChangeLine) {
            const QList<QByteArrayView> f = Fields(line, FieldCount);
            if (f.size() != FieldCount)
                continue;
            Entry e;
            e.Id = QString::fromLatin1(f[IdField]);
            e.When = QDateTime::fromString(QString::fromLatin1(f[WhenField]), Qt::ISODateWithMs);
            e.ComputerUser = QString::fromUtf8(UnB64(f[UserField]));
            e.Login = QString::fromUtf8(UnB64(f[LoginField]));
            e.What = Change::Kind(f[WhatField].toInt());
            e.UndoOf = QString::fromLatin1(f[UndoOfField]);
            e.Rows = f[CountField].toInt();
            e.Names = QString::fromUtf8(UnB64(f[NamesField])).split(u'\n', Qt::SkipEmptyParts);
            byId.insert(e.Id, entries.size());
            entries << e;
        } else if (line.front() == SettledLine) {
            const QList<QByteArrayView> f = Fields(line, 4);
            if (f.size() < 3)
                continue;
            const auto it = byId.constFind(QString::fromLatin1(f[1]));
            if (it == byId.constEnd())
                continue;
            Entry& e = entries[*it];
            e.Now = f[2] == "1" ? Change::Saved : Change::NotSaved;
            if (e.Now == Change::Saved && e.What == Change::Undo && byId.contains(e.UndoOf))
                entries[byId.value(e.UndoOf)].Undone = true;
        }
    }
    std::reverse(entries.begin(), entries.end());
    return entries;
}

std::optional<Change> Journal::Load(const QString& id) const
{
    QByteArray content;
    {
        const std::lock_guard lock(m_mutex);
        std::optional<QByteArray> read = platform::ReadShared(m_file);
        if (!read)
            return std::nullopt;
        content = std::move(*read);
    }
    const QByteArray start = QByteArray(1, ChangeLine) + '\t' + id.toLatin1() + '\t';
    const qsizetype at = content.startsWith(start) ? 0 : content.indexOf('\n' + start);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at == 0 ? 0 : at + 1;
    const qsizetype end = content.indexOf('\n', from);
    if (end < 0)
        return std::nullopt;
    const QList<QByteArrayView> f = Fields(QByteArrayView(content).sliced(from, end - from), FieldCount);
    if (f.size() != FieldCount)
        return std::nullopt;
    const std::optional<SealingKey> key = m_protector.KeyToOpen();
    Change change;
    change.Id = id;
    change.When = QDateTime::fromString(QString::fromLatin1(f[WhenField]), Qt::ISODateWithMs);
    change.ComputerUser = QString::fromUtf8(UnB64(f[UserField]));
    change.Login = QString::fromUtf8(UnB64(f[LoginField]));
    change.Database = m_database;
    change.What = Change::Kind(f[WhatField].toInt());
    change.UndoOf = QString::fromLatin1(f[UndoOfField]);
    if (!f[RowsField].isEmpty())
        for (const QByteArrayView row : QByteArray(f[RowsField].toByteArray()).split(';')) {
            const QList<QByteArray> images = row.toByteArray().split('|');
            if (images.size() != 2)
                return std::nullopt;
            const auto before = DecodeImage(images[0], key);
            const auto after = DecodeImage(images[1], key);
            if (!before || !after)
                return std::nullopt;
            change.Rows << RowChange{*before, *after};
        }
    for (const Entry& e : Entries())
        if (e.Id == id)
            change.Now = e.Now;
    return change;
}

} // namespace changes
