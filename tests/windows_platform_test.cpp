// What the Windows build does in Windows' own way: the stored password with DPAPI, the journal's key
// kept DPAPI-protected, a replacement that a reader races, the owner's list of rights on the files that
// hold passwords, the user's folder where the program's folder cannot be written.
//
// Built for Windows only; under Wine it runs with the Qt and libsodium DLLs' folders on WINEPATH. The
// AppData case needs a folder this account cannot write to: on Windows it makes one itself; under Wine,
// where a folder's rights are not kept, give it one (LOMARIX_TEST_READONLY_DIR, a folder holding a
// data.ini and made immutable with chattr +i), or it is skipped.

#include "atomicfile.h"
#include "errors.h"
#include "files.h"
#include "inifile.h"
#include "journal.h"
#include "secret.h"
#include "settings.h"
#include "texttable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "printers.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <dpapi.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

std::wstring Wide(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

QByteArray Content(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A DPAPI blob of this account that is not the program's (no entropy, or another's).
QByteArray ForeignBlob(const QByteArray& plain)
{
    DATA_BLOB in = {DWORD(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.constData()))};
    DATA_BLOB out = {0, nullptr};
    if (!::CryptProtectData(&in, L"another program", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return {};
    const QByteArray blob(reinterpret_cast<const char*>(out.pbData), qsizetype(out.cbData));
    ::LocalFree(out.pbData);
    return blob;
}

std::vector<BYTE> CurrentUser()
{
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    return user;
}

// Wine keeps no list of rights of a file's own: it turns one into the file's POSIX mode and, read back,
// lists the owner and SYSTEM (and Everyone when others may read it).
bool UnderWine()
{
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

bool IsSystem(PSID sid)
{
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID system = nullptr;
    ::AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system);
    const bool same = ::EqualSid(sid, system);
    ::FreeSid(system);
    return same;
}

// What the file's list of rights says, as read back from the system.
struct Rights
{
    bool Read = false;
    bool Protected = false; // not inherited from the folder
    int Entries = -1;
    bool OnlyTheUser = false; // every entry allows, and names the current account (under Wine: or SYSTEM)
};

// The rights of a file that holds passwords: its owner's alone.
void ExpectOwnersAlone(const Rights& r)
{
    ASSERT_TRUE(r.Read);
    EXPECT_TRUE(r.OnlyTheUser);
    if (!UnderWine()) {
        EXPECT_TRUE(r.Protected);
        EXPECT_EQ(r.Entries, 1);
    }
}

Rights RightsOf(const QString& path)
{
    Rights r;
    std::wstring name = Wide(path);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &dacl, nullptr, &sd) != ERROR_SUCCESS)
        return r;
    r.Read = true;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(sd, &control, &revision);
    r.Protected = control & SE_DACL_PROTECTED;
    const std::vector<BYTE> user = CurrentUser();
    const PSID me = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    if (dacl) {
        r.Entries = dacl->AceCount;
        r.OnlyTheUser = dacl->AceCount > 0;
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* ace = nullptr;
            ::GetAce(dacl, i, &ace);
            const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            auto* sid = const_cast<DWORD*>(&allowed->SidStart);
            r.OnlyTheUser = r.OnlyTheUser && allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
                            (::EqualSid(sid, me) || (UnderWine() && IsSystem(sid)));
        }
    }
    ::LocalFree(sd);
    return r;
}

class WindowsPlatformTest : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString KeyFile() const { return Path(QStringLiteral("config/lomarix-users/secret.key")); }
    QTemporaryDir m_dir;
    PasswordProtector m_protector{KeyFile()};
};

// ---------------------------------------------------------------------------------------------------
// The stored password

TEST_F(WindowsPlatformTest, DpapiProtectsThePasswordForThisAccount)
{
    const QStringList passwords{QStringLiteral("masterkey"), QString(),
                                QStringLiteral(" пароль с пробелами "), QStringLiteral("'\";=[]\\"),
                                QString(300, u'ё')};
    for (const QString& pw : passwords) {
        const QString sealed = m_protector.Protect(pw);
        EXPECT_TRUE(sealed.startsWith(QLatin1String(PasswordProtector::DpapiMarker))) << sealed.toStdString();
        EXPECT_TRUE(PasswordProtector::IsProtected(sealed));
        if (!pw.isEmpty()) {
            EXPECT_FALSE(sealed.contains(pw));
        }
        EXPECT_EQ(sealed, sealed.trimmed());
        EXPECT_FALSE(sealed.contains(u'"') || sealed.contains(u'\n') || sealed.contains(u';'));
        EXPECT_EQ(m_protector.Open(sealed), pw);
        // Another protector of the same account opens it: nothing of it is in the key file.
        EXPECT_EQ(PasswordProtector(Path(QStringLiteral("elsewhere/secret.key"))).Open(sealed), pw);
    }
    // The password's protection needs no key file of the program's.
    EXPECT_FALSE(QFileInfo::exists(KeyFile()));
}

