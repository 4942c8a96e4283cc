#include "usersession.h"

#include "connection.h"
#include "operators.h"
#include "settings.h"
#include "text.h"
#include "texts.h"
#include "usergrid.h"

#include <QHash>

#include <algorithm>
#include <chrono>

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

// A commit that failed, with the engine's failure: the change is not in the database (the server rolls
// it back with the lost transaction), and the command is reported as failed with the list read again.
class CommitFailed : public DatabaseError
{
public:
    explicit CommitFailed(const DatabaseError& e) : DatabaseError(e) {}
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
    if (Transaction* tr = m_db.DefaultTransaction()) {
        try {
            tr->Commit();
        } catch (const DatabaseError& e) {
            throw CommitFailed(e);
        }
    }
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
        {operators::RelayProbeSql, "SELECT", "RELAY", false, false, true},
        {operators::StoreWindowProbeSql, "SELECT", "STORE_WINDOW", false, false, true},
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
    LoadOutcome out;
    const bool show = m_settings.ShowPasswords;
    try {
        Open();
        out.Connected = true;
        if (m_progress)
            m_progress->Rows = 0;
        Step(SessionProgress::Loading);
        m_query.Close();
        m_query.SetSQL(m_settings.HideDisabled ? operators::SelectEnabledSql : operators::SelectAllSql);
        m_query.Open();

        const int keyField = m_query.FieldIndex(u"ID");
        const int shortField = m_query.FieldIndex(u"SHORTNAME");
        const int fullField = m_query.FieldIndex(u"FULLNAME");
        const int isValidField = m_query.FieldIndex(u"ISVALID");
        // One byte a character: text travels as Windows-1251.
        out.Users.Capacity[UserStore::ShortName] = m_query.FieldCapacity(shortField);
        out.Users.Capacity[UserStore::FullName] = m_query.FieldCapacity(fullField);
        out.Users.Capacity[UserStore::Key] = m_query.FieldCapacity(keyField);

        // The rows stay in the database's bytes; the key to select is compared in that form too.
        bool selectable = false;
        const QByteArray select = text::ToAnsi(selectKey, &selectable);
        int target = 1;
        for (; !m_query.Eof(); m_query.Next()) {
            const QByteArrayView key = m_query.AsBytes(keyField);
            out.Users.Rows.Append(key, text::Trim(m_query.AsBytes(shortField)),
                                  text::Trim(m_query.AsBytes(fullField)), m_query.AsInteger(isValidField),
                                  show);
            ++out.Count;
            if (selectable && text::Trim(key) == select)
                target = out.Count;
            if (m_progress) {
                m_progress->Rows.store(out.Count, std::memory_order_relaxed);
                Beat();
                if (StopRequested())
                    throw Stopped(texts::LoadStopped);
            }
        }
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
    out.Error = Describe(e, keys, m_settings.ShowPasswords);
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
        operators::Insert(m_query, user);
        Commit();
        MarkCommitted();
    } catch (const std::exception& e) {
        return Refused(e, keys, user.Key);
    }
    CommandOutcome out;
    out.Reload = LoadUsers(user.Key);
    return out;
}

CommandOutcome UserSession::EditUser(const ListedUser& listed, const UserInput& typed)
{
    const QStringList keys = KeysOf({KeyText(listed), typed.Key});
    // The dialog shows the key trimmed: a password left as shown keeps the key as stored, blanks and
    // all, so that the records that name the user by it still do.
    UserInput user = typed;
    if (user.Key == text::Trim(KeyText(listed)))
        user.Key = KeyText(listed);
    try {
        Open();
        operators::Update(m_query, listed, user);
        Commit();
        MarkCommitted();
    } catch (const std::exception& e) {
        return Refused(e, keys, text::Trim(KeyText(listed)));
    }
    CommandOutcome out;
    out.Reload = LoadUsers(typed.Key);
    return out;
}

CommandOutcome UserSession::DisableUser(const ListedUser& listed)
{
    return EditUser(listed, {listed.ShortName, listed.FullName, text::Trim(KeyText(listed)), true});
}

