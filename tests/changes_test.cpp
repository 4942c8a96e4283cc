#include "journal.h"
#include "operators.h"
#include "ownerfile.h"
#include "sessiontest.h"
#include "texttable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    EXPECT_FALSE(Content().contains("cut-short")); // taken off before the next line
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

// Bytes added at the end of the journal's file, as another program writing to it would add them.
void AppendTo(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The journal is read through an index made once, which follows the file: a settling written after it
// gives the entry its state; what another program appends (through its own journal of the same file,
// or a line at a time) is listed and loads; a line cut short at the end is no entry until its end
// comes, and then it is the whole entry.
TEST_F(JournalFile, TheIndexFollowsWhatIsAppended)
{
    Change edit;
    edit.What = Change::Edit;
    edit.Rows = {{Row("Key-1", "One", 1), Row("Key-1", "One", 0)}};
    const QString first = m_journal.Pending(edit);
    ASSERT_EQ(m_journal.List().Size(), 1); // (the index made)
    EXPECT_EQ(m_journal.List()[0].Now, Change::Pending);
    m_journal.Settled(first, true);
    EXPECT_TRUE(m_journal.List()[0].InForce());
    ASSERT_TRUE(m_journal.Load(first).has_value());
    EXPECT_EQ(m_journal.Load(first)->Now, Change::Saved);

    Journal another(m_dir.filePath(QStringLiteral("config/journal")), QStringLiteral("/srv/db.fdb"),
                    m_protector);
    const QString second = another.Pending(edit);
    another.Settled(second, true);
    const Journal::Listing listing = m_journal.List();
    ASSERT_EQ(listing.Size(), 2);
    EXPECT_EQ(listing.Read(0).Id, second);
    EXPECT_TRUE(listing[0].InForce());
    EXPECT_EQ(m_journal.Load(second).value_or(Change{}).Rows, edit.Rows);

    const SealingKey key = m_protector.KeyToSeal();
    Change third = edit;
    third.What = Change::Undo;
    third.UndoOf = second;
    third.Id = QStringLiteral("00000000-0000-4000-8000-00000000000c");
    third.When = QDateTime::currentDateTime();
    const QByteArray line = m_journal.ChangeLine(third, key) + '\n';
    AppendTo(m_journal.File(), line.first(line.size() / 2));
    EXPECT_EQ(m_journal.List().Size(), 2);
    EXPECT_FALSE(m_journal.Load(third.Id).has_value());
    AppendTo(m_journal.File(), line.sliced(line.size() / 2));
    AppendTo(m_journal.File(), m_journal.SettledLine(third.Id, true, third.When, key) + '\n');
    const QList<Journal::Entry> entries = m_journal.Entries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].Id, third.Id);
    EXPECT_EQ(entries[0].Made, Journal::Entry::Verified);
    EXPECT_TRUE(entries[0].InForce());
    EXPECT_TRUE(entries[1].Undone); // (the undo reaches the change it takes back)
    EXPECT_EQ(m_journal.Load(third.Id).value_or(Change{}).Rows, edit.Rows);
}

// A line changed on the disk behind the journal's back where neither the file's size nor its time nor
// its end tells it (an entry in the middle, the file's time put back) is not taken for what the index
// read: the change does not load as saved, and the journal is read again, the entry listed as it now
// is (damaged, or pending without its settling); the others still load.
TEST_F(JournalFile, ALineChangedUnderTheIndexIsNotTakenBack)
{
    const struct
    {
        const char* name;
        char line; // the kind of the middle entry's line changed
        Journal::Entry::Trust listed;
    } cases[] = {{"a byte of the change", 'E', Journal::Entry::Damaged},
                 {"a byte of its settling", 'O', Journal::Entry::Verified}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_journal.File());
        QStringList ids;
        for (const char* key : {"Key-1", "Key-2", "Key-3"}) {
            Change edit;
            edit.Rows = {{Row(key, "Name", 1), Row(key, "Name", 0)}};
            ids << m_journal.Pending(edit);
            m_journal.Settled(ids.back(), true);
        }
        ASSERT_EQ(m_journal.List().Size(), 3); // (the index made)
        QByteArray content = Content();
        const qsizetype at = content.indexOf(QByteArray("\n") + c.line + '\t' + ids[1].toLatin1()) + 1;
        ASSERT_GT(at, 0);
        const qsizetype changed = content.indexOf('\n', at) - 5;
        content[changed] = content[changed] == 'A' ? 'B' : 'A';
        const QDateTime written = QFileInfo(m_journal.File()).lastModified();
        {
            QFile f(m_journal.File());
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_EQ(f.write(content), content.size());
            ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
        }
        const std::optional<Change> loaded = m_journal.Load(ids[1]);
        EXPECT_TRUE(!loaded || loaded->Now != Change::Saved);
        const QList<Journal::Entry> entries = m_journal.Entries();
        ASSERT_EQ(entries.size(), 3);
        EXPECT_EQ(entries[1].Id, ids[1]);
        EXPECT_EQ(entries[1].Made, c.listed);
        EXPECT_EQ(entries[1].Now, Change::Pending); // (a settling stands only with its change's line)
        EXPECT_FALSE(entries[1].InForce());
        EXPECT_EQ(m_journal.StandingOf(ids[1]).Verified, c.listed == Journal::Entry::Verified);
        EXPECT_FALSE(m_journal.StandingOf(ids[1]).InForce);
        for (const qsizetype other : {0, 2})
            EXPECT_EQ(m_journal.Load(ids[other]).value_or(Change{}).Now, Change::Saved) << other;
    }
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

