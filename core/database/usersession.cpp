#include "usersession.h"

#include "ansitext.h"
#include "connection.h"
#include "operators.h"
#include "settings.h"
#include "texttable.h"
#include "usercolumns.h"
#include "usergrid.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <span>
#include <utility>
#include <vector>

namespace {

// The users of the rows at `atFault` (a batch refused, or the one row found at fault), by `nameOf`.
QStringList Named(const QList<qsizetype>& atFault, const std::function<QString(qsizetype)>& nameOf)
{
    QStringList names;
    for (qsizetype i : atFault)
        names << nameOf(i);
    return names;
}

} // namespace

namespace {

// The keys a failure's text may quote, as typed and as stored.
QStringList KeysOf(std::initializer_list<QString> keys)
{
    QStringList all;
    for (const QString& key : keys)
        all << key << text::Trim(key);
    return all;
}

QString KeyText(const ListedUser& listed)
{
    return text::FromAnsi(listed.StoredKey);
}

ListedUser Listed(const changes::RowImage& row)
{
    return {row.Key(), row.ShortName(), row.FullName(), row.IsValid()};
}

// A commit that failed, with the engine's failure: the change is not in the database (the server rolls
// it back with the lost transaction), and the command is reported as failed with the list read again.
class CommitFailed : public DatabaseError
{
public:
    explicit CommitFailed(const DatabaseError& e) : DatabaseError(e) {}
};

// A commit whose answer was lost: the change may be in the database or not. Its journal entry stays
// pending, to be settled against the database; the command says the change may have been kept.
class CommitUncertain : public CommitFailed
{
public:
    explicit CommitUncertain(const DatabaseError& e) : CommitFailed(e) {}
};

// An operation stopped on request: its message says which.
class Stopped : public std::runtime_error
{
public:
    explicit Stopped(texts::Id what) : std::runtime_error(texts::Text(what).toStdString()) {}
};

} // namespace

UserSession::UserSession(Database& db, Query& query, const tsys& settings)
    : m_db(db), m_query(query), m_settings(settings)
{
}

void UserSession::Step(SessionProgress::Step step) noexcept
{
    if (m_progress) {
        m_progress->CurrentStep = step;
        Beat();
    }
}

void UserSession::Beat() noexcept
{
    if (m_progress)
        m_progress->Beats.fetch_add(1, std::memory_order_relaxed);
}

bool UserSession::StopRequested() const noexcept
{
    return m_progress && m_progress->StopRequested.load(std::memory_order_relaxed);
}

void UserSession::Stop() noexcept
{
    if (!m_progress)
        return;
    m_progress->StopRequested = true;
    // (Cancelling is the server's business only while it reads the list; a command's statements and
    // commit run to their end, and an attach cannot be cancelled.)
    if (m_progress->CurrentStep == SessionProgress::Loading)
        m_db.Cancel();
}

void UserSession::Abort() noexcept
{
    m_db.Abort();
}

void UserSession::Attach(const QString& file, const QString& login, const QString& password)
{
    m_attached = false;
    Step(SessionProgress::Connecting);
    if (StopRequested())
        throw Stopped(texts::ConnectStopped);
    const auto started = std::chrono::steady_clock::now();
    try {
        OpenConnection(m_db, file, login, password);
    } catch (const DatabaseError& e) {
        // A server that never answered: the client calls that a rejected connection, which nobody did.
        if (std::chrono::steady_clock::now() - started >=
            std::chrono::milliseconds(Database::ConnectTimeoutSeconds * 1000 - 500))
            throw DatabaseError(
                texts::Compose(texts::ConnectTimedOut, {QString::number(Database::ConnectTimeoutSeconds)}),
                e.EngineCodes(), e.SqlCode(), e.Call());
        throw;
    }
    m_attached = true;
    if (m_recorder)
        m_recorder->Identified(file, m_db.Identity());
    if (StopRequested()) // nobody waits for this attachment any more
        throw Stopped(texts::ConnectStopped);
    Step(SessionProgress::Working);
}

void UserSession::Open()
{
    Attach(m_settings.DatabaseFile, m_settings.Login, m_settings.Password);
}

void UserSession::Commit()
{
    m_query.Close();
    if (m_beforeCommit)
        m_beforeCommit();
    if (StopRequested()) // nobody waits for this change any more: it is not made
        throw Stopped(texts::ConnectStopped);
    // The change is in the journal before it is committed, so that a change committed is never missing
    // there; one that cannot be written is not made.
    QString id;
    if (m_recorder && !m_change.Rows.isEmpty()) {
        m_change.Login = m_settings.Login;
        m_change.Database = m_settings.DatabaseFile;
        m_change.DatabaseIdentity = m_db.Identity();
        id = m_recorder->Pending(m_change);
    }
    m_change = {};
    if (m_progress) {
        m_progress->CommitSent = true;
        if (m_progress->StopRequested) { // asked meanwhile: the commit does not go
            if (!id.isEmpty())
                m_recorder->Settled(id, false);
            throw Stopped(texts::ConnectStopped);
        }
    }
    if (Transaction* tr = m_db.DefaultTransaction()) {
        try {
            tr->Commit();
        } catch (const CommitUnanswered& e) {
            throw CommitUncertain(e); // (its entry stays pending)
        } catch (const DatabaseError& e) {
            if (!id.isEmpty())
                m_recorder->Settled(id, false);
            throw CommitFailed(e);
        }
    }
    if (!id.isEmpty())
        m_recorder->Settled(id, true);
    try {
        m_db.Disconnect();
    } catch (const DatabaseError&) {
        // The work is committed; an attachment that will not close cleanly is the server's to drop.
    }
}

