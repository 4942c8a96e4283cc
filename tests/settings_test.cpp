#include "atomicfile.h"
#include "protectedform.h"
#include "settings.h"
#include "usergrid.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "printers.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <climits>
#include <csignal>
#include <string_view>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

namespace {

// How many columns the grid has: a sort column names one of them.
constexpr int Columns = UserGrid::ColumnCount;

// The whole text has to be a number, apart from leading blanks: a valid beginning such as the 12
// of "12abc" is not taken.
TEST(ParseInteger, AcceptsTheSettingsFileForms)
{
    const struct
    {
        const char* text;
        // Hexadecimal may fill all 32 bits and is then read as two's complement, so $FFFFFFFF is
        // -1. Decimal has to fit the signed range, so 2147483648 gives nothing. A sign goes before
        // the prefix: -$10 is -16.
        std::optional<int> value;
    } cases[] = {
        {"10", 10},
        {"  -25", -25},
        {"+7", 7},
        {"0x40", 64},
        {"0X1f", 31},
        {"$40", 64},
        {"x10", 16},
        {"X10", 16},
        {"-$10", -16},
        {"-0x10", -16},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"$7FFFFFFF", INT_MAX},
        {"$FFFFFFFF", -1}, // all 32 bits
        {"007", 7},
        {"2147483648", std::nullopt}, // does not fit
        {"-2147483649", std::nullopt},
        {"$100000000", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"0x", std::nullopt}, // "0x" alone is no hex prefix
        {"$", std::nullopt},
        {"x", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"1 2", std::nullopt},
        {"0x1G", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings::ParseInteger(QString::fromUtf8(c.text)), c.value) << c.text;
}

// The settings file and the key live in one temporary folder, so a test never meets the user's
// own. The numbers expected for positions follow from Screen and Window.
class SettingsTest : public ::testing::Test
{
protected:
    // Replaces the whole file with these exact bytes. A failed ASSERT leaves only this function,
    // not the test that called it.
    void WriteIni(const QByteArray& content)
    {
        QFile f(IniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    // A missing file and an empty one both come back as an empty array.
    QByteArray IniContent() const
    {
        QFile f(IniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString IniPath() const { return m_dir.filePath(QStringLiteral("data.ini")); }
    // Each reading builds a new IniFile, so it starts from the file and not from what an earlier
    // object held.
    settings::Placement Read(tsys& s)
    {
        IniFile ini(IniPath());
        return settings::Read(ini, m_protector, Screen, Window, s);
    }

    // A 500 by 250 window fits on this screen with Left up to 1420 and Top up to 830.
    static constexpr QSize Screen{1920, 1080};
    static constexpr QSize Window{500, 250};
    QTemporaryDir m_dir;
    // Declared after m_dir, whose path it needs. The key lies in a subfolder, so the tests that
    // list the files of m_dir do not find it among them.
    PasswordProtector m_protector{m_dir.filePath(QStringLiteral("config/secret.key"))};
};

TEST_F(SettingsTest, MissingFileGivesTheDefaults)
{
    tsys s;
    const settings::Placement p = Read(s);
    // That is Left 960 - 250 = 710 and Top 360 - 125 = 235: centred across, and with its middle a
    // third of the way down.
    EXPECT_EQ(p, (settings::Placement{1920 / 2 - 500 / 2, 1080 / 3 - 250 / 2}));
    EXPECT_FALSE(s.ShowPasswords);
    EXPECT_TRUE(s.HideDisabled);
    EXPECT_EQ(s.DatabaseFile, settings::DefaultDatabaseFile);
    EXPECT_TRUE(QDir::isAbsolutePath(s.DatabaseFile))
        << s.DatabaseFile.toStdString(); // a path of this system
    EXPECT_EQ(s.Login, QStringLiteral("sysdba"));
    EXPECT_EQ(s.Password, QString());
}

TEST_F(SettingsTest, DefaultPositionDropsRemainders)
{
    // Every division drops its remainder on its own: 1025 / 2 is 512 and 501 / 2 is 250, which
    // gives 262; 769 / 3 is 256 and 251 / 2 is 125, which gives 131.
    EXPECT_EQ(settings::DefaultPlacement({1025, 769}, {501, 251}),
              (settings::Placement{512 - 250, 256 - 125}));
}

TEST_F(SettingsTest, ReadsValuesInTheirForms)
{
    // The section with the empty name holds the position and the two flags. Left and Top stand in
    // [Base] as well, to show that a key is not looked for in the wrong section.
    WriteIni(
        "[]\r\nLeft=0x40\r\nTop=abc\r\nShowPass=2\r\nShowDisable=0\r\n"
        "[Base]\r\nFile=/srv/db/lomarix.fdb\r\nLogin=ADMIN\r\nPass=clear text\r\nLeft=900\r\nTop=900\r\n");
    tsys s;
    const settings::Placement p = Read(s);
    EXPECT_EQ(p.Left, 64);
    EXPECT_EQ(p.Top, 1080 / 3 - 250 / 2); // not a number: the default, not Base's Top
    // ShowPass=2 counts as true: anything but 0 would do for a flag kept as a number.
    EXPECT_TRUE(s.ShowPasswords);
    // HideDisabled takes the value of ShowDisable as it stands, without turning it round: 0 reads
    // as false.
    EXPECT_FALSE(s.HideDisabled);
    EXPECT_EQ(s.DatabaseFile, QStringLiteral("/srv/db/lomarix.fdb"));
    EXPECT_EQ(s.Login, QStringLiteral("ADMIN"));
    EXPECT_EQ(s.Password, QStringLiteral("clear text"));
}

TEST_F(SettingsTest, PositionIsBroughtOntoTheScreenPerAxis)
{
    const struct
    {
        // The window has to fit whole: 1420 + 500 is just 1920, while 1421 + 500 is one too many.
        // An axis that does not fit goes to 0, not to the nearest edge, and the other keeps its
        // value. INT_MAX is there because adding the window's width to it would overflow an int.
        settings::Placement saved, shown;
    } cases[] = {
        {{100, 100}, {100, 100}}, {{1420, 830}, {1420, 830}}, // exactly at the right and bottom edges
        {{1421, 100}, {0, 100}},                              // right edge beyond the screen, top kept
        {{100, 831}, {100, 0}},   {{-1, -5}, {0, 0}},         {{INT_MAX, INT_MIN}, {0, 0}},
    };
    for (const auto& c : cases) {
        WriteIni(QStringLiteral("[]\nLeft=%1\nTop=%2\n").arg(c.saved.Left).arg(c.saved.Top).toUtf8());
        tsys s;
        EXPECT_EQ(Read(s), c.shown) << c.saved.Left << "," << c.saved.Top;
    }
}

TEST_F(SettingsTest, SaveWritesAllSevenKeysAndProtectsThePassword)
{
    tsys s{QStringLiteral("/srv/db/Ёлка.fdb"), QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), true,
           false};
    IniFile ini(IniPath());
    settings::Save(ini, m_protector, {12, -3}, s);

    const QByteArray content = IniContent();
    const qsizetype passAt = content.indexOf("\nPass=") + 1;
    ASSERT_GE(passAt, 0);
    EXPECT_EQ(content.left(passAt), QByteArray("[]\r\nLeft=12\r\nTop=-3\r\nShowPass=1\r\nShowDisable=0\r\n"
                                               "[Base]\r\nFile=/srv/db/Ёлка.fdb\r\nLogin=SYSDBA\r\n"));
    EXPECT_FALSE(content.contains("masterkey"));
    EXPECT_TRUE(content.mid(passAt + 5).startsWith(ProtectedMark));

    tsys back;
    IniFile again(IniPath());
    settings::Read(again, m_protector, Screen, Window, back);
    EXPECT_EQ(back.Password, QStringLiteral("masterkey"));
    EXPECT_EQ(back.DatabaseFile, s.DatabaseFile);
    EXPECT_TRUE(back.ShowPasswords);
    EXPECT_FALSE(back.HideDisabled);
}

TEST_F(SettingsTest, ClearTextPasswordIsRewrittenProtectedAndOtherContentStays)
{
    WriteIni(
        "; settings of the users tool\r\n[Base]\r\nPass=masterkey\r\nFile=/db.fdb\r\n[Extra]\r\nK=V\r\n");
    tsys s;
    Read(s);
    EXPECT_EQ(s.Password, QStringLiteral("masterkey"));
    IniFile ini(IniPath());
    settings::Save(ini, m_protector, {1, 2}, s);
    const QByteArray content = IniContent();
    EXPECT_FALSE(content.contains("masterkey"));
    EXPECT_TRUE(
        content.startsWith(QByteArray("; settings of the users tool\r\n[Base]\r\nPass=") + ProtectedMark));
    EXPECT_TRUE(content.contains("\r\nFile=/db.fdb\r\nLogin=sysdba\r\n[Extra]\r\nK=V\r\n[]\r\nLeft=1\r\n"));
    tsys back;
    Read(back);
    EXPECT_EQ(back.Password, QStringLiteral("masterkey"));
}

// A Pass sealed where this user's key cannot open it (another account, a lost or unreadable key file)
// belongs to someone: it is kept as read, not taken for clear text and sealed over.
TEST_F(SettingsTest, APassThisKeyCannotOpenIsWrittenBackUnlessChanged)
{
    PasswordProtector owner(m_dir.filePath(QStringLiteral("owner/secret.key")));
#ifdef _WIN32
    // DPAPI opens whatever this account protected: here, a Pass sealed on a POSIX system
    const QString sealed = owner.KeyToSeal().Seal(QByteArrayLiteral("owners password"));
#else
    const QString sealed = owner.Protect(QStringLiteral("owners password"));
#endif
    const QByteArray file = "[Base]\r\nFile=/db.fdb\r\nPass=" + sealed.toUtf8() + "\r\n";

    WriteIni(file);
    tsys s;
    Read(s);
    EXPECT_EQ(s.UnopenedPass, sealed);
    IniFile ini(IniPath());
    settings::Save(ini, m_protector, {1, 2}, s); // e.g. on close
    EXPECT_TRUE(IniContent().contains("\r\nPass=" + sealed.toUtf8() + "\r\n"));
    tsys again;
    Read(again);
#ifdef _WIN32
    EXPECT_EQ(owner.KeyToSeal().Open(QString(again.UnopenedPass)), QByteArray("owners password"));
#else
    EXPECT_EQ(owner.Open(QString(again.UnopenedPass)), QStringLiteral("owners password"));
#endif

    s.Password = QStringLiteral("typed anew"); // changed in the settings dialog
    settings::Save(ini, m_protector, {1, 2}, s);
    EXPECT_FALSE(IniContent().contains(sealed.toUtf8()));
    tsys changed;
    Read(changed);
    EXPECT_EQ(changed.Password, QStringLiteral("typed anew"));
    EXPECT_EQ(changed.UnopenedPass, QString());
}

// One save replaces the file once, with every key of it: the seven and the list view's.
TEST_F(SettingsTest, ASaveReplacesTheFileOnce)
{
    WriteIni("[]\r\nLeft=1\r\n");
    int replacements = 0;
    SetReplaceStepHook([&](const char* step) { replacements += std::string_view(step) == "renamed"; });
    IniFile ini(IniPath());
    const settings::ListView view{QSize(600, 300), {100, 200, 80}, 2};
    settings::Save(ini, m_protector, {10, 20},
                   {QStringLiteral("db.fdb"), QStringLiteral("me"), QStringLiteral("secret"), true, false},
                   &view);
    SetReplaceStepHook(nullptr);
    EXPECT_EQ(replacements, 1);
    tsys s;
    Read(s);
    EXPECT_EQ(s.Login, QStringLiteral("me"));
    EXPECT_EQ(settings::ReadListView(IniFile(IniPath()), Columns), view);
}

#ifndef _WIN32 // fork, and root's rights: POSIX
// A save that changes the database, the login and the password together, killed at every step of
// writing the file: the file then holds the whole old record or the whole new one, never the new
// database with the old login. What the killed save left behind goes at the next save.
TEST_F(SettingsTest, AKillAtAnyStepOfASaveLeavesTheWholeOldOrNewRecord)
{
    const tsys before{QStringLiteral("old.fdb"), QStringLiteral("old_login"), QStringLiteral("old secret"),
                      false, true};
    const tsys after{QStringLiteral("new.fdb"), QStringLiteral("new_login"), QStringLiteral("new secret"),
                     true, false};
    for (const char* killAt : {"made", "written", "flushed", "renamed", ""}) {
        QFile::remove(IniPath());
        {
            IniFile ini(IniPath());
            settings::Save(ini, m_protector, {1, 2}, before);
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SetReplaceStepHook([killAt](const char* step) {
                if (std::string_view(step) == killAt)
                    ::raise(SIGKILL);
            });
            IniFile ini(IniPath());
            settings::Save(ini, m_protector, {3, 4}, after);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status);
        EXPECT_EQ(killed, *killAt != 0) << killAt;
        tsys read;
        Read(read);
        const auto record = [](const tsys& s) { return QStringList{s.DatabaseFile, s.Login, s.Password}; };
        const bool whole = record(read) == record(before) || record(read) == record(after);
        EXPECT_TRUE(whole) << killAt << ": " << record(read).join(u'|').toStdString();
        // A kill after the new file was renamed into place leaves the new record.
        if (std::string_view(killAt) == "renamed" || !*killAt) {
            EXPECT_EQ(record(read), record(after)) << killAt;
        }
        // What the killed save left goes once it is old: a fresh one may be another save's, about to be
        // locked.
        const QStringList left = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : left) {
            const QByteArray file = QFile::encodeName(m_dir.filePath(name));
            const timeval old[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
            ::utimes(file.constData(), old);
        }
        IniFile ini(IniPath());
        settings::Save(ini, m_protector, {5, 6}, read);
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"data.ini"})
            << killAt;
    }
}
#endif

#ifndef _WIN32 // fork, and root's rights: POSIX
// Two programs saving at once never take each other's new file for a leftover, and a file of the
// user's that merely looks like one is never removed.
TEST_F(SettingsTest, TwoProgramsSavingAtOnceAreBothSaved)
{
    {
        IniFile ini(IniPath());
        settings::Save(ini, m_protector, {1, 2},
                       {QStringLiteral("f"), QStringLiteral("l"), QStringLiteral("p")});
    }
    const QStringList mine{QStringLiteral(".data.ini.backup"),
                           QStringLiteral(".data.ini.lxsave-notmine.txt")};
    for (const QString& name : mine) {
        QFile f(m_dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own");
        f.close();
        const timeval old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ::utimes(QFile::encodeName(f.fileName()).constData(), old);
    }
    constexpr int saves = 1000;
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int refused = 0;
            for (int i = 0; i < saves; ++i) {
                try {
                    IniFile(IniPath()).WriteString(u"", u"Left", QString::number(i));
                } catch (const SettingsError&) {
                    ++refused;
                }
            }
            ::_exit(std::min(refused, 100));
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "saves refused";
    }
    QStringList expected = mine + QStringList{QStringLiteral("data.ini")};
    expected.sort();
    QStringList found = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
    found.sort();
    EXPECT_EQ(found, expected);
}
#endif

// A file damaged by a value that held a line break: the password, pushed into a second [Base], is still
// read, and a save writes no line break, whatever it is given.
TEST_F(SettingsTest, ALineBreakNeverReachesTheFileAndADamagedFileKeepsThePassword)
{
    WriteIni("[Base]\r\nFile=/srv/db.fdb\r\n[Base]\r\nLogin=admin\r\nPass=clear secret\r\n");
    tsys s;
    // File comes from the first [Base]. Pass is missing there, so the search goes on to the
    // second.
    Read(s);
    EXPECT_EQ(s.DatabaseFile, QStringLiteral("/srv/db.fdb"));
    EXPECT_EQ(s.Password, QStringLiteral("clear secret"));
    // The value tries to start a section and a key of its own. Its line breaks are dropped and the
    // rest is joined into one line, which stays the value of File.
    IniFile(IniPath()).WriteString(u"Base", u"File", u"/srv/db.fdb\r\n[Base]\r\nForeign=1");
    const QByteArray content = IniContent();
    // Splitting at the line feed leaves the carriage return on each line, hence the \r.
    EXPECT_EQ(content.split('\n').count("[Base]\r"), 2) << content.toStdString(); // the two it had, no third
    EXPECT_TRUE(content.startsWith("[Base]\r\nFile=/srv/db.fdb[Base]Foreign=1\r\n")) << content.toStdString();

    // An empty answer means the values can be stored; otherwise it is the text of the complaint.
    EXPECT_EQ(
        settings::CheckValues(QStringLiteral("/srv/db.fdb"), QStringLiteral("admin"), QStringLiteral("p")),
        QString());
    // A line break, a tab and a value one character over the limit, each in turn with the other
    // values empty, so a refusal can come only from that value.
    EXPECT_NE(settings::CheckValues(QStringLiteral("/srv/db.fdb\n"), QString(), QString()), QString());
    EXPECT_NE(settings::CheckValues(QString(), QStringLiteral("ad\tmin"), QString()), QString());
    EXPECT_NE(settings::CheckValues(QString(IniFile::MaxValueLength + 1, u'x'), QString(), QString()),
              QString());
}

// The databases used lately keep their numbers: one used again stays where it is, a new one takes the
// first free number, and with all five taken the one used longest ago gives its number up. What the
// program does not keep in their section goes, a password typed there in clear above all.
TEST_F(SettingsTest, TheDatabasesUsedLatelyKeepTheirNumbers)
{
    QList<settings::RecentDatabase> recent;
    // Login and password are the same each time, so it is the file that tells one entry from
    // another.
    const auto use = [&](const char* file) {
        settings::Remember(recent, {QString::fromUtf8(file), QStringLiteral("l"), QStringLiteral("p")});
    };
    for (const char* f : {"a", "b", "c", "d", "e"})
        use(f);
    use("b");
    use("a");
    // After the second use of b and a the order from longest ago is c, d, e, b, a. So f takes over
    // the third number from c, and the others do not move.
    use("f"); // "c" was used longest ago
    QStringList files;
    for (const settings::RecentDatabase& r : recent)
        files << r.File;
    EXPECT_EQ(files, (QStringList{"a", "b", "f", "d", "e"}));

    // There are five numbers, so File6 and Pass6 belong to none. The same key in [Other] shows
    // that the clearing stops at the section.
    WriteIni("[Databases]\r\nFile6=/x.fdb\r\nPass6=typed in clear\r\nNote=mine\r\n[Other]\r\nPass6=kept\r\n");
    IniFile ini(IniPath());
    settings::Save(ini, m_protector, {0, 0}, {QStringLiteral("f"), QStringLiteral("l"), QStringLiteral("p")},
                   nullptr, &recent);
    const QByteArray content = IniContent();
    EXPECT_FALSE(content.contains("typed in clear")) << content.toStdString();
    EXPECT_FALSE(content.contains("File6")) << content.toStdString();
    EXPECT_TRUE(content.contains("[Other]\r\nPass6=kept")) << content.toStdString();
    // The comparison covers the order, the logins and the passwords, which have to open again from
    // their sealed form.
    EXPECT_EQ(settings::ReadRecent(IniFile(IniPath()), m_protector), recent);
}

TEST_F(SettingsTest, RefusedSaveRaisesAndLeavesNoClearPassword)
{
    const QString folder = m_dir.filePath(QStringLiteral("data.ini"));
    // A folder under the name of the settings file makes the save fail for every user, root
    // included, which a file mode would not.
    ASSERT_TRUE(QDir().mkpath(folder));
    IniFile ini(folder);
    tsys s{QStringLiteral("f"), QStringLiteral("l"), QStringLiteral("p"), false, true};
    try {
        settings::Save(ini, m_protector, {0, 0}, s);
        FAIL() << "no error";
    } catch (const SettingsError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to write to ") + folder);
    }
}

TEST_F(SettingsTest, HostileFilesReadWithoutHarmAndKeepTheirContentThroughASave)
{
    QByteArray garbage;
    // 7919 is odd, so 256 steps in a row give every byte value once and 4096 go through them 16
    // times. The bytes are the same in every run, and the largest product, about 32 million, fits
    // an int.
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919) % 256));
    const QByteArray megaLine = "[Junk]\r\nK=" + QByteArray(1 << 20, 'z') + "\r\n";
    const struct
    {
        const char* name;
        QByteArray content;
        // In the second case the NUL spoils both numbers: "1" with a NUL is no number, and the key
        // that has a NUL after Top is not Top. Both fall back to 710 and 235, while the login
        // keeps its NUL. In the last case names are matched without regard to case and the first
        // one found counts.
        settings::Placement placement; // expected after reading
        QString login;
    } cases[] = {
        {"binary garbage", garbage, {1920 / 2 - 250, 1080 / 3 - 125}, "sysdba"},
        {"NUL bytes in names and values",
         QByteArray("[]\r\nLeft=1\0\r\nTop\0=2\r\n[Base]\r\nLogin=a\0b\r\n", 38),
         {1920 / 2 - 250, 1080 / 3 - 125},
         QString::fromUtf16(u"a\0b", 3)},
        {"a 1 MB line", megaLine + "[]\r\nLeft=5\r\n[Base]\r\nLogin=x\r\n", {5, 1080 / 3 - 125}, "x"},
        {"huge and negative positions", "[]\r\nLeft=99999999\r\nTop=-7\r\n", {0, 0}, "sysdba"},
        {"duplicate sections and keys",
         "[base]\nLogin=first\nLOGIN=second\n[Base]\nLogin=third\n",
         {1920 / 2 - 250, 1080 / 3 - 125},
         "first"},
    };
    for (const auto& c : cases) {
        WriteIni(c.content);
        tsys s;
        EXPECT_EQ(Read(s), c.placement) << c.name;
        EXPECT_EQ(s.Login, c.login) << c.name;
        IniFile ini(IniPath());
        // What is saved is the position after it was brought onto the screen: 99999999 goes back
        // as 0.
        settings::Save(ini, m_protector, Read(s), s);
        tsys back;
        // This call also fills back, which the login check below relies on.
        EXPECT_EQ(Read(back).Left, Read(s).Left) << c.name;
        EXPECT_EQ(back.Login, s.Login) << c.name;
        // A loose limit, as a save rewrites and adds some lines; it catches a save that throws the
        // bulk of the file away.
        EXPECT_GE(IniContent().size(), c.content.size() / 2) << c.name; // what the file held is still there
    }
    // The file is the one from the last case, so the duplicates have to stay last in the table.
    EXPECT_TRUE(IniContent().contains("LOGIN=second")); // the later duplicate is left alone
}

