#pragma once

#include "journal.h"

namespace changes {
class Journals;
}

#include <QString>

#include <memory>
#include <optional>

class CommandServices;
class PasswordProtector;
class QWidget;
struct CommandRights;
struct tsys;

// The changes made with the program: the journal of the database in use (every operation writes its
// change there before its commit), the undo of a change, the journal's window, and the settling of
// changes a stopped program left pending.
class ChangeCommands
{
public:
    struct Parts
    {
        const tsys& Settings;
        const PasswordProtector& Protector;
        QString Folder; // the program's settings folder, where the journals are kept
        CommandServices& Services;
        QWidget& Window;
    };
    // Journals the operations of `parts.Services` from now on, until it goes.
    explicit ChangeCommands(const Parts& parts);
    ~ChangeCommands();
    ChangeCommands(const ChangeCommands&) = delete;
    ChangeCommands& operator=(const ChangeCommands&) = delete;

    // The journal of the database in use, found by what the server says the database is (an attach
    // is made first when none has said it in this run); the one under the name typed when the server
    // cannot be reached.
    std::shared_ptr<changes::Journal> Journal();
    // Ctrl+Z: the newest change in force (saved and not taken back), once the changes left pending
    // are settled; none while the newest is still not known to be kept.
    void UndoLast();
    // Takes back change `id` of the journal; `olderInJournal`: a refusal says where the older changes
    // are.
    void Undo(const QString& id, bool olderInJournal = false);
    // "Журнал изменений": the entries, newest first, with find, undo and export.
    void ShowJournal();
    // Changes left pending (the program stopped between writing one and its commit's answer, or the
    // answer was lost), settled against the database: once it can be reached. False when some could
    // not be settled.
    bool SettlePending();

private:
    // Why the journal's entry `row` (newest first) cannot be taken back now: that the program did not
    // write it (damaged, or of the previous format), an empty text when it is not in force or the
    // server is not reached, the rights the login lacks; nothing when it can.
    std::optional<QString> UndoRefusal(const changes::Journal::Listing& entries, qsizetype row) const;

    Parts m_parts;
    std::shared_ptr<changes::Journals> m_journals;
};

// The rights that taking back entry `row` (newest first) needs that the login lacks, of `lacking` (by
// command, as the window's check found them).
QStringList LackingToUndo(const changes::Journal::Listing& entries, qsizetype row,
                          const CommandRights& lacking);
