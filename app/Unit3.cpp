/*
 * Checks the text fields of the user dialog against the main window's user list and current mode,
 * and accepts the dialog only when the check returns no message.
 */
#include "Unit3.h"

#include "Unit1.h"
#include "icons.h"
#include "messagebox.h"
#include "ui_Unit3.h"
#include "userchecks.h"

TForm3::TForm3(TForm1& form1) : FixedDialog(&form1), ui(std::make_unique<Ui::TForm3>()), m_form1(form1)
{
    ui->setupUi(this);
    setFont(form1.font());
    setFixedSize(size());
    ui->BitBtn1->setIcon(icons::Save());
    ui->BitBtn2->setIcon(icons::Cancel());
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TForm3::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TForm3::~TForm3() = default;

bool TForm3::ValidateInput()
{
    const QString message = userchecks::Validate({ui->Edit1->text(), ui->Edit2->text(), ui->Edit3->text()},
                                                 m_form1.Users, m_form1.Tag);
    if (message.isEmpty())
        return true;
    ui::ShowMessage(this, message);
    return false;
}

void TForm3::BitBtn1Click()
{
    if (ValidateInput()) {
        // Set after validation, which still needs the mode being overwritten, and before accept()
        // closes the dialog, so that Tag tells a save from a cancel.
        m_form1.Tag = userchecks::Confirmed;
        accept();
    }
}
