#include "journalindex.h"

#include <QDateTime>

#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>

namespace changes {

using namespace line;

namespace {

// How many bytes the index reads at a time, and how many it keeps of a file's end to tell it is the
// file it read.
constexpr qint64 Block = 4 << 20;
constexpr qint64 TailKept = 256;

int Nibble(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

std::optional<IdTable::Uuid> IdTable::UuidOf(QByteArrayView id)
{
    // As the program writes them: 8-4-4-4-12 small hex digits.
    if (id.size() != 36)
        return std::nullopt;
    Uuid uuid;
    int digits = 0;
    for (qsizetype i = 0; i < id.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (id[i] != '-')
                return std::nullopt;
            continue;
        }
        const int n = Nibble(id[i]);
        if (n < 0)
            return std::nullopt;
        quint64& half = digits < 16 ? uuid.High : uuid.Low;
        half = half << 4 | quint64(n);
        ++digits;
    }
    return uuid;
}

const qint32* IdTable::Find(QByteArrayView id) const
{
    if (const std::optional<Uuid> uuid = UuidOf(id)) {
        const auto it = m_uuids.constFind(*uuid);
        return it == m_uuids.constEnd() ? nullptr : &*it;
    }
    const auto it = m_others.constFind(id.toByteArray());
    return it == m_others.constEnd() ? nullptr : &*it;
}

void IdTable::Insert(QByteArrayView id, qint32 value)
{
    if (const std::optional<Uuid> uuid = UuidOf(id))
        m_uuids.insert(*uuid, value);
    else
        m_others.insert(id.toByteArray(), value);
}

void IdTable::Clear()
{
    m_uuids.clear();
    m_others.clear();
}

JournalIndex::JournalIndex(QList<File> files, bool byWhen) : m_byWhen(byWhen)
{
    for (File& f : files)
        m_files << FileState{std::move(f.Path), std::move(f.Covered), std::nullopt, 0, {}};
}

void JournalIndex::Refresh(const PasswordProtector& protector)
{
    // Each file opened anew: a file replaced under its name is another file.
    std::vector<std::shared_ptr<const platform::SharedFile>> now;
    std::vector<std::optional<platform::SharedFile::Stamp>> stamps;
    bool any = false;
    for (const FileState& f : m_files) {
        now.push_back(std::make_shared<const platform::SharedFile>(f.Path));
        stamps.push_back(now.back()->IsOpen() ? now.back()->Stamped() : std::nullopt);
        any = any || stamps.back();
    }
    const std::optional<SealingKey> key = any ? protector.KeyToOpen() : std::nullopt;
    const QByteArray mark = key ? key->Mac("the journal's index") : QByteArray();
    if (!m_built || mark != m_keyMark) {
        m_keyMark = mark;
        return Rebuild(key);
    }
    // Only the journal's own file, the last, is appended to; a file taken over that changed, or any
    // file that is not the one indexed with the same bytes, has every file read again.
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        const FileNow change = Compare(i, *now[i], stamps[i]);
        if (change == FileNow::Same)
            continue;
        if (change == FileNow::Replaced || i + 1 != m_files.size())
            return Rebuild(key);
        if (!m_files[i].Stamp) { // made since: read from the file now there (listings keep theirs)
            auto open = std::make_shared<JournalFiles>(*m_open);
            open->Open[size_t(i)] = std::move(now[i]);
            m_open = std::move(open);
        }
        m_files[i].Stamp = stamps[i];
        Scan(quint16(i), m_files[i].Indexed, key);
    }
}

JournalIndex::FileNow JournalIndex::Compare(qsizetype i, const platform::SharedFile& now,
                                            const std::optional<platform::SharedFile::Stamp>& stamp) const
{
    const FileState& f = m_files[i];
    if (!stamp)
        return f.Stamp ? FileNow::Replaced : FileNow::Same;
    if (!f.Stamp)
        return f.Indexed == 0 ? FileNow::Grown : FileNow::Replaced;
    if (stamp->Identity != f.Stamp->Identity || stamp->Size < f.Indexed)
        return FileNow::Replaced;
    const std::optional<QByteArray> tail = now.Read(f.Indexed - f.Tail.size(), f.Tail.size());
    if (!tail || *tail != f.Tail)
        return FileNow::Replaced;
    return *stamp == *f.Stamp ? FileNow::Same : FileNow::Grown;
}

void JournalIndex::Rebuild(const std::optional<SealingKey>& key)
{
    m_slots.clear();
    m_verified.Clear();
    m_old.Clear();
    m_damaged.Clear();
    m_waiting.clear();
    m_open = std::make_shared<JournalFiles>();
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        FileState& f = m_files[i];
        m_open->Open.push_back(std::make_shared<const platform::SharedFile>(f.Path));
        f.Stamp = m_open->Open.back()->IsOpen() ? m_open->Open.back()->Stamped() : std::nullopt;
        f.Indexed = 0;
        f.Tail.clear();
        if (f.Stamp)
            Scan(quint16(i), 0, key);
    }
    m_built = true;
}