// A change of many rows (its rows encoded in parts, on several threads) is one line, in the rows'
// order, each key sealed and opened again, and no password in clear.
TEST_F(JournalFile, AChangeOfManyRowsIsOneEntryInOrder)
{
    Change change;
    change.What = Change::Disable;
    for (int i = 0; i < 5000; ++i) {
        const QByteArray key = "Secret-" + QByteArray::number(i);
        change.Rows << changes::RowChange{Row(key.constData(), "Many", 1), Row(key.constData(), "Many", 0)};
    }
    change.Rows << changes::RowChange{std::nullopt, Row("Secret-last", "Last", 1)};
    const QString id = m_journal.Pending(change);
    const std::optional<Change> loaded = m_journal.Load(id);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->Rows, change.Rows);
    const QByteArray content = Content();
    EXPECT_EQ(content.count('\n'), 2); // the face, the entry
    for (const char* secret : {"Secret-0", "Secret-2500", "Secret-4999", "Secret-last"})
        EXPECT_FALSE(content.contains(secret)) << secret;
}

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

// What a hand-written line is made of: fields cut by tabs, columns of base64 names and values.
QByteArray Column(const char* name, char flag, const QByteArray& value)
{
    return QByteArray(name).toBase64() + ':' + flag + value.toBase64();
}

QByteArray ChangeBody(char kind, const char* id, const QByteArray& what, const QByteArray& rows,
                      int count = 1)
{
    return QByteArrayList{QByteArray(1, kind),
                          id,
                          "2026-12-16T10:00:00.000",
                          QByteArray("admin").toBase64(),
                          QByteArray("SYSDBA").toBase64(),
                          what,
                          {},
                          QByteArray::number(count),
                          QByteArray("Ghost").toBase64(),
                          rows}
        .join('\t');
}

// A row of a user that never existed, its password in clear.
QByteArray GhostRow(const char* key = "Chosen-77")
{
    return QByteArrayList{Column("ID", 't', key), Column("SHORTNAME", 't', "Ghost"),
                          Column("FULLNAME", 't', "Never existed"), Column("ISVALID", 'l', "1")}
        .join(',');
}

const QByteArray ForgedTag = QByteArray(32, 'x').toBase64();

