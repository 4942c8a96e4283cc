#include "connection.h"
#include "settings.h"
#include "testdb.h"
#include "usergrid.h"
#include "usersession.h"

#include <QFile>

#include <gtest/gtest.h>

// Many add / edit / delete cycles through the core, each operation on its own connection as the
// program does it: no attachment may outlive its operation, and memory must not grow.
namespace {

long ResidentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

class SoakTest : public testdb::DatabaseTest
{
protected:
    // Attachments to the database other than the monitor's own and the server's.
    int OtherAttachments()
    {
        m_monitorQuery.SetSQL(QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0 "
                                             "and MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
        m_monitorQuery.Open();
        const int n = m_monitorQuery.AsInteger(0);
        m_monitorTr.Commit(); // a new snapshot for the next look
        return n;
    }

    Database m_monitor;
    Transaction m_monitorTr{m_monitor};
    Query m_monitorQuery{m_monitor};
};

TEST_F(SoakTest, TwoThousandCyclesLeaveNoAttachmentAndNoGrowth)
{
    const int cycles = qEnvironmentVariableIntValue("LOMARIX_SOAK_CYCLES") > 0
                           ? qEnvironmentVariableIntValue("LOMARIX_SOAK_CYCLES")
                           : 2000;
    const tsys s{MakeDatabase(testdb::Win1251), testdb::AdminUser(), testdb::AdminPassword(), true, false};
    Run(s.DatabaseFile,
        QStringLiteral("insert into OPERATOR values ('base', 'Base', 'Base user', NULL, 1, 1, 1, 1);"));
    OpenConnection(m_monitor, s.DatabaseFile, s.Login, s.Password);

    Database db;
    Transaction tr(db);
    Query query(db);
    UserSession session(db, query, s);
    UserGrid grid;
    // Each command as the window runs it; the grid takes the list it read again.
    auto run = [&](CommandOutcome out) {
        EXPECT_EQ(out.Result, CommandOutcome::Done) << out.Error.Message.toStdString();
        if (!out.Reload)
            return -1;
        const int count = out.Reload->Count;
        grid.Apply(std::move(out.Reload->Users), out.Reload->Ok);
        return count;
    };
    long warmKb = 0;
    for (int i = 0; i < cycles; ++i) {
        const QString key = QStringLiteral("soak-%1").arg(i);
        ASSERT_EQ(run(session.AddUser({QStringLiteral("Соак"), QStringLiteral("Soak user"), key, false})), 2);
        ASSERT_EQ(OtherAttachments(), 0) << "after add " << i;

        const UserInput edited{QStringLiteral("Соак"), QStringLiteral("Edited"), key + u'e', true};
        ASSERT_EQ(run(session.EditUser(grid.User(grid.FindKey(key)), edited)), 2);
        ASSERT_EQ(OtherAttachments(), 0) << "after edit " << i;

        ASSERT_EQ(run(session.DeleteUser(grid.User(grid.FindKey(edited.Key)))), 1);
        ASSERT_EQ(OtherAttachments(), 0) << "after delete " << i;

        if (i == cycles / 10)
            warmKb = ResidentKb();
    }
    const long endKb = ResidentKb();
    RecordProperty("rss_growth_kb", int(endKb - warmKb));
    std::printf("resident memory after warm-up %ld KiB, at the end %ld KiB\n", warmKb, endKb);
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer holds freed memory back on purpose; there its leak check does this job.)
    EXPECT_LT(endKb - warmKb, 2048) << "memory grew by " << (endKb - warmKb) << " KiB";
#endif
    m_monitor.Disconnect();
    EXPECT_EQ(testdb::IsqlColumn(s.DatabaseFile, QStringLiteral("select ID from OPERATOR")),
              QList<QByteArray>{"base"});
}

} // namespace
