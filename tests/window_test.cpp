#include "windowfixture.h"

namespace {

using windowtest::Users;
using windowtest::WindowTest;

TEST_F(WindowTest, StartsWithTheListLoadedAndCommandsEnabled)
{
    OpenWithUsers();
    EXPECT_EQ(m_form1->windowTitle(), QStringLiteral("Lomarix управление пользователями"));
    EXPECT_EQ(Panel(0), QStringLiteral("4"));
    EXPECT_EQ(Panel(1), m_path);
    EXPECT_EQ(Column(UserGrid::ShortName), (QStringList{"Петров", "Admin", "Ёлкина", "Free"}));
    EXPECT_EQ(Column(UserGrid::Password), (QStringList{"11", "22", "33", "55"}));
    EXPECT_EQ(m_form1->Users.CurrentRow(), 1);
    EXPECT_EQ(Ui1().StringGrid1->currentIndex().row(), 0);
    EXPECT_TRUE(CommandsEnabled(true, true));
    const QAbstractItemModel* model = Ui1().StringGrid1->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Краткое имя"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Полное имя"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Пароль"));
    EXPECT_EQ(Ui1().StringGrid1->columnWidth(0), 120);
    EXPECT_EQ(Ui1().StringGrid1->columnWidth(1), 220);
    EXPECT_EQ(Ui1().StringGrid1->columnWidth(2), 80);
    EXPECT_TRUE(Ui1().StringGrid1->isColumnHidden(3));
    EXPECT_TRUE(Ui1().StringGrid1->isColumnHidden(4));
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(WindowTest, EmptyListAllowsOnlyAdding)
{
    WriteIni(testdb::AdminPassword());
    Open();
    EXPECT_EQ(Panel(0), QStringLiteral("0"));
    EXPECT_TRUE(CommandsEnabled(true, false));
}

TEST_F(WindowTest, BlankFirstShortNameDisablesEditAndDelete)
{
    Run(m_path, QStringLiteral("insert into OPERATOR values ('1', '   ', 'Blank', NULL, 1, 1, 1, 1);\n"
                               "insert into OPERATOR values ('2', 'B', 'Named', NULL, 1, 1, 1, 1);\n"));
    WriteIni(testdb::AdminPassword());
    Open();
    EXPECT_TRUE(CommandsEnabled(true, false));
}

TEST_F(WindowTest, UnreachableDatabaseDisablesUserCommandsWithoutAnErrorBox)
{
    Run(m_path, Users);
    WriteIni(QStringLiteral("wrong password"));
    Open();
    EXPECT_EQ(Panel(0), QString());
    EXPECT_EQ(Panel(1), QStringLiteral("Не удалось подключится к базе данных."));
    EXPECT_TRUE(CommandsEnabled(false, false));
    EXPECT_TRUE(m_messages.empty());
    for (int key : {Qt::Key_Insert, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Delete})
        Key(key);
    EXPECT_EQ(m_dialogs, 0);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(WindowTest, HeaderClickSortsKeepsTheSelectionAndSurvivesReloads)
{
    OpenWithUsers();
    Select(QStringLiteral("33"));
    Ui1().StringGrid1->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(Column(UserGrid::ShortName), (QStringList{"Admin", "Free", "Ёлкина", "Петров"}));
    EXPECT_EQ(CurrentKey(), QStringLiteral("33"));
    EXPECT_EQ(Ui1().StringGrid1->currentIndex().row(), 2);
    EXPECT_EQ(m_form1->Users.Tag, 1);

    m_form1->LoadUsers(QStringLiteral("11"));
    EXPECT_EQ(Column(UserGrid::ShortName), (QStringList{"Admin", "Free", "Ёлкина", "Петров"}));
    EXPECT_EQ(CurrentKey(), QStringLiteral("11"));
    EXPECT_EQ(Ui1().StringGrid1->currentIndex().row(), 3);
}

TEST_F(WindowTest, KeysRunTheCommandsWhateverTheModifiers)
{
    OpenWithUsers();
    Key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(m_form3->windowTitle(), QStringLiteral("Новый пользователь"));
    Key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(m_dialogs, 2);
    EXPECT_EQ(m_form3->windowTitle(), QStringLiteral("Петров Пётр"));
    m_answers = {QMessageBox::No};
    Key(Qt::Key_Delete, Qt::AltModifier);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].title, QStringLiteral("Удаление Петров"));
    EXPECT_EQ(m_messages[0].text, QStringLiteral("Удалить Петров Пётр?"));
    EXPECT_EQ(m_messages[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(m_messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from OPERATOR")), QList<QByteArray>{"5"});
}

TEST_F(WindowTest, AddWithTheDisableBoxStoresADisabledUserHiddenFromTheList)
{
    OpenWithUsers();
    m_dialog =
        UserDialog(QStringLiteral("Новый"), QStringLiteral("Новый Пользователь"), QStringLiteral("66"), true);
    Ui1().SpeedButton1->click();
    EXPECT_EQ(Stored(QStringLiteral("select ISVALID || SHORTNAME from OPERATOR where ID = '66'")),
              QList<QByteArray>{text::ToAnsi(u"0Новый")});
    EXPECT_FALSE(Column(UserGrid::Key).contains(QStringLiteral("66")));
    EXPECT_EQ(m_form1->Users.CurrentRow(), 1);
    EXPECT_EQ(Panel(0), QStringLiteral("4"));

    m_dialog = UserDialog(QStringLiteral("Второй"), QStringLiteral("Второй"), QStringLiteral("77"), false);
    Ui1().N1->trigger();
    EXPECT_EQ(CurrentKey(), QStringLiteral("77"));
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(WindowTest, EditChangesTheRowFoundByTheOldPasswordAndKeepsItSelected)
{
    OpenWithUsers();
    Select(QStringLiteral("33"));
    m_dialog = [](QDialog& d) {
        auto& f = static_cast<TForm3&>(d);
        EXPECT_EQ(f.ui->Edit1->text(), QStringLiteral("Ёлкина"));
        EXPECT_EQ(f.ui->Edit2->text(), QStringLiteral("Ёлкина Анна"));
        EXPECT_EQ(f.ui->Edit3->text(), QStringLiteral("33"));
        EXPECT_FALSE(f.ui->CheckBox1->isChecked());
        f.ui->Edit3->setText(QStringLiteral("3333"));
        f.BitBtn1Click();
        return f.result();
    };
    Ui1().SpeedButton2->click();
    EXPECT_EQ(CurrentKey(), QStringLiteral("3333"));
    EXPECT_EQ(Stored(QStringLiteral("select ID from OPERATOR where SHORTNAME = 'Ёлкина'")),
              QList<QByteArray>{"3333"});

    // Saving unchanged values passes the uniqueness check (the user's own row is skipped).
    m_dialog = [](QDialog& d) {
        static_cast<TForm3&>(d).BitBtn1Click();
        return static_cast<TForm3&>(d).result();
    };
    Ui1().SpeedButton2->click();
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(CurrentKey(), QStringLiteral("3333"));
}

TEST_F(WindowTest, FailedChecksKeepTheDialogOpenAndCancelChangesNothing)
{
    OpenWithUsers();
    const struct
    {
        const char* name;
        QString shortName, fullName, password;
        QString message;
    } cases[] = {
        {"all empty", "", "", "", "Не заданно короткое имя."},
        {"listed password with blanks", "x", "y", "  22 ", "Пользователь с таким паролем уже существует."},
        {"character outside Windows-1251", "x", "Straße", "88",
         "Полное имя содержит символы, которые нельзя сохранить в базе данных (допустимы русские и латинские "
         "буквы, цифры и знаки)."},
    };
    for (const auto& c : cases) {
        m_messages.clear();
        bool stayedOpen = false;
        m_dialog = [&](QDialog& d) {
            auto& f = static_cast<TForm3&>(d);
            f.ui->Edit1->setText(c.shortName);
            f.ui->Edit2->setText(c.fullName);
            f.ui->Edit3->setText(c.password);
            f.BitBtn1Click();
            stayedOpen = f.isVisible();
            f.ui->BitBtn2->click();
            return f.result();
        };
        Ui1().SpeedButton1->click();
        EXPECT_TRUE(stayedOpen) << c.name;
        ASSERT_EQ(m_messages.size(), 1u) << c.name;
        EXPECT_EQ(m_messages[0].text, c.message) << c.name;
        EXPECT_EQ(m_messages[0].title, ui::AppTitle());
        EXPECT_EQ(m_form1->Tag, 0) << c.name;
    }
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from OPERATOR")), QList<QByteArray>{"5"});
}

TEST_F(WindowTest, PasswordOfAHiddenDisabledUserIsRefusedByTheServer)
{
    OpenWithUsers(); // "44" is disabled and hidden
    m_dialog = UserDialog(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("44"), false);
    Ui1().SpeedButton1->click();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(m_messages[0].text.contains(QLatin1String("PRIMARY or UNIQUE KEY")))
        << m_messages[0].text.toStdString();
    EXPECT_TRUE(m_form1->StatusPanel(1)->toolTip().contains(QLatin1String("PRIMARY or UNIQUE KEY")));

    // The next command works and the database holds exactly what succeeded.
    m_messages.clear();
    m_dialog = UserDialog(QStringLiteral("ok"), QStringLiteral("ok"), QStringLiteral("45"), false);
    Ui1().SpeedButton1->click();
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(CurrentKey(), QStringLiteral("45"));
    EXPECT_EQ(Stored(QStringLiteral("select SHORTNAME from OPERATOR where ID in ('44', '45') order by ID")),
              (QList<QByteArray>{"Off", "ok"}));
}

TEST_F(WindowTest, DeleteRemovesAnUnreferencedUserAndRefusesAReferencedOne)
{
    OpenWithUsers();
    const QString refusal = QStringLiteral("У данного пользователя есть операции, удалить не возможно.");
    for (const QString& key : {QStringLiteral("11"), QStringLiteral("22")}) { // RELAY only, STORE_WINDOW only
        m_messages.clear();
        Select(key);
        m_answers = {QMessageBox::Yes};
        Ui1().SpeedButton3->click();
        ASSERT_EQ(m_messages.size(), 2u) << key.toStdString();
        EXPECT_EQ(m_messages[1].text, refusal);
        EXPECT_EQ(m_messages[1].icon, QMessageBox::NoIcon);
    }
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from OPERATOR")), QList<QByteArray>{"5"});

    m_messages.clear();
    Select(QStringLiteral("55"));
    m_answers = {QMessageBox::Yes};
    Ui1().N3->trigger();
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(Stored(QStringLiteral("select ID from OPERATOR where ID = '55'")).isEmpty());
    EXPECT_EQ(Column(UserGrid::Key), (QStringList{"11", "22", "33"}));
    EXPECT_EQ(m_form1->Users.CurrentRow(), 1);
    EXPECT_EQ(Panel(0), QStringLiteral("3"));
}

TEST_F(WindowTest, ChangesMadeElsewhereSinceTheLoadAreReportedNotLost)
{
    OpenWithUsers();
    Run(m_path, QStringLiteral("delete from OPERATOR where ID = '33';\n"
                               "update OPERATOR set ID = '5555' where ID = '55';\n"));
    Select(QStringLiteral("33"));
    m_dialog = UserDialog(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("333"), false);
    Ui1().SpeedButton2->click();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(m_messages[0].text.startsWith(QStringLiteral("Пользователь не найден")));
    EXPECT_EQ(Panel(1), m_messages[0].text);
    EXPECT_EQ(Column(UserGrid::Key), (QStringList{"11", "22", "5555"})); // reloaded

    m_messages.clear();
    Run(m_path, QStringLiteral("delete from OPERATOR where ID = '5555';\n"));
    Select(QStringLiteral("5555"));
    m_answers = {QMessageBox::Yes};
    Ui1().SpeedButton3->click();
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_TRUE(m_messages[1].text.startsWith(QStringLiteral("Пользователь не найден")));
    EXPECT_EQ(Column(UserGrid::Key), (QStringList{"11", "22"}));
    EXPECT_EQ(Stored(QStringLiteral("select ID from OPERATOR order by ID")),
              (QList<QByteArray>{"11", "22", "44"}));
}

TEST_F(WindowTest, NoSettingsFileOpensAtTheDefaultPlaceAndClosingWritesAllKeys)
{
    Open(); // no data.ini: default database, which does not connect
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const QSize window = m_form1->frameGeometry().size();
    EXPECT_EQ(m_form1->pos(),
              QPoint(screen.width() / 2 - window.width() / 2, screen.height() / 3 - window.height() / 2));
    EXPECT_TRUE(m_messages.empty());
    m_form1->Settings->Password = QStringLiteral("s3cret");
    m_form1->close();
    const QByteArray ini = IniContent();
    for (const char* key : {"\nLeft=", "\nTop=", "\nShowPass=0", "\nShowDisable=1",
                            "\nFile=C:\\Program Files", "\nLogin=sysdba", "\nPass=lxp1:"})
        EXPECT_TRUE(ini.contains(key)) << key;
    EXPECT_FALSE(ini.contains("s3cret"));
    EXPECT_TRUE(ini.startsWith("[]\r\n"));
}

TEST_F(WindowTest, OffScreenPositionIsBroughtBack)
{
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    WriteIni(testdb::AdminPassword(),
             QStringLiteral("[]\r\nLeft=%1\r\nTop=20\r\n").arg(screen.width() - 10).toUtf8());
    Open();
    EXPECT_EQ(m_form1->pos(), QPoint(0, 20));
}

TEST_F(WindowTest, FailedSaveOnCloseIsShownAndTheWindowClosesAnyway)
{
    OpenWithUsers();
    ASSERT_TRUE(QFile::remove(IniPath()));
    ASSERT_TRUE(QDir().mkdir(IniPath())); // the settings file is now a folder
    m_form1->show();
    EXPECT_TRUE(m_form1->close());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, QStringLiteral("Unable to write to ") + IniPath() + u'.');
    EXPECT_EQ(m_messages[0].icon, QMessageBox::Critical);
    EXPECT_FALSE(m_form1->isVisible());
}

TEST_F(WindowTest, SettingsDialogTestsTypedValuesWithoutStoringThem)
{
    OpenWithUsers();
    const QByteArray before = IniContent();
    QString shownLogin;
    m_dialog = [&](QDialog& d) {
        auto& f = static_cast<TForm2&>(d);
        shownLogin = f.ui->Edit2->text();
        EXPECT_EQ(f.ui->Edit3->echoMode(), QLineEdit::Password);
        f.ui->Edit3->setText(QStringLiteral("wrong"));
        f.ui->SpeedButton2->click();
        EXPECT_TRUE(f.ui->Label4->text().contains(QLatin1String("Your user name and password")));
        EXPECT_EQ(f.ui->Label4->toolTip(), f.ui->Label4->text());
        EXPECT_EQ(f.ui->Label4->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        f.ui->Edit3->setText(testdb::AdminPassword());
        f.ui->SpeedButton2->click();
        EXPECT_EQ(f.ui->Label4->text(), QStringLiteral("Все Ок!"));
        EXPECT_EQ(f.ui->Label4->toolTip(), QString());
        EXPECT_EQ(f.ui->Label4->palette().color(QPalette::WindowText), QColor(0, 128, 0));
        f.ui->CheckBox1->setChecked(false);
        f.ui->BitBtn3->click(); // cancel
        return f.result();
    };
    Ui1().SpeedButton4->click();
    EXPECT_EQ(shownLogin, testdb::AdminUser());
    EXPECT_EQ(IniContent(), before);
    EXPECT_TRUE(m_form1->Settings->ShowPasswords);
    EXPECT_TRUE(m_messages.empty());

    // The next opening shows an empty result label again.
    m_dialog = [&](QDialog& d) {
        EXPECT_EQ(static_cast<TForm2&>(d).ui->Label4->text(), QString());
        return int(QDialog::Rejected);
    };
    Ui1().SpeedButton4->click();
}

TEST_F(WindowTest, SavedListOptionsReloadTheListAndBadSettingsKeepTheOldRows)
{
    OpenWithUsers();
    Select(QStringLiteral("33"));
    m_dialog = SaveSettingsDialog([](TForm2& f) {
        f.ui->CheckBox1->setChecked(false); // mask passwords
        f.ui->CheckBox2->setChecked(false); // show disabled users
    });
    Ui1().SpeedButton4->click();
    EXPECT_EQ(Column(UserGrid::Key), (QStringList{"11", "22", "33", "44", "55"}));
    EXPECT_EQ(Column(UserGrid::Password), QStringList(5, UserGrid::Mask));
    EXPECT_EQ(m_form1->Users.CurrentRow(), 1);
    const QByteArray ini = IniContent();
    EXPECT_TRUE(ini.contains("\r\nShowPass=0\r\nShowDisable=0\r\n"));
    EXPECT_FALSE(ini.contains(testdb::AdminPassword().toUtf8()));
    EXPECT_TRUE(ini.contains("\r\nPass=lxp1:"));

    m_dialog = SaveSettingsDialog([](TForm2& f) { f.ui->Edit3->setText(QStringLiteral("wrong")); });
    Ui1().SpeedButton4->click();
    EXPECT_EQ(Column(UserGrid::Key).size(), 5); // old rows kept
    EXPECT_TRUE(CommandsEnabled(false, false));
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(WindowTest, FailedSaveOfTheSettingsEndsTheCommandWithTheErrorShown)
{
    OpenWithUsers();
    ASSERT_TRUE(QFile::remove(IniPath()));
    ASSERT_TRUE(QDir().mkdir(IniPath()));
    m_dialog = SaveSettingsDialog([](TForm2& f) { f.ui->Edit3->setText(QStringLiteral("wrong")); });
    Ui1().SpeedButton4->click();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, QStringLiteral("Unable to write to ") + IniPath() + u'.');
    EXPECT_EQ(m_form1->Settings->Password, QStringLiteral("wrong")); // taken before the save
    EXPECT_TRUE(CommandsEnabled(true, true));                        // the command ended: no refresh
    EXPECT_EQ(Column(UserGrid::Key).size(), 4);
}

TEST_F(WindowTest, BrowseStartsFromTheFileOrItsFolder)
{
    OpenWithUsers();
    const QString folder = m_dir.path() + u'/';
    const QString existing = IniPath();
    const struct
    {
        QString typed;
        QString start;
    } cases[] = {
        {existing, existing},
        {folder + QStringLiteral("missing.fdb"), folder},
        {folder + QStringLiteral("no/such/missing.fdb"), QString()},
        {QString(), QString()},
        {QStringLiteral("C:\\Program Files\\Lomarix\\DB\\Lomarixdb.gdb"), QString()},
    };
    QList<OpenDialogRequest> requests;
    TForm2::SetOpenDialogHandler([&](const OpenDialogRequest& r) {
        requests << r;
        return r.FileName; // cancelled
    });
    for (const auto& c : cases) {
        m_form2->ui->Edit1->setText(c.typed);
        m_form2->ui->SpeedButton1->click();
        EXPECT_EQ(m_form2->ui->Edit1->text(), c.start) << c.typed.toStdString();
    }
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests[0].DefaultExt, QStringLiteral("*.fdb"));
    EXPECT_EQ(requests[0].Filters,
              (QStringList{"InterBase database (*.gdb)", "FireBird database (*.fdb)", "Все файлы (*.*)"}));
    TForm2::SetOpenDialogHandler([](const OpenDialogRequest&) { return QStringLiteral("/chosen.fdb"); });
    m_form2->ui->SpeedButton1->click();
    EXPECT_EQ(m_form2->ui->Edit1->text(), QStringLiteral("/chosen.fdb"));
}

} // namespace
