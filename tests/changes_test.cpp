#include "journal.h"
#include "operators.h"
#include "ownerfile.h"
#include "sessiontest.h"
#include "texttable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every change journaled before it is committed, and taken back by an undo when its rows are still as
// it left them.
namespace {

using changes::Change;
using changes::Journal;

class JournalFile : public ::testing::Test
{
protected:
    QByteArray Content() const
    {
        QFile f(m_journal.File());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static changes::RowImage Row(const char* key, const char* name, int isValid)
    {
        return changes::RowImage{{{"ID", false, true, key},
                                  {"SHORTNAME", false, true, name},
                                  {"FULLNAME", false, true, QByteArray(name) + " full"},
                                  {"POSTOFFICEID", true, false, {}},
                                  {"ISVALID", false, false, QByteArray::number(isValid)}}};
    }

    QTemporaryDir m_dir;
    PasswordProtector m_protector{m_dir.filePath(QStringLiteral("config/secret.key"))};
    Journal m_journal{m_dir.filePath(QStringLiteral("config/journal")), QStringLiteral("/srv/db.fdb"),
                      m_protector};
};

// Entries come back newest first with their state, the rows whole, the passwords opened; the file is
// its owner's alone, says what it holds, and never holds a password in clear; a line a kill cut short
// is no entry, and the next entry is whole.
TEST_F(JournalFile, KeepsEachChangeWholeAndNoPasswordInClear)
{
    Change edit;
    edit.What = Change::Edit;
    edit.Login = QStringLiteral("SYSDBA");
    edit.Rows = {{Row("Secret-11", "Petrov", 1), Row("Secret-12", "Petrov", 0)}};
    const QString first = m_journal.Pending(edit);
    m_journal.Settled(first, true);
    Change add;
    add.What = Change::NewOffice;
    add.Rows = {{std::nullopt, Row("Secret-21", "One", 1)}, {std::nullopt, Row("Secret-22", "Two", 1)}};
    const QString second = m_journal.Pending(add);

    const QList<Journal::Entry> entries = m_journal.Entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].Id, second);
    EXPECT_EQ(entries[0].Now, Change::Pending);
    EXPECT_EQ(entries[0].Names, (QStringList{"One", "Two"}));
    EXPECT_EQ(entries[0].Rows, 2);
    EXPECT_EQ(entries[1].Now, Change::Saved);
    EXPECT_EQ(entries[1].Login, QStringLiteral("SYSDBA"));
    EXPECT_EQ(entries[1].ComputerUser, changes::ComputerUser());
    const std::optional<Change> loaded = m_journal.Load(first);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->Rows, edit.Rows);

    const QByteArray content = Content();
    EXPECT_TRUE(
        content.startsWith("# " + texts::Format(texts::JournalFace, QStringLiteral("/srv/db.fdb")).toUtf8()));
    for (const char* secret : {"Secret-11", "Secret-12", "Secret-21", "Secret-22"}) {
        EXPECT_FALSE(content.contains(secret)) << secret;
        EXPECT_FALSE(content.contains(QByteArray(secret).toBase64())) << secret;
    }
    std::string seen;
    EXPECT_TRUE(ForTheOwnerAlone(m_journal.File(), &seen)) << seen;

    // A kill in the middle of an entry: the half line is no entry; the next one is whole.
    {
        QFile f(m_journal.File());
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("C\tcut-short\t2026-12-16T10:00:00.000\tAAA");
    }
    EXPECT_EQ(m_journal.Entries().size(), 2);
    m_journal.Settled(second, false);
    const QList<Journal::Entry> after = m_journal.Entries();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].Now, Change::NotSaved);
    // Opened with another user's key, the passwords cannot be read, and the change is not given whole.
    PasswordProtector other(m_dir.filePath(QStringLiteral("other/secret.key")));
    other.Protect(QStringLiteral("x")); // (its own key made)
    EXPECT_FALSE(
        Journal(m_dir.filePath(QStringLiteral("config/journal")), QStringLiteral("/srv/db.fdb"), other)
            .Load(first)
            .has_value());
}

