#include "ownerfile.h"

#include <QFile>

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>

#include <vector>
#else
#include <sys/stat.h>
#endif

#ifdef _WIN32
namespace {

std::vector<BYTE> CurrentUser()
{
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    return user;
}

// Wine keeps neither the protection of a list of rights nor a list without SYSTEM: there the check is
// that no one but the account and the system is named.
bool UnderWine()
{
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

bool IsSystem(PSID sid)
{
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID system = nullptr;
    if (!::AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system))
        return false;
    const bool same = ::EqualSid(sid, system);
    ::FreeSid(system);
    return same;
}

} // namespace

bool ForTheOwnerAlone(const QString& path, std::string* seen)
{
    std::wstring name = QString(path).replace(u'/', u'\\').toStdWString();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &dacl, nullptr, &sd) != ERROR_SUCCESS) {
        *seen = "no list of rights could be read";
        return false;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(sd, &control, &revision);
    const std::vector<BYTE> user = CurrentUser();
    const PSID me = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    const bool wine = UnderWine();
    bool alone = dacl && dacl->AceCount > 0 && (wine || (control & SE_DACL_PROTECTED));
    for (DWORD i = 0; alone && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ::GetAce(dacl, i, &ace);
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        auto* sid = const_cast<DWORD*>(&allowed->SidStart);
        const bool mine = ::EqualSid(sid, me) && (allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS;
        alone = allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && (mine || (wine && IsSystem(sid)));
    }
    *seen = std::string(control & SE_DACL_PROTECTED ? "protected" : "inherited") + " list of " +
            std::to_string(dacl ? dacl->AceCount : -1) + " entries";
    ::LocalFree(sd);
    return alone;
}
#else
bool ForTheOwnerAlone(const QString& path, std::string* seen)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        *seen = "no such file";
        return false;
    }
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    *seen = std::string("mode ") + mode;
    return (st.st_mode & 0777) == 0600;
}
#endif