void UserSession::MarkCommitted() noexcept
{
    if (m_progress)
        m_progress->Committed = true;
}

void UserSession::Abandon() noexcept
{
    m_change = {};
    try {
        m_query.Close();
        if (Transaction* tr = m_db.DefaultTransaction())
            tr->Rollback();
    } catch (...) {
        // A connection that is gone has nothing left to roll back.
    }
    try {
        m_db.Disconnect();
    } catch (...) {
    }
}

std::optional<Failure> UserSession::TestConnection()
{
    return TestConnection(m_settings.DatabaseFile, m_settings.Login, m_settings.Password);
}

std::optional<Failure> UserSession::TestConnection(const QString& file, const QString& login,
                                                   const QString& password)
{
    try {
        Attach(file, login, password);
        m_db.Disconnect();
        return std::nullopt;
    } catch (const std::exception& e) {
        Abandon();
        return Describe(e);
    }
}

UserSession::ConnectionCheck UserSession::CheckConnection(const QString& file, const QString& login,
                                                          const QString& password)
{
    ConnectionCheck check;
    try {
        Attach(file, login, password);
    } catch (const std::exception& e) {
        Abandon();
        check.ConnectionFailure = Describe(e);
        return check;
    }
    // Each statement, the right it needs, and the commands that run it (add, edit, delete).
    const struct
    {
        const QString& sql;
        const char* right;
        const char* table;
        bool add, edit, remove;
    } statements[] = {
        {operators::SelectAllSql, "SELECT", "OPERATOR", true, true, true},
        {operators::InsertSql, "INSERT", "OPERATOR", true, false, false},
        {operators::UpdateSql, "UPDATE", "OPERATOR", false, true, false},
        {operators::DeleteSql, "DELETE", "OPERATOR", false, false, true},
        // (A new password is checked against the records, and a delete counts them.)
        {operators::RelayCountSql, "SELECT", "RELAY", true, true, true},
        {operators::StoreWindowCountSql, "SELECT", "STORE_WINDOW", true, true, true},
    };
    for (const auto& s : statements) {
        try {
            m_query.SetSQL(s.sql);
            m_query.Prepare();
        } catch (const DatabaseError& e) {
            if (!RightsRefused(e)) {
                // Not a question of rights: the connection itself is in trouble, or the table is not
                // as expected.
                const bool connectionLost =
                    !m_db.Connected() || ErrorHint(e) == texts::Text(texts::HintNoConnection);
                Abandon();
                (connectionLost ? check.ConnectionFailure : check.StatementFailure) = Describe(e);
                return check;
            }
            const QString right = texts::RightOn(QLatin1String(s.right), QLatin1String(s.table));
            check.MissingRights << right;
            for (const auto& [needed, lacking] : {std::pair{s.add, &check.Lacking.Add},
                                                  {s.edit, &check.Lacking.Edit},
                                                  {s.remove, &check.Lacking.Delete}})
                if (needed)
                    *lacking << right;
        }
    }
    Abandon(); // nothing was run; nothing to keep
    return check;
}

UserSession::ConnectionCheck UserSession::CheckRights()
{
    return CheckConnection(m_settings.DatabaseFile, m_settings.Login, m_settings.Password);
}

LoadOutcome UserSession::LoadUsers(const QString& selectKey)
{
    return Load(selectKey, false);
}

LoadOutcome UserSession::LoadAllUsers()
{
    return Load(QString(), true);
}

namespace {

// Where the list's statement has each field the store keeps, found by name; and one row read into the
// store.
class ListFields
{
public:
    ListFields(const Query& query, std::array<int, UserStore::FieldCount>& capacity) : m_query(query)
    {
        // One byte a character: text travels as Windows-1251.
        capacity[UserStore::ShortName] = query.FieldCapacity(m_shortName);
        capacity[UserStore::FullName] = query.FieldCapacity(m_fullName);
        capacity[UserStore::Key] = query.FieldCapacity(m_key);
        for (const usercolumns::Column& c : usercolumns::Columns)
            if (c.Reads && HasField(c.Reads)) {
                const int field = query.FieldIndex(QString::fromLatin1(c.Reads));
                m_further.push_back({c.Field - UserStore::Key - 1, field, c.Type});
                capacity[c.Field] = query.FieldCapacity(field);
            }
    }
    QByteArrayView Key() const { return m_query.AsBytes(m_key); }
    void Append(UserStore& rows, bool show) const
    {
        std::array<QByteArray, UserStore::FieldCount> numbers;
        std::array<QByteArrayView, UserStore::FieldCount> further{};
        for (const Further& f : m_further)
            further[f.Place] = f.Type == usercolumns::Kind::Number
                                   ? QByteArrayView(numbers[f.Place] = m_query.AsLiteral(f.Field))
                                   : text::Trim(m_query.AsBytes(f.Field));
        rows.Append(Key(), text::Trim(m_query.AsBytes(m_shortName)), text::Trim(m_query.AsBytes(m_fullName)),
                    m_query.AsInteger(m_isValid), show,
                    std::span(further.data(), UserStore::FieldCount - UserStore::Key - 1));
    }

private:
    bool HasField(const char* name) const
    {
        for (int i = 0; i < m_query.FieldCount(); ++i)
            if (m_query.FieldName(i) == name)
                return true;
        return false;
    }
    struct Further
    {
        int Place; // among the store's further fields
        int Field;
        usercolumns::Kind Type;
    };
    const Query& m_query;
    const int m_key = m_query.FieldIndex(u"ID");
    const int m_shortName = m_query.FieldIndex(u"SHORTNAME");
    const int m_fullName = m_query.FieldIndex(u"FULLNAME");
    const int m_isValid = m_query.FieldIndex(u"ISVALID");
    std::vector<Further> m_further;
};

} // namespace

