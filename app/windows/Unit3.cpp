#include "Unit3.h"

#include "controltexts.h"
#include "errors.h"
#include "icons.h"
#include "keys.h"
#include "modal.h"
#include "passwordgen.h"
#include "texttable.h"
#include "ui_Unit3.h"
#include "usergrid.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace {

// A button whose text is wrapped over as many lines as it needs: a value another administrator
// stored is offered whole, however long, in a dialog of the designed width.
class WrappingButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    int HeightFor(int width) const
    {
        const QRect room(0, 0, width - 2 * Margin, 10000);
        return fontMetrics().boundingRect(room, Qt::TextWordWrap, text()).height() + 2 * Margin;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        painter.drawItemText(rect().adjusted(Margin, Margin, -Margin, -Margin),
                             Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(), text(),
                             QPalette::ButtonText);
    }

private:
    static constexpr int Margin = 4;
};

} // namespace

TForm3::TForm3(QWidget* parent, const UserGrid& users, userchecks::Mode& mode)
    : FixedDialog(parent), ui(std::make_unique<Ui::TForm3>()), m_users(users), m_mode(mode)
{
    ui->setupUi(this);
    FinishSetUp(*ui->BitBtn1, *ui->BitBtn2);
    m_designed = size();
    keys::AddShortcut(*this, keys::GeneratePassword, [this] { GeneratePassword(); });
    keys::AddShortcut(*this, keys::RevealPassword, [this] { TogglePasswordShown(); });
    // The generator and the eye, in the box, each with its key in the tooltip.
    QAction* generate = ui->Edit3->addAction(icons::Generate(), QLineEdit::TrailingPosition);
    generate->setObjectName(QStringLiteral("GenerateButton"));
    generate->setToolTip(
        texts::Format(texts::GeneratePasswordTip, keys::GeneratePassword.toString(QKeySequence::NativeText)));
    NameButtonsOf(*generate, generate->toolTip());
    connect(generate, &QAction::triggered, this, &TForm3::GeneratePassword);
    m_reveal = ui->Edit3->addAction(icons::Reveal(), QLineEdit::TrailingPosition);
    m_reveal->setObjectName(QStringLiteral("RevealButton"));
    NameButtonsOf(*m_reveal, texts::Format(texts::RevealPassword, keys::RevealPassword.toString(QKeySequence::NativeText)));
    connect(m_reveal, &QAction::triggered, this, &TForm3::TogglePasswordShown);
    ui->Edit3->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->Edit3, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The box's own menu, and the generator at its end.
        QMenu* menu = ui->Edit3->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setObjectName(QStringLiteral("PasswordMenu"));
        menu->addSeparator();
        QAction* generate = menu->addAction(texts::Text(texts::GeneratePassword));
        keys::ShowKey(*generate, keys::GeneratePassword.toString(QKeySequence::NativeText));
        connect(generate, &QAction::triggered, this, &TForm3::GeneratePassword);
        menu->popup(ui->Edit3->mapToGlobal(at));
    });
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TForm3::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because deleting the Ui::TForm3 behind the pointer needs its full type, which
// ui_Unit3.h brings in.
TForm3::~TForm3() = default;

void TForm3::showEvent(QShowEvent* event)
{
    FixedDialog::showEvent(event);
    if (event->spontaneous()) // restored by the window manager: leave it as it was
        return;
    // Each box says how much its column holds (as far as the last load told). Longer text is kept whole,
    // never cut unseen, and refused by the check when saved.
    const struct
    {
        QLineEdit* edit;
        int column;
    } limits[] = {
        {ui->Edit1, UserGrid::ShortName}, {ui->Edit2, UserGrid::FullName}, {ui->Edit3, UserGrid::Key}};
    for (const auto& l : limits) {
        const int capacity = m_users.Capacity(l.column);
        QStringList tip;
        if (capacity > 0)
            tip << texts::LengthTipFor(capacity);
        if (l.edit == ui->Edit3 && !m_keyNote.isEmpty())
            tip << m_keyNote;
        l.edit->setToolTip(tip.join(u'\n'));
    }
    // (What accessibility clients are told of the masked box.)
    ui->Edit3->SetCapacity(m_users.Capacity(UserGrid::Key));
    ShowPassword(!m_masked); // masked again at each showing
    ui->Edit1->setFocus(Qt::OtherFocusReason);
}

