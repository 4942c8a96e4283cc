#include "userreports.h"

#include "atomicfile.h"
#include "csvexport.h"
#include "files.h"
#include "modal.h"
#include "texttable.h"
#include "usergrid.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QWidget>

#include <optional>

namespace reports {
namespace {

// Whether passwords go in: only while shown, and only when the administrator says so (Нет first: Enter
// writes none). Nothing when the command is cancelled.
std::optional<bool> AskToWritePasswords(QWidget* parent, const UserReport& report, texts::Id question)
{
    // While the find bar filters, how many of the users listed go in.
    const QString count =
        report.Filtered ? texts::ExportCountOf(int(report.Rows.size()), report.Listed) : QString();
    if (!report.PasswordsShown) {
        if (count.isEmpty())
            return false;
        if (modal::Message(parent, QMessageBox::Question, count, QMessageBox::Ok | QMessageBox::Cancel) !=
            QMessageBox::Ok)
            return std::nullopt;
        return false;
    }
    const QString text =
        count.isEmpty() ? texts::Text(question) : count + QStringLiteral("\n\n") + texts::Text(question);
    switch (modal::Message(parent, QMessageBox::Question, text,
                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, modal::AppTitle(),
                           QMessageBox::No)) {
    case QMessageBox::Yes:
        return true;
    case QMessageBox::No:
        return false;
    default:
        return std::nullopt;
    }
}

// Printing to a file (a PDF) with passwords in it: the file is made its owner's alone (0600, an older
// file too) before anything is written into it, so that no other account can read it, as the export's
// file. False, said, when it cannot be.
bool KeepToOwner(QWidget* parent, const QPrinter& printer)
{
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty())
        return true;
    const bool kept = platform::MakeOwnersAlone(printer.outputFileName());
    if (!kept)
        modal::Message(parent, QMessageBox::Critical,
                       texts::Format(texts::ExportFailed, printer.outputFileName()));
    return kept;
}

// A name as part of a file name: no separators, no leading dot.
QString FileSafe(QString name)
{
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 32)
            c = u'_';
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("lomarix") : name;
}

// Names and passwords a user types are printed as typed: in a fixed-pitch face where 0 and O, 1 and l
// differ, and without the ligatures a proportional face draws for "ff" or "fi", which a reader (or a
// text extractor) can misread.
QTextCharFormat TypedFormat()
{
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("monospace")});
    format.setFontStyleHint(QFont::Monospace);
    format.setFontFixedPitch(true);
    format.setFontStyleStrategy(QFont::PreferNoShaping);
    return format;
}

} // namespace

std::unique_ptr<QTextDocument> Document(const UserReport& report, bool withPasswords, const QDate& date,
                                        const QFont& font)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(font);
    QTextCursor cursor(document.get());
    // The database as the administrator named it, then where it is.
    const QString database = report.DatabaseName.isEmpty()
                                 ? report.Database
                                 : report.DatabaseName + QStringLiteral(" — ") + report.Database;
    cursor.insertText(texts::PrintTitleFor(database, QLocale().toString(date, QLocale::ShortFormat),
                                           int(report.Rows.size()), report.Listed));
    cursor.insertBlock();
    const UserGrid& users = *report.Users;
    // The export's columns (the table of columns says which, and which are typed).
    const QStringList headers = csvexport::ExportedCells(users, 0, withPasswords);
    QTextTableFormat format;
    format.setHeaderRowCount(1);
    format.setCellPadding(2);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    QTextTable* table = cursor.insertTable(int(report.Rows.size()) + 1, int(headers.size()), format);
    for (int c = 0; c < headers.size(); ++c)
        table->cellAt(0, c).firstCursorPosition().insertText(headers[c]);
    for (int i = 0; i < report.Rows.size(); ++i) {
        const QStringList cells = csvexport::ExportedCells(users, report.Rows[i], withPasswords);
        for (int c = 0; c < cells.size(); ++c) {
            const bool typed = csvexport::ExportedTyped(c, withPasswords);
            table->cellAt(i + 1, c).firstCursorPosition().insertText(cells[c], typed ? TypedFormat()
                                                                                     : QTextCharFormat());
        }
    }
    return document;
}

