#pragma once

class QLabel;
class QStatusBar;
class QToolButton;

// The main window's status bar: the user count, the database or the last failure, and the stop
// button, shown only while the window waits for the database.
struct StatusParts
{
    QLabel* Panels[2];
    QToolButton* Stop;
};
StatusParts BuildStatusBar(QStatusBar& bar);
