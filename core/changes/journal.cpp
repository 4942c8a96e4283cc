#include "journal.h"

#include "errors.h"
#include "texttable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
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

QByteArray Journal::Content() const
{
    QByteArray content;
    const std::lock_guard lock(m_mutex);
    for (const QString& name : m_older + QStringList{m_file}) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // (A line a kill cut short at the end of one file is not the start of the next's first.)
        if (!content.isEmpty() && !content.endsWith('\n'))
            content += '\n';
        content += f.readAll();
    }
    return content;
}

void Journal::Append(const QByteArray& line) const
{
    const QString folder = QFileInfo(m_file).absolutePath();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QByteArray name = QFile::encodeName(m_file);
    const int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw SettingsError(texts::Format(texts::JournalNotWritten, m_file));
    QByteArray whole;
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && st.st_size == 0) {
        ::fchmod(fd, 0600);
        whole = Face + QByteArray(" ") + texts::Format(texts::JournalFace, m_database).toUtf8() + '\n';
    } else if (st.st_size > 0) {
        // A line a kill cut short stays a line of its own, never the start of this entry.
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
            whole = "\n";
    }
    whole += line + '\n';
    bool ok = true;
    for (qsizetype done = 0; ok && done < whole.size();) {
        const ssize_t n = ::write(fd, whole.constData() + done, size_t(whole.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n;
    }
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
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
    const QByteArray content = Content();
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
    // is in force; an undo taken back in its turn puts the change in force again.
    QHash<QString, qsizetype> byId;
    for (qsizetype i = 0; i < newestFirst.size(); ++i)
        byId.insert(newestFirst[i].Id, i);
    for (Entry& e : newestFirst)
        e.Undone = false;
    for (qsizetype i = 0; i < newestFirst.size(); ++i) {
        const Entry& e = newestFirst[i];
        if (e.What == Change::Undo && e.InForce())
            if (const auto it = byId.constFind(e.UndoOf); it != byId.constEnd())
                newestFirst[*it].Undone = true;
    }
}

std::optional<Change> Journal::Load(const QString& id) const
{
    const QByteArray content = Content();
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
