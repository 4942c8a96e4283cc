/*
 * Win32 helpers for files and their access rights. OwnerOnly builds a security descriptor granting
 * the current account alone full access, used either as attributes at creation or through ApplyTo
 * on an open handle. KeptSecurity instead copies an existing file's own access list, ready to be
 * passed as attributes. Both own the memory their attributes point into, so they must outlive the
 * call that uses them.
 */
#include "winfiles.h"

#include <QDir>

#include <aclapi.h>

namespace platform::windows {

std::wstring Native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

namespace {

// The SID of the account the program runs as, in a TOKEN_USER.
std::vector<BYTE> CurrentUser()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    const Handle held(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // The first call fails by design and only tells the size. The SID lies in this same buffer,
    // with User.Sid pointing to it, so the bytes must be kept as long as the SID is used.
    std::vector<BYTE> user(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size))
        return {};
    return user;
}

} // namespace

OwnerOnly::OwnerOnly(Kind kind) : m_user(CurrentUser())
{
    if (m_user.empty())
        return;
    const PSID sid = reinterpret_cast<TOKEN_USER*>(m_user.data())->User.Sid;
    // ACCESS_ALLOWED_ACE already counts the SID's first DWORD, hence the subtraction: with a
    // 28-byte SID this is 8 + 12 - 4 + 28 = 44 bytes.
    m_acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(sid));
    const DWORD inherit = kind == Folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
    // The descriptor points into m_acl, which must not be resized afterwards. SE_DACL_PROTECTED
    // keeps the parent folder's inheritable entries from being added to the owner's.
    m_ok = ::InitializeAcl(Dacl(), DWORD(m_acl.size()), ACL_REVISION) &&
           ::AddAccessAllowedAceEx(Dacl(), ACL_REVISION, inherit, FILE_ALL_ACCESS, sid) &&
           ::InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) &&
           ::SetSecurityDescriptorDacl(&m_descriptor, TRUE, Dacl(), FALSE) &&
           ::SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    m_attributes = {sizeof(SECURITY_ATTRIBUTES), &m_descriptor, FALSE};
}

bool OwnerOnly::ApplyTo(HANDLE h)
{
    return m_ok && ::SetSecurityInfo(h, SE_FILE_OBJECT,
                                     DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                     nullptr, Dacl(), nullptr) == ERROR_SUCCESS;
}

std::unique_ptr<KeptSecurity> KeptSecurity::Of(const QString& path)
{
    auto kept = std::make_unique<KeptSecurity>();
    std::wstring name = Native(path);
    PACL dacl = nullptr;
    if (::GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &dacl, nullptr, &kept->m_descriptor) != ERROR_SUCCESS)
        return nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // `dacl` points into the descriptor, so it is not freed by itself.
    if (!dacl || !::GetSecurityDescriptorControl(kept->m_descriptor, &control, &revision))
        return nullptr;
    // Its own: protected from the folder's, or (as Wine reads back a file's mode) no entry inherited.
    bool inherited = false;
    // An entry that cannot be read counts as inherited, and an empty list as having none.
    for (DWORD i = 0; i < dacl->AceCount && !inherited; ++i) {
        void* ace = nullptr;
        inherited = !::GetAce(dacl, i, &ace) || (static_cast<ACE_HEADER*>(ace)->AceFlags & INHERITED_ACE);
    }
    if (!(control & SE_DACL_PROTECTED) && inherited)
        return nullptr;
    kept->m_attributes = {sizeof(SECURITY_ATTRIBUTES), kept->m_descriptor, FALSE};
    return kept;
}

KeptSecurity::~KeptSecurity()
{
    if (m_descriptor)
        ::LocalFree(m_descriptor);
}

bool IsPlainFile(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    return ::GetFileInformationByHandle(h, &info) &&
           !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

bool WriteAll(HANDLE h, const char* data, qsizetype size)
{
    // WriteFile takes a 32-bit count, so the data goes in pieces of at most 1 GiB: 2.5 GiB takes
    // three. A write of nothing is a failure, or the loop would never end.
    for (qsizetype done = 0; done < size;) {
        const DWORD chunk = DWORD(qMin<qsizetype>(size - done, 1 << 30));
        DWORD written = 0;
        if (!::WriteFile(h, data + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace platform::windows