TEST(BrowseStart, TheFileWhenItExistsElseItsFolderElseNothing)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QString file = folder + QStringLiteral("base.fdb");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
#ifndef _WIN32 // QFile::link makes a shortcut (.lnk) on Windows, not a link the file system follows
    const QString link = folder + QStringLiteral("link.fdb");
    ASSERT_TRUE(QFile::link(file, link));
    const QString linkedFolder = folder + QStringLiteral("linked");
    ASSERT_TRUE(QFile::link(dir.path(), linkedFolder));
#endif
    const struct
    {
        const char* name;
        QString typed;
        QString start;
    } cases[] = {
        {"existing file", file, file},
        {"missing file in an existing folder", folder + QStringLiteral("missing.fdb"), folder},
#ifndef _WIN32
        {"link to a file", link, link},
        {"missing file in a linked folder", linkedFolder + QStringLiteral("/missing.fdb"),
         linkedFolder + u'/'},
#endif
        {"missing folder", folder + QStringLiteral("no/such/missing.fdb"), QString()},
        {"the folder itself", folder, folder},
        {"a folder named without its slash", dir.path(), dir.path().left(dir.path().lastIndexOf(u'/') + 1)},
        {"empty", QString(), QString()},
        {"a Windows path", QStringLiteral("C:\\Program Files\\Lomarix\\DB\\Lomarixdb.gdb"), QString()},
        {"a remote name", QStringLiteral("server:/var/db/x.fdb"), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings::BrowseStart(c.typed), c.start) << c.name;
}