struct JournalIndex::Line
{
    qsizetype Start = 0;
    qsizetype Length = 0;
    qsizetype Body = 0; // the bytes before its tag
    Tag Made = Tag::Good;
    char Kind = 0;
    // A change's line: whether it has every field, and is as the program writes it; its kind, where
    // its rows start, the change it takes back and its time (only when the list is ordered by time).
    bool Whole = false;
    bool WellFormed = false;
    quint8 What = Change::Edit;
    qsizetype RowsAt = 0;
    QByteArrayView UndoOf;
    qint64 When = std::numeric_limits<qint64>::min();
    // Its id; for a settling, also whether it has its flag, and the flag.
    QByteArrayView Id;
    bool Settles = false;
    QByteArrayView Flag;
};

void JournalIndex::ReadLines(QByteArrayView block, std::vector<Line>& lines, const SealingKey* key,
                             QByteArrayView covered) const
{
    const auto read = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            Line& c = lines[i];
            const QByteArrayView line = block.sliced(c.Start, c.Length);
            QByteArrayView body = line;
            c.Kind = line.front();
            if (c.Kind == ChangeLine || c.Kind == SettledLine)
                c.Made = CheckTag(line, key, covered, body);
            c.Body = body.size();
            if (c.Made == Tag::Cut)
                continue;
            if (c.Kind == ChangeLine || c.Kind == OldChangeLine) {
                const QList<QByteArrayView> f = Fields(body, FieldCount);
                c.Id = f.value(IdField);
                c.Whole = f.size() == FieldCount;
                c.WellFormed = WellFormed(f);
                if (!c.Whole)
                    continue;
                c.What = quint8(KindOf(f[WhatField]).value_or(Change::Edit));
                c.RowsAt = f[RowsField].data() - line.data();
                c.UndoOf = f[UndoOfField];
                const QDateTime when =
                    m_byWhen ? QDateTime::fromString(QString::fromLatin1(f[WhenField]), Qt::ISODateWithMs)
                             : QDateTime();
                if (when.isValid())
                    c.When = when.toMSecsSinceEpoch();
            } else if (c.Kind == SettledLine || c.Kind == OldSettledLine) {
                const QList<QByteArrayView> f = Fields(body, 4);
                c.Settles = f.size() >= 3;
                c.Id = f.value(1);
                c.Flag = f.value(2);
            }
        }
    };
    const size_t threads =
        lines.size() < 2048 ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    const size_t share = (lines.size() + threads - 1) / threads;
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) {
        const size_t from = std::min(lines.size(), t * share), to = std::min(lines.size(), (t + 1) * share);
        try {
            helpers.emplace_back(read, from, to);
        } catch (const std::system_error&) {
            read(from, to); // (no thread to be had: read here)
        }
    }
    read(0, std::min(lines.size(), share));
    for (std::thread& t : helpers)
        t.join();
}

