/*
 * Runs delete, enable and disable over several users at once. Row numbers are first turned into
 * copies of the users, since telling an outcome can read the list again and shift the rows. Each
 * command then asks its questions, runs its work through RunCommand, tells the outcome and ends
 * with CommandEnded; a refused question before the work returns with nothing run.
 */
#include "selectioncommands.h"

#include "commandservices.h"
#include "modal.h"
#include "texttable.h"
#include "usergrid.h"
#include "usergridview.h"

SelectionCommands::SelectionCommands(const UserGrid& users, UserGridView& view, CommandServices& services)
    : m_users(users), m_view(view), m_services(services)
{
}

QList<ListedUser> SelectionCommands::Listed(const QList<int>& rows) const
{
    // Rows that hold no user are dropped, so the result may be shorter than rows, or empty.
    QList<ListedUser> listed;
    for (int row : rows)
        if (m_users.IsUserRow(row))
            listed << m_users.User(row);
    return listed;
}

void SelectionCommands::DeleteSeveral(const QList<int>& rows)
{
    const QList<ListedUser> users = Listed(rows);
    QStringList names;
    for (const ListedUser& u : users)
        names << u.ShortName;
    // On the working database this comes before the ordinary confirmation, so two answers of Yes
    // are needed there; elsewhere it passes without asking.
    if (!m_services.MayChange(texts::DeleteSeveralQuestionFor(names)))
        return;
    if (modal::Message(m_services.BoxParent(), QMessageBox::Question, texts::DeleteSeveralQuestionFor(names),
                       QMessageBox::Yes | QMessageBox::No, texts::Text(texts::DeleteSeveralTitle),
                       QMessageBox::No) != QMessageBox::Yes)
        return;
    CommandOutcome outcome =
        m_services.RunCommand([users](UserSession& session) { return session.DeleteUsers(users); });
    // Copied out first, because the outcome is moved away when it is told. The kept users count
    // only when the deletion was done.
    const QList<ListedUser> kept =
        outcome.Result == CommandOutcome::Done ? outcome.Kept : QList<ListedUser>();
    if (m_services.TellOutcome(std::move(outcome)) && !kept.isEmpty())
        OfferToDisable(kept);
    m_services.CommandEnded();
}

void SelectionCommands::OfferToDisable(const QList<ListedUser>& kept)
{
    QStringList names;
    QList<ListedUser> enabled;
    for (const ListedUser& u : kept) {
        names << u.ShortName;
        // Those disabled already are named in the message but not sent to be changed; if all of
        // them are, there is nothing to offer.
        if (u.IsValid != 0)
            enabled << u;
    }
    const QString said = texts::KeptReferencedFor(names);
    if (enabled.isEmpty()) {
        modal::Message(m_services.BoxParent(), QMessageBox::Information, said);
        return;
    }
    // Нет first: a stray Enter must not change anybody.
    if (modal::Message(m_services.BoxParent(), QMessageBox::Question,
                       said + QStringLiteral("\n\n") + texts::Text(texts::DisableSeveralInstead),
                       QMessageBox::Yes | QMessageBox::No, modal::AppTitle(),
                       QMessageBox::No) != QMessageBox::Yes)
        return;
    m_services.TellOutcome(m_services.RunCommand(
        [enabled](UserSession& session) { return session.SetUsersEnabled(enabled, false); }));
}

void SelectionCommands::SetEnabled(bool enabled)
{
    // Exactly the users shown selected; nobody when none is.
    const QList<ListedUser> users = Listed(m_view.SelectedRows());
    if (users.isEmpty()) {
        m_services.SayStatus(texts::Text(texts::NothingSelected));
        return;
    }
    QStringList names;
    for (const ListedUser& u : users)
        names << u.ShortName;
    if (!m_services.MayChange(
            texts::Format(enabled ? texts::WorkingEnable : texts::WorkingDisable, texts::NamesList(names))))
        return;
    CommandOutcome outcome = m_services.RunCommand(
        [users, enabled](UserSession& session) { return session.SetUsersEnabled(users, enabled); });
    const bool done = outcome.Result == CommandOutcome::Done;
    const int changed = outcome.Changed;
    if (m_services.TellOutcome(std::move(outcome)) && done) {
        // How many changed, and who was so already (under "hide disabled" the disabled ones just go).
        QStringList already;
        // u still holds the state from before the change. Disabling A and B, both enabled, and C,
        // disabled already: only for C is IsValid != 0 equal to false, so only C is named.
        for (const ListedUser& u : users)
            if ((u.IsValid != 0) == enabled)
                already << u.ShortName;
        QString said = texts::Format(enabled ? texts::SeveralEnabled : texts::SeveralDisabled,
                                     texts::CountOf(changed, texts::Users));
        if (!already.isEmpty())
            said += u' ' + texts::Format(enabled ? texts::AlreadyEnabled : texts::AlreadyDisabled,
                                         texts::NamesList(already));
        m_services.SayStatus(said);
    }
    m_services.CommandEnded();
}
