/*
 * Gives each box or dialog to a handler when one is set and otherwise runs the real one.
 * ShowMessage goes through Message, so one handler answers both.
 */
#include "messagebox.h"

#include <QApplication>
#include <QDialog>

namespace ui {
namespace {

MessageHandler& CurrentMessageHandler()
{
    // Empty until set, and an empty std::function tests as false, which selects the real box.
    // Setting an empty handler brings the real boxes back.
    static MessageHandler handler;
    return handler;
}

DialogHandler& CurrentDialogHandler()
{
    static DialogHandler handler;
    return handler;
}

} // namespace

QString AppTitle()
{
    return QStringLiteral("Lomarix управление пользователями");
}

QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons, const QString& title)
{
    if (const MessageHandler& handler = CurrentMessageHandler())
        return handler({icon, title, text, buttons});
    QMessageBox box(icon, title, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void ShowMessage(QWidget* parent, const QString& text)
{
    Message(parent, QMessageBox::NoIcon, text);
}

int Exec(QDialog& dialog)
{
    if (const DialogHandler& handler = CurrentDialogHandler()) {
        // Shown, as exec() would, so that the dialog's show handling runs; the handler then acts.
        dialog.show();
        const int result = handler(dialog);
        // The handler may have closed the dialog itself; done() is then not called again. The
        // handler's result is returned either way.
        if (dialog.isVisible())
            dialog.done(result);
        return result;
    }
    return dialog.exec();
}

void SetMessageHandler(MessageHandler handler)
{
    CurrentMessageHandler() = std::move(handler);
}

void SetDialogHandler(DialogHandler handler)
{
    CurrentDialogHandler() = std::move(handler);
}

} // namespace ui
