#pragma once

#include <QString>

#include <string>

// Whether a file that holds passwords is its owner's alone, as the system says: mode 0600 on POSIX;
// on Windows a list of rights of its own (not inherited) whose every entry gives the current account
// full access and names nobody else (under Wine, which keeps neither, the system may be named too and
// the list may be inherited). `seen` says what was found, for the failure's message.
bool ForTheOwnerAlone(const QString& path, std::string* seen);
