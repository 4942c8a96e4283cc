#include "databasemenu.h"
#include "ownerfile.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QDir>
#include <QStatusBar>
#include <QTableView>

// Every change journaled and undoable, the database named and guarded, and an import that shows what it
// will do: through the window, as the administrator uses them.
namespace {

using namespace windowtest;

class ChangesWindowTest : public WindowTest
{
protected:
    // Every column of every user, as isql sees them.
    QList<QByteArray> Everything()
    {
        return Stored(QStringLiteral(
            "select '[' || ID || ']' || coalesce(SHORTNAME, '-') || '|' || coalesce(FULLNAME, '-') || '|' || "
            "coalesce(POSTOFFICEID, '-') || '|' || coalesce(ISVALID, '-') || coalesce(INSTALL_SHELL, '-') || "
            "coalesce(RUN_EXPLORER, '-') || coalesce(RUN_WIN_SHELL, '-') from OPERATOR order by ID"));
    }
    QString JournalFile()
    {
        const QStringList files = QDir(QFileInfo(KeyFile()).absolutePath())
                                      .entryList({QStringLiteral("journal-*.txt")}, QDir::Files);
        return files.isEmpty() ? QString() : QFileInfo(KeyFile()).absoluteDir().filePath(files.front());
    }
    void OpenWithSecretKeys()
    {
        Run(m_path,
            Users + QStringLiteral("insert into OPERATOR values ('Zq-821994', 'Plain', 'Plain user', 77, "
                                   "1, 0, 1, 0);\n"));
        WriteIni(testdb::AdminPassword(), "[]\r\nShowPass=1\r\nShowDisable=0\r\n");
        Open();
    }
};

// A plain user deleted comes back by Ctrl+Z (Ctrl+Я on a Russian layout) with every column, the hidden
// ones too, as it was; the journal is its owner's alone and holds no password in clear.
TEST_F(ChangesWindowTest, ADeletedUserComesBackByCtrlZ)
{
    OpenWithSecretKeys();
    const QList<QByteArray> before = Everything();
    Select(QStringLiteral("Zq-821994"));
    m_answers = {QMessageBox::Yes};
    Key(Qt::Key_Delete);
    ASSERT_NE(Everything(), before);
    KeyOnLayout(Grid(), Qt::ControlModifier, u'z', Layout::Russian);
    EXPECT_EQ(Everything(), before);
    EXPECT_TRUE(Panel(1).startsWith(QStringLiteral("Отменено: удаление (Plain)"))) << Panel(1).toStdString();
    EXPECT_EQ(CurrentKey(), QStringLiteral("Zq-821994"));

    const QString journal = JournalFile();
    ASSERT_FALSE(journal.isEmpty());
    QFile f(journal);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    EXPECT_FALSE(content.contains("Zq-821994"));
    EXPECT_FALSE(content.contains(QByteArray("Zq-821994").toBase64()));
    std::string seen;
    EXPECT_TRUE(ForTheOwnerAlone(journal, &seen)) << seen;

    // Nothing left to take back: said so, nothing changed.
    CtrlKey(Grid(), u'z');
    EXPECT_EQ(Panel(1), texts::Text(texts::NothingToUndo));
    EXPECT_EQ(Everything(), before);
}

// An edit taken back from the journal's window: found by a name, "Отменить изменение", and the window
// shows the entries newest first with the undo among them.
TEST_F(ChangesWindowTest, AnEditIsUndoneFromTheJournal)
{
    OpenWithSecretKeys();
    const QList<QByteArray> before = Everything();
    Select(QStringLiteral("33"));
    m_dialog = UserDialog(QStringLiteral("Ёлкина"), QStringLiteral("Ёлкина Анна Петровна"),
                          QStringLiteral("33"), true);
    Key(Qt::Key_Return);
    ASSERT_NE(Everything(), before);
    QStringList shown;
    m_dialog = [&](QDialog& d) {
        Edit(d, "JournalFind").setText(QStringLiteral("Ёлкина"));
        auto& table = Control<QTableView>(d, "JournalEntries");
        EXPECT_EQ(table.model()->rowCount(), 1);
        table.selectRow(0);
        Button(d, "UndoEntry").click();
        Edit(d, "JournalFind").clear();
        for (int r = 0; r < table.model()->rowCount(); ++r)
            shown << table.model()->index(r, 1).data().toString() + u'/' +
                         table.model()->index(r, 6).data().toString();
        return int(QDialog::Rejected);
    };
    QApplication::setActiveWindow(&Form1()); // (as the window manager does when a dialog closes)
    KeyOnLayout(Grid(), Qt::ControlModifier, u'j', Layout::Russian);
    EXPECT_EQ(shown, (QStringList{"отмена изменения/сохранено", "изменение/отменено"}));
    EXPECT_EQ(Everything(), before);
}

// A line the program did not write (a forged delete of a user who never existed, the password its
// writer's) shows as damaged in the journal's window; neither "Отменить изменение" (held back, saying
// why) nor Ctrl+Z takes it back, nor passes over it to take back the change before it.
TEST_F(ChangesWindowTest, ADamagedEntryIsShownAndNeverTakenBack)
{
    OpenWithSecretKeys();
    Select(QStringLiteral("Zq-821994"));
    m_answers = {QMessageBox::Yes};
    Key(Qt::Key_Delete);
    const QList<QByteArray> before = Everything();
    {
        QFile f(JournalFile());
        ASSERT_TRUE(f.open(QIODevice::Append));
        const QByteArray row = QByteArray("ID").toBase64() + ":t" + QByteArray("Chosen-1").toBase64() + ',' +
                               QByteArray("SHORTNAME").toBase64() + ":t" + QByteArray("Ghost").toBase64();
        f.write("E\tforged\t2026-12-16T10:00:00.000\t\t\t3\t\t1\t" + QByteArray("Ghost").toBase64() + '\t' +
                row + "|-\t" + QByteArray(32, 'x').toBase64() + "\nO\tforged\t1\t2026\t" +
                QByteArray(32, 'x').toBase64() + '\n');
    }
    QStringList states;
    m_dialog = [&](QDialog& d) {
        auto& table = Control<QTableView>(d, "JournalEntries");
        for (int r = 0; r < table.model()->rowCount(); ++r)
            states << table.model()->index(r, 6).data().toString();
        table.selectRow(0);
        EXPECT_FALSE(Button(d, "UndoEntry").isEnabled());
        EXPECT_EQ(Button(d, "UndoEntry").toolTip(), texts::Text(texts::ChangeNotVerified));
        Button(d, "UndoEntry").click();
        table.selectRow(1); // the delete it came after can be taken back from the window
        EXPECT_TRUE(Button(d, "UndoEntry").isEnabled());
        return int(QDialog::Rejected);
    };
    QApplication::setActiveWindow(&Form1());
    KeyOnLayout(Grid(), Qt::ControlModifier, u'j', Layout::Russian);
    EXPECT_EQ(states, (QStringList{texts::Text(texts::StateDamaged), texts::Text(texts::StateSaved)}));
    EXPECT_EQ(Everything(), before);
    CtrlKey(Grid(), u'z');
    EXPECT_EQ(Panel(1), texts::Text(texts::ChangeNotVerified));
    EXPECT_EQ(Everything(), before);
}

// An undo taken back from the journal puts the change in force again: it reads so, and Ctrl+Z reaches
// it again. When the newest change cannot be taken back, Ctrl+Z says where the older ones are.
TEST_F(ChangesWindowTest, AnUndoTakenBackPutsTheChangeInForce)
{
    OpenWithSecretKeys();
    const QList<QByteArray> before = Everything();
    Select(QStringLiteral("33"));
    m_dialog = UserDialog(QStringLiteral("Ёлкина"), QStringLiteral("Ёлкина Анна Петровна"),
                          QStringLiteral("33"), true);
    Key(Qt::Key_Return);
    const QList<QByteArray> edited = Everything();
    ASSERT_NE(edited, before);
    QStringList shown;
    m_dialog = [&](QDialog& d) {
        auto& table = Control<QTableView>(d, "JournalEntries");
        for (int undo = 0; undo < 2; ++undo) { // the edit, then its undo: the newest each time
            table.selectRow(0);
            EXPECT_TRUE(Button(d, "UndoEntry").isEnabled()) << undo;
            Button(d, "UndoEntry").click();
        }
        for (int r = 0; r < table.model()->rowCount(); ++r)
            shown << table.model()->index(r, 1).data().toString() + u'/' +
                         table.model()->index(r, 6).data().toString();
        table.selectRow(1); // the undo taken back: nothing to take back
        EXPECT_FALSE(Button(d, "UndoEntry").isEnabled());
        return int(QDialog::Rejected);
    };
    QApplication::setActiveWindow(&Form1());
    CtrlKey(Grid(), u'j');
    EXPECT_EQ(shown, (QStringList{"отмена изменения/сохранено", "отмена изменения/отменено",
                                  "изменение/сохранено"}));
    EXPECT_EQ(Everything(), edited);
    QApplication::setActiveWindow(&Form1());
    CtrlKey(Grid(), u'z'); // the edit, in force again
    EXPECT_EQ(Everything(), before) << Panel(1).toStdString();

    // A change made after it, then changed by someone else: Ctrl+Z refuses it and says where the
    // older changes are, each time.
    Select(QStringLiteral("55"));
    m_answers = {QMessageBox::Yes};
    Key(Qt::Key_Delete);
    Select(QStringLiteral("44"));
    m_dialog =
        UserDialog(QStringLiteral("Four"), QStringLiteral("Renamed by me"), QStringLiteral("44"), false);
    Key(Qt::Key_Return);
    Run(m_path, QStringLiteral("update OPERATOR set FULLNAME = 'Renamed elsewhere' where ID = '44';"));
    const QList<QByteArray> changed = Everything();
    const QString older = texts::Format(texts::UndoOlderInJournal, QStringLiteral("Ctrl+J"));
    for (int press = 0; press < 2; ++press) {
        m_messages.clear();
        QApplication::setActiveWindow(&Form1());
        CtrlKey(Grid(), u'z');
        ASSERT_EQ(m_messages.size(), 1u) << press;
        EXPECT_TRUE(m_messages[0].Text.startsWith(QStringLiteral("Отменить нельзя"))) << press;
        EXPECT_TRUE(m_messages[0].Text.endsWith(older)) << m_messages[0].Text.toStdString();
        EXPECT_EQ(Everything(), changed);
    }
}

// A database named, coloured and marked as the working one: the title and the status bar say its
// name; a delete there asks first, naming it, Нет first; a switch to it says where it went.
TEST_F(ChangesWindowTest, AWorkingDatabaseAsksBeforeAChange)
{
    OpenWithSecretKeys();
    m_dialog = [&](QDialog& d) {
        if (d.objectName() == QLatin1String("DatabaseLabelDialog")) {
            Edit(d, "DatabaseName").setText(QStringLiteral("Бухгалтерия"));
            Control<QComboBox>(d, "DatabaseColour").setCurrentIndex(1);
            Check(d, "DatabaseWorking").setChecked(true);
            PressKey(Check(d, "DatabaseWorking"), Qt::Key_Return); // Enter saves from any field
            return d.result();
        }
        d.findChild<QAction*>(QStringLiteral("DatabaseLabelButton"))->trigger();
        Button(d, "BitBtn2").click();
        return d.result();
    };
    Button1("SpeedButton4").click();
    EXPECT_EQ(Form1().windowTitle(), QStringLiteral("Lomarix управление пользователями — Бухгалтерия"));
    QLabel& panel = Label(Form1(), "DatabasePanel");
    EXPECT_FALSE(panel.isHidden());
    EXPECT_EQ(panel.text(), QStringLiteral("Бухгалтерия (рабочая база)"));
    EXPECT_TRUE(IniContent().contains("Name1=Бухгалтерия")) << IniContent().toStdString();
    EXPECT_TRUE(IniContent().contains("Working1=1"));
    // The databases used lately offer it by its name.
    auto& databases = Control<DatabaseMenu>(Form1(), "DatabaseMenu");
    emit databases.aboutToShow();
    ASSERT_FALSE(databases.actions().isEmpty());
    EXPECT_TRUE(databases.actions().at(0)->text().startsWith(QStringLiteral("Бухгалтерия — ") + m_path))
        << databases.actions().at(0)->text().toStdString();

    const QList<QByteArray> before = Everything();
    Select(QStringLiteral("55"));
    m_messages.clear();
    m_answers = {QMessageBox::No};
    Key(Qt::Key_Delete);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(m_messages[0].Text.startsWith(QStringLiteral("База «Бухгалтерия» отмечена как рабочая.")))
        << m_messages[0].Text.toStdString();
    EXPECT_EQ(m_messages[0].DefaultButton, QMessageBox::No);
    EXPECT_EQ(Everything(), before);

    // Deleted after all; its undo asks too, saying what it would take back.
    m_answers = {QMessageBox::Yes, QMessageBox::Yes};
    Key(Qt::Key_Delete);
    const QList<QByteArray> deleted = Everything();
    ASSERT_NE(deleted, before);
    m_messages.clear();
    m_answers = {QMessageBox::No};
    QApplication::setActiveWindow(&Form1());
    CtrlKey(Grid(), u'z');
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(m_messages[0].Text.contains(QStringLiteral("\n\nОтменить изменение: удаление (")))
        << m_messages[0].Text.toStdString();
    EXPECT_EQ(Everything(), deleted);

    // A change of several users asks saying what it would do, not what it did.
    Select(QStringLiteral("33"));
    m_messages.clear();
    m_answers = {QMessageBox::No};
    QApplication::setActiveWindow(&Form1());
    CtrlKey(Grid(), u'd');
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(m_messages[0].Text.contains(QStringLiteral("\n\nОтключить: ")))
        << m_messages[0].Text.toStdString();
    EXPECT_EQ(m_messages[0].DefaultButton, QMessageBox::No);
    EXPECT_EQ(Everything(), deleted);

    // Another database, then back by Ctrl+1: the switch says where it went.
    const QString other = MakeDatabase(testdb::Win1251);
    m_dialog = SaveSettingsDialog([&](QDialog& d) { Edit(d, "Edit1").setText(other); });
    Button1("SpeedButton4").click();
    EXPECT_EQ(Form1().windowTitle(), QStringLiteral("Lomarix управление пользователями"));
    QApplication::setActiveWindow(&Form1());
    CtrlKey(Grid(), u'1');
    EXPECT_EQ(Panel(1), QStringLiteral("Открыта база: Бухгалтерия — ") + m_path + u'.');
}

// The program's own export imported back changes nothing (and says so before anything is done); a
// spreadsheet with a name changed, a user added and a column of its own is planned, applied as one
// change, journaled, and taken back by Ctrl+Z.
TEST_F(ChangesWindowTest, AnImportShowsWhatItWillDo)
{
    OpenWithSecretKeys();
    const QString exported = m_dir.filePath(QStringLiteral("users.csv"));
    modal::SetSaveFileHandler(
        [&](const modal::SaveFileRequest&) -> std::optional<QString> { return exported; });
    m_answers = {QMessageBox::No}; // no passwords in the file
    CtrlKey(Grid(), u's');
    ASSERT_TRUE(QFile::exists(exported));
    const QList<QByteArray> before = Everything();

    QString file = exported;
    modal::SetOpenFileHandler([&](const modal::OpenFileRequest&) -> std::optional<QString> { return file; });
    QString summary;
    bool appliable = true;
    m_dialog = [&](QDialog& d) {
        summary = Label(d, "ImportSummary").text();
        appliable = Button(d, "ApplyImport").isEnabled();
        return int(QDialog::Rejected);
    };
    m_messages.clear();
    QApplication::setActiveWindow(&Form1());
    CtrlKey(Grid(), u'i');
    EXPECT_TRUE(summary.startsWith(QStringLiteral("Добавить: 0 (пароли из файла: 0, созданы программой: 0), "
                                                  "изменить: 0 (из них переименовать: 0), без изменений: 6, "
                                                  "отключить: 0, не взяты строки: 0.")))
        << summary.toStdString();
    EXPECT_FALSE(appliable);
    EXPECT_EQ(Everything(), before);

    file = m_dir.filePath(QStringLiteral("office.csv"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("Short name;Full name;Enabled;Department\r\n"
                               "Admin;Главный администратор;да;IT\r\n"
                               "Новиков;Новиков Олег;да;Склад\r\n"
                               "Off;Disabled user;может быть;—\r\n")
                    .toUtf8());
    }
    QStringList actions, names, notes;
    QString handedOut;
    m_dialog = [&](QDialog& d) {
        auto& plan = Control<QTableView>(d, "ImportPlan");
        if (!Button(d, "ApplyImport").isVisibleTo(&d)) { // applied: the new user's password, to hand out
            handedOut = plan.model()->index(1, 5).data().toString();
            m_answers = {QMessageBox::Yes}; // closed without printing it
            d.reject();
            return d.result();
        }
        for (int r = 0; r < plan.model()->rowCount(); ++r) {
            actions << plan.model()->index(r, 1).data().toString();
            names << plan.model()->index(r, 2).data().toString();
            notes << plan.model()->index(r, 6).data().toString();
        }
        Button(d, "ApplyImport").click();
        return d.result();
    };
    QApplication::setActiveWindow(&Form1());
    KeyOnLayout(Grid(), Qt::ControlModifier, u'i', Layout::Russian);
    EXPECT_EQ(actions, (QStringList{"изменить", "добавить", "не взята"}));
    // A changed user shows what it was; a refused line keeps the line's names beside why.
    EXPECT_EQ(names, (QStringList{"Admin", "Новиков", "Off"}));
    ASSERT_EQ(notes.size(), 3);
    EXPECT_TRUE(notes[0].startsWith(QStringLiteral("было: полное имя «"))) << notes[0].toStdString();
    EXPECT_TRUE(notes[2].startsWith(QStringLiteral("Не понятно, включён ли пользователь")))
        << notes[2].toStdString();
    EXPECT_EQ(Stored(QStringLiteral("select FULLNAME from OPERATOR where ID = '22'")),
              QList<QByteArray>{text::ToAnsi(u"Главный администратор")});
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from OPERATOR where SHORTNAME = 'Новиков'")),
              QList<QByteArray>{"1"});
    EXPECT_EQ(Panel(1), QStringLiteral("Импорт: добавлено 1, изменено 1, отключено 0."));
    EXPECT_EQ(Stored(QStringLiteral("select ID from OPERATOR where SHORTNAME = 'Новиков'")),
              QList<QByteArray>{handedOut.toLatin1()});
    QApplication::setActiveWindow(&Form1());
    CtrlKey(Grid(), u'z');
    EXPECT_EQ(Everything(), before) << Panel(1).toStdString();
}

