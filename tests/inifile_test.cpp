/*
 * Runs IniFile against real files in a temporary folder, comparing what ReadString returns and the
 * exact bytes WriteString leaves behind. Two tables of small files carry the parsing and editing
 * rules; the tests after them cover missing files, outside changes and writes that fail. Each
 * check starts from bytes put on disk, then opens an IniFile on the same path, so disk content is
 * the state the steps share. The POSIX tests fork a child that saves under a size limit or is
 * killed halfway, while the parent inspects the file it left.
 */
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "printers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

namespace {

// GoogleTest builds a new fixture for each test, so each one gets its own empty folder, removed
// when m_dir is destroyed. No data.ini exists until Write or WriteString creates it.
class IniFileTest : public ::testing::Test
{
protected:
    // Replaces the whole file, since WriteOnly truncates. The QFile is closed on return, so the
    // bytes are on disk before the caller opens an IniFile. The check is EXPECT because ASSERT
    // needs a function returning void.
    QString Write(const QByteArray& content)
    {
        QFile f(Path());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return Path();
    }
    // Opened without the Text flag, so CR LF pairs arrive unconverted and line endings can be
    // compared byte for byte.
    QByteArray Content() const
    {
        QFile f(Path());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    QString Path() const { return m_dir.filePath(QStringLiteral("data.ini")); }

    QTemporaryDir m_dir;
};

// One file and one lookup in it. The file text ends at its first NUL because it is a plain C
// string, so NUL bytes have a test of their own.
struct ReadCase
{
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    const char* expected; // nullptr: not found, the default comes back
};

TEST_F(IniFileTest, ReadsAsWindowsDoes)
{
    // Two rows show how far a search goes. In "[s]\na=1\n[s]\nk=2\n" it ends with the first [s],
    // so k is not found although a later [s] has it. In k=""x"" one outer pair of quotes goes and
    // "x" keeps the inner pair.
    const ReadCase cases[] = {
        {"plain", "[Base]\r\nFile=c:\\x.gdb\r\n", "Base", "File", "c:\\x.gdb"},
        {"empty section name", "[]\r\nLeft=10\r\n", "", "Left", "10"},
        {"blanks around brackets and name", "  [ Base ]  \nLogin=a\n", "Base", "Login", "a"},
        {"text after bracket ignored", "[Base] comment\nLogin=a\n", "Base", "Login", "a"},
        {"section case", "[BASE]\nlogin=a\n", "base", "LOGIN", "a"},
        {"blanks around key and value", "[s]\n \t Left \t=\t 10 \t\n", "s", "Left", "10"},
        {"key before any header is never found", "Left=1\n[]\nTop=2\n", "", "Left", nullptr},
        {"comment line", "[s]\n;k=1\n k2=2\n", "s", "k", nullptr},
        {"indented comment", "[s]\n  ;k=1\n", "s", "k", nullptr},
        {"semicolon inside value is data", "[s]\nk=;x\n", "s", "k", ";x"},
        {"hash is not a comment", "[s]\n#k=1\n", "s", "#k", "1"},
        {"double quotes removed", "[s]\nk=\" a \"\n", "s", "k", " a "},
        {"single quotes removed", "[s]\nk='b'\n", "s", "k", "b"},
        {"mismatched quotes kept", "[s]\nk=\"b'\n", "s", "k", "\"b'"},
        {"lone quote kept", "[s]\nk=\"\n", "s", "k", "\""},
        {"only one pair removed", "[s]\nk=\"\"x\"\"\n", "s", "k", "\"x\""},
        {"first duplicate key wins", "[s]\nk=1\nK=2\n", "s", "k", "1"},
        {"first duplicate section searched", "[s]\na=1\n[s]\nk=2\n", "s", "k", nullptr},
        {"key in another section not found", "[]\nLeft=1\n[Base]\nTop=2\n", "", "Top", nullptr},
        {"same key in two sections", "[]\nLeft=1\n[Base]\nLeft=2\n", "Base", "Left", "2"},
        {"missing final newline", "[s]\nk=v", "s", "k", "v"},
        {"CR only", "[s]\rk=v\r", "s", "k", "v"},
        {"empty value", "[s]\nk=\n", "s", "k", ""},
        {"equals in value", "[s]\nk=a=b\n", "s", "k", "a=b"},
        {"line without equals is no key", "[s]\nk\n", "s", "k", nullptr},
        {"BOM skipped", "\xEF\xBB\xBF[Base]\nLogin=a\n", "Base", "Login", "a"},
        {"UTF-8 text", "[Base]\nFile=/базы/lomarix.fdb\n", "Base", "File", "/базы/lomarix.fdb"},
        {"Windows-1251 text", "[Base]\nFile=C:\\\xC1\xE0\xE7\xFB\n", "Base", "File", "C:\\Базы"},
        // One line edited by a Windows tool in a UTF-8 file: each line reads in its own encoding.
        {"UTF-8 line beside a Windows-1251 line", "[Base]\nFile=/базы/x.fdb\nLogin=\xC8\xE2\n", "Base",
         "File", "/базы/x.fdb"},
        {"Windows-1251 line beside a UTF-8 line", "[Base]\nFile=/базы/x.fdb\nLogin=\xC8\xE2\n", "Base",
         "Login", "Ив"},
    };
    for (const ReadCase& c : cases) {
        Write(QByteArray(c.file));
        IniFile ini(Path());
        // The default is a text no case stores, which separates a missing key from an empty value:
        // "k=" must give an empty string, while a line "k" without an equals sign must give
        // <default>.
        const QString got = ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                           QStringLiteral("<default>"));
        EXPECT_EQ(got.toStdString(), c.expected ? std::string(c.expected) : std::string("<default>"))
            << c.name;
    }
}

TEST_F(IniFileTest, ReadsNulBytesAndLongValuesWithoutLoss)
{
    // The length 10 is needed: without it the array would end at the NUL, after "[s]\nk=a", and
    // the b would be lost before the file was written.
    Write(QByteArray("[s]\nk=a\0b\n", 10));
    EXPECT_EQ(IniFile(Path()).ReadString(u"s", u"k", QString()), QString::fromUtf16(u"a\0b", 3));

    // The 5000 characters must come back as exactly MaxValueLength, and the 2047 below must come
    // back whole, so lowering the limit under 2047 fails here.
    const QByteArray longValue(5000, 'x');
    Write("[s]\nk=" + longValue + "\n");
    EXPECT_EQ(IniFile(Path()).ReadString(u"s", u"k", QString()).size(), IniFile::MaxValueLength);
    Write("[s]\nk=" + longValue.left(2047) + "\n");
    EXPECT_EQ(IniFile(Path()).ReadString(u"s", u"k", QString()).size(), 2047);
}

TEST_F(IniFileTest, MissingFileReadsAsEmpty)
{
    // Nothing creates none.ini, so this also requires that neither opening nor reading a missing
    // file throws.
    IniFile ini(m_dir.filePath(QStringLiteral("none.ini")));
    EXPECT_EQ(ini.ReadString(u"Base", u"File", QStringLiteral("d")), QStringLiteral("d"));
}

// One WriteString call and the complete file expected after it, so a change to any line the call
// should leave alone fails too.
struct WriteCase
{
    const char* name;
    const char* before; // nullptr: no file
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

TEST_F(IniFileTest, WritesAsWindowsDoes)
{
    // For example, "  left = 1 " written as LEFT with 7 becomes "left=7": the key matches without
    // regard to case and keeps its spelling, but the blanks around it go. An added line takes the
    // ending the file uses, CR LF for a new file. A save also converts Windows-1251 lines it was
    // not asked to change, so \xC8\xE2 comes back as UTF-8.
    const WriteCase cases[] = {
        {"new file, empty section name", nullptr, "", "Left", "10", "[]\r\nLeft=10\r\n"},
        {"new section appended", "[Base]\r\nFile=x\r\n", "", "Top", "5",
         "[Base]\r\nFile=x\r\n[]\r\nTop=5\r\n"},
        {"line break added before new section", "[Base]\r\nFile=x", "", "Top", "5",
         "[Base]\r\nFile=x\r\n[]\r\nTop=5\r\n"},
        {"replaced in place, spelling kept", "[]\r\n  left = 1 \r\nTop=2\r\n", "", "LEFT", "7",
         "[]\r\nleft=7\r\nTop=2\r\n"},
        {"new key after the last key, before comments", "[s]\r\na=1\r\n; note\r\n\r\n[t]\r\n", "s", "b", "2",
         "[s]\r\na=1\r\nb=2\r\n; note\r\n\r\n[t]\r\n"},
        {"new key in a section without keys", "[s]\r\n[t]\r\nx=1\r\n", "s", "b", "2",
         "[s]\r\nb=2\r\n[t]\r\nx=1\r\n"},
        {"LF file stays LF", "[s]\na=1\n", "s", "b", "2", "[s]\na=1\nb=2\n"},
        {"mixed endings kept per line", "[s]\r\na=1\nz=3\r\n", "s", "a", "9", "[s]\r\na=9\nz=3\r\n"},
        {"unknown content kept", "junk=before\r\n[x]\r\n# y\r\n[]\r\nLeft=1\r\n", "", "Left", "2",
         "junk=before\r\n[x]\r\n# y\r\n[]\r\nLeft=2\r\n"},
        {"first duplicate changed", "[s]\r\nk=1\r\nk=2\r\n[s]\r\nk=3\r\n", "s", "k", "0",
         "[s]\r\nk=0\r\nk=2\r\n[s]\r\nk=3\r\n"},
        {"value written as given", "[s]\r\n", "s", "k", " \"q\" ", "[s]\r\nk= \"q\" \r\n"},
        {"new key at end of file without newline", "[s]\r\na=1", "s", "b", "2", "[s]\r\na=1\r\nb=2\r\n"},
        {"BOM kept", "\xEF\xBB\xBF[s]\r\na=1\r\n", "s", "a", "2", "\xEF\xBB\xBF[s]\r\na=2\r\n"},
        {"Windows-1251 file rewritten as UTF-8", "[s]\r\nn=\xC8\xE2\r\n", "s", "a", "1",
         "[s]\r\nn=Ив\r\na=1\r\n"},
        {"mixed file keeps its UTF-8 lines", "[s]\r\nf=/базы\r\nn=\xC8\xE2\r\n", "s", "a", "1",
         "[s]\r\nf=/базы\r\nn=Ив\r\na=1\r\n"},
    };
    for (const WriteCase& c : cases) {
        // Without this, a case with no starting file would find the result of the case before it.
        QFile::remove(Path());
        if (c.before)
            Write(QByteArray(c.before));
        IniFile ini(Path());
        ini.WriteString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QString::fromUtf8(c.value));
        EXPECT_EQ(Content().toStdString(), std::string(c.after)) << c.name;
    }
}

TEST_F(IniFileTest, EachWriteReachesTheFileAtOnceAndKeepsOtherWritersChanges)
{
    // The same object is used for both writes, so the second must take the file's present content
    // from disk; working from what it read earlier would drop Other=x. No flush or close comes
    // between a write and its check.
    IniFile ini(Path());
    ini.WriteString(u"", u"Left", u"1");
    EXPECT_EQ(Content(), QByteArray("[]\r\nLeft=1\r\n"));
    Write("[]\r\nLeft=1\r\nOther=x\r\n"); // another program changes the file in between
    ini.WriteString(u"", u"Top", u"2");
    EXPECT_EQ(Content(), QByteArray("[]\r\nLeft=1\r\nOther=x\r\nTop=2\r\n"));
}

TEST_F(IniFileTest, RefusedWriteNamesTheFileAndChangesNothing)
{
    // Two paths that cannot be written: one is already a folder, the other lies in a folder that
    // does not exist.
    const QString asFolder = m_dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkpath(asFolder));
    const QString noParent = m_dir.filePath(QStringLiteral("missing/data.ini"));
    for (const QString& path : {asFolder, noParent}) {
        IniFile ini(path);
        try {
            ini.WriteString(u"", u"Left", u"1");
            // Reached when WriteString returns without throwing, which would hide a lost setting
            // from the caller.
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const SettingsError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Unable to write to ") + path);
        }
    }
    // The refused write must neither replace the folder nor create the missing path.
    EXPECT_TRUE(QFileInfo(asFolder).isDir());
    EXPECT_FALSE(QFileInfo::exists(noParent));
}

