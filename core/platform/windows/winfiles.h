#pragma once

// Shared by the Windows room alone: windows.h goes no further than core/platform/windows.

#include <QString>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace platform::windows {

// A path as Windows' wide calls take it, with back slashes.
std::wstring Native(const QString& path);

// A file handle closed when it goes.
class Handle
{
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : m_h(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (m_h != INVALID_HANDLE_VALUE && m_h != nullptr)
            ::CloseHandle(m_h);
    }
    HANDLE Get() const { return m_h; }
    bool Valid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
    void Close()
    {
        if (Valid())
            ::CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_h;
};

// A security descriptor whose list of rights is protected from the folder's and holds one entry: full
// control for the account the program runs as (what 0600 and 0700 mean on POSIX systems).
class OwnerOnly
{
public:
    enum Kind
    {
        File,
        Folder, // its entry passes on to what is made in it
    };
    explicit OwnerOnly(Kind kind = File);
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;

    bool Ok() const { return m_ok; }
    // For CreateFileW and CreateDirectoryW: the rights given at creation. Null when not Ok.
    SECURITY_ATTRIBUTES* Attributes() { return m_ok ? &m_attributes : nullptr; }
    PACL Dacl() { return reinterpret_cast<PACL>(m_acl.data()); }
    // Gives the open file `h` (opened with WRITE_DAC) this list of rights.
    bool ApplyTo(HANDLE h);

private:
    std::vector<BYTE> m_user;
    std::vector<BYTE> m_acl;
    SECURITY_DESCRIPTOR m_descriptor = {};
    SECURITY_ATTRIBUTES m_attributes = {};
    bool m_ok = false;
};

// The security descriptor of the file at `path` when its list of rights is its own (protected from
// the folder's, as OwnerOnly's, or holding no inherited entry): for a new file that takes the old
// one's place, as a POSIX replacement keeps the old file's mode. Null otherwise.
class KeptSecurity
{
public:
    static std::unique_ptr<KeptSecurity> Of(const QString& path);
    KeptSecurity() = default;
    KeptSecurity(const KeptSecurity&) = delete;
    KeptSecurity& operator=(const KeptSecurity&) = delete;
    ~KeptSecurity();
    SECURITY_ATTRIBUTES* Attributes() { return &m_attributes; }

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr; // LocalAlloc'd by GetNamedSecurityInfoW
    SECURITY_ATTRIBUTES m_attributes = {};
};

// True when the open `h` is a plain file: not a folder, not a link or other reparse point.
bool IsPlainFile(HANDLE h);

// Writes all of `size` bytes at `data` to `h`.
bool WriteAll(HANDLE h, const char* data, qsizetype size);

} // namespace platform::windows
