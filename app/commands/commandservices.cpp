#include "commandservices.h"

#include "commandcontrols.h"
#include "findbar.h"
#include "modal.h"
#include "presenter.h"
#include "settingskeeper.h"
#include "texttable.h"

CommandServices::CommandServices(const Parts& parts) : m_parts(parts) {}

void CommandServices::SetRecorder(std::function<std::shared_ptr<changes::ChangeRecorder>()> recorder)
{
    m_parts.Work.SetRecorder(std::move(recorder));
}

CommandOutcome CommandServices::RunCommand(std::function<CommandOutcome(UserSession&)> work)
{
    return Await<CommandOutcome>(std::move(work));
}

bool CommandServices::TellOutcome(CommandOutcome&& outcome)
{
    m_parts.Controls.Observe(outcome);
    m_parts.Teller.ShowOutcome(std::move(outcome));
    return !Interrupted();
}

void CommandServices::CommandEnded()
{
    // (No wait, unless the command was refused for want of rights.)
    if (!Interrupted())
        UpdateCommands(m_parts.Controls.AfterCommand());
}

bool CommandServices::Interrupted() const
{
    return GivenUp() || Closing();
}

bool CommandServices::GivenUp() const
{
    return m_parts.Work.Runner().GivenUp();
}

bool CommandServices::Busy() const
{
    return m_parts.Work.Runner().Busy();
}

QWidget* CommandServices::BoxParent() const
{
    return &m_parts.Window;
}

std::optional<QStringList> CommandServices::TakenKeys(const QStringList& candidates)
{
    return m_parts.Work.TakenKeys(candidates);
}

void CommandServices::SayStatus(const QString& text)
{
    m_parts.Teller.Say(text);
}

bool CommandServices::MayChange(const QString& what)
{
    const settings::DatabaseLabel label = m_parts.Keeper.LabelOf(m_parts.Settings);
    if (!label.Working)
        return true;
    // Нет first: on the working database a stray Enter changes nobody.
    return modal::Message(
               BoxParent(), QMessageBox::Question,
               texts::Compose(texts::WorkingQuestion,
                              {label.Name.isEmpty() ? m_parts.Settings.DatabaseFile : label.Name, what}),
               QMessageBox::Yes | QMessageBox::No, modal::AppTitle(), QMessageBox::No) == QMessageBox::Yes;
}

std::optional<Failure> CommandServices::ConnectionFailure()
{
    return Await<std::optional<Failure>>([](UserSession& session) { return session.TestConnection(); });
}

bool CommandServices::LoadUsers(const QString& selectKey)
{
    LoadOutcome load =
        Await<LoadOutcome>([selectKey](UserSession& session) { return session.LoadUsers(selectKey); });
    m_parts.Controls.Observe(load);
    return m_parts.Teller.ShowLoad(std::move(load));
}

void CommandServices::Refresh()
{
    // Read the list again and ask the server again which commands may run: the way back after an outage.
    LoadUsers(m_parts.Users.Cell(UserGrid::Key, m_parts.Users.CurrentRow()));
    if (!GivenUp())
        RecheckCommands();
}

CommandState CommandServices::Commands() const
{
    return m_parts.Controls.State();
}

std::optional<bool> CommandServices::KnownAfterLoad() const
{
    return m_parts.Controls.BeforeRecheck();
}

void CommandServices::UpdateCommands(std::optional<bool> connected)
{
    // The same check as the settings dialog's test: a connection, and the rights of each command's
    // statements (the server checks them when it prepares a statement, so nothing is run).
    CommandControls& controls = m_parts.Controls;
    if (connected)
        controls.Connected(*connected);
    else
        controls.Checked(
            Await<UserSession::ConnectionCheck>([](UserSession& session) { return session.CheckRights(); }));
    controls.Decide(m_parts.Users);
    ApplyCommandState();
}

void CommandServices::RecheckCommands()
{
    UpdateCommands(m_parts.Controls.BeforeRecheck());
}

void CommandServices::ApplyCommandState()
{
    const bool idle = !Busy();
    m_parts.Controls.Apply(idle, !m_parts.Find.Filtering() || m_parts.Find.Shown() > 0);
    if (idle) // the status panel's tooltip says what the login lacks too
        m_parts.Teller.Panels().AddNote(m_parts.Controls.RightsNote());
}
