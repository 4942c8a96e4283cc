#include "atomicfile.h"

#include "replacing.h"

#include <QFile>
#include <QFileInfo>

// The part of a replacement that is the same on every system; the replacement itself is the system's
// (core/platform/posix, core/platform/windows).
namespace replacing {
namespace {

std::function<void(const char*)>& StepHook()
{
    static std::function<void(const char*)> hook;
    return hook;
}

} // namespace

void Step(const char* name)
{
    if (const auto& hook = StepHook())
        hook(name);
}

QString Target(const QString& path)
{
    const QFileInfo link(path);
    if (!link.isSymLink())
        return path;
    return link.exists() ? link.canonicalFilePath() : link.symLinkTarget();
}

QString OwnPrefix(const QString& file)
{
    return u'.' + QFileInfo(file).fileName() + QLatin1String(Mark);
}

bool IsOwnName(const QString& name, const QString& prefix)
{
    if (name.size() != prefix.size() + RandomLength || !name.startsWith(prefix))
        return false;
    for (const QChar c : QStringView(name).mid(prefix.size()))
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return false;
    return true;
}

} // namespace replacing

void SetReplaceStepHook(std::function<void(const char* step)> hook)
{
    replacing::StepHook() = std::move(hook);
}
