#include "colours.h"
#include "controltexts.h"
#include "icons.h"
#include "passwordedit.h"
#include "placement.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <cmath>
#include <optional>

#ifndef _WIN32
#include <sys/prctl.h>
#endif

// How the windows look and read: texts from the one table that fit their boxes, Russian throughout,
// the icon, masked passwords, and what accessibility clients are offered.
namespace {

using namespace windowtest;

// The room a button's style leaves for its icon and text: where it draws them.
QSize TextRoom(const QAbstractButton& button)
{
    const QStyle* style = button.style();
    if (const auto* check = qobject_cast<const QCheckBox*>(&button)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        return style->subElementRect(QStyle::SE_CheckBoxContents, &option, check).size();
    }
    if (const auto* push = qobject_cast<const QPushButton*>(&button)) {
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = push->text();
        option.icon = push->icon();
        option.iconSize = push->iconSize();
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, push).size();
    }
    QStyleOptionToolButton option;
    option.initFrom(&button);
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &button);
    return button.rect().adjusted(frame, frame, -frame, -frame).size();
}

// Every label, check box, button and status panel of a fixed size shows its whole text in the font the
// program actually uses (Tahoma, or the stand-in where it is missing).
TEST_F(WindowTest, EveryFixedTextFitsItsBox)
{
    OpenWithUsers();
    QDialog& form2 = m_form1->Form2();
    QDialog& form3 = m_form1->Form3();
    // The dialogs as the program shows them, the result label with the longest text it shows.
    form2.show();
    form3.show();
    Label(form2, "Label4").setText(QStringLiteral("Все Ок!"));
    std::printf("font: %s\n", QFontInfo(m_form1->font()).family().toStdString().c_str());
    if (!qEnvironmentVariableIsEmpty("LOMARIX_GRAB")) {
        form2.grab().save(qEnvironmentVariable("LOMARIX_GRAB") + QStringLiteral("/form2.png"));
        form3.grab().save(qEnvironmentVariable("LOMARIX_GRAB") + QStringLiteral("/form3.png"));
        m_form1->grab().save(qEnvironmentVariable("LOMARIX_GRAB") + QStringLiteral("/form1.png"));
    }
    for (QWidget* window : std::initializer_list<QWidget*>{m_form1.get(), &form2, &form3}) {
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->window() != window || label->objectName() == u"Label4" || label->text().isEmpty())
                continue;
            const QFontMetrics fm(label->font());
            const QRect box = label->contentsRect();
            EXPECT_LE(fm.horizontalAdvance(label->text()), box.width()) << label->objectName().toStdString();
            EXPECT_LE(fm.height(), box.height()) << label->objectName().toStdString() << " cuts descenders";
        }
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (button->window() != window || button->text().isEmpty())
                continue;
            const QSize room = TextRoom(*button);
            const QFontMetrics fm(button->font());
            const int iconWidth = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            const QString text = QString(button->text()).remove(u'&');
            EXPECT_LE(iconWidth + fm.horizontalAdvance(text), room.width())
                << button->objectName().toStdString();
            EXPECT_LE(fm.height(), room.height()) << button->objectName().toStdString();
        }
    }
    for (int i = 0; i < 2; ++i) {
        QLabel* panel = m_form1->StatusPanel(i);
        EXPECT_LE(QFontMetrics(panel->font()).height(), panel->contentsRect().height())
            << "status panel " << i;
    }
    EXPECT_LE(QFontMetrics(m_form1->StatusPanel(0)->font()).horizontalAdvance(QStringLiteral("100000")),
              m_form1->StatusPanel(0)->contentsRect().width());
    form2.hide();
    form3.hide();
}

// Each showing of a dialog puts the keyboard in its first edit box, whatever had the focus when it was
// last closed (a mouse click on Cancel leaves it on that button).
TEST_F(WindowTest, DialogsOpenWithTheFocusInTheFirstEditBox)
{
    OpenWithUsers();
    for (const char* command : {"SpeedButton1", "SpeedButton2", "SpeedButton4"}) {
        for (int showing = 0; showing < 2; ++showing) {
            QString focused;
            m_dialog = [&](QDialog& d) {
                focused = d.focusWidget() ? d.focusWidget()->objectName() : QString();
                QAbstractButton& cancel =
                    Button(d, command == std::string("SpeedButton4") ? "BitBtn3" : "BitBtn2");
                cancel.setFocus(Qt::MouseFocusReason); // as the mouse click does
                cancel.click();
                return d.result();
            };
            Button1(command).click();
            EXPECT_EQ(focused, QStringLiteral("Edit1")) << command << ", showing " << showing;
        }
    }
}

// Qt's own texts are Russian whatever the machine's locale: the standard buttons, the edit boxes'
// menus, the file dialog.
TEST_F(WindowTest, QtsOwnTextsAreRussian)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("t"), QStringLiteral("x"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Да"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("Нет"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(u'&'), QStringLiteral("Отмена"));
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            items << a->text().remove(u'&');
    ASSERT_FALSE(items.isEmpty());
    for (const QString& item : items)
        EXPECT_TRUE(item.contains(QRegularExpression(QStringLiteral("[А-Яа-я]")))) << item.toStdString();
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(Label(files, "fileNameLabel").text().remove(u'&').remove(u':'), QStringLiteral("Имя файла"));
}

