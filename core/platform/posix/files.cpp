#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<QByteArray> ReadShared(const QString& path)
{
    // A rename over the file leaves an open one as it was: nothing to share.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

SharedFile::SharedFile(const QString& path)
    : m_handle(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
{
}

SharedFile::~SharedFile()
{
    if (m_handle >= 0)
        ::close(int(m_handle));
}

bool SharedFile::IsOpen() const
{
    return m_handle >= 0;
}

std::optional<SharedFile::Stamp> SharedFile::Stamped() const
{
    struct stat st = {};
    if (m_handle < 0 || ::fstat(int(m_handle), &st) != 0)
        return std::nullopt;
    return Stamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                 (quint64(st.st_dev) << 40) ^ quint64(st.st_ino)};
}

std::optional<QByteArray> SharedFile::Read(qint64 offset, qint64 length) const
{
    if (m_handle < 0 || offset < 0 || length < 0)
        return std::nullopt;
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(int(m_handle), bytes.data() + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(qsizetype(done));
    return bytes;
}

bool MakePrivateFolder(const QString& path)
{
    const bool made = !QFileInfo::exists(path);
    if (!QDir().mkpath(path))
        return false;
    if (made)
        ::chmod(QFile::encodeName(path).constData(), 0700);
    return true;
}

namespace {

// Where the whole lines of the open file `fd` of `size` bytes end: after its last line end (0 when it
// has none).
off_t WholeLinesEnd(int fd, off_t size)
{
    char block[4096];
    for (off_t end = size; end > 0;) {
        const off_t from = std::max<off_t>(0, end - off_t(sizeof block));
        const ssize_t n = ::pread(fd, block, size_t(end - from), from);
        if (n != end - from)
            return size; // (unreadable: left as it is)
        for (ssize_t i = n; i > 0; --i)
            if (block[i - 1] == '\n')
                return from + i;
        end = from;
    }
    return 0;
}

} // namespace

bool AppendPrivately(const QString& path, const std::function<QByteArray(const FileEnd&)>& compose)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // One program at a time: another's line is never taken for one cut short.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    FileEnd end;
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && st.st_size == 0) {
        ::fchmod(fd, 0600);
    } else if (st.st_size > 0) {
        end.Empty = false;
        // A line cut short at the end (a full disk, a kill) is taken off: it never becomes a line.
        if (const off_t whole = WholeLinesEnd(fd, st.st_size); whole < st.st_size && ::ftruncate(fd, whole) == 0)
            st.st_size = whole;
        char last = '\n';
        end.Empty = st.st_size == 0;
        end.EndsLine = st.st_size == 0 || ::pread(fd, &last, 1, st.st_size - 1) != 1 || last == '\n';
    }
    const QByteArray whole = compose(end);
    bool ok = true;
    for (qsizetype done = 0; ok && done < whole.size();) {
        const ssize_t n = ::write(fd, whole.constData() + done, size_t(whole.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n;
    }
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool MakeOwnersAlone(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    const bool kept = fd >= 0 && ::fchmod(fd, 0600) == 0;
    if (fd >= 0)
        ::close(fd);
    return kept;
}

QString AccountName()
{
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace platform
