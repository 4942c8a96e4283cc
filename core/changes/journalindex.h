#pragma once

#include "files.h"
#include "journal.h"
#include "journalline.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <memory>
#include <optional>
#include <vector>

namespace changes {

using line::Tag;

// The journal's files, open for reading, as an index read them.
struct JournalFiles
{
    std::vector<std::shared_ptr<const platform::SharedFile>> Open;
};

// Entries by id: the program's own ids (UUIDs) kept as their 16 bytes, any other as written.
class IdTable
{
public:
    const qint32* Find(QByteArrayView id) const;
    void Insert(QByteArrayView id, qint32 value);
    void Clear();

private:
    struct Uuid
    {
        quint64 High = 0, Low = 0;
        bool operator==(const Uuid&) const = default;
    };
    friend size_t qHash(const Uuid& id, size_t seed) { return qHashMulti(seed, id.High, id.Low); }
    static std::optional<Uuid> UuidOf(QByteArrayView id);

    QHash<Uuid, qint32> m_uuids;
    QHash<QByteArray, qint32> m_others;
};

// The index of a journal's files: where each entry's line is, what it is and how it stands, read in one
// pass over the files and then brought up to date with the lines appended since, so that the journal's
// list, Ctrl+Z's choice and one change loaded read only the lines they need. It holds no entry's text.
// The files stay the truth: each refresh checks that every file is still the one indexed, no shorter,
// with the bytes it indexed last still in place, or reads them all again; and a line loaded is checked
// again where it is read (Journal::Load).
class JournalIndex
{
public:
    struct File
    {
        QString Path;
        QByteArray Covered; // what the tags of its lines cover before each line
    };
    // The files oldest first; `byWhen`: the list is ordered by the entries' times (files taken over).
    JournalIndex(QList<File> files, bool byWhen);

    // Brings the index up to the files as they are now, the tags checked with the user's key.
    void Refresh(const PasswordProtector& protector);
    // Forgets what it read: the next refresh reads every file again.
    void Forget() { m_built = false; }

    // The entries, newest first.
    Journal::Listing List() const;

    // A line of one of the files.
    struct Spot
    {
        quint16 File = 0;
        qint64 At = 0;
        qint32 Length = 0;
    };
    // What Load reads of verified change `id`: its line, the settling line that gave its state (none
    // while pending), and that state. Nothing when no verified line has that id, or a line of that id
    // does not verify.
    struct ToLoad
    {
        Spot Line;
        std::optional<Spot> Settling;
        Change::State Now = Change::Pending;
    };
    std::optional<ToLoad> Loadable(QByteArrayView id) const;
    // The line of verified change `id`.
    std::optional<Spot> Verified(QByteArrayView id) const;
    // Whether an entry of `id` is listed that is not verified (damaged, or of the previous format).
    bool Unverified(QByteArrayView id) const;
    // The line at `spot`, as the file now has it; nothing when it is not there whole.
    std::optional<QByteArray> Read(const Spot& spot) const;
    const QByteArray& Covered(quint16 file) const { return m_files[file].Covered; }

private:
    // An entry: where its line is, and what the index needs of it.
    struct Slot
    {
        qint64 At = 0;
        qint64 SettledAt = 0;
        qint64 When = 0; // (only when the list is ordered by time)
        qint32 Length = 0;
        qint32 Head = 0;
        qint32 SettledLength = 0;
        qint32 UndoOf = -1; // the slot it takes back
        quint16 File = 0;
        quint16 SettledFile = 0;
        quint8 What = Change::Edit;
        quint8 Made = Journal::Entry::Verified;
        quint8 Now = Change::Pending;
    };
    struct FileState
    {
        QString Path;
        QByteArray Covered;
        std::optional<platform::SharedFile::Stamp> Stamp; // none: not there when last read
        qint64 Indexed = 0;                               // where its whole lines end, as indexed
        QByteArray Tail;                                  // the bytes before that
    };
    enum class FileNow
    {
        Same,
        Grown,
        Replaced,
    };
    void Rebuild(const std::optional<SealingKey>& key);
    // Whether file `i` is as indexed, has grown, or is another (shorter, replaced, changed under the index).
    FileNow Compare(qsizetype i, const platform::SharedFile& now,
                    const std::optional<platform::SharedFile::Stamp>& stamp) const;
    // Reads the whole lines of file `i` from `from` on.
    void Scan(quint16 i, qint64 from, const std::optional<SealingKey>& key);
    // A whole line of a block read, and what its fields say.
    struct Line;
    // Reads `lines` of `block`, their tags checked and their fields cut, on a few threads when there are
    // many: that is most of what reading a long journal costs.
    void ReadLines(QByteArrayView block, std::vector<Line>& lines, const SealingKey* key,
                   QByteArrayView covered) const;
    void Take(quint16 file, qint64 at, const Line& line);
    void TakeChange(quint16 file, qint64 at, const Line& line);
    void TakeSettling(quint16 file, qint64 at, const Line& line);
    void Resolve(qint32 slot, QByteArrayView undoOf);

    QList<FileState> m_files;
    bool m_byWhen;
    bool m_built = false;
    QByteArray m_keyMark; // what tells the key the tags were checked with
    std::shared_ptr<JournalFiles> m_open;
    QList<Slot> m_slots;
    IdTable m_verified, m_old;
    IdTable m_damaged; // the ids of damaged entries: 1, or 3 when a line of it refuses its load
    QHash<QByteArray, QList<qint32>> m_waiting; // undos whose change is not indexed yet, by its id
};

} // namespace changes