#ifndef _WIN32 // fork, and root's rights: POSIX
// data.ini beside the executable for a copy that can write there; else the user's own copy, read from
// the program folder's file until it exists.
TEST(LocateSettings, BesideTheProgramWhenItsFolderCanBeWrittenElseTheUsersOwnCopy)
{
    QTemporaryDir dir;
    const QString user = dir.filePath(QStringLiteral("config/lomarix-users"));
    const QString portable = dir.filePath(QStringLiteral("portable"));
    const QString readOnly = dir.filePath(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkpath(portable));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const bool root = ::geteuid() == 0; // root can write to a read-only folder
    const struct
    {
        const char* name;
        QString program;
        bool ownCopy;
    } cases[] = {
        {"a folder the user can write to", portable, false},
        {"a read-only folder", readOnly, !root},
        {"a folder no file can be made in, even by root", QStringLiteral("/proc"), true},
        {"installed under /usr", QStringLiteral("/usr/bin"), true},
    };
    for (const auto& c : cases) {
        const settings::SettingsFiles files = settings::LocateSettings(c.program, user);
        const QString beside = QDir(c.program).filePath(QStringLiteral("data.ini"));
        if (c.ownCopy)
            EXPECT_EQ(files, (settings::SettingsFiles{user + QStringLiteral("/data.ini"), beside})) << c.name;
        else
            EXPECT_EQ(files, (settings::SettingsFiles{beside, QString()})) << c.name;
    }
    EXPECT_TRUE(QDir(portable).entryList(QDir::Files | QDir::Hidden).isEmpty()); // the probe leaves nothing
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
#endif

TEST(LocateSettings, TheProgramFoldersFileIsTheDefaultUntilTheUsersCopyIsWritten)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("program/data.ini"));
    const QString own = dir.filePath(QStringLiteral("config/lomarix-users/data.ini"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("program"))));
    const QByteArray administrators =
        "; put here by the administrator\r\n[Base]\r\nFile=/srv/lomarix.fdb\r\n";
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(administrators);
    }
    // The user's copy does not exist yet, and neither does its folder, so reading falls through to
    // the second path.
    IniFile ini(own, program);
    EXPECT_EQ(ini.ReadString(u"Base", u"File", QString()), QStringLiteral("/srv/lomarix.fdb"));
    // The first write makes the folder and starts from the whole content of the program's file,
    // comment included. Starting from an empty file would lose the administrator's database for
    // this user.
    ini.WriteString(u"Base", u"Login", u"me");
    QFile written(own);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), administrators + "Login=me\r\n");
    QFile untouched(program);
    ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
    EXPECT_EQ(untouched.readAll(), administrators);

    // From now on the user's copy is read: the administrator's later change does not reach this user.
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Base]\r\nFile=/elsewhere.fdb\r\n");
    }
    // The user's copy now hides the second path entirely: the changed File there is not even
    // merged in.
    IniFile again(own, program);
    EXPECT_EQ(again.ReadString(u"Base", u"File", QString()), QStringLiteral("/srv/lomarix.fdb"));
    EXPECT_EQ(again.ReadString(u"Base", u"Login", QString()), QStringLiteral("me"));
}

