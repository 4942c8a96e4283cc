#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at `path` (through a link, the file it names) with `bytes`, or leaves it exactly as
// it was: the new content goes to a file of its own in the same folder, is checked and flushed to the
// disk, takes the old file's mode, and only then is renamed over it. A full disk, a file-size limit or
// a kill at any moment leaves the old file or the new one, never a short or empty one. False when it
// could not be done.
bool ReplaceFile(const QString& path, const QByteArray& bytes);
