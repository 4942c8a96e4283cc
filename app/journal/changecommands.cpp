/*
 * Chooses changes in the journal and has them undone or settled. Each method gets its journal from
 * Journal(), which holds the one for the database in use and makes another when the setting names
 * another file. UndoLast() and the journal's window only hand an id to Undo(), which checks it,
 * asks the user and runs the command through m_parts.Host. SettlePending() goes through
 * m_parts.Work instead and writes the answers back to the journal. The recorder set in the
 * constructor calls back into this object until the destructor takes it away.
 */
#include "changecommands.h"

#include "commandhost.h"
#include "journalwindow.h"
#include "programlog.h"
#include "sessionjob.h"
#include "settings.h"
#include "texttable.h"

QString KindText(changes::Change::Kind kind)
{
    using changes::Change;
    // The kind's own value is the index, so this table must keep the enum's order; a kind past
    // Undo gives an empty text.
    static const texts::Id names[] = {texts::KindAdd,       texts::KindEdit,    texts::KindReplace,
                                      texts::KindDelete,    texts::KindDisable, texts::KindEnable,
                                      texts::KindNewOffice, texts::KindImport,  texts::KindUndo};
    return kind >= Change::Add && kind <= Change::Undo ? texts::Text(names[kind]) : QString();
}

QString StateText(changes::Change::State state, bool undone)
{
    // Being undone is asked first, since a change taken back can still stand as Saved.
    if (undone)
        return texts::Text(texts::StateUndone);
    return texts::Text(state == changes::Change::Saved      ? texts::StateSaved
                       : state == changes::Change::NotSaved ? texts::StateNotSaved
                                                            : texts::StatePending);
}

QString StateText(const changes::Journal::Entry& entry)
{
    switch (entry.Made) {
    case changes::Journal::Entry::Damaged:
        return texts::Text(texts::StateDamaged);
    case changes::Journal::Entry::OldFormat:
        return texts::Format(texts::StateOldFormat, StateText(entry.Now, entry.Undone));
    default:
        return StateText(entry.Now, entry.Undone);
    }
}

ChangeCommands::ChangeCommands(const Parts& parts) : m_parts(parts)
{
    // Every change is journaled, in the journal of the database in use.
    m_parts.Work.SetRecorder([this]() -> std::shared_ptr<changes::ChangeRecorder> { return Journal(); });
}

ChangeCommands::~ChangeCommands()
{
    // The recorder captured this object's address, so it must not outlive the object.
    m_parts.Work.SetRecorder({});
}

std::shared_ptr<changes::Journal> ChangeCommands::Journal()
{
    // The path is worked out at each call, which is how a changed database setting is noticed.
    // Whoever still holds the former journal's pointer keeps that journal alive.
    const QString file = changes::Journal::FileFor(m_parts.Folder, m_parts.Settings.DatabaseFile);
    if (!m_journal || m_journal->File() != file)
        m_journal = std::make_shared<changes::Journal>(m_parts.Folder, m_parts.Settings.DatabaseFile,
                                                       m_parts.Protector);
    return m_journal;
}

void ChangeCommands::UndoLast()
{
    // The newest change saved and not taken back, unless a line the program did not write, or one
    // of the previous format, comes first: that is refused, never passed over for an older change.
    for (const changes::Journal::Entry& e : Journal()->Entries())
        if (e.Made == changes::Journal::Entry::Damaged ||
            (e.Now == changes::Change::Saved && !e.Undone && e.What != changes::Change::Undo))
            return Undo(e.Id);
    m_parts.Host.SayStatus(texts::Text(texts::NothingToUndo));
}

void ChangeCommands::Undo(const QString& id)
{
    const std::shared_ptr<changes::Journal> journal = Journal();
    bool undone = false;
    // One entry with this id that is not Verified is enough to refuse. Whether the change was
    // taken back is known from its entry here and joins the checks on the loaded change below.
    for (const changes::Journal::Entry& e : journal->Entries())
        if (e.Id == id && e.Made != changes::Journal::Entry::Verified) {
            m_parts.Host.SayStatus(texts::Text(texts::ChangeNotVerified));
            return;
        } else if (e.Id == id) {
            undone = e.Undone;
        }
    const std::optional<changes::Change> change = journal->Load(id);
    if (!change) {
        m_parts.Host.SayStatus(texts::Text(texts::ChangeUnreadable));
        return;
    }
    if (change->Now != changes::Change::Saved || undone || change->Rows.isEmpty()) {
        m_parts.Host.SayStatus(texts::Text(texts::ChangeNotSaved));
        return;
    }
    QStringList names;
    // Only the first ten users are named. A row without After is named by Before, so each row
    // needs one of the two.
    for (const changes::RowChange& r : change->Rows)
        if (names.size() < 10)
            names << (r.After ? *r.After : *r.Before).ShortName();
    const QString kind = KindText(change->What), who = texts::NamesList(names);
    if (!m_parts.Host.MayChange(texts::Compose(texts::UndoQuestion, {kind, who})))
        return;
    CommandOutcome outcome =
        m_parts.Host.RunCommand([c = *change](UserSession& session) { return session.UndoChange(c); });
    // Read now, because the outcome is moved away in the next step.
    const bool done = outcome.Result == CommandOutcome::Done;
    if (m_parts.Host.TellOutcome(std::move(outcome)) && done)
        m_parts.Host.SayStatus(texts::Compose(texts::ChangeUndone, {kind, who}));
    m_parts.Host.CommandEnded();
}

void ChangeCommands::ShowJournal()
{
    JournalWindow window(*Journal(), m_parts.Settings.DatabaseFile, &m_parts.Window);
    // The slot runs directly on this thread, so Undo() is over when the window's emit returns and
    // the window can then list the result.
    QObject::connect(&window, &JournalWindow::UndoAsked, &window, [this](const QString& id) { Undo(id); });
    window.Run();
}

void ChangeCommands::SettlePending()
{
    const std::shared_ptr<changes::Journal> journal = Journal();
    QList<changes::Change> pending;
    // An entry that is not Verified, or whose change does not load, is passed over and not settled
    // here.
    for (const changes::Journal::Entry& e : journal->Entries())
        if (e.Now == changes::Change::Pending && e.Made == changes::Journal::Entry::Verified)
            if (std::optional<changes::Change> c = journal->Load(e.Id))
                pending << *c;
    if (pending.isEmpty())
        return;
    const UserSession::Settlement settled = m_parts.Work.Await<UserSession::Settlement>(
        [pending](UserSession& session) { return session.SettleChanges(pending); });
    // The answers that came are written down even when an error came with them.
    for (const auto& [id, kept] : settled.Settled)
        journal->Settled(id, kept);
    if (settled.Error)
        qCWarning(lcProgram).noquote() << "pending changes not settled:" << settled.Error->LogLine;
}
