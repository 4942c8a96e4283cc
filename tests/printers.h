/*
 * Lets GoogleTest show QString and QByteArray values as quoted text in its failure messages.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

// Readable failure output for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << '"';
    for (char c : b) {
        const auto u = static_cast<unsigned char>(c);
        // The backslash is escaped as well, so \x in the output is always a byte: 0xC3 prints as
        // \xC3.
        if (u >= 32 && u < 127 && c != '\\')
            *os << c;
        else {
            const char* hex = "0123456789ABCDEF";
            *os << "\\x" << hex[u >> 4] << hex[u & 15];
        }
    }
    *os << '"';
}
