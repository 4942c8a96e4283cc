#pragma once

#include "settings.h"

class QTableView;
class QWidget;

// The main window's default place (horizontally centred, its middle a third of the way down the
// screen) is computed from its outer size, which only the window manager's frame gives: once the
// window is shown, the place is computed again for the edges data.ini did not give.
void PlaceByDefaultWithFrame(QWidget& window, const settings::StoredEdges& stored);

// A window restored at a size its screen cannot hold (saved at another scale, or on a larger screen) is
// made to fit the screen's free area, frame included, and brought onto the screen.
void FitOnScreen(QWidget& window);

// The main window's controls laid out for its client size as designed: the grid anchored to all four
// sides (above the find bar while that is shown), the three user buttons to the top right, the
// settings button to the bottom right.
struct MainWindowLayout
{
    QWidget& Central;
    QWidget& Grid;
    QWidget* FindBar; // laid out while shown
    QWidget* TopButtons[3];
    QWidget& SettingsButton;
};
void LayOut(const MainWindowLayout& window);

// A list window's table: whole rows selected, nothing edited in place, Tab leaving it, one line a row
// as high as its text.
void SetUpListTable(QTableView& table);

// A list window's columns each as wide as its widest text among the rows in view and the next fifty, up
// to thirty characters, so a long cell does not push the rest out of sight; the last one takes the rest.
void FitColumns(QTableView& table);
