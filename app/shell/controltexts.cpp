/*
 * Ties texts to the properties of named controls in one table, and writes the rows that belong to
 * a window onto it. Matching goes by object name at run time, so a control renamed elsewhere keeps
 * whatever text it had, with no error.
 */
#include "controltexts.h"

#include <QVariant>
#include <QWidget>

const std::vector<ControlText>& ControlTexts()
{
    using namespace texts;
    static const std::vector<ControlText> table = {
        {"TForm1", "", "windowTitle", AppTitle},
        {"TForm1", "SpeedButton4", "accessibleName", SettingsButtonName},
        {"TForm2", "", "windowTitle", SettingsTitle},
        {"TForm2", "Label1", "text", SettingsDatabaseLabel},
        {"TForm2", "SpeedButton1", "toolTip", SettingsBrowseTip},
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

void ApplyTexts(QWidget& window)
{
    for (const ControlText& c : ControlTexts()) {
        if (window.objectName() != QLatin1String(c.Window))
            continue;
        // The search goes through all descendants, so a control may sit inside a nested container;
        // one that isn't found is skipped.
        QObject* target = *c.Control ? window.findChild<QObject*>(QLatin1String(c.Control)) : &window;
        // The property is set by name: a misspelt one becomes a dynamic property that nothing
        // displays.
        if (target)
            target->setProperty(c.Property, texts::Text(c.Text));
    }
}
