/* Runs a Windows program as its debugger and prints what it says: a GUI program's log (Qt's, for a
 * program without a console) goes to OutputDebugString, which only a debugger hears. Prints the
 * program's process id first ("pid N", for taskkill /pid), then each debug string on a line of its
 * own, and exits with the program's exit code. Test infrastructure only.
 *   debugrun.exe PROGRAM.exe [ARGUMENTS...] */
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

static void PrintDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO* info)
{
    static char text[65536];
    static wchar_t wide[32768];
    const SIZE_T length = info->nDebugStringLength;
    SIZE_T got = 0;
    if (info->fUnicode) {
        if (length == 0 || length > 32767 ||
            !ReadProcessMemory(process, info->lpDebugStringData, wide, length * 2, &got))
            return;
        wide[length - 1] = 0;
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, NULL, NULL);
    } else {
        if (length == 0 || length > sizeof text ||
            !ReadProcessMemory(process, info->lpDebugStringData, text, length, &got))
            return;
        text[length - 1] = 0;
    }
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r'))
        text[--n] = 0;
    printf("%s\n", text);
    fflush(stdout);
}

int wmain(int argc, wchar_t** argv)
{
    static wchar_t command[32768];
    size_t used = 0;
    for (int i = 1; i < argc; ++i)
        used += (size_t)swprintf(command + used, 32768 - used, L"%ls\"%ls\"", i > 1 ? L" " : L"", argv[i]);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (argc < 2 ||
        !CreateProcessW(NULL, command, NULL, NULL, FALSE, DEBUG_ONLY_THIS_PROCESS, NULL, NULL, &si, &pi)) {
        fprintf(stderr, "debugrun: cannot start the program (error %lu)\n", GetLastError());
        return 127;
    }
    printf("pid %lu\n", pi.dwProcessId);
    fflush(stdout);
    DWORD code = 1;
    for (;;) {
        DEBUG_EVENT ev;
        if (!WaitForDebugEvent(&ev, INFINITE))
            return 126;
        DWORD answer = DBG_CONTINUE;
        if (ev.dwDebugEventCode == OUTPUT_DEBUG_STRING_EVENT)
            PrintDebugString(pi.hProcess, &ev.u.DebugString);
        else if (ev.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && ev.u.CreateProcessInfo.hFile)
            CloseHandle(ev.u.CreateProcessInfo.hFile);
        else if (ev.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && ev.u.LoadDll.hFile)
            CloseHandle(ev.u.LoadDll.hFile);
        else if (ev.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
                 ev.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
            answer = DBG_EXCEPTION_NOT_HANDLED; /* the program's own handlers decide */
        else if (ev.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
            code = ev.u.ExitProcess.dwExitCode;
            ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, DBG_CONTINUE);
            break;
        }
        ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, answer);
    }
    return (int)code;
}
