#pragma once

#include <QString>

// What the application's set-up does differently per system (app/platform/posix, app/platform/windows).
namespace systemshell {

// Keeps other programs of the same user from reading the database password out of the program's
// memory, and makes a write past a file-size limit fail (the export and the settings say so) rather
// than end the program.
void GuardProcess();

// Where Qt's own Russian texts (qtbase_ru.qm) are: Qt's folder on Linux, the program's own
// translations folder on Windows.
QString QtTranslationsFolder();

// The style the windows are drawn in: the system's own look on Windows, Qt's default elsewhere.
void SetStyle();

// Ends the program at once with `code`, its output flushed, without waiting for any thread or for the
// libraries' own clean-up (a connection given up may still hold a thread).
[[noreturn]] void EndAtOnce(int code);

// What main answers once the windows and the application object are gone: `code` on Linux, where the
// process then ends as usual; on Windows the program ends here, as EndAtOnce.
int Ended(int code);

} // namespace systemshell
