/*
 * Builds the status bar's labels and stop button once, then only changes their text and tooltips.
 * Every message goes through Say, which replaces the panel's tooltip along with its text. AddNote
 * and NoConnection then work on that tooltip, so both count on being called after the text is set.
 */
#include "statusbar.h"

#include "texttable.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>

StatusPanels::StatusPanels(QStatusBar& bar)
{
    for (QLabel*& panel : m_panels) {
        panel = new QLabel(&bar);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);
    }
    m_panels[0]->setFixedWidth(50);
    // An explicit minimum overrides the label's own size hint, so a long message is clipped and
    // doesn't hold the window wide.
    m_panels[1]->setMinimumWidth(1);
    bar.addWidget(m_panels[0]);
    bar.addWidget(m_panels[1], 1);
    bar.setFixedHeight(19);
    m_stop = new QToolButton(&bar);
    m_stop->setObjectName(QStringLiteral("StopButton"));
    m_stop->setText(texts::Text(texts::StopButton));
    m_stop->setToolTip(texts::Text(texts::StopTip));
    m_stop->setAccessibleName(texts::Text(texts::StopButton));
    m_stop->setAutoRaise(true);
    m_stop->setFocusPolicy(Qt::NoFocus);
    m_stop->setFixedHeight(17);
    m_stop->hide(); // (before it joins the bar, which would show it)
    bar.addPermanentWidget(m_stop);
    m_database = new QLabel(&bar);
    m_database->setObjectName(QStringLiteral("DatabasePanel"));
    m_database->setTextFormat(Qt::PlainText);
    m_database->hide();
    bar.addPermanentWidget(m_database);
}

void StatusPanels::Say(int panel, const QString& text, const QString& note)
{
    // Engine messages span lines; the panel shows them on one, the tooltip in full.
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_panels[panel]->setText(line);
    m_panels[panel]->setToolTip(note.isEmpty() ? text : text + u'\n' + note);
}

void StatusPanels::Count(const QString& text)
{
    // A text 60 pixels wide gives a panel of 68; one of 30 gives 38 and stays at the designed 50.
    const int width = QFontMetrics(m_panels[0]->font()).horizontalAdvance(text) + 8;
    m_panels[0]->setFixedWidth(std::max(50, width));
    Say(0, text);
}

void StatusPanels::AddNote(const QString& note)
{
    // The next Say drops the note with the old tooltip, so it must be added again after each.
    if (!note.isEmpty() && !m_panels[1]->toolTip().contains(note))
        m_panels[1]->setToolTip(m_panels[1]->toolTip() + u'\n' + note);
}

void StatusPanels::NoConnection(const QStringList& why)
{
    Say(1, texts::Text(texts::NoConnection));
    QStringList lines = why;
    // Empty reasons are dropped, or they would leave blank lines in the tooltip.
    lines.removeAll(QString());
    m_panels[1]->setToolTip(lines.join(u'\n'));
}
