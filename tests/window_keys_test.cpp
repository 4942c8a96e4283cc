#include "commandtable.h"
#include "windowfixture.h"

#include <QMenu>
#include <QMouseEvent>

// The keyboard way in: the grid's keys, the dialogs' Enter and Escape, and the shortcuts on a Latin and
// on a Russian layout.
namespace {

using namespace windowtest;

TEST_F(WindowTest, KeysRunTheCommandsWhateverTheModifiers)
{
    OpenWithUsers();
    Key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(m_form1->Form3().windowTitle(), QStringLiteral("Новый пользователь"));
    Key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(m_dialogs, 2);
    EXPECT_EQ(m_form1->Form3().windowTitle(), QStringLiteral("Петров Пётр"));
    m_answers = {QMessageBox::No};
    Key(Qt::Key_Delete, Qt::AltModifier);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].Title, QStringLiteral("Удаление Петров"));
    EXPECT_EQ(m_messages[0].Text, QStringLiteral("Удалить Петров Пётр?"));
    EXPECT_EQ(m_messages[0].Icon, QMessageBox::NoIcon);
    EXPECT_EQ(m_messages[0].Buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from OPERATOR")), QList<QByteArray>{"5"});
}

TEST_F(WindowTest, EnterAndEscapeNeverCloseTheDialogs)
{
    OpenWithUsers();
    struct Target
    {
        const char* name;
        const char* control; // what has the keyboard focus
    };
    const Target userDialog[] = {{"user dialog, edit box", "Edit1"},
                                 {"user dialog, Save", "BitBtn1"},
                                 {"user dialog, Cancel", "BitBtn2"}};
    const Target settingsDialog[] = {{"settings dialog, edit box", "Edit3"},
                                     {"settings dialog, Save", "BitBtn2"},
                                     {"settings dialog, Cancel", "BitBtn3"}};
    auto pressAll = [](QDialog& d, const Target& t) {
        QWidget& control = Control<QWidget>(d, t.control);
        control.setFocus();
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            PressKey(control, key);
            EXPECT_TRUE(d.isVisible()) << t.name << ", key " << key;
        }
        return d.isVisible();
    };
    for (const Target& t : userDialog) {
        m_dialog = [&](QDialog& d) {
            Edit(d, "Edit1").setText(QStringLiteral("x"));
            Edit(d, "Edit2").setText(QStringLiteral("y"));
            Edit(d, "Edit3").setText(QStringLiteral("new-key"));
            pressAll(d, t);
            EXPECT_EQ(Form1().Tag, userchecks::Adding) << t.name;
            return int(QDialog::Rejected);
        };
        Button1("SpeedButton1").click();
    }
    for (const Target& t : settingsDialog) {
        m_dialog = [&](QDialog& d) {
            pressAll(d, t);
            EXPECT_EQ(d.result(), int(QDialog::Rejected)) << t.name;
            return int(QDialog::Rejected);
        };
        Button1("SpeedButton4").click();
    }
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from OPERATOR")), QList<QByteArray>{"5"});
}

TEST_F(WindowTest, TheGridBehavesAsAGridFromKeyboardAndMouse)
{
    OpenWithUsers();
    // Type-ahead searches the sorted column: "U" starts only a full name.
    ClickHeader(UserGrid::FullName);
    Key(Qt::Key_U);
    EXPECT_EQ(CurrentKey(), QStringLiteral("55")) << "Unreferenced";

    // Home and End: the first and the last user (sorted by full name).
    Key(Qt::Key_End);
    EXPECT_EQ(CurrentKey(), QStringLiteral("11"));
    Key(Qt::Key_Home);
    EXPECT_EQ(CurrentKey(), QStringLiteral("22"));

    // Ctrl+Space and a Ctrl+click toggle the current user out of the selection and back in, as in any
    // list: what is shown selected is what the commands act on.
    const auto selected = [&] { return Grid().selectionModel()->selectedRows().size(); };
    Key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(selected(), 0);
    Key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(selected(), 1);
    const QPoint center = Grid().visualRect(Grid().currentIndex()).center();
    for (int click = 0; click < 2; ++click) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, center, Grid().viewport()->mapToGlobal(center), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::ControlModifier);
            QApplication::sendEvent(Grid().viewport(), &event);
        }
        EXPECT_EQ(selected(), click == 0 ? 0 : 1);
    }
    EXPECT_EQ(CurrentKey(), QStringLiteral("22"));

    // Shift+F10 and the Menu key open the context menu at the current row.
    QMenu& menu = Control<QMenu>(*m_form1, "PopupMenu1");
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
        Key(key, modifiers);
        EXPECT_TRUE(menu.isVisible()) << key;
        menu.hide();
    }

    // A double click on a user edits it.
    Select(QStringLiteral("33"));

    QString title;
    m_dialog = [&](QDialog& d) {
        title = d.windowTitle();
        return int(QDialog::Rejected);
    };
    const QPoint at = Grid().visualRect(Grid().currentIndex()).center();
    // As Qt delivers a double click: the second press comes as a press and a double click.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, at, Grid().viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Grid().viewport(), &click);
    }
    EXPECT_EQ(title, QStringLiteral("Ёлкина Анна"));
}

