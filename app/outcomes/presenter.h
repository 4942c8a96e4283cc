#pragma once

#include "errors.h"
#include "statusbar.h"
#include "usersession.h"

#include <QString>

#include <functional>

class FindBar;
class QStatusBar;
class QWidget;
class UserGrid;
class UserGridView;
struct tsys;

// What the window says: it turns the outcomes of loads and commands into the list shown, the status
// panels and the error boxes. It asks nothing and decides nothing; the window and the command units
// hand it what happened.
class Presenter
{
public:
    struct Parts
    {
        QWidget& Window;    // the boxes' parent
        QStatusBar& Bar;    // where the panels go
        UserGrid& Users;    // the list
        UserGridView& View; // what shows it
        FindBar& Find;
        const tsys& Settings;
        // Whether the window is closing (nothing more is said), whether the last wait was stopped by
        // the administrator (said in the status panel alone), and the rights the login lacks (a note
        // in the second panel's tooltip).
        std::function<bool()> Closing;
        std::function<bool()> Stopped;
        std::function<QString()> RightsNote;
    };
    explicit Presenter(const Parts& parts);

    StatusPanels& Panels() { return m_panels; }
    // The users the last load listed.
    int Listed() const { return m_listed; }

    // Puts a load's rows in the list and says its outcome: the count and the database, or the failure
    // (the list then stays as it was). True when the list was read.
    bool ShowLoad(LoadOutcome&& load);
    // Says a command's outcome: the list it read again, then what went wrong, if anything, saying
    // first whether anything was changed.
    void ShowOutcome(CommandOutcome&& outcome);
    // The error box and the second status panel; `lead`, when given, is said first in both.
    void ShowFailure(const Failure& failure, const QString& lead = QString());
    // The error box alone.
    void ShowFailureBox(const Failure& failure, const QString& lead = QString());
    // The database cannot be reached: the sentence, and why in its tooltip and the log; `keyProblem`
    // first when the stored password could not be opened.
    void ShowNoConnection(const Failure& failure, const QString& keyProblem);
    // No list: another database's users are not shown as this one's.
    void ShowNoList();
    // The first panel: the users listed, or "найдено N из M" while the find bar filters.
    void ShowCount();
    void SetStatus(int panel, const QString& text);
    // What a command did, in the second panel, and heard by screen readers.
    void Say(const QString& text);
    // A failure said in the second panel gives way to the database's path when the next command
    // starts, so that it is not taken for that command's.
    void ForgetFailure();
    // The database's name in the window's title and in a panel of its own at the status bar's end, in
    // its colour, with the working database said; none of it while the database has no name.
    void ShowDatabaseLabel(const QString& name, const QString& colour, bool working);

private:
    Parts m_parts;
    StatusPanels m_panels;
    int m_listed = 0;
    QString m_lastCountSaid; // what the find bar found, as last heard
    bool m_failureShown = false;
};