// Unmasked, the key is plain text and the eye is hidden; the reveal shortcut still arrives, but
// TogglePasswordShown then ignores it.
void TForm3::SetPasswordMasked(bool masked)
{
    m_masked = masked;
    m_reveal->setVisible(masked);
    ShowPassword(!masked);
}

// The note reaches the tooltip at the next showing, when showEvent builds it, so it has to be set
// before the dialog is shown. An empty key removes it.
void TForm3::SetStoredKeyNote(const QString& storedKey)
{
    m_keyNote = storedKey.isEmpty() ? QString() : texts::Format(texts::KeyWithBlanks, storedKey);
}

void TForm3::TogglePasswordShown()
{
    if (m_masked)
        ShowPassword(ui->Edit3->echoMode() != QLineEdit::Normal);
}

void TForm3::ShowPassword(bool shown)
{
    ui->Edit3->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    const QString key = keys::RevealPassword.toString(QKeySequence::NativeText);
    m_reveal->setToolTip(texts::Format(shown ? texts::HidePassword : texts::RevealPassword, key));
    NameButtonsOf(*m_reveal, m_reveal->toolTip());
}

void TForm3::SetInput(const UserInput& input)
{
    ui->Edit1->setText(input.ShortName);
    ui->Edit2->setText(input.FullName);
    // The key goes in while the box masks it (whatever the last showing left), so that no accessibility
    // client receives it; the box is then as it was.
    ShowPassword(false);
    ui->Edit3->setText(input.Key);
    ShowPassword(!m_masked);
    ui->CheckBox1->setChecked(input.Disabled);
}

UserInput TForm3::Input() const
{
    // The order must follow the fields of UserInput: three of the values are texts, and a swap of
    // two would still compile.
    return {ui->Edit1->text(), ui->Edit2->text(), ui->Edit3->text(), ui->CheckBox1->isChecked()};
}

bool TForm3::ValidateInput()
{
    const QString message = userchecks::Validate(Input(), m_users, m_mode);
    if (message.isEmpty())
        return true;
    modal::ShowMessage(this, message);
    return false;
}

// Each round draws up to 8 new candidates and asks about them in one call, so at most 64 are
// tried. If only 10 keys were possible, the first round would ask about 8, the second about the 2
// left, and the third would find nothing new and stop.
void TForm3::GeneratePassword()
{
    // A few candidates that the list allows, asked of the server at once; the first it does not know.
    // Candidates are not drawn twice, so that a short key column is gone through whole.
    constexpr int candidates = 8, rounds = 8, draws = 1000;
    QString password;
    QSet<QString> tried;
    try {
        for (int round = 0; round < rounds && password.isEmpty(); ++round) {
            QStringList drawn;
            for (int i = 0; i < draws && drawn.size() < candidates; ++i)
                if (QString p = passwordgen::GenerateFor(m_users); !tried.contains(p)) {
                    tried.insert(p);
                    drawn << p;
                }
            if (drawn.isEmpty())
                break;
            // Without a checker nothing counts as taken; a checker that returns no list also lets
            // the first candidate through.
            const std::optional<QStringList> taken = m_keyChecker ? m_keyChecker(drawn) : QStringList();
            for (const QString& p : drawn)
                if (!taken || !taken->contains(p)) {
                    password = p;
                    break;
                }
        }
        // Thrown inside the try so that running out is told in the same box as a failed check; the
        // key box keeps its text either way.
        if (password.isEmpty())
            throw std::runtime_error(
                texts::Format(texts::PasswordsExhausted,
                              QString::number(passwordgen::LengthFor(m_users.Capacity(UserGrid::Key))))
                    .toStdString());
        ui->Edit3->setText(password);
    } catch (const std::exception& e) {
        modal::Message(this, QMessageBox::Critical, ErrorBoxText(e));
        return;
    }
    ShowPassword(true); // to be read and copied
    // Selected whole, the key can be copied at once; a line edit copies only in normal echo mode,
    // hence the reveal first.
    ui->Edit3->setFocus(Qt::ShortcutFocusReason);
    ui->Edit3->selectAll();
}

