/*
 * Hands out one shared Journal per database, found by the identity an attach reported or, until
 * then, by the name typed. Identified links a name to its identity and may rename the name's file
 * into that identity's set. Pending remembers which journal took a change, so Settled reaches the
 * same one even if the name has since been linked elsewhere. One mutex guards the four maps.
 */
#include "journals.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace changes {
namespace {

QString IdentityHash(const QByteArray& identity)
{
    // The 16 hex digits name the file: changing the prefix or the length would leave existing
    // journals unfound.
    return QString::fromLatin1(
        QCryptographicHash::hash("database identity\n" + identity, QCryptographicHash::Sha256)
            .toHex()
            .left(16));
}

// The journals taken over by the journal in `file` (journal-H.txt): journal-H.*.txt, oldest first.
QStringList TakenOver(const QString& file)
{
    const QFileInfo main(file);
    const QDir folder = main.absoluteDir();
    QStringList older;
    // Time alone sorts newest first, hence Reversed. The pattern needs a second dot, so the main
    // file is not matched.
    for (const QFileInfo& f :
         folder.entryInfoList({main.completeBaseName() + QStringLiteral(".*.txt")},
                              QDir::Files | QDir::NoSymLinks, QDir::Time | QDir::Reversed))
        older << f.absoluteFilePath();
    return older;
}

} // namespace

Journals::Journals(const QString& folder, const PasswordProtector& protector)
    : m_folder(folder), m_protector(protector)
{
}

QString Journals::FileForIdentity(const QString& folder, const QByteArray& identity)
{
    return QDir(folder).filePath(QStringLiteral("journal-") + IdentityHash(identity) +
                                 QStringLiteral(".txt"));
}

std::shared_ptr<Journal> Journals::For(const QString& database)
{
    const std::lock_guard lock(m_mutex);
    return Of(database, m_identities.value(database));
}

bool Journals::Identifies(const QString& database) const
{
    const std::lock_guard lock(m_mutex);
    return !m_identities.value(database).isEmpty();
}

std::shared_ptr<Journal> Journals::Of(const QString& database, const QByteArray& identity)
{
    if (identity.isEmpty()) { // a server that did not say: the journal under the name typed
        std::shared_ptr<Journal>& journal = m_byName[database];
        // A new key starts as a null pointer, filled here on first use.
        if (!journal)
            journal = std::make_shared<Journal>(m_folder, database, m_protector);
        return journal;
    }
    std::shared_ptr<Journal>& journal = m_journals[identity];
    if (!journal) {
        const QString file = FileForIdentity(m_folder, identity);
        // The older files are listed only now, when the journal is made.
        journal = std::make_shared<Journal>(file, TakenOver(file), database, m_protector);
    }
    return journal;
}

bool Journals::TakeOver(const QString& database, const QByteArray& identity) const
{
    const QString old = Journal::FileFor(m_folder, database);
    const QFileInfo info(old);
    if (!info.exists() || info.isSymLink())
        return false;
    // journal-H.P.txt: read with H's journal, and never again taken for the name's.
    const QString main = FileForIdentity(m_folder, identity);
    // Cuts ".txt" off the main path and the eight characters of "journal-" off the old name.
    const QString taken = main.chopped(4) + u'.' + info.completeBaseName().mid(8) + QStringLiteral(".txt");
    // QFile::rename does not overwrite: if the target exists it answers false and the old file
    // stays.
    return QFile::rename(old, taken);
}

void Journals::Identified(const QString& database, const QByteArray& identity) noexcept
{
    if (identity.isEmpty())
        return;
    try {
        const std::lock_guard lock(m_mutex);
        if (m_identities.value(database) == identity)
            return;
        m_identities.insert(database, identity);
        if (TakeOver(database, identity))
            m_journals.remove(identity); // (made again, to read what it took over)
    } catch (...) {
        // Not taken over now: tried again at the next attach.
    }
}

QString Journals::Pending(const Change& change)
{
    std::shared_ptr<Journal> journal;
    {
        const std::lock_guard lock(m_mutex);
        journal = Of(change.Database, change.DatabaseIdentity);
    }
    // Runs outside the mutex, so a slow write does not hold up other databases; if it throws,
    // nothing is remembered.
    const QString id = journal->Pending(change);
    const std::lock_guard lock(m_mutex);
    m_pending.insert(id, journal);
    return id;
}

void Journals::Settled(const QString& id, bool committed) noexcept
{
    std::shared_ptr<Journal> journal;
    {
        const std::lock_guard lock(m_mutex);
        // Taking the entry out means an unknown or repeated id yields null and is ignored.
        journal = m_pending.take(id);
    }
    if (journal)
        journal->Settled(id, committed);
}

} // namespace changes