LoadOutcome UserSession::Load(const QString& selectKey, bool everyone)
{
    LoadOutcome out;
    const bool show = m_settings.ShowPasswords;
    try {
        Open();
        out.Connected = true;
        if (m_progress)
            m_progress->Rows = 0;
        Step(SessionProgress::Loading);
        const QStringList further = operators::FurtherColumns(m_query, usercolumns::Columns);
        m_query.Close();
        m_query.SetSQL(operators::ListSql(m_settings.HideDisabled && !everyone, further));
        m_query.Open();
        const ListFields fields(m_query, out.Users.Capacity);

        // The rows stay in the database's bytes; the key to select is compared in that form too.
        bool selectable = false;
        const QByteArray select = text::ToAnsi(selectKey, &selectable);
        int target = 1;
        out.Users.Rows.ShareWith(std::exchange(m_listed, nullptr));
        for (; !m_query.Eof(); m_query.Next()) {
            fields.Append(out.Users.Rows, show);
            ++out.Count;
            if (selectable && text::Trim(fields.Key()) == select)
                target = out.Count;
            if (m_progress) {
                m_progress->Rows.store(out.Count, std::memory_order_relaxed);
                Beat();
                if (StopRequested())
                    throw Stopped(texts::LoadStopped);
            }
        }
        out.Users.Rows.EndLoad();
        m_query.Close();
        m_db.Disconnect();
        out.Users.Target = target;
        out.Ok = true;
        if (m_sortColumn >= 0)
            SortLoad(out.Users, m_sortColumn);
    } catch (const std::exception& e) {
        Abandon();
        out.Stopped = StopRequested();
        // A load cancelled on the server fails with the engine's words; the request to stop is what
        // happened.
        out.Error = out.Stopped ? Describe(Stopped(texts::LoadStopped)) : Describe(e, {}, show);
    }
    Step(SessionProgress::Idle);
    return out;
}

CommandOutcome UserSession::Refused(const std::exception& e, const QStringList& keys,
                                    const QString& selectKey)
{
    Abandon();
    CommandOutcome out;
    out.Connected = m_attached;
    out.Result = dynamic_cast<const operators::UserNotFound*>(&e)  ? CommandOutcome::UserNotFound
                 : dynamic_cast<const operators::UserChanged*>(&e) ? CommandOutcome::UserChanged
                                                                   : CommandOutcome::Failed;
    if (const auto* changed = dynamic_cast<const operators::UserChanged*>(&e);
        changed && !changed->Now.StoredKey.isNull())
        out.Current = changed->Now;
    out.Error = Describe(e, keys, m_settings.ShowPasswords);
    if (dynamic_cast<const CommitUncertain*>(&e)) {
        const QString uncertain = texts::Text(texts::ChangeUncertain);
        out.Error.Message = uncertain + u' ' + out.Error.Message;
        out.Error.BoxText = uncertain + QStringLiteral("\n\n") + out.Error.BoxText;
    }
    // A stale list, or a change the commit did not keep: read the list again, so that the grid shows the
    // table as it now is.
    const bool commitFailed = dynamic_cast<const CommitFailed*>(&e) != nullptr;
    if (out.Result != CommandOutcome::Failed || commitFailed) {
        out.Reload = LoadUsers(selectKey);
        if (out.Reload->Ok && out.Result != CommandOutcome::Failed) {
            out.Error.Message += u' ' + texts::Text(texts::ListReloaded);
            out.Error.BoxText = out.Error.Message;
        }
    }
    return out;
}

CommandOutcome UserSession::AddUser(const UserInput& user)
{
    const QStringList keys = KeysOf({user.Key});
    try {
        Open();
        operators::Statements statements(m_query);
        statements.CheckKeyFree(text::ToAnsi(user.Key));
        statements.Insert(user);
        Record(changes::Change::Add, {{std::nullopt, operators::Statements::Inserted(user)}});
        Commit();
        MarkCommitted();
    } catch (const std::exception& e) {
        return Refused(e, keys, user.Key);
    }
    CommandOutcome out;
    out.Reload = LoadUsers(user.Key);
    return out;
}

namespace {

// The dialog shows the key trimmed: a password left as shown keeps the key as stored, blanks and all,
// so that the records that name the user by it still do.
UserInput KeepingStoredKey(const ListedUser& listed, const UserInput& typed)
{
    UserInput user = typed;
    if (user.Key == text::Trim(KeyText(listed)))
        user.Key = KeyText(listed);
    return user;
}

// The records a change of key would leave behind, in the tables that do not carry the key along.
operators::References LeftBehind(operators::Statements& statements, const ListedUser& listed,
                                 const QByteArray& newKey)
{
    operators::References left = statements.Naming(listed.StoredKey, newKey);
    if (left.Total() == 0)
        return left;
    const operators::Cascades cascades = statements.FindCascades();
    if (cascades.Relay)
        left.Relay = 0;
    if (cascades.StoreWindow)
        left.StoreWindow = 0;
    return left;
}

} // namespace

CommandOutcome UserSession::EditUser(const ListedUser& listed, const UserInput& typed)
{
    return EditUser(listed, typed, changes::Change::Edit);
}

