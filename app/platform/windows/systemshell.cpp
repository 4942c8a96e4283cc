#include "systemshell.h"

#include <QApplication>
#include <QStyle>

#include <cstdio>

#include <windows.h>

namespace systemshell {

// Nothing: Windows has no file-size signal, and no flag that keeps the user's own programs out of the
// process's memory short of the process's access list, which keeps taskkill from finding the program
// too (Wine's opens every process to read its name).
void GuardProcess() {}

QString QtTranslationsFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
}

void SetStyle()
{
    QApplication::setStyle(QStringLiteral("windowsvista"));
}

// The libraries' own clean-up at the process's end is skipped: the client library's waits for a
// server that does not answer, and under Wine the end never came.
void EndAtOnce(int code)
{
    std::fflush(nullptr);
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
    std::_Exit(code);
}

int Ended(int code)
{
    EndAtOnce(code);
}

} // namespace systemshell
