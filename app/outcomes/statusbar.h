#pragma once

#include <QStringList>

class QLabel;
class QStatusBar;
class QToolButton;

// The main window's status bar: the user count, the database or the last failure, and the stop
// button, shown only while the window waits for the database.
class StatusPanels
{
public:
    explicit StatusPanels(QStatusBar& bar);

    QLabel* Panel(int index) const { return m_panels[index]; }
    QToolButton& StopButton() const { return *m_stop; }
    // The database's name, at the bar's end (hidden while it has none).
    QLabel& DatabasePanel() const { return *m_database; }

    // A panel's text on one line, the whole of it in its tooltip, `note` below it there.
    void Say(int panel, const QString& text, const QString& note = QString());
    // The count, in a panel as wide as designed or as its text.
    void Count(const QString& text);
    // `note` added to the second panel's tooltip, once.
    void AddNote(const QString& note);
    // The database cannot be reached: the sentence, and `why` in the tooltip, a line each.
    void NoConnection(const QStringList& why);

private:
    QLabel* m_panels[2];
    QToolButton* m_stop;
    QLabel* m_database;
};
