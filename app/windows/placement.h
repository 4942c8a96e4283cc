#pragma once

#include "settings.h"

class QWidget;

// The main window's default place (horizontally centred, its middle a third of the way down the
// screen) is computed from its outer size, which only the window manager's frame gives: once the
// window is shown, the place is computed again for the edges data.ini did not give.
void PlaceByDefaultWithFrame(QWidget& window, const settings::StoredEdges& stored);

// A window restored at a size its screen cannot hold (saved at another scale, or on a larger screen) is
// made to fit the screen's free area, frame included, and brought onto the screen.
void FitOnScreen(QWidget& window);
