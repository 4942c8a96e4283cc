#include "targets.h"

#include "ansitext.h"
#include "csvexport.h"
#include "importplan.h"
#include "inifile.h"
#include "journal.h"
#include "secret.h"
#include "settings.h"
#include "texttable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

// The do/while makes the check a single statement, so it can be the body of an if without braces,
// with an else after it. Unlike assert, it stays active when NDEBUG is defined, so a condition may
// do real work, such as opening a file.
#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "fuzz property failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);           \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace fuzz {
namespace {

// The directory is made on the first call and removed when the process exits normally. An abort
// skips static destructors, so after a failed check the files stay behind.
QTemporaryDir& Scratch()
{
    static QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm"))
                                 ? QStringLiteral("/dev/shm/lomarix-fuzz-XXXXXX")
                                 : QString());
    return dir;
}

// A value that the file cannot carry unchanged: outer blanks or quotes are taken off when read.
bool SurvivesTheFile(const QString& v)
{
    // Must come first, because front() and back() need a string that is not empty.
    if (v.isEmpty())
        return true;
    // A quote matters only in front: a value ending in a quote must come back as it was, one
    // beginning with a quote need not.
    const QChar first = v.front(), last = v.back();
    return first != u' ' && first != u'\t' && last != u' ' && last != u'\t' && first != u'"' &&
           first != u'\'';
}

// Only the first argument is tested for survival, so the values of the first read go there. A
// Login of " x" in a accepts whatever b holds, while the password and both flags must match
// exactly.
bool SameSettings(const tsys& a, const tsys& b)
{
    return (a.DatabaseFile == b.DatabaseFile || !SurvivesTheFile(a.DatabaseFile)) &&
           (a.Login == b.Login || !SurvivesTheFile(a.Login)) && a.Password == b.Password &&
           a.ShowPasswords == b.ShowPasswords && a.HideDisabled == b.HideDisabled;
}

// The entries as the journal lists them, by what tells them apart.
QStringList Listed(const changes::Journal& journal)
{
    QStringList listed;
    for (const changes::Journal::Entry& e : journal.Entries())
        listed << e.Id + u'/' + QString::number(e.Made) + u'/' + QString::number(e.Now) + u'/' +
                      QString::number(int(e.Undone));
    return listed;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(f.write(bytes) == bytes.size());
}

// A change loaded is whole: its rows as counted, each a before or an after, each image with its key
// (the one sealed for the input, never one in clear) and each column once.
void CheckWhole(const changes::Change& change, int rows)
{
    FUZZ_CHECK(change.Rows.size() == rows);
    FUZZ_CHECK(change.What >= changes::Change::Add && change.What <= changes::Change::Undo);
    for (const changes::RowChange& r : change.Rows) {
        FUZZ_CHECK(r.Before || r.After);
        for (const auto* image : {&r.Before, &r.After})
            if (*image) {
                const changes::Column* id = (*image)->Find("ID");
                FUZZ_CHECK(id && !id->Null);
                FUZZ_CHECK(id->Value == "sealed key"); // the only key sealed: none is taken in clear
                for (const changes::Column& c : (*image)->Columns)
                    FUZZ_CHECK((*image)->Find(c.Name) == &c);
            }
    }
}

} // namespace