// Protected, but not for this account here: never opened into something else, told in Russian, kept.
TEST_F(WindowsPlatformTest, AValueDpapiDoesNotOpenIsProtectedAndNotThePassword)
{
    const QString marker = QLatin1String(PasswordProtector::DpapiMarker);
    const QByteArray good =
        QByteArray::fromBase64(m_protector.Protect(QStringLiteral("secret")).mid(5).toLatin1());
    QByteArray damaged = good;
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x5a);
    QByteArray linuxSealed(72, '\x11');
    const struct
    {
        const char* Name;
        QString Stored;
    } cases[] = {
        {"a damaged blob", marker + QString::fromLatin1(damaged.toBase64())},
        {"a blob cut short", marker + QString::fromLatin1(good.left(good.size() - 8).toBase64())},
        {"another program's blob", marker + QString::fromLatin1(ForeignBlob("secret").toBase64())},
        {"not base64", marker + QStringLiteral("!!не base64!!")},
        {"nothing after the marker", marker},
        {"sealed on Linux",
         QLatin1String(PasswordProtector::Marker) + QString::fromLatin1(linuxSealed.toBase64())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(PasswordProtector::IsProtected(c.Stored));
        EXPECT_EQ(m_protector.Open(c.Stored), std::nullopt);

        const QString ini = Path(QStringLiteral("data.ini"));
        ASSERT_TRUE(Write(ini, "[Base]\r\nLogin=sysdba\r\nPass=" + c.Stored.toUtf8() + "\r\n"));
        IniFile file(ini);
        tsys s;
        settings::Read(file, m_protector, {1024, 768}, {400, 300}, s);
        EXPECT_EQ(s.UnopenedPass, c.Stored);
        EXPECT_TRUE(settings::StillUnopened(s.Password, s.UnopenedPass));
        EXPECT_EQ(m_protector.KeyProblem(), texts::Text(texts::PassProtectedElsewhere));
        // Saved unchanged, it is written back exactly as read: its owner keeps it.
        settings::Save(file, m_protector, {0, 0}, s);
        EXPECT_TRUE(Content(ini).contains("\r\nPass=" + c.Stored.toUtf8() + "\r\n"));
    }
    EXPECT_TRUE(m_protector.KeyProblem().contains(QStringLiteral("другой учётной записи")));
}

TEST_F(WindowsPlatformTest, AClearPassIsReadAndSavedProtected)
{
    const QString ini = Path(QStringLiteral("data.ini"));
    ASSERT_TRUE(Write(ini, "[Base]\r\nLogin=sysdba\r\nPass=clear text\r\n"));
    IniFile file(ini);
    tsys s;
    settings::Read(file, m_protector, {1024, 768}, {400, 300}, s);
    EXPECT_EQ(s.Password, QStringLiteral("clear text"));
    EXPECT_EQ(s.UnopenedPass, QString());
    settings::Save(file, m_protector, {0, 0}, s);
    const QByteArray saved = Content(ini);
    EXPECT_TRUE(saved.contains("\r\nPass=lxw1:")) << saved.toStdString();
    EXPECT_FALSE(saved.contains("clear text"));
    tsys again;
    settings::Read(IniFile(ini), m_protector, {1024, 768}, {400, 300}, again);
    EXPECT_EQ(again.Password, QStringLiteral("clear text"));
}

// ---------------------------------------------------------------------------------------------------
// The journal's sealing key

TEST_F(WindowsPlatformTest, TheSealingKeyIsKeptProtectedAndSharedByEveryProtector)
{
    std::vector<QString> sealed(6);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < sealed.size(); ++i)
            threads.emplace_back(
                [&, i] { sealed[i] = m_protector.KeyToSeal().Seal("pw" + QByteArray::number(int(i))); });
    }
    const QByteArray kept = Content(KeyFile());
    EXPECT_GT(kept.size(), 32) << "a DPAPI blob, not the raw key";
    const std::optional<SealingKey> key = PasswordProtector(KeyFile()).KeyToOpen();
    ASSERT_TRUE(key);
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        EXPECT_TRUE(sealed[i].startsWith(QLatin1String(PasswordProtector::Marker)));
        EXPECT_EQ(key->Open(sealed[i]), "pw" + QByteArray::number(int(i)));
    }
    ExpectOwnersAlone(RightsOf(KeyFile()));
}