void JournalIndex::Scan(quint16 i, qint64 from, const std::optional<SealingKey>& key)
{
    // The whole lines, the blank ones left out: a last line without its end (cut short by a kill or a
    // full disk) is no line, and is read again with its end once it has one.
    const platform::SharedFile& file = *m_open->Open[size_t(i)];
    QByteArray buffer;
    qint64 bufferAt = from;
    std::vector<Line> lines;
    for (;;) {
        const std::optional<QByteArray> read = file.Read(bufferAt + buffer.size(), Block);
        if (!read || read->isEmpty())
            break;
        buffer += *read;
        lines.clear();
        qsizetype start = 0;
        for (qsizetype end; (end = buffer.indexOf('\n', start)) >= 0; start = end + 1)
            if (end > start) {
                Line& line = lines.emplace_back();
                line.Start = start;
                line.Length = end - start;
            }
        ReadLines(buffer, lines, key ? &*key : nullptr, m_files[i].Covered);
        for (const Line& line : lines)
            Take(i, bufferAt + line.Start, line);
        buffer.remove(0, start);
        bufferAt += start;
    }
    FileState& f = m_files[i];
    f.Indexed = bufferAt;
    const qint64 kept = std::min(bufferAt, TailKept);
    f.Tail = file.Read(bufferAt - kept, kept).value_or(QByteArray());
}

void JournalIndex::Take(quint16 file, qint64 at, const Line& line)
{
    if (line.Made == Tag::Cut)
        return; // a line cut short, later made whole by a program that did not take it off
    if (line.Kind == ChangeLine || line.Kind == OldChangeLine)
        TakeChange(file, at, line);
    else if ((line.Kind == SettledLine && line.Made == Tag::Good) || line.Kind == OldSettledLine)
        TakeSettling(file, at, line);
}

void JournalIndex::TakeChange(quint16 file, qint64 at, const Line& line)
{
    const QByteArrayView id = line.Id;
    Slot s;
    s.File = file;
    s.At = at;
    s.Length = qint32(std::min<qsizetype>(line.Length, std::numeric_limits<qint32>::max()));
    s.Made = line.Kind == OldChangeLine ? Journal::Entry::OldFormat
             : line.Made == Tag::Good   ? Journal::Entry::Verified
                                        : Journal::Entry::Damaged;
    if (!line.WellFormed)
        s.Made = Journal::Entry::Damaged;
    if (line.Kind == OldChangeLine && s.Made == Journal::Entry::Damaged)
        return; // (the previous format's line cut short)
    IdTable& ids = s.Made == Journal::Entry::OldFormat ? m_old : m_verified;
    if (s.Made != Journal::Entry::Damaged && ids.Find(id))
        return; // the same line twice
    // What Load refuses: a change whose first good line is not whole, or any line of whose id does not
    // verify.
    if (s.Made == Journal::Entry::Damaged) {
        const qint32* seen = m_damaged.Find(id);
        const bool refuses = line.Made == Tag::Bad || !m_verified.Find(id) || (seen && *seen == 3);
        m_damaged.Insert(id, refuses ? 3 : 1);
    }
    s.Head = qint32(s.Made == Journal::Entry::Damaged ? line.Body : line.RowsAt);
    s.What = line.What;
    s.When = line.When;
    const qint32 slot = qint32(m_slots.size());
    m_slots << s;
    if (s.Made == Journal::Entry::Damaged)
        return;
    ids.Insert(id, slot);
    if (s.What == Change::Undo)
        Resolve(slot, line.UndoOf);
    // An undo listed before the change it takes back (in a journal not written by one program alone).
    if (m_waiting.isEmpty())
        return;
    const auto waiting = m_waiting.find(id.toByteArray());
    if (waiting == m_waiting.end())
        return;
    for (qsizetype w = 0; w < waiting->size(); ++w)
        if (m_slots[waiting->at(w)].Made == s.Made)
            m_slots[waiting->at(w)].UndoOf = slot;
    waiting->removeIf([&](qint32 undo) { return m_slots[undo].Made == s.Made; });
    if (waiting->isEmpty())
        m_waiting.erase(waiting);
}

void JournalIndex::Resolve(qint32 slot, QByteArrayView undoOf)
{
    const IdTable& ids = m_slots[slot].Made == Journal::Entry::Verified ? m_verified : m_old;
    if (const qint32* of = ids.Find(undoOf))
        m_slots[slot].UndoOf = *of;
    else
        m_waiting[undoOf.toByteArray()] << slot;
}

