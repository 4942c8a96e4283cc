#pragma once

#include <QString>

class QWidget;

// Says a result to screen readers, once, without moving the keyboard focus: a notification in the
// window that they speak as it shows (the way desktop notifications are heard). What is said stays in
// the control that shows it too (a status panel, a label); this only makes it heard.
namespace announce {

void Say(QWidget& anyInWindow, const QString& text);

} // namespace announce
