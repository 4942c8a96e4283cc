/*
 * Turns the ini file's text into the program's settings and back. Read, ReadListView and
 * ReadRecent take numbers through ParseInteger, with a default where one is missing or malformed;
 * Save gathers the values and passes them to IniFile::WriteStrings in one call. A password that
 * does not open travels with its stored form from OpenStored to ToStore, so that saving does not
 * lose it. CheckValues guards the recent list both when it is read and when Remember adds to it.
 */
#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include "texttable.h"

namespace settings {
namespace {

const QString Root; // the section with the empty name, "[]"
const QString Base = QStringLiteral("Base");

int HexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

} // namespace

// Reads the whole of v or nothing: leading blanks, a sign, then decimal digits, or hex after 0x, $
// or x. " -0x10" is -16; "12 " and "12a" are refused, as is a number that does not fit.
std::optional<int> ParseInteger(QStringView v)
{
    qsizetype i = 0;
    while (i < v.size() && (v[i] == u' ' || v[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == u'-' || v[i] == u'+'))
        negative = v[i++] == u'-';

    int base = 10;
    const QStringView rest = v.mid(i);
    if (rest.size() > 2 && rest[0] == u'0' && (rest[1] == u'x' || rest[1] == u'X')) {
        base = 16;
        i += 2;
    } else if (!rest.isEmpty() && (rest[0] == u'$' || rest[0] == u'x' || rest[0] == u'X')) {
        base = 16;
        i += 1;
    }
    if (i >= v.size())
        return std::nullopt;

    // Decimal must fit a signed 32-bit value; hex may use all 32 bits (0xFFFFFFFF is -1).
    const qint64 limit = base == 16 ? 0xFFFFFFFFLL : (negative ? 0x80000000LL : 0x7FFFFFFFLL);
    qint64 magnitude = 0;
    for (; i < v.size(); ++i) {
        const int d =
            base == 16 ? HexDigit(v[i]) : (v[i] >= u'0' && v[i] <= u'9' ? v[i].unicode() - u'0' : -1);
        if (d < 0)
            return std::nullopt;
        // magnitude is at most 0xFFFFFFFF before each step, so times 16 plus 15 fits 64 bits; the
        // check after each digit keeps it so for text of any length.
        magnitude = magnitude * base + d;
        if (magnitude > limit)
            return std::nullopt;
    }
    // Negated as unsigned, since 2147483648 is no int: "-2147483648" gives 0 - 0x80000000 =
    // 0x80000000, the lowest int, and "-5" gives 0xFFFFFFFB.
    const auto bits = static_cast<quint32>(magnitude);
    return static_cast<int>(negative ? 0u - bits : bits);
}

int ReadInteger(const IniFile& ini, QStringView section, QStringView key, int defaultValue)
{
    // A missing key reads as empty text, which does not parse, so missing, empty and malformed
    // values all take the default.
    return ParseInteger(ini.ReadString(section, key, QString())).value_or(defaultValue);
}

bool ReadBool(const IniFile& ini, QStringView section, QStringView key, bool defaultValue)
{
    return ReadInteger(ini, section, key, defaultValue ? 1 : 0) != 0;
}

StoredEdges PositionStored(const IniFile& ini)
{
    return {ParseInteger(ini.ReadString(Root, u"Left", QString())).has_value(),
            ParseInteger(ini.ReadString(Root, u"Top", QString())).has_value()};
}

Placement DefaultPlacement(QSize screen, QSize window)
{
    // Centred across, with the window's middle a third of the way down: 800 x 600 on 1920 x 1080
    // goes to 960 - 400 = 560 and 360 - 300 = 60. A tall window can get a negative Top, which
    // BringOntoScreen makes 0.
    return {screen.width() / 2 - window.width() / 2, screen.height() / 3 - window.height() / 2};
}

Placement BringOntoScreen(Placement p, QSize screen, QSize window)
{
    // An edge that does not fit goes to 0, not to the nearest place that fits: for 800 wide on
    // 1920, 1120 stays and 1121 becomes 0. The sum is 64-bit because Left may be any int the file
    // holds.
    if (p.Left < 0 || qint64(p.Left) + window.width() > screen.width())
        p.Left = 0;
    if (p.Top < 0 || qint64(p.Top) + window.height() > screen.height())
        p.Top = 0;
    return p;
}

namespace {

// Whether a file can be made in `folder`, found by making one: permission bits do not tell for root, nor
// for read-only file systems.
bool CanCreateFileIn(const QString& folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".data.ini.probe-XXXXXX")));
    return probe.open();
}

} // namespace

