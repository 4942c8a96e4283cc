#pragma once

#include <QColor>

class QPalette;

// The colours results and states are shown in, made readable on the palette in use (light, dark or
// high contrast): a text reaches 4.5:1 against its background, keeping its own colour as far as that
// allows.
namespace colours {

// The contrast of two colours, 1 to 21.
double Contrast(const QColor& a, const QColor& b);
// `wanted`, darkened on a light background or lightened on a dark one until it reads at `ratio`.
QColor Readable(const QColor& wanted, const QColor& background, double ratio = 4.5);

// A disabled user's text in the list: the palette's disabled text, as readable as that allows.
QColor DisabledUser(const QPalette& palette);
// What failed, and what worked, said in red and green; what is missing, in amber.
QColor Failure(const QColor& background);
QColor Success(const QColor& background);
QColor Warning(const QColor& background);

} // namespace colours