TEST_F(WindowTest, TheWindowsCarryTheProgramsIcon)
{
    OpenWithUsers();
    const QIcon icon = m_form1->windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(48, 48).isNull()); // the SVG drawn: the icon engine is there
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.lomarix.users"));
}

TEST_F(WindowTest, TheSettingsPasswordIsShownAsAsterisks)
{
    OpenWithUsers();
    m_dialog = [](QDialog& d) {
        EXPECT_EQ(Edit(d, "Edit3").echoMode(), QLineEdit::Password);
        EXPECT_EQ(Edit(d, "Edit3").displayText(), QString(testdb::AdminPassword().size(), u'*'));
        return int(QDialog::Rejected);
    };
    Button1("SpeedButton4").click();
}

// Names go into message boxes as typed, never read as markup.
TEST_F(WindowTest, MessageBoxesShowPlainText)
{
    modal::SetMessageHandler(nullptr); // the real box
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                format = box->textFormat();
                shown = box->text();
                box->button(QMessageBox::No)->click();
            }
    });
    const auto answer = modal::Message(nullptr, QMessageBox::NoIcon, QStringLiteral("Удалить <b>x</b>?"),
                                       QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(answer, QMessageBox::No);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, QStringLiteral("Удалить <b>x</b>?"));
}

TEST_F(WindowTest, DisabledUsersAreGreyed)
{
    Run(m_path, Users);
    WriteIni(testdb::AdminPassword(), "[]\r\nShowPass=1\r\nShowDisable=0\r\n");
    Open();
    const QAbstractItemModel& model = *Grid().model();
    for (int row = 0; row < model.rowCount(); ++row) {
        const bool disabled = Form1().Users.Cell(UserGrid::Key, Grid().GridRow(model.index(row, 0))) == u"44";
        EXPECT_EQ(model.index(row, 0).data(Qt::ForegroundRole).isValid(), disabled) << row;
    }
}

// The windows' texts come from the one table: every control it names is there and shows its text.
TEST_F(WindowTest, EveryControlShowsItsTextFromTheTable)
{
    OpenWithUsers();
    QWidget* windows[] = {m_form1.get(), &m_form1->Form2(), &m_form1->Form3()};
    for (const ControlText& c : ControlTexts()) {
        QWidget* window = nullptr;
        for (QWidget* w : windows)
            if (w->objectName() == QLatin1String(c.Window))
                window = w;
        ASSERT_NE(window, nullptr) << c.Window;
        const QObject* control = *c.Control ? window->findChild<QObject*>(QLatin1String(c.Control)) : window;
        ASSERT_NE(control, nullptr) << c.Window << "." << c.Control;
        // (A menu item's text may go on with its key, after a tab.)
        // (A label that names a box underlines a letter of its text.)
        EXPECT_EQ(control->property(c.Property).toString().section(u'\t', 0, 0).remove(u'&'),
                  QString(texts::Text(c.Text)).remove(u'&'))
            << c.Window << "." << c.Control;
    }
}

// Screen readers and other accessibility clients read what the grid offers: while the passwords are
// masked, no password is offered, in any column.
TEST_F(WindowTest, TheAccessibilityTreeOffersNoMaskedPassword)
{
    Run(m_path, Users);
    WriteIni(testdb::AdminPassword(), "[]\r\nShowPass=0\r\nShowDisable=1\r\n");
    Open();
    QAccessible::setActive(true);
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(&Grid());
    ASSERT_NE(grid, nullptr);
    QAccessibleTableInterface* table = grid->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columnCount(), usercolumns::ShownCount());
    ASSERT_EQ(table->rowCount(), 4);
    QStringList offered;
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            if (QAccessibleInterface* cell = table->cellAt(r, c))
                offered << cell->text(QAccessible::Name);
    EXPECT_TRUE(offered.contains(QStringLiteral("Петров")));
    EXPECT_TRUE(offered.contains(UserGrid::Mask));
    for (const char* key : {"11", "22", "33", "55"})
        EXPECT_FALSE(offered.contains(QLatin1String(key))) << key;
    QAccessible::setActive(false);
}

// While it lives, updates go to `handler` where the platform's bridge is, behind the program's guard
// (in front, as the program has it), the platform's accessibility active as a bridge makes it when a
// client comes.
class BridgeListening
{
public:
    explicit BridgeListening(QAccessible::UpdateHandler handler)
    {
        QAccessible::installUpdateHandler(handler);
        GuardPasswordsFromAccessibility();
        Platform().setActive(true);
    }
    ~BridgeListening()
    {
        Platform().setActive(false);
        QAccessible::installUpdateHandler(nullptr);
        GuardPasswordsFromAccessibility();
    }
    BridgeListening(const BridgeListening&) = delete;
    BridgeListening& operator=(const BridgeListening&) = delete;

private:
    static QPlatformAccessibility& Platform()
    {
        return *QGuiApplicationPrivate::platformIntegration()->accessibility();
    }
};