CommandOutcome UserSession::DeleteUser(const ListedUser& listed)
{
    const QStringList keys = KeysOf({KeyText(listed)});
    try {
        Open();
        const bool inRelay = operators::RelayRefers(m_query, listed.StoredKey);
        m_query.Close();
        const bool inStoreWindow = operators::StoreWindowRefers(m_query, listed.StoredKey);
        m_query.Close();
        if (inRelay || inStoreWindow) {
            CommandOutcome out;
            out.Result = CommandOutcome::Referenced;
            out.RelayRecords = operators::RelayRecords(m_query, listed.StoredKey);
            out.StoreWindowRecords = operators::StoreWindowRecords(m_query, listed.StoredKey);
            Commit(); // nothing to keep: a plain close
            return out;
        }
        operators::Delete(m_query, listed);
        Commit();
        MarkCommitted();
    } catch (const std::exception& e) {
        return Refused(e, keys, QStringLiteral("0"));
    }
    CommandOutcome out;
    out.Reload = LoadUsers(QStringLiteral("0"));
    return out;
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

namespace {

// A key as the server compares it: trailing blanks do not count.
QByteArray ComparedKey(QByteArrayView key)
{
    while (!key.isEmpty() && key.back() == ' ')
        key.chop(1);
    return key.toByteArray();
}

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

void UserSession::CheckAllListed(const QList<ListedUser>& users, QStringList& concerned)
{
    // The rows the server would take for each listed key, read in one pass over the table.
    struct Row
    {
        QByteArray stored;
        QString shortName;
        QString fullName;
        int isValid;
    };
    QHash<QByteArray, QList<Row>> rows;
    for (const ListedUser& u : users)
        rows.insert(ComparedKey(u.StoredKey), {});
    Query all(m_db);
    all.SetSQL(operators::SelectAllSql);
    for (all.Open(); !all.Eof(); all.Next()) {
        const auto it = rows.find(ComparedKey(all.AsBytes(0)));
        if (it != rows.end())
            it->append({all.AsBytes(0).toByteArray(), text::FromAnsi(text::Trim(all.AsBytes(1))),
                        text::FromAnsi(text::Trim(all.AsBytes(2))), all.AsInteger(3)});
        Beat();
    }
    all.Close();
    QStringList gone, changed, shared;
    for (const ListedUser& u : users) {
        const QList<Row>& found = rows.value(ComparedKey(u.StoredKey));
        const auto exact =
            std::find_if(found.begin(), found.end(), [&](const Row& r) { return r.stored == u.StoredKey; });
        if (found.size() > 1)
            shared << u.ShortName;
        else if (exact == found.end())
            gone << u.ShortName;
        else if (exact->shortName != u.ShortName || exact->fullName != u.FullName ||
                 exact->isValid != u.IsValid)
            changed << u.ShortName;
    }
    concerned = shared + gone + changed;
    if (!shared.isEmpty())
        throw operators::SeveralRows(texts::Format(texts::SeveralKeysShared, texts::NamesList(shared)));
    if (!changed.isEmpty())
        throw operators::UserChanged(
            texts::Format(texts::SeveralChangedElsewhere, texts::NamesList(changed)));
    if (!gone.isEmpty())
        throw operators::UserNotFound(texts::Format(texts::SeveralNotFound, texts::NamesList(gone)));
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

CommandOutcome UserSession::DeleteUsers(const QList<ListedUser>& users)
{
    QStringList concerned;
    QList<ListedUser> kept;
    int deleted = 0;
    try {
        Open();
        CheckAllListed(users, concerned);
        Query relay(m_db), storeWindow(m_db), remove(m_db);
        relay.SetSQL(operators::RelayCountSql);
        storeWindow.SetSQL(operators::StoreWindowCountSql);
        remove.SetSQL(operators::DeleteSql);
        for (const ListedUser& u : users) {
            concerned = {u.ShortName}; // the one a refusal would be about
            int references = 0;
            for (Query* probe : {&relay, &storeWindow}) {
                probe->SetParamBytes(0, u.StoredKey);
                probe->Open();
                references += probe->AsInteger(0);
                probe->Close();
            }
            if (references > 0) {
                kept << u;
                continue;
            }
            remove.SetParamBytes(0, u.StoredKey);
            remove.ExecSQL();
            ++deleted;
            Beat();
        }
        CommandOutcome out = CommitSeveral(deleted, QStringLiteral("0"));
        out.Kept = kept;
        return out;
    } catch (const std::exception& e) {
        CommandOutcome out = Refused(e, KeysOfAll(users), QStringLiteral("0"));
        out.Concerned = concerned;
        return out;
    }
}

CommandOutcome UserSession::SetUsersEnabled(const QList<ListedUser>& users, bool enabled)
{
    QStringList concerned;
    const int isValid = operators::IsValid(!enabled);
    const QString selectKey = users.isEmpty() ? QString() : text::Trim(KeyText(users.front()));
    try {
        Open();
        CheckAllListed(users, concerned);
        // One statement, prepared once: the names are not touched, and every row was checked above in
        // this transaction (a change made by others since makes the update fail as a conflict).
        Query update(m_db);
        update.SetSQL(operators::SetValidSql);
        int changed = 0;
        for (const ListedUser& u : users) {
            if (u.IsValid == isValid)
                continue;
            concerned = {u.ShortName};
            update.SetParam(0, isValid);
            update.SetParamBytes(1, u.StoredKey);
            update.ExecSQL();
            ++changed;
            Beat();
        }
        return CommitSeveral(changed, selectKey);
    } catch (const std::exception& e) {
        CommandOutcome out = Refused(e, KeysOfAll(users), selectKey);
        out.Concerned = concerned;
        return out;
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
        Query insert(m_db);
        insert.SetSQL(operators::InsertSql);
        for (qsizetype i = 0; i < users.size(); ++i) {
            const UserInput& u = users[i];
            concerned = {u.ShortName};
            insert.SetParam(0, u.Key);
            insert.SetParam(1, u.ShortName);
            insert.SetParam(2, u.FullName);
            insert.SetParam(3, operators::IsValid(u.Disabled));
            try {
                insert.ExecSQL();
            } catch (const DatabaseError& e) {
                throw LineRefused(int(i) + 1, e);
            }
            Beat();
        }
        return CommitSeveral(int(users.size()), users.isEmpty() ? QString() : users.front().Key);
    } catch (const std::exception& e) {
        CommandOutcome out = Refused(e, keys, QString());
        out.Concerned = concerned;
        return out;
    }
}
