#include "presenter.h"

#include "announcer.h"
#include "findbar.h"
#include "modal.h"
#include "programlog.h"
#include "settings.h"
#include "texttable.h"
#include "usergrid.h"
#include "usergridview.h"

#include <QLabel>

Presenter::Presenter(const Parts& parts) : m_parts(parts), m_panels(parts.Bar) {}

void Presenter::SetStatus(int panel, const QString& text)
{
    if (panel == 1)
        m_failureShown = false;
    m_panels.Say(panel, text, panel == 1 ? m_parts.RightsNote() : QString());
}

void Presenter::Say(const QString& text)
{
    SetStatus(1, text);
    announce::Say(m_parts.Window, text);
}

bool Presenter::ShowLoad(LoadOutcome&& load)
{
    if (!load.Ok) {
        // The list stays as it was, with its count: a list read in part is no list.
        if (m_parts.Closing())
            return false;
        if (load.Stopped && m_parts.Stopped())
            Say(load.Error.Message); // what the administrator stopped needs no more words
        else
            ShowFailure(load.Error, texts::Text(texts::ListNotRefreshed));
        return false;
    }
    m_parts.Users.Apply(std::move(load.Users), true);
    m_listed = load.Count;
    m_parts.Find.Refilter(m_parts.Settings.ShowPasswords); // (the password column may have changed)
    m_parts.View.ScrollToCurrent();
    SetStatus(1, m_parts.Settings.DatabaseFile);
    qCInfo(lcProgram).noquote() << "listed" << load.Count << "users from" << m_parts.Settings.DatabaseFile;
    return true;
}

void Presenter::ShowOutcome(CommandOutcome&& outcome)
{
    if (m_parts.Closing())
        return;
    if (outcome.Result == CommandOutcome::Done && outcome.Reload && !outcome.Reload->Ok) {
        // The change is in the database; the list on screen is not the table as it now is.
        ShowFailure(outcome.Reload->Error, texts::Text(texts::SavedNotListed));
        return;
    }
    const bool reloaded = outcome.Reload && ShowLoad(std::move(*outcome.Reload));
    switch (outcome.Result) {
    case CommandOutcome::Done:
    case CommandOutcome::Referenced:    // the delete says it, with why and the way out, in one box
    case CommandOutcome::KeyReferenced: // the edit asks what to do
        return;
    default: {
        // Said first, in the same box: whether anything was changed.
        const QString lead =
            texts::SaysWhetherChanged(outcome.Error.BoxText) ? QString() : texts::Text(texts::NothingChanged);
        // After a reload that failed, the status panel keeps the reload's own failure.
        if (outcome.Reload && !reloaded)
            ShowFailureBox(outcome.Error, lead);
        else
            ShowFailure(outcome.Error, lead);
    }
    }
}

void Presenter::ShowFailureBox(const Failure& failure, const QString& lead)
{
    qCWarning(lcProgram).noquote() << failure.LogLine;
    modal::Message(&m_parts.Window, QMessageBox::Critical,
                   lead.isEmpty() ? failure.BoxText : lead + QStringLiteral("\n\n") + failure.BoxText);
}

void Presenter::ShowFailure(const Failure& failure, const QString& lead)
{
    // What the administrator stopped needs no box: the status panel says it (and is heard, as the box
    // would have been).
    const QString status = lead.isEmpty() ? failure.Status() : lead + u' ' + failure.Status();
    if (!m_parts.Stopped()) {
        ShowFailureBox(failure, lead);
        SetStatus(1, status);
    } else {
        Say(status);
    }
    m_failureShown = true;
}

void Presenter::ForgetFailure()
{
    if (std::exchange(m_failureShown, false))
        SetStatus(1, m_parts.Settings.DatabaseFile);
}

void Presenter::ShowNoConnection(const Failure& failure, const QString& keyProblem)
{
    qCWarning(lcProgram).noquote() << "no connection:" << failure.LogLine;
    // Why, for whoever looks: a stored password that the key file could not open first, then the
    // sentence for the kind of failure, then the engine's own words.
    m_panels.NoConnection({keyProblem, failure.Hint, failure.Message});
}

void Presenter::ShowNoList()
{
    m_parts.Users.Apply(LoadedUsers{}, true);
    m_listed = 0;
    m_parts.Find.Refilter(m_parts.Settings.ShowPasswords);
    ShowCount();
}

void Presenter::ShowDatabaseLabel(const QString& name, const QString& colour, bool working)
{
    QLabel& panel = m_panels.DatabasePanel();
    m_parts.Window.setWindowTitle(name.isEmpty()
                                      ? texts::Text(texts::AppTitle)
                                      : texts::Text(texts::AppTitle) + QStringLiteral(" — ") + name);
    const QString text =
        working ? name + QStringLiteral(" (") + texts::Text(texts::WorkingMark) + u')' : name;
    panel.setText(text);
    panel.setToolTip(text);
    // The colour as the panel's background, the text in white or black, whichever reads on it.
    const QColor background(colour);
    panel.setStyleSheet(background.isValid()
                            ? QStringLiteral("QLabel { background: %1; color: %2; padding: 0 4px; }")
                                  .arg(colour, background.lightnessF() < 0.55 ? QStringLiteral("white")
                                                                              : QStringLiteral("black"))
                            : QStringLiteral("QLabel { padding: 0 4px; }"));
    panel.setVisible(!name.isEmpty() || working);
}

void Presenter::ShowCount()
{
    const FindBar& find = m_parts.Find;
    // While disabled users are hidden, a search does not look among them: the count says so.
    const QString count = !find.Filtering() ? QString::number(m_listed)
                          : m_parts.Settings.HideDisabled
                              ? texts::Compose(texts::FoundCountHidden,
                                               {QString::number(find.Shown()), QString::number(m_listed)})
                              : texts::FoundCountOf(find.Shown(), m_listed);
    m_panels.Count(count);
    // The panel says what it counts; what the find bar found is heard as it changes.
    m_panels.Panel(0)->setAccessibleName(
        find.Filtering() ? count : texts::Format(texts::CountPanelName, QString::number(m_listed)));
    if (find.Filtering() && count != m_lastCountSaid)
        announce::Say(m_parts.Window, count);
    m_lastCountSaid = find.Filtering() ? count : QString();
}
