#pragma once

#include "journal.h"

#include <QString>

#include <memory>

class CommandHost;
class Operations;
class PasswordProtector;
class QWidget;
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
        Operations& Work;
        CommandHost& Host;
        QWidget& Window;
    };
    // Journals the operations of `parts.Work` from now on, until it goes.
    explicit ChangeCommands(const Parts& parts);
    ~ChangeCommands();
    ChangeCommands(const ChangeCommands&) = delete;
    ChangeCommands& operator=(const ChangeCommands&) = delete;

    // The journal of the database in use, made anew when the database changes.
    std::shared_ptr<changes::Journal> Journal();
    // Ctrl+Z: the newest change saved and not taken back yet.
    void UndoLast();
    // Takes back change `id` of the journal.
    void Undo(const QString& id);
    // "Журнал изменений": the entries, newest first, with find, undo and export.
    void ShowJournal();
    // Changes left pending (the program stopped between writing one and its commit's answer), settled
    // against the database: once it can be reached.
    void SettlePending();

private:
    Parts m_parts;
    std::shared_ptr<changes::Journal> m_journal;
};

// A change's kind and state as the journal's list says them.
QString KindText(changes::Change::Kind kind);
QString StateText(changes::Change::State state, bool undone);
// An entry's state as the journal's window shows it: damaged, or of the previous format, said so.
QString StateText(const changes::Journal::Entry& entry);