int JournalFile(const uint8_t* data, size_t size)
{
    const PasswordProtector protector(Scratch().filePath(QStringLiteral("journal.key")));
    changes::Journal journal(Scratch().filePath(QStringLiteral("journal")), QStringLiteral("fuzz"),
                             protector);
    const SealingKey key = protector.KeyToSeal();
    static const QByteArray sealed = key.Seal("sealed key").toLatin1().toBase64();
    // The lines as given, those marked tagged as the program tags them.
    QByteArrayList lines = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    qsizetype tagged = 0;
    for (QByteArray& line : lines)
        if (line.startsWith('!'))
            ++tagged, line = journal.Tagged(line.mid(1).replace("$S", sealed), key);
    const QByteArray content = lines.join('\n');
    const QByteArray whole = content.first(content.lastIndexOf('\n') + 1);

    WriteFile(journal.File(), whole);
    const QStringList before = Listed(journal);
    WriteFile(journal.File(), content);
    FUZZ_CHECK(Listed(journal) == before); // a last line cut short is no entry

    changes::Journal again(Scratch().filePath(QStringLiteral("again")), QStringLiteral("fuzz"), protector);
    QFile::remove(again.File());
    qsizetype verified = 0;
    for (const changes::Journal::Entry& e : journal.Entries()) {
        verified += e.Made == changes::Journal::Entry::Verified;
        const std::optional<changes::Change> change = journal.Load(e.Id);
        if (!change)
            continue;
        FUZZ_CHECK(std::any_of(before.begin(), before.end(), [&](const QString& l) {
            return l.startsWith(e.Id + u'/' + QString::number(changes::Journal::Entry::Verified) + u'/');
        }));
        CheckWhole(*change, e.Made == changes::Journal::Entry::Verified ? e.Rows : int(change->Rows.size()));
        const std::optional<changes::Change> written = again.Load(again.Pending(*change));
        FUZZ_CHECK(written && written->Rows == change->Rows && written->What == change->What &&
                   written->UndoOf == change->UndoOf);
    }
    FUZZ_CHECK(verified <= tagged); // nothing the program did not write verifies

#ifdef _WIN32
    // On Windows, which appends only, a last line cut short stays, ended by the next line's append
    // (platform/files.h): whatever was listed before still is, as it was.
    journal.Settled(QStringLiteral("no such change"), true);
    const QStringList after = Listed(journal);
    for (const QString& l : before)
        FUZZ_CHECK(after.contains(l));
#else
    journal.Settled(QStringLiteral("no such change"), true); // (the line cut short taken off first)
    FUZZ_CHECK(Listed(journal) == before);
#endif
    return 0;
}

int ImportFile(const uint8_t* data, size_t size)
{
    const importing::FileReading read =
        importing::ReadCsv(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    QSet<int> lines;
    bool apostrophe = false;
    QList<importing::FileRow> refused;
    for (const auto& [row, why] : read.Refused)
        refused << row;
    for (const QList<importing::FileRow>& rows : {read.Rows, refused}) {
        int last = 0;
        for (const importing::FileRow& r : rows) {
            FUZZ_CHECK(r.Line > last && !lines.contains(r.Line));
            last = r.Line;
            lines.insert(r.Line);
            for (const QString* v : {&r.ShortName, &r.FullName, &r.Password}) {
                FUZZ_CHECK(text::Trim(*v) == *v);
                apostrophe = apostrophe || v->startsWith(u'\'');
            }
        }
    }
    // Written as the program writes a file (a header, the inert form of a formula-like cell) and read
    // again: the same rows. (A value that itself begins with an apostrophe is left out: the inert form
    // cannot tell "'=x" from "=x" made inert.)
    QList<QStringList> table{{texts::Text(texts::HeaderShortName), texts::Text(texts::HeaderFullName),
                              texts::Text(texts::CsvEnabled), texts::Text(texts::HeaderPassword)}};
    for (const importing::FileRow& r : read.Rows)
        table << QStringList{r.ShortName, r.FullName,
                             !r.Enabled ? QString() : texts::Text(*r.Enabled ? texts::CsvYes : texts::CsvNo),
                             r.Password};
    const importing::FileReading again = importing::ReadCsv(csvexport::TableCsv(table, u';'));
    FUZZ_CHECK(again.Refused.isEmpty() && again.Rows.size() == read.Rows.size());
    for (qsizetype i = 0; !apostrophe && i < read.Rows.size(); ++i) {
        const importing::FileRow &a = read.Rows[i], &b = again.Rows[i];
        FUZZ_CHECK(a.ShortName == b.ShortName && a.FullName == b.FullName && a.Enabled == b.Enabled &&
                   a.Password == b.Password);
    }
    return 0;
}

int SettingsFile(const uint8_t* data, size_t size)
{
    const QString path = Scratch().filePath(QStringLiteral("data.ini"));
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const PasswordProtector protector(Scratch().filePath(QStringLiteral("secret.key")));
    const QSize screen(1920, 1080), window(500, 250);

    IniFile ini(path);
    const QByteArray asRead = ini.Serialize();
    tsys first;
    const settings::Placement p1 = settings::Read(ini, protector, screen, window, first);
    const QString probeSection = QStringLiteral("Probe"), probeKey = QStringLiteral("Key");
    const QString probe = ini.ReadString(probeSection, probeKey, QStringLiteral("<none>"));
    const QString other = ini.ReadString(QString(), QStringLiteral("Other"), QStringLiteral("<none>"));

    settings::Save(ini, protector, p1, first);

    IniFile again(path);
    tsys second;
    const settings::Placement p2 = settings::Read(again, protector, screen, window, second);
    FUZZ_CHECK(p1 == p2);
    FUZZ_CHECK(SameSettings(first, second));
    FUZZ_CHECK(again.ReadString(probeSection, probeKey, QStringLiteral("<none>")) == probe);
    FUZZ_CHECK(again.ReadString(QString(), QStringLiteral("Other"), QStringLiteral("<none>")) == other);
    // The password is kept sealed, and is never elsewhere in the file in clear unless the file as read
    // held it so (in any encoding: a sealed value this key does not open is written back as read, and
    // a later copy of the section keeps its own value).
    if (!first.Password.isEmpty())
        FUZZ_CHECK(PasswordProtector::IsProtected(again.ReadStringInAnyCopy(u"Base", u"Pass", {})));
    if (first.Password.size() >= 4 && !asRead.contains(first.Password.toUtf8()) &&
        !QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size))
             .contains(first.Password.toUtf8()))
        FUZZ_CHECK(!again.Serialize().contains(first.Password.toUtf8()));
    return 0;
}