TEST_F(WindowsPlatformTest, AKeyFileThisAccountCannotOpenIsNeverReplaced)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(KeyFile()).absolutePath()));
    for (const QByteArray& foreign : {ForeignBlob(QByteArray(32, 'k')), QByteArray("not a blob at all")}) {
        ASSERT_TRUE(Write(KeyFile(), foreign));
        EXPECT_FALSE(m_protector.KeyToOpen());
        EXPECT_THROW(m_protector.KeyToSeal(), SettingsError);
        EXPECT_EQ(Content(KeyFile()), foreign);
    }
}

// The journal seals its passwords with that key as on Linux, in a file and a folder of the owner's.
TEST_F(WindowsPlatformTest, TheJournalKeepsItsEntriesSealedInTheOwnersFile)
{
    const auto row = [](const QByteArray& key, const QByteArray& name) {
        return changes::RowImage{{{"ID", false, true, key}, {"SHORTNAME", false, true, name}}};
    };
    const QString folder = QFileInfo(KeyFile()).absolutePath();
    const QString database = QStringLiteral("C:/Lomarix/DB/Lomarixdb.gdb");
    changes::Journal journal(folder, database, m_protector);
    changes::Change edit;
    edit.What = changes::Change::Edit;
    edit.Login = QStringLiteral("SYSDBA");
    edit.Rows = {{row("Secret-11", "Петров"), row("Secret-12", "Петров")}};
    const QString id = journal.Pending(edit);
    journal.Settled(id, true);

    const QList<changes::Journal::Entry> entries = journal.Entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].Now, changes::Change::Saved);
    EXPECT_EQ(entries[0].ComputerUser, platform::AccountName());
    // Another copy of the program opens it with the same key.
    const PasswordProtector another(KeyFile());
    const std::optional<changes::Change> loaded = changes::Journal(folder, database, another).Load(id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Rows, edit.Rows);
    const QByteArray content = Content(journal.File());
    EXPECT_FALSE(content.contains("Secret-1"));
    EXPECT_EQ(content.count('\n'), 3);
    ExpectOwnersAlone(RightsOf(journal.File()));
    ExpectOwnersAlone(RightsOf(folder));
}

// ---------------------------------------------------------------------------------------------------
// Whole replacements

// One reader reads data.ini over and over, as another copy of the program would, while this one saves
// it 200 times: each read is the whole old file or the whole new one, and no save or read fails on
// the other's handle (on Windows 10 the new file is renamed in past the reader's open handle).
TEST_F(WindowsPlatformTest, AReplacementRacingAReaderLeavesItAWholeFile)
{
    const QString ini = Path(QStringLiteral("data.ini"));
    const QByteArray versions[] = {"[Base]\r\nFile=first\r\nEnd=1\r\n",
                                   "[Base]\r\nFile=second\r\n" + QByteArray(5000, ';') + "\r\nEnd=1\r\n"};
    ASSERT_TRUE(ReplaceWholeFile(ini, versions[0]));
    std::atomic<bool> saving = true;
    std::atomic<int> reads = 0, torn = 0, failed = 0;
    std::jthread reader([&] {
        do {
            const std::optional<QByteArray> bytes = platform::ReadShared(ini);
            const IniFile file(ini);
            if (!bytes)
                ++failed;
            else if (*bytes != versions[0] && *bytes != versions[1])
                ++torn;
            const QString value = file.ReadString(u"Base", u"File", QString());
            if ((value != u"first" && value != u"second") || file.ReadString(u"Base", u"End", {}) != u"1")
                ++torn;
            ++reads;
            // Wine renames as Windows does without POSIX semantics (FAT, a share): not over a file that
            // is open, so a reader that never lets go would keep every save out there. It lets go.
            if (UnderWine())
                ::Sleep(1);
        } while (saving);
    });
    int savesFailed = 0;
    for (int i = 0; i < 200; ++i)
        savesFailed += ReplaceWholeFile(ini, versions[(i + 1) % 2]) ? 0 : 1;
    saving = false;
    reader.join();
    EXPECT_EQ(savesFailed, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(Content(ini), versions[0]);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("data.ini")});
}

