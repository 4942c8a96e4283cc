#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Text crosses to the database, and is compared by the sort and the password check, as single-byte
// Windows-1251. Every byte has a character (the bytes the code page leaves unassigned map to the C1
// control of the same value, as Windows does), so bytes read from the database always come back
// unchanged.
namespace text {

// Decodes Windows-1251 bytes. Total: never fails, never loses a byte.
QString FromAnsi(QByteArrayView bytes);

// Encodes to Windows-1251. Characters the code page cannot hold become '?' and, when `lossless` is
// given, it is set to false; otherwise to true.
QByteArray ToAnsi(QStringView s, bool* lossless = nullptr);

// True when every character of `s` has a Windows-1251 byte.
bool IsAnsi(QStringView s);

// Removes leading and trailing characters whose code is 32 or less.
QString Trim(QStringView s);
QByteArrayView Trim(QByteArrayView s);

} // namespace text
