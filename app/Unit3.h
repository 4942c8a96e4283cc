#pragma once

#include "fixeddialog.h"

#include <memory>

class TForm1;

namespace Ui {
class TForm3;
}

// The user dialog: short name, full name, password and the disable box. It checks its fields and
// reports acceptance through the main window's Tag; it never touches the database.
class TForm3 : public FixedDialog
{
    Q_OBJECT
public:
    explicit TForm3(TForm1& form1);
    ~TForm3() override;

    std::unique_ptr<Ui::TForm3> ui;

    bool ValidateInput();

public slots:
    void BitBtn1Click();

private:
    TForm1& m_form1;
};
