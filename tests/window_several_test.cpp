#include "databasemenu.h"
#include "newoffice.h"
#include "ownerfile.h"
#include "protectedform.h"
#include "windowfixture.h"

#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTableView>

#include <utility>

// Beyond the single user: several selected at once, a quick switch between the databases used lately,
// and a new office added in one step.
namespace {

using namespace windowtest;

class SeveralTest : public WindowTest
{
protected:
    // Selects the users of `keys` in the list, as Ctrl with a click does.
    void SelectSeveral(const QStringList& keys)
    {
        Grid().clearSelection();
        for (const QString& key : keys) {
            const int row = Column(UserGrid::Key).indexOf(key) + 1;
            ASSERT_GT(row, 0) << key.toStdString();
            Grid().selectionModel()->select(Grid().ViewIndex(row),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    QList<QByteArray> Valid()
    {
        return Stored(QStringLiteral("select ID || ':' || ISVALID from OPERATOR order by ID"));
    }
};

// A mixed selection deleted: asked once with the short names, the users no record refers to deleted,
// the others kept and offered for disabling; a selection disabled and enabled by key, on either
// layout; a stale user in a selection makes the whole change refused, naming it.
TEST_F(SeveralTest, ASelectionIsDeletedDisabledAndEnabledAsAWhole)
{
    Run(m_path, Users);
    WriteIni(testdb::AdminPassword(), "[]\r\nShowPass=1\r\nShowDisable=0\r\n");
    Open();
    SelectSeveral({QStringLiteral("11"), QStringLiteral("33"), QStringLiteral("55")});
    m_answers = {QMessageBox::Yes, QMessageBox::Yes};
    Key(Qt::Key_Delete);
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[0].Title, QStringLiteral("Удаление пользователей"));
    EXPECT_EQ(m_messages[0].Text, QStringLiteral("Удалить 3 пользователя?\n\nПетров\nЁлкина\nFree"));
    EXPECT_EQ(m_messages[0].DefaultButton, QMessageBox::No);
    EXPECT_TRUE(m_messages[1].Text.startsWith(
        QStringLiteral("Не удалены, потому что на них ссылаются записи RELAY или STORE_WINDOW: 1 "
                       "пользователь (Петров).")))
        << m_messages[1].Text.toStdString();
    EXPECT_EQ(Valid(), (QList<QByteArray>{"11:0", "22:1", "44:0"}));
    EXPECT_EQ(Panel(0), QStringLiteral("3"));

    m_messages.clear();
    SelectSeveral({QStringLiteral("11"), QStringLiteral("22"), QStringLiteral("44")});
    KeyOnLayout(Grid(), Qt::ControlModifier, u'e', Layout::Russian); // enable
    EXPECT_EQ(Valid(), (QList<QByteArray>{"11:1", "22:1", "44:1"}));
    SelectSeveral({QStringLiteral("22"), QStringLiteral("44")});
    CtrlKey(Grid(), u'd');
    EXPECT_EQ(Valid(), (QList<QByteArray>{"11:1", "22:0", "44:0"}));
    EXPECT_TRUE(m_messages.empty());

    // Another administrator changed one of them meanwhile: nothing changes, and it is named.
    SelectSeveral({QStringLiteral("11"), QStringLiteral("22")});
    Run(m_path, QStringLiteral("update OPERATOR set FULLNAME = 'Elsewhere' where ID = '22';"));
    CtrlKey(Grid(), u'e');
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(m_messages[0].Text.contains(QStringLiteral("Admin"))) << m_messages[0].Text.toStdString();
    EXPECT_EQ(Valid(), (QList<QByteArray>{"11:1", "22:0", "44:0"}));
}

// The databases used lately: remembered once reached (the password sealed as Pass is, in a section of
// their own), each keeping its number, the open one marked; switched to by Ctrl+1 … Ctrl+5 and from the
// settings dialog's drop-down list; removed from the list, but never the one open.
TEST_F(SeveralTest, ADatabaseUsedLatelyIsASwitchAway)
{
    Run(m_path, Users);
    const QString other = MakeDatabase(testdb::Win1251);
    Run(other,
        QStringLiteral("insert into OPERATOR values ('x1', 'Other', 'Other office', NULL, 1, 1, 1, 1);"));
    WriteIni(testdb::AdminPassword());
    Open();
    m_dialog = SaveSettingsDialog([&](QDialog& d) { Edit(d, "Edit1").setText(other); });
    Button1("SpeedButton4").click();
    EXPECT_EQ(Panel(0), QStringLiteral("1"));
    const QByteArray ini = IniContent();
    EXPECT_TRUE(ini.contains("[Databases]\r\nFile1=" + m_path.toUtf8() + "\r\n")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("\r\nFile2=" + other.toUtf8() + "\r\n")) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QByteArray("\r\nPass2=") + ProtectedMark));
    EXPECT_FALSE(ini.contains(testdb::AdminPassword().toUtf8()));

