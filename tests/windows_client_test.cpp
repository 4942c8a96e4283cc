// Windows only: how the program finds the Firebird client library, what it says when there is none or
// only one it cannot use, and the form a database's name reaches the client in. Stand-in libraries
// (tests/standins) take the installed client's place: a client whose attach answers with what it got,
// one older than Firebird 2.5, a library that is no client, and a 32-bit one.
#include "clientlibrary.h"
#include "connection.h"
#include "errors.h"
#include "fbclientloader.h"
#include "texttable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <windows.h>

namespace {

QString TestFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return QFileInfo(QString::fromWCharArray(path, static_cast<int>(n))).absolutePath();
}

// The stand-in of that kind: client, old (gds32.dll), empty, x86.
QString StandIn(const char* kind)
{
    const QString folder = TestFolder() + QStringLiteral("/standins/") + QLatin1String(kind);
    const QString old = folder + QStringLiteral("/gds32.dll");
    return QFile::exists(old) ? old : folder + QStringLiteral("/fbclient.dll");
}

std::wstring Native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// A folder laid out as a test case wants: each file copied from a stand-in.
class Layout
{
public:
    void Put(const QString& relative, const char* kind)
    {
        const QString target = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(StandIn(kind), target)) << relative.toStdString() << " from " << kind;
    }
    std::wstring Path(const QString& relative) const { return Native(m_dir.filePath(relative)); }

private:
    QTemporaryDir m_dir;
};

// The order looked in: the program's folder (fbclient.dll, then gds32.dll), each installed Firebird's
// root and bin\, then the system's search path.
TEST(ClientLibrary, IsLookedForInTheOrderGiven)
{
    const std::vector<std::wstring> order =
        fbclient::SearchOrder(L"C:\\Prog", {L"C:\\Firebird_3_0\\", L"D:\\Firebird_2_5"});
    const std::vector<std::wstring> expected = {
        L"C:\\Prog\\fbclient.dll",
        L"C:\\Prog\\gds32.dll",
        L"C:\\Firebird_3_0\\fbclient.dll",
        L"C:\\Firebird_3_0\\bin\\fbclient.dll",
        L"D:\\Firebird_2_5\\fbclient.dll",
        L"D:\\Firebird_2_5\\bin\\fbclient.dll",
        L"fbclient.dll",
        L"gds32.dll",
    };
    EXPECT_EQ(order, expected);
}

// The installed Firebirds are the registry's: its DefaultInstance in the 64-bit view, then the 32-bit
// one (WOW6432Node), each once.
TEST(ClientLibrary, TheInstalledFirebirdsAreTheRegistrys)
{
    const wchar_t* key = L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances";
    const struct
    {
        REGSAM view;
        const wchar_t* folder;
    } views[] = {{KEY_WOW64_64KEY, L"C:\\Program Files\\Firebird\\Firebird_3_0\\"},
                 {KEY_WOW64_32KEY, L"C:\\Program Files (x86)\\Firebird\\Firebird_2_5\\"}};
    std::vector<std::pair<HKEY, bool>> made; // and whether it was made here
    for (const auto& v : views) {
        HKEY handle = nullptr;
        DWORD disposition = 0;
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE | v.view, nullptr,
                              &handle, &disposition) != ERROR_SUCCESS)
            GTEST_SKIP() << "the machine's registry cannot be written here"; // (not as an administrator)
        made.push_back({handle, disposition == REG_CREATED_NEW_KEY});
        if (::RegQueryValueExW(handle, L"DefaultInstance", nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS) {
            for (const auto& m : made)
                ::RegCloseKey(m.first);
            GTEST_SKIP() << "a Firebird is installed here: its registry entry is left alone";
        }
        ::RegSetValueExW(handle, L"DefaultInstance", 0, REG_SZ, reinterpret_cast<const BYTE*>(v.folder),
                         DWORD((wcslen(v.folder) + 1) * sizeof(wchar_t)));
    }
    const std::vector<std::wstring> folders = fbclient::InstalledFirebirdFolders();
    for (size_t i = 0; i < made.size(); ++i) {
        ::RegDeleteValueW(made[i].first, L"DefaultInstance");
        ::RegCloseKey(made[i].first);
        if (made[i].second)
            ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key, views[i].view, 0);
    }
    EXPECT_EQ(folders, (std::vector<std::wstring>{views[0].folder, views[1].folder}));
    const std::vector<std::wstring> order = fbclient::SearchOrder(L"C:\\Prog", folders);
    EXPECT_EQ(order[2], L"C:\\Program Files\\Firebird\\Firebird_3_0\\fbclient.dll");
    EXPECT_EQ(order[5], L"C:\\Program Files (x86)\\Firebird\\Firebird_2_5\\bin\\fbclient.dll");
}