// What an accessibility client receives of one box, caught where the platform's bridge is: behind the
// program's guard, at the end of the updates' way. Every text an update carries, and what the box's
// interface answers as each arrives (what a client reads on an update: name, description, value, the
// text, the text at the cursor, the selection).
class BoxListener
{
public:
    explicit BoxListener(const QWidget& box)
    {
        Box() = &box;
        Heard().clear();
        m_listening.emplace(&Hear);
    }
    ~BoxListener()
    {
        m_listening.reset();
        Box() = nullptr;
    }
    BoxListener(const BoxListener&) = delete;
    BoxListener& operator=(const BoxListener&) = delete;

    static QStringList& Heard()
    {
        static QStringList heard;
        return heard;
    }
    // Where the first character of `secret` found in any of `texts` (what was heard, unless told) is in
    // `secret` (said by its place, never shown); none found: -1.
    static qsizetype AnyOf(const QString& secret, const QStringList& texts = Heard())
    {
        for (const QString& t : texts)
            for (qsizetype i = 0; i < secret.size(); ++i)
                if (t.contains(secret[i]))
                    return i;
        return -1;
    }
    static QStringList Read(QAccessibleInterface& face)
    {
        QStringList read{face.text(QAccessible::Name), face.text(QAccessible::Description),
                         face.text(QAccessible::Value), face.text(QAccessible::Help)};
        if (QAccessibleTextInterface* text = face.textInterface()) {
            int start = 0, end = 0;
            read << text->text(0, text->characterCount()) << text->text(0, -1)
                 << text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end)
                 << text->textAtOffset(0, QAccessible::NoBoundary, &start, &end);
            for (int i = 0; i < text->selectionCount(); ++i) {
                text->selection(i, &start, &end);
                read << text->text(start, end);
            }
        }
        return read;
    }

private:
    std::optional<BridgeListening> m_listening;
    static const QWidget*& Box()
    {
        static const QWidget* box = nullptr;
        return box;
    }
    static void Hear(QAccessibleEvent* event)
    {
        QAccessibleInterface* face = event->accessibleInterface();
        if (!face || face->object() != Box())
            return;
        QStringList& heard = Heard();
        switch (event->type()) {
        case QAccessible::TextInserted:
            heard << static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
            break;
        case QAccessible::TextRemoved:
            heard << static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
            break;
        case QAccessible::TextUpdated:
            heard << static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted()
                  << static_cast<QAccessibleTextUpdateEvent*>(event)->textRemoved();
            break;
        case QAccessible::ValueChanged:
            heard << static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
            break;
        default:
            break;
        }
        heard << Read(*face);
    }
};

// A masked password box keeps its text from screen readers and from every process on the session's
// accessibility bus: opening the dialog with a user's key (after a dialog left it shown), typing,
// selecting, the database password in the settings. A reader hears the box's name, that it is a
// password and how long it may be. Shown by its eye, it is an ordinary text box again.
TEST_F(WindowTest, NoMaskedPasswordReachesAccessibilityClients)
{
    const QString key = QStringLiteral("QJXZW"), typed = QStringLiteral("VYK");
    Run(m_path, Users + QStringLiteral("insert into OPERATOR values ('QJXZW', 'Тест', 'Тест Тестов', "
                                       "NULL, 1, 1, 1, 1);"));
    WriteIni(testdb::AdminPassword(), "[]\r\nShowPass=0\r\nShowDisable=1\r\n");
    Open();
    QLineEdit& password = Edit(m_form1->Form3(), "Edit3");
    BoxListener listener(password);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&password);
    ASSERT_NE(face, nullptr);
    Select(key);
    // Revealed, then closed: the next showing must not take the key in while the box still shows it.
    m_dialog = [&](QDialog& d) {
        QApplication::setActiveWindow(&d);
        CtrlKey(Edit(d, "Edit1"), u'h');
        return int(QDialog::Rejected);
    };
    Key(Qt::Key_Return);
    ASSERT_EQ(password.echoMode(), QLineEdit::Normal);
    BoxListener::Heard().clear();
    QStringList read, heardMasked;
    m_dialog = [&](QDialog& d) {
        QApplication::setActiveWindow(&d);
        EXPECT_EQ(password.echoMode(), QLineEdit::Password);
        EXPECT_EQ(password.text(), key);
        password.setFocus(Qt::TabFocusReason);
        password.end(false);
        QTest::keyClicks(&password, typed);
        QTest::keyClick(&password, Qt::Key_Backspace);
        QTest::keyClick(&password, Qt::Key_Left, Qt::ShiftModifier);
        password.selectAll();
        EXPECT_EQ(password.text(), key + "VY");
        read = BoxListener::Read(*face);
        EXPECT_EQ(face->role(), QAccessible::EditableText);
        EXPECT_TRUE(face->state().passwordEdit);
        EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Пароль"));
        EXPECT_EQ(face->text(QAccessible::Description), QStringLiteral("Не длиннее 20 символов."));
        EXPECT_EQ(face->textInterface()->characterCount(), 0);
        heardMasked = BoxListener::Heard();
        // Its eye shows it: an ordinary text box, its text read and its typing heard.
        CtrlKey(Edit(d, "Edit1"), u'h');
        password.end(false);
        QTest::keyClicks(&password, QStringLiteral("M"));
        EXPECT_FALSE(face->state().passwordEdit);
        EXPECT_EQ(face->text(QAccessible::Value), key + "VYM");
        return int(QDialog::Rejected);
    };
    Key(Qt::Key_Return);
    EXPECT_TRUE(read.contains(QStringLiteral("Пароль")));
    EXPECT_TRUE(heardMasked.contains(QStringLiteral("Пароль"))) << "nothing was heard of the masked box";
    EXPECT_TRUE(BoxListener::Heard().contains(key + "VYM")) << "the shown box was not heard";
    EXPECT_EQ(BoxListener::AnyOf(key + typed, heardMasked), -1) << "a character of the password was heard";
    EXPECT_EQ(BoxListener::AnyOf(key + typed, read), -1) << "the box offers a character of the password";
}

