#include "Unit2.h"

#include "announcer.h"
#include "colours.h"
#include "controltexts.h"
#include "databasemenu.h"
#include "icons.h"
#include "keys.h"
#include "modal.h"
#include "texttable.h"
#include "ui_Unit2.h"
#include "usersession.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QShowEvent>
#include <QStyle>
#include <QTextLayout>

#include <utility>

namespace {

// A path breaks only at its separators: a zero-width space after each, and hyphens that do not break.
QString Breakable(const QString& text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        out += c == u'-' ? QChar(0x2011) : c;
        if (c == u'/' || c == u'\\')
            out += QChar(0x200B);
    }
    return out;
}

// The lines `text` takes in `width` pixels of `font`, wrapped at word boundaries only.
QStringList Lines(const QFont& font, int width, const QString& text)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// `text` as far as it fits `label`'s box in whole lines; a cut ends in "…". Sets `whole` to whether it
// all fitted.
QString FitToBox(const QLabel& label, const QString& text, bool& whole)
{
    const QFontMetrics metrics(label.font());
    const int width = label.contentsRect().width();
    const int room = std::max(1, label.contentsRect().height() / metrics.lineSpacing());
    QStringList lines = Lines(label.font(), width, Breakable(text));
    whole = lines.size() <= room;
    if (!whole) {
        lines = lines.mid(0, room);
        lines.last() = metrics.elidedText(lines.last() + QStringLiteral(" …"), Qt::ElideRight, width);
    }
    return lines.join(u'\n');
}

} // namespace