SettingsFiles LocateSettings(const QString& programFolder, const QString& userFolder)
{
    // Cleaned first because the test below compares text: "/usr/lib/../bin" becomes "/usr/bin".
    // The slash in "/usr/" keeps "/usrdata" out.
    const QString folder = QDir::cleanPath(QDir(programFolder).absolutePath());
    const QString own = QDir(folder).filePath(FileName);
    // Root may write anywhere; a program under /usr is installed all the same and never writes there.
    const bool installed = folder == u"/usr" || folder.startsWith(QLatin1String("/usr/"));
    if (!installed && CanCreateFileIn(folder))
        return {own, QString()};
    // The user's copy, then the program's own file to read until that copy exists, in the order
    // IniFile's constructor takes them.
    return {QDir(userFolder).filePath(FileName), own};
}

QString BrowseStart(const QString& path)
{
    if (path.isEmpty())
        return {};
    if (QFileInfo(path).isFile()) // QFileInfo follows links
        return path;
    // The path names no file, so its folder will do, one level up and no further. The slash is
    // kept, so "/new.db" gives "/".
    const qsizetype cut = path.lastIndexOf(u'/');
    if (cut >= 0) {
        const QString folder = path.left(cut + 1);
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return {};
}

namespace {

// A stored password as read: opened, or kept as stored (`unopened`) when this user's key cannot open it.
void OpenStored(const PasswordProtector& protector, const QString& stored, QString& password,
                QString& unopened)
{
    // Clear text opens as itself. When nothing opens, password and unopened both hold the stored
    // text, which ToStore later goes by.
    const std::optional<QString> opened = protector.Open(stored);
    password = opened.value_or(stored);
    unopened = opened ? QString() : stored;
}

// A password as it is stored: sealed, or written back exactly as read while it is the unopened one.
QString ToStore(const PasswordProtector& protector, const QString& password, const QString& unopened)
{
    // Protecting the unopened text would seal it a second time under this user's key, and the key
    // it was made with would no longer open it.
    return StillUnopened(password, unopened) ? unopened : protector.Protect(password);
}

} // namespace

Placement Read(const IniFile& ini, const PasswordProtector& protector, QSize screen, QSize window, tsys& s)
{
    // Applied edge by edge: a file with only Top keeps it and takes the default Left.
    const Placement defaults = DefaultPlacement(screen, window);
    Placement p;
    p.Left = ReadInteger(ini, Root, u"Left", defaults.Left);
    p.Top = ReadInteger(ini, Root, u"Top", defaults.Top);
    s.ShowPasswords = ReadBool(ini, Root, u"ShowPass", false);
    s.HideDisabled = ReadBool(ini, Root, u"ShowDisable", true);
    s.DatabaseFile = ini.ReadString(Base, u"File", DefaultDatabaseFile);
    s.Login = ini.ReadString(Base, u"Login", DefaultLogin);
    // (A file damaged by a value with a line break may hold the password only in a later [Base].)
    OpenStored(protector, ini.ReadStringInAnyCopy(Base, u"Pass", QString()), s.Password, s.UnopenedPass);
    return BringOntoScreen(p, screen, window);
}

namespace {

constexpr int MaxExtent = 100000; // pixels: more is no window's or column's size

} // namespace

ListView ReadListView(const IniFile& ini, int columns)
{
    ListView view;
    const int width = ReadInteger(ini, Root, u"Width", 0);
    const int height = ReadInteger(ini, Root, u"Height", 0);
    if (width > 0 && height > 0 && width <= MaxExtent && height <= MaxExtent)
        view.Size = QSize(width, height);
    for (const QString& part : ini.ReadString(Root, u"Widths", QString()).split(u',', Qt::SkipEmptyParts)) {
        const std::optional<int> w = ParseInteger(part);
        // Widths go by position, so one bad entry drops them all: "120,0,80" gives none.
        if (!w || *w <= 0 || *w > MaxExtent) {
            view.Widths.clear();
            break;
        }
        view.Widths << *w;
    }
    const int sort = ReadInteger(ini, Root, u"Sort", 0);
    // columns itself is allowed: with 5, the values 0 to 5 stand and 6 becomes 0.
    view.Sort = sort >= 0 && sort <= columns ? sort : 0;
    return view;
}

namespace {

QList<IniFile::Value> ListViewValues(const ListView& view)
{
    QStringList widths;
    for (int w : view.Widths)
        widths << QString::number(w);
    const QString& root = Root;
    return {{root, QStringLiteral("Width"), QString::number(view.Size.width())},
            {root, QStringLiteral("Height"), QString::number(view.Size.height())},
            {root, QStringLiteral("Widths"), widths.join(u',')},
            {root, QStringLiteral("Sort"), QString::number(view.Sort)}};
}

} // namespace

void SaveListView(IniFile& ini, const ListView& view)
{
    ini.WriteStrings(ListViewValues(view));
}

QList<RecentDatabase> ReadRecent(const IniFile& ini, const PasswordProtector& protector)
{
    QList<RecentDatabase> recent;
    for (int i = 1; i <= RecentCount; ++i) {
        const QString n = QString::number(i);
        RecentDatabase r;
        r.File = ini.ReadString(RecentSection, QStringLiteral("File") + n, QString());
        r.Login = ini.ReadString(RecentSection, QStringLiteral("Login") + n, QString());
        // An empty slot is passed over, so the list has no gaps and a place in it need not match
        // the slot's number.
        if (r.File.isEmpty())
            continue;
        OpenStored(protector, ini.ReadString(RecentSection, QStringLiteral("Pass") + n, QString()),
                   r.Password, r.UnopenedPass);
        r.Used = ReadInteger(ini, RecentSection, QStringLiteral("Used") + n, 0);
        r.Label = {ini.ReadString(RecentSection, QStringLiteral("Name") + n, QString()),
                   ini.ReadString(RecentSection, QStringLiteral("Colour") + n, QString()),
                   ReadBool(ini, RecentSection, QStringLiteral("Working") + n, false)};
        // The password is left out, so what it holds cannot drop the database from the list.
        if (CheckValues(r.File, r.Login, QString()).isEmpty())
            recent << r;
    }
    return recent;
}

int IndexOf(const QList<RecentDatabase>& recent, const tsys& s)
{
    // Matched exactly, case included; one file under two logins makes two entries.
    for (int i = 0; i < recent.size(); ++i)
        if (recent[i].File == s.DatabaseFile && recent[i].Login == s.Login)
            return i;
    return -1;
}

// True for a new entry or a changed password. False when the values are refused, but also when
// only Used moved on, so false does not mean the list is unchanged.
bool Remember(QList<RecentDatabase>& recent, const tsys& s)
{
    if (!CheckValues(s.DatabaseFile, s.Login, QString()).isEmpty())
        return false;
    // Used is a counter, not a time: with 3, 7 and 5 on the list the new entry gets 8.
    int latest = 0;
    for (const RecentDatabase& r : recent)
        latest = std::max(latest, r.Used);
    RecentDatabase entry{s.DatabaseFile, s.Login, s.Password, s.UnopenedPass, latest + 1, {}};
    if (const int at = IndexOf(recent, s); at >= 0) {
        const bool changed = recent[at].Password != s.Password || recent[at].UnopenedPass != s.UnopenedPass;
        // The new entry was built with an empty label, so the old one is carried over before its
        // entry is replaced.
        entry.Label = recent[at].Label;
        recent[at] = entry;
        return changed;
    }
    if (recent.size() < RecentCount) {
        recent << entry;
    } else {
        // The list is full: the entry with the lowest Used gives up its place, and the others keep
        // theirs.
        const auto oldest = std::min_element(
            recent.begin(), recent.end(),
            [](const RecentDatabase& a, const RecentDatabase& b) { return a.Used < b.Used; });
        *oldest = entry;
    }
    return true;
}

QString CheckValues(const QString& file, const QString& login, const QString& password)
{
    const struct
    {
        const QString& value;
        texts::Id field;
    } fields[] = {{file, texts::SettingsDatabaseLabel},
                  {login, texts::SettingsLoginLabel},
                  {password, texts::SettingsPasswordLabel}};
    for (const auto& f : fields) {
        // IniFile drops line breaks as it writes, so a value holding one would read back as
        // another.
        for (const QChar c : f.value)
            if (c.unicode() < 32 || c.unicode() == 127)
                return texts::Format(texts::SettingsControlCharacter, texts::FieldName(f.field));
        // IniFile cuts values when reading: 2047 characters come back whole, 2048 would not.
        if (f.field != texts::SettingsPasswordLabel && f.value.size() > IniFile::MaxValueLength)
            return texts::Compose(texts::SettingsTooLong,
                                  {texts::FieldName(f.field), QString::number(IniFile::MaxValueLength)});
    }
    return {};
}

namespace {

// The recent databases' keys, every slot written (an empty one: no database there).
QList<IniFile::Value> RecentValues(const PasswordProtector& protector, const QList<RecentDatabase>& recent)
{
    QList<IniFile::Value> values;
    // Slots past the end of the list are written empty, which clears a database that has left it.
    for (int i = 0; i < RecentCount; ++i) {
        const QString n = QString::number(i + 1);
        const RecentDatabase r = i < recent.size() ? recent[i] : RecentDatabase{};
        const QString pass = r.File.isEmpty() ? QString() : ToStore(protector, r.Password, r.UnopenedPass);
        values << IniFile::Value{RecentSection, QStringLiteral("File") + n, r.File}
               << IniFile::Value{RecentSection, QStringLiteral("Login") + n, r.Login}
               << IniFile::Value{RecentSection, QStringLiteral("Pass") + n, pass}
               << IniFile::Value{RecentSection, QStringLiteral("Used") + n,
                                 r.File.isEmpty() ? QString() : QString::number(r.Used)}
               << IniFile::Value{RecentSection, QStringLiteral("Name") + n, r.Label.Name}
               << IniFile::Value{RecentSection, QStringLiteral("Colour") + n, r.Label.Colour}
               << IniFile::Value{RecentSection, QStringLiteral("Working") + n,
                                 r.Label.Working ? QStringLiteral("1") : QString()};
    }
    return values;
}

} // namespace

// A null view or recent leaves those keys in the file as they are. RecentValues seals passwords
// too and may throw, still ahead of the one write.
void Save(IniFile& ini, const PasswordProtector& protector, Placement position, const tsys& s,
          const ListView* view, const QList<RecentDatabase>* recent)
{
    // Sealed first: a key that cannot be made must not leave half the keys written.
    const QString pass = ToStore(protector, s.Password, s.UnopenedPass);
    const QString& root = Root;
    const QString& base = Base;
    // In the order the keys are written, and all at once: the file holds the whole old record or the
    // whole new one.
    QList<IniFile::Value> values = {
        {root, QStringLiteral("Left"), QString::number(position.Left)},
        {root, QStringLiteral("Top"), QString::number(position.Top)},
        {root, QStringLiteral("ShowPass"), s.ShowPasswords ? QStringLiteral("1") : QStringLiteral("0")},
        {root, QStringLiteral("ShowDisable"), s.HideDisabled ? QStringLiteral("1") : QStringLiteral("0")},
        {base, QStringLiteral("File"), s.DatabaseFile},
        {base, QStringLiteral("Login"), s.Login},
        {base, QStringLiteral("Pass"), pass},
    };
    if (view)
        values += ListViewValues(*view);
    if (recent)
        values += RecentValues(protector, *recent);
    // The databases' section is the program's own: what it does not keep there goes (a password typed
    // in clear beyond the five would stay in clear).
    ini.WriteStrings(values, recent ? QStringList{RecentSection} : QStringList());
}

} // namespace settings