QLineEdit* TForm3::EditOf(userchecks::Conflict::Field field) const
{
    return field == userchecks::Conflict::ShortName ? ui->Edit1 : ui->Edit2;
}

void TForm3::SetConflicts(const QList<userchecks::Conflict>& conflicts)
{
    qDeleteAll(m_conflictButtons);
    m_conflictButtons.clear();
    if (conflicts.isEmpty()) {
        if (m_conflictNote)
            m_conflictNote->hide();
        setFixedSize(m_designed);
        return;
    }
    if (!m_conflictNote) {
        m_conflictNote = new QLabel(this);
        m_conflictNote->setObjectName(QStringLiteral("ConflictNote"));
        m_conflictNote->setWordWrap(true);
        m_conflictNote->setText(texts::Text(texts::ConflictNote));
    }
    // Below the dialog's own controls, which keep their places; the dialog grows downward.
    const int width = m_designed.width() - 4;
    int y = m_designed.height();
    m_conflictNote->setGeometry(2, y, width, m_conflictNote->heightForWidth(width));
    m_conflictNote->show();
    y += m_conflictNote->height() + 2;
    QWidget* previous = ui->BitBtn2;
    for (const userchecks::Conflict& c : conflicts) {
        const texts::Id label =
            c.Which == userchecks::Conflict::ShortName ? texts::UserShortNameLabel : texts::UserFullNameLabel;
        auto* button = new WrappingButton(this);
        button->setObjectName(c.Which == userchecks::Conflict::ShortName ? QStringLiteral("TakeShortName")
                                                                         : QStringLiteral("TakeFullName"));
        button->setAutoDefault(false);
        // As high as the longer of its two texts needs, so that it does not jump when pressed.
        int height = 23;
        for (const QString& text : {texts::Compose(texts::ConflictTake, {texts::Text(label), c.Now}),
                                    texts::Compose(texts::ConflictKeep, {texts::Text(label), c.Typed})}) {
            button->setText(text);
            height = std::max(height, button->HeightFor(width));
        }
        button->setGeometry(2, y, width, height);
        y += height + 2;
        const auto show = [this, button, c, label] {
            const bool typedShown = EditOf(c.Which)->text() != c.Now;
            button->setText(typedShown ? texts::Compose(texts::ConflictTake, {texts::Text(label), c.Now})
                                       : texts::Compose(texts::ConflictKeep, {texts::Text(label), c.Typed}));
        };
        connect(button, &QPushButton::clicked, this, [this, c, show] {
            QLineEdit* edit = EditOf(c.Which);
            edit->setText(edit->text() == c.Now ? c.Typed : c.Now);
            show();
        });
        connect(EditOf(c.Which), &QLineEdit::textChanged, button, show);
        show();
        button->show();
        setTabOrder(previous, button);
        previous = button;
        m_conflictButtons << button;
    }
    setFixedSize(m_designed.width(), y + 2);
}

void TForm3::BitBtn1Click()
{
    if (ValidateInput()) {
        // Set only after the check, which depends on the mode the dialog was opened in, and before
        // accept() so that it is in place when the dialog finishes. A refused input leaves both
        // the mode and the dialog as they were.
        m_mode = userchecks::Confirmed;
        accept();
    }
}
