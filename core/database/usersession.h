#pragma once

#include "change.h"
#include "commandstate.h"
#include "errors.h"
#include "user.h"
#include "userstore.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class Database;
class Query;
struct tsys;
namespace operators {
class Statements;
}

// What an operation under way lets another thread see of it, and ask of it. Every member may be read
// and set from any thread.
struct SessionProgress
{
    enum Step
    {
        Idle,
        Connecting, // an attach, which cannot be interrupted
        Working,    // a command's statements and commit, which are not interrupted half-way
        Loading,    // the list load, which stops when asked
    };
    std::atomic<int> CurrentStep{Idle};
    std::atomic<int> Rows{0}; // rows read by the list load under way
    // Grows with every answer of the server (an attach, a statement, a row): unchanged, the server is
    // silent.
    std::atomic<unsigned> Beats{0};
    // Set when the operation is no longer wanted: an attach that answers is closed at once, a load
    // ends at its next row, and what was read is thrown away.
    std::atomic<bool> StopRequested{false};
    // Set once a command's change is committed: whatever happens after it (the list read again) cannot
    // undo the change.
    std::atomic<bool> Committed{false};
    // Set just before a command's commit goes to the server, once a request to stop can no longer
    // keep it from going: from then on, an operation given up may have changed the database. (It is
    // set before the request to stop is looked at, and a stop is asked before it is read.)
    std::atomic<bool> CommitSent{false};
};

// What a list load answers: the rows read (all of them, or those read before a failure) and whether it
// read them all.
struct LoadOutcome
{
    bool Ok = false;
    int Count = 0;
    LoadedUsers Users;
    Failure Error;          // when not Ok
    bool Stopped = false;   // stopped when asked: what was read is not to be shown
    bool Connected = false; // the attach worked: a failure came after it
};

// What a command answers. Every command has closed its connection when it answers.
struct CommandOutcome
{
    enum Kind
    {
        Done,
        Referenced,   // delete: RELAY or STORE_WINDOW names the user; nothing was changed
        UserNotFound, // no row has the listed user's key any more; nothing was changed
        UserChanged,  // the row no longer holds what the list showed; nothing was changed
        Failed,       // the server refused, or the connection failed; nothing was changed
        // edit: records name the user by the password it was to change, and would stay with the old
        // one; nothing was changed (see ReplaceUser)
        KeyReferenced,
    };
    Kind Result = Done;
    // For Referenced and KeyReferenced: how many records of each table name the user.
    int RelayRecords = 0;
    int StoreWindowRecords = 0;
    // Commands on several users: how many were changed, those a delete left because other records
    // name them, and the short names of the users that made the command change nothing.
    int Changed = 0;
    QList<ListedUser> Kept;
    QStringList Concerned;
    // For UserChanged: the user's row as it now is, when it still has the key as listed.
    std::optional<ListedUser> Current;
    Failure Error;         // what to tell, for every result but Done, Referenced and KeyReferenced
    bool Connected = true; // false when the command could not reach the server
    // The list read again, when the command did (after a change, and after finding the list stale).
    std::optional<LoadOutcome> Reload;
};

// The whole of each database operation of the main window: it opens a fresh connection with the
// settings of the moment, runs its statements, commits and closes, reads the list again where the
// command calls for it, and answers an outcome. Nothing here waits for the window or touches it, so
// that an operation can run wherever the window has it run and hand its outcome back.
class UserSession
{
public:
    // `settings` is read at every operation: the values of that moment are used.
    UserSession(Database& db, Query& query, const tsys& settings);

    // Opens a connection with the settings and closes it again: nothing when that worked, else why not.
    std::optional<Failure> TestConnection();

    // The settings dialog's test: a connection with the values given, and whether the login may run
    // every statement the commands run (the server checks a statement's rights when it prepares it,
    // so nothing is run). `MissingRights` names each right that it lacks, "INSERT на OPERATOR".
    struct ConnectionCheck
    {
        std::optional<Failure> ConnectionFailure;
        // A statement the server would not prepare for another reason than rights (a table not as
        // this program expects it): the connection works, the statement will fail when it runs.
        std::optional<Failure> StatementFailure;
        QStringList MissingRights;
        CommandRights Lacking; // the same, by command
        bool Stopped = false;  // the administrator stopped it: no answer, and no failure
    };
    ConnectionCheck CheckConnection(const QString& file, const QString& login, const QString& password);
    // The same check with the settings: the command state's.
    ConnectionCheck CheckRights();

    // Reads the users (only the enabled ones while HideDisabled is set); the row whose trimmed key
    // equals `selectKey` becomes the target. The list comes sorted as SortListBy asks.
    LoadOutcome LoadUsers(const QString& selectKey);
    // Every user of the table, disabled ones too whatever the list hides (an import's plan).
    LoadOutcome LoadAllUsers();
    // Every list read from now on is sorted by `column` (0..4) where it is read, as the grid sorts it,
    // so that a large list is not sorted on the window's thread; -1 keeps the server's order.
    void SortListBy(int column) { m_sortColumn = column; }
    // The rows listed now: the next list read shares the text of the rows it finds unchanged with them
    // (and lets them go when it ends).
    void ShareRowsWith(std::shared_ptr<const UserStore> listed) { m_listed = std::move(listed); }