int IntegerForms(const uint8_t* data, size_t size)
{
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<int> v = settings::ParseInteger(s);
    if (v)
        FUZZ_CHECK(settings::ParseInteger(QString::number(*v)) == v);

    // Plain decimal (optional blanks and sign, then digits only) must agree with strtoll.
    const QByteArray latin = s.toLatin1();
    // After the scan i is past the blanks and j is past the sign: for "  -12" i is 2 and j is 3.
    // The digits are judged from j, but strtoll starts at i and so sees the sign.
    qsizetype i = 0;
    while (i < latin.size() && (latin[i] == ' ' || latin[i] == '\t'))
        ++i;
    qsizetype j = i;
    if (j < latin.size() && (latin[j] == '-' || latin[j] == '+'))
        ++j;
    const bool digits =
        j < latin.size() && latin.size() - j < 40 &&
        std::all_of(latin.begin() + j, latin.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits && s == QString::fromLatin1(latin) && !(latin.mid(j).startsWith("0x"))) {
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // spoil the test below.
        errno = 0;
        const long long expected = std::strtoll(latin.constData() + i, nullptr, 10);
        // 2147483648 passes strtoll without an error but is one too large for int, so ParseInteger
        // must return nothing for it.
        const bool fits = errno == 0 && expected >= INT32_MIN && expected <= INT32_MAX;
        FUZZ_CHECK(v.has_value() == fits);
        if (fits)
            FUZZ_CHECK(*v == expected);
    }
    return 0;
}

int AnsiText(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    bool lossless = false;
    // This holds for any input only if each of the 256 byte values decodes to a character that
    // encodes back to the same byte.
    FUZZ_CHECK(text::ToAnsi(text::FromAnsi(bytes), &lossless) == bytes);
    FUZZ_CHECK(lossless);

    // Two bytes make one UTF-16 unit; an odd last byte is left out, so 5 bytes give 2 units.
    const QString utf16 = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2));
    const QByteArray encoded = text::ToAnsi(utf16, &lossless);
    // The flag now belongs to this second call. When it is false the text cannot be compared, but
    // the result may still not exceed one byte per UTF-16 unit.
    FUZZ_CHECK(lossless == text::IsAnsi(utf16));
    if (lossless)
        FUZZ_CHECK(text::FromAnsi(encoded) == utf16);
    else
        FUZZ_CHECK(encoded.size() <= utf16.size());
    const QString trimmed = text::Trim(utf16);
    // Control characters must be stripped like blanks, since both ends have to be above code 32.
    FUZZ_CHECK(trimmed.isEmpty() || (trimmed.front().unicode() > 32 && trimmed.back().unicode() > 32));
    return 0;
}

} // namespace fuzz