// The settings' database password, from its showing on.
TEST_F(WindowTest, NoDatabasePasswordReachesAccessibilityClients)
{
    OpenWithUsers();
    QLineEdit& password = Edit(m_form1->Form2(), "Edit3");
    const QString typed = QStringLiteral("VYK");
    BoxListener listener(password);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&password);
    ASSERT_NE(face, nullptr);
    m_dialog = [&](QDialog& d) {
        QApplication::setActiveWindow(&d);
        EXPECT_EQ(password.text(), testdb::AdminPassword());
        password.setFocus(Qt::TabFocusReason);
        QTest::keyClicks(&password, typed);
        QTest::keyClick(&password, Qt::Key_Home, Qt::ShiftModifier);
        EXPECT_TRUE(face->state().passwordEdit);
        EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Пароль:"));
        EXPECT_EQ(face->textInterface()->characterCount(), 0);
        return int(QDialog::Rejected);
    };
    Button1("SpeedButton4").click();
    BoxListener::Heard().removeAll(QString());
    ASSERT_TRUE(BoxListener::Heard().contains(QStringLiteral("Пароль:"))) << "nothing was heard of the box";
    EXPECT_EQ(BoxListener::AnyOf(testdb::AdminPassword() + typed), -1)
        << "a character of the password was heard";
}

// What a screen reader is told, through the events an accessibility bridge receives.
class AccessibilityEvents
{
public:
    AccessibilityEvents()
    {
        Instance() = this;
        m_listening.emplace([](QAccessibleEvent* e) { Instance()->Take(e); });
    }
    ~AccessibilityEvents()
    {
        m_listening.reset();
        Instance() = nullptr;
    }
    // The texts of the notifications shown, as a screen reader speaks them.
    QStringList Heard;
    // The names of the cells that took the focus.
    QStringList Focused;
    // The cells whose selected state was told, each as "name=1" (selected) or "name=0".
    QStringList Selected;

private:
    std::optional<BridgeListening> m_listening;
    static AccessibilityEvents*& Instance()
    {
        static AccessibilityEvents* instance = nullptr;
        return instance;
    }
    void Take(QAccessibleEvent* e)
    {
        QAccessibleInterface* i = e->accessibleInterface();
        if (!i)
            return;
        if (e->type() == QAccessible::ObjectShow && i->role() == QAccessible::Notification)
            Heard << i->text(QAccessible::Name);
        if (e->type() == QAccessible::Focus && i->role() == QAccessible::Cell)
            Focused << i->text(QAccessible::Name);
        // (The selection's events the platform bridges turn into a cell's state change.)
        const bool selection = e->type() == QAccessible::Selection ||
                               e->type() == QAccessible::SelectionAdd ||
                               e->type() == QAccessible::SelectionRemove;
        if (selection && i->role() == QAccessible::Cell)
            Selected << i->text(QAccessible::Name) +
                            (i->state().selected ? QStringLiteral("=1") : QStringLiteral("=0"));
    }
};

QString AccessibleName(QWidget& w)
{
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(&w);
    return i ? i->text(QAccessible::Name) : QString();
}

