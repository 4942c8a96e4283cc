#include "changecommands.h"

#include "commandservices.h"
#include "journals.h"
#include "journalwindow.h"
#include "keys.h"
#include "programlog.h"
#include "sessionjob.h"
#include "settings.h"
#include "texttable.h"

#include <algorithm>

ChangeCommands::ChangeCommands(const Parts& parts)
    : m_parts(parts), m_journals(std::make_shared<changes::Journals>(parts.Folder, parts.Protector))
{
    // Every change is journaled, in the journal of the database its attach reached.
    m_parts.Services.SetRecorder(
        [journals = m_journals]() -> std::shared_ptr<changes::ChangeRecorder> { return journals; });
}

ChangeCommands::~ChangeCommands()
{
    m_parts.Services.SetRecorder({});
}

std::shared_ptr<changes::Journal> ChangeCommands::Journal()
{
    const QString& database = m_parts.Settings.DatabaseFile;
    // What the database is, the server says at an attach; one is made when none has said it yet.
    if (!m_journals->Identifies(database) && !database.isEmpty())
        m_parts.Services.Await<std::optional<Failure>>(
            [](UserSession& session) { return session.TestConnection(); });
    return m_journals->For(database);
}

void ChangeCommands::UndoLast()
{
    // A change whose commit was never answered is first settled: it may be the newest in force.
    using changes::Change;
    using Entry = changes::Journal::Entry;
    const bool settled = SettlePending();
    const changes::Journal::Listing entries = Journal()->List();
    for (qsizetype i = 0; i < entries.Size(); ++i) {
        const changes::Journal::Brief& e = entries[i];
        // A line the program did not write, or a change of the previous format not taken back, comes
        // first: that is refused, never passed over for an older change.
        if (e.Made == Entry::Damaged ||
            (e.Made == Entry::OldFormat && e.What != Change::Undo && e.Now == Change::Saved && !e.Undone)) {
            m_parts.Services.SayStatus(texts::Text(texts::ChangeNotVerified));
            return;
        }
        if (e.Now == Change::Pending && e.Made == Entry::Verified && !settled) {
            // Not known to be kept or not: an older change is not taken back over it.
            m_parts.Services.SayStatus(texts::Text(texts::UndoNewestUnsettled));
            return;
        }
        if (e.What == Change::Undo || !e.InForce())
            continue;
        bool older = false;
        for (qsizetype o = i + 1; o < entries.Size() && !older; ++o)
            older = entries[o].What != Change::Undo && entries[o].InForce();
        return Undo(entries.Read(i).Id, older);
    }
    m_parts.Services.SayStatus(texts::Text(texts::NothingToUndo));
}

namespace {

// A refusal of the change itself (its users changed since, its password taken, records that name
// it), not of the connection or the login: an older change may still be taken back.
bool RefusedForItsRows(const CommandOutcome& outcome)
{
    if (outcome.Result == CommandOutcome::UserChanged || outcome.Result == CommandOutcome::UserNotFound)
        return true;
    const QString& hint = outcome.Error.Hint;
    return outcome.Result == CommandOutcome::Failed && outcome.Connected &&
           (hint.isEmpty() || hint == texts::Text(texts::HintPasswordTaken) ||
            hint == texts::Text(texts::HintForeignKey));
}

} // namespace

void ChangeCommands::Undo(const QString& id, bool olderInJournal)
{
    const std::shared_ptr<changes::Journal> journal = Journal();
    const changes::Journal::Standing standing = journal->StandingOf(id);
    if (!standing.Verified) {
        m_parts.Services.SayStatus(texts::Text(texts::ChangeNotVerified));
        return;
    }
    const std::optional<changes::Change> change = journal->Load(id);
    if (!change) {
        m_parts.Services.SayStatus(texts::Text(texts::ChangeUnreadable));
        return;
    }
    if (!standing.InForce || change->Rows.isEmpty()) {
        m_parts.Services.SayStatus(texts::Text(texts::ChangeNotSaved));
        return;
    }
    QStringList names;
    for (const changes::RowChange& r : change->Rows)
        if (names.size() < 10)
            names << (r.After ? *r.After : *r.Before).ShortName();
    const QString kind = KindText(change->What), who = texts::NamesList(names);
    if (!m_parts.Services.MayChange(texts::Compose(texts::UndoQuestion, {kind, who})))
        return;
    CommandOutcome outcome =
        m_parts.Services.RunCommand([c = *change](UserSession& session) { return session.UndoChange(c); });
    const bool done = outcome.Result == CommandOutcome::Done;
    if (olderInJournal && !m_parts.Services.Interrupted() && RefusedForItsRows(outcome)) {
        // Ctrl+Z takes back only the newest change: the way to the older ones is said.
        const QString older =
            texts::Format(texts::UndoOlderInJournal, keys::Journal.toString(QKeySequence::NativeText));
        outcome.Error.Message += u' ' + older;
        outcome.Error.BoxText += QStringLiteral("\n\n") + older;
    }
    if (m_parts.Services.TellOutcome(std::move(outcome)) && done)
        m_parts.Services.SayStatus(texts::Compose(texts::ChangeUndone, {kind, who}));
    m_parts.Services.CommandEnded();
}