CommandOutcome UserSession::EditUser(const ListedUser& listed, const UserInput& typed,
                                     changes::Change::Kind kind)
{
    const QStringList keys = KeysOf({KeyText(listed), typed.Key});
    const UserInput user = KeepingStoredKey(listed, typed);
    const QByteArray newKey = text::ToAnsi(user.Key);
    try {
        Open();
        operators::Statements statements(m_query);
        const changes::RowImage before = statements.CheckListed(listed);
        if (newKey != listed.StoredKey) {
            statements.CheckKeyFree(newKey, listed.StoredKey);
            // Records that name the user would stay with the old password, naming nobody: the
            // administrator is asked first (see ReplaceUser), and nothing changes now.
            if (const operators::References left = LeftBehind(statements, listed, newKey); left.Total() > 0) {
                Abandon();
                CommandOutcome out;
                out.Result = CommandOutcome::KeyReferenced;
                out.RelayRecords = left.Relay;
                out.StoreWindowRecords = left.StoreWindow;
                return out;
            }
        }
        statements.Update(listed, user);
        Record(kind, {{before, operators::Statements::Updated(before, user)}});
        Commit();
        MarkCommitted();
    } catch (const std::exception& e) {
        return Refused(e, keys, text::Trim(KeyText(listed)));
    }
    CommandOutcome out;
    out.Reload = LoadUsers(typed.Key);
    return out;
}

CommandOutcome UserSession::ReplaceUser(const ListedUser& listed, const UserInput& typed)
{
    const QStringList keys = KeysOf({KeyText(listed), typed.Key});
    try {
        Open();
        operators::Statements statements(m_query);
        const changes::RowImage before = statements.CheckListed(listed);
        statements.CheckKeyFree(text::ToAnsi(typed.Key), listed.StoredKey);
        statements.SetValid(listed, operators::IsValid(true));
        statements.Insert(typed);
        Record(changes::Change::Replace,
               {{before, before.With("ISVALID", QByteArray::number(operators::IsValid(true)), false)},
                {std::nullopt, operators::Statements::Inserted(typed)}});
        Commit();
        MarkCommitted();
    } catch (const std::exception& e) {
        return Refused(e, keys, text::Trim(KeyText(listed)));
    }
    CommandOutcome out;
    out.Changed = 2;
    out.Reload = LoadUsers(typed.Key);
    return out;
}

CommandOutcome UserSession::DisableUser(const ListedUser& listed)
{
    return EditUser(listed, {listed.ShortName, listed.FullName, text::Trim(KeyText(listed)), true},
                    changes::Change::Disable);
}

CommandOutcome UserSession::DeleteUser(const ListedUser& listed)
{
    const QStringList keys = KeysOf({KeyText(listed)});
    try {
        Open();
        operators::Statements statements(m_query);
        if (const operators::References records = statements.Naming(listed.StoredKey); records.Total() > 0) {
            CommandOutcome out;
            out.Result = CommandOutcome::Referenced;
            out.RelayRecords = records.Relay;
            out.StoreWindowRecords = records.StoreWindow;
            Commit(); // nothing to keep: a plain close
            return out;
        }
        const changes::RowImage before = statements.CheckListed(listed);
        statements.Delete(listed);
        Record(changes::Change::Delete, {{before, std::nullopt}});
        Commit();
        MarkCommitted();
    } catch (const std::exception& e) {
        return Refused(e, keys, QStringLiteral("0"));
    }
    CommandOutcome out;
    out.Reload = LoadUsers(QStringLiteral("0"));
    return out;
}

UserSession::KeysCheck UserSession::TakenKeys(const QStringList& candidates)
{
    KeysCheck check;
    try {
        Open();
        operators::Statements statements(m_db);
        for (const QString& key : candidates) {
            if (statements.KeyTaken(text::ToAnsi(key)))
                check.Taken << key;
            Beat();
        }
        Abandon(); // nothing was changed
    } catch (const std::exception& e) {
        Abandon();
        check.Error = Describe(e, candidates, m_settings.ShowPasswords);
    }
    Step(SessionProgress::Idle);
    return check;
}

std::optional<Failure> GivenUp(std::type_identity<std::optional<Failure>>, const Failure& why,
                               const SessionProgress&)
{
    return why;
}

UserSession::ConnectionCheck GivenUp(std::type_identity<UserSession::ConnectionCheck>, const Failure& why,
                                     const SessionProgress&)
{
    UserSession::ConnectionCheck check;
    check.ConnectionFailure = why;
    return check;
}

LoadOutcome GivenUp(std::type_identity<LoadOutcome>, const Failure& why, const SessionProgress& progress)
{
    LoadOutcome out;
    out.Error = why;
    out.Stopped = true;
    out.Connected =
        progress.CurrentStep == SessionProgress::Loading || progress.CurrentStep == SessionProgress::Working;
    return out;
}

CommandOutcome GivenUp(std::type_identity<CommandOutcome>, const Failure& why,
                       const SessionProgress& progress)
{
    CommandOutcome out;
    if (progress.Committed) {
        // The change is in the database; only the list read after it is missing.
        out.Reload = GivenUp(std::type_identity<LoadOutcome>(), why, progress);
        return out;
    }
    out.Result = CommandOutcome::Failed;
    out.Error = why;
    out.Connected = progress.CurrentStep != SessionProgress::Connecting;
    return out;
}

UserSession::KeysCheck GivenUp(std::type_identity<UserSession::KeysCheck>, const Failure& why,
                               const SessionProgress&)
{
    return {{}, why};
}

namespace {

QStringList KeysOfAll(const QList<ListedUser>& users)
{
    QStringList keys;
    for (const ListedUser& u : users)
        keys << KeyText(u) << text::Trim(KeyText(u));
    return keys;
}

// A refusal of one line of several typed, naming the line; the engine's codes kept for the hints.
DatabaseError LineRefused(int line, const DatabaseError& e)
{
    return DatabaseError(texts::Compose(texts::LineRefused, {QString::number(line), e.Message()}),
                         e.EngineCodes(), e.SqlCode(), e.Call());
}

} // namespace