class ChangesTest : public SessionTest
{
protected:
    void SetUpDatabase() override
    {
        m_settings = {MakeDatabase(testdb::Win1251), testdb::AdminUser(), testdb::AdminPassword(), false,
                      false};
        // Hidden columns with values of their own, which an undone delete must bring back as they were.
        Run(m_settings.DatabaseFile,
            testdb::Users +
                QStringLiteral("update OPERATOR set POSTOFFICEID = 77, INSTALL_SHELL = 0 where ID = "
                               "'55';\ninsert into OPERATOR values ('66 ', 'Pad', 'Trailing blank', "
                               "NULL, 1, 0, 1, 0);\n"));
        m_session.SetRecorder(&m_journal);
        Reload();
    }
    void Reload()
    {
        LoadOutcome load = m_session.LoadUsers(QStringLiteral("0"));
        ASSERT_TRUE(load.Ok) << load.Error.Message.toStdString();
        m_grid.Apply(std::move(load.Users), true);
    }
    ListedUser Listed(const char* key) const { return m_grid.User(m_grid.FindKey(QString::fromUtf8(key))); }
    // Every column of every user, as isql sees them.
    QList<QByteArray> Everything() const
    {
        return testdb::IsqlColumn(
            m_settings.DatabaseFile,
            QStringLiteral("select '[' || ID || ']' || coalesce(SHORTNAME, '-') || '|' || "
                           "coalesce(FULLNAME, '-') || '|' || coalesce(POSTOFFICEID, '-') || '|' || "
                           "coalesce(ISVALID, '-') || coalesce(INSTALL_SHELL, '-') || "
                           "coalesce(RUN_EXPLORER, '-') || coalesce(RUN_WIN_SHELL, '-') from "
                           "OPERATOR order by ID"));
    }
    // The newest change, whole.
    Change Newest() const
    {
        const QList<Journal::Entry> entries = m_journal.Entries();
        EXPECT_FALSE(entries.isEmpty());
        return entries.isEmpty() ? Change{} : m_journal.Load(entries.front().Id).value_or(Change{});
    }

    QTemporaryDir m_dir;
    PasswordProtector m_protector{m_dir.filePath(QStringLiteral("secret.key"))};
    Journal m_journal{m_dir.path(), QStringLiteral("test"), m_protector};
};

