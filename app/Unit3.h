#pragma once

#include "fixeddialog.h"
#include "userchecks.h"

#include <memory>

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

    bool ValidateInput();

public slots:
    void BitBtn1Click();
    // Ctrl+G and the password box's menu: a new password, shown once and selected to be copied.
    void GeneratePassword();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TForm3> ui;
    const UserGrid& m_users;
    userchecks::Mode& m_mode;
};
