#include "controltexts.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>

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
        EXPECT_EQ(control->property(c.Property).toString().section(u'\t', 0, 0), texts::Text(c.Text))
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
    EXPECT_EQ(table->columnCount(), 3);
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
    EXPECT_GE(grid.columnWidth(UserGrid::Password), grid.horizontalHeader()->minimumSectionSize());

    // Made wide again, the columns get their room back; what is kept is what was chosen.
    m_form1->resize(1100, 250);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.columnWidth(UserGrid::ShortName), 300);
    EXPECT_EQ(grid.columnWidth(UserGrid::FullName), 400);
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