// Each kind of change, journaled as saved, then undone: the table is byte for byte as before it, the
// hidden columns and blanks of a deleted user included, and the undo is journaled too.
TEST_F(ChangesTest, EachChangeIsJournaledAndUndoneToTheByte)
{
    const QList<QByteArray> original = Everything();
    const struct
    {
        const char* name;
        std::function<CommandOutcome()> change;
        Change::Kind kind;
    } cases[] = {
        {"delete with hidden columns", [&] { return m_session.DeleteUser(Listed("55")); }, Change::Delete},
        {"delete of a key with a trailing blank", [&] { return m_session.DeleteUser(Listed("66")); },
         Change::Delete},
        {"edit of names, key and flag",
         [&] {
             return m_session.EditUser(Listed("33"), {QStringLiteral("Ёлкина"), QStringLiteral("Ёлкина А."),
                                                      QStringLiteral("3333"), true});
         },
         Change::Edit},
        {"several disabled",
         [&] {
             return m_session.SetUsersEnabled({Listed("22"), Listed("33")}, false);
         },
         Change::Disable},
        {"a new office",
         [&] {
             return m_session.AddUsers(
                 {{QStringLiteral("A"), QStringLiteral("First"), QStringLiteral("601")},
                  {QStringLiteral("B"), QStringLiteral("Second"), QStringLiteral("602")}});
         },
         Change::NewOffice},
        {"the safe way to a new password",
         [&] {
             return m_session.ReplaceUser(
                 Listed("11"),
                 {QStringLiteral("Петров"), QStringLiteral("Петров П."), QStringLiteral("1111")});
         },
         Change::Replace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reload();
        ASSERT_EQ(c.change().Result, CommandOutcome::Done);
        EXPECT_NE(Everything(), original);
        const Change done = Newest();
        EXPECT_EQ(done.What, c.kind);
        EXPECT_EQ(done.Now, Change::Saved);
        const CommandOutcome undone = m_session.UndoChange(done);
        ASSERT_EQ(undone.Result, CommandOutcome::Done) << undone.Error.Message.toStdString();
        EXPECT_EQ(Everything(), original);
        const QList<Journal::Entry> entries = m_journal.Entries();
        EXPECT_EQ(entries.front().What, Change::Undo);
        EXPECT_EQ(entries.front().UndoOf, done.Id);
        EXPECT_EQ(entries.front().Now, Change::Saved);
        EXPECT_TRUE(entries[1].Undone);
    }
}

// A table with more columns than the program knows, of every kind an installation may have added: a
// deleted user comes back with each of them as it was, text and binary blobs larger than a parameter
// of text can carry included, through the journal as written on disk.
TEST_F(ChangesTest, ADeletedUserComesBackWithColumnsOfEveryKind)
{
    Run(m_settings.DatabaseFile,
        QStringLiteral(
            "alter table OPERATOR add NOTE varchar(30), add CREATED timestamp, add BORN date, add RATE "
            "numeric(15,4), add DBL double precision, add FLT float, add FLAGS char(4), add BIG bigint, add "
            "OK "
            "boolean, add MEMO blob sub_type text, add PHOTO blob sub_type binary;\ncommit;\n"
            "update OPERATOR set NOTE = 'Заметка  ', CREATED = '2020-02-03 04:05:06.7891', BORN = "
            "'1999-12-31', RATE = -12.3456, DBL = 3.141592653589793, FLT = 0.1, FLAGS = 'ab', BIG = "
            "-9007199254740993, OK = true, MEMO = 'Строка' || ascii_char(13) || ascii_char(10) || 'вторая', "
            "PHOTO = cast(lpad('', 30000, x'00FF') as blob sub_type binary) || lpad('', 20000, 'xy') where "
            "ID = '55';\n"));
    const auto everyColumn = [&] {
        return testdb::IsqlColumn(
            m_settings.DatabaseFile,
            QStringLiteral(
                "select ID || '|' || NOTE || '|' || CREATED || '|' || BORN || '|' || RATE || '|' || "
                "cast(DBL as varchar(40)) || '|' || cast(FLT as varchar(40)) || '|' || FLAGS || '|' || BIG "
                "|| '|' || iif(OK, 'T', 'F') || '|' || hash(MEMO) || '|' || octet_length(PHOTO) || '|' || "
                "hash(PHOTO) || '|' || coalesce(POSTOFFICEID, '-') || INSTALL_SHELL from OPERATOR where ID "
                "= '55'"));
    };
    const QList<QByteArray> before = everyColumn();
    ASSERT_EQ(before.size(), 1);
    Reload();
    ASSERT_EQ(m_session.DeleteUser(Listed("55")).Result, CommandOutcome::Done);
    ASSERT_TRUE(everyColumn().isEmpty());
    const CommandOutcome undone = m_session.UndoChange(Newest());
    ASSERT_EQ(undone.Result, CommandOutcome::Done) << undone.Error.Message.toStdString();
    EXPECT_EQ(everyColumn(), before);
}

// An undo whose rows were changed since, or whose added user records now name, changes nothing and
// names the users; so does a password given back that records name for another user.
TEST_F(ChangesTest, AnUndoOfRowsChangedSinceChangesNothing)
{
    ASSERT_EQ(m_session.SetUsersEnabled({Listed("33"), Listed("55")}, false).Result, CommandOutcome::Done);
    const Change disable = Newest();
    Run(m_settings.DatabaseFile, QStringLiteral("update OPERATOR set FULLNAME = 'Renamed' where ID = '55';"));
    const QList<QByteArray> before = Everything();
    CommandOutcome out = m_session.UndoChange(disable);
    EXPECT_EQ(out.Result, CommandOutcome::UserChanged);
    EXPECT_TRUE(out.Error.Message.contains(QStringLiteral("Free"))) << out.Error.Message.toStdString();
    EXPECT_EQ(Everything(), before);

    Reload();
    ASSERT_EQ(m_session.AddUser({QStringLiteral("N"), QStringLiteral("New"), QStringLiteral("777")}).Result,
              CommandOutcome::Done);
    const Change add = Newest();
    Run(m_settings.DatabaseFile, QStringLiteral("insert into RELAY values (9, '777');"));
    out = m_session.UndoChange(add);
    EXPECT_EQ(out.Result, CommandOutcome::Failed);
    EXPECT_TRUE(out.Error.Message.contains(texts::Format(texts::UndoReferenced, QStringLiteral("N"))));
    EXPECT_EQ(testdb::IsqlColumn(m_settings.DatabaseFile,
                                 QStringLiteral("select count(*) from OPERATOR where ID = '777'")),
              QList<QByteArray>{"1"});

    Reload();
    ASSERT_EQ(m_session.DeleteUser(Listed("44")).Result, CommandOutcome::Done);
    const Change removed = Newest();
    Run(m_settings.DatabaseFile, QStringLiteral("insert into STORE_WINDOW values (9, '44');"));
    out = m_session.UndoChange(removed);
    EXPECT_EQ(out.Result, CommandOutcome::Failed);
    EXPECT_TRUE(out.Error.Message.contains(QStringLiteral("Этот пароль уже указан")));
    EXPECT_TRUE(
        testdb::IsqlColumn(m_settings.DatabaseFile, QStringLiteral("select ID from OPERATOR where ID = '44'"))
            .isEmpty());
}

// A change whose commit is never answered (the program killed between the two) is settled against the
// database at the next start: kept when its rows are as it left them, not kept when they are not.
TEST_F(ChangesTest, APendingChangeIsSettledAgainstTheDatabase)
{
    m_session.SetBeforeCommit([] { throw std::runtime_error("killed before the commit"); });
    EXPECT_EQ(m_session.DeleteUser(Listed("55")).Result, CommandOutcome::Failed);
    m_session.SetBeforeCommit({});
    // (Killed before the commit: its entry is not even written.)
    ASSERT_TRUE(m_journal.Entries().isEmpty());

    Change kept, lost;
    kept.What = lost.What = Change::Delete;
    kept.Rows = {{changes::RowImage{{{"ID", false, true, "gone"}}}, std::nullopt}};
    lost.Rows = {{changes::RowImage{{{"ID", false, true, "33"}}}, std::nullopt}};
    kept.Id = m_journal.Pending(kept);
    lost.Id = m_journal.Pending(lost);
    const UserSession::Settlement settled = m_session.SettleChanges({kept, lost});
    EXPECT_FALSE(settled.Error.has_value());
    EXPECT_EQ(settled.Settled, (QList<std::pair<QString, bool>>{{kept.Id, true}, {lost.Id, false}}));
}

} // namespace