void ChangeCommands::ShowJournal()
{
    SettlePending(); // (what it shows of a change whose commit was not answered is what the database says)
    const std::shared_ptr<changes::Journal> journal = Journal(); // (kept while the window shows it)
    JournalWindow window(*journal, m_parts.Settings.DatabaseFile, &m_parts.Window);
    window.SetUndoRule([this](const changes::Journal::Listing& entries, qsizetype row) {
        return UndoRefusal(entries, row);
    });
    QObject::connect(&window, &JournalWindow::UndoAsked, &window, [this](const QString& id) { Undo(id); });
    window.Run();
}

std::optional<QString> ChangeCommands::UndoRefusal(const changes::Journal::Listing& entries,
                                                   qsizetype row) const
{
    const CommandState state = m_parts.Services.Commands();
    if (row >= 0 && row < entries.Size() && entries[row].Made != changes::Journal::Entry::Verified)
        return texts::Text(texts::ChangeNotVerified); // (damaged, or of the previous format: never)
    if (row < 0 || row >= entries.Size() || !entries[row].InForce() || !state.Connected)
        return QString();
    const QStringList lacking = LackingToUndo(entries, row, state.Lacking);
    if (!lacking.isEmpty()) // (as the main window's commands say it)
        return texts::Format(texts::LoginLacks, lacking.join(QStringLiteral(", ")));
    return std::nullopt;
}

QStringList LackingToUndo(const changes::Journal::Listing& entries, qsizetype row,
                          const CommandRights& lacking)
{
    using changes::Change;
    // An undo of an undo makes the change again: the rights are those of the change taken back, the
    // other way round at every step.
    Change::Kind kind = entries[row].What;
    bool again = false;
    qsizetype steps = 0;
    for (qsizetype of = entries[row].UndoOf; kind == Change::Undo; ++steps) {
        if (of < 0 || steps > entries.Size() || entries[of].Made != changes::Journal::Entry::Verified)
            return {};
        kind = entries[of].What;
        of = entries[of].UndoOf;
        again = !again;
    }
    // What the change did to its rows: added some, deleted some, changed some.
    const bool added =
        kind == Change::Add || kind == Change::NewOffice || kind == Change::Replace || kind == Change::Import;
    const bool removed = kind == Change::Delete;
    const bool changed = kind == Change::Edit || kind == Change::Disable || kind == Change::Enable ||
                         kind == Change::Replace || kind == Change::Import;
    QStringList needed;
    const auto need = [&](const QStringList& rights) {
        for (const QString& r : rights)
            if (!needed.contains(r))
                needed << r;
    };
    if (changed)
        need(lacking.Edit);
    if (added)
        need(again ? lacking.Add : lacking.Delete);
    if (removed)
        need(again ? lacking.Delete : lacking.Add);
    return needed;
}

bool ChangeCommands::SettlePending()
{
    const std::shared_ptr<changes::Journal> journal = Journal();
    const changes::Journal::Listing entries = journal->List();
    QList<changes::Change> pending;
    for (qsizetype row = 0; row < entries.Size(); ++row)
        if (entries[row].Now == changes::Change::Pending &&
            entries[row].Made == changes::Journal::Entry::Verified)
            if (std::optional<changes::Change> c = journal->Load(entries.Read(row).Id))
                pending << *c;
    if (pending.isEmpty())
        return true;
    const UserSession::Settlement settled = m_parts.Services.Await<UserSession::Settlement>(
        [pending](UserSession& session) { return session.SettleChanges(pending); });
    for (const auto& [id, kept] : settled.Settled)
        journal->Settled(id, kept);
    if (settled.Error)
        qCWarning(lcProgram).noquote() << "pending changes not settled:" << settled.Error->LogLine;
    return !settled.Error && settled.Settled.size() == pending.size();
}
