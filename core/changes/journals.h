#pragma once

#include "journal.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

class PasswordProtector;

namespace changes {

// The journals of every database, in the program's settings folder, each found by what the server says
// its database is (its file as the server resolved it, the server's name, when it was made) rather than
// by the name typed: every name that reaches one database ("localhost:/x.fdb", "/x.fdb", a linked
// folder) shares its journal, and a database put in place of another at the same path has one of its
// own. A journal kept under a name typed (as the program kept them before) is taken over by the first
// database identified under that name, and read as the older part of its journal from then on.
// Where every operation writes its changes: each to the journal of the database its attach reached.
// Any thread may use it.
class Journals : public ChangeRecorder
{
public:
    Journals(const QString& folder, const PasswordProtector& protector);

    // The journal of `database` as typed: the one of the database an attach last identified under that
    // name; until one has, the journal kept under the name typed.
    std::shared_ptr<Journal> For(const QString& database);
    // Whether an attach has identified `database` in this run.
    bool Identifies(const QString& database) const;

    // The file the journal of the database the server calls `identity` is kept in, in `folder`.
    static QString FileForIdentity(const QString& folder, const QByteArray& identity);

    QString Pending(const Change& change) override;
    void Settled(const QString& id, bool committed) noexcept override;
    void Identified(const QString& database, const QByteArray& identity) noexcept override;

private:
    // The journal of `identity`, reached as `database`; the caller holds the mutex.
    std::shared_ptr<Journal> Of(const QString& database, const QByteArray& identity);
    // The journal kept under the name `database` becomes the older part of `identity`'s: true when
    // there was one.
    bool TakeOver(const QString& database, const QByteArray& identity) const;

    QString m_folder;
    const PasswordProtector& m_protector;
    mutable std::mutex m_mutex;
    QHash<QString, QByteArray> m_identities;                // by the name typed
    QHash<QByteArray, std::shared_ptr<Journal>> m_journals; // by identity (an empty one: by name typed)
    QHash<QString, std::shared_ptr<Journal>> m_byName;      // the journals of databases not identified
    QHash<QString, std::shared_ptr<Journal>> m_pending;     // where each change not yet settled went
};

} // namespace changes