#ifndef _WIN32 // fork, setrlimit, mode bits and links: POSIX; Windows' replacement is tested in
               // windows_platform_test
// The files left in the folder besides data.ini (a temporary file that was not cleaned up).
QStringList Leftovers(const QTemporaryDir& dir)
{
    // Hidden is included because a temporary file whose name starts with a dot would otherwise go
    // unlisted.
    QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QStringLiteral("data.ini"));
    return names;
}

// A full disk, as one file sees it: writes beyond a size limit fail. The file keeps its old content
// and the write is refused with the file's name.
TEST_F(IniFileTest, AFullDiskKeepsTheOldFile)
{
    // These 38 bytes fit under the 64-byte limit set below, while the new content with its
    // 4000-character value does not.
    const QByteArray old = "[]\r\nLeft=1\r\n[Base]\r\nPass=lxp1:sealed\r\n";
    Write(old);
    // The limit and the ignored signal stay in the child, so the parent can go on writing files.
    // The child leaves through _exit, which skips destructors; a normal exit path could remove the
    // temporary folder the parent still has to check.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead of killing us
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        IniFile ini(Path());
        try {
            ini.WriteString(u"Base", u"File", QString(4000, u'x'));
        } catch (const SettingsError& e) {
            ::_exit(e.Message() == QStringLiteral("Unable to write to ") + Path() ? 0 : 2);
        }
        ::_exit(1); // no error
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An exit code means something only if the child exited by itself, so death by a signal is
    // ruled out first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write was taken for a success, 2: another message";
    EXPECT_EQ(Content(), old);
    EXPECT_EQ(Leftovers(m_dir), QStringList());
}
#endif

