#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDialog;
class QPrinter;
class QWidget;

// Every modal box and dialog of the program goes through here, so that tests can answer them.
namespace modal {

struct MessageRequest
{
    QMessageBox::Icon Icon;
    QString Title;
    QString Text;
    QMessageBox::StandardButtons Buttons;
    QMessageBox::StandardButton DefaultButton = QMessageBox::NoButton; // none: the box's own choice
};

// What the browse button asks the file-open dialog.
struct OpenFileRequest
{
    QString FileName; // where the dialog starts: a file, a folder ending in '/', or nothing
    QString DefaultExt;
    QStringList Filters;
    QString InitialFilter; // the filter shown first
};

// What the export asks the file-save dialog.
struct SaveFileRequest
{
    QString FileName; // suggested
    QString Filter;
};

// The application title: the title of every message box.
QString AppTitle();

// Shows a message box and answers the button pressed. The text is shown as plain text.
QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    const QString& title = AppTitle(),
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// A plain message with an OK button.
void ShowMessage(QWidget* parent, const QString& text);

// Runs a dialog modally and answers its result.
int Exec(QDialog& dialog);

// Runs the file-open dialog and answers the file chosen; nothing when it was cancelled.
std::optional<QString> OpenFile(QWidget* parent, const OpenFileRequest& request);

// Runs the file-save dialog; nothing when it was cancelled.
std::optional<QString> SaveFile(QWidget* parent, const SaveFileRequest& request);

// Runs the print dialog on `printer` (a PDF file among its choices); true when the user chose to print.
bool Print(QWidget* parent, QPrinter& printer);

// Rejects every dialog and box that is open (the program is closing): their callers go on as if
// cancelled.
void RejectAll();
// True while RejectAll runs: a dialog being rejected then asks nothing.
bool RejectingAll();

// While held (the window waits for the database, its input held off), no box or dialog may open: a
// request is refused, answered as cancelled and logged as a fault of the program. Tests count the
// refusals.
void SetHeld(bool held);
bool Held();
int RefusedRequests();

// How many boxes and dialogs have opened so far (those a test's seam answered included): keys typed
// before one opened are never delivered into it, nor after it.
int Opened();

// Test seams: while set, these answer in place of the real boxes and dialogs.
using MessageHandler = std::function<QMessageBox::StandardButton(const MessageRequest&)>;
using DialogHandler = std::function<int(QDialog&)>;
using OpenFileHandler = std::function<std::optional<QString>(const OpenFileRequest&)>;
void SetMessageHandler(MessageHandler handler);
void SetDialogHandler(DialogHandler handler);
void SetOpenFileHandler(OpenFileHandler handler);
using SaveFileHandler = std::function<std::optional<QString>(const SaveFileRequest&)>;
using PrintHandler = std::function<bool(QPrinter&)>;
void SetSaveFileHandler(SaveFileHandler handler);
void SetPrintHandler(PrintHandler handler);

} // namespace modal
