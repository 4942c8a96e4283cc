#include "inifile.h"
#include "protectedform.h"
#include "secret.h"
#include "texttable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "printers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <thread>

namespace {

class SecretTest : public ::testing::Test
{
protected:
    // Another name means another key file and so another key. The folder is not made here: a test
    // that needs it before the first Protect has to make it.
    QString KeyFile(const QString& name = QStringLiteral("me")) const
    {
        return m_dir.filePath(name + QStringLiteral("/lomarix-users/secret.key"));
    }
    QTemporaryDir m_dir;
};

TEST_F(SecretTest, ProtectedFormOpensToThePasswordAndHidesIt)
{
    PasswordProtector p(KeyFile());
    const QStringList passwords{QStringLiteral("masterkey"), QString(),
                                QStringLiteral(" пароль с пробелами "), QStringLiteral("'\";=[]\\")};
    for (const QString& pw : passwords) {
        const QString sealed = p.Protect(pw);
        EXPECT_TRUE(sealed.startsWith(QLatin1String(ProtectedMark)));
        if (!pw.isEmpty()) {
            EXPECT_FALSE(sealed.contains(pw));
        }
        // Safe to store in an INI value: no outer blanks or quotes, no line breaks.
        EXPECT_EQ(sealed, sealed.trimmed());
        EXPECT_FALSE(sealed.contains(u'"') || sealed.contains(u'\'') || sealed.contains(u'\n'));
        EXPECT_EQ(p.Unprotect(sealed), pw);
    }
    EXPECT_NE(p.Protect(QStringLiteral("x")), p.Protect(QStringLiteral("x"))); // fresh nonce each time
}

// A tag verifies only for the bytes it was made for, with the key that made it; it is not a seal nor
// the key (a tag of the sealed bytes' key never opens them).
TEST_F(SecretTest, ATagVerifiesOnlyItsBytesWithItsKey)
{
    const SealingKey mine = PasswordProtector(KeyFile()).KeyToSeal();
    const SealingKey other = PasswordProtector(KeyFile(QStringLiteral("other"))).KeyToSeal();
    const QByteArray line = "E\tsome line\tof the journal";
    const QByteArray tag = mine.Mac(line);
    EXPECT_EQ(tag.size(), SealingKey::MacSize);
    EXPECT_EQ(tag, mine.Mac(line));
    EXPECT_TRUE(mine.Verifies(line, tag));
    const struct
    {
        const char* what;
        QByteArray bytes, tag;
    } refused[] = {
        {"another key's tag", line, other.Mac(line)},
        {"a byte changed", QByteArray(line).replace("some", "Some"), tag},
        {"a byte more", line + '\n', tag},
        {"a tag cut short", line, tag.first(16)},
        {"no tag", line, {}},
        {"a tag of zeros", line, QByteArray(SealingKey::MacSize, '\0')},
    };
    for (const auto& r : refused)
        EXPECT_FALSE(mine.Verifies(r.bytes, r.tag)) << r.what;
}

#ifndef _WIN32 // mode bits and owners: POSIX; the owner-only DACL is tested in windows_platform_test
TEST_F(SecretTest, KeyFileIsPrivateToTheUser)
{
    PasswordProtector p(KeyFile());
    EXPECT_FALSE(QFileInfo::exists(KeyFile()));
    EXPECT_EQ(p.Unprotect(QStringLiteral("clear")), QStringLiteral("clear")); // reading creates nothing
    EXPECT_FALSE(QFileInfo::exists(KeyFile()));
    p.Protect(QStringLiteral("x"));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(KeyFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(KeyFile()).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
#endif

TEST_F(SecretTest, ProtectedValuesThatDoNotOpenAreToldApartFromClearText)
{
    PasswordProtector mine(KeyFile(QStringLiteral("me")));
    PasswordProtector theirs(KeyFile(QStringLiteral("other")));
    const QString sealed = mine.Protect(QStringLiteral("secret"));
    const QString marker = QLatin1String(ProtectedMark);

    const QString damaged =
        sealed.left(sealed.size() - 4) + QLatin1String(sealed.endsWith(u"AAAA") ? "BBBB" : "AAAA");
    const QStringList unopened{
#ifndef _WIN32
        theirs.Protect(QStringLiteral("secret")), // another user's key (DPAPI opens this account's)
#endif
        damaged,                                 // flipped bytes fail authentication
        marker,                                  // marker alone
        marker + QStringLiteral("not base64 !"), //
        marker + QStringLiteral("AAAA"),         // too short to hold a nonce
#ifdef _WIN32
        // sealed with the key file's key, as a POSIX system stores it: not to be opened here
        mine.KeyToSeal().Seal(QByteArrayLiteral("secret")),
#else
        // protected with DPAPI by the Windows build: not a password, and not to be opened here
        QLatin1String(PasswordProtector::DpapiMarker) + QStringLiteral("AQAAANCMnd8BFdERjHoAwE/Cl+s="),
#endif
    };
    for (const QString& v : unopened) {
        EXPECT_TRUE(PasswordProtector::IsProtected(v)) << v.toStdString();
        EXPECT_EQ(mine.Open(v), std::nullopt) << v.toStdString();
        EXPECT_EQ(mine.Unprotect(v), v) << v.toStdString(); // used as it stands, it fails the login
    }
    EXPECT_EQ(mine.Open(QStringLiteral("masterkey")), QStringLiteral("masterkey")); // clear text
    EXPECT_EQ(mine.Open(QString()), QString());

#ifndef _WIN32 // the key file seals the password on POSIX; DPAPI on Windows needs no file
    PasswordProtector noKeyYet(KeyFile(QStringLiteral("new")));
    EXPECT_EQ(noKeyYet.Open(sealed), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(KeyFile(QStringLiteral("new")))); // opening creates no key
#endif
}

#ifndef _WIN32 // the key file seals the password on POSIX; on Windows the sealing key's file, which
               // DPAPI protects, is covered by windows_platform_test (AKeyFileThisAccountCannotOpen…)

TEST_F(SecretTest, AKeyFileThatCannotBeReadIsNeverReplaced)
{
    const struct
    {
        const char* name;
        std::function<void(const QString&)> spoil;
    } cases[] = {
        {"too short",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("short");
         }},
        {"a folder in its place",
         [](const QString& path) {
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QDir().mkdir(path));
         }},
        {"a dangling link",
         [](const QString& path) {
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::link(path + QStringLiteral(".gone"), path));
         }},
    };
    for (const auto& c : cases) {
        const QString path = KeyFile(QString::fromUtf8(c.name));
        PasswordProtector p(path);
        const QString sealed = p.Protect(QStringLiteral("x"));
        c.spoil(path);
        const QFileInfo before(path);
        EXPECT_THROW(p.Protect(QStringLiteral("y")), SettingsError) << c.name;
        EXPECT_EQ(p.Open(sealed), std::nullopt) << c.name;
        const QFileInfo after(path);
        EXPECT_EQ(after.isDir(), before.isDir()) << c.name;
        EXPECT_EQ(after.isSymLink(), before.isSymLink()) << c.name;
        EXPECT_EQ(after.size(), before.size()) << c.name;
    }
}

