/*
 * Three entry points turn arbitrary bytes into a settings file, an integer text, and a
 * Windows-1251 or UTF-16 text, pass them to the program's own code and check the results. A
 * property that does not hold prints its condition and aborts, so a fuzzer or a replay sees it as
 * a crash. Only the settings target touches the disk: its files live in one temporary directory
 * shared by every run in the process, and the input file there is rewritten each time.
 */
#include "targets.h"

#include "inifile.h"
#include "secret.h"
#include "settings.h"
#include "ansitext.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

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

} // namespace

int SettingsFile(const uint8_t* data, size_t size)
{
    const QString path = Scratch().filePath(QStringLiteral("data.ini"));
    {
        // The inner block closes the file, and so flushes it, before IniFile opens the same path.
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const PasswordProtector protector(Scratch().filePath(QStringLiteral("secret.key")));
    const QSize screen(1920, 1080), window(500, 250);

    IniFile ini(path);
    tsys first;
    const settings::Placement p1 = settings::Read(ini, protector, screen, window, first);
    const QString probeSection = QStringLiteral("Probe"), probeKey = QStringLiteral("Key");
    const QString probe = ini.ReadString(probeSection, probeKey, QStringLiteral("<none>"));
    const QString other = ini.ReadString(QString(), QStringLiteral("Other"), QStringLiteral("<none>"));

    settings::Save(ini, protector, p1, first);

    // A new object on the same path, so the comparison does not rest on what the first one holds
    // in memory.
    IniFile again(path);
    tsys second;
    const settings::Placement p2 = settings::Read(again, protector, screen, window, second);
    FUZZ_CHECK(p1 == p2);
    FUZZ_CHECK(SameSettings(first, second));
    FUZZ_CHECK(again.ReadString(probeSection, probeKey, QStringLiteral("<none>")) == probe);
    FUZZ_CHECK(again.ReadString(QString(), QStringLiteral("Other"), QStringLiteral("<none>")) == other);
    // The password is never in the file in clear (unless it also happens to be in the input).
    if (first.Password.size() >= 4 && !QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size))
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
