#include "Unit2.h"

#include "Unit1.h"
#include "icons.h"
#include "ui_Unit2.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

std::function<QString(const OpenDialogRequest&)>& OpenDialogHandler()
{
    static std::function<QString(const OpenDialogRequest&)> handler;
    return handler;
}

QString RunOpenDialog(QWidget* parent, const OpenDialogRequest& request)
{
    if (OpenDialogHandler())
        return OpenDialogHandler()(request);
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(request.DefaultExt.mid(request.DefaultExt.lastIndexOf(u'.') + 1));
    dialog.setNameFilters(request.Filters);
    dialog.selectNameFilter(request.Filters.value(1));
    const QFileInfo start(request.FileName);
    if (!request.FileName.isEmpty() && start.isDir())
        dialog.setDirectory(request.FileName);
    else if (!request.FileName.isEmpty()) {
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    }
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        return dialog.selectedFiles().constFirst();
    return request.FileName;
}

} // namespace

TForm2::TForm2(TForm1& form1) : FixedDialog(&form1), ui(std::make_unique<Ui::TForm2>()), m_form1(form1)
{
    ui->setupUi(this);
    setFont(form1.font());
    setFixedSize(size());
    ui->SpeedButton1->setIcon(icons::Browse());
    ui->SpeedButton2->setIcon(icons::Test());
    ui->BitBtn2->setIcon(icons::Save());
    ui->BitBtn3->setIcon(icons::Cancel());
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
    connect(ui->SpeedButton2, &QToolButton::clicked, this, &TForm2::SpeedButton2Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

TForm2::~TForm2() = default;

void TForm2::SetOpenDialogHandler(std::function<QString(const OpenDialogRequest&)> handler)
{
    OpenDialogHandler() = std::move(handler);
}

void TForm2::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TForm2::FormShow()
{
    ui->Label4->clear();
    ui->Label4->setToolTip(QString());
    const tsys& s = *m_form1.Settings;
    ui->Edit1->setText(s.DatabaseFile);
    ui->Edit2->setText(s.Login);
    ui->Edit3->setText(s.Password);
    ui->CheckBox1->setChecked(s.ShowPasswords);
    ui->CheckBox2->setChecked(s.HideDisabled);
}

QString TForm2::BrowseStart(const QString& path)
{
    if (path.isEmpty())
        return {};
    if (QFileInfo(path).isFile()) // QFileInfo follows links
        return path;
    const qsizetype cut = path.lastIndexOf(u'/');
    if (cut >= 0) {
        const QString folder = path.left(cut + 1);
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return {};
}

void TForm2::SpeedButton1Click()
{
    const OpenDialogRequest request{
        BrowseStart(ui->Edit1->text()),
        QStringLiteral("*.fdb"),
        {QStringLiteral("InterBase database (*.gdb)"), QStringLiteral("FireBird database (*.fdb)"),
         QStringLiteral("Все файлы (*.*)")},
    };
    ui->Edit1->setText(RunOpenDialog(this, request));
}

void TForm2::SpeedButton2Click()
{
    QPalette palette = ui->Label4->palette();
    try {
        OpenConnection(m_form1.IBDatabase1, ui->Edit1->text(), ui->Edit2->text(), ui->Edit3->text());
        m_form1.IBDatabase1.Disconnect();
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
