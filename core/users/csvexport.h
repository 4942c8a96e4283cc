#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>

#include "user.h"

class UserGrid;

// The list as a CSV file that spreadsheets open with Cyrillic intact: UTF-8 with a byte-order mark,
// CRLF line ends, fields quoted as RFC 4180 says (when they hold the separator, a quote or a line
// break; quotes doubled). Columns: those the table of columns exports (short name, full name, enabled
// "да"/"нет"), and the password when `withPasswords`. A cell that starts with =, +, -, @, a tab or a carriage
// return gets an apostrophe in front, so that a spreadsheet shows it as text and never runs it as a formula.
namespace csvexport {

// The separator the machine's locale expects: ';' where the decimal separator is a comma (as in
// Russian), ',' elsewhere.
QChar LocaleSeparator();

// The header and the cells of a grid row as the export and the print write them (row 0: the header).
QStringList ExportedCells(const UserGrid& grid, int row, bool withPasswords);
// Whether the export's and the print's column `place` (of ExportedCells) is a text typed as it stands
// (a short name, a password), which the print sets in a fixed-pitch face.
bool ExportedTyped(int place, bool withPasswords);

// The given grid rows, in that order.
QByteArray UsersCsv(const UserGrid& grid, const QList<int>& rows, bool withPasswords, QChar separator);

// Any rows, the first the header: quoted as the other files, formula-like cells made inert.
QByteArray TableCsv(const QList<QStringList>& rows, QChar separator);

// New users' credentials: short name, full name and password.
QByteArray CredentialsCsv(const QList<UserInput>& users, QChar separator);

} // namespace csvexport
