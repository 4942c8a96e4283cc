#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The file-system calls that differ per system, for the files the program keeps: posix/ and windows/
// hold one implementation each, and the build takes the one of the system it builds for.
namespace platform {

// The whole content of the file at `path`, opened so that a replacement of it (ReplaceWholeFile) may move a
// new file in while it is read: the old content or the new one, never a failure to share. Nothing when
// it cannot be opened or read (missing, a folder, not readable).
std::optional<QByteArray> ReadShared(const QString& path);

// A file opened for reads at any offset, shared as ReadShared's is: a replacement may move a new file in
// meanwhile, and this one goes on reading the old. What it reads and its stamp are of the file it opened.
class SharedFile
{
public:
    explicit SharedFile(const QString& path);
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    bool IsOpen() const;
    // What tells whether the file changed: its size, when it was last written (in the system's own
    // units) and which file it is (its device and inode; its volume and index).
    struct Stamp
    {
        qint64 Size = -1;
        qint64 Written = 0;
        quint64 Identity = 0;
        bool operator==(const Stamp&) const = default;
    };
    std::optional<Stamp> Stamped() const;
    // Up to `length` bytes from `offset`, fewer at the end of the file; nothing when they cannot be read.
    std::optional<QByteArray> Read(qint64 offset, qint64 length) const;

private:
    qintptr m_handle;
};

// Makes the folder `path` with its parents when it is missing; a folder made here is its owner's alone
// (0700; on Windows a protected list of rights naming only the current user). True when it is there.
bool MakePrivateFolder(const QString& path);

// The state of a file about to be appended to.
struct FileEnd
{
    bool Empty = true;
    bool EndsLine = true; // its last byte is a line feed (or it is empty)
};

// Appends to the file at `path`, never through a link, making it the owner's alone when missing or
// empty (0600; on Windows a list of rights naming only the current user, given at its creation), and
// flushes it to the disk. On POSIX systems it holds the file's lock meanwhile and first takes off a
// last line cut short (on Windows, which appends only, such a line stays, to be ended by `compose`). `compose` answers the bytes to append, from what the file's end is as opened.
// False when the file cannot be opened, written or flushed.
bool AppendPrivately(const QString& path, const std::function<QByteArray(const FileEnd&)>& compose);

// Makes the file at `path` (never through a link) its owner's alone, creating it empty when missing,
// before anything is written into it: for a file that another program fills (a printer's PDF). False
// when it cannot be.
bool MakeOwnersAlone(const QString& path);

// The account the program runs as, by its name.
QString AccountName();

} // namespace platform
