/*
 * Lets the user edit the connection and list settings and try the connection before saving. Each
 * time the program shows the dialog, its fields are filled afresh from the settings record, which
 * is held by const reference and not written here. The edits leave only through Values(), a
 * changed copy of that record, so a cancelled dialog alters nothing. The connection test works on
 * the text in the fields, not on the record.
 */
#include "Unit2.h"

#include "connection.h"
#include "icons.h"
#include "modal.h"
#include "ui_Unit2.h"

#include <QShowEvent>

TForm2::TForm2(QWidget* parent, const tsys& settings, Database& db)
    : FixedDialog(parent), ui(std::make_unique<Ui::TForm2>()), m_settings(settings), m_db(db)
{
    ui->setupUi(this);
    if (parent)
        setFont(parent->font());
    setFixedSize(size());
    ui->Edit3->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }")); // '*'
    ui->SpeedButton1->setIcon(icons::Browse());
    ui->SpeedButton2->setIcon(icons::Test());
    ui->BitBtn2->setIcon(icons::Save());
    ui->BitBtn3->setIcon(icons::Cancel());
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
    connect(ui->SpeedButton2, &QToolButton::clicked, this, &TForm2::SpeedButton2Click);
    // Accepting neither runs the connection test nor checks the fields, so Values() may hold
    // settings that were not tried.
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

// Defaulted here, where ui_Unit2.h makes Ui::TForm2 complete: unique_ptr needs the full type to
// delete it.
TForm2::~TForm2() = default;

tsys TForm2::Values() const
{
    // Starting from a copy keeps whatever the record holds that has no field here.
    tsys values = m_settings;
    values.DatabaseFile = ui->Edit1->text();
    values.Login = ui->Edit2->text();
    values.Password = ui->Edit3->text();
    values.ShowPasswords = ui->CheckBox1->isChecked();
    values.HideDisabled = ui->CheckBox2->isChecked();
    return values;
}

void TForm2::showEvent(QShowEvent* event)
{
    // Only when the program shows it: a window manager restoring it from minimised must not wipe
    // what was typed.
    if (!event->spontaneous()) {
        FormShow();
        ui->Edit1->setFocus(Qt::OtherFocusReason);
    }
    QDialog::showEvent(event);
}

void TForm2::FormShow()
{
    // Otherwise the result of a test from an earlier showing would stand beside the refilled
    // fields.
    ui->Label4->clear();
    ui->Label4->setToolTip(QString());
    ui->Edit1->setText(m_settings.DatabaseFile);
    ui->Edit2->setText(m_settings.Login);
    ui->Edit3->setText(m_settings.Password);
    ui->CheckBox1->setChecked(m_settings.ShowPasswords);
    ui->CheckBox2->setChecked(m_settings.HideDisabled);
}

void TForm2::SpeedButton1Click()
{
    const modal::OpenFileRequest request{
        settings::BrowseStart(ui->Edit1->text()),
        QStringLiteral("*.fdb"),
        {QStringLiteral("InterBase database (*.gdb)"), QStringLiteral("FireBird database (*.fdb)"),
         QStringLiteral("Все файлы (*.*)")},
    };
    ui->Edit1->setText(modal::OpenFile(this, request));
}

void TForm2::SpeedButton2Click()
{
    QPalette palette = ui->Label4->palette();
    try {
        // Failure arrives as an exception, so reaching the next line is the success; only the
        // outcome is wanted, hence the immediate disconnect.
        OpenConnection(m_db, ui->Edit1->text(), ui->Edit2->text(), ui->Edit3->text());
        m_db.Disconnect();
        palette.setColor(QPalette::WindowText, QColor(0, 128, 0));
        ui->Label4->setPalette(palette);
        ui->Label4->setText(QStringLiteral("Все Ок!"));
        ui->Label4->setToolTip(QString());
    } catch (const std::exception& e) {
        palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
        ui->Label4->setPalette(palette);
        ui->Label4->setText(ErrorMessage(e));
        ui->Label4->setToolTip(ErrorMessage(e));
    }
}
