#include "atomicfile.h"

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

// The hidden name of a replacement's own file beside `file`, before mkstemp fills in the X's: a mark of
// its own, so that no file of the user's that merely looks alike (".data.ini.backup") is taken for one.
constexpr char Mark[] = ".lxsave-";

QByteArray TemporaryPattern(const QString& file)
{
    const QFileInfo info(file);
    return QFile::encodeName(info.absolutePath()) + "/." + QFile::encodeName(info.fileName()) + Mark +
           "XXXXXX";
}

// A leftover younger than this may be a file another save has just made and is about to lock.
constexpr int LeftoverAgeSeconds = 60;

bool IsOwnName(const QString& name, const QString& prefix)
{
    if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
        return false;
    for (const QChar c : QStringView(name).mid(prefix.size()))
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return false;
    return true;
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
    const QString prefix = u'.' + info.fileName() + QLatin1String(Mark);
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

void SetReplaceStepHook(std::function<void(const char* step)> hook)
{
    StepHook() = std::move(hook);
}
