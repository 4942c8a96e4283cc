#include "connection.h"
#include "settings.h"
#include "testdb.h"
#include "usercommands.h"
#include "usergrid.h"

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
    UserGrid grid;
    long warmKb = 0;
    for (int i = 0; i < cycles; ++i) {
        const QString key = QStringLiteral("soak-%1").arg(i);
        usercommands::AddUser(db, query, s,
                              {QStringLiteral("Соак"), QStringLiteral("Soak user"), key, false});
        ASSERT_EQ(usercommands::LoadUsers(db, query, s, grid, key), 2);
        ASSERT_EQ(OtherAttachments(), 0) << "after add " << i;

        const userchecks::UserInput edited{QStringLiteral("Соак"), QStringLiteral("Edited"), key + u'e',
                                           true};
        usercommands::EditUser(db, query, s, key, edited);
        ASSERT_EQ(usercommands::LoadUsers(db, query, s, grid, edited.Key), 2);
        ASSERT_EQ(OtherAttachments(), 0) << "after edit " << i;

        ASSERT_EQ(usercommands::DeleteUser(db, query, s, edited.Key), usercommands::DeleteOutcome::Deleted);
        ASSERT_EQ(usercommands::LoadUsers(db, query, s, grid, QStringLiteral("0")), 1);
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
