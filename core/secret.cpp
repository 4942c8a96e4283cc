/*
 * Turns a password into a sealed text for the settings and back, using libsodium's secretbox and a
 * random key read from a file. Protect gets the key, or makes one, then joins nonce, tag and
 * ciphertext in one buffer that is base64-encoded behind the marker. Unprotect takes that layout
 * apart again. Both call InitSodium before any other libsodium call and wipe the key once the
 * cipher has run.
 */
#include "secret.h"

#include "inifile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype KeySize = crypto_secretbox_KEYBYTES;

void InitSodium()
{
    // Runs once, on the first call; the result is kept, so a failure throws on each later call
    // too. sodium_init gives 1 when the library is already set up, which counts as success.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw SettingsError(QStringLiteral("libsodium could not be initialised"));
}

// Reads the key; empty when the file is missing or is not a key.
QByteArray ReadKey(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Asks for one byte beyond the key, so that a longer file yields 33 bytes and fails the size
    // test instead of passing as a key cut to 32.
    QByteArray key = f.read(KeySize + 1);
    if (key.size() != KeySize)
        return {};
    return key;
}

bool WriteNewKey(const QString& path, QByteArray& key)
{
    key.resize(KeySize);
    randombytes_buf(key.data(), KeySize);
    const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".new"));
    ::unlink(tmp.constData());
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Flushed before the rename, so that the final name does not come to lead to a key that is not
    // yet on the disk.
    const bool written = ::write(fd, key.constData(), KeySize) == KeySize && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(tmp.constData());
        return false;
    }
    return true;
}

} // namespace

QString PasswordProtector::DefaultKeyFile()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/lomarix-users/secret.key");
}

PasswordProtector::PasswordProtector(QString keyFile) : m_keyFile(std::move(keyFile)) {}

QString PasswordProtector::Protect(const QString& password) const
{
    InitSodium();
    QByteArray key = ReadKey(m_keyFile);
    if (key.isEmpty()) {
        const QString dir = QFileInfo(m_keyFile).absolutePath();
        if (!QDir().mkpath(dir) || !WriteNewKey(m_keyFile, key))
            throw SettingsError(QStringLiteral("Unable to create the key file %1").arg(m_keyFile));
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    }
    const QByteArray plain = password.toUtf8();
    // 24 bytes of nonce, 16 of tag, then the ciphertext, as long as the password: 8 bytes of
    // password make 48, or 64 base64 characters.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    sodium_memzero(key.data(), key.size());
    return QLatin1String(Marker) + QString::fromLatin1(sealed.toBase64());
}

QString PasswordProtector::Unprotect(const QString& stored) const
{
    if (!stored.startsWith(QLatin1String(Marker)))
        return stored;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(qstrlen(Marker)).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Anything under 40 bytes cannot hold nonce and tag, and would make the size of `plain` below
    // negative; exactly 40 is an empty password.
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (!decoded || decoded.decoded.size() < overhead)
        return stored;
    InitSodium();
    QByteArray key = ReadKey(m_keyFile);
    if (key.isEmpty())
        return stored;
    const auto* nonce = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    QByteArray plain(decoded.decoded.size() - overhead, '\0');
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                              nonce + crypto_secretbox_NONCEBYTES,
                                              decoded.decoded.size() - crypto_secretbox_NONCEBYTES, nonce,
                                              reinterpret_cast<const unsigned char*>(key.constData()));
    sodium_memzero(key.data(), key.size());
    if (rc != 0)
        return stored;
    return QString::fromUtf8(plain);
}