QList<changes::RowImage> UserSession::CheckAllListed(operators::Statements& statements,
                                                     const QList<ListedUser>& users, QStringList& concerned)
{
    // The listed users' rows, every column, read in one pass over the table in the change's transaction.
    QList<QByteArray> keys;
    for (const ListedUser& u : users)
        keys << u.StoredKey;
    QSet<QByteArray> ambiguous;
    const QHash<QByteArray, QList<changes::RowImage>> found = statements.RowsOf(keys, &ambiguous);
    QList<changes::RowImage> rows;
    QStringList gone, changed, shared;
    for (const ListedUser& u : users) {
        const QByteArray compared = operators::Statements::ComparedKey(u.StoredKey);
        const QList<changes::RowImage>& candidates = found.value(compared);
        const auto exact = std::find_if(candidates.begin(), candidates.end(),
                                        [&](const changes::RowImage& r) { return r.Key() == u.StoredKey; });
        if (candidates.size() > 1 || ambiguous.contains(compared))
            shared << u.ShortName;
        else if (exact == candidates.end())
            gone << u.ShortName;
        else if (Listed(*exact) != u)
            changed << u.ShortName;
        else
            rows << *exact;
        Beat();
    }
    concerned = shared + gone + changed;
    if (!shared.isEmpty())
        throw operators::SeveralRows(texts::Format(texts::SeveralKeysShared, texts::NamesList(shared)));
    if (!changed.isEmpty())
        throw operators::UserChanged(
            texts::Format(texts::SeveralChangedElsewhere, texts::NamesList(changed)));
    if (!gone.isEmpty())
        throw operators::UserNotFound(texts::Format(texts::SeveralNotFound, texts::NamesList(gone)));
    // Each key names exactly its one row, as the server compares keys: the statements need not ask.
    statements.TrustChecked();
    return rows;
}

CommandOutcome UserSession::CommitSeveral(int changed, const QString& selectKey)
{
    Commit();
    if (changed > 0)
        MarkCommitted();
    CommandOutcome out;
    out.Changed = changed;
    out.Reload = LoadUsers(selectKey);
    return out;
}

CommandOutcome UserSession::RefusedSeveral(const std::exception& e, const QStringList& keys,
                                           const QString& selectKey, const QStringList& concerned)
{
    CommandOutcome out = Refused(e, keys, selectKey);
    out.Concerned = concerned;
    // A refusal that does not name them itself (a lock, the server's own) says whom it is about.
    if (out.Result == CommandOutcome::Failed && !concerned.isEmpty() &&
        !out.Error.Message.contains(concerned.front())) {
        const QString about = texts::Format(texts::ConcernedUsers, texts::NamesList(concerned));
        out.Error.Message = about + u' ' + out.Error.Message;
        out.Error.BoxText = about + QStringLiteral("\n\n") + out.Error.BoxText;
    }
    return out;
}

CommandOutcome UserSession::DeleteUsers(const QList<ListedUser>& users)
{
    QStringList concerned;
    QList<ListedUser> kept;
    int deleted = 0;
    try {
        Open();
        operators::Statements statements(m_db);
        const QList<changes::RowImage> before = CheckAllListed(statements, users, concerned);
        QList<changes::RowChange> rows;
        for (qsizetype i = 0; i < users.size(); ++i) {
            const ListedUser& u = users[i];
            concerned = {u.ShortName}; // the one a refusal would be about
            if (statements.Naming(u.StoredKey).Total() > 0) {
                kept << u;
                continue;
            }
            statements.Delete(u);
            rows << changes::RowChange{before[i], std::nullopt};
            ++deleted;
            Beat();
        }
        Record(changes::Change::Delete, rows);
        CommandOutcome out = CommitSeveral(deleted, QStringLiteral("0"));
        out.Kept = kept;
        return out;
    } catch (const std::exception& e) {
        return RefusedSeveral(e, KeysOfAll(users), QStringLiteral("0"), concerned);
    }
}

std::optional<QList<changes::RowChange>> UserSession::ReadingAtOnce(
    const std::function<std::optional<QList<changes::RowImage>>(operators::Statements&, QList<qsizetype>&)>&
        updates,
    const std::function<std::optional<changes::RowChange>(qsizetype, const changes::RowImage&)>& rowOf,
    const std::function<QString(qsizetype)>& nameOf, QStringList& concerned)
{
    std::optional<QList<changes::RowChange>> rows;
    {
        operators::Statements statements(m_db);
        QList<qsizetype> atFault;
        std::optional<QList<changes::RowImage>> now;
        try {
            now = updates(statements, atFault);
        } catch (const std::exception&) {
            concerned = Named(atFault, nameOf);
            throw;
        }
        if (now) {
            rows.emplace();
            for (qsizetype i = 0; rows && i < now->size(); ++i)
                if (const std::optional<changes::RowChange> r = rowOf(i, (*now)[i]))
                    *rows << *r;
                else
                    rows.reset();
        }
    }
    // A row not as expected, or a block refused: nothing of this transaction is kept.
    if (Transaction* tr = m_db.DefaultTransaction(); !rows && tr)
        tr->Rollback();
    return rows;
}

std::optional<QList<changes::RowChange>> UserSession::FlagsAtOnce(
    const QList<QByteArray>& keys, const QList<QByteArray>& flags,
    const std::function<std::optional<changes::RowChange>(qsizetype, const changes::RowImage&)>& rowOf,
    const std::function<QString(qsizetype)>& nameOf, QStringList& concerned)
{
    QList<operators::Statements::ValidChange> updates;
    for (qsizetype i = 0; i < keys.size(); ++i)
        updates << operators::Statements::ValidChange{keys[i], flags[i]};
    return ReadingAtOnce(
        [&](operators::Statements& statements, QList<qsizetype>& atFault) {
            return statements.SetValidReading(
                updates, [this] { Beat(); }, atFault);
        },
        rowOf, nameOf, concerned);
}

