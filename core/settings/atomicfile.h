#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

// How a file is replaced.
struct ReplaceOptions
{
    // The new file's mode whatever the old one's (a file holding passwords: 0600). Without it, the old
    // file's mode is kept, and a new file takes 0666 less the umask. On Windows a mode that gives the
    // group and others nothing is a list of rights naming the current account alone, given at the
    // file's creation; without one, an old file's own list is kept, and a new file takes its folder's.
    std::optional<mode_t> Mode;
    // Whether a link that names no file may be written through (data.ini may be such a link, to a file
    // to be made); when not, it is refused.
    bool ThroughDanglingLink = true;
};

// Replaces the file at `path` (through a link, the file it names) with `bytes`, or leaves it exactly as
// it was: the new content goes to a file of its own in the same folder, is checked and flushed to the
// disk, takes its mode, and only then is renamed over the old one (on Windows past a reader that holds
// the old one, where the system can). A full disk, a file-size limit or
// a kill at any moment leaves the old file or the new one, never a short or empty one. False when it
// could not be done; no file of its own is then left behind.
bool ReplaceWholeFile(const QString& path, const QByteArray& bytes, const ReplaceOptions& options = {});

// Removes the files of its own that a replacement of `path` left behind when it was killed halfway:
// files of its own kind of name, that nobody holds and that are older than a minute (a fresh one may
// be another save's, about to be locked). Any other file is left alone.
void RemoveLeftovers(const QString& path);

// For tests: called with the name of each step of a replacement ("made", "written", "flushed",
// "renamed"), where a test counts replacements or kills the process.
void SetReplaceStepHook(std::function<void(const char* step)> hook);