// The program's part in each hostile case: it settles the pending entries that load, and takes back
// each saved one that loads, as start-up, Ctrl+Z and the journal's window would.
class HostileJournalTest : public ChangesTest
{
protected:
    void WriteJournal(const QByteArrayList& lines, bool lastWhole = true)
    {
        QFile f(m_journal.File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("# journal\n" + lines.join('\n') + (lastWhole ? "\n" : ""));
    }
    void DoAllTheProgramWould()
    {
        QList<Change> pending;
        for (const Journal::Entry& e : m_journal.Entries()) {
            const std::optional<Change> c = m_journal.Load(e.Id);
            if (e.Made != Journal::Entry::Verified) {
                EXPECT_FALSE(c.has_value()) << e.Id.toStdString();
            }
            if (c && c->Now == Change::Pending)
                pending << *c;
            else if (c && c->Now == Change::Saved)
                m_session.UndoChange(*c);
        }
        const UserSession::Settlement settled = m_session.SettleChanges(pending);
        EXPECT_TRUE(settled.Settled.isEmpty());
    }
    SealingKey m_key = m_protector.KeyToSeal();
};

// Lines the program did not write, each the journal's only entry: listed as damaged (of the previous
// format, as history; cut short, not at all), never loaded, settled or taken back: the database is
// as it was after the program did with the journal all it would.
TEST_F(HostileJournalTest, TheJournalTakesBackOnlyWhatTheProgramWrote)
{
    using Trust = Journal::Entry::Trust;
    const SealingKey otherKey = PasswordProtector(m_dir.filePath(QStringLiteral("other.key"))).KeyToSeal();
    const Journal otherDatabase(m_dir.path(), QStringLiteral("another database"), m_protector);
    const QByteArray sealedRow =
        QByteArrayList{Column("ID", 's', m_key.Seal("Chosen-77").toLatin1()),
                       Column("SHORTNAME", 't', "Ghost"), Column("ISVALID", 'l', "1")}
            .join(',');
    const QByteArray sqlName = "SHORTNAME,FULLNAME,ISVALID) values (?,'Pwned','Injected',1) --";
    const auto tagged = [&](const QByteArray& body) { return m_journal.Tagged(body, m_key); };
    const auto saved = [&](const char* id) {
        return tagged(QByteArray("O\t") + id + "\t1\t2026-12-16T10:00:01.000");
    };
    const auto forged = [](const QByteArray& body) { return body + '\t' + ForgedTag; };
    const struct
    {
        const char* name;
        const char* id;
        QByteArrayList lines;
        std::optional<Trust> listed; // none: no entry at all
        bool lastWhole = true;
    } cases[] = {
        {"the key in clear",
         "k1",
         {forged(ChangeBody('E', "k1", "3", GhostRow() + "|-")), saved("k1")},
         Trust::Damaged},
        {"the key in clear under a good tag",
         "k2",
         {tagged(ChangeBody('E', "k2", "3", GhostRow() + "|-")), saved("k2")},
         Trust::Verified},
        {"a delete of a user that never existed",
         "k3",
         {forged(ChangeBody('E', "k3", "3", sealedRow + "|-")), forged("O\tk3\t1\t2026-12-16T10:00:01.000")},
         Trust::Damaged},
        {"an add of an existing user",
         "k4",
         {forged(ChangeBody('E', "k4", "0", "-|" + GhostRow("55"))),
          forged("O\tk4\t1\t2026-12-16T10:00:01.000")},
         Trust::Damaged},
        {"a column name carrying SQL",
         "k5",
         {forged(
              ChangeBody('E', "k5", "3", Column("ID", 't', "888") + ',' + Column(sqlName, 't', "x") + "|-")),
          saved("k5")},
         Trust::Damaged},
        {"a tag made with another key",
         "k6",
         {m_journal.Tagged(ChangeBody('E', "k6", "3", sealedRow + "|-"), otherKey), saved("k6")},
         Trust::Damaged},
        {"a tag made for another database",
         "k7",
         {otherDatabase.Tagged(ChangeBody('E', "k7", "3", sealedRow + "|-"), m_key), saved("k7")},
         Trust::Damaged},
        {"a byte changed under the tag",
         "k8",
         {tagged(ChangeBody('E', "k8", "3", sealedRow + "|-"))
              .replace(QByteArray("Ghost").toBase64(), QByteArray("Ghosu").toBase64()),
          saved("k8")},
         Trust::Damaged},
        {"a kind out of range",
         "k9",
         {tagged(ChangeBody('E', "k9", "42", sealedRow + "|-")), saved("k9")},
         Trust::Damaged},
        {"a row neither before nor after",
         "k10",
         {tagged(ChangeBody('E', "k10", "3", "-|-")), saved("k10")},
         Trust::Verified},
        {"a torn last line",
         "k11",
         {tagged(ChangeBody('E', "k11", "3", sealedRow + "|-")).chopped(20)},
         std::nullopt,
         false},
        {"a torn line made whole",
         "k12",
         {tagged(ChangeBody('E', "k12", "3", sealedRow + "|-")).chopped(20)},
         std::nullopt},
        {"the previous format",
         "k13",
         {ChangeBody('C', "k13", "3", GhostRow() + "|-"), "S\tk13\t1\t2026-12-16T10:00:01.000"},
         Trust::OldFormat},
    };
    const QList<QByteArray> users = testdb::StoredUsers(m_settings.DatabaseFile), everything = Everything();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteJournal(c.lines, c.lastWhole);
        const QList<Journal::Entry> entries = m_journal.Entries();
        ASSERT_EQ(entries.size(), c.listed ? 1 : 0);
        if (c.listed) {
            EXPECT_EQ(entries.front().Id, QLatin1String(c.id));
            EXPECT_EQ(entries.front().Made, *c.listed);
        }
        EXPECT_FALSE(m_journal.Load(QLatin1String(c.id)).has_value());
        DoAllTheProgramWould();
        EXPECT_EQ(testdb::StoredUsers(m_settings.DatabaseFile), users);
        EXPECT_EQ(Everything(), everything);
    }
}

