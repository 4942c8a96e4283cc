#include "secret.h"

#include "inifile.h"
#include "texttable.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype KeySize = crypto_secretbox_KEYBYTES;

void InitSodium()
{
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw SettingsError(texts::Text(texts::CryptoUnavailable));
}

enum class KeyState
{
    Read,
    Missing,
    Unusable, // there, but not readable or not a key: never to be replaced
    Foreign,  // readable by others and not this user's own: not to be trusted
};

KeyState ReadKey(const QString& path, QByteArray& key)
{
    const QByteArray name = QFile::encodeName(path);
    // Twice: a key that another process links into place between the two calls below is read, not
    // taken for a file that cannot be read.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            // A key others can read is tightened when it is this user's, and refused when it is not.
            struct stat st = {};
            if (::fstat(fd, &st) != 0 ||
                ((st.st_mode & 077) != 0 && (st.st_uid != ::geteuid() || ::fchmod(fd, 0600) != 0))) {
                ::close(fd);
                return KeyState::Foreign;
            }
            key.resize(KeySize + 1);
            const ssize_t n = ::read(fd, key.data(), key.size());
            ::close(fd);
            if (n == KeySize) {
                key.resize(KeySize);
                return KeyState::Read;
            }
            sodium_memzero(key.data(), key.size());
            key.clear();
            return KeyState::Unusable;
        }
        if (errno != ENOENT)
            return KeyState::Unusable;
        struct stat st = {};
        if (::lstat(name.constData(), &st) != 0)
            return KeyState::Missing;
    }
    return KeyState::Unusable; // a link to nothing
}

// Writes a new key under a name of its own and links it into place, which fails when another process
// got there first; the key on disk is then the one to use.
KeyState WriteNewKey(const QString& path, QByteArray& key)
{
    QByteArray tmp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return KeyState::Missing;
    key.resize(KeySize);
    randombytes_buf(key.data(), KeySize);
    const bool written =
        ::fchmod(fd, 0600) == 0 && ::write(fd, key.constData(), KeySize) == KeySize && ::fsync(fd) == 0;
    ::close(fd);
    const bool linked = written && ::link(tmp.constData(), QFile::encodeName(path).constData()) == 0;
    const int linkError = errno;
    ::unlink(tmp.constData());
    if (linked)
        return KeyState::Read;
    sodium_memzero(key.data(), key.size());
    key.clear();
    if (written && linkError == EEXIST)
        return ReadKey(path, key);
    return KeyState::Missing;
}

} // namespace

QString UserConfigFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/lomarix-users");
}

QString PasswordProtector::DefaultKeyFile()
{
    return UserConfigFolder() + QStringLiteral("/secret.key");
}

PasswordProtector::PasswordProtector(QString keyFile) : m_keyFile(std::move(keyFile)) {}

SealingKey::SealingKey(SealingKey&& other) noexcept : m_key(std::move(other.m_key)) {}

SealingKey::~SealingKey()
{
    if (!m_key.isEmpty())
        sodium_memzero(m_key.data(), m_key.size());
}

QString SealingKey::Seal(const QByteArray& plain) const
{
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char*>(m_key.constData()));
    return QLatin1String(PasswordProtector::Marker) + QString::fromLatin1(sealed.toBase64());
}

std::optional<QByteArray> SealingKey::Open(const QString& stored) const
{
    const auto decoded = QByteArray::fromBase64Encoding(
        stored.mid(qstrlen(PasswordProtector::Marker)).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (!PasswordProtector::IsProtected(stored) || !decoded || decoded.decoded.size() < overhead)
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    QByteArray plain(decoded.decoded.size() - overhead, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   decoded.decoded.size() - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(m_key.constData())) != 0)
        return std::nullopt;
    return plain;
}

namespace {

// The key's subkey for tags: derived with a context of its own, so that a tag is never made with the
// key that seals.
std::array<unsigned char, crypto_auth_KEYBYTES> MacKey(const QByteArray& key)
{
    static_assert(crypto_auth_BYTES == SealingKey::MacSize && crypto_kdf_KEYBYTES == KeySize &&
                  crypto_auth_KEYBYTES >= crypto_kdf_BYTES_MIN &&
                  crypto_auth_KEYBYTES <= crypto_kdf_BYTES_MAX);
    std::array<unsigned char, crypto_auth_KEYBYTES> sub = {};
    crypto_kdf_derive_from_key(sub.data(), sub.size(), 1, "lxmac001",
                               reinterpret_cast<const unsigned char*>(key.constData()));
    return sub;
}

} // namespace

QByteArray SealingKey::Mac(QByteArrayView bytes) const
{
    auto sub = MacKey(m_key);
    QByteArray mac(crypto_auth_BYTES, '\0');
    crypto_auth(reinterpret_cast<unsigned char*>(mac.data()),
                reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), sub.data());
    sodium_memzero(sub.data(), sub.size());
    return mac;
}

bool SealingKey::Verifies(QByteArrayView bytes, QByteArrayView mac) const
{
    if (mac.size() != crypto_auth_BYTES)
        return false;
    auto sub = MacKey(m_key);
    const bool ok = crypto_auth_verify(reinterpret_cast<const unsigned char*>(mac.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                       sub.data()) == 0;
    sodium_memzero(sub.data(), sub.size());
    return ok;
}

SealingKey PasswordProtector::KeyToSeal() const
{
    InitSodium();
    QByteArray key;
    KeyState state = ReadKey(m_keyFile, key);
    if (state == KeyState::Missing) {
        const QString dir = QFileInfo(m_keyFile).absolutePath();
        // A folder of our own making is ours alone; one that was there keeps its mode.
        const bool made = !QFileInfo::exists(dir);
        if (QDir().mkpath(dir)) {
            if (made)
                ::chmod(QFile::encodeName(dir).constData(), 0700);
            state = WriteNewKey(m_keyFile, key);
        }
        if (state == KeyState::Missing)
            throw SettingsError(texts::Format(texts::KeyFileNotCreated, m_keyFile));
    }
    if (state == KeyState::Foreign)
        throw SettingsError(texts::Format(texts::KeyFileForeign, m_keyFile));
    if (state == KeyState::Unusable)
        throw SettingsError(texts::Format(texts::KeyFileNotRead, m_keyFile));
    return SealingKey(std::move(key));
}

std::optional<SealingKey> PasswordProtector::KeyToOpen() const
{
    InitSodium();
    QByteArray key;
    if (ReadKey(m_keyFile, key) != KeyState::Read)
        return std::nullopt;
    return SealingKey(std::move(key));
}

QString PasswordProtector::Protect(const QString& password) const
{
    return KeyToSeal().Seal(password.toUtf8());
}

QString PasswordProtector::KeyProblem() const
{
    QByteArray key;
    const KeyState state = ReadKey(m_keyFile, key);
    if (!key.isEmpty())
        sodium_memzero(key.data(), key.size());
    switch (state) {
    case KeyState::Foreign:
        return texts::Format(texts::KeyFileForeign, m_keyFile);
    case KeyState::Unusable:
        return texts::Format(texts::KeyFileDamaged, m_keyFile);
    default:
        return {};
    }
}

bool PasswordProtector::IsProtected(const QString& stored)
{
    return stored.startsWith(QLatin1String(Marker));
}

std::optional<QString> PasswordProtector::Open(const QString& stored) const
{
    if (!IsProtected(stored))
        return stored;
    const std::optional<SealingKey> key = KeyToOpen();
    const std::optional<QByteArray> plain = key ? key->Open(stored) : std::nullopt;
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain);
}