// Every field and button says what it is: a box is named by its label, a button by what it does, the
// tables by what they list; a button out of the Tab order names its key.
TEST_F(WindowTest, EveryFieldAndButtonSaysWhatItIs)
{
    OpenWithUsers();
    QAccessible::setActive(true);
    TForm2& settings = m_form1->Form2();
    TForm3& user = m_form1->Form3();
    const struct
    {
        QWidget* window;
        const char* control;
        QString name;
        QString description; // empty: not looked at
    } cases[] = {
        {m_form1.get(), "SpeedButton1", "Новый пользователь", "Ins"},
        {m_form1.get(), "SpeedButton2", "Редактировать пользователя", "Return"},
        {m_form1.get(), "SpeedButton3", "Удалить пользователя", "Del"},
        {m_form1.get(), "StringGrid1", "Пользователи", {}},
        {&settings, "Edit1", "База Lomarix:", {}},
        {&settings, "Edit2", "Логин:", {}},
        {&settings, "Edit3", "Пароль:", {}},
        {&settings, "SpeedButton1", "Выбрать базу данных", "Ctrl+O"},
        {&settings, "SpeedButton2", "Проверить", "Ctrl+T"},
        {&user, "Edit1", "Короткое имя", {}},
        {&user, "Edit2", "Полное имя", {}},
        {&user, "Edit3", "Пароль", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        QWidget& w = Control<QWidget>(*c.window, c.control);
        EXPECT_EQ(AccessibleName(w), c.name);
        if (!c.description.isEmpty()) {
            EXPECT_TRUE(w.accessibleDescription().startsWith(c.description))
                << w.accessibleDescription().toStdString();
        }
    }
    // The icons in the boxes (the databases, the label, the generator, the eye) are named too.
    for (QLineEdit* box : {&Edit(settings, "Edit1"), &Edit(user, "Edit3")})
        for (QToolButton* button : box->findChildren<QToolButton*>())
            if (!button->defaultAction() || button->defaultAction()->isVisible()) {
                EXPECT_FALSE(AccessibleName(*button).isEmpty()) << box->objectName().toStdString();
            }
    QAccessible::setActive(false);
}

// The controls of a window that have no name, by their class and object name: a screen reader would
// say only what they are. (Scroll bars and headers are Qt's own, named by what they belong to.)
QStringList Nameless(QWidget& window)
{
    QStringList nameless;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                             (qobject_cast<QAbstractItemView*>(w) && !qobject_cast<QHeaderView*>(w));
        const bool qts = w->inherits("QTableCornerButton"); // (the corner of a table, Qt's own)
        if (control && !qts && w->window() == &window && AccessibleName(*w).trimmed().isEmpty())
            nameless << QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
    }
    return nameless;
}

// No control of any window is without a name: the main window, the settings, the user dialog, the
// journal and a new office, the boxes' own buttons (the find boxes' clear) too.
TEST_F(WindowTest, NoControlIsWithoutAName)
{
    OpenWithUsers();
    QAccessible::setActive(true);
    QMap<QString, QStringList> nameless;
    const auto look = [&](QWidget& w) {
        for (QLineEdit* box : w.findChildren<QLineEdit*>())
            if (box->isClearButtonEnabled())
                box->setText(QStringLiteral("x")); // (the clear button shows)
        nameless[w.objectName()] = Nameless(w);
    };
    m_dialog = [&](QDialog& d) {
        d.show();
        look(d);
        d.hide();
        return int(QDialog::Rejected);
    };
    QApplication::setActiveWindow(m_form1.get());
    CtrlKey(Grid(), u'f');
    look(*m_form1);
    PressEscape(Grid());
    for (const char16_t key : {u'j', u'm', u','}) {
        QApplication::setActiveWindow(m_form1.get());
        CtrlKey(Grid(), key);
    }
    Key(Qt::Key_Insert);
    QAccessible::setActive(false);
    EXPECT_EQ(nameless.size(), 5) << nameless.keys().join(u' ').toStdString();
    for (auto it = nameless.cbegin(); it != nameless.cend(); ++it)
        EXPECT_TRUE(it->isEmpty()) << it.key().toStdString() << ": " << it->join(u", ").toStdString();
}

// A disabled user says so, as its grey shows it; the sorted column says so, as its arrow does; the
// grey, and the test's red and green, read at 4.5:1 on the light, the dark and a high-contrast palette.
TEST_F(WindowTest, DisabledUsersAndTheSortAreToldApart)
{
    Run(m_path, Users);
    WriteIni(testdb::AdminPassword(), "[]\r\nShowPass=0\r\nShowDisable=0\r\n");
    Open();
    QAccessible::setActive(true);
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(&Grid())->tableInterface();
    ASSERT_NE(table, nullptr);
    QStringList disabled;
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->cellAt(r, 0)->text(QAccessible::Description) == QStringLiteral("отключён"))
            disabled << table->cellAt(r, 0)->text(QAccessible::Name);
    EXPECT_EQ(disabled, QStringList{QStringLiteral("Off")});
    Key(Qt::Key_2, Qt::AltModifier); // sorted by the full name, as its header's click sorts
    EXPECT_EQ(m_form1->Users.Tag, 2);
    const auto header = [table](int column) {
        const QList<QAccessibleInterface*> cells =
            table->cellAt(0, column)->tableCellInterface()->columnHeaderCells();
        const QString said = cells.isEmpty() ? QString() : cells.front()->text(QAccessible::Description);
        // (Qt's table cell makes its header's interfaces for the call and keeps none of them.)
        for (QAccessibleInterface* cell : cells)
            QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(cell));
        return said;
    };
    EXPECT_EQ(header(1), QStringLiteral("отсортировано по возрастанию"));
    EXPECT_EQ(header(0), QString());
    QAccessible::setActive(false);

    QPalette dark;
    for (const auto& [role, colour] : {std::pair{QPalette::Window, QColor(53, 53, 53)},
                                       {QPalette::Base, QColor(35, 35, 35)},
                                       {QPalette::Text, QColor(230, 230, 230)}})
        dark.setColor(role, colour);
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(110, 110, 110));
    QPalette contrast;
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base})
        contrast.setColor(role, Qt::black);
    contrast.setColor(QPalette::Text, Qt::white);
    contrast.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
    for (const QPalette& palette : {QApplication::palette(), dark, contrast}) {
        const QColor base = palette.color(QPalette::Base);
        EXPECT_GE(colours::Contrast(colours::DisabledUser(palette), base), 4.5) << base.name().toStdString();
        for (const QColor& said : {colours::Failure(base), colours::Success(base), colours::Warning(base)})
            EXPECT_GE(colours::Contrast(said, base), 4.5)
                << base.name().toStdString() << said.name().toStdString();
    }
}

