#include "newoffice.h"
#include "passwordgen.h"
#include "tcpproxy.h"
#include "windowfixture.h"

#include <QClipboard>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTableView>

#include <atomic>
#include <chrono>
#include <thread>

// Never the wrong user: a password stays with the records that name it, a selection means what it
// shows, a retry never undoes another administrator's change, one database's users at a time, and no
// key thrown away after a command, nor any typed while it waits.
namespace {

using namespace windowtest;

class RightUserTest : public WindowTest
{
protected:
    // A click on a user's row, with the modifiers given, as the mouse sends it.
    void ClickRow(const QString& key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const int row = Column(UserGrid::Key).indexOf(key) + 1;
        ASSERT_GT(row, 0) << key.toStdString();
        const QPoint at = Grid().visualRect(Grid().ViewIndex(row)).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, at, Grid().viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, modifiers);
            QApplication::sendEvent(Grid().viewport(), &click);
        }
    }
    QStringList SelectedKeys()
    {
        QStringList keys;
        for (int row : Grid().SelectedRows())
            keys << Form1().Users.Cell(UserGrid::Key, row);
        return keys;
    }
    QList<QByteArray> Valid()
    {
        return Stored(QStringLiteral("select ID || ':' || ISVALID from OPERATOR order by ID"));
    }
    // The keys of the users shown, in the view's order.
    QStringList ShownKeys()
    {
        QStringList keys;
        for (int row : Grid().ShownRows())
            keys << Form1().Users.Cell(UserGrid::Key, row);
        return keys;
    }
    // The next command's commit waits until `type` has typed its keys from the window's event loop,
    // surely while the window waits; then `atCommit` runs, on the command's thread (10 s at most).
    void TypeAtTheCommit(std::function<void()> type, std::function<void()> atCommit = {})
    {
        struct Latch
        {
            std::atomic<bool> reached{false};
            std::atomic<bool> typed{false};
        };
        auto latch = std::make_shared<Latch>();
        Form1().SetBeforeCommit([latch, atCommit] {
            if (latch->reached.exchange(true))
                return; // a later command's commit
            for (int i = 0; i < 2000 && !latch->typed; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (atCommit)
                atCommit();
        });
        WhenReady([latch] { return latch->reached.load(); },
                  [latch, type] {
                      type();
                      latch->typed = true;
                  });
    }
    // Counts the presses of Down and D that reach a control of the program while armed.
    class KeyCounter : public QObject
    {
    public:
        KeyCounter() { qApp->installEventFilter(this); }
        bool Armed = false;
        int Presses = 0;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (Armed && event->type() == QEvent::KeyPress && watched->isWidgetType()) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                Presses += key == Qt::Key_Down || key == Qt::Key_D;
            }
            return false;
        }
    };
};

