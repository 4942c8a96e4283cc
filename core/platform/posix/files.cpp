#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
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

bool MakePrivateFolder(const QString& path)
{
    const bool made = !QFileInfo::exists(path);
    if (!QDir().mkpath(path))
        return false;
    if (made)
        ::chmod(QFile::encodeName(path).constData(), 0700);
    return true;
}

bool AppendPrivately(const QString& path, const std::function<QByteArray(const FileEnd&)>& compose)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    FileEnd end;
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && st.st_size == 0) {
        ::fchmod(fd, 0600);
    } else if (st.st_size > 0) {
        end.Empty = false;
        char last = '\n';
        end.EndsLine = ::pread(fd, &last, 1, st.st_size - 1) != 1 || last == '\n';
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
