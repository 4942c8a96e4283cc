#include "atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<void(const char*)>& StepHook()
{
    static std::function<void(const char*)> hook;
    return hook;
}

void Step(const char* name)
{
    if (const auto& hook = StepHook())
        hook(name);
}

// The file a save to `path` replaces: where a link leads (where a dangling one would lead), else `path`.
QString Target(const QString& path)
{
    const QFileInfo link(path);
    if (!link.isSymLink())
        return path;
    return link.exists() ? link.canonicalFilePath() : link.symLinkTarget();
}

// The hidden name of a replacement's own file beside `file`, before mkstemp fills in the X's.
QByteArray TemporaryPattern(const QString& file)
{
    const QFileInfo info(file);
    return QFile::encodeName(info.absolutePath()) + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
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

bool ReplaceFile(const QString& path, const QByteArray& bytes, const ReplaceOptions& options)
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
    const QString prefix = u'.' + info.fileName() + u'.';
    const QDir folder(info.absolutePath());
    const QStringList names =
        folder.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& leftover : names) {
        const QByteArray file = QFile::encodeName(folder.filePath(leftover));
        const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(file.constData()); // nobody writes it: a save killed halfway
        ::close(fd);
    }
}

void SetReplaceStepHook(std::function<void(const char* step)> hook)
{
    StepHook() = std::move(hook);
}
