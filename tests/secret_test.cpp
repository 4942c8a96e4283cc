#include "inifile.h"
#include "secret.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "printers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class SecretTest : public ::testing::Test
{
protected:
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
        EXPECT_TRUE(sealed.startsWith(QLatin1String(PasswordProtector::Marker)));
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

TEST_F(SecretTest, ValuesThatDoNotOpenAreTakenAsClearText)
{
    PasswordProtector mine(KeyFile(QStringLiteral("me")));
    PasswordProtector theirs(KeyFile(QStringLiteral("other")));
    const QString sealed = mine.Protect(QStringLiteral("secret"));
    const QString marker = QLatin1String(PasswordProtector::Marker);

    const QString damaged =
        sealed.left(sealed.size() - 4) + QLatin1String(sealed.endsWith(u"AAAA") ? "BBBB" : "AAAA");
    const QStringList values{
        theirs.Protect(QStringLiteral("secret")), // another user's key
        damaged,                                  // flipped bytes fail authentication
        marker,                                   // marker alone
        marker + QStringLiteral("not base64 !"),  //
        marker + QStringLiteral("AAAA"),          // too short to hold a nonce
        QStringLiteral("masterkey"),              // plain clear text
    };
    for (const QString& v : values)
        EXPECT_EQ(mine.Unprotect(v), v) << v.toStdString();

    PasswordProtector noKeyYet(KeyFile(QStringLiteral("new")));
    EXPECT_EQ(noKeyYet.Unprotect(sealed), sealed);
}

TEST_F(SecretTest, DamagedKeyFileIsReplaced)
{
    PasswordProtector p(KeyFile());
    p.Protect(QStringLiteral("x"));
    QFile f(KeyFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("short");
    f.close();
    const QString sealed = p.Protect(QStringLiteral("y"));
    EXPECT_EQ(p.Unprotect(sealed), QStringLiteral("y"));
    EXPECT_EQ(QFileInfo(KeyFile()).size(), 32);
}

TEST_F(SecretTest, KeyThatCannotBeCreatedIsAnError)
{
    QFile blocker(m_dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    PasswordProtector p(m_dir.filePath(QStringLiteral("file/lomarix-users/secret.key")));
    EXPECT_THROW(p.Protect(QStringLiteral("x")), SettingsError);
}

} // namespace
