#pragma once

#include "texttable.h"

#include <vector>

class QAction;
class QLineEdit;
class QString;
class QWidget;

// Which table text each control of the three windows shows, and through which property.
struct ControlText
{
    const char* Window;   // the window's object name
    const char* Control;  // a child's object name; empty for the window itself
    const char* Property; // "text", "toolTip", "windowTitle" or "accessibleName"
    texts::Id Text;
};
const std::vector<ControlText>& ControlTexts();

// Puts the table's texts on `window` and its controls.
void ApplyTexts(QWidget& window);

// Names for screen readers the buttons that show `action` (an icon in a box has no text of its own).
void NameButtonsOf(QAction& action, const QString& name);
// A find box's clear button (Qt's, shown while the box holds text), named for screen readers.
void NameClearButtonOf(QLineEdit& box);
