#pragma once

#include "fixeddialog.h"
#include "userchecks.h"

#include <memory>

class QAction;

class UserGrid;

namespace Ui {
class TForm3;
}

// The user dialog: short name, full name, password and the disable box. It is filled from and read
// into a UserInput, checks its fields against the listed users and reports acceptance through the
// dialog mode it is given (the main window's Tag); it never touches the database.
class TForm3 : public FixedDialog
{
    Q_OBJECT
public:
    TForm3(QWidget* parent, const UserGrid& users, userchecks::Mode& mode);
    ~TForm3() override;

    void SetInput(const UserInput& input);
    UserInput Input() const;
    // While the list masks passwords the password box masks its text too, until revealed (its eye, or
    // Ctrl+H); while the list shows them, so does the box.
    void SetPasswordMasked(bool masked);
    // The key as stored, when it has blanks at its ends that the box does not show; empty otherwise.
    void SetStoredKeyNote(const QString& storedKey);

    bool ValidateInput();

public slots:
    void BitBtn1Click();
    // Ctrl+G, the password box's button and its menu: a new password, shown and selected to be copied.
    void GeneratePassword();
    // Ctrl+H and the password box's eye: the password shown, or masked again.
    void TogglePasswordShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowPassword(bool shown);

    std::unique_ptr<Ui::TForm3> ui;
    QAction* m_reveal = nullptr;
    bool m_masked = false;
    QString m_keyNote;
    const UserGrid& m_users;
    userchecks::Mode& m_mode;
};
