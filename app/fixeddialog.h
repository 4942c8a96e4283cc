#pragma once

#include <QDialog>

// A modal dialog with a fixed border and only the close button, and no cancel button: Escape does
// not close it.
class FixedDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FixedDialog(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