void Export(QWidget* parent, const UserReport& report)
{
    const std::optional<bool> withPasswords = AskToWritePasswords(parent, report, texts::ExportPasswords);
    if (!withPasswords)
        return;
    // The file is named for the database it comes from, when the administrator named that.
    const QString name = report.DatabaseName.isEmpty()
                             ? QStringLiteral("lomarix-users.csv")
                             : FileSafe(report.DatabaseName) + QStringLiteral("-users.csv");
    const std::optional<QString> file =
        modal::SaveFile(parent, {QDir::home().filePath(name), texts::Text(texts::CsvFilter)});
    if (!file)
        return;
    // A link that names no file is never written through: it may lead anywhere.
    if (const QFileInfo chosen(*file); chosen.isSymLink() && !chosen.exists()) {
        modal::Message(parent, QMessageBox::Critical, texts::Format(texts::ExportDanglingLink, *file));
        return;
    }
    const QByteArray csv =
        csvexport::UsersCsv(*report.Users, report.Rows, *withPasswords, csvexport::LocaleSeparator());
    // Passwords only for the administrator's own eyes, whatever the file's mode was.
    ReplaceOptions options;
    options.ThroughDanglingLink = false;
    if (*withPasswords)
        options.Mode = 0600;
    if (!ReplaceWholeFile(*file, csv, options))
        modal::Message(parent, QMessageBox::Critical, texts::Format(texts::ExportFailed, *file));
}

std::unique_ptr<QTextDocument> SlipsDocument(const QList<UserInput>& users, const QFont& font)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(font);
    QTextCursor cursor(document.get());
    const QString cut = texts::Text(texts::SlipCut);
    cursor.insertText(cut, QTextCharFormat());
    for (const UserInput& u : users) {
        for (const auto& [label, value] : {std::pair{texts::SlipShortName, u.ShortName},
                                           {texts::SlipFullName, u.FullName},
                                           {texts::SlipPassword, u.Key}}) {
            cursor.insertBlock();
            cursor.insertText(texts::Text(label) + u' ', QTextCharFormat());
            cursor.insertText(value, label == texts::SlipFullName ? QTextCharFormat() : TypedFormat());
        }
        cursor.insertBlock();
        cursor.insertText(cut, QTextCharFormat());
    }
    return document;
}

bool PrintSlips(QWidget* parent, const QList<UserInput>& users)
{
    QPrinter printer;
    if (!modal::Print(parent, printer) || !KeepToOwner(parent, printer))
        return false;
    SlipsDocument(users, parent ? parent->font() : QFont())->print(&printer);
    return true;
}

bool ExportCredentials(QWidget* parent, const QList<UserInput>& users)
{
    const std::optional<QString> file =
        modal::SaveFile(parent, {QDir::home().filePath(QStringLiteral("lomarix-new-users.csv")),
                                 texts::Text(texts::CsvFilter)});
    if (!file)
        return false;
    if (const QFileInfo chosen(*file); chosen.isSymLink() && !chosen.exists()) {
        modal::Message(parent, QMessageBox::Critical, texts::Format(texts::ExportDanglingLink, *file));
        return false;
    }
    ReplaceOptions options;
    options.ThroughDanglingLink = false;
    options.Mode = 0600;
    if (!ReplaceWholeFile(*file, csvexport::CredentialsCsv(users, csvexport::LocaleSeparator()), options)) {
        modal::Message(parent, QMessageBox::Critical, texts::Format(texts::ExportFailed, *file));
        return false;
    }
    return true;
}

void Print(QWidget* parent, const UserReport& report)
{
    const std::optional<bool> withPasswords = AskToWritePasswords(parent, report, texts::PrintPasswords);
    if (!withPasswords)
        return;
    QPrinter printer;
    if (!modal::Print(parent, printer) || (*withPasswords && !KeepToOwner(parent, printer)))
        return;
    const QFont font = parent ? parent->font() : QFont();
    // A document without a page size of its own gets page numbers.
    Document(report, *withPasswords, QDate::currentDate(), font)->print(&printer);
}

} // namespace reports
