#pragma once

#include "change.h"
#include "secret.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace changes {

// The journal of one database: every change made with the program on this computer, written as pending
// before its commit and settled after it, so that a change committed is never missing from it. One
// file a database in the program's settings folder, the owner's alone (0600); each entry is one line
// written at once and flushed to the disk, so that a kill never leaves half an entry (a line cut short
// is no entry). The key column (the users' passwords) is sealed with the key that protects the stored
// database password, never in clear. The first line says what the file holds.
class Journal : public ChangeRecorder
{
public:
    // The journal of `database` in `folder` (made, the owner's alone, when missing), kept under the
    // name typed.
    Journal(const QString& folder, const QString& database, const PasswordProtector& protector);
    // The journal of `database` kept in `file`, the journals it took over (`older`, oldest first) read
    // before it.
    Journal(const QString& file, const QStringList& older, const QString& database,
            const PasswordProtector& protector);

    // The file the journal of `database` is kept in under the name typed, in `folder`.
    static QString FileFor(const QString& folder, const QString& database);
    const QString& File() const { return m_file; }

    QString Pending(const Change& change) override;
    void Settled(const QString& id, bool committed) noexcept override;

    // An entry as the journal's list shows it, without its rows.
    struct Entry
    {
        QString Id;
        QDateTime When;
        QString ComputerUser;
        QString Login;
        Change::Kind What = Change::Edit;
        QString UndoOf;
        int Rows = 0;
        QStringList Names; // the short names of the users it changed (the first ten)
        Change::State Now = Change::Pending;
        bool Undone = false; // taken back: an undo of it is in force (saved, and not taken back itself)
        // In force: saved and not taken back.
        bool InForce() const { return Now == Change::Saved && !Undone; }
    };
    // Every entry, newest first: cheap even for a long journal (the rows are not read).
    QList<Entry> Entries() const;
    // One change whole, the passwords opened; nothing when it is not there, or cannot be opened here.
    std::optional<Change> Load(const QString& id) const;

    // Marks the entries taken back (Undone), the list newest first.
    static void MarkUndone(QList<Entry>& newestFirst);

private:
    // Appends one line, whole, and flushes it; throws SettingsError when it cannot.
    void Append(const QByteArray& line) const;

    // The files' bytes, the older ones first, each ending its last line; empty when none can be read.
    QByteArray Content() const;

    QString m_file;
    QStringList m_older;
    QString m_database;
    const PasswordProtector& m_protector;
    mutable std::mutex m_mutex;
};

// Who is at the computer: the account the program runs as.
QString ComputerUser();

} // namespace changes
