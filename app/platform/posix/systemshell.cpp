#include "systemshell.h"

#include <QLibraryInfo>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>

namespace systemshell {

void GuardProcess()
{
#if !defined(__SANITIZE_ADDRESS__) // (its leak check reads the process as a debugger does)
    // Not dumpable: no ptrace by the same user, no core file.
    ::prctl(PR_SET_DUMPABLE, 0);
#endif
    ::signal(SIGXFSZ, SIG_IGN);
}

QString QtTranslationsFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

void SetStyle() {}

void EndAtOnce(int code)
{
    std::fflush(nullptr);
    std::_Exit(code);
}

int Ended(int code)
{
    return code;
}

} // namespace systemshell