// The plan is what "Применить" does: a password only a record names is refused in the plan; a line
// refused at the apply (another administrator changed the user meanwhile) is marked in the plan, which
// stays open, made from the users as they now are, and the rest is applied without choosing the file
// again.
TEST_F(ChangesWindowTest, AnImportsPlanIsWhatIsApplied)
{
    OpenWithSecretKeys();
    Run(m_path, QStringLiteral("insert into STORE_WINDOW values (2, '7777');\n"));
    const QString file = m_dir.filePath(QStringLiteral("office.csv"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text::ToAnsi(u"Фамилия;ФИО;Пароль;Отдел\r\n"
                             u"Admin;Главный администратор;;IT\r\n"
                             u"Складов;Складов Семён;7777;Склад\r\n"
                             u"Новиков;Новиков Олег;;Склад\r\n"));
    }
    modal::SetOpenFileHandler([&](const modal::OpenFileRequest&) -> std::optional<QString> { return file; });
    QList<QStringList> shown; // each showing of the plan: each line's action and note
    m_dialog = [&](QDialog& d) {
        auto& plan = Control<QTableView>(d, "ImportPlan");
        QStringList lines;
        for (int r = 0; r < plan.model()->rowCount(); ++r)
            lines << plan.model()->index(r, 1).data().toString() + u'|' + plan.model()->index(r, 6).data().toString();
        shown << lines;
        if (shown.size() == 1) // meanwhile, another administrator
            Run(m_path, QStringLiteral("update OPERATOR set FULLNAME = 'Кто-то другой' where ID = '22';\n"));
        if (shown.size() == 3) {
            m_answers = {QMessageBox::Yes};
            d.reject();
        } else {
            Button(d, "ApplyImport").click();
        }
        return d.result();
    };
    m_messages.clear();
    QApplication::setActiveWindow(&Form1());
    CtrlKey(Grid(), u'i');
    ASSERT_EQ(shown.size(), 3);
    ASSERT_EQ(shown[0].size(), 3);
    EXPECT_TRUE(shown[0][0].startsWith(QStringLiteral("изменить|"))) << shown[0][0].toStdString();
    EXPECT_EQ(shown[0][1], QStringLiteral("не взята|Пароль уже есть у другого пользователя."));
    EXPECT_EQ(shown[0][2], QStringLiteral("добавить|пароль создан программой"));
    ASSERT_EQ(shown[1].size(), 3);
    EXPECT_TRUE(shown[1][0].startsWith(QStringLiteral("не взята|Не взята при применении: "))) << shown[1][0].toStdString();
    EXPECT_EQ(shown[1][2], QStringLiteral("добавить|пароль создан программой"));
    EXPECT_EQ(Stored(QStringLiteral("select FULLNAME from OPERATOR where ID = '22'")),
              QList<QByteArray>{text::ToAnsi(u"Кто-то другой")});
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from OPERATOR where SHORTNAME = 'Новиков'")),
              QList<QByteArray>{"1"});
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from OPERATOR where ID = '7777'")), QList<QByteArray>{"0"});
}

} // namespace
