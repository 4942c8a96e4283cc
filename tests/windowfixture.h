#pragma once

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "modal.h"
#include "testdb.h"
#include "ansitext.h"
#include "texttable.h"
#include "usergridmodel.h"
#include "usergridview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>

// The program's windows on a fresh test database, with message boxes and dialogs answered by the
// test. Controls are found by their names, as the user sees them; the tests press them as a user would.
namespace windowtest {

using testdb::Users;

// The control named `name` in `window`; the test fails when there is none.
template <class T> T& Control(const QWidget& window, const char* name)
{
    T* control = window.findChild<T*>(QLatin1String(name));
    if (!control) {
        ADD_FAILURE() << "no " << name << " in " << window.objectName().toStdString();
        throw std::runtime_error("missing control");
    }
    return *control;
}

inline QLineEdit& Edit(const QWidget& w, const char* name)
{
    return Control<QLineEdit>(w, name);
}
inline QCheckBox& Check(const QWidget& w, const char* name)
{
    return Control<QCheckBox>(w, name);
}
inline QAbstractButton& Button(const QWidget& w, const char* name)
{
    return Control<QAbstractButton>(w, name);
}
inline QLabel& Label(const QWidget& w, const char* name)
{
    return Control<QLabel>(w, name);
}

// Sends a key press (and its release) to `target`, as the keyboard would.
inline void PressKey(QWidget& target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The text a keyboard sends with the key, for the keys that have one.
    const QString text = key == Qt::Key_Space                   ? QStringLiteral(" ")
                         : key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar(key))
                                                                : QString();
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(&target, &release);
}

// The keyboard layouts the program's keys must work on.
enum class Layout
{
    Latin,   // the US layout
    Russian, // ЙЦУКЕН alone, no Latin layout beside it: the window system reports its letters only
};
inline constexpr Layout EitherLayout[] = {Layout::Latin, Layout::Russian};

// The letter or sign that `layout` gives the physical key of `latin`, a lower-case letter or a sign of
// the US layout: ',' is 'б' under the Russian layout.
inline char16_t OnLayout(char16_t latin, Layout layout)
{
    static constexpr std::u16string_view us = u"qwertyuiop[]asdfghjkl;'zxcvbnm,.`";
    static constexpr std::u16string_view ru = u"йцукенгшщзхъфывапролджэячсмитьбюё";
    const size_t at = us.find(latin);
    return layout == Layout::Russian && at != std::u16string_view::npos ? ru[at] : latin;
}

// A key pressed with `modifiers` as the window system delivers it, through the shortcut map: `typed` is
// the letter or sign that the active layout gives the physical key.
inline void ModifiedKey(QWidget& target, Qt::KeyboardModifiers modifiers, char16_t typed)
{
    const QChar c(typed);
    const Qt::Key code = c.isLetter() ? Qt::Key(c.toUpper().unicode()) : Qt::Key(typed);
    const QChar text = modifiers.testFlag(Qt::ShiftModifier) ? c.toUpper() : c.toLower();
    QTest::sendKeyEvent(QTest::Click, &target, code, QString(text), modifiers);
}

// The physical key of `latin` (see OnLayout) pressed with `modifiers` under `layout`, as a shortcut
// test presses it on either layout: Ctrl+F under the Russian layout arrives as Ctrl+А.
//     for (const Layout layout : EitherLayout)
//         KeyOnLayout(Grid(), Qt::ControlModifier, u'f', layout);
inline void KeyOnLayout(QWidget& target, Qt::KeyboardModifiers modifiers, char16_t latin, Layout layout)
{
    ModifiedKey(target, modifiers, OnLayout(latin, layout));
}

// A key pressed with Ctrl: `key` is the letter or sign that the active layout gives the physical key.
inline void CtrlKey(QWidget& target, char16_t key)
{
    ModifiedKey(target, Qt::ControlModifier, key);
}

// Presses Escape where the keyboard is, as a user does.
inline void PressEscape(QWidget& fallback)
{
    QWidget* focus = QApplication::focusWidget();
    PressKey(focus ? *focus : fallback, Qt::Key_Escape);
}

// Runs `act` once, from the event loop the window waits in, as soon as `ready` holds.
inline void WhenReady(std::function<bool()> ready, std::function<void()> act)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, ready = std::move(ready), act = std::move(act)] {
        if (!ready())
            return;
        timer->stop();
        timer->deleteLater();
        act();
    });
    timer->start();
}

