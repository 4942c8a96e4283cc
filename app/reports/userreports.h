#pragma once

#include "user.h"

#include <QList>
#include <QString>

#include <memory>

class QDate;
class QFont;
class QTextDocument;
class QWidget;
class UserGrid;

// The users shown, as the export and the print take them: the find bar's filter and the hiding of
// disabled users applied, in the list's order.
struct UserReport
{
    const UserGrid* Users = nullptr;
    QList<int> Rows; // grid rows
    int Listed = 0;  // users the last load listed
    bool PasswordsShown = false;
    QString Database;
    bool Filtered = false;     // the find bar filters the list: fewer users are shown than listed
    QString DatabaseName = {}; // what the administrator called the database, or empty
};

namespace reports {

// The printed list: a title with the database, the date and the counts, then a table of the export's
// columns (short name, full name, enabled, and the password when `withPasswords`). Built with a cursor, not
// as HTML: names are printed as typed, never read as markup.
std::unique_ptr<QTextDocument> Document(const UserReport& report, bool withPasswords, const QDate& date,
                                        const QFont& font);

// Ctrl+S: the users to a CSV file, written whole or not at all. Ctrl+P: the same to the print dialog (a
// PDF file among its choices). Passwords go in only while shown, and only when the administrator says so.
void Export(QWidget* parent, const UserReport& report);
void Print(QWidget* parent, const UserReport& report);

// New users' credentials: a slip a user (short name, full name, password) with cut lines between them,
// printed; or written to a CSV file that only its owner can read. Each answers whether it was done.
// Printed "to a file" (a PDF), a document with passwords is a file only its owner can read, as the
// export is.
std::unique_ptr<QTextDocument> SlipsDocument(const QList<UserInput>& users, const QFont& font);
bool PrintSlips(QWidget* parent, const QList<UserInput>& users);
bool ExportCredentials(QWidget* parent, const QList<UserInput>& users);

} // namespace reports
