/*
 * Turns grid rows, new users' credentials or any other table into CSV bytes. Each row goes through
 * Line, which hands its cells to Field, so the three writers share one set of escaping rules.
 * ForExported alone settles which grid columns appear and in what order; the header, the data
 * cells and the typed flag all come from that walk, so they line up as long as callers pass the
 * same `withPasswords`.
 */
#include "csvexport.h"

#include "texttable.h"
#include "usercolumns.h"
#include "usergrid.h"

#include <QLocale>
#include <QStringList>

namespace csvexport {
namespace {

// A cell a spreadsheet would run as a formula (a name another program stored as
// `=HYPERLINK(...)`) starts with an apostrophe, which spreadsheets take as "this is text".
QString Inert(const QString& value)
{
    static const QString starts = QStringLiteral("=+-@\t\r");
    return !value.isEmpty() && starts.contains(value.front()) ? u'\'' + value : value;
}

QString Field(const QString& raw, QChar separator)
{
    // The apostrophe goes in before the quoting so that it ends up inside the quotes: with ';' as
    // separator, `=A;"B"` becomes `"'=A;""B"""`.
    const QString value = Inert(raw);
    if (!value.contains(separator) && !value.contains(u'"') && !value.contains(u'\n') &&
        !value.contains(u'\r'))
        return value;
    QString quoted = value;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString Line(const QStringList& fields, QChar separator)
{
    QStringList out;
    for (const QString& f : fields)
        out << Field(f, separator);
    return out.join(separator) + QStringLiteral("\r\n");
}

} // namespace

QChar LocaleSeparator()
{
    return QLocale::system().decimalPoint() == QStringLiteral(",") ? u';' : u',';
}

namespace {

// The columns the export writes, in the table's order: the password only with the passwords.
template <class Each> void ForExported(bool withPasswords, Each each)
{
    for (const usercolumns::Column& c : usercolumns::Columns)
        if (c.Exported != usercolumns::Export::No &&
            (withPasswords || c.Exported != usercolumns::Export::Key))
            each(c);
}

} // namespace

QStringList ExportedCells(const UserGrid& grid, int row, bool withPasswords)
{
    // Any status text but "0" is written as yes, even an empty one, which is why UsersCsv leaves
    // out rows without a user.
    QStringList cells;
    ForExported(withPasswords, [&](const usercolumns::Column& c) {
        if (row == 0)
            cells << texts::Text(*c.ExportHeader);
        else if (c.Exported == usercolumns::Export::YesNo)
            cells << texts::Text(grid.Cell(c.Grid, row) != QStringLiteral("0") ? texts::CsvYes
                                                                               : texts::CsvNo);
        else
            cells << grid.Cell(c.Grid, row);
    });
    return cells;
}

bool ExportedTyped(int place, bool withPasswords)
{
    int at = 0;
    bool typed = false;
    // The walk cannot stop early, so `typed` keeps the value met at `place`; a place past the last
    // exported column answers false.
    ForExported(withPasswords,
                [&](const usercolumns::Column& c) { typed = at++ == place ? c.Typed : typed; });
    return typed;
}

QByteArray UsersCsv(const UserGrid& grid, const QList<int>& rows, bool withPasswords, QChar separator)
{
    QString csv = Line(ExportedCells(grid, 0, withPasswords), separator);
    // A list without users still has one empty row; skipping it leaves just the header.
    for (int row : rows)
        if (grid.IsUserRow(row))
            csv += Line(ExportedCells(grid, row, withPasswords), separator);
    return QByteArray("\xEF\xBB\xBF") + csv.toUtf8();
}

QByteArray TableCsv(const QList<QStringList>& rows, QChar separator)
{
    QString csv;
    for (const QStringList& row : rows)
        csv += Line(row, separator);
    return QByteArray("\xEF\xBB\xBF") + csv.toUtf8();
}

QByteArray CredentialsCsv(const QList<UserInput>& users, QChar separator)
{
    QString csv = Line({texts::Text(texts::HeaderShortName), texts::Text(texts::HeaderFullName),
                        texts::Text(texts::HeaderPassword)},
                       separator);
    // A user's key is the password, so it goes under that header.
    for (const UserInput& u : users)
        csv += Line({u.ShortName, u.FullName, u.Key}, separator);
    return QByteArray("\xEF\xBB\xBF") + csv.toUtf8();
}

} // namespace csvexport