// The settings are reached from the keyboard: their key works with a Latin and with a Russian layout
// (the same physical key), and the grid's menu lists it with the other commands, each with its key.
// In the settings dialog, keys press the browse and test buttons, which stay out of the tab order.
TEST_F(WindowTest, TheSettingsAreReachedFromTheKeyboardOnEitherLayout)
{
    OpenWithUsers();
    Form1().activateWindow();
    Grid().setFocus();
    QStringList opened;
    m_dialog = [&](QDialog& d) {
        opened << d.objectName();
        return int(QDialog::Rejected);
    };
    for (const Layout layout : EitherLayout) {
        KeyOnLayout(Grid(), Qt::ControlModifier, u',', layout);
        QApplication::setActiveWindow(m_form1.get()); // as the window manager does when the dialog closes
    }
    EXPECT_EQ(opened, (QStringList{"TForm2", "TForm2"}));

    QStringList items;
    for (QAction* a : Control<QMenu>(*m_form1, "PopupMenu1").actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{"Добавить пользователя\tInsert, Ctrl+N",
                                  "Изменить пользователь\tEnter",
                                  "Удалить пользователя\tDelete",
                                  "-",
                                  "Отключить\tCtrl+D",
                                  "Включить\tCtrl+E",
                                  "Добавить нескольких…\tCtrl+M",
                                  "Импорт…\tCtrl+I",
                                  "-",
                                  "Обновить\tF5",
                                  "Настройки…\tCtrl+,",
                                  "-",
                                  "Найти…\tCtrl+F",
                                  "Экспорт…\tCtrl+S",
                                  "Печать…\tCtrl+P",
                                  "-",
                                  "Отменить последнее изменение\tCtrl+Z",
                                  "Журнал изменений…\tCtrl+J",
                                  "-",
                                  "Базы данных", "-", "Сортировать по"}));
    EXPECT_EQ(Button1("SpeedButton4").accessibleName(), QStringLiteral("Настройки"));
    Action("RefreshAction").trigger(); // the menu's refresh is F5's
    EXPECT_EQ(Panel(0), QStringLiteral("4"));

    int browsed = 0;
    modal::SetOpenFileHandler([&](const modal::OpenFileRequest&) -> std::optional<QString> {
        ++browsed;
        return std::nullopt;
    });
    QString tested;
    m_dialog = [&](QDialog& d) {
        EXPECT_EQ(Button(d, "SpeedButton1").focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(Button(d, "SpeedButton2").focusPolicy(), Qt::NoFocus);
        QApplication::setActiveWindow(&d); // as the window manager does for a modal dialog
        QWidget& edit = Edit(d, "Edit1");
        edit.setFocus();
        for (const Layout layout : EitherLayout)
            KeyOnLayout(edit, Qt::ControlModifier, u'o', layout);
        KeyOnLayout(edit, Qt::ControlModifier, u't', Layout::Russian);
        tested = Label(d, "Label4").text();
        return int(QDialog::Rejected);
    };
    Button1("SpeedButton4").click();
    EXPECT_EQ(browsed, 2);
    EXPECT_EQ(tested, QStringLiteral("Все Ок!"));
}

} // namespace

