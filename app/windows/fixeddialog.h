#pragma once

#include <QDialog>

class QAbstractButton;

// A modal dialog with a fixed border and only the close button, and no cancel button: Escape does
// not close it.
class FixedDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FixedDialog(QWidget* parent);

protected:
    // Once the window description is set up: the main window's font, the size as designed and fixed,
    // the table's texts, and the save and cancel buttons' icons.
    void FinishSetUp(QAbstractButton& save, QAbstractButton& cancel);
    void keyPressEvent(QKeyEvent* event) override;
};
