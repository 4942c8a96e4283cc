#pragma once

#include "settings.h"

class QWidget;

// The main window's default place (horizontally centred, its middle a third of the way down the
// screen) is computed from its outer size, which only the window manager's frame gives: once the
// window is shown, the place is computed again for the edges data.ini did not give.
void PlaceByDefaultWithFrame(QWidget& window, const settings::StoredEdges& stored);
