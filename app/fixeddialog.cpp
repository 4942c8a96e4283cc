/*
 * Ignores Escape before QDialog::keyPressEvent, which would reject the dialog on it; other keys
 * reach that handler unchanged.
 */
#include "fixeddialog.h"

#include <QKeyEvent>

FixedDialog::FixedDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
}

void FixedDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}
