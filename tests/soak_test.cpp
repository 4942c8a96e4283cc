#include "operators.h"
#include "settings.h"
#include "testdb.h"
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
        const QString id = QStringLiteral("soak-%1").arg(i);
        OpenConnection(db, s.DatabaseFile, s.Login, s.Password);
        operators::Insert(query, id, QStringLiteral("Соак"), QStringLiteral("Soak user"), 1);
        ASSERT_EQ(userlist::LoadUsers(db, query, s, grid, id), 2);
        ASSERT_EQ(OtherAttachments(), 0) << "after add " << i;

        OpenConnection(db, s.DatabaseFile, s.Login, s.Password);
        operators::Update(query, id, id + u'e', QStringLiteral("Соак"), QStringLiteral("Edited"), 0);
        ASSERT_EQ(userlist::LoadUsers(db, query, s, grid, id + u'e'), 2);
        ASSERT_EQ(OtherAttachments(), 0) << "after edit " << i;

        OpenConnection(db, s.DatabaseFile, s.Login, s.Password);
        ASSERT_FALSE(operators::RelayRefers(query, id + u'e'));
        query.Close();
        ASSERT_FALSE(operators::StoreWindowRefers(query, id + u'e'));
        query.Close();
        operators::Delete(query, id + u'e');
        ASSERT_EQ(userlist::LoadUsers(db, query, s, grid, QStringLiteral("0")), 1);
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
