#include "controltexts.h"

#include "keys.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>

const std::vector<ControlText>& ControlTexts()
{
    using namespace texts;
    static const std::vector<ControlText> table = {
        {"TForm1", "", "windowTitle", AppTitle},
        {"TForm1", "SpeedButton4", "accessibleName", SettingsButtonName},
        {"TForm1", "SpeedButton1", "accessibleName", MainAddName},
        {"TForm1", "SpeedButton2", "accessibleName", MainEditName},
        {"TForm1", "SpeedButton3", "accessibleName", MainDeleteName},
        {"TForm1", "StringGrid1", "accessibleName", UsersTableName},
        {"TForm2", "", "windowTitle", SettingsTitle},
        {"TForm2", "Label1", "text", SettingsDatabaseLabel},
        {"TForm2", "SpeedButton1", "toolTip", SettingsBrowseTip},
        {"TForm2", "SpeedButton1", "accessibleName", SettingsBrowseTip},
        {"TForm2", "Label2", "text", SettingsLoginLabel},
        {"TForm2", "Label3", "text", SettingsPasswordLabel},
        {"TForm2", "SpeedButton2", "text", SettingsTestButton},
        {"TForm2", "SpeedButton2", "toolTip", SettingsTestTip},
        {"TForm2", "CheckBox1", "text", SettingsShowPasswords},
        {"TForm2", "CheckBox2", "text", SettingsHideDisabled},
        {"TForm2", "BitBtn2", "text", SettingsSave},
        {"TForm2", "BitBtn3", "text", SettingsCancel},
        {"TForm3", "Label1", "text", UserShortNameLabel},
        {"TForm3", "Label2", "text", UserFullNameLabel},
        {"TForm3", "Label3", "text", UserPasswordLabel},
        {"TForm3", "CheckBox1", "text", UserDisable},
        {"TForm3", "BitBtn1", "text", UserSave},
        {"TForm3", "BitBtn2", "text", UserCancel},
    };
    return table;
}

namespace {

// The labels that name a box: the box is the label's buddy (so a screen reader names the box by the
// label, and Alt with the underlined letter goes to it), the letter at `Letter` of the label's text.
struct LabelBuddy
{
    const char* Window;
    const char* Label;
    const char* Box;
    int Letter;
};
const LabelBuddy Buddies[] = {
    {"TForm2", "Label1", "Edit1", 0}, // База
    {"TForm2", "Label2", "Edit2", 0}, // Логин
    {"TForm2", "Label3", "Edit3", 0}, // Пароль
    {"TForm3", "Label1", "Edit1", 0}, // Короткое имя
    {"TForm3", "Label2", "Edit2", 2}, // Полное имя: л
    {"TForm3", "Label3", "Edit3", 0}, // Пароль
};

// The controls that take no Tab stop say which key reaches them.
struct KeyNote
{
    const char* Window;
    const char* Control;
    QKeySequence Key;
};

} // namespace

void ApplyTexts(QWidget& window)
{
    for (const ControlText& c : ControlTexts()) {
        if (window.objectName() != QLatin1String(c.Window))
            continue;
        QObject* target = *c.Control ? window.findChild<QObject*>(QLatin1String(c.Control)) : &window;
        if (target)
            target->setProperty(c.Property, texts::Text(c.Text));
    }
    for (const LabelBuddy& b : Buddies) {
        if (window.objectName() != QLatin1String(b.Window))
            continue;
        auto* label = window.findChild<QLabel*>(QLatin1String(b.Label));
        auto* box = window.findChild<QWidget*>(QLatin1String(b.Box));
        if (!label || !box)
            continue;
        QString text = label->text();
        if (!text.contains(u'&'))
            text.insert(b.Letter, u'&');
        label->setText(text);
        label->setBuddy(box);
    }
    static const KeyNote notes[] = {
        {"TForm1", "SpeedButton1", QKeySequence(Qt::Key_Insert)},
        {"TForm1", "SpeedButton2", QKeySequence(Qt::Key_Return)},
        {"TForm1", "SpeedButton3", QKeySequence(Qt::Key_Delete)},
        {"TForm1", "SpeedButton4", keys::Settings},
        {"TForm2", "SpeedButton1", keys::Browse},
        {"TForm2", "SpeedButton2", keys::TestConnection},
    };
    for (const KeyNote& n : notes)
        if (window.objectName() == QLatin1String(n.Window))
            if (auto* control = window.findChild<QWidget*>(QLatin1String(n.Control)))
                control->setAccessibleDescription(n.Key.toString(QKeySequence::NativeText));
}

void NameButtonsOf(QAction& action, const QString& name)
{
    for (QObject* shown : action.associatedObjects())
        if (auto* button = qobject_cast<QAbstractButton*>(shown))
            button->setAccessibleName(name);
}

void NameClearButtonOf(QLineEdit& box)
{
    box.setClearButtonEnabled(true);
    if (auto* clear = box.findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
        NameButtonsOf(*clear, texts::Text(texts::FindClear));
}
