#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The Firebird client library on Windows: not linked, but found when the first connection is made, in
// this order: fbclient.dll, then gds32.dll, in the program's folder; fbclient.dll in the folder of each
// Firebird the registry names as installed (Firebird 3 keeps it in the root, 2.5 in bin\); then the two
// names on the system's search path. The client functions the connection layer calls are defined here
// and go to the library found; when none can be loaded, the first of them throws DatabaseError with a
// Russian text that names each place looked at and what was found there.
namespace fbclient {

// The places, in order: full paths, and bare names for the system's search path.
std::vector<std::wstring> SearchOrder(const std::wstring& programFolder,
                                      const std::vector<std::wstring>& firebirdFolders);

// The root folders of the installed Firebirds: the registry's DefaultInstance, in its 64-bit and its
// 32-bit view.
std::vector<std::wstring> InstalledFirebirdFolders();

// What loading the first usable library of a list found.
struct Loaded
{
    void* Module = nullptr; // none could be loaded
    std::wstring Path;      // the one loaded, as it was named
    QStringList Tried;      // one line per place passed over, saying why
};

// Loads the first of `places` that is a Firebird client library of the program's bitness. A library
// loaded is kept for the life of the process.
Loaded LoadFirst(const std::vector<std::wstring>& places);

// The failure's text for the places passed over.
QString MissingText(const QStringList& tried);

// Where the program looks, in place of SearchOrder's own, until a library is loaded: for a test of
// the program's behaviour without a client.
void UseSearchOrder(std::vector<std::wstring> places);

// A database's name in the system's ANSI code page, for a client older than Firebird 2.5 (`library`).
// Throws DatabaseError when the code page cannot hold it.
QByteArray InAnsiCodePage(const QString& name, const std::wstring& library);

// The path of the library the program uses; loads it first. Throws DatabaseError when there is none.
std::wstring LoadedPath();

} // namespace fbclient
