#pragma once

#include <functional>

class QObject;

// The requests from outside to close the program as its window does: on Linux SIGTERM, SIGINT and
// SIGHUP (a logout, `kill`, Ctrl+C, a closed terminal or session); on Windows the end of the session
// (a logoff, a shutdown) and a WM_CLOSE that another program (taskkill) sends to its windows
// (platform/posix, platform/windows).
// The Firebird client library on Linux installs its own handlers for the signals at its first attach,
// which shut down every attachment and leave the program running; the connection layer therefore takes
// them back after each attach.
namespace termination {

enum class Reason
{
    Outside,      // a signal, taskkill
    EndOfSession, // the system may end the program once this request returns
};

// Calls `request`, on the event loop of the thread that calls this (the window's), once per request,
// for as long as `context` lives. False when the requests cannot be routed. At the end of a Windows
// session the system may end the program as soon as it has answered: the request is then made at once,
// and the answer waits, up to EndOfSessionMs, until `closed` says the program is ready to be ended (or
// the application quits).
bool Route(QObject& context, std::function<void(Reason)> request, std::function<bool()> closed);

// How long the end of a session waits for the program to have closed.
inline constexpr int EndOfSessionMs = 2000;

// Puts the program's signal handlers back in place if Route() has run; otherwise does nothing. Nothing
// to take back on Windows.
void Reclaim();

} // namespace termination
