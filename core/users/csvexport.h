#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>

#include "user.h"

class UserGrid;

// The list as a CSV file that spreadsheets open with Cyrillic intact: UTF-8 with a byte-order mark,
// CRLF line ends, fields quoted as RFC 4180 says (when they hold the separator, a quote or a line
// break; quotes doubled). Columns: short name, full name, enabled ("да"/"нет"), and the password when
// `withPasswords`. A cell that starts with =, +, -, @, a tab or a carriage return gets an apostrophe in
// front, so that a spreadsheet shows it as text and never runs it as a formula.
namespace csvexport {

// The separator the machine's locale expects: ';' where the decimal separator is a comma (as in
// Russian), ',' elsewhere.
QChar LocaleSeparator();

// The given grid rows, in that order.
QByteArray UsersCsv(const UserGrid& grid, const QList<int>& rows, bool withPasswords, QChar separator);

// Any rows, the first the header: quoted as the other files, formula-like cells made inert.
QByteArray TableCsv(const QList<QStringList>& rows, QChar separator);

// New users' credentials: short name, full name and password.
QByteArray CredentialsCsv(const QList<UserInput>& users, QChar separator);

} // namespace csvexport
