#include "secret.h"

#include "files.h"
#include "keyfile.h"
#include "texttable.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

// On POSIX systems the stored password is sealed with the user's own key, the file of which only that
// user may read: the key file is the per-user protection.

namespace platform {

KeyState ReadKey(const QString& path, QByteArray& key, qsizetype size)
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
            key.resize(size + 1);
            const ssize_t n = ::read(fd, key.data(), key.size());
            ::close(fd);
            if (n == size) {
                key.resize(size);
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

// Writes the key under a name of its own and links it into place, which fails when another process
// got there first; the key on disk is then the one to use.
KeyState WriteNewKey(const QString& path, QByteArray& key)
{
    QByteArray tmp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    const qsizetype size = key.size();
    const bool written = fd >= 0 && ::fchmod(fd, 0600) == 0 &&
                         ::write(fd, key.constData(), size_t(size)) == size && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    const bool linked = written && ::link(tmp.constData(), QFile::encodeName(path).constData()) == 0;
    const int linkError = errno;
    if (fd >= 0)
        ::unlink(tmp.constData());
    if (linked)
        return KeyState::Read;
    sodium_memzero(key.data(), key.size());
    key.clear();
    if (written && linkError == EEXIST)
        return ReadKey(path, key, size);
    return KeyState::Missing;
}

} // namespace platform

QString UserConfigFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/lomarix-users");
}

QString PasswordProtector::Protect(const QString& password) const
{
    return KeyToSeal().Seal(password.toUtf8());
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

QString PasswordProtector::KeyProblem() const
{
    QByteArray key;
    const platform::KeyState state = platform::ReadKey(m_keyFile, key, crypto_secretbox_KEYBYTES);
    if (!key.isEmpty())
        sodium_memzero(key.data(), key.size());
    switch (state) {
    case platform::KeyState::Foreign:
        return texts::Format(texts::KeyFileForeign, m_keyFile);
    case platform::KeyState::Unusable:
        return texts::Format(texts::KeyFileDamaged, m_keyFile);
    default:
        return {};
    }
}