// The steps a test may stop at, in order; a replacement that cannot be done leaves the old file and
// no file of its own.
TEST_F(WindowsPlatformTest, AReplacementTakesItsStepsOrLeavesEverythingAsItWas)
{
    QStringList steps;
    SetReplaceStepHook([&](const char* step) { steps << QString::fromLatin1(step); });
    const QString ini = Path(QStringLiteral("data.ini"));
    EXPECT_TRUE(ReplaceWholeFile(ini, "[Base]\r\nFile=x\r\n"));
    EXPECT_EQ(steps, (QStringList{"made", "written", "flushed", "renamed"}));

    const QString folder = Path(QStringLiteral("a folder"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    EXPECT_FALSE(ReplaceWholeFile(folder, "not over a folder"));
    EXPECT_FALSE(ReplaceWholeFile(Path(QStringLiteral("missing/data.ini")), "no folder to put it in"));
    SetReplaceStepHook({});
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inside")).isDir());
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("data.ini")});
    EXPECT_EQ(Content(ini), QByteArray("[Base]\r\nFile=x\r\n"));
}

TEST_F(WindowsPlatformTest, OnlyLeftoversNobodyHoldsAndOlderThanAMinuteAreRemoved)
{
    const QString ini = Path(QStringLiteral("data.ini"));
    ASSERT_TRUE(ReplaceWholeFile(ini, "[Base]\r\n"));
    const auto make = [&](const char* name, bool old) {
        const QString path = Path(QString::fromLatin1(name));
        Write(path, "part");
        if (old) {
            HANDLE h = ::CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
            FILETIME t = {};
            ::GetSystemTimeAsFileTime(&t);
            ULARGE_INTEGER u = {{t.dwLowDateTime, t.dwHighDateTime}};
            u.QuadPart -= 120ull * 10'000'000;
            t = {u.LowPart, u.HighPart};
            ::SetFileTime(h, nullptr, nullptr, &t);
            ::CloseHandle(h);
        }
        return path;
    };
    const QString killed = make(".data.ini.lxsave-Ab12cd", true);
    const QString held = make(".data.ini.lxsave-Zz99yy", true);
    const QString fresh = make(".data.ini.lxsave-Qq00ww", false);
    const QString users = make(".data.ini.lxsave-ba-k01", true);
    HANDLE holder = ::CreateFileW(Wide(held).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    RemoveLeftovers(ini);
    ::CloseHandle(holder);
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_TRUE(QFileInfo::exists(held));
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_TRUE(QFileInfo::exists(users));
}

// ---------------------------------------------------------------------------------------------------
// The owner's rights alone, where Linux uses 0600

TEST_F(WindowsPlatformTest, FilesThatHoldPasswordsNameTheirOwnerAlone)
{
    ReplaceOptions owners;
    owners.Mode = 0600;
    owners.ThroughDanglingLink = false;
    const QString old = Path(QStringLiteral("old.csv"));
    ASSERT_TRUE(Write(old, "an older file, with the folder's rights"));
    const QString oldPdf = Path(QStringLiteral("old.pdf"));
    ASSERT_TRUE(Write(oldPdf, "%PDF"));
    // The control: an ordinary file is readable by others, which the check below sees.
    EXPECT_FALSE(RightsOf(old).OnlyTheUser);
    const QString kept = Path(QStringLiteral("kept.csv"));
    ASSERT_TRUE(ReplaceWholeFile(kept, "first", owners));
    const struct
    {
        const char* Name;
        QString File;
        std::function<bool()> Make;
    } cases[] = {
        {"a new export", Path(QStringLiteral("new.csv")),
         [&] { return ReplaceWholeFile(Path(QStringLiteral("new.csv")), "a;b", owners); }},
        {"an export over an older file", old, [&] { return ReplaceWholeFile(old, "a;b", owners); }},
        {"a save without a mode over the owner's file", kept,
         [&] { return ReplaceWholeFile(kept, "second"); }},
        {"a new print", Path(QStringLiteral("new.pdf")),
         [&] { return platform::MakeOwnersAlone(Path(QStringLiteral("new.pdf"))); }},
        {"a print over an older file", oldPdf, [&] { return platform::MakeOwnersAlone(oldPdf); }},
        // The printer's engine then writes it as any program does: the rights stay.
        {"a print once written", oldPdf, [&] { return Write(oldPdf, "%PDF-1.4 and pages"); }},
        {"the journal", Path(QStringLiteral("journal.txt")),
         [&] {
             return platform::AppendPrivately(Path(QStringLiteral("journal.txt")),
                                              [](const platform::FileEnd&) { return QByteArray("line\n"); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(c.Make());
        ExpectOwnersAlone(RightsOf(c.File));
    }
}

TEST_F(WindowsPlatformTest, TheJournalAppendsWholeLinesAfterALineCutShort)
{
    const QString journal = Path(QStringLiteral("journal.txt"));
    std::vector<platform::FileEnd> seen;
    const auto append = [&](const QByteArray& line) {
        return platform::AppendPrivately(journal, [&](const platform::FileEnd& end) {
            seen.push_back(end);
            return (end.EndsLine ? QByteArray() : QByteArray("\n")) + line + '\n';
        });
    };
    ASSERT_TRUE(append("first"));
    {
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("cut sho");
    }
    ASSERT_TRUE(append("second"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].Empty);
    EXPECT_FALSE(seen[1].Empty);
    EXPECT_FALSE(seen[1].EndsLine);
    EXPECT_EQ(platform::ReadShared(journal), QByteArray("first\ncut sho\nsecond\n"));
    EXPECT_EQ(platform::ReadShared(m_dir.path()), std::nullopt) << "a folder is not a file";
    EXPECT_EQ(platform::ReadShared(Path(QStringLiteral("none"))), std::nullopt);
}

// ---------------------------------------------------------------------------------------------------
// The user's folder

// Denies this account the making of files in `folder` (as Program Files does without elevation).
bool DenyNewFiles(const QString& folder)
{
    const std::vector<BYTE> user = CurrentUser();
    const PSID me = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    std::vector<BYTE> acl(2 * (sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(me)) + sizeof(ACL));
    auto* dacl = reinterpret_cast<PACL>(acl.data());
    std::wstring name = Wide(folder);
    return ::InitializeAcl(dacl, DWORD(acl.size()), ACL_REVISION) &&
           ::AddAccessDeniedAce(dacl, ACL_REVISION, FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY, me) &&
           ::AddAccessAllowedAce(dacl, ACL_REVISION, FILE_ALL_ACCESS, me) &&
           ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                   nullptr, dacl, nullptr) == ERROR_SUCCESS;
}

TEST_F(WindowsPlatformTest, AProgramFolderThatCannotBeWrittenKeepsTheSettingsInAppData)
{
    const QString appData = Path(QStringLiteral("Roaming"));
    ASSERT_TRUE(QDir().mkpath(appData));
    qputenv("APPDATA", QDir::toNativeSeparators(appData).toLocal8Bit());
    EXPECT_EQ(UserConfigFolder(), appData + QStringLiteral("/lomarix-users"));
    EXPECT_EQ(PasswordProtector::DefaultKeyFile(), appData + QStringLiteral("/lomarix-users/secret.key"));

    const QString portable = Path(QStringLiteral("portable"));
    ASSERT_TRUE(QDir().mkpath(portable));
    EXPECT_EQ(settings::LocateSettings(portable),
              (settings::SettingsFiles{portable + QStringLiteral("/data.ini"), {}}));

    // An administrator's default beside the program, then the folder closed to this account. Wine does not
    // keep a folder's rights from its owner: there a folder that the test script made unwritable
    // (chattr +i), with a data.ini in it, stands in (LOMARIX_TEST_READONLY_DIR).
    QString program = Path(QStringLiteral("Program Files/Lomarix"));
    ASSERT_TRUE(QDir().mkpath(program));
    ASSERT_TRUE(Write(program + QStringLiteral("/data.ini"), "[Base]\r\nFile=admin default\r\n"));
    const bool denied =
        DenyNewFiles(program) && !QFile(program + QStringLiteral("/probe")).open(QIODevice::WriteOnly);
    if (!denied)
        program = qEnvironmentVariable("LOMARIX_TEST_READONLY_DIR");
    if (program.isEmpty())
        GTEST_SKIP() << "no folder here that this account cannot write to";
    program = QDir::fromNativeSeparators(program);
    const settings::SettingsFiles files = settings::LocateSettings(program);
    EXPECT_EQ(files.File, appData + QStringLiteral("/lomarix-users/data.ini"));
    EXPECT_EQ(files.Defaults, QDir(program).filePath(QStringLiteral("data.ini")));
    IniFile ini(files.File, files.Defaults);
    ini.WriteString(u"Base", u"Login", u"sysdba");
    EXPECT_TRUE(Content(files.File).contains("Login=sysdba"));
    EXPECT_TRUE(Content(files.File).contains("File=admin default"))
        << "the user's copy starts from the default";
    EXPECT_FALSE(QFileInfo::exists(QDir(program).filePath(QStringLiteral("probe"))));
}

TEST(WindowsAccount, TheJournalNamesTheAccountTheProgramRunsAs)
{
    wchar_t name[257] = {};
    DWORD size = 257;
    ASSERT_TRUE(::GetUserNameW(name, &size));
    EXPECT_EQ(platform::AccountName(), QString::fromWCharArray(name));
    EXPECT_FALSE(platform::AccountName().isEmpty());
}

} // namespace
