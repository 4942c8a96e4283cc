/*
 * Reads, stamps and appends to files through Win32 handles that share reading, writing and
 * deletion, so other processes can go on using or replacing the same file. The functions that
 * create a file pass OwnerOnly's attributes at creation and check the opened handle with
 * IsPlainFile, so a link or a folder is refused rather than followed. A failure comes back as an
 * empty optional or false.
 */
#include "files.h"

#include "winfiles.h"

#include <QDir>
#include <QFileInfo>

#include <lmcons.h>

#include <algorithm>

using namespace platform::windows;

namespace platform {

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::optional<QByteArray> ReadToEnd(HANDLE h)
{
    QByteArray content;
    LARGE_INTEGER size = {};
    // The size only spares reallocations: the loop below finds the end by reading, so a file of 2
    // GiB or more, or one that grows meanwhile, needs no other path.
    if (::GetFileSizeEx(h, &size) && size.QuadPart > 0 && size.QuadPart < (qint64(1) << 31))
        content.reserve(qsizetype(size.QuadPart));
    char chunk[64 * 1024];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h, chunk, sizeof chunk, &n, nullptr))
            return std::nullopt;
        if (n == 0)
            return content;
        content.append(chunk, n);
    }
}

// Gives an existing file (never through a link) the owner's rights alone.
bool Tighten(const std::wstring& name)
{
    const Handle h(::CreateFileW(name.c_str(), READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES, ShareAll,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    OwnerOnly owner;
    return h.Valid() && IsPlainFile(h.Get()) && owner.ApplyTo(h.Get());
}

// The end of the file open in `h` for reading and appending.
FileEnd EndOf(HANDLE h)
{
    FileEnd end;
    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(h, &size) || size.QuadPart == 0)
        return end;
    end.Empty = false;
    OVERLAPPED at = {};
    // The last byte's offset, split into two halves: for a file of 5,000,000,000 bytes it is
    // 4,999,999,999, so OffsetHigh is 1 and Offset 705,032,703.
    at.Offset = DWORD(size.QuadPart - 1);
    at.OffsetHigh = DWORD((size.QuadPart - 1) >> 32);
    char last = '\n';
    DWORD n = 0;
    // A byte that cannot be read counts as a line's end; EndsLine is false only when some other
    // byte was really seen there.
    end.EndsLine = !::ReadFile(h, &last, 1, &n, &at) || n != 1 || last == '\n';
    return end;
}

} // namespace

std::optional<QByteArray> ReadShared(const QString& path)
{
    // Every share, delete too: a replacement may rename its new file over this one while it is read.
    const Handle h(::CreateFileW(Native(path).c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h.Valid())
        return std::nullopt;
    return ReadToEnd(h.Get());
}

SharedFile::SharedFile(const QString& path)
    : m_handle(qintptr(::CreateFileW(Native(path).c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr)))
{
}

SharedFile::~SharedFile()
{
    if (IsOpen())
        ::CloseHandle(HANDLE(m_handle));
}

bool SharedFile::IsOpen() const
{
    return HANDLE(m_handle) != INVALID_HANDLE_VALUE && m_handle != 0;
}

// Describes the file the handle holds, not whatever the path names now: after a rename over the
// path, this still gives the old file's size, write time and identity.
std::optional<SharedFile::Stamp> SharedFile::Stamped() const
{
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!IsOpen() || !::GetFileInformationByHandle(HANDLE(m_handle), &info))
        return std::nullopt;
    return Stamp{
        qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
        qint64((quint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime),
        (quint64(info.dwVolumeSerialNumber) << 32) ^ (quint64(info.nFileIndexHigh) << 32) ^
            info.nFileIndexLow};
}

std::optional<QByteArray> SharedFile::Read(qint64 offset, qint64 length) const
{
    if (!IsOpen() || offset < 0 || length < 0)
        return std::nullopt;
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    qint64 done = 0;
    // Each pass names its own offset, so no file position is kept between calls. A result shorter
    // than `length` means the file ended there; reading wholly past the end gives an empty array,
    // not a failure.
    while (done < length) {
        OVERLAPPED at = {};
        at.Offset = DWORD(quint64(offset + done));
        at.OffsetHigh = DWORD(quint64(offset + done) >> 32);
        DWORD n = 0;
        const DWORD want = DWORD(std::min<qint64>(length - done, 1 << 30));
        if (!::ReadFile(HANDLE(m_handle), bytes.data() + done, want, &n, &at))
            if (::GetLastError() != ERROR_HANDLE_EOF)
                return std::nullopt;
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(qsizetype(done));
    return bytes;
}

bool MakePrivateFolder(const QString& path)
{
    const QFileInfo info(path);
    // An existing folder is accepted as it is, its access list untouched. Missing parents get
    // default rights; the last folder alone is made with the owner's.
    if (info.isDir())
        return true;
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    OwnerOnly owner(OwnerOnly::Folder);
    if (::CreateDirectoryW(Native(info.absoluteFilePath()).c_str(), owner.Attributes()))
        return true;
    // Another process may have made the folder since the check above; that counts as success,
    // unless the name belongs to a file.
    return ::GetLastError() == ERROR_ALREADY_EXISTS && QFileInfo(path).isDir();
}

bool AppendPrivately(const QString& path, const std::function<QByteArray(const FileEnd&)>& compose)
{
    const std::wstring name = Native(path);
    OwnerOnly owner;
    if (!owner.Ok())
        return false;
    // Appending alone (no FILE_WRITE_DATA): every write goes to the end, another process's too.
    Handle h(::CreateFileW(
        name.c_str(), FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_APPEND_DATA | SYNCHRONIZE, ShareAll,
        owner.Attributes(), OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // OPEN_ALWAYS reports through the last error whether the file was there, even on success, so
    // it must be read before another call changes it.
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    if (!h.Valid() || !IsPlainFile(h.Get()))
        return false;
    const FileEnd end = EndOf(h.Get());
    // An empty file that was already there did not get the attributes above. Tighten opens it anew
    // because this handle lacks WRITE_DAC; a file with content keeps its access list.
    if (existed && end.Empty)
        Tighten(name);
    const QByteArray whole = compose(end);
    const bool ok = WriteAll(h.Get(), whole.constData(), whole.size()) && ::FlushFileBuffers(h.Get());
    h.Close();
    return ok;
}

bool MakeOwnersAlone(const QString& path)
{
    const std::wstring name = Native(path);
    OwnerOnly owner;
    Handle h(::CreateFileW(name.c_str(), READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES, ShareAll,
                           owner.Attributes(), OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    if (!owner.Ok() || !h.Valid() || !IsPlainFile(h.Get()))
        return false;
    // A file just created already has the owner's list from its attributes; one that existed
    // ignored them and needs the list set on the handle.
    return !existed || owner.ApplyTo(h.Get());
}

QString AccountName()
{
    wchar_t name[UNLEN + 1] = {};
    DWORD size = UNLEN + 1;
    // The size returned counts the terminating null: a four-letter name gives 5, and 4 characters
    // are taken.
    if (::GetUserNameW(name, &size) && size > 1)
        return QString::fromWCharArray(name, int(size - 1));
    return qEnvironmentVariable("USERNAME");
}

} // namespace platform
