#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

// Every modal box and dialog of the program goes through here, so that tests can answer them.
namespace ui {

struct MessageRequest
{
    QMessageBox::Icon icon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
};

// The application title: the title of every message box.
QString AppTitle();

// Shows a message box and answers the button pressed.
QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    const QString& title = AppTitle());

// A plain message with an OK button.
void ShowMessage(QWidget* parent, const QString& text);

// Runs a dialog modally and answers its result.
int Exec(QDialog& dialog);

// Test seams: while set, these answer in place of the real boxes and dialogs.
using MessageHandler = std::function<QMessageBox::StandardButton(const MessageRequest&)>;
using DialogHandler = std::function<int(QDialog&)>;
void SetMessageHandler(MessageHandler handler);
void SetDialogHandler(DialogHandler handler);

} // namespace ui