    // Inserts the user typed, then reads the list selecting it.
    CommandOutcome AddUser(const UserInput& user);
    // Changes the listed user to what was typed, then reads the list selecting it. A new password is
    // never one that records of another user name; a password that records name the user by is not
    // changed where they would stay with the old one (KeyReferenced), unless the database carries them
    // along itself (a foreign key with ON UPDATE CASCADE).
    CommandOutcome EditUser(const ListedUser& listed, const UserInput& typed);
    // The safe way to a new password for a user that records name: the listed user is kept, disabled,
    // with its records, and a new user is added with what was typed, in one transaction.
    CommandOutcome ReplaceUser(const ListedUser& listed, const UserInput& typed);
    // Deletes the listed user unless another record refers to it, then reads the list.
    CommandOutcome DeleteUser(const ListedUser& listed);
    // The way out of a refused delete: the listed user disabled, by the edit's own update.
    CommandOutcome DisableUser(const ListedUser& listed);

    // Commands on several users, each in one transaction on one connection, all or nothing, with the
    // checks of a single command (the key exactly as stored, the row still as listed, one row a key):
    // when any user is stale or refused nothing changes, and the outcome names the users concerned.
    // The list is read once, afterwards.
    // Deletes the users no record refers to; those referred to are kept (Kept).
    CommandOutcome DeleteUsers(const QList<ListedUser>& users);
    // Enables or disables the users.
    CommandOutcome SetUsersEnabled(const QList<ListedUser>& users, bool enabled);
    // Inserts the users typed; a refusal names the line (1 is the first).
    CommandOutcome AddUsers(const QList<UserInput>& users);

    // An import's plan applied in one transaction, one change: the users named changed (each still as
    // listed; their keys are not changed), the new ones added (each password nobody's).
    CommandOutcome ApplyImport(const QList<UserInput>& adds,
                               const QList<std::pair<ListedUser, UserInput>>& changes);
    // Takes a change back, in one transaction, when its rows are still as it left them (the program's
    // columns: key, names, enabled); else nothing changes and the users are named. A deleted user comes
    // back with every column as it was; an added one goes only while no record names it; a password
    // given back obeys the rules of a new one. The undo is journaled too.
    CommandOutcome UndoChange(const changes::Change& change);
    // Which of the pending changes the database shows as kept (true) or not (false), by id.
    struct Settlement
    {
        QList<std::pair<QString, bool>> Settled;
        std::optional<Failure> Error;
    };
    Settlement SettleChanges(const QList<changes::Change>& pending);

    // Which of the candidate passwords a user has, or records name: the generator offers none of them.
    struct KeysCheck
    {
        QStringList Taken;
        std::optional<Failure> Error;
    };
    KeysCheck TakenKeys(const QStringList& candidates);

    // Where the operations report their steps and look for a request to stop (none by default).
    void SetProgress(SessionProgress* progress) { m_progress = progress; }
    // Asks the operation under way, from any thread, to stop: an attach is left to end and closed,
    // a list load is cancelled on the server. A command's statements are not interrupted: they run
    // to their end.
    void Stop() noexcept;
    // Closes the connection under way at once, from any thread: for a load whose server has stopped
    // sending rows, which a stop cannot reach.
    void Abort() noexcept;