namespace {

using namespace windowtest;

// The dialogs' mnemonics are Cyrillic; on a Latin layout the same physical key presses them (Alt+N is
// the key of «т»: О&тмена; Alt+J is «о»: С&охранить), and Alt with a letter never types into a box,
// whether or not a mnemonic answers it.
TEST_F(WindowTest, MnemonicsWorkByTheirKeyOnALatinLayoutAndNeverTypeIntoABox)
{
    OpenWithUsers();
    const auto altKey = [](QWidget& target, char16_t key) {
        KeyOnLayout(target, Qt::AltModifier, key, Layout::Latin);
    };
    QString typed;
    int result = -1;
    m_dialog = [&](QDialog& d) {
        QApplication::setActiveWindow(&d);
        QLineEdit& name = Edit(d, "Edit1");
        name.setText(QStringLiteral("Имя"));
        name.setFocus();
        altKey(name, u'q'); // no mnemonic there: nothing typed, nothing pressed
        typed = name.text();
        altKey(name, u'n'); // «т»: О&тмена
        result = d.isVisible() ? -1 : d.result();
        return d.result();
    };
    Button1("SpeedButton1").click();
    EXPECT_EQ(typed, QStringLiteral("Имя"));
    EXPECT_EQ(result, int(QDialog::Rejected));

    // The settings dialog: «о» saves, the typed database name intact.
    QString database;
    m_dialog = [&](QDialog& d) {
        QApplication::setActiveWindow(&d);
        QLineEdit& file = Edit(d, "Edit1");
        file.setFocus();
        file.selectAll();
        altKey(file, u'j');
        database = file.text();
        result = d.isVisible() ? -1 : d.result();
        return d.result();
    };
    Button1("SpeedButton4").click();
    EXPECT_EQ(database, m_path);
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_EQ(Panel(0), QStringLiteral("4")); // the settings were confirmed: the list read again
}

} // namespace

namespace {

using namespace windowtest;

// Alt with a mnemonic's letter presses its button at once on either layout (Qt's own matching would
// press it a moment later, and keys typed meanwhile would reach the dialog instead of the list).
TEST_F(WindowTest, AMnemonicPressesItsButtonAtOnceOnEitherLayout)
{
    OpenWithUsers();
    for (const Layout layout : {Layout::Russian, Layout::Latin}) { // «т», the key N: О&тмена
        SCOPED_TRACE(layout == Layout::Russian ? "т" : "n");
        bool closedAtOnce = false;
        m_dialog = [&](QDialog& d) {
            QApplication::setActiveWindow(&d);
            QLineEdit& name = Edit(d, "Edit1");
            name.setFocus();
            KeyOnLayout(name, Qt::AltModifier, u'n', layout);
            closedAtOnce = !d.isVisible();
            return d.result();
        };
        QApplication::setActiveWindow(m_form1.get());
        QCoreApplication::processEvents(); // (what came after the last case, delivered)
        Key(Qt::Key_Insert);
        EXPECT_TRUE(closedAtOnce);
    }
}

} // namespace

namespace {

// A key is one command's: a row taking a key another row has, on the same layout or the other, is
// refused when the table is built; a row with a key of its own is taken.
TEST(CommandTableTest, RefusesAKeyAlreadyBound)
{
    QWidget window;
    CommandTable table(window);
    table.Add({.Name = "First", .Text = texts::MenuFind, .Key = QKeySequence(Qt::CTRL | Qt::Key_F)});
    const struct
    {
        const char* name;
        QKeySequence key;
        bool refused;
    } cases[] = {
        {"the same key", QKeySequence(Qt::CTRL | Qt::Key_F), true},
        {"the same key on a Russian layout", QKeySequence(Qt::CTRL | Qt::Key(u'А')), true},
        {"another key", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandRow row{.Name = c.name, .Text = texts::MenuFind, .Key = c.key};
        if (c.refused) {
            EXPECT_THROW(table.Add(row), std::logic_error);
        } else {
            EXPECT_NO_THROW(table.Add(row));
        }
    }
}

} // namespace
