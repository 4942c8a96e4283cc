// Windows only, against the real server: a database in a folder with a Cyrillic name is attached, the
// name reaching the server as the file system's (the client found as the program finds it). Needs the
// test server's login and folder (LOMARIX_TEST_FB_USER, LOMARIX_TEST_FB_PASSWORD, LOMARIX_TEST_DIR, a
// folder of the server's machine); without them the test is skipped, and under CI=true it fails.
#include "connection.h"
#include "errors.h"
#include "fbclientloader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <ibase.h>
#include <windows.h>

namespace {

using CreateDatabase = decltype(&::isc_create_database);
using DropDatabase = decltype(&::isc_drop_database);

template <typename F> F Function(const std::wstring& library, const char* name)
{
    HMODULE module = ::GetModuleHandleW(library.c_str());
    return module ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)))
                  : nullptr;
}

QByteArray Dpb(const QByteArray& user, const QByteArray& password)
{
    QByteArray dpb(1, char(isc_dpb_version1));
    for (const auto& [item, value] : {std::pair{isc_dpb_user_name, user}, {isc_dpb_password, password}}) {
        dpb.append(char(item));
        dpb.append(char(value.size()));
        dpb.append(value);
    }
    dpb.append(char(isc_dpb_utf8_filename));
    dpb.append(char(0));
    return dpb;
}

TEST(ClientOnTheServer, ADatabaseInACyrillicFolderIsAttached)
{
    const QString user = qEnvironmentVariable("LOMARIX_TEST_FB_USER");
    const QString password = qEnvironmentVariable("LOMARIX_TEST_FB_PASSWORD");
    const QString serverFolder = qEnvironmentVariable("LOMARIX_TEST_DIR");
    if (user.isEmpty() || password.isEmpty() || serverFolder.isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "no test server";
        GTEST_SKIP() << "no test server";
    }
    // The server's folder as this machine sees it: Wine's Z: drive is the root of the server's.
    const QString folder =
        serverFolder + QStringLiteral("/Тест базы ") + QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString local = QStringLiteral("Z:") + folder;
    ASSERT_TRUE(QDir().mkpath(local)) << local.toStdString();
    QFile::setPermissions(local, QFile::Permissions(0x7777)); // the server makes the file
    const QString file = folder + QStringLiteral("/Пользователи.fdb");
    const QString name = QStringLiteral("localhost:") + file;

    const std::wstring library = fbclient::LoadedPath();
    const auto create = Function<CreateDatabase>(library, "isc_create_database");
    const auto drop = Function<DropDatabase>(library, "isc_drop_database");
    ASSERT_TRUE(create && drop);
    const QByteArray bytes = name.toUtf8();
    const QByteArray dpb = Dpb(user.toUtf8(), password.toUtf8());
    ISC_STATUS_ARRAY status = {};
    isc_db_handle made = 0;
    create(status, short(bytes.size()), bytes.constData(), &made, short(dpb.size()), dpb.constData(), 0);
    ASSERT_FALSE(status[0] == 1 && status[1]) << "isc_create_database: " << status[1];
    isc_detach_database(status, &made);

    {
        Database db;
        Transaction transaction(db);
        ASSERT_NO_THROW(OpenConnection(db, name, user, password));
        Query query(db);
        query.SetSQL(QStringLiteral("select MON$DATABASE_NAME from MON$DATABASE"));
        query.Open();
        ASSERT_FALSE(query.Eof());
        // The server names the file as it opened it: the folder's name as the file system's UTF-8.
        EXPECT_EQ(query.AsBytes(0).toByteArray().trimmed(), file.toUtf8());
        query.Close();
        db.Disconnect();
    }

    isc_db_handle attached = 0;
    isc_attach_database(status, short(bytes.size()), bytes.constData(), &attached, short(dpb.size()),
                        dpb.constData());
    ASSERT_FALSE(status[0] == 1 && status[1]) << "isc_attach_database: " << status[1];
    drop(status, &attached);
    EXPECT_FALSE(status[0] == 1 && status[1]) << "isc_drop_database: " << status[1];
    QDir(local).removeRecursively();
}

} // namespace