// The first usable library of the order is the one loaded; each place passed over says why.
TEST(ClientLibrary, TheFirstUsableOneIsLoadedAndThePlacesPassedOverSayWhy)
{
    const struct
    {
        const char* name;
        const char* firebird;                                   // the installed Firebird's folder
        std::vector<std::pair<const char*, const char*>> files; // where, which stand-in
        const char* loaded;                                     // nullptr: none
        std::vector<const char*> why;                           // a word of each place's line
    } cases[] = {
        {"both in the program's folder",
         "fb3",
         {{"prog/fbclient.dll", "client"}, {"prog/gds32.dll", "client"}},
         "prog/fbclient.dll",
         {}},
        {"only gds32.dll there", "fb3", {{"prog/gds32.dll", "client"}}, "prog/gds32.dll", {"файла нет"}},
        {"a library that is no client, then the installed one",
         "fb3",
         {{"prog/fbclient.dll", "empty"}, {"fb3/fbclient.dll", "client"}},
         "fb3/fbclient.dll",
         {"не клиентская", "файла нет"}},
        {"Firebird 2.5's bin folder",
         "fb25",
         {{"fb25/bin/fbclient.dll", "client"}},
         "fb25/bin/fbclient.dll",
         {"файла нет", "файла нет", "файла нет"}},
        {"nothing anywhere", "fb3", {}, nullptr, {"файла нет", "файла нет", "файла нет", "файла нет"}},
    };
    for (const auto& c : cases) {
        Layout layout;
        for (const auto& [where, kind] : c.files)
            layout.Put(QString::fromLatin1(where), kind);
        std::vector<std::wstring> order = fbclient::SearchOrder(
            layout.Path(QStringLiteral("prog")), {layout.Path(QString::fromLatin1(c.firebird))});
        order.resize(order.size() - 2); // the system's search path is the machine's, not the test's
        const fbclient::Loaded loaded = fbclient::LoadFirst(order);
        if (c.loaded) {
            EXPECT_NE(loaded.Module, nullptr) << c.name << ": " << loaded.Tried.join(u'\n').toStdString();
            EXPECT_EQ(loaded.Path, layout.Path(QString::fromLatin1(c.loaded))) << c.name;
        } else {
            EXPECT_EQ(loaded.Module, nullptr) << c.name;
        }
        ASSERT_EQ(loaded.Tried.size(), qsizetype(c.why.size()))
            << c.name << ": " << loaded.Tried.join(u'\n').toStdString();
        for (size_t i = 0; i < c.why.size(); ++i) {
            EXPECT_TRUE(loaded.Tried[qsizetype(i)].startsWith(
                QDir::toNativeSeparators(QString::fromStdWString(order[i]))))
                << c.name << ": " << loaded.Tried[qsizetype(i)].toStdString();
            EXPECT_TRUE(loaded.Tried[qsizetype(i)].contains(QString::fromUtf8(c.why[i])))
                << c.name << ": " << loaded.Tried[qsizetype(i)].toStdString();
        }
    }
}

