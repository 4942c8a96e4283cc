#include "systemshell.h"

#include <QApplication>
#include <QStyle>

#include <memory>
#include <vector>

#include <aclapi.h>
#include <windows.h>

namespace systemshell {
namespace {

// The user's own SID, from the process's token.
std::vector<char> UserSid()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> user(size);
    const bool ok = size > 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    if (!ok)
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    std::vector<char> copy(::GetLengthSid(sid));
    ::CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
    return copy;
}

} // namespace

// Windows has no file-size signal; what stands for not dumpable is the process's own access list: the
// user may still end the program, wait for it and ask after it, but no other program of the user may
// read or write its memory or attach a debugger (an administrator's debug privilege still can).
void GuardProcess()
{
    std::vector<char> sid = UserSid();
    if (sid.empty())
        return;
    const DWORD rights = PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE;
    const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + static_cast<DWORD>(sid.size());
    std::vector<char> acl(size);
    auto* list = reinterpret_cast<PACL>(acl.data());
    if (!::InitializeAcl(list, size, ACL_REVISION) ||
        !::AddAccessAllowedAce(list, ACL_REVISION, rights, sid.data()))
        return;
    ::SetSecurityInfo(::GetCurrentProcess(), SE_KERNEL_OBJECT,
                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, list,
                      nullptr);
}

QString QtTranslationsFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
}

void SetStyle()
{
    QApplication::setStyle(QStringLiteral("windowsvista"));
}

} // namespace systemshell
