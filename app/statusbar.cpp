/*
 * Builds two sunken text panels and a hidden stop button, and returns pointers to widgets that the
 * bar owns.
 */
#include "statusbar.h"

#include "texts.h"

#include <QLabel>
#include <QStatusBar>
#include <QToolButton>

StatusParts BuildStatusBar(QStatusBar& bar)
{
    StatusParts parts{};
    for (QLabel*& panel : parts.Panels) {
        panel = new QLabel(&bar);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);
    }
    parts.Panels[0]->setFixedWidth(50);
    // Lets the panel shrink below its text, so a long message is cut instead of forcing the window
    // wider.
    parts.Panels[1]->setMinimumWidth(1);
    bar.addWidget(parts.Panels[0]);
    bar.addWidget(parts.Panels[1], 1);
    bar.setFixedHeight(19);
    parts.Stop = new QToolButton(&bar);
    parts.Stop->setObjectName(QStringLiteral("StopButton"));
    parts.Stop->setText(texts::Text(texts::StopButton));
    parts.Stop->setToolTip(texts::Text(texts::StopTip));
    parts.Stop->setAccessibleName(texts::Text(texts::StopButton));
    parts.Stop->setAutoRaise(true);
    // A click on it leaves the keyboard focus where it was.
    parts.Stop->setFocusPolicy(Qt::NoFocus);
    parts.Stop->setFixedHeight(17);
    parts.Stop->hide(); // (before it joins the bar, which would show it)
    bar.addPermanentWidget(parts.Stop);
    return parts;
}