#endif

// The key file is made once, by whichever first use reaches the disk first: the password's seal on
// POSIX, the journal's sealing key on Windows (where the password is protected with DPAPI).
QString SealWithTheKeyFile(const QString& path)
{
#ifdef _WIN32
    return PasswordProtector(path).KeyToSeal().Seal(QByteArrayLiteral("pw"));
#else
    return PasswordProtector(path).Protect(QStringLiteral("pw"));
#endif
}

std::optional<QString> OpenWithTheKeyFile(const PasswordProtector& p, const QString& sealed)
{
#ifdef _WIN32
    const std::optional<QByteArray> bytes = p.KeyToSeal().Open(sealed);
    return bytes ? std::optional<QString>(QString::fromUtf8(*bytes)) : std::nullopt;
#else
    return p.Open(sealed);
#endif
}

TEST_F(SecretTest, FirstSavesAtOnceAllSealWithTheKeyThatReachedTheDisk)
{
    for (int round = 0; round < 20; ++round) {
        const QString path = KeyFile(QStringLiteral("race%1").arg(round));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        std::vector<QString> sealed(8);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < sealed.size(); ++i)
            threads.emplace_back([&, i] { sealed[i] = SealWithTheKeyFile(path); });
        for (auto& t : threads)
            t.join();
        PasswordProtector later(path);
        for (const QString& v : sealed)
            EXPECT_EQ(OpenWithTheKeyFile(later, v), QStringLiteral("pw")) << "round " << round;
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).size(), 1) << "round " << round;
    }
}

