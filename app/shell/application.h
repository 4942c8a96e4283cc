#pragma once

class QApplication;

// What the program sets up before its first window: its name, Qt's own texts in Russian (standard
// buttons, the file dialog, the edit boxes' menus) whatever the machine's locale, and the Tahoma the
// windows are laid out for.
void SetUpApplication(QApplication& app);

// Where Debian's fonts-wine keeps its Tahoma (metric-compatible, with Cyrillic), outside fontconfig's
// folders.
inline constexpr const char* WineFontFolder = "/usr/share/wine/fonts";
