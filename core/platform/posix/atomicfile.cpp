#include "atomicfile.h"

#include "replacing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace replacing;

namespace {

// The hidden name of a replacement's own file beside `file`, before mkstemp fills in the X's.
QByteArray TemporaryPattern(const QString& file)
{
    const QFileInfo info(file);
    return QFile::encodeName(info.absolutePath()) + '/' + QFile::encodeName(OwnPrefix(file)) + "XXXXXX";
}

mode_t ModeFor(const QByteArray& name, const ReplaceOptions& options)
{
    if (options.Mode)
        return *options.Mode;
    struct stat old = {};
    if (::stat(name.constData(), &old) == 0)
        return old.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

bool ReplaceWholeFile(const QString& path, const QByteArray& bytes, const ReplaceOptions& options)
{
    if (const QFileInfo link(path); link.isSymLink() && !link.exists() && !options.ThroughDanglingLink)
        return false;
    const QString target = Target(path);
    const QByteArray name = QFile::encodeName(target);
    QByteArray temporary = TemporaryPattern(target);
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    // Held while the file is ours: a leftover is a file whose lock nobody holds.
    bool ok = ::flock(fd, LOCK_EX) == 0;
    Step("made");
    ok = ok && ::fchmod(fd, ModeFor(name, options)) == 0 && WriteAll(fd, bytes);
    Step("written");
    struct stat written = {};
    ok = ok && ::fsync(fd) == 0 && ::fstat(fd, &written) == 0 && written.st_size == bytes.size();
    Step("flushed");
    // Renamed while still locked, then closed.
    ok = ok && ::rename(temporary.constData(), name.constData()) == 0;
    if (ok)
        Step("renamed");
    else
        ::unlink(temporary.constData());
    ::close(fd);
    if (!ok)
        return false;
    // The rename itself, on the disk.
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void RemoveLeftovers(const QString& path)
{
    const QFileInfo info(Target(path));
    const QString prefix = OwnPrefix(info.filePath());
    const QDir folder(info.absolutePath());
    const QStringList names =
        folder.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    const time_t now = ::time(nullptr);
    for (const QString& leftover : names) {
        if (!IsOwnName(leftover, prefix))
            continue;
        const QByteArray file = QFile::encodeName(folder.filePath(leftover));
        const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Nobody holds it, and it is not one another save has just made: a save killed halfway.
        struct stat st = {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= LeftoverAgeSeconds &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(file.constData());
        ::close(fd);
    }
}
