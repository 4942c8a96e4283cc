#pragma once

#include <QString>

// What a whole-file replacement (core/settings' atomicfile) does the same way on every system.
namespace replacing {

// Tells the test hook of a step of a replacement ("made", "written", "flushed", "renamed").
void Step(const char* name);

// The file a save to `path` replaces: where a link leads (where a dangling one would lead), else `path`.
QString Target(const QString& path);

// A replacement's own file beside `file` is named "." + the file's name + Mark + six letters or digits:
// a mark of its own, so that no file of the user's that merely looks alike (".data.ini.backup") is
// taken for one.
inline constexpr char Mark[] = ".lxsave-";
inline constexpr int RandomLength = 6;
QString OwnPrefix(const QString& file);
bool IsOwnName(const QString& name, const QString& prefix);

// A leftover younger than this may be a file another save has just made and is about to lock.
inline constexpr int LeftoverAgeSeconds = 60;

} // namespace replacing
