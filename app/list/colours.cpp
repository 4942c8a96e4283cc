/*
 * Measures contrast by relative luminance and moves a colour towards black or white until it can
 * be read on its background. The named colours are starting points passed through Readable().
 */
#include "colours.h"

#include <QPalette>

#include <cmath>

namespace colours {
namespace {

double Luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter: white and
    // black give 1.05 / 0.05 = 21, equal colours 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// At the limit of 0.18 black gives 0.23 / 0.05 = 4.6 and white 1.05 / 0.23 = 4.57, so the default
// ratio can be reached on any background.
QColor Readable(const QColor& wanted, const QColor& background, double ratio)
{
    // Towards black on a light background, towards white on a dark one, a step at a time.
    const QColor end = Luminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    for (int step = 0; step <= 50; ++step) {
        const double t = step / 50.0;
        const QColor c = QColor::fromRgbF(float(wanted.redF() + (end.redF() - wanted.redF()) * t),
                                          float(wanted.greenF() + (end.greenF() - wanted.greenF()) * t),
                                          float(wanted.blueF() + (end.blueF() - wanted.blueF()) * t));
        if (Contrast(c, background) >= ratio)
            return c;
    }
    return end;
}

QColor DisabledUser(const QPalette& palette)
{
    return Readable(palette.color(QPalette::Disabled, QPalette::Text), palette.color(QPalette::Active, QPalette::Base));
}

QColor Failure(const QColor& background)
{
    return Readable(QColor(255, 0, 0), background);
}

QColor Success(const QColor& background)
{
    return Readable(QColor(0, 128, 0), background);
}

QColor Warning(const QColor& background)
{
    return Readable(QColor(176, 96, 0), background);
}

} // namespace colours