    // The numbers stay: Ctrl+2 twice stays on the second.
    QApplication::setActiveWindow(&Form1()); // (the dialog was the active window)
    CtrlKey(Grid(), u'1');
    EXPECT_EQ(Panel(0), QStringLiteral("4"));
    EXPECT_EQ(Form1().Settings.DatabaseFile, m_path);
    EXPECT_TRUE(IniContent().contains("[Base]\r\nFile=" + m_path.toUtf8()));
    for (int i = 0; i < 2; ++i) {
        CtrlKey(Grid(), u'2');
        EXPECT_EQ(Form1().Settings.DatabaseFile, other);
    }
    auto& menu = Control<DatabaseMenu>(Form1(), "DatabaseMenu");
    emit menu.aboutToShow();
    ASSERT_GE(menu.actions().size(), 2);
    EXPECT_FALSE(menu.actions().at(0)->isChecked());
    EXPECT_TRUE(menu.actions().at(1)->isChecked()); // the open one

    // From the settings dialog: the list fills login and password.
    QStringList offered;
    m_dialog = [&](QDialog& d) {
        Edit(d, "Edit2").clear();
        Edit(d, "Edit3").clear();
        auto& list = Control<DatabaseMenu>(d, "DatabaseMenu");
        emit list.aboutToShow();
        for (QAction* a : list.actions())
            offered << a->text();
        list.actions().at(0)->trigger();
        EXPECT_EQ(Edit(d, "Edit1").text(), m_path);
        EXPECT_EQ(Edit(d, "Edit2").text(), testdb::AdminUser());
        EXPECT_EQ(Edit(d, "Edit3").text(), testdb::AdminPassword());
        Button(d, "BitBtn2").click();
        return d.result();
    };
    Button1("SpeedButton4").click();
    ASSERT_GE(offered.size(), 2);
    EXPECT_EQ(offered[0], texts::DatabaseEntryFor(m_path, testdb::AdminUser()) + QStringLiteral("\tCtrl+1"));
    EXPECT_EQ(Panel(0), QStringLiteral("4"));

    // The open one stays, and says why; another goes, from data.ini too.
    emit menu.aboutToShow();
    Control<QMenu>(menu, "ForgetMenu").actions().at(0)->trigger();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].Text, texts::Text(texts::DatabaseInUse));
    emit menu.aboutToShow();
    Control<QMenu>(menu, "ForgetMenu").actions().at(1)->trigger();
    EXPECT_FALSE(IniContent().contains("=" + other.toUtf8())) << IniContent().toStdString();
    EXPECT_TRUE(IniContent().contains("File1=" + m_path.toUtf8())) << IniContent().toStdString();
}