namespace {

QList<operators::Statements::NamesChange> AsStatements(const QList<std::pair<ListedUser, UserInput>>& changes)
{
    QList<operators::Statements::NamesChange> updates;
    for (const auto& [listed, user] : changes)
        updates << operators::Statements::NamesChange{listed, user};
    return updates;
}

} // namespace

std::optional<QList<changes::RowChange>> UserSession::NamesAtOnce(const NamesChanges& changes,
                                                                  QStringList& concerned)
{
    const QList<operators::Statements::NamesChange> updates = AsStatements(changes);
    return ReadingAtOnce(
        [&](operators::Statements& statements, QList<qsizetype>& atFault) {
            return statements.UpdateManyReading(
                updates, [this] { Beat(); }, atFault);
        },
        [&](qsizetype i, const changes::RowImage& now) -> std::optional<changes::RowChange> {
            if (Listed(now) != updates[i].Listed)
                return std::nullopt;
            return changes::RowChange{now, operators::Statements::Updated(now, updates[i].User)};
        },
        [&](qsizetype i) { return updates[i].Listed.ShortName; }, concerned);
}

QList<changes::RowChange> UserSession::NamesChecked(const NamesChanges& changes, QStringList& concerned)
{
    const QList<operators::Statements::NamesChange> updates = AsStatements(changes);
    operators::Statements statements(m_db);
    QList<ListedUser> listed;
    for (const operators::Statements::NamesChange& u : updates)
        listed << u.Listed;
    const QList<changes::RowImage> before = CheckAllListed(statements, listed, concerned);
    QList<changes::RowChange> rows;
    for (qsizetype i = 0; i < updates.size(); ++i)
        rows << changes::RowChange{before[i], operators::Statements::Updated(before[i], updates[i].User)};
    QList<qsizetype> atFault;
    try {
        statements.UpdateMany(
            updates, [this] { Beat(); }, atFault);
    } catch (const std::exception&) {
        concerned = Named(atFault, [&](qsizetype i) { return updates[i].Listed.ShortName; });
        throw;
    }
    return rows;
}

QList<changes::RowChange> UserSession::FlagsChecked(const QList<ListedUser>& users, int isValid,
                                                    QStringList& concerned)
{
    operators::Statements statements(m_db);
    const QList<changes::RowImage> before = CheckAllListed(statements, users, concerned);
    // The names are not touched, and every row was checked above in this transaction (a change made
    // by others since makes the update fail as a conflict); each update changes exactly one row, which
    // the batch checks again.
    QList<operators::Statements::ValidChange> updates;
    QList<qsizetype> updated; // which user each update is for
    QList<changes::RowChange> rows;
    for (qsizetype i = 0; i < users.size(); ++i) {
        if (users[i].IsValid == isValid)
            continue;
        updates << operators::Statements::ValidChange{users[i].StoredKey, QByteArray::number(isValid)};
        updated << i;
        rows << changes::RowChange{before[i], before[i].With("ISVALID", QByteArray::number(isValid), false)};
    }
    QList<qsizetype> atFault;
    try {
        statements.SetValidMany(
            updates, [this] { Beat(); }, atFault);
    } catch (const std::exception&) {
        concerned = Named(atFault, [&](qsizetype i) { return users[updated[i]].ShortName; });
        throw;
    }
    return rows;
}

std::optional<QList<changes::RowChange>> UserSession::FlagsOfListed(const QList<ListedUser>& users,
                                                                    int isValid, QStringList& concerned)
{
    // Those already as asked are only checked, as listed; the others' rows are read by the updates
    // themselves and checked against the list afterwards.
    QList<ListedUser> asAsked;
    QList<qsizetype> updated;
    QList<QByteArray> keys, flags;
    for (qsizetype i = 0; i < users.size(); ++i) {
        if (users[i].IsValid == isValid) {
            asAsked << users[i];
        } else {
            updated << i;
            keys << users[i].StoredKey;
            flags << QByteArray::number(isValid);
        }
    }
    if (!asAsked.isEmpty()) {
        try {
            operators::Statements statements(m_db);
            CheckAllListed(statements, asAsked, concerned);
        } catch (const operators::UserNotFound&) {
            return std::nullopt; // (the checked way names every user at fault)
        } catch (const operators::UserChanged&) {
            return std::nullopt;
        } catch (const operators::SeveralRows&) {
            return std::nullopt;
        }
    }
    return FlagsAtOnce(
        keys, flags,
        [&](qsizetype i, const changes::RowImage& now) -> std::optional<changes::RowChange> {
            if (Listed(now) != users[updated[i]])
                return std::nullopt;
            return changes::RowChange{now, now.With("ISVALID", QByteArray::number(isValid), false)};
        },
        [&](qsizetype i) { return users[updated[i]].ShortName; }, concerned);
}

CommandOutcome UserSession::SetUsersEnabled(const QList<ListedUser>& users, bool enabled)
{
    QStringList concerned;
    const int isValid = operators::IsValid(!enabled);
    const QString selectKey = users.isEmpty() ? QString() : text::Trim(KeyText(users.front()));
    try {
        Open();
        // At once (each row read by its update) while every row is as listed; else the checked way,
        // from the start, which names the users at fault.
        std::optional<QList<changes::RowChange>> rows = FlagsOfListed(users, isValid, concerned);
        if (!rows)
            rows = FlagsChecked(users, isValid, concerned);
        const int changed = int(rows->size());
        Record(enabled ? changes::Change::Enable : changes::Change::Disable, *rows);
        return CommitSeveral(changed, selectKey);
    } catch (const std::exception& e) {
        return RefusedSeveral(e, KeysOfAll(users), selectKey, concerned);
    }
}