// A journal that begins with a blank line still lists its first entry, which loads; a line cut short
// at the end is no entry, and is gone once the next line is written (never left pending for good).
TEST_F(HostileJournalTest, BlankAndTornLinesLeaveTheEntriesWhole)
{
    Change kept;
    kept.What = Change::Delete;
    kept.Rows = {{changes::RowImage{{{"ID", false, true, "gone"}}}, std::nullopt}};
    const QString id = m_journal.Pending(kept);
    QByteArray content;
    {
        QFile f(m_journal.File());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        content = f.readAll();
    }
    const QByteArray line = content.sliced(content.indexOf("\nE\t") + 1);
    WriteJournal({"", line.chopped(1)});
    ASSERT_EQ(m_journal.Entries().size(), 1);
    EXPECT_EQ(m_journal.Entries().front().Made, Journal::Entry::Verified);
    ASSERT_TRUE(m_journal.Load(id).has_value());
    EXPECT_EQ(m_journal.Load(id)->Rows, kept.Rows);

    {
        QFile f(m_journal.File());
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(line.first(line.size() / 2)); // the disk full in the middle of the next line
    }
    EXPECT_EQ(m_journal.Entries().size(), 1);
    m_journal.Settled(id, true);
    QFile f(m_journal.File());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();
    EXPECT_EQ(after.count("\nE\t"), 1) << after.toStdString();
    const QList<Journal::Entry> entries = m_journal.Entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.front().Now, Change::Saved);
}

// A column the table does not have, under a good tag, is left out of the insert that brings a deleted
// user back: its name, SQL, is never pasted; the columns the table has come back by the table's own
// names, quoted (a name of small letters and quotes among them).
TEST_F(HostileJournalTest, ARestoredRowNamesOnlyTheTablesColumns)
{
    Run(m_settings.DatabaseFile,
        QStringLiteral("alter table OPERATOR add \"Note \"\"q\"\"\" varchar(10);\n"));
    const QByteArray sqlName = "SHORTNAME,FULLNAME,ISVALID) values (?,'Pwned','Injected',1) --";
    const QByteArray row = QByteArrayList{Column("ID", 's', m_key.Seal("888").toLatin1()),
                                          Column("SHORTNAME", 't', "Back"),
                                          Column("FULLNAME", 't', "Came back"),
                                          Column("ISVALID", 'l', "1"),
                                          Column("Note \"q\"", 't', "noted"),
                                          Column("NOSUCH", 'l', "0"),
                                          Column(sqlName, 't', "x")}
                               .join(',');
    WriteJournal({m_journal.Tagged(ChangeBody('E', "r1", "3", row + "|-"), m_key),
                  m_journal.Tagged("O\tr1\t1\t2026-12-16T10:00:01.000", m_key)});
    const std::optional<Change> change = m_journal.Load(QStringLiteral("r1"));
    ASSERT_TRUE(change.has_value());
    const CommandOutcome undone = m_session.UndoChange(*change);
    ASSERT_EQ(undone.Result, CommandOutcome::Done) << undone.Error.Message.toStdString();
    EXPECT_EQ(testdb::IsqlColumn(
                  m_settings.DatabaseFile,
                  QStringLiteral("select ID || '|' || SHORTNAME || '|' || FULLNAME || '|' || ISVALID "
                                 "|| '|' || \"Note \"\"q\"\"\" from OPERATOR where ID = '888'")),
              QList<QByteArray>{"888|Back|Came back|1|noted"});
    EXPECT_TRUE(testdb::IsqlColumn(m_settings.DatabaseFile,
                                   QStringLiteral("select ID from OPERATOR where SHORTNAME = 'Pwned' or "
                                                  "FULLNAME = 'Injected'"))
                    .isEmpty());
}

} // namespace