TForm2::TForm2(QWidget* parent, const tsys& settings, ConnectionChecker check)
    : FixedDialog(parent), ui(std::make_unique<Ui::TForm2>()), m_settings(settings), m_check(std::move(check))
{
    ui->setupUi(this);
    FinishSetUp(*ui->BitBtn2, *ui->BitBtn3);
    ui->Edit3->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }")); // '*'
    ui->SpeedButton1->setIcon(icons::Browse());
    ui->SpeedButton2->setIcon(icons::Test());
    // Long results wrap inside the label's fixed box, never over the controls below; the tooltip holds
    // them whole.
    ui->Label4->setFixedSize(ui->Label4->size());
    // A result longer than the box is read whole below the buttons, the dialog growing downward for
    // it; the specified controls keep their places.
    m_designed = size();
    m_details = new QLabel(this);
    m_details->setObjectName(QStringLiteral("ResultDetails"));
    m_details->setTextFormat(Qt::PlainText);
    m_details->setWordWrap(true);
    m_details->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_details->hide();
    // The browse and test buttons keep out of the tab order; keys reach them.
    keys::AddShortcut(*this, keys::Browse, [this] { ui->SpeedButton1->click(); });
    keys::AddShortcut(*this, keys::TestConnection, [this] { ui->SpeedButton2->click(); });
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
    connect(ui->SpeedButton2, &QToolButton::clicked, this, &TForm2::SpeedButton2Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TForm2::BitBtn2Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

TForm2::~TForm2() = default;

void TForm2::BitBtn2Click()
{
    // What data.ini could not keep as typed (a pasted line break would start new lines there) is
    // refused here, with the dialog left open.
    const QString problem = settings::CheckValues(ui->Edit1->text(), ui->Edit2->text(), ui->Edit3->text());
    if (!problem.isEmpty()) {
        modal::Message(this, QMessageBox::Warning, problem);
        return;
    }
    accept();
}

tsys TForm2::Values() const
{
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
    ShowResult(QString(), QString());
    if (std::exchange(m_firstStart, false)) // what to choose, in one line
        ShowResult(texts::Text(texts::SettingsFirstStart), QString());
    ui->Edit1->setText(m_settings.DatabaseFile);
    ui->Edit2->setText(m_settings.Login);
    ui->Edit3->setText(m_settings.Password);
    ui->CheckBox1->setChecked(m_settings.ShowPasswords);
    ui->CheckBox2->setChecked(m_settings.HideDisabled);
}

void TForm2::SpeedButton1Click()
{
    // The filter of the file named, Firebird's otherwise.
    const QString typed = ui->Edit1->text();
    const bool interBase = typed.endsWith(QLatin1String(".gdb"), Qt::CaseInsensitive);
    // Where the typed name points, when the user can read that folder; else the home folder (the
    // server's own folder of databases is not the user's to list).
    QString start = settings::BrowseStart(typed);
    const QFileInfo folder(start.isEmpty() || start.endsWith(u'/') ? start : QFileInfo(start).absolutePath());
    if (start.isEmpty() || !folder.isDir() || !folder.isReadable() || !folder.isExecutable())
        start = QDir::homePath() + u'/';
    const modal::OpenFileRequest request{
        start,
        QStringLiteral("*.fdb"),
        {texts::Text(texts::FilterInterBase), texts::Text(texts::FilterFirebird),
         texts::Text(texts::FilterAll)},
        texts::Text(interBase ? texts::FilterInterBase : texts::FilterFirebird),
    };
    // Cancelled, the dialog leaves what was typed (a remote name it cannot show among others).
    if (const std::optional<QString> chosen = modal::OpenFile(this, request))
        ui->Edit1->setText(*chosen);
}

void TForm2::SpeedButton2Click()
{
    // What the test waits for, until it answers, and how to stop it.
    ui->Label4->setPalette(palette());
    const QString waiting = texts::Format(texts::BusyTesting, ui->Edit1->text());
    ShowResult(waiting, waiting);
    // The dialog's buttons wait with it: none of them may close or start anything meanwhile.
    const QList<QAbstractButton*> buttons{ui->SpeedButton1, ui->SpeedButton2, ui->BitBtn2, ui->BitBtn3};
    for (QAbstractButton* button : buttons)
        button->setEnabled(false);
    const UserSession::ConnectionCheck check =
        m_check(ui->Edit1->text(), ui->Edit2->text(), ui->Edit3->text());
    for (QAbstractButton* button : buttons)
        button->setEnabled(true);
    if (check.Stopped) { // a stop is no failure: nothing is known of the connection
        ui->Label4->setPalette(palette());
        ShowResult(texts::Text(texts::TestStopped), QString());
        announce::Say(*this, texts::Text(texts::TestStopped));
        return;
    }
    // (Each colour as readable on the dialog's background as its kind allows.)
    const QColor background = palette().color(QPalette::Window);
    QColor colour = colours::Success(background); // green: connected, and every right is there
    QString text = texts::Text(texts::ConnectionOk);
    if (const std::optional<Failure>& failure =
            check.ConnectionFailure ? check.ConnectionFailure : check.StatementFailure) {
        // The sentence for the kind of failure first, then the engine's own words.
        const Failure& f = *failure;
        colour = colours::Failure(background);
        text = (f.Hint.isEmpty() ? texts::Text(texts::TestFailed) : f.Hint) + u' ' + f.Message;
    } else if (!check.MissingRights.isEmpty()) {
        colour = colours::Warning(background); // amber: connected, but the commands would be refused
        text = texts::Format(texts::TestMissingRights, check.MissingRights.join(QStringLiteral(", ")));
    }
    QPalette palette = ui->Label4->palette();
    palette.setColor(QPalette::WindowText, colour);
    ui->Label4->setPalette(palette);
    ShowResult(text, check.ConnectionFailure || check.StatementFailure || !check.MissingRights.isEmpty()
                         ? text
                         : QString());
    announce::Say(*this, text);
}

void TForm2::SetDatabases(std::function<QList<settings::RecentDatabase>()> list, std::function<int()> open,
                          std::function<void(int)> forget)
{
    m_databases = list;
    m_databaseMenu =
        new DatabaseMenu(texts::Text(texts::MenuDatabases), std::move(list), std::move(open), this);
    connect(m_databaseMenu, &DatabaseMenu::Chosen, this, [this](int i) {
        const QList<settings::RecentDatabase> all = m_databases();
        if (i < 0 || i >= all.size())
            return;
        const settings::RecentDatabase& d = all[i];
        ui->Edit1->setText(d.File);
        ui->Edit2->setText(d.Login);
        ui->Edit3->setText(settings::StillUnopened(d.Password, d.UnopenedPass) ? QString() : d.Password);
    });
    connect(m_databaseMenu, &DatabaseMenu::Forgotten, this, std::move(forget));
    QAction* drop =
        ui->Edit1->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    drop->setObjectName(QStringLiteral("DatabasesButton"));
    drop->setToolTip(texts::Text(texts::MenuDatabases));
    NameButtonsOf(*drop, texts::Text(texts::DatabasesButtonName));
    ui->Edit1->setAccessibleDescription(texts::Text(texts::DatabasesButtonName) + QStringLiteral(": ") +
                                        QKeySequence(Qt::ALT | Qt::Key_Down).toString(QKeySequence::NativeText));
    connect(drop, &QAction::triggered, this, &TForm2::OfferDatabases);
    ui->Edit1->installEventFilter(this);
}

void TForm2::SetLabelEditor(std::function<void(const QString& file, const QString& login)> edit)
{
    QAction* label = ui->Edit1->addAction(icons::Label(), QLineEdit::TrailingPosition);
    label->setObjectName(QStringLiteral("DatabaseLabelButton"));
    label->setToolTip(
        texts::Format(texts::LabelButtonTip, keys::DatabaseLabel.toString(QKeySequence::NativeText)));
    NameButtonsOf(*label, label->toolTip());
    const auto run = [this, edit] { edit(ui->Edit1->text(), ui->Edit2->text()); };
    connect(label, &QAction::triggered, this, run);
    keys::AddShortcut(*this, keys::DatabaseLabel, run);
}

void TForm2::OfferDatabases()
{
    if (m_databaseMenu && m_databases && !m_databases().isEmpty())
        m_databaseMenu->popup(ui->Edit1->mapToGlobal(QPoint(0, ui->Edit1->height())));
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->Edit1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier)) {
            OfferDatabases();
            return true;
        }
    }
    return FixedDialog::eventFilter(watched, event);
}

void TForm2::ShowFirstStartHint()
{
    m_firstStart = true;
}

void TForm2::ShowResult(const QString& text, const QString& tip)
{
    bool whole = true;
    ui->Label4->setText(FitToBox(*ui->Label4, text, whole));
    ui->Label4->setToolTip(tip);
    m_details->setPalette(ui->Label4->palette());
    const int width = m_designed.width() - 6;
    if (whole) {
        m_details->clear();
        m_details->hide();
        setFixedSize(m_designed);
        return;
    }
    const QString shown = Breakable(text);
    m_details->setText(shown);
    const int height = m_details->heightForWidth(width);
    m_details->setGeometry(3, m_designed.height(), width, height);
    m_details->show();
    setFixedSize(m_designed.width(), m_designed.height() + height + 4);
}
