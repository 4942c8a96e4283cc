#pragma once

#include <QByteArray>
#include <QString>

// Between core/settings' secret and the system's way of keeping the user's sealing key in a file:
// raw key bytes on either side, whatever the file holds.
namespace platform {

enum class KeyState
{
    Read,
    Missing,
    Unusable, // there, but not readable or not a key: never to be replaced
    Foreign,  // readable by others and not this user's own: not to be trusted
};

// Reads the key of `size` bytes kept at `path` into `key` (Read), or says why not.
KeyState ReadKey(const QString& path, QByteArray& key, qsizetype size);

// Keeps `key` at `path` unless another process got there first; the key there is then read into
// `key`. Missing when it could not be written at all.
KeyState WriteNewKey(const QString& path, QByteArray& key);

} // namespace platform
