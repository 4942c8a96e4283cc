/*
 * Waits for a shown window to get its frame, then moves it by its outer size, keeping an edge that
 * was stored.
 */
#include "placement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void PlaceByDefaultWithFrame(QWidget& window, const settings::StoredEdges& stored)
{
    if (stored.Left && stored.Top)
        return;
    const QString platform = QGuiApplication::platformName();
    if (platform != u"offscreen" && platform != u"minimal") {
        QElapsedTimer waited;
        waited.start();
        // Both sizes are equal until a frame is added. Without one the wait ends after about 500
        // ms, and the bare size is used.
        while (window.frameGeometry().size() == window.size() && waited.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize screenSize = screen->geometry().size();
    const QSize outer = window.frameGeometry().size();
    const settings::Placement defaults = settings::DefaultPlacement(screenSize, outer);
    // With only Left stored, x stays as it is and y takes the default.
    settings::Placement p{stored.Left ? window.pos().x() : defaults.Left,
                          stored.Top ? window.pos().y() : defaults.Top};
    p = settings::BringOntoScreen(p, screenSize, outer);
    window.move(p.Left, p.Top);
}
