#pragma once

#include <QByteArray>
#include <QString>

// What differs in how the Firebird client library is reached: on Linux the program links it; on
// Windows it is the installed Firebird's, found and loaded when the first connection is made
// (windows/fbclientloader), and the form of a database's name depends on which one it is.
namespace clientlibrary {

// A database's name as the client library takes it.
struct DatabaseName
{
    QByteArray Bytes;
    // The bytes are UTF-8 and the attach must say so (isc_dpb_utf8_filename): a client that does not
    // hear it reads the name in the system's ANSI code page.
    bool Utf8Tagged = false;
};

// Throws DatabaseError when no client library can be had, or when the name cannot be given to the one
// there is.
DatabaseName ForClient(const QString& name);

} // namespace clientlibrary
