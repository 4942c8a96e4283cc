/*
 * Turns grid rows, ready-made string rows or new credentials into CSV bytes. Each builder hands
 * one list of cells per line to Line, which passes every cell through Field and so through Inert.
 * The text grows as one QString and is encoded to UTF-8 once, at the end, behind the byte-order
 * mark. Nothing is kept between calls, and the caller picks the separator.
 */
#include "csvexport.h"

#include "texttable.h"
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
    // The apostrophe goes in before the quoting, so it lands inside the quotes: with ';' as the
    // separator, =A;"B" becomes "'=A;""B""".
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

QByteArray UsersCsv(const UserGrid& grid, const QList<int>& rows, bool withPasswords, QChar separator)
{
    QStringList header{texts::Text(texts::HeaderShortName), texts::Text(texts::HeaderFullName),
                       texts::Text(texts::CsvEnabled)};
    // The same flag adds the password cell here and in the loop, both times last, so header and
    // rows keep equal cell counts.
    if (withPasswords)
        header << texts::Text(texts::HeaderPassword);
    QString csv = Line(header, separator);
    for (int row : rows) {
        if (!grid.IsUserRow(row))
            continue;
        QStringList fields{grid.Cell(UserGrid::ShortName, row), grid.Cell(UserGrid::FullName, row),
                           texts::Text(grid.UserIsValid(row) != 0 ? texts::CsvYes : texts::CsvNo)};
        // Reads Key and not Password, whose cell gives the mask while the key is hidden.
        if (withPasswords)
            fields << grid.Cell(UserGrid::Key, row);
        csv += Line(fields, separator);
    }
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
    for (const UserInput& u : users)
        csv += Line({u.ShortName, u.FullName, u.Key}, separator);
    return QByteArray("\xEF\xBB\xBF") + csv.toUtf8();
}

} // namespace csvexport