#include "tcpproxy.h"

#include <thread>

namespace {

// The changes made through a relay that cuts the connection at the commit.
class RelayedChangesTest : public ChangesTest
{
protected:
    void SetUpDatabase() override
    {
        ChangesTest::SetUpDatabase();
        m_path = m_settings.DatabaseFile;
        m_settings.DatabaseFile = QStringLiteral("localhost/%1:%2").arg(m_proxy.Port()).arg(m_path);
        Reload();
    }
    QByteArray IsValid55() const
    {
        return testdb::IsqlColumn(m_path, QStringLiteral("select ISVALID from OPERATOR where ID = '55'"))
            .value(0);
    }

    QString m_path;
    TcpProxy m_proxy;
};

// A commit whose answer never came is not known to have failed, whether the server got it (the user
// disabled) or not (the connection cut just before it): the command says the change may have been
// kept, its entry stays pending, and settling it against the database tells which; one found kept
// can be taken back.
TEST_F(RelayedChangesTest, ACommitWithoutAnAnswerStaysPendingUntilTheDatabaseSettlesIt)
{
    const struct
    {
        const char* name;
        bool reached; // the server got the commit before the connection went
    } cases[] = {{"answer lost", true}, {"cut at the commit", false}};
    for (const auto& c : cases) {
        Reload();
        std::thread cutter;
        m_session.SetBeforeCommit([&] {
            if (!c.reached) {
                m_proxy.Stop();
                m_proxy.Start();
                return;
            }
            // The commit goes to the server; its answer does not come back, and then the connection
            // is reset.
            m_proxy.Silence(true);
            cutter = std::thread([&] {
                for (int i = 0; i < 200 && IsValid55() != "0"; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                m_proxy.Stop();
                m_proxy.Silence(false);
                m_proxy.Start();
            });
        });
        const CommandOutcome out = m_session.SetUsersEnabled({Listed("55")}, false);
        m_session.SetBeforeCommit({});
        if (cutter.joinable())
            cutter.join();
        EXPECT_EQ(IsValid55(), c.reached ? "0" : "1") << c.name;
        EXPECT_EQ(out.Result, CommandOutcome::Failed) << c.name;
        const Change change = Newest();
        ASSERT_EQ(change.What, Change::Disable) << c.name;
        // Cut at the commit, the client may find the connection gone as it writes the request (then it
        // knows the commit never went: the entry not kept, and the window leads its box with "nothing
        // changed") or only as it reads the answer (then the commit may have gone: pending). Which one
        // is the network's timing.
        const bool neverSent = !c.reached && !out.Error.Message.contains(texts::Text(texts::ChangeUncertain));
        if (neverSent) {
            EXPECT_EQ(m_journal.Entries().front().Now, Change::NotSaved) << out.Error.Message.toStdString();
            continue;
        }
        EXPECT_TRUE(out.Error.Message.contains(texts::Text(texts::ChangeUncertain)))
            << c.name << ": " << out.Error.Message.toStdString();
        EXPECT_TRUE(texts::SaysWhetherChanged(out.Error.BoxText)) << c.name;
        EXPECT_EQ(m_journal.Entries().front().Now, Change::Pending) << c.name;

        const UserSession::Settlement settled = m_session.SettleChanges({change});
        ASSERT_FALSE(settled.Error.has_value()) << c.name;
        ASSERT_EQ(settled.Settled, (QList<std::pair<QString, bool>>{{change.Id, c.reached}})) << c.name;
        m_journal.Settled(change.Id, c.reached);
        EXPECT_EQ(m_journal.Entries().front().InForce(), c.reached) << c.name;
        if (c.reached) {
            const CommandOutcome undone = m_session.UndoChange(m_journal.Load(change.Id).value_or(Change{}));
            EXPECT_EQ(undone.Result, CommandOutcome::Done) << undone.Error.Message.toStdString();
            EXPECT_EQ(IsValid55(), "1");
        }
    }
}

// An undo taken back puts the change in force again: it reads so, and can be taken back again; a
// settling that found a change kept is not undone by one written after it.
TEST_F(ChangesTest, AnUndoTakenBackPutsTheChangeInForceAgain)
{
    ASSERT_EQ(m_session.SetUsersEnabled({Listed("33")}, false).Result, CommandOutcome::Done);
    const Change disable = Newest();
    const auto undo = [&](const Change& c) {
        Reload();
        const CommandOutcome out = m_session.UndoChange(c);
        EXPECT_EQ(out.Result, CommandOutcome::Done) << out.Error.Message.toStdString();
        return Newest();
    };
    const auto inForce = [&](const QString& id) {
        for (const Journal::Entry& e : m_journal.Entries())
            if (e.Id == id)
                return e.InForce();
        return false;
    };
    const Change first = undo(disable);
    EXPECT_FALSE(inForce(disable.Id));
    const Change again = undo(first); // the undo taken back: disabled again
    EXPECT_EQ(testdb::IsqlColumn(m_settings.DatabaseFile,
                                 QStringLiteral("select ISVALID from OPERATOR where ID = '33'")),
              QList<QByteArray>{"0"});
    EXPECT_TRUE(inForce(disable.Id));
    EXPECT_FALSE(inForce(first.Id));
    EXPECT_TRUE(inForce(again.Id));
    const Change second = undo(m_journal.Load(disable.Id).value_or(Change{})); // and taken back again
    EXPECT_FALSE(inForce(disable.Id));
    EXPECT_TRUE(inForce(second.Id));
    EXPECT_FALSE(inForce(again.Id) && inForce(second.Id) && inForce(disable.Id));
    EXPECT_EQ(testdb::IsqlColumn(m_settings.DatabaseFile,
                                 QStringLiteral("select ISVALID from OPERATOR where ID = '33'")),
              QList<QByteArray>{"1"});

    m_journal.Settled(second.Id, false); // (a settling read before the commit's answer, written after it)
    EXPECT_TRUE(inForce(second.Id));
}

} // namespace

#include "journals.h"

namespace {

// One database reached by every name it has shares one journal, found by what the server says the
// database is; the journal kept under a name typed is read as part of it; another database, even one
// put at the same path, has a journal of its own.
TEST_F(ChangesTest, EveryNameOfOneDatabaseSharesOneJournal)
{
    const QString path = m_settings.DatabaseFile;
    const QString folder = m_dir.filePath(QStringLiteral("journals"));
    const QString dir = QFileInfo(path).absolutePath(), name = QFileInfo(path).fileName();
    // (A folder the server can go through: a link beside the database to its own folder.)
    const QString linked = dir + QStringLiteral("/linked-") + name;
    ASSERT_TRUE(QFile::link(dir, linked));
    const std::shared_ptr<void> unlink(nullptr, [&](void*) { QFile::remove(linked); });
    // An entry kept under a name typed, as the program kept them before.
    Journal old(folder, path, m_protector);
    Change kept;
    kept.What = Change::Disable;
    kept.Rows = {
        {changes::RowImage{{{"ID", false, true, "11"}}}, changes::RowImage{{{"ID", false, true, "11"}}}}};
    old.Settled(old.Pending(kept), true);

    changes::Journals journals(folder, m_protector);
    m_session.SetRecorder(&journals);
    const auto identify = [&](const QString& database) {
        m_settings.DatabaseFile = database;
        EXPECT_FALSE(m_session.TestConnection().has_value()) << database.toStdString();
        EXPECT_TRUE(journals.Identifies(database)) << database.toStdString();
        return journals.For(database);
    };
    const std::shared_ptr<Journal> journal = identify(path);
    ASSERT_EQ(journal->Entries().size(), 1); // the one kept under the name typed
    Reload();
    ASSERT_EQ(m_session.SetUsersEnabled({Listed("33")}, false).Result, CommandOutcome::Done);
    ASSERT_EQ(journal->Entries().size(), 2);
    for (const QString& database :
         {QStringLiteral("localhost:") + path, QStringLiteral("127.0.0.1:") + path,
          dir + QStringLiteral("/./") + name, QStringLiteral("localhost:") + linked + u'/' + name}) {
        const std::shared_ptr<Journal> same = identify(database);
        EXPECT_EQ(same->File(), journal->File()) << database.toStdString();
        EXPECT_EQ(same->Entries().size(), 2) << database.toStdString();
    }

    // Another database, and another put in this one's place: journals of their own.
    const QString other = MakeDatabase(testdb::Win1251);
    EXPECT_NE(identify(other)->File(), journal->File());
    ASSERT_TRUE(QFile::remove(path));
    testdb::Isql(QString(), "CREATE DATABASE 'localhost:" + path.toUtf8() + "';\nCOMMIT;\n");
    const std::shared_ptr<Journal> replaced = identify(path);
    EXPECT_NE(replaced->File(), journal->File());
    EXPECT_TRUE(replaced->Entries().isEmpty());
    m_session.SetRecorder(&m_journal);
}

} // namespace

namespace {

// A journal taken over keeps verifying for the name it was written under: its lines are checked
// against its own file's name (journal-<database>.<name typed>.txt), its change taken back and that
// undo written to the database's own journal; a line moved from one of the files to the other
// verifies in neither, and is never loaded.
TEST_F(ChangesTest, ATakenOverJournalVerifiesAgainstItsOwnFile)
{
    const QString path = m_settings.DatabaseFile;
    const QString folder = m_dir.filePath(QStringLiteral("journals"));
    Journal old(folder, path, m_protector); // as the program kept it before, under the name typed
    m_session.SetRecorder(&old);
    ASSERT_EQ(m_session.SetUsersEnabled({Listed("33")}, false).Result, CommandOutcome::Done);
    const QString disabled = old.Entries().value(0).Id;
    ASSERT_FALSE(disabled.isEmpty());

    changes::Journals journals(folder, m_protector);
    m_session.SetRecorder(&journals);
    ASSERT_FALSE(m_session.TestConnection().has_value());
    const std::shared_ptr<Journal> journal = journals.For(path);
    EXPECT_FALSE(QFileInfo::exists(old.File()));
    const QString taken = journal->File().chopped(4) + u'.' +
                          QFileInfo(old.File()).completeBaseName().mid(8) + QStringLiteral(".txt");
    ASSERT_TRUE(QFileInfo::exists(taken)) << taken.toStdString();
    ASSERT_EQ(journal->Entries().size(), 1);
    EXPECT_EQ(journal->Entries().front().Made, Journal::Entry::Verified);
    EXPECT_TRUE(journal->Entries().front().InForce());
    const std::optional<Change> change = journal->Load(disabled);
    ASSERT_TRUE(change.has_value());
    Reload();
    const CommandOutcome undone = m_session.UndoChange(*change);
    ASSERT_EQ(undone.Result, CommandOutcome::Done) << undone.Error.Message.toStdString();
    EXPECT_EQ(testdb::IsqlColumn(path, QStringLiteral("select ISVALID from OPERATOR where ID = '33'")),
              QList<QByteArray>{"1"});
    const QList<Journal::Entry> entries = journal->Entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].UndoOf, disabled);
    EXPECT_TRUE(entries[0].InForce());
    EXPECT_FALSE(entries[1].InForce());
    const QString undo = entries[0].Id;

