#include "atomicfile.h"

#include "replacing.h"
#include "winfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <vector>

using namespace replacing;
using namespace platform::windows;

namespace {

// FileRenameInfoEx, which mingw-w64's headers hide behind a version test that never holds.
constexpr auto RenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// A file of its own beside `target`, made new under a name no other has, with the rights given.
Handle MakeOwn(const QString& target, SECURITY_ATTRIBUTES* security, QString& made)
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QString stem = QDir(QFileInfo(target).absolutePath()).filePath(OwnPrefix(target));
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = stem;
        for (int i = 0; i < RandomLength; ++i)
            name += QLatin1Char(Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))]);
        // Shared for deletion, so that it may be moved in while held, and for reading, so that a reader
        // of the file it has become is not refused in the moment before it is closed.
        HANDLE h = ::CreateFileW(Native(name).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, security, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            made = name;
            return Handle(h);
        }
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    return Handle();
}

// Moves the file open in `h` (at `from`) over `to`. Windows 10 renames it with POSIX semantics, past
// readers that hold the old file. Elsewhere (FAT, older systems, Wine) the old file cannot be replaced
// while a reader holds it: MoveFileExW is tried again until its moment comes, for two seconds at most.
bool MoveOver(HANDLE h, const QString& from, const QString& to)
{
    const std::wstring target = Native(QFileInfo(to).absoluteFilePath());
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), rename->FileName);
    rename->FileName[target.size()] = L'\0';
    if (::SetFileInformationByHandle(h, RenameInfoEx, rename, DWORD(buffer.size())))
        return true;
    const std::wstring source = Native(from);
    const ULONGLONG until = ::GetTickCount64() + 2000;
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = ::GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || ::GetTickCount64() > until)
            return false;
        ::Sleep(attempt % 8 == 7 ? 1 : 0);
    }
}

bool SizeIs(HANDLE h, qsizetype size)
{
    LARGE_INTEGER written = {};
    return ::GetFileSizeEx(h, &written) && written.QuadPart == size;
}

void Discard(Handle& h)
{
    FILE_DISPOSITION_INFO gone = {TRUE};
    ::SetFileInformationByHandle(h.Get(), FileDispositionInfo, &gone, sizeof gone);
    h.Close();
}

} // namespace

bool ReplaceWholeFile(const QString& path, const QByteArray& bytes, const ReplaceOptions& options)
{
    if (const QFileInfo link(path); link.isSymLink() && !link.exists() && !options.ThroughDanglingLink)
        return false;
    const QString target = Target(path);
    if (QFileInfo(target).isDir())
        return false; // at once: a rename refused over it would be tried again as if a reader held it
    // A mode that gives others nothing is the owner's list of rights alone; without one, an old file
    // with a list of its own passes it on, and a new file takes the folder's.
    OwnerOnly owner;
    const std::unique_ptr<KeptSecurity> kept = options.Mode ? nullptr : KeptSecurity::Of(target);
    SECURITY_ATTRIBUTES* security = nullptr;
    if (options.Mode && (*options.Mode & 077) == 0) {
        if (!owner.Ok())
            return false;
        security = owner.Attributes();
    } else if (kept) {
        security = kept->Attributes();
    }
    QString temporary;
    Handle h = MakeOwn(target, security, temporary);
    if (!h.Valid())
        return false;
    Step("made");
    bool ok = WriteAll(h.Get(), bytes.constData(), bytes.size());
    Step("written");
    ok = ok && ::FlushFileBuffers(h.Get()) && SizeIs(h.Get(), bytes.size());
    Step("flushed");
    // Moved in while still held, then closed.
    ok = ok && MoveOver(h.Get(), temporary, target);
    if (!ok) {
        Discard(h);
        return false;
    }
    Step("renamed");
    h.Close();
    return true;
}

void RemoveLeftovers(const QString& path)
{
    const QFileInfo info(Target(path));
    const QString prefix = OwnPrefix(info.filePath());
    const QDir folder(info.absolutePath());
    const QStringList names =
        folder.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) { return (quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    for (const QString& leftover : names) {
        if (!IsOwnName(leftover, prefix))
            continue;
        // Shared with nobody: it opens only when no save holds it.
        Handle h(::CreateFileW(Native(folder.filePath(leftover)).c_str(), GENERIC_READ | DELETE, 0, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        FILETIME written = {};
        if (h.Valid() && IsPlainFile(h.Get()) && ::GetFileTime(h.Get(), nullptr, nullptr, &written) &&
            ticks(now) >= ticks(written) + quint64(LeftoverAgeSeconds) * 10'000'000)
            Discard(h);
    }
}
