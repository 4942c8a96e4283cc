#include "icons.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <functional>

namespace icons {
namespace {

using Painter = std::function<void(QPainter&, const QColor& main, const QColor& accent)>;

// All coordinates in the painting lambdas are pixels of this 16 by 16 square, with y growing
// downwards; what falls outside is cut off.
QPixmap Draw(const Painter& paint, const QColor& main, const QColor& accent)
{
    QPixmap pm(16, 16);
    // A new pixmap's contents are undefined, so it has to be cleared before anything is painted
    // over it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, main, accent);
    return pm;
}

// The relative luminance of a colour (sRGB), as contrast is reckoned.
double Luminance(const QColor& c)
{
    const auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// An icon's drawing in its designed colour where that reads on the palette's buttons (3:1, as a
// control's graphics must), else in the buttons' text colour (a dark or high-contrast palette).
QColor OnButtons(const QColor& designed)
{
    const QPalette palette = QGuiApplication::palette();
    const double a = Luminance(designed), b = Luminance(palette.color(QPalette::Button));
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05) >= 3.0 ? designed
                                                                    : palette.color(QPalette::ButtonText);
}

QIcon Make(const Painter& paint, const QColor& main, const QColor& accent)
{
    QIcon icon;
    icon.addPixmap(Draw(paint, OnButtons(main), accent), QIcon::Normal);
    icon.addPixmap(Draw(paint, QColor(160, 160, 160), QColor(200, 200, 200)), QIcon::Disabled);
    return icon;
}

// Draws a head and shoulders at the left, leaving the right side for a sign. It also leaves the
// painter with no pen and its brush set to the given colour, which its callers build on.
void Person(QPainter& p, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(3, 1, 6, 6));
    p.drawRoundedRect(QRectF(1, 8, 10, 7), 3, 3);
}

} // namespace

QIcon Program()
{
    QIcon icon;
    for (const QFileInfo& file : QDir(QStringLiteral(":/icons/program")).entryInfoList(QDir::Files))
        icon.addFile(file.filePath());
    return icon;
}

QIcon Add()
{
    return Make(
        [](QPainter& p, const QColor& main, const QColor& accent) {
            Person(p, main);
            p.setBrush(accent);
            // No outline, as Person turned the pen off. The upright covers x 11 to 13 and the bar
            // y 9 to 11, so the plus is centred on (12, 10).
            p.drawRect(QRectF(11, 6, 2, 8));
            p.drawRect(QRectF(8, 9, 8, 2));
        },
        QColor(40, 90, 170), QColor(0, 150, 0));
}

QIcon Edit()
{
    return Make(
        [](QPainter& p, const QColor& main, const QColor& accent) {
            Person(p, main);
            // Set after Person, which would otherwise switch it off and leave the line undrawn.
            p.setPen(QPen(accent, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(9, 14), QPointF(15, 8));
        },
        QColor(40, 90, 170), QColor(200, 140, 0));
}

QIcon Delete()
{
    return Make(
        [](QPainter& p, const QColor& main, const QColor& accent) {
            Person(p, main);
            p.setPen(QPen(accent, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(9, 7), QPointF(15, 13));
            p.drawLine(QPointF(15, 7), QPointF(9, 13));
        },
        QColor(40, 90, 170), QColor(200, 0, 0));
}

QIcon Settings()
{
    return Make(
        [](QPainter& p, const QColor& main, const QColor&) {
            p.setPen(QPen(main, 2.4, Qt::SolidLine, Qt::FlatCap));
            // Four lines through the centre, at 0, 45, 90 and 135 degrees, give the eight teeth.
            for (int i = 0; i < 4; ++i) {
                // Without save and restore the shift and the turn would add up from one pass to
                // the next.
                p.save();
                p.translate(8, 8);
                p.rotate(45.0 * i);
                p.drawLine(QPointF(0, -7), QPointF(0, 7));
                p.restore();
            }
            p.setPen(Qt::NoPen);
            p.setBrush(main);
            // Radius 5 against the lines' 7, so 2 pixels of each tooth stay visible around the
            // disc.
            p.drawEllipse(QRectF(3, 3, 10, 10));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(6, 6, 4, 4));
        },
        QColor(90, 90, 90), QColor());
}

QIcon Browse()
{
    return Make(
        [](QPainter& p, const QColor& main, const QColor& accent) {
            p.setPen(QPen(main, 1));
            p.setBrush(accent);
            QPainterPath path;
            path.moveTo(1, 4);
            path.lineTo(6, 4);
            path.lineTo(7, 6);
            path.lineTo(15, 6);
            path.lineTo(15, 14);
            path.lineTo(1, 14);
            path.closeSubpath();
            p.drawPath(path);
        },
        QColor(150, 110, 20), QColor(240, 200, 90));
}

QIcon Test()
{
    return Make(
        [](QPainter& p, const QColor& main, const QColor&) {
            p.setPen(QPen(main, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(2, 8), QPointF(6, 12), QPointF(14, 3)}));
        },
        QColor(0, 140, 0), QColor());
}

// The same tick as Test, so a change to that drawing shows on both.
QIcon Save()
{
    return Test();
}

QIcon Cancel()
{
    return Make(
        [](QPainter& p, const QColor& main, const QColor&) {
            p.setPen(QPen(main, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(3, 3), QPointF(13, 13));
            p.drawLine(QPointF(13, 3), QPointF(3, 13));
        },
        QColor(200, 0, 0), QColor());
}

QIcon Reveal()
{
    return Make(
        [](QPainter& p, const QColor& main, const QColor& accent) {
            QPainterPath eye;
            eye.moveTo(1, 8);
            // A quadratic curve goes only halfway to its control point: from y 8 towards y 1 it
            // peaks at 4.5, and the lower lid reaches 11.5. The pupil, y 5.5 to 10.5, therefore
            // fits between them.
            eye.quadTo(8, 1, 15, 8);
            eye.quadTo(8, 15, 1, 8);
            p.setPen(QPen(main, 1.4));
            p.setBrush(Qt::white);
            p.drawPath(eye);
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(QRectF(5.5, 5.5, 5, 5));
        },
        QColor(60, 60, 60), QColor(40, 90, 170));
}

QIcon Generate()
{
    return Make(
        [](QPainter& p, const QColor& main, const QColor& accent) {
            p.setPen(QPen(main, 1.2));
            p.setBrush(Qt::white);
            // Inset by 1.5 so that the 1.2 pen, half of it outside the shape, reaches from 0.9 to
            // 15.1 and isn't cut off.
            p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            for (const QPointF& dot :
                 {QPointF(5, 5), QPointF(11, 5), QPointF(8, 8), QPointF(5, 11), QPointF(11, 11)})
                p.drawEllipse(dot, 1.5, 1.5);
        },
        QColor(60, 60, 60), QColor(200, 0, 0));
}

QIcon Label()
{
    return Make(
        [](QPainter& p, const QColor& main, const QColor& accent) {
            // A tag: the database's name and colour.
            QPainterPath tag;
            tag.moveTo(1.5, 4);
            tag.lineTo(10, 4);
            tag.lineTo(14.5, 8);
            tag.lineTo(10, 12);
            tag.lineTo(1.5, 12);
            tag.closeSubpath();
            p.setPen(QPen(main, 1.2));
            p.setBrush(accent);
            p.drawPath(tag);
            // The pen is still the outline's, so the hole gets a dark rim too.
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(10, 8), 1.3, 1.3);
        },
        QColor(60, 60, 60), QColor(240, 180, 40));
}

} // namespace icons
