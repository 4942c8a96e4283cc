// Windows only, the main window on the offscreen platform: without a client library the window says
// what was looked for and where, the settings dialog still opens and nothing is written; the end of the
// session and taskkill's WM_CLOSE close the window through its close path, the settings saved, with
// a dialog or a wait open too. A stand-in client (tests/standins) makes the wait: its attach of a
// name with "silent" in it answers only after three seconds.
#include "Unit1.h"
#include "fbclientloader.h"
#include "modal.h"
#include "sessionwindow.h"
#include "texttable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <windows.h>

namespace {

QString TestFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return QFileInfo(QString::fromWCharArray(path, static_cast<int>(n))).absolutePath();
}

bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        modal::SetMessageHandler([this](const modal::MessageRequest& r) {
            m_messages << r.Text;
            return QMessageBox::Ok;
        });
        modal::SetDialogHandler([this](QDialog& d) {
            ++m_dialogs;
            return m_dialog ? m_dialog(d) : int(QDialog::Rejected);
        });
    }
    void TearDown() override
    {
        m_form1.reset();
        modal::SetMessageHandler(nullptr);
        modal::SetDialogHandler(nullptr);
    }

    QString IniPath() const { return m_dir.filePath(QStringLiteral("data.ini")); }
    QByteArray IniContent() const
    {
        QFile f(IniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void WriteIni(const QString& database)
    {
        QFile f(IniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Base]\r\nFile=" + database.toUtf8() + "\r\nLogin=SYSDBA\r\nPass=x\r\n");
    }
    QStringList Files() const
    {
        QStringList files;
        for (QDirIterator it(m_dir.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            files << it.next();
        files.sort();
        return files;
    }
    // The main window started on the test's folder; `wait` false: until its start-up has ended.
    void Start(bool wait = true)
    {
        m_form1 = std::make_unique<TForm1>(m_dir.path(), m_dir.filePath(QStringLiteral("config/secret.key")));
        m_form1->show();
        if (wait) {
            ASSERT_TRUE(WaitUntil([this] { return m_form1->Started(); }, 30000));
        }
    }
    static HWND SessionWindow() { return static_cast<HWND>(termination::SessionWindow()); }
    void PressSettings()
    {
        for (QAbstractButton* b : m_form1->findChildren<QAbstractButton*>())
            if (b->objectName() == QLatin1String("SpeedButton4"))
                b->click();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TForm1> m_form1;
    QStringList m_messages;
    int m_dialogs = 0;
    std::function<int(QDialog&)> m_dialog;
};

const std::wstring& MissingClient()
{
    static const std::wstring path =
        QDir::toNativeSeparators(TestFolder() + QStringLiteral("/no-such/fbclient.dll")).toStdWString();
    return path;
}

// Without a client the start-up's connection fails as any does: the status panel says so, and its
// tooltip names the library and the place looked in; the settings dialog opens, and its test says the
// same; neither data.ini nor anything beside it is written.
TEST_F(SessionTest, WithoutAClientTheWindowSaysWhereItLookedAndWritesNothing)
{
    fbclient::UseSearchOrder({MissingClient()});
    WriteIni(QStringLiteral("C:/base.fdb"));
    const QByteArray before = IniContent();
    const QStringList files = Files();
    Start();
    const QString why = m_form1->StatusPanel(1)->toolTip();
    EXPECT_EQ(m_form1->StatusPanel(1)->text(), texts::Text(texts::NoConnection));
    EXPECT_TRUE(why.contains(QStringLiteral("Не удалось загрузить клиентскую библиотеку Firebird")))
        << why.toStdString();
    EXPECT_TRUE(why.contains(QString::fromStdWString(MissingClient()))) << why.toStdString();
    QString tested;
    m_dialog = [&tested](QDialog& d) {
        if (auto* test = d.findChild<QAbstractButton*>(QStringLiteral("SpeedButton2")))
            test->click();
        if (auto* result = d.findChild<QLabel*>(QStringLiteral("Label4")))
            tested = result->toolTip();
        return int(QDialog::Rejected);
    };
    PressSettings();
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_TRUE(tested.contains(QString::fromStdWString(MissingClient()))) << tested.toStdString();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();
    EXPECT_EQ(IniContent(), before);
    EXPECT_EQ(Files(), files);
}

// The end of the session is answered only once the window has closed as its close button closes it
// (the settings saved); taskkill's WM_CLOSE closes it the same way, a dialog open or not.
TEST_F(SessionTest, TheEndOfTheSessionAndTaskkillCloseTheWindowWithTheSettingsSaved)
{
    fbclient::UseSearchOrder({MissingClient()});
    const struct
    {
        const char* name;
        bool endSession; // else a posted WM_CLOSE
        bool dialogOpen;
    } cases[] = {
        {"taskkill", false, false},
        {"taskkill, the settings dialog open", false, true},
        {"the end of the session", true, false},
    };
    for (const auto& c : cases) {
        WriteIni(QStringLiteral("C:/base.fdb"));
        Start();
        ASSERT_NE(SessionWindow(), nullptr) << "no window could be made (under Wine: no display)";
        m_form1->move(123, 45);
        if (c.endSession) {
            EXPECT_EQ(::SendMessageW(SessionWindow(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE)
                << c.name;
            EXPECT_TRUE(m_form1->isVisible()) << c.name << ": closed before the session was over";
            ::SendMessageW(SessionWindow(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
            EXPECT_FALSE(m_form1->isVisible()) << c.name << ": answered before the window closed";
        } else if (c.dialogOpen) {
            bool rejected = false;
            m_dialog = [&](QDialog& d) {
                ::PostMessageW(SessionWindow(), WM_CLOSE, 0, 0);
                EXPECT_TRUE(WaitUntil([&] { return !d.isVisible(); }, 5000)) << c.name;
                rejected = d.result() == QDialog::Rejected;
                return d.result();
            };
            PressSettings();
            m_dialog = nullptr;
            EXPECT_TRUE(rejected) << c.name;
        } else {
            ::PostMessageW(SessionWindow(), WM_CLOSE, 0, 0);
        }
        EXPECT_TRUE(WaitUntil([this] { return !m_form1->isVisible(); }, 5000)) << c.name;
        EXPECT_TRUE(IniContent().contains("Left=123\r\nTop=45\r\n"))
            << c.name << ": " << IniContent().toStdString();
        m_form1.reset();
    }
}

// With the window waiting for a server that does not answer, the end of the session is answered with
// the settings saved (the system may end the program then); the wait, given up, unwinds after that and
// the window closes.
TEST_F(SessionTest, TheEndOfTheSessionGivesAWaitUp)
{
    const std::wstring standIn =
        QDir::toNativeSeparators(TestFolder() + QStringLiteral("/standins/client/fbclient.dll"))
            .toStdWString();
    fbclient::UseSearchOrder({standIn});
    if (fbclient::LoadedPath() != standIn)
        GTEST_SKIP() << "another client library is loaded";
    WriteIni(QStringLiteral("C:/silent/base.fdb"));
    Start(); // (its connection answers after three seconds)
    ASSERT_NE(SessionWindow(), nullptr) << "no window could be made (under Wine: no display)";
    m_form1->move(123, 45);
    bool waited = false;
    auto* poll = new QTimer(m_form1.get());
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        if (!m_form1->Busy())
            return;
        poll->stop();
        waited = true;
        ::SendMessageW(SessionWindow(), WM_QUERYENDSESSION, 0, 0);
        QFile::remove(IniPath());
        ::SendMessageW(SessionWindow(), WM_ENDSESSION, TRUE, 0);
        EXPECT_TRUE(IniContent().contains("Left=123\r\nTop=45\r\n")) << IniContent().toStdString();
    });
    poll->start(10);
    // F5 reads the list again: a connection, and its wait.
    auto* grid = m_form1->findChild<QWidget*>(QStringLiteral("StringGrid1"));
    ASSERT_NE(grid, nullptr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(grid, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(grid, &release);
    EXPECT_TRUE(WaitUntil([&] { return !m_form1->isVisible(); }, 10000));
    EXPECT_TRUE(waited);
    EXPECT_TRUE(IniContent().contains("Left=123\r\nTop=45\r\n")) << IniContent().toStdString();
}

} // namespace