void JournalIndex::TakeSettling(quint16 file, qint64 at, const Line& line)
{
    const IdTable& ids = line.Kind == SettledLine ? m_verified : m_old;
    const qint32* slot = line.Settles ? ids.Find(line.Id) : nullptr;
    if (!slot || (line.Flag != "1" && line.Flag != "0"))
        return;
    // A change found kept stays kept, whichever settling was written last: a settling against the
    // database may have read the rows just before the commit's own answer came.
    Slot& s = m_slots[*slot];
    if (s.Now == Change::Saved)
        return;
    s.Now = quint8(line.Flag == "1" ? Change::Saved : Change::NotSaved);
    s.SettledFile = file;
    s.SettledAt = at;
    s.SettledLength = qint32(std::min<qsizetype>(line.Length, std::numeric_limits<qint32>::max()));
}

Journal::Listing JournalIndex::List() const
{
    // Newest first: the files' order backwards; with journals taken over, which come first in the
    // content but need not be older than all of it, by time (one file alone keeps its own order,
    // whatever the clock did).
    const qsizetype n = m_slots.size();
    std::vector<qint32> order(static_cast<size_t>(n)), rowOf(static_cast<size_t>(n));
    for (qsizetype r = 0; r < n; ++r)
        order[size_t(r)] = qint32(n - 1 - r);
    if (m_byWhen)
        std::stable_sort(order.begin(), order.end(),
                         [&](qint32 a, qint32 b) { return m_slots[a].When > m_slots[b].When; });
    for (qsizetype r = 0; r < n; ++r)
        rowOf[size_t(order[size_t(r)])] = qint32(r);
    Journal::Listing listing;
    listing.m_files = m_open;
    listing.m_briefs.resize(n);
    for (qsizetype r = 0; r < n; ++r) {
        const Slot& s = m_slots[order[size_t(r)]];
        Journal::Brief& b = listing.m_briefs[r];
        b.At = s.At;
        b.Head = s.Head;
        b.File = s.File;
        b.UndoOf = s.UndoOf < 0 ? -1 : rowOf[size_t(s.UndoOf)];
        b.What = Change::Kind(s.What);
        b.Now = Change::State(s.Now);
        b.Made = Journal::Entry::Trust(s.Made);
    }
    // An undo comes after what it took back: going from the newest, whether each undo is in force is
    // known before the change it took back is reached. A change is taken back while one of its undos is
    // in force; an undo taken back in its turn puts the change in force again. An undo reaches only the
    // entries of its own kind: a verified one verified changes, one of the previous format that
    // format's (listed as their lines say); a damaged line takes nothing back and is never taken back.
    for (qsizetype r = 0; r < n; ++r) {
        const Journal::Brief& b = listing.m_briefs[r];
        if (b.What == Change::Undo && b.Made != Journal::Entry::Damaged && b.Now == Change::Saved &&
            !b.Undone && b.UndoOf >= 0)
            listing.m_briefs[b.UndoOf].Undone = true;
    }
    return listing;
}

std::optional<JournalIndex::ToLoad> JournalIndex::Loadable(QByteArrayView id) const
{
    const qint32* slot = m_verified.Find(id);
    const qint32* damaged = m_damaged.Find(id);
    if (!slot || (damaged && *damaged == 3))
        return std::nullopt;
    const Slot& s = m_slots[*slot];
    ToLoad found{{s.File, s.At, s.Length}, std::nullopt, Change::State(s.Now)};
    if (s.Now != Change::Pending)
        found.Settling = Spot{s.SettledFile, s.SettledAt, s.SettledLength};
    return found;
}

std::optional<JournalIndex::Spot> JournalIndex::Verified(QByteArrayView id) const
{
    const qint32* slot = m_verified.Find(id);
    if (!slot)
        return std::nullopt;
    return Spot{m_slots[*slot].File, m_slots[*slot].At, m_slots[*slot].Length};
}

bool JournalIndex::Unverified(QByteArrayView id) const
{
    return m_old.Find(id) || m_damaged.Find(id);
}

std::optional<QByteArray> JournalIndex::Read(const Spot& spot) const
{
    if (!m_open || spot.File >= m_open->Open.size())
        return std::nullopt;
    std::optional<QByteArray> line = m_open->Open[spot.File]->Read(spot.At, qint64(spot.Length) + 1);
    if (!line || line->size() != spot.Length + 1 || !line->endsWith('\n'))
        return std::nullopt;
    line->chop(1);
    return line;
}

} // namespace changes