    const auto read = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto write = [](const QString& file, const QByteArray& content) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };
    const QByteArray mainContent = read(journal->File()), takenContent = read(taken);
    const struct
    {
        const char* name;
        QString id, from, to;
    } moves[] = {{"from the taken-over file to the database's own", disabled, taken, journal->File()},
                 {"from the database's own to the taken-over file", undo, journal->File(), taken}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.name);
        const QByteArray from = read(m.from);
        const qsizetype at = from.indexOf("\nE\t" + m.id.toLatin1() + '\t') + 1;
        ASSERT_GT(at, 0);
        const QByteArray line = from.sliced(at, from.indexOf('\n', at) + 1 - at);
        write(m.from, QByteArray(from).remove(at, line.size()));
        write(m.to, read(m.to) + line);
        bool listed = false;
        for (const Journal::Entry& e : journal->Entries())
            if (e.Id == m.id) {
                listed = true;
                EXPECT_EQ(e.Made, Journal::Entry::Damaged);
                EXPECT_FALSE(e.InForce());
            }
        EXPECT_TRUE(listed);
        EXPECT_FALSE(journal->Load(m.id).has_value());
        write(journal->File(), mainContent);
        write(taken, takenContent);
        EXPECT_TRUE(journal->Load(m.id).has_value()); // (back in its own file, it verifies again)
    }
    m_session.SetRecorder(&m_journal);
}

} // namespace