#ifndef _WIN32 // fork, setrlimit, mode bits and links: POSIX; Windows' replacement is tested in
               // windows_platform_test
// A replaced file keeps its mode; a data.ini that is a link is written through to the file it names.
TEST_F(IniFileTest, AReplacedFileKeepsItsModeAndItsLink)
{
    Write("[]\r\nLeft=1\r\n");
    // 0640 differs from the common defaults 0644 and 0600, so a replacement file created with
    // either of those would be noticed.
    ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0640), 0);
    IniFile(Path()).WriteString(u"", u"Top", u"2");
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the permission bits
    // with setuid, setgid and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("shared.ini"));
    // QFile::link does not overwrite an existing file, so the data.ini from the first half has to
    // go.
    QFile::remove(Path());
    {
        // The block closes the file, and so flushes it, before IniFile reads it through the link.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[]\r\nLeft=5\r\n");
    }
    ASSERT_TRUE(QFile::link(target, Path()));
    IniFile(Path()).WriteString(u"", u"Top", u"7");
    EXPECT_TRUE(QFileInfo(Path()).isSymLink());
    // Read by its own name: reading through Path() would also succeed if the save had put a plain
    // file in place of the link.
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[]\r\nLeft=5\r\nTop=7\r\n"));
}
#endif

#ifndef _WIN32 // fork, setrlimit, mode bits and links: POSIX; Windows' replacement is tested in
               // windows_platform_test