// The password of a user that RELAY names, edited: the question says how many records would stay
// behind and starts on Нет; Нет changes nothing and the dialog is back; Да keeps the user, disabled,
// with its records, and adds a new one. A new user given a password a record still names is refused.
TEST_F(RightUserTest, APasswordStaysWithTheRecordsThatNameIt)
{
    OpenWithUsers();
    const QList<QByteArray> before = testdb::StoredUsers(m_path);
    Select(QStringLiteral("11"));
    m_answers = {QMessageBox::No};
    m_dialog =
        UserDialog(QStringLiteral("Петров"), QStringLiteral("Петров Пётр"), QStringLiteral("1111"), false);
    Key(Qt::Key_Return);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(m_messages[0].Text.startsWith(
        QStringLiteral("Пароль этого пользователя указан в его записях: в RELAY — 1, в STORE_WINDOW — 0.")))
        << m_messages[0].Text.toStdString();
    EXPECT_EQ(m_messages[0].DefaultButton, QMessageBox::No);
    ASSERT_EQ(m_reopened.size(), 1u);
    EXPECT_EQ(m_reopened[0].shown.Key, QStringLiteral("1111"));
    EXPECT_EQ(testdb::StoredUsers(m_path), before);

    m_messages.clear();
    m_answers = {QMessageBox::Yes};
    m_dialog =
        UserDialog(QStringLiteral("Петров"), QStringLiteral("Петров Пётр"), QStringLiteral("1111"), false);
    Select(QStringLiteral("11"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Stored(QStringLiteral("select ID || ':' || ISVALID from OPERATOR where ID starting with '11' "
                                    "order by ID")),
              (QList<QByteArray>{"11:0", "1111:1"}));
    EXPECT_EQ(Stored(QStringLiteral("select OPERATORID from RELAY")), QList<QByteArray>{"11"});
    EXPECT_EQ(CurrentKey(), QStringLiteral("1111"));
    EXPECT_EQ(Panel(1), texts::Format(texts::UserReplaced, QStringLiteral("Петров")));

    Run(m_path, QStringLiteral("insert into RELAY values (5, 'orphan');"));
    m_messages.clear();
    m_reopened.clear();
    m_dialog = UserDialog(QStringLiteral("New"), QStringLiteral("New user"), QStringLiteral("orphan"), false);
    Button1("SpeedButton1").click();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(m_messages[0].Text.contains(QStringLiteral("Этот пароль уже указан в записях другого")))
        << m_messages[0].Text.toStdString();
    EXPECT_EQ(m_reopened.size(), 1u);
    EXPECT_TRUE(Stored(QStringLiteral("select ID from OPERATOR where ID = 'orphan'")).isEmpty());
}

// Qt's extended selection as users know it; every command acts on exactly the rows shown selected,
// and on nobody when none is.
TEST_F(RightUserTest, ASelectionMeansWhatItShows)
{
    Run(m_path, Users);
    WriteIni(testdb::AdminPassword(), "[]\r\nShowPass=1\r\nShowDisable=0\r\n");
    Open();
    ClickRow(QStringLiteral("11"));
    ClickRow(QStringLiteral("33"), Qt::ControlModifier);
    ClickRow(QStringLiteral("55"), Qt::ControlModifier);
    EXPECT_EQ(SelectedKeys(), (QStringList{"11", "33", "55"}));
    CtrlKey(Grid(), u'd');
    EXPECT_EQ(Valid(), (QList<QByteArray>{"11:0", "22:1", "33:0", "44:0", "55:0"}));
    // What was done is said, and who was so already.
    EXPECT_EQ(Panel(1), QStringLiteral("Отключено: 3 пользователя."));

    // A Ctrl+click takes the one selected user out: nobody is selected, and nothing acts.
    ClickRow(QStringLiteral("22"));
    ClickRow(QStringLiteral("22"), Qt::ControlModifier);
    EXPECT_TRUE(SelectedKeys().isEmpty());
    const int dialogs = m_dialogs;
    CtrlKey(Grid(), u'd');
    Key(Qt::Key_Return);
    Key(Qt::Key_Delete);
    EXPECT_EQ(m_dialogs, dialogs);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(Panel(1), texts::Text(texts::NothingSelected));
    EXPECT_EQ(Valid(), (QList<QByteArray>{"11:0", "22:1", "33:0", "44:0", "55:0"}));

    // Ctrl+Down moves the focus alone, Ctrl+Space takes the user in, Shift+Down extends.
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(CurrentKey(), QStringLiteral("33"));
    EXPECT_TRUE(SelectedKeys().isEmpty());
    Key(Qt::Key_Space, Qt::ControlModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(SelectedKeys(), (QStringList{"33", "44"}));
    KeyOnLayout(Grid(), Qt::ControlModifier, u'e', Layout::Russian);
    EXPECT_EQ(Valid(), (QList<QByteArray>{"11:0", "22:1", "33:1", "44:1", "55:0"}));
    EXPECT_EQ(Panel(1), QStringLiteral("Включено: 2 пользователя."));
    ClickRow(QStringLiteral("11"));
    ClickRow(QStringLiteral("22"), Qt::ControlModifier);
    CtrlKey(Grid(), u'd');
    EXPECT_EQ(Panel(1), QStringLiteral("Отключено: 1 пользователь. Уже были отключены: Петров."));
}

// Another administrator disabled the user and renamed it while this one edited its full name: the
// retry starts from the row as it now is (still disabled), keeps the name typed here, and lets the
// administrator take the other's name instead; a second Сохранить never undoes the other change.
TEST_F(RightUserTest, ARetryStartsFromTheRowAsItNowIs)
{
    Run(m_path, Users);
    WriteIni(testdb::AdminPassword(), "[]\r\nShowPass=1\r\nShowDisable=0\r\n");
    Open();
    Select(QStringLiteral("55"));
    // Another administrator's value, longer than the dialog is wide: offered whole.
    const QString theirs = QStringLiteral("Theirs, a full name that takes two lines");
    Run(m_path,
        QStringLiteral("update OPERATOR set ISVALID = 0, FULLNAME = '%1' where ID = '55';").arg(theirs));
    int showings = 0;
    QStringList offered;
    bool disabledShown = false;
    QString title;
    bool wholeShown = false;
    m_dialog = [&](QDialog& d) {
        if (showings++ == 0) {
            Edit(d, "Edit2").setText(QStringLiteral("Mine"));
        } else {
            disabledShown = Check(d, "CheckBox1").isChecked();
            title = d.windowTitle();
            auto& take = Button(d, "TakeFullName");
            // Wrapped to the button's width, the text and a frame round it fit in the button.
            const QRect wrapped = take.fontMetrics().boundingRect(QRect(0, 0, take.width(), 1000),
                                                                  Qt::TextWordWrap, take.text());
            wholeShown = wrapped.height() > take.fontMetrics().lineSpacing() &&
                         wrapped.height() + 4 <= take.height() && take.geometry().bottom() < d.height();
            offered << take.text();
            take.click();
            offered << Edit(d, "Edit2").text() << take.text();
            take.click();
            offered << Edit(d, "Edit2").text();
        }
        Button(d, "BitBtn1").click();
        return d.result();
    };
    Key(Qt::Key_Return);
    EXPECT_EQ(showings, 2);
    ASSERT_GE(m_messages.size(), 1u);
    EXPECT_TRUE(m_messages[0].Text.startsWith(texts::Text(texts::UserChangedElsewhere)));
    EXPECT_TRUE(disabledShown);
    EXPECT_EQ(title, theirs); // the row as it now is
    EXPECT_TRUE(wholeShown);
    EXPECT_EQ(offered,
              (QStringList{QStringLiteral("Полное имя: взять из базы «") + theirs + u'»', theirs,
                           QStringLiteral("Полное имя: вернуть своё «Mine»"), QStringLiteral("Mine")}));
    EXPECT_EQ(Stored(QStringLiteral("select FULLNAME || ':' || ISVALID from OPERATOR where ID = '55'")),
              QList<QByteArray>{"Mine:0"});
    // The next edit shows the dialog as designed.
    m_dialog = [&](QDialog& d) {
        EXPECT_EQ(d.findChild<QAbstractButton*>(QStringLiteral("TakeFullName")), nullptr);
        return int(QDialog::Rejected);
    };
    Key(Qt::Key_Return);
}

// A switch to a database that cannot be reached: the users of the one left are not shown as its users.
TEST_F(RightUserTest, AFailedSwitchShowsNoOtherDatabasesUsers)
{
    OpenWithUsers();
    ASSERT_EQ(Panel(0), QStringLiteral("4"));
    const QString missing = m_dir.filePath(QStringLiteral("missing.fdb"));
    m_dialog = SaveSettingsDialog([&](QDialog& d) { Edit(d, "Edit1").setText(missing); });
    Button1("SpeedButton4").click();
    EXPECT_FALSE(Form1().Users.IsUserRow(1));
    EXPECT_EQ(Panel(0), QStringLiteral("0"));
    EXPECT_TRUE(CommandsEnabled(false, false));
    EXPECT_TRUE(Panel(1).startsWith(texts::Text(texts::NoConnection)));
}

// A key typed the moment the list shows the new user reaches the window: no wait follows a command.
TEST_F(RightUserTest, AKeyTypedAtOnceAfterASaveIsNotLost)
{
    OpenWithUsers();
    bool posted = false;
    m_dialog = [&](QDialog& d) {
        if (m_dialogs > 1)
            return int(QDialog::Rejected); // the Insert typed after the save opened it again
        auto* once = new QObject(&d);
        QObject::connect(&Form1().Users, &UserGrid::ContentChanged, once, [&, once] {
            posted = true;
            QCoreApplication::postEvent(&Grid(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier));
            once->deleteLater();
        });
        return UserDialog(QStringLiteral("Новый"), QStringLiteral("Новый"), QStringLiteral("77"), false)(d);
    };
    Button1("SpeedButton1").click();
    EXPECT_TRUE(posted);
    EXPECT_TRUE(WaitUntil([&] { return m_dialogs == 2; }, 5000));
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from OPERATOR where ID = '77'")),
              QList<QByteArray>{"1"});
}

// Keys typed while a save waits for the server act, once the list shows the saved user, exactly as if
// typed then: Down, Down and Ctrl+D (on either layout) disable the user two rows below the saved one,
// and nobody else.
TEST_F(RightUserTest, KeysTypedWhileASaveWaitsActOnTheRowTheyWereMeantFor)
{
    OpenWithUsers();
    for (const Layout layout : EitherLayout) {
        Run(m_path, QStringLiteral("update OPERATOR set ISVALID = 1 where ID <> '44';"));
        Key(Qt::Key_F5);
        Select(QStringLiteral("11"));
        const QStringList shown = ShownKeys();
        const QString below = shown.value(shown.indexOf(QStringLiteral("11")) + 2);
        ASSERT_FALSE(below.isEmpty());
        m_dialog = [](QDialog& dialog) {
            Edit(dialog, "Edit2").setText(QStringLiteral("Petrov P."));
            Button(dialog, "BitBtn1").click();
            return dialog.result();
        };
        TypeAtTheCommit([&] {
            Form1().activateWindow(); // the window manager's part, once the dialog has gone
            Key(Qt::Key_Down);
            Key(Qt::Key_Down);
            KeyOnLayout(Grid(), Qt::ControlModifier, u'd', layout);
        });
        Key(Qt::Key_Return); // the edit, saved in its dialog
        EXPECT_TRUE(WaitUntil([&] { return Panel(1).startsWith(QStringLiteral("Отключено:")); }, 10000))
            << Panel(1).toStdString();
        Form1().SetBeforeCommit({});
        QList<QByteArray> expected;
        for (const char* id : {"11", "22", "33", "44", "55"})
            expected << QByteArray(id) + (id == QLatin1String("44") || id == below ? ":0" : ":1");
        EXPECT_EQ(Valid(), expected) << "Ctrl+" << QString(QChar(OnLayout(u'd', layout))).toStdString();
        EXPECT_EQ(Stored(QStringLiteral("select FULLNAME from OPERATOR where ID = '11'")),
                  QList<QByteArray>{"Petrov P."});
    }
}

// Keys typed while a save waits, and the save then fails: none of them reaches the error box or the
// dialog back with what was typed, nor the list after them, and nobody is changed.
TEST_F(RightUserTest, KeysTypedWhileASaveWaitsAreDroppedWhenItEndsInAnErrorBox)
{
    TcpProxy proxy;
    ReachThrough(proxy.Port());
    OpenWithUsers();
    const QList<QByteArray> before = testdb::StoredUsers(m_path);
    Select(QStringLiteral("11"));
    KeyCounter delivered;
    int inTheBox = -1, inTheDialog = -1;
    QString offeredAgain;
    // Each box and dialog runs the event loop, as a real one does.
    modal::SetMessageHandler([&](const modal::MessageRequest& request) {
        m_messages.push_back(request);
        QCoreApplication::processEvents();
        inTheBox = delivered.Presses;
        return QMessageBox::Ok;
    });
    m_dialog = [&](QDialog& dialog) {
        if (m_dialogs == 1) {
            Edit(dialog, "Edit2").setText(QStringLiteral("Petrov P."));
            Button(dialog, "BitBtn1").click();
            return dialog.result();
        }
        QCoreApplication::processEvents();
        inTheDialog = delivered.Presses;
        offeredAgain = Edit(dialog, "Edit2").text();
        return int(QDialog::Rejected);
    };
    TypeAtTheCommit(
        [&] {
            Form1().activateWindow();
            delivered.Armed = true;
            Key(Qt::Key_Down);
            Key(Qt::Key_Down);
            CtrlKey(Grid(), u'd');
        },
        [&proxy] {
            proxy.Stop(); // the commit is cut
            proxy.Start();
        });
    Key(Qt::Key_Return);
    QCoreApplication::processEvents();
    Form1().SetBeforeCommit({});
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(m_dialogs, 2) << m_messages[0].Text.toStdString();
    EXPECT_EQ(offeredAgain, QStringLiteral("Petrov P."));
    EXPECT_EQ(inTheBox, 0);
    EXPECT_EQ(inTheDialog, 0);
    EXPECT_EQ(delivered.Presses, 0);
    EXPECT_EQ(CurrentKey(), QStringLiteral("11"));
    EXPECT_EQ(testdb::StoredUsers(m_path), before);
}

// A key column of one character, its every value but one named by records that no listed user owns:
// the generator offers the one free password, and so does a new office's line.
TEST_F(RightUserTest, APasswordTheServerKnowsIsNeverOffered)
{
    QString taken;
    for (const char* c = passwordgen::Alphabet; *c; ++c)
        if (*c != 'z')
            taken += QStringLiteral("insert into RELAY values (%1, '%2');\n")
                         .arg(int(c - passwordgen::Alphabet))
                         .arg(QChar(*c));
    Run(m_path, QStringLiteral(
                    "drop table OPERATOR;\ncommit;\n"
                    "create table OPERATOR (ID varchar(1) not null primary key, SHORTNAME varchar(20), "
                    "FULLNAME varchar(60), POSTOFFICEID integer, ISVALID smallint, INSTALL_SHELL smallint, "
                    "RUN_EXPLORER smallint, RUN_WIN_SHELL smallint);\ncommit;\n"
                    "insert into OPERATOR values ('+', 'Plus', 'Plus user', NULL, 1, 1, 1, 1);\n") +
                    taken);
    WriteIni(testdb::AdminPassword());
    Open();
    QString generated;
    m_dialog = [&](QDialog& d) {
        d.findChild<QAction*>(QStringLiteral("GenerateButton"))->trigger();
        generated = Edit(d, "Edit3").text();
        return int(QDialog::Rejected);
    };
    Button1("SpeedButton1").click();
    EXPECT_EQ(generated, QStringLiteral("z"));
    EXPECT_TRUE(m_messages.empty());
}

// A paste of more lines than one step takes: the first ones are taken, and the dialog says how many
// the paste held; the rest of the dialog goes on as usual.
TEST_F(RightUserTest, ABigPasteStaysAPaste)
{
    OpenWithUsers();
    QString pasted;
    for (int i = 0; i < newoffice::MaxLines + 5; ++i)
        pasted += QStringLiteral("Клерк%1\tКлерк номер %1\tОтдел\n").arg(i);
    QGuiApplication::clipboard()->setText(pasted);
    int rows = 0;
    QString said;
    bool savable = false;
    m_dialog = [&](QDialog& d) {
        Control<QPlainTextEdit>(d, "People").paste();
        rows = Control<QTableView>(d, "Lines").model()->rowCount();
        said = Label(d, "Outcome").text();
        savable = Button(d, "Save").isEnabled();
        m_answers = {QMessageBox::Yes}; // closing with the lines unsaved asks first
        Button(d, "Close").click();
        return d.result();
    };
    Form1().findChild<QAction*>(QStringLiteral("NewOfficeAction"))->trigger();
    EXPECT_EQ(rows, newoffice::MaxLines);
    EXPECT_TRUE(said.startsWith(QStringLiteral("Берутся первые 10\u00a0000 строк из 10\u00a0005")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(texts::Text(texts::NewOfficeColumnsLeftOut)));
    EXPECT_TRUE(savable);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].Text, texts::Text(texts::NewOfficeCloseUnsaved));
    EXPECT_EQ(m_messages[0].DefaultButton, QMessageBox::No);
}

} // namespace
