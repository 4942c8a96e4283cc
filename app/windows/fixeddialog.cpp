/*
 * Sets the dialog's frame, finishes its look once the derived class has built its form, and keeps
 * Escape from closing it.
 */
#include "fixeddialog.h"

#include "controltexts.h"
#include "icons.h"

#include <QAbstractButton>
#include <QKeyEvent>

FixedDialog::FixedDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
}

void FixedDialog::FinishSetUp(QAbstractButton& save, QAbstractButton& cancel)
{
    if (parentWidget())
        setFont(parentWidget()->font());
    setFixedSize(size());
    ApplyTexts(*this);
    save.setIcon(icons::Save());
    cancel.setIcon(icons::Cancel());
}

void FixedDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog's own handler would reject the dialog here, so it is not called.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}