// Results are heard: what the find bar found as it changes, a command's outcome in the status bar; and
// back on the list after a dialog, the current user, not only the table.
TEST_F(WindowTest, ResultsAndTheCurrentUserAreHeard)
{
    OpenWithUsers();
    AccessibilityEvents events;
    QApplication::setActiveWindow(m_form1.get());
    CtrlKey(Grid(), u'f');
    ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    qobject_cast<QLineEdit*>(QApplication::focusWidget())->insert(QStringLiteral("Пет"));
    EXPECT_TRUE(events.Heard.contains(QStringLiteral("найдено 1 из 4 (отключённые скрыты)")))
        << events.Heard.join(u'|').toStdString();
    PressEscape(Grid());

    Select(QStringLiteral("33"));
    Grid().setFocus();
    events.Heard.clear();
    events.Focused.clear();
    m_answers = {QMessageBox::Yes};
    CtrlKey(Grid(), u'd');
    EXPECT_EQ(events.Heard.count(Panel(1)), 1) << events.Heard.join(u'|').toStdString();
    EXPECT_TRUE(Panel(1).startsWith(QStringLiteral("Отключено"))) << Panel(1).toStdString();
    // The disabled user left the list (disabled users are hidden): the user now current is heard.
    const QString now = m_form1->Users.Cell(UserGrid::ShortName, m_form1->Users.CurrentRow());
    EXPECT_EQ(Grid().selectionModel()->selectedRows().size(), 1); // shown highlighted, as it is current
    EXPECT_TRUE(WaitUntil([&] { return events.Focused.value(events.Focused.size() - 1) == now; }, 5000))
        << events.Focused.join(u'|').toStdString();

    Select(QStringLiteral("11"));
    m_dialog = [](QDialog& d) {
        Button(d, "BitBtn2").click(); // confirmed as it was
        return d.result();
    };
    Grid().setFocus();
    events.Focused.clear();
    Button1("SpeedButton4").click();
    QApplication::setActiveWindow(m_form1.get());
    Grid().setFocus();
    EXPECT_TRUE(WaitUntil(
        [&] { return events.Focused.value(events.Focused.size() - 1) == QStringLiteral("Петров"); }, 5000))
        << events.Focused.join(u'|').toStdString();
    EXPECT_EQ(Grid().selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(CurrentKey(), QStringLiteral("11"));
}

// What the selection keys do is heard, once a change: how many users are selected as it grows or
// shrinks, and whether the current user is when the keys move it without selecting or toggle it. A
// plain move says nothing more than its cell. The focused cell tells its own new state, also when
// the list is sorted by another column than the first (Qt tells of the first column's cell).
TEST_F(WindowTest, WhatTheSelectionKeysDoIsHeard)
{
    OpenWithUsers();
    QApplication::setActiveWindow(m_form1.get());
    Grid().setFocus();
    Key(Qt::Key_2, Qt::AltModifier); // sorted by the full name: the current cell is in that column
    Key(Qt::Key_Home);
    ASSERT_EQ(Grid().currentIndex().column(), 1);
    AccessibilityEvents events;
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString heard;   // empty: nothing
        QString focused; // the focused cell's state that must be told ("=1", "=0"); empty: none
    } steps[] = {
        {Qt::Key_Down, Qt::NoModifier, {}, {}},
        {Qt::Key_Down, Qt::ShiftModifier, "выбрано: 2 пользователя", "=1"},
        {Qt::Key_Down, Qt::ShiftModifier, "выбрано: 3 пользователя", "=1"},
        {Qt::Key_Up, Qt::ShiftModifier, "выбрано: 2 пользователя", {}},
        {Qt::Key_Up, Qt::ControlModifier, "выбран", {}},
        {Qt::Key_Down, Qt::ControlModifier, "выбран", {}},
        {Qt::Key_Down, Qt::ControlModifier, "не выбран", {}},
        {Qt::Key_Space, Qt::ControlModifier, "выбран, выбрано: 3 пользователя", "=1"},
        {Qt::Key_Space, Qt::ControlModifier, "не выбран, выбрано: 2 пользователя", "=0"},
        {Qt::Key_Up, Qt::ControlModifier, "выбран", {}},
        {Qt::Key_Up, Qt::NoModifier, "выбрано: 1 пользователь", {}},
        {Qt::Key_Up, Qt::NoModifier, {}, {}},
        {Qt::Key_A, Qt::ControlModifier, "выбрано: 4 пользователя", {}},
        {Qt::Key_End, Qt::NoModifier, "выбрано: 1 пользователь", {}},
        {Qt::Key_Up, Qt::ShiftModifier, "выбрано: 2 пользователя", "=1"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message()
                     << "key " << QKeySequence(step.key | step.modifiers).toString().toStdString());
        events.Heard.clear();
        events.Selected.clear();
        Key(step.key, step.modifiers);
        EXPECT_EQ(events.Heard, step.heard.isEmpty() ? QStringList() : QStringList{step.heard});
        if (!step.focused.isEmpty()) {
            const QString focused = Grid().currentIndex().data().toString();
            EXPECT_TRUE(events.Selected.contains(focused + step.focused))
                << events.Selected.join(u'|').toStdString();
        }
    }
    // Ctrl+A on a Russian layout is Ctrl+Ф, taken by the window: said as well.
    Key(Qt::Key_Home);
    events.Heard.clear();
    CtrlKey(Grid(), u'ф');
    EXPECT_EQ(events.Heard, QStringList{QStringLiteral("выбрано: 4 пользователя")});
    EXPECT_EQ(Grid().SelectedRows().size(), 4);
}

