#pragma once

#include "secret.h"

// The marker the program puts before a stored password on this system: sealed with the key file's
// key on POSIX, protected with DPAPI on Windows.
#ifdef _WIN32
inline constexpr const char* ProtectedMark = PasswordProtector::DpapiMarker;
#else
inline constexpr const char* ProtectedMark = PasswordProtector::Marker;
#endif
