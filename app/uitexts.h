#pragma once

#include "texts.h"

#include <vector>

class QWidget;

// Which table text each control of the three windows shows, and through which property.
struct ControlText
{
    const char* window;   // the window's object name
    const char* control;  // a child's object name; empty for the window itself
    const char* property; // "text", "toolTip", "windowTitle" or "accessibleName"
    texts::Id text;
};
const std::vector<ControlText>& ControlTexts();

// Puts the table's texts on `window` and its controls.
void ApplyTexts(QWidget& window);
