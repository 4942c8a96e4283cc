/*
 * Shows a small form for a database's name, colour and working flag. SetLabel fills the fields and
 * Label reads them back; neither stores anything. The save button goes through Save, which calls
 * accept() only once the name has passed its check, while cancel rejects at once. The colour is
 * held as the box's row number, so both directions go through Colours() and depend on its order.
 */
#include "databaselabeldialog.h"

#include "modal.h"
#include "texttable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The position in this list is the box's row number. The constructor's names must follow the same
// order, and the first entry is the one for no colour.
const QStringList& DatabaseLabelDialog::Colours()
{
    static const QStringList colours{QString(),
                                     QStringLiteral("#c62828"),
                                     QStringLiteral("#ef6c00"),
                                     QStringLiteral("#f9a825"),
                                     QStringLiteral("#2e7d32"),
                                     QStringLiteral("#1565c0"),
                                     QStringLiteral("#6a1b9a")};
    return colours;
}

DatabaseLabelDialog::DatabaseLabelDialog(QWidget* parent)
    : QDialog(parent), m_name(new QLineEdit(this)), m_colour(new QComboBox(this)),
      m_working(new QCheckBox(this))
{
    setObjectName(QStringLiteral("DatabaseLabelDialog"));
    setWindowTitle(texts::Text(texts::LabelTitle));
    m_name->setObjectName(QStringLiteral("DatabaseName"));
    m_name->setMaxLength(100);
    m_colour->setObjectName(QStringLiteral("DatabaseColour"));
    // One name for each entry of Colours(), at the same position. A colour added there without a
    // name here would make the loop below read past this array.
    const texts::Id names[] = {texts::ColourNone,   texts::ColourRed,   texts::ColourOrange,
                               texts::ColourYellow, texts::ColourGreen, texts::ColourBlue,
                               texts::ColourViolet};
    for (int i = 0; i < Colours().size(); ++i) {
        QPixmap swatch(12, 12);
        swatch.fill(Colours()[i].isEmpty() ? QColor(Qt::transparent) : QColor(Colours()[i]));
        m_colour->addItem(QIcon(swatch), texts::Text(names[i]));
    }
    m_working->setObjectName(QStringLiteral("DatabaseWorking"));
    m_working->setText(texts::Text(texts::LabelWorking));
    auto* nameLabel = new QLabel(texts::Text(texts::LabelName), this);
    nameLabel->setBuddy(m_name);
    auto* colourLabel = new QLabel(texts::Text(texts::LabelColour), this);
    colourLabel->setBuddy(m_colour);
    auto* save = new QPushButton(texts::Text(texts::UserSave), this);
    save->setObjectName(QStringLiteral("SaveLabel"));
    auto* cancel = new QPushButton(texts::Text(texts::UserCancel), this);
    cancel->setObjectName(QStringLiteral("CancelLabel"));
    // A focused auto-default button takes Enter for itself, so Enter on Cancel would press Cancel.
    for (QPushButton* b : {save, cancel})
        b->setAutoDefault(false);
    save->setDefault(true); // Enter saves, from any field
    auto* form = new QFormLayout;
    form->addRow(nameLabel, m_name);
    form->addRow(colourLabel, m_colour);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_working);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &DatabaseLabelDialog::Save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void DatabaseLabelDialog::SetLabel(const settings::DatabaseLabel& label)
{
    m_name->setText(label.Name);
    // A stored colour that is not offered gives -1, which becomes row 0. Label() then returns no
    // colour and not the unknown string.
    m_colour->setCurrentIndex(std::max<qsizetype>(0, Colours().indexOf(label.Colour)));
    m_working->setChecked(label.Working);
}

settings::DatabaseLabel DatabaseLabelDialog::Label() const
{
    return {m_name->text().trimmed(), Colours().value(m_colour->currentIndex()), m_working->isChecked()};
}

// Checks the text as typed, before Label() trims it, so a tab at the end of the name is refused
// too. A refusal leaves the dialog open with its fields as they were; an empty name passes.
void DatabaseLabelDialog::Save()
{
    // data.ini keeps the name on one line, as typed.
    for (const QChar c : m_name->text())
        if (c.unicode() < 32 || c.unicode() == 127) {
            modal::Message(
                this, QMessageBox::Warning,
                texts::Format(texts::SettingsControlCharacter, texts::FieldName(texts::LabelName)));
            return;
        }
    accept();
}
