/*
 * Turns what checks and command outcomes tell of the connection and the login's rights into
 * enabled controls and tooltips. Checked() and Observe() record the facts, Decide() computes a
 * command state from them and the grid, and Apply() puts that state on the controls. New facts
 * therefore stay invisible until Decide() and then Apply() have run.
 */
#include "commandcontrols.h"

#include "texttable.h"

#include <QAbstractButton>
#include <QAction>

QString LacksText(const QStringList& rights)
{
    return texts::Format(texts::LoginLacks, rights.join(QStringLiteral(", ")));
}

void CommandControls::Checked(const UserSession::ConnectionCheck& check)
{
    m_connected = !check.ConnectionFailure;
    // A failed connection learnt nothing about rights, so those found by the last successful check
    // are kept.
    if (m_connected)
        m_lacking = check.Lacking;
    m_unreachable = !m_connected;
    m_rightsRefused = false;
}

void CommandControls::Observe(const CommandOutcome& outcome)
{
    // (The list read again after the command, when there was one, knows best.)
    m_unreachable = outcome.Reload ? !outcome.Reload->Connected : !outcome.Connected;
    // A refusal is recognised by its hint text alone, so the failure must carry exactly this text.
    m_rightsRefused =
        outcome.Result == CommandOutcome::Failed && outcome.Error.Hint == texts::Text(texts::HintNoRights);
}

std::optional<bool> CommandControls::AfterCommand() const
{
    // Tested first: an unreachable server could not answer a new question about rights either.
    if (m_unreachable)
        return false;
    if (m_rightsRefused)
        return std::nullopt;
    return true;
}

std::optional<bool> CommandControls::BeforeRecheck() const
{
    return m_unreachable ? std::optional<bool>(false) : std::nullopt;
}

void CommandControls::Decide(const UserGrid& grid)
{
    m_state = DecideCommands(m_connected, grid, m_lacking);
}

void CommandControls::Apply(bool idle, bool anyoneShown)
{
    // A copy, so that users hidden now do not change the decided state for a later call.
    CommandState state = m_state;
    if (!anyoneShown)
        state.Edit = state.Delete = false;
    for (const Command& c : m_commands) {
        // A command without a May condition depends on idleness alone.
        const bool may = idle && (!c.May || c.May(state));
        const QStringList lacking = c.Needs ? state.Lacking.*c.Needs : QStringList();
        const QString lacks = lacking.isEmpty() ? QString() : LacksText(lacking);
        if (c.Button) {
            c.Button->setEnabled(may);
            if (!c.Tip.isEmpty())
                c.Button->setToolTip(lacks.isEmpty() ? c.Tip : c.Tip + u'\n' + lacks);
        }
        if (c.Item) {
            c.Item->setEnabled(may);
            c.Item->setToolTip(lacks);
        }
    }
}

QString CommandControls::RightsNote() const
{
    QStringList all;
    // A right needed by several commands is named once: Add lacking A and B, and Edit lacking B
    // and C, give A, B, C.
    for (const QStringList* lacking : {&m_state.Lacking.Add, &m_state.Lacking.Edit, &m_state.Lacking.Delete})
        for (const QString& right : *lacking)
            if (!all.contains(right))
                all << right;
    return all.isEmpty() ? QString() : LacksText(all);
}