// A new office's failing line says why in full: its reason wraps in the check's column, the row as
// tall as it needs; a line that passes stays one text line high. In a dialog too narrow for the
// designed columns (a small screen, a large scale) the check's column keeps a readable width.
TEST_F(WindowTest, ANewOfficesReasonsAreShownWhole)
{
    OpenWithUsers();
    QStringList cut;
    int reasons = 0, narrowest = 0;
    m_dialog = [&](QDialog& d) {
        d.show();
        auto& lines = Control<QTableView>(d, "Lines");
        Control<QPlainTextEdit>(d, "People")
            .setPlainText(QString(40, u'Д') +
                          QStringLiteral(";Длинное имя\nБез полного\nГотов;Готов Годен\n"));
        const QFontMetrics fm(lines.font());
        for (const int width : {d.width(), 640}) {
            d.resize(width, d.height());
            QCoreApplication::processEvents();
            narrowest = lines.columnWidth(4);
            for (int r = 0; r < lines.model()->rowCount(); ++r) {
                const QString reason = lines.model()->index(r, 4).data().toString();
                const QRect room(0, 0, lines.columnWidth(4) - 8, 10000);
                if (reason == texts::Text(texts::NewOfficeOk)) {
                    EXPECT_EQ(lines.rowHeight(r), lines.verticalHeader()->defaultSectionSize());
                    continue;
                }
                ++reasons;
                if (fm.boundingRect(room, Qt::TextWordWrap, reason).height() > lines.rowHeight(r) ||
                    fm.horizontalAdvance(reason) < room.width())
                    cut << reason; // (each reason here is wider than its column: it must wrap)
            }
        }
        d.hide();
        return int(QDialog::Rejected);
    };
    Form1().findChild<QAction*>(QStringLiteral("NewOfficeAction"))->trigger();
    EXPECT_EQ(reasons, 4);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'|').toStdString();
    EXPECT_GE(narrowest, QFontMetrics(Form1().font()).horizontalAdvance(QString(20, u'x')));
}

// Every window opens within its screen's free area (here the offscreen platform's 800 × 600), however
// large it was designed: the journal, a new office, the settings, the user dialog.
TEST_F(WindowTest, EveryWindowOpensOnItsScreen)
{
    OpenWithUsers();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    QStringList opened;
    m_dialog = [&](QDialog& d) {
        opened << d.objectName();
        EXPECT_TRUE(free.contains(d.geometry()))
            << d.objectName().toStdString() << " " << d.geometry().width() << "×" << d.geometry().height();
        return int(QDialog::Rejected);
    };
    QApplication::setActiveWindow(m_form1.get());
    for (const char16_t key : {u'j', u'm', u','}) {
        CtrlKey(Grid(), key);
        QApplication::setActiveWindow(m_form1.get());
    }
    Key(Qt::Key_Insert);
    EXPECT_EQ(opened.size(), 4) << opened.join(u' ').toStdString();
}