    // Runs just before each commit of a change (fault tests cut the connection there).
    void SetBeforeCommit(std::function<void()> hook) { m_beforeCommit = std::move(hook); }
    // Where each change is written, as pending before its commit and settled after it (none: it is
    // not journaled). A change that cannot be written is not made.
    void SetRecorder(changes::ChangeRecorder* recorder) { m_recorder = recorder; }

private:
    std::optional<Failure> TestConnection(const QString& file, const QString& login, const QString& password);
    LoadOutcome Load(const QString& selectKey, bool everyone);
    // Attaches with the values given, reporting the step; throws when the operation was stopped
    // meanwhile (the attachment is closed again).
    void Attach(const QString& file, const QString& login, const QString& password);
    void Open();
    void Step(SessionProgress::Step step) noexcept;
    void Beat() noexcept;
    bool StopRequested() const noexcept;
    // Commits the work done and closes the connection; throws when the commit fails.
    void Commit();
    void MarkCommitted() noexcept;
    // Rolls back whatever is open and closes the connection, saying nothing: the operation has failed
    // already and its own failure is what counts.
    void Abandon() noexcept;
    // The outcome of a change that failed, or found the list stale.
    CommandOutcome Refused(const std::exception& e, const QStringList& keys, const QString& selectKey);
    // Throws UserNotFound, UserChanged or SeveralRows, naming the users concerned in `concerned`, unless
    // every listed user's row is exactly as listed: one read of the table, in the change's transaction.
    // Answers each user's row as it is, every column.
    QList<changes::RowImage> CheckAllListed(operators::Statements& statements, const QList<ListedUser>& users,
                                            QStringList& concerned);
    CommandOutcome EditUser(const ListedUser& listed, const UserInput& typed, changes::Change::Kind kind);
    // The change the statements made, to be journaled at the commit.
    void Record(changes::Change::Kind kind, QList<changes::RowChange> rows)
    {
        m_change.What = kind;
        m_change.Rows = std::move(rows);
    }
    // Runs `updates` (updates that read their rows, such as Statements::SetValidReading) and makes the
    // change's rows from each row as it was, by `rowOf`, when each was as expected; else nothing (the
    // transaction is rolled back, to go the checked way). A refusal the checked way would meet too is
    // thrown, the users concerned named by `nameOf`.
    std::optional<QList<changes::RowChange>> ReadingAtOnce(
        const std::function<std::optional<QList<changes::RowImage>>(operators::Statements&,
                                                                    QList<qsizetype>&)>& updates,
        const std::function<std::optional<changes::RowChange>(qsizetype, const changes::RowImage&)>& rowOf,
        const std::function<QString(qsizetype)>& nameOf, QStringList& concerned);
    // The flags of `keys` set to `flags` that way (Statements::SetValidReading).
    std::optional<QList<changes::RowChange>> FlagsAtOnce(
        const QList<QByteArray>& keys, const QList<QByteArray>& flags,
        const std::function<std::optional<changes::RowChange>(qsizetype, const changes::RowImage&)>& rowOf,
        const std::function<QString(qsizetype)>& nameOf, QStringList& concerned);
    // Enables or disables the users the checked way: every row read first (CheckAllListed), then the
    // flags set (SetValidMany).
    QList<changes::RowChange> FlagsChecked(const QList<ListedUser>& users, int isValid,
                                           QStringList& concerned);
    // The same at once (FlagsAtOnce), or nothing when a row is not as listed.
    std::optional<QList<changes::RowChange>> FlagsOfListed(const QList<ListedUser>& users, int isValid,
                                                           QStringList& concerned);
    // An import's changes of names and flags at once, each row read by its update and compared with the
    // list (Statements::UpdateManyReading): the change's rows, or nothing when a row is not as listed
    // (the transaction is rolled back). A refusal the checked way would meet too is thrown, the users
    // concerned named.
    // (Each listed user with what its row is to hold.)
    using NamesChanges = QList<std::pair<ListedUser, UserInput>>;
    std::optional<QList<changes::RowChange>> NamesAtOnce(const NamesChanges& updates, QStringList& concerned);
    // The same the checked way: every row read first (CheckAllListed), then the updates (UpdateMany).
    QList<changes::RowChange> NamesChecked(const NamesChanges& updates, QStringList& concerned);
    // Takes a change back the checked way: every row read first, then taken back.
    QList<changes::RowChange> TakeBackChecked(const changes::Change& change, QStringList& concerned);
    // Commits a change of several users and reads the list once.
    CommandOutcome CommitSeveral(int changed, const QString& selectKey);
    // The outcome of a change of several users that failed: the users concerned, named in what is said
    // unless the failure names them itself.
    CommandOutcome RefusedSeveral(const std::exception& e, const QStringList& keys, const QString& selectKey,
                                  const QStringList& concerned);

    Database& m_db;
    Query& m_query;
    const tsys& m_settings;
    std::function<void()> m_beforeCommit;
    changes::ChangeRecorder* m_recorder = nullptr;
    changes::Change m_change; // the change under way
    SessionProgress* m_progress = nullptr;
    int m_sortColumn = -1;
    std::shared_ptr<const UserStore> m_listed;
    bool m_attached = false; // the last attach worked
};

// The outcome of each kind of operation when nobody waits for it any more (stopped, its server silent,
// the window closing): `why` says which, `progress` how far the operation had come.
std::optional<Failure> GivenUp(std::type_identity<std::optional<Failure>>, const Failure& why,
                               const SessionProgress& progress);
UserSession::ConnectionCheck GivenUp(std::type_identity<UserSession::ConnectionCheck>, const Failure& why,
                                     const SessionProgress& progress);
LoadOutcome GivenUp(std::type_identity<LoadOutcome>, const Failure& why, const SessionProgress& progress);
CommandOutcome GivenUp(std::type_identity<CommandOutcome>, const Failure& why,
                       const SessionProgress& progress);
UserSession::KeysCheck GivenUp(std::type_identity<UserSession::KeysCheck>, const Failure& why,
                               const SessionProgress& progress);
UserSession::Settlement GivenUp(std::type_identity<UserSession::Settlement>, const Failure& why,
                                const SessionProgress& progress);