// Killed at any moment of a save, the program leaves the old file or the new one, never a short one.
TEST_F(IniFileTest, AKillDuringASaveLeavesAWholeFile)
{
    const QByteArray padding(3000, 'p'); // a file of some pages
    Write("[]\r\nPad=" + padding + "\r\nLeft=0\r\n");
    // The fixed seed repeats the same delays, 200 to 20000 microseconds, in each run; where in a
    // save the kill lands still depends on scheduling.
    std::mt19937 rng(20261215);
    // Rounds build on each other: a child starts from whatever file the last kill left, and counts
    // from 1 again.
    for (int round = 0; round < 40; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child saves without end and leaves this loop through the parent's SIGKILL, which it
        // cannot catch to tidy up.
        if (child == 0) {
            IniFile ini(Path());
            for (int i = 1;; ++i)
                ini.WriteString(u"", u"Left", QString::number(i));
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(200, 20000)(rng));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // The child has been waited for, so nothing is writing while the file is read.
        const QByteArray content = Content();
        // Left comes after the padding, so a file cut short fails here or at the line ending
        // below, and an empty one fails at once. Any number is accepted, since a kill before the
        // first save leaves the earlier value, 0 in the first round.
        ASSERT_TRUE(content.startsWith("[]\r\nPad=" + padding + "\r\nLeft=")) << "round " << round;
        ASSERT_TRUE(content.endsWith("\r\n")) << "round " << round;
        EXPECT_TRUE(IniFile(Path()).ReadString(u"", u"Left", QString()).toInt() >= 0);
    }
    // (A kill between making the new file and renaming it leaves that file behind, never data.ini cut.)
}
#endif

} // namespace
