#include "modal.h"

#include "programlog.h"
#include "texttable.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QStyle>

namespace modal {
namespace {

// The seam of each kind: one handler per handler type, empty while no test has set one.
template <class Handler> Handler& Current()
{
    // The slot is chosen by type alone: two handler kinds with the same signature would be one
    // type and share a slot.
    static Handler handler;
    return handler;
}

bool g_held = false;
int g_refused = 0;
int g_opened = 0;

// True, and logged, when a box or dialog is asked for while input is held: it would open inside the
// wait, where no key reaches it. Otherwise it is counted as opened.
bool Refused(const char* what)
{
    if (!g_held) {
        ++g_opened;
        return false;
    }
    ++g_refused;
    qCCritical(lcProgram) << "refused to open" << what << "while waiting for the database";
    return true;
}

} // namespace

QString AppTitle()
{
    return texts::Text(texts::AppTitle);
}

QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons, const QString& title,
                                    QMessageBox::StandardButton defaultButton)
{
    if (Refused("a message box"))
        return buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
               : buttons.testFlag(QMessageBox::No)   ? QMessageBox::No
                                                     : QMessageBox::Ok;
    if (const MessageHandler& handler = Current<MessageHandler>())
        return handler({icon, title, text, buttons, defaultButton});
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText); // names are shown as typed, never as markup
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void ShowMessage(QWidget* parent, const QString& text)
{
    Message(parent, QMessageBox::NoIcon, text);
}

namespace {

// A dialog never opens larger than its screen's free area, its frame included: at a large scale a
// designed size may be. Qt keeps it on the screen as it places it.
void FitOnScreen(QDialog& dialog)
{
    const QWidget* parent = dialog.parentWidget();
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    if (!dialog.testAttribute(Qt::WA_Resized))
        dialog.adjustSize();
    const QStyle* style = dialog.style();
    const int border = 2 * style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &dialog);
    const QSize room = screen->availableGeometry().size() -
                       QSize(border, border + style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &dialog));
    if (dialog.width() <= room.width() && dialog.height() <= room.height())
        return;
    dialog.setMinimumSize(dialog.minimumSize().boundedTo(room));
    dialog.resize(dialog.size().boundedTo(room));
}

} // namespace

int Exec(QDialog& dialog)
{
    if (Refused("a dialog"))
        return QDialog::Rejected;
    FitOnScreen(dialog);
    if (const DialogHandler& handler = Current<DialogHandler>()) {
        // Shown, as exec() would, so that the dialog's show handling runs; the handler then acts.
        dialog.show();
        const int result = handler(dialog);
        if (dialog.isVisible())
            dialog.done(result);
        return result;
    }
    return dialog.exec();
}

std::optional<QString> OpenFile(QWidget* parent, const OpenFileRequest& request)
{
    if (Refused("the file dialog"))
        return std::nullopt;
    if (const OpenFileHandler& handler = Current<OpenFileHandler>())
        return handler(request);
    QFileDialog dialog(parent);
    // Any name is taken, a file that does not exist yet included.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Takes the part after the last dot: ".txt" gives "txt". With no dot lastIndexOf is -1, the
    // start becomes 0 and "txt" passes whole.
    dialog.setDefaultSuffix(request.DefaultExt.mid(request.DefaultExt.lastIndexOf(u'.') + 1));
    dialog.setNameFilters(request.Filters);
    // value(0) gives an empty string for an empty list, where indexing would fail.
    dialog.selectNameFilter(request.InitialFilter.isEmpty() ? request.Filters.value(0)
                                                            : request.InitialFilter);
    // An existing folder is opened with no name filled in. Otherwise the path is split:
    // "/data/base.x" opens /data with base.x selected. An empty name leaves the dialog's own
    // starting place.
    const QFileInfo start(request.FileName);
    if (!request.FileName.isEmpty() && start.isDir())
        dialog.setDirectory(request.FileName);
    else if (!request.FileName.isEmpty()) {
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    }
    // constFirst needs a non-empty list, hence the second condition.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        return dialog.selectedFiles().constFirst();
    return std::nullopt;
}

std::optional<QString> SaveFile(QWidget* parent, const SaveFileRequest& request)
{
    if (Refused("the file dialog"))
        return std::nullopt;
    if (const SaveFileHandler& handler = Current<SaveFileHandler>())
        return handler(request);
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(request.Filter);
    // Added only when the typed name has no suffix: "users" becomes "users.csv".
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(request.FileName);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        return dialog.selectedFiles().constFirst();
    return std::nullopt;
}

bool Print(QWidget* parent, QPrinter& printer)
{
    if (Refused("the print dialog"))
        return false;
    if (const PrintHandler& handler = Current<PrintHandler>())
        return handler(printer);
    // The dialog works on the caller's printer, so the user's choices are in it on return.
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

namespace {
bool g_rejectingAll = false;
}

void RejectAll()
{
    // Raised before the loop because reject() runs the dialogs' own code at once, and that code
    // may ask RejectingAll().
    g_rejectingAll = true;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
            dialog->reject();
    // Callers blocked in exec() resume only after this function has returned, so they find the
    // flag already down.
    g_rejectingAll = false;
}

bool RejectingAll()
{
    return g_rejectingAll;
}

void SetHeld(bool held)
{
    // A flag, not a count: one SetHeld(false) ends the hold however many times it was set.
    g_held = held;
}

bool Held()
{
    return g_held;
}

int RefusedRequests()
{
    return g_refused;
}

int Opened()
{
    return g_opened;
}

void SetSaveFileHandler(SaveFileHandler handler)
{
    // Passing an empty handler brings the real dialog back; the other setters work likewise.
    Current<SaveFileHandler>() = std::move(handler);
}

void SetPrintHandler(PrintHandler handler)
{
    Current<PrintHandler>() = std::move(handler);
}

void SetMessageHandler(MessageHandler handler)
{
    Current<MessageHandler>() = std::move(handler);
}

void SetDialogHandler(DialogHandler handler)
{
    Current<DialogHandler>() = std::move(handler);
}

void SetOpenFileHandler(OpenFileHandler handler)
{
    Current<OpenFileHandler>() = std::move(handler);
}

} // namespace modal