// Runs the event loop until `done` holds, `milliseconds` at most: whether it came to hold.
inline bool WaitUntil(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The program's log lines, caught while it lives.
class LogCapture
{
public:
    LogCapture() : m_previous(qInstallMessageHandler(Catch)) { Lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // Every line logged, and those of the program's own category.
    static QStringList& Lines()
    {
        static QStringList lines;
        return lines;
    }
    static QStringList& ProgramLines()
    {
        static QStringList lines;
        return lines;
    }
    static void Clear()
    {
        Lines().clear();
        ProgramLines().clear();
    }

private:
    static void Catch(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        Lines() << message;
        if (context.category && QLatin1String(context.category) == QLatin1String("lomarix"))
            ProgramLines() << message;
    }
    QtMessageHandler m_previous;
};

class WindowTest : public testdb::DatabaseTest
{
protected:
    void SetUpDatabase() override
    {
        m_refusedBefore = modal::RefusedRequests();
        m_path = MakeDatabase(testdb::Win1251);
        modal::SetMessageHandler([this](const modal::MessageRequest& r) {
            m_messages.push_back(r);
            if (m_answers.empty())
                return QMessageBox::Ok;
            const auto a = m_answers.front();
            m_answers.pop_front();
            return a;
        });
        modal::SetDialogHandler([this](QDialog& d) {
            ++m_dialogs;
            m_dialogPositions << d.pos();
            return m_dialog ? m_dialog(d) : int(QDialog::Rejected);
        });
    }
    void TearDownDatabase() override
    {
        m_form1.reset();
        modal::SetMessageHandler(nullptr);
        modal::SetDialogHandler(nullptr);
        modal::SetOpenFileHandler(nullptr);
        modal::SetSaveFileHandler(nullptr);
        modal::SetPrintHandler(nullptr);
        // Nothing modal was asked for while the window waited, where no key would have reached it.
        EXPECT_EQ(modal::RefusedRequests(), m_refusedBefore);
    }

    // The settings name the test database through a relay or listener on `port` of this machine.
    void ReachThrough(int port) { m_fileSetting = QStringLiteral("localhost/%1:%2").arg(port).arg(m_path); }

    QString IniPath() const { return m_dir.filePath(QStringLiteral("data.ini")); }
    QString KeyFile() const { return m_dir.filePath(QStringLiteral("config/secret.key")); }
    QByteArray IniContent() const
    {
        QFile f(IniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void WriteIni(const QString& password, const QByteArray& extra = "[]\r\nShowPass=1\r\nShowDisable=1\r\n")
    {
        QFile f(IniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString file = m_fileSetting.isEmpty() ? m_path : m_fileSetting;
        const QString login = m_login.isEmpty() ? testdb::AdminUser() : m_login;
        f.write(extra + "[Base]\r\nFile=" + file.toUtf8() + "\r\nLogin=" + login.toUtf8() +
                "\r\nPass=" + password.toUtf8() + "\r\n");
    }
    // Starts the program's windows on a settings folder, as the program does: the main window is
    // shown, then it connects and loads the list.
    std::unique_ptr<TForm1> Start(const QString& settingsFolder)
    {
        auto form = std::make_unique<TForm1>(settingsFolder, KeyFile());
        form->show();
        WaitForStartUp(*form);
        EXPECT_TRUE(form->Started()) << "the start-up load did not end";
        return form;
    }
    // Runs the event loop until the shown window's start-up steps have ended (two minutes at most):
    // the milliseconds that took.
    static qint64 WaitForStartUp(const TForm1& form)
    {
        QElapsedTimer waited;
        waited.start();
        while (!form.Started() && waited.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return waited.elapsed();
    }
    void Open(const QString& settingsFolder = QString())
    {
        m_form1 = Start(settingsFolder.isEmpty() ? m_dir.path() : settingsFolder);
    }
    void OpenWithUsers()
    {
        Run(m_path, Users);
        WriteIni(testdb::AdminPassword());
        Open();
    }

    TForm1& Form1() { return *m_form1; }
    QAbstractButton& Button1(const char* name) { return Button(*m_form1, name); }
    QAction& Action(const char* name) { return Control<QAction>(*m_form1, name); }
    UserGridView& Grid() { return Control<UserGridView>(*m_form1, "StringGrid1"); }
    // The grid's columns as the view shows them: a header's click, the width, the sort arrow's column.
    void ClickHeader(int column)
    {
        Grid().horizontalHeader()->sectionClicked(usercolumns::SectionOf(column));
    }
    int ColumnWidth(int column) { return Grid().columnWidth(usercolumns::SectionOf(column)); }
    int SortArrowColumn() { return usercolumns::GridOf(Grid().horizontalHeader()->sortIndicatorSection()); }
    QString Panel(int i) { return m_form1->StatusPanel(i)->text(); }
    QStringList Column(int column)
    {
        QStringList cells;
        for (int r = 1; r < m_form1->Users.RowCount(); ++r)
            cells << m_form1->Users.Cell(column, r);
        return cells;
    }
    QString CurrentKey() { return m_form1->Users.Cell(UserGrid::Key, m_form1->Users.CurrentRow()); }
    // Selects a user in the view, as a click would.
    void Select(const QString& key)
    {
        const int row = Column(UserGrid::Key).indexOf(key);
        ASSERT_GE(row, 0) << key.toStdString();
        Grid().setCurrentIndex(Grid().ViewIndex(row + 1));
        ASSERT_EQ(CurrentKey(), key);
    }
    bool CommandsEnabled(bool add, bool editDelete)
    {
        return Button1("SpeedButton1").isEnabled() == add && Action("N1").isEnabled() == add &&
               Button1("SpeedButton2").isEnabled() == editDelete && Action("N2").isEnabled() == editDelete &&
               Button1("SpeedButton3").isEnabled() == editDelete && Action("N3").isEnabled() == editDelete &&
               Button1("SpeedButton4").isEnabled();
    }
    // Answers the user dialog: fills it and presses Save (or Cancel). When the server refuses what was
    // saved, the program opens the dialog again with it: that showing is noted in m_reopened and
    // cancelled.
    std::function<int(QDialog&)> UserDialog(QString shortName, QString fullName, QString password,
                                            bool disabled, bool save = true)
    {
        auto calls = std::make_shared<int>(0);
        return [=, this](QDialog& d) {
            if ((*calls)++ > 0) {
                m_reopened.push_back({d.windowTitle(),
                                      {Edit(d, "Edit1").text(), Edit(d, "Edit2").text(),
                                       Edit(d, "Edit3").text(), Check(d, "CheckBox1").isChecked()},
                                      m_form1->Tag});
                Button(d, "BitBtn2").click();
                return d.result();
            }
            Edit(d, "Edit1").setText(shortName);
            Edit(d, "Edit2").setText(fullName);
            Edit(d, "Edit3").setText(password);
            Check(d, "CheckBox1").setChecked(disabled);
            Button(d, save ? "BitBtn1" : "BitBtn2").click();
            return d.result();
        };
    }
    // Answers the settings dialog: applies `edit` to it, then presses Save.
    static std::function<int(QDialog&)> SaveSettingsDialog(std::function<void(QDialog&)> edit = {})
    {
        return [edit](QDialog& d) {
            if (edit)
                edit(d);
            Button(d, "BitBtn2").click();
            return d.result();
        };
    }
    QList<QByteArray> Stored(const QString& select) { return testdb::IsqlColumn(m_path, select); }
    QList<QByteArray> Keys() { return testdb::StoredKeys(m_path); }
    // Answers the settings dialog with OK, as it stands.
    void ConfirmSettings()
    {
        m_dialog = SaveSettingsDialog();
        Button1("SpeedButton4").click();
    }
    bool AnyMessageContains(const char* text) const
    {
        for (const auto& m : m_messages)
            if (m.Text.contains(QLatin1String(text)))
                return true;
        return false;
    }
    // Ctrl+F, then the text typed into the find bar.
    void ShowFindBarAndType(const QString& text)
    {
        m_form1->findChild<QAction*>(QStringLiteral("FindAction"))->trigger();
        Edit(*m_form1, "FindEdit").setText(text);
    }
    // A key pressed in the grid.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { PressKey(Grid(), key, modifiers); }

    QTemporaryDir m_dir;
    QString m_path;
    QString m_fileSetting; // the database name the settings give, when not m_path
    QString m_login;       // the login the settings give, when not the administrator
    std::unique_ptr<TForm1> m_form1;
    std::vector<modal::MessageRequest> m_messages;
    std::deque<QMessageBox::StandardButton> m_answers;
    std::function<int(QDialog&)> m_dialog;
    int m_dialogs = 0;
    QList<QPoint> m_dialogPositions;
    struct Reopened
    {
        QString title;
        UserInput shown;
        userchecks::Mode mode;
    };
    std::vector<Reopened> m_reopened;
    int m_refusedBefore = 0;
};

} // namespace windowtest