// A dozen people pasted as from a spreadsheet, some lines faulty: nothing can be saved until every
// line passes; then all are saved at once with generated passwords, and their slips print, one per
// user with cut lines, while the export writes a file only its owner can read.
TEST_F(SeveralTest, ANewOfficeIsAddedInOneStep)
{
    OpenWithUsers();
    QString pasted;
    for (int i = 1; i <= 12; ++i)
        pasted += QStringLiteral("Клерк%1\tКлерк номер %1\n").arg(i);
    const QString faulty = pasted + QStringLiteral("Без полного имени\n;Без краткого имени\n");
    const QString pdf = m_dir.filePath(QStringLiteral("slips.pdf"));
    const QString csv = m_dir.filePath(QStringLiteral("new.csv"));
    modal::SetPrintHandler([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    modal::SetSaveFileHandler([&](const modal::SaveFileRequest&) -> std::optional<QString> { return csv; });
    QStringList problems;
    bool savableWithFaults = true;
    QStringList passwords;
    m_dialog = [&](QDialog& d) {
        auto& people = Control<QPlainTextEdit>(d, "People");
        auto& lines = Control<QTableView>(d, "Lines");
        const auto cell = [&](int r, int c) { return lines.model()->index(r, c).data().toString(); };
        people.setPlainText(faulty);
        savableWithFaults = Button(d, "Save").isEnabled();
        for (int r = 0; r < lines.model()->rowCount(); ++r)
            if (cell(r, 4) != QStringLiteral("готово"))
                problems << cell(r, 4);
        people.setPlainText(pasted); // corrected
        Button(d, "Save").click();
        for (int r = 0; r < lines.model()->rowCount(); ++r)
            passwords << cell(r, 3);
        Button(d, "Print").click();
        Button(d, "Export").click();
        Button(d, "Close").click();
        return d.result();
    };
    Form1().findChild<QAction*>(QStringLiteral("NewOfficeAction"))->trigger();
    EXPECT_FALSE(savableWithFaults);
    EXPECT_EQ(problems, (QStringList{texts::Text(texts::NewOfficeTwoFields), texts::Text(texts::NoShortName)}));
    ASSERT_EQ(passwords.size(), 12);
    EXPECT_EQ(QSet<QString>(passwords.begin(), passwords.end()).size(), 12);
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from OPERATOR where SHORTNAME starting with 'Клерк'")),
              QList<QByteArray>{"12"});
    EXPECT_EQ(Panel(0), QStringLiteral("16"));
    EXPECT_TRUE(m_messages.empty()) << m_messages.front().Text.toStdString();

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString slips = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_EQ(slips.count(QStringLiteral("линия отреза")), 13) << slips.left(300).toStdString();
    for (int i = 0; i < 12; ++i) {
        EXPECT_TRUE(slips.contains(QStringLiteral("Клерк номер %1").arg(i + 1)));
        EXPECT_TRUE(slips.contains(passwords[i])) << passwords[i].toStdString();
    }
    // Both files hold passwords: their owner's alone.
    for (const QString& file : {csv, pdf}) {
        std::string seen;
        EXPECT_TRUE(ForTheOwnerAlone(file, &seen)) << file.toStdString() << ": " << seen;
    }
}

// A clipboard whose owner answers one request and goes (a clipboard tool's last paste, a program that
// closes): its first request is answered, every later one gets nothing and is counted.
class OnceMimeData : public QMimeData
{
public:
    OnceMimeData(QString text, bool answers) : m_text(std::move(text)), m_answered(!answers) {}
    int LateRequests() const { return m_late; }
    QStringList formats() const override
    {
        return Answer() ? QStringList{QStringLiteral("text/plain")} : QStringList();
    }
    bool hasFormat(const QString& mimeType) const override { return Answer() && mimeType == u"text/plain"; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override
    {
        return Answer() && mimeType.startsWith(QLatin1String("text/plain")) ? QVariant(m_text) : QVariant();
    }

private:
    bool Answer() const
    {
        if (std::exchange(m_answered, true)) {
            ++m_late;
            return false;
        }
        return true;
    }
    QString m_text;
    mutable bool m_answered;
    mutable int m_late = 0;
};

// A paste into the new office's box reads the clipboard once: a clipboard gone after its first answer
// pastes its text, once and whole (or cut to the limit, said so); one that answers nothing pastes
// nothing; neither is asked again.
TEST_F(SeveralTest, APasteReadsTheClipboardOnce)
{
    OpenWithUsers();
    QString many;
    for (int i = 0; i < newoffice::MaxLines + 5; ++i)
        many += QStringLiteral("К%1\tКлерк %1\n").arg(i);
    const struct
    {
        const char* Name;
        QString Text;
        bool Answers;
        QString Pasted;
    } cases[] = {
        {"answered once", QStringLiteral("Клерк1\tКлерк первый\nКлерк2\tКлерк второй\n"), true,
         QStringLiteral("Было\nКлерк1\tКлерк первый\nКлерк2\tКлерк второй\n")},
        {"cut to the limit", many, true,
         QStringLiteral("Было\n") +
             many.left(many.indexOf(QStringLiteral("\nК%1\t").arg(newoffice::MaxLines)) + 1)},
        {"answered nothing", QStringLiteral("Клерк1\tКлерк первый\n"), false, QStringLiteral("Было\n")},
    };
    for (const auto& c : cases) {
        auto* clipboard = new OnceMimeData(c.Text, c.Answers); // (the clipboard's own from here)
        QGuiApplication::clipboard()->setMimeData(clipboard);
        QString pasted;
        m_dialog = [&](QDialog& d) {
            auto& people = Control<QPlainTextEdit>(d, "People");
            people.setPlainText(QStringLiteral("Было\n"));
            people.moveCursor(QTextCursor::End);
            people.setFocus();
            QTest::keyClick(&people, Qt::Key_V, Qt::ControlModifier);
            pasted = people.toPlainText();
            if (c.Answers) {
                EXPECT_EQ(clipboard->LateRequests(), 0) << c.Name;
            }
            return int(QDialog::Rejected);
        };
        Form1().findChild<QAction*>(QStringLiteral("NewOfficeAction"))->trigger();
        EXPECT_EQ(pasted.count(u'\n'), c.Pasted.count(u'\n')) << c.Name;
        EXPECT_TRUE(pasted == c.Pasted) << c.Name;
        QGuiApplication::clipboard()->clear();
    }
}

} // namespace