#ifndef _WIN32 // mode bits and owners: POSIX; the owner-only DACL is tested in windows_platform_test
// A key that cannot be made is an error that says the password cannot be stored; a folder that was
// there already keeps its mode, whatever it is (a read-only one is never opened up).
TEST_F(SecretTest, KeyThatCannotBeCreatedIsAnError)
{
    QFile blocker(m_dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_THROW(PasswordProtector(m_dir.filePath(QStringLiteral("file/lomarix-users/secret.key")))
                     .Protect(QStringLiteral("x")),
                 SettingsError);
    const QString blocked = QStringLiteral("/proc/no-such-folder/lomarix-users/secret.key"); // even for root
    try {
        PasswordProtector(blocked).Protect(QStringLiteral("x"));
        ADD_FAILURE() << "no error";
    } catch (const SettingsError& e) {
        EXPECT_EQ(e.Message(), texts::Format(texts::KeyFileNotCreated, blocked));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("не может быть сохранён")));
    }

    const QString folder = m_dir.filePath(QStringLiteral("readonly"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const QString key = folder + QStringLiteral("/secret.key");
    try {
        PasswordProtector(key).Protect(QStringLiteral("x")); // (root may write there all the same)
    } catch (const SettingsError& e) {
        EXPECT_EQ(e.Message(), texts::Format(texts::KeyFileNotCreated, key));
    }
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0555u);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}
#endif

} // namespace

namespace {

#ifndef _WIN32 // mode bits and owners: POSIX; the owner-only DACL is tested in windows_platform_test
mode_t Mode(const QString& path)
{
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}
#endif

#ifndef _WIN32 // mode bits and owners: POSIX; the owner-only DACL is tested in windows_platform_test
// A key file that others can read is tightened when it is the user's own, and refused when it is not:
// someone else could have put it there, or read it already.
TEST_F(SecretTest, AKeyFileOthersCanReadIsTightenedOrRefused)
{
    PasswordProtector p(KeyFile());
    const QString sealed = p.Protect(QStringLiteral("pw"));
    ASSERT_EQ(::chmod(QFile::encodeName(KeyFile()).constData(), 0644), 0);
    EXPECT_EQ(p.Open(sealed), QStringLiteral("pw"));
    EXPECT_EQ(Mode(KeyFile()), 0600u);
    EXPECT_EQ(p.KeyProblem(), QString());

    if (::geteuid() != 0)
        GTEST_SKIP() << "giving the key file to another user needs root";
    ASSERT_EQ(::chown(QFile::encodeName(KeyFile()).constData(), 65534, 65534), 0); // nobody
    ASSERT_EQ(::chmod(QFile::encodeName(KeyFile()).constData(), 0644), 0);
    EXPECT_EQ(p.Open(sealed), std::nullopt);
    try {
        p.Protect(QStringLiteral("pw"));
        ADD_FAILURE() << "sealed with another user's key";
    } catch (const SettingsError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("принадлежит не вам"))) << e.what();
    }
    EXPECT_TRUE(p.KeyProblem().contains(QStringLiteral("принадлежит не вам")));
    EXPECT_EQ(Mode(KeyFile()), 0644u); // not ours to change
}
#endif

#ifndef _WIN32 // the key file seals the password on POSIX; on Windows a Pass DPAPI does not open is
               // named by windows_platform_test (AValueDpapiDoesNotOpenIsProtectedAndNotThePassword)
TEST_F(SecretTest, ADamagedKeyFileIsNamed)
{
    PasswordProtector p(KeyFile());
    const QString sealed = p.Protect(QStringLiteral("pw"));
    QFile f(KeyFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("short");
    f.close();
    EXPECT_EQ(p.Open(sealed), std::nullopt);
    EXPECT_EQ(p.KeyProblem(),
              QStringLiteral("Файл ключа %1 повреждён или не читается: сохранённый пароль базы "
                             "данных нельзя расшифровать.")
                  .arg(KeyFile()));
}
#endif

} // namespace