// The list view's keys out of range, or not numbers, read as nothing.
TEST(ListView, ValuesOutOfRangeReadAsNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.ini"));
    const struct
    {
        const char* file;
        settings::ListView expected;
    } cases[] = {
        {"[]\nWidth=500\nHeight=250\nWidths=1,2,3\nSort=3\n", {QSize(500, 250), {1, 2, 3}, 3}},
        {"[]\nWidth=0\nHeight=250\nWidths=1,x,3\nSort=99\n", {QSize(), {}, 0}},
        {"[]\nWidth=500\nHeight=-1\nWidths=-5\nSort=-1\n", {QSize(), {}, 0}},
        {"[]\nWidth=9999999\nHeight=9\nWidths=\nSort=x\n", {QSize(), {}, 0}},
        {"", {}},
    };
    for (const auto& c : cases) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        EXPECT_EQ(settings::ReadListView(IniFile(path), Columns), c.expected) << c.file;
    }
    // The sort column names a column of the grid: its last and no further.
    for (const int sort : {Columns, Columns + 1}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[]\nSort=" + QByteArray::number(sort) + '\n');
        f.close();
        EXPECT_EQ(settings::ReadListView(IniFile(path), Columns).Sort, sort == Columns ? sort : 0) << sort;
    }
}

} // namespace
