#pragma once

#include "change.h"
#include "secret.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace changes {

class JournalIndex;
struct JournalFiles;

// The journal of one database: every change made with the program on this computer, written as pending
// before its commit and settled after it, so that a change committed is never missing from it. One
// file a database in the program's settings folder, the owner's alone (0600); each entry is one line
// written at once and flushed to the disk, so that a kill never leaves half an entry (a line cut short
// is no entry, and the next line written takes its place). The key column (the users' passwords) is
// sealed with the key that protects the stored database password, never in clear, and every line ends
// in a tag made with that key over the whole line and its database: a line the program did not write
// (by hand, with another key, for another database) does not verify, is listed as damaged, and is
// never taken back nor settled. Lines of the previous format, which had no tag, are listed as they
// were and never taken back. The first line says what the file holds. The journal is read through an
// index made in one pass over its files and brought up to date with what is appended (JournalIndex):
// listing it, Ctrl+Z and a change loaded read only the lines they need.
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
    ~Journal() override;
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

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
    // Every entry, newest first, each line's fields read (for the tests; the window reads them as it
    // shows them, through List).
    QList<Entry> Entries() const;

    // What the journal's index keeps of an entry: enough to list it, to choose what Ctrl+Z takes back and
    // to tell whether it may be, without reading its line.
    struct Brief
    {
        qint64 At = 0;      // where its line starts in its file
        qint32 Head = 0;    // the bytes of its line that say what the list shows (its rows left out)
        qint32 UndoOf = -1; // the row of the entry it takes back, or -1
        quint16 File = 0;   // which of the journal's files
        Change::Kind What : 8 = Change::Edit;
        Change::State Now : 8 = Change::Pending;
        Entry::Trust Made : 8 = Entry::Verified;
        bool Undone : 8 = false;
        bool InForce() const { return Made == Entry::Verified && Now == Change::Saved && !Undone; }
    };
    // The entries newest first, as the index knows them, the files they came from kept open: an entry's
    // fields are read from its line when asked for.
    class Listing
    {
    public:
        qsizetype Size() const { return m_briefs.size(); }
        const Brief& operator[](qsizetype row) const { return m_briefs[row]; }
        // Entry `row` whole but for its rows, read from its line; one whose line is no longer there as
        // it was indexed is said damaged.
        Entry Read(qsizetype row) const;

    private:
        friend class JournalIndex;
        QList<Brief> m_briefs;
        std::shared_ptr<const JournalFiles> m_files;
    };
    // The entries newest first; cheap even for a long journal: after the first, each reads only the
    // lines appended since.
    Listing List() const;

    // How change `id` stands: whether every entry of that id is verified (none damaged or of the
    // previous format), and whether it is in force.
    struct Standing
    {
        bool Verified = true;
        bool InForce = false;
    };
    Standing StandingOf(const QString& id) const;

    // One change whole, the passwords opened; nothing when it is not there, cannot be opened here, or
    // its line (or any line of its id) does not verify with the user's key.
    std::optional<Change> Load(const QString& id) const;

    // `body` as a line of this journal's own file, its tag made with the user's key (for the tests and
    // the fuzz targets, which write lines the program would write).
    QByteArray Tagged(QByteArrayView body, const SealingKey& key) const;

    // The lines of `change` (its id, time and computer user set) and of its settling, as Pending and
    // Settled write them: for the benchmarks, which write a long journal at once.
    QByteArray ChangeLine(const Change& change, const SealingKey& key) const;
    QByteArray SettledLine(const QString& id, bool committed, const QDateTime& when,
                           const SealingKey& key) const;

private:
    // Appends one line, whole, and flushes it (a line left cut short at the end is taken off first);
    // throws SettingsError when it cannot.
    void Append(QByteArray line) const;
    // Tagged, the tag appended to `body` where it is.
    QByteArray TaggedInPlace(QByteArray&& body, const SealingKey& key) const;
    // What the tag of a line in `file` covers before the line: the database the file was written for,
    // as its name says it (journal-<database>.txt, or journal-<…>.<database>.txt for one another
    // journal took over).
    static QByteArray CoveredIn(const QString& file);

    QString m_file;
    QStringList m_older;
    QString m_database;
    const PasswordProtector& m_protector;
    mutable std::mutex m_mutex;
    std::unique_ptr<JournalIndex> m_index; // (under the mutex)
};

// Who is at the computer: the account the program runs as.
QString ComputerUser();

} // namespace changes
