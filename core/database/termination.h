#pragma once

// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C, a closed terminal or session) ask the program
// to close as its window does. The
// Firebird client library installs its own handlers for them at its first attach, which shut down
// every attachment and leave the program running; the connection layer therefore takes them back
// after each attach.
namespace termination {

// Routes the three signals to a pipe and answers its read end: one byte arrives per signal. Repeated
// calls answer the same pipe; -1 when it cannot be made.
int Route();

// Puts the program's handlers back in place if Route() has run; otherwise does nothing.
void Reclaim();

} // namespace termination