// The commands' icons read on the palette's buttons, dark or high-contrast, as well as on the light
// one they were drawn for: as large a share of each icon stands out from the button at 3:1 (at least
// half the share it has on light buttons).
TEST(Icons, TheyReadOnDarkAndHighContrastButtons)
{
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const auto standing = [&](QIcon (*make)()) {
        const double button = luminance(QApplication::palette().color(QPalette::Button));
        const QImage drawn = make().pixmap(16, 16).toImage();
        int opaque = 0, standing = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (const QColor c = drawn.pixelColor(x, y); c.alpha() > 200) {
                    ++opaque;
                    const double l = luminance(c);
                    standing += (std::max(l, button) + 0.05) / (std::min(l, button) + 0.05) >= 3.0;
                }
        return opaque ? double(standing) / opaque : 0.0;
    };
    const QPalette light = QApplication::palette();
    QPalette dark = light, contrast = light;
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    contrast.setColor(QPalette::Button, Qt::black);
    contrast.setColor(QPalette::ButtonText, Qt::white);
    const struct
    {
        const char* name;
        QIcon (*make)();
    } icons[] = {{"Add", icons::Add},           {"Edit", icons::Edit},     {"Delete", icons::Delete},
                 {"Settings", icons::Settings}, {"Browse", icons::Browse}, {"Test", icons::Test},
                 {"Cancel", icons::Cancel}};
    for (const auto& icon : icons) {
        QApplication::setPalette(light);
        const double onLight = standing(icon.make);
        for (const QPalette& palette : {dark, contrast}) {
            QApplication::setPalette(palette);
            EXPECT_GE(standing(icon.make), onLight / 2)
                << icon.name << " on " << palette.color(QPalette::Button).name().toStdString();
        }
    }
    QApplication::setPalette(light);
}

// A list window's columns are as wide as their texts while its screen has room for them all, also
// before the window is first shown (not laid out yet); only a table too wide for its screen has its
// long names cut, so that the last column stays in view.
TEST(Placement, NamesAreCutOnlyWhenTheScreenHasNoRoom)
{
    const QString name(20, u'Ш');
    for (const auto& [columns, cut] : {std::pair{2, false}, {5, true}}) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* table = new QTableView;
        layout->addWidget(table);
        QStandardItemModel model(1, columns + 1);
        for (int c = 0; c < columns; ++c)
            model.setItem(0, c, new QStandardItem(name));
        model.setItem(0, columns, new QStandardItem(QStringLiteral("итог")));
        table->setModel(&model);
        FitColumns(*table);
        EXPECT_EQ(table->columnWidth(0) < table->fontMetrics().horizontalAdvance(name), cut) << columns;
    }
}

#ifndef _WIN32 // prctl: Linux
TEST(Process, OtherProgramsMayNotReadItsMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's leak check needs to read the process";
#else
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0);
#endif
}
#endif

} // namespace

namespace {

using namespace windowtest;

// A window narrower than the saved column widths shows no horizontal scroll bar: the columns give way
// and fit. The empty list's blank row is never drawn as selected.
TEST_F(WindowTest, TheColumnsFitTheWindowAndTheEmptyRowIsNotSelected)
{
    Run(m_path, Users);
    WriteIni(testdb::AdminPassword(), "[]\r\nWidths=300,400,200\r\nWidth=500\r\nHeight=250\r\n");
    Open();
    m_form1->resize(360, 250);
    QCoreApplication::processEvents();
    UserGridView& grid = Grid();
    int total = 0;
    for (int c = 0; c < UserGridModel::VisibleColumns; ++c)
        total += grid.columnWidth(c);
    EXPECT_LE(total, grid.viewport()->width());
    EXPECT_FALSE(grid.horizontalScrollBar()->isVisible());
    EXPECT_GE(grid.columnWidth(UserGridModel::VisibleColumns - 1),
              grid.horizontalHeader()->minimumSectionSize());

    // Made wide again, the columns get their room back; what is kept is what was chosen.
    m_form1->resize(1100, 250);
    QCoreApplication::processEvents();
    EXPECT_EQ(ColumnWidth(UserGrid::ShortName), 300);
    EXPECT_EQ(ColumnWidth(UserGrid::FullName), 400);
    m_form1->resize(360, 250);
    QCoreApplication::processEvents();
    Form1().SaveSettings();
    EXPECT_TRUE(IniContent().contains("Widths=300,400,")) << IniContent().toStdString();

    Run(m_path, QStringLiteral("delete from RELAY;\ndelete from STORE_WINDOW;\ndelete from OPERATOR;"));
    Key(Qt::Key_F5);
    EXPECT_EQ(Panel(0), QStringLiteral("0"));
    EXPECT_TRUE(grid.selectionModel()->selectedIndexes().isEmpty());
}

// A window left larger than the screen it opens on (saved at another scale, or on a larger screen)
// opens inside that screen, its buttons and status bar reachable.
TEST_F(WindowTest, ARestoredWindowFitsItsScreen)
{
    Run(m_path, Users);
    WriteIni(testdb::AdminPassword(), "[]\r\nLeft=300\r\nTop=200\r\nWidth=9000\r\nHeight=7000\r\n");
    Open();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(screen.contains(m_form1->frameGeometry()))
        << m_form1->frameGeometry().width() << "x" << m_form1->frameGeometry().height();
    EXPECT_TRUE(Button1("SpeedButton4").isVisible());
}

} // namespace
