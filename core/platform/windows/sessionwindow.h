#pragma once

// The hidden top-level window through which the end of a Windows session and taskkill reach the
// program even while it shows no window of its own (see termination.h).
namespace termination {

inline constexpr wchar_t SessionWindowClass[] = L"LomarixUsersSession";

// The window (an HWND), once Route() has made it; null before.
void* SessionWindow();

} // namespace termination
