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
// is no entry, and the next line written takes its place). The key column (the users' passwords) is
// sealed with the key that protects the stored database password, never in clear, and every line ends
// in a tag made with that key over the whole line and its database: a line the program did not write
// (by hand, with another key, for another database) does not verify, is listed as damaged, and is
// never taken back nor settled. Lines of the previous format, which had no tag, are listed as they
// were and never taken back. The first line says what the file holds.
class Journal : public ChangeRecorder
{
public:
    // The journal of `database` in `folder` (made, the owner's alone, when missing), kept under the
    // name typed.
    Journal(const QString& folder, const QString& database, const PasswordProtector& protector);
    // The journal of `database` kept in `file`, the journals it took over (`older`, oldest first) read
    // before it, each file's lines verified against the database its own name says.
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
        // Whether the program wrote it: verified with the user's key; a line of the previous format,
        // which had no tag; or a line that does not verify (what it says is not to be believed). Only
        // a verified entry is settled or taken back.
        enum Trust
        {
            Verified,
            OldFormat,
            Damaged,
        };
        Trust Made = Verified;
        // In force: verified, saved and not taken back (only such a change may be taken back).
        bool InForce() const { return Made == Verified && Now == Change::Saved && !Undone; }
    };
    // Every entry, newest first: cheap even for a long journal (the rows are not read).
    QList<Entry> Entries() const;
    // One change whole, the passwords opened; nothing when it is not there, cannot be opened here, or
    // its line (or any line of its id) does not verify with the user's key.
    std::optional<Change> Load(const QString& id) const;

    // Marks the entries taken back (Undone), the list newest first.
    static void MarkUndone(QList<Entry>& newestFirst);

    // `body` as a line of this journal's own file, its tag made with the user's key (for the tests and
    // the fuzz targets, which write lines the program would write).
    QByteArray Tagged(QByteArrayView body, const SealingKey& key) const;

    // A file of the journal: what its lines' tags cover before each line (CoveredIn), and its bytes.
    struct Part
    {
        QByteArray Covered;
        QByteArray Content;
    };

private:
    // Appends one line, whole, and flushes it (a line left cut short at the end is taken off first);
    // throws SettingsError when it cannot.
    void Append(const QByteArray& line) const;
    // The journal's files, the ones it took over first (oldest first), each read whole (one that
    // cannot be read left out).
    QList<Part> Parts() const;
    // What the tag of a line in `file` covers before the line: the database the file was written for,
    // as its name says it (journal-<database>.txt, or journal-<…>.<database>.txt for one another
    // journal took over).
    static QByteArray CoveredIn(const QString& file);

    QString m_file;
    QStringList m_older;
    QString m_database;
    const PasswordProtector& m_protector;
    mutable std::mutex m_mutex;
};

// Who is at the computer: the account the program runs as.
QString ComputerUser();

} // namespace changes