// A 32-bit library in the program's folder is passed over as such.
TEST(ClientLibrary, AThirtyTwoBitOneIsPassedOverAsSuch)
{
    if (!QFile::exists(StandIn("x86")))
        GTEST_SKIP() << "no 32-bit stand-in was built (no i386 PE linker script)";
    Layout layout;
    layout.Put(QStringLiteral("prog/fbclient.dll"), "x86");
    const fbclient::Loaded loaded = fbclient::LoadFirst({layout.Path(QStringLiteral("prog/fbclient.dll"))});
    EXPECT_EQ(loaded.Module, nullptr);
    ASSERT_EQ(loaded.Tried.size(), 1);
    EXPECT_TRUE(loaded.Tried[0].contains(QStringLiteral("32-разрядная"))) << loaded.Tried[0].toStdString();
}

// With no client to be had, the connection fails as any connection does, with a Russian text that
// names every place looked at and what was there; once one is found, a Cyrillic folder in the
// database's name reaches it as UTF-8, and the attach says so.
TEST(ClientLibrary, MissingItIsTheConnectionsFailureThenTheNameReachesItAsUtf8)
{
    Layout layout;
    if (QFile::exists(StandIn("x86")))
        layout.Put(QStringLiteral("prog/gds32.dll"), "x86");
    const std::vector<std::wstring> missing = {layout.Path(QStringLiteral("prog/fbclient.dll")),
                                               layout.Path(QStringLiteral("prog/gds32.dll"))};
    fbclient::UseSearchOrder(missing);
    Database db;
    try {
        OpenConnection(db, QStringLiteral("C:/base.fdb"), QStringLiteral("SYSDBA"), QStringLiteral("x"));
        ADD_FAILURE() << "connected without a client library";
    } catch (const DatabaseError& e) {
        const QString text = e.Message();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Не удалось загрузить клиентскую библиотеку Firebird")))
            << text.toStdString();
        for (const std::wstring& place : missing)
            EXPECT_TRUE(text.contains(QString::fromStdWString(place))) << text.toStdString();
        EXPECT_STREQ(e.Call(), "Database::Connect: LoadLibraryW");
        EXPECT_FALSE(db.Connected());
    }

    layout.Put(QStringLiteral("prog/fbclient.dll"), "client");
    fbclient::UseSearchOrder(missing);
    const QString name = QStringLiteral("C:/Тест/Базы/x.fdb");
    try {
        OpenConnection(db, name, QStringLiteral("SYSDBA"), QStringLiteral("x"));
        ADD_FAILURE() << "the stand-in attached";
    } catch (const DatabaseError& e) {
        const QString text = e.Message();
        EXPECT_TRUE(text.contains(QString::fromStdWString(missing[0]))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("name=") + QString::fromLatin1(name.toUtf8().toHex())))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("utf8=1"))) << text.toStdString();
    }
    EXPECT_EQ(fbclient::LoadedPath(), missing[0]);
}

// A client older than Firebird 2.5 takes the name in the system's ANSI code page, and a name that code
// page cannot hold is refused before it reaches the client.
TEST(ClientLibrary, AnOlderClientTakesTheNameInTheAnsiCodePage)
{
    const bool cyrillic = ::GetACP() == 1251;
    const struct
    {
        const char* name;
        QString file;
        std::optional<QByteArray> bytes; // nothing: refused
    } cases[] = {
        {"Latin", QStringLiteral("C:/db/x.fdb"), QByteArray("C:/db/x.fdb")},
        {"Cyrillic", QStringLiteral("C:/Тест/x.fdb"),
         cyrillic ? std::optional<QByteArray>(QByteArray("C:/\xd2\xe5\xf1\xf2/x.fdb")) : std::nullopt},
        {"Chinese", QStringLiteral("C:/数据/x.fdb"), std::nullopt},
    };
    for (const auto& c : cases) {
        try {
            const QByteArray bytes = fbclient::InAnsiCodePage(c.file, L"C:\\Prog\\gds32.dll");
            ASSERT_TRUE(c.bytes) << c.name << " taken: " << bytes.toHex().toStdString();
            EXPECT_EQ(bytes, *c.bytes) << c.name;
        } catch (const DatabaseError& e) {
            EXPECT_FALSE(c.bytes) << c.name << ": " << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("кодовой странице")))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("gds32.dll"))) << e.Message().toStdString();
        }
    }
}

} // namespace