CommandOutcome UserSession::AddUsers(const QList<UserInput>& users)
{
    QStringList keys;
    for (const UserInput& u : users)
        keys << u.Key << text::Trim(u.Key);
    QStringList concerned;
    try {
        Open();
        operators::Statements statements(m_db);
        QList<qsizetype> atFault;
        try {
            statements.InsertMany(
                users, [this] { Beat(); }, atFault);
        } catch (const DatabaseError& e) {
            concerned = Named(atFault, [&](qsizetype i) { return users[i].ShortName; });
            // The line refused, or the first of the batch a refusal without a line was about.
            throw LineRefused(atFault.isEmpty() ? 1 : int(atFault.front()) + 1, e);
        }
        QList<changes::RowChange> rows;
        for (const UserInput& u : users)
            rows << changes::RowChange{std::nullopt, operators::Statements::Inserted(u)};
        Record(changes::Change::NewOffice, rows);
        return CommitSeveral(int(users.size()), users.isEmpty() ? QString() : users.front().Key);
    } catch (const std::exception& e) {
        // (A refusal names its line: the line says whom it is about.)
        CommandOutcome out = Refused(e, keys, QString());
        out.Concerned = concerned;
        return out;
    }
}

UserSession::Settlement GivenUp(std::type_identity<UserSession::Settlement>, const Failure& why,
                                const SessionProgress&)
{
    return {{}, why};
}

namespace {

// The program's columns of a row as a change left them: the key as the server compares it (trailing
// blanks do not count), the names trimmed, the enabled flag.
bool SameAsLeft(const changes::RowImage& now, const changes::RowImage& left)
{
    return operators::Statements::ComparedKey(now.Key()) == operators::Statements::ComparedKey(left.Key()) &&
           now.ShortName() == left.ShortName() && now.FullName() == left.FullName() &&
           now.IsValid() == left.IsValid();
}

QString NameOf(const changes::RowChange& r)
{
    return (r.After ? *r.After : *r.Before).ShortName();
}

// Each row of a change as it now is, found in one read of the table; the users whose rows are no
// longer as the change left them go in `concerned`.
QList<std::optional<changes::RowImage>> RowsNow(operators::Statements& statements,
                                                const changes::Change& change, QStringList& concerned)
{
    QList<QByteArray> wanted;
    for (const changes::RowChange& r : change.Rows)
        wanted << (r.After ? r.After->Key() : r.Before->Key());
    QSet<QByteArray> ambiguous;
    const QHash<QByteArray, QList<changes::RowImage>> found = statements.RowsOf(wanted, &ambiguous);
    QList<std::optional<changes::RowImage>> now;
    for (qsizetype i = 0; i < change.Rows.size(); ++i) {
        const changes::RowChange& r = change.Rows[i];
        const QByteArray compared = operators::Statements::ComparedKey(wanted[i]);
        const QList<changes::RowImage>& rows = found.value(compared);
        now << (rows.size() == 1 && !ambiguous.contains(compared)
                    ? std::optional<changes::RowImage>(rows.front())
                    : std::nullopt);
        if (r.After ? !now.back() || !SameAsLeft(*now.back(), *r.After) : !rows.isEmpty())
            concerned << NameOf(r);
    }
    return now;
}

// ISVALID as a row holds it, null for NULL.
QByteArray FlagOf(const changes::RowImage& row)
{
    const changes::Column* c = row.Find("ISVALID");
    return !c || c->Null ? QByteArray() : c->Value;
}

// Takes one row of a change back: an added user goes (unless records name it by now), a deleted one
// comes back as it was (its password still nobody else's), a changed one goes back (the password by the
// rules of a new one).
void TakeBack(operators::Statements& statements, const changes::RowChange& r,
              const std::optional<changes::RowImage>& now)
{
    if (!r.Before) {
        if (const operators::References refs = statements.Naming(now->Key()); refs.Total() > 0)
            throw DatabaseError(texts::Format(texts::UndoReferenced, NameOf(r)));
        statements.Delete(Listed(*now));
    } else if (!r.After) {
        statements.CheckKeyFree(r.Before->Key());
        statements.Restore(*r.Before);
    } else {
        if (r.Before->Key() != now->Key()) {
            statements.CheckKeyFree(r.Before->Key(), now->Key());
            if (statements.Naming(now->Key(), r.Before->Key()).Total() > 0)
                throw DatabaseError(texts::Format(texts::UndoKeyLeavesRecords, NameOf(r)));
        }
        statements.Revert(*now, *r.Before);
    }
}

} // namespace

QList<changes::RowChange> UserSession::TakeBackChecked(const changes::Change& change, QStringList& concerned)
{
    operators::Statements statements(m_db);
    // First every row, as the change left it: one that was changed since changes nothing.
    const QList<std::optional<changes::RowImage>> now = RowsNow(statements, change, concerned);
    Beat();
    if (!concerned.isEmpty())
        throw operators::UserChanged(texts::Format(texts::UndoChangedSince, texts::NamesList(concerned)));
    statements.TrustChecked();
    QList<changes::RowChange> undone;
    // A row whose enabled flag alone goes back waits for a batch of them; any other row is taken
    // back in its turn, after the flags before it.
    QList<operators::Statements::ValidChange> flags;
    QList<qsizetype> flagged;
    const auto setFlags = [&] {
        QList<qsizetype> atFault;
        try {
            statements.SetValidMany(
                flags, [this] { Beat(); }, atFault);
        } catch (const std::exception&) {
            concerned = Named(atFault, [&](qsizetype i) { return NameOf(change.Rows[flagged[i]]); });
            throw;
        }
        flags.clear();
        flagged.clear();
    };
    for (qsizetype i = 0; i < change.Rows.size(); ++i) {
        const changes::RowChange& r = change.Rows[i];
        if (r.Before && r.After && operators::Statements::OnlyValidDiffers(*now[i], *r.Before)) {
            flags << operators::Statements::ValidChange{now[i]->Key(), FlagOf(*r.Before)};
            flagged << i;
        } else {
            setFlags();
            concerned = {NameOf(r)};
            TakeBack(statements, r, now[i]);
            Beat();
        }
        undone << changes::RowChange{now[i], r.Before};
    }
    setFlags();
    return undone;
}

CommandOutcome UserSession::UndoChange(const changes::Change& change)
{
    QStringList concerned, keys;
    for (const changes::RowChange& r : change.Rows)
        for (const auto* row : {&r.Before, &r.After})
            if (*row)
                keys << text::FromAnsi((*row)->Key()) << text::FromAnsi(text::Trim((*row)->Key()));
    try {
        Open();
        // A change of enabled flags alone goes back at once (each row read by its update), while every
        // row is as the change left it; else the checked way, from the start, which names the users.
        std::optional<QList<changes::RowChange>> undone;
        const bool flagsAlone =
            std::all_of(change.Rows.begin(), change.Rows.end(), [](const changes::RowChange& r) {
                return r.Before && r.After && operators::Statements::OnlyValidDiffers(*r.After, *r.Before);
            });
        if (flagsAlone && !change.Rows.isEmpty()) {
            QList<QByteArray> rowKeys, flags;
            for (const changes::RowChange& r : change.Rows) {
                rowKeys << r.After->Key();
                flags << FlagOf(*r.Before);
            }
            undone = FlagsAtOnce(
                rowKeys, flags,
                [&](qsizetype i, const changes::RowImage& now) -> std::optional<changes::RowChange> {
                    const changes::RowChange& r = change.Rows[i];
                    if (!SameAsLeft(now, *r.After) ||
                        !operators::Statements::OnlyValidDiffers(now, *r.Before))
                        return std::nullopt;
                    return changes::RowChange{now, r.Before};
                },
                [&](qsizetype i) { return NameOf(change.Rows[i]); }, concerned);
        }
        if (!undone)
            undone = TakeBackChecked(change, concerned);
        const int count = int(undone->size());
        Record(changes::Change::Undo, *undone);
        m_change.UndoOf = change.Id;
        const changes::RowChange& first = change.Rows.front();
        return CommitSeveral(count, first.Before ? text::FromAnsi(text::Trim(first.Before->Key()))
                                                 : QStringLiteral("0"));
    } catch (const std::exception& e) {
        return RefusedSeveral(e, keys, QStringLiteral("0"), concerned);
    }
}

UserSession::Settlement UserSession::SettleChanges(const QList<changes::Change>& pending)
{
    Settlement out;
    try {
        Open();
        operators::Statements statements(m_db);
        for (const changes::Change& c : pending) {
            if (c.Rows.isEmpty())
                continue;
            // The first row tells: as the change left it, or as it found it.
            const changes::RowChange& r = c.Rows.front();
            const std::optional<changes::RowImage> now =
                statements.Row(r.After ? r.After->Key() : r.Before->Key());
            const bool kept = r.After ? now && SameAsLeft(*now, *r.After) : !now;
            out.Settled << std::pair{c.Id, kept};
            Beat();
        }
        Abandon(); // nothing was changed
    } catch (const std::exception& e) {
        Abandon();
        out.Error = Describe(e);
    }
    Step(SessionProgress::Idle);
    return out;
}

CommandOutcome UserSession::ApplyImport(const QList<UserInput>& adds,
                                        const QList<std::pair<ListedUser, UserInput>>& changes)
{
    QStringList keys, concerned;
    for (const auto& [user, wanted] : changes)
        keys << KeyText(user) << text::Trim(KeyText(user));
    for (const UserInput& u : adds)
        keys << u.Key << text::Trim(u.Key);
    try {
        Open();
        // (The key stays as stored, blanks and all: only names and the flag change.)
        NamesChanges updates;
        for (const auto& [user, wanted] : changes)
            updates << std::pair{
                user, UserInput{wanted.ShortName, wanted.FullName, KeyText(user), wanted.Disabled}};
        // At once (each row read by its update) while every row is as listed; else the checked way, from
        // the start, which names the users at fault.
        std::optional<QList<changes::RowChange>> changed = NamesAtOnce(updates, concerned);
        if (!changed)
            changed = NamesChecked(updates, concerned);
        QList<changes::RowChange> rows = *changed;
        operators::Statements statements(m_db);
        QList<qsizetype> atFault;
        try {
            statements.InsertMany(
                adds, [this] { Beat(); }, atFault);
        } catch (const std::exception&) {
            concerned = Named(atFault, [&](qsizetype i) { return adds[i].ShortName; });
            throw;
        }
        for (const UserInput& u : adds)
            rows << changes::RowChange{std::nullopt, operators::Statements::Inserted(u)};
        Record(changes::Change::Import, rows);
        return CommitSeveral(int(rows.size()), QStringLiteral("0"));
    } catch (const std::exception& e) {
        return RefusedSeveral(e, keys, QStringLiteral("0"), concerned);
    }
}
