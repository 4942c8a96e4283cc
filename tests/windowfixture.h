#pragma once

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "messagebox.h"
#include "testdb.h"
#include "text.h"
#include "ui_Unit1.h"
#include "ui_Unit2.h"
#include "ui_Unit3.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

// The three windows on a fresh test database, with message boxes and dialogs answered by the test.
namespace windowtest {

inline const QString Users =
    QStringLiteral("insert into OPERATOR values ('11', 'Петров', 'Петров Пётр', NULL, 1, 1, 1, 1);\n"
                   "insert into OPERATOR values ('22', 'Admin', 'Administrator', NULL, 1, 1, 1, 1);\n"
                   "insert into OPERATOR values ('33', 'Ёлкина', 'Ёлкина Анна', NULL, 1, 1, 1, 1);\n"
                   "insert into OPERATOR values ('44', 'Off', 'Disabled user', NULL, 0, 1, 1, 1);\n"
                   "insert into OPERATOR values ('55', 'Free', 'Unreferenced', NULL, 1, 1, 1, 1);\n"
                   "insert into RELAY values (1, '11');\n"
                   "insert into STORE_WINDOW values (1, '22');\n");

class WindowTest : public testdb::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        m_path = MakeDatabase(testdb::Win1251);
        ui::SetMessageHandler([this](const ui::MessageRequest& r) {
            m_messages.push_back(r);
            if (m_answers.empty())
                return QMessageBox::Ok;
            const auto a = m_answers.front();
            m_answers.pop_front();
            return a;
        });
        ui::SetDialogHandler([this](QDialog& d) {
            ++m_dialogs;
            return m_dialog ? m_dialog(d) : int(QDialog::Rejected);
        });
    }
    void TearDown() override
    {
        m_form3.reset();
        m_form2.reset();
        m_form1.reset();
        ui::SetMessageHandler(nullptr);
        ui::SetDialogHandler(nullptr);
        TForm2::SetOpenDialogHandler(nullptr);
        DatabaseTest::TearDown();
    }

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
    void Open()
    {
        m_form1 = std::make_unique<TForm1>(m_dir.path(), KeyFile());
        m_form2 = std::make_unique<TForm2>(*m_form1);
        m_form3 = std::make_unique<TForm3>(*m_form1);
        m_form1->SetDialogs(m_form2.get(), m_form3.get());
    }
    void OpenWithUsers()
    {
        Run(m_path, Users);
        WriteIni(testdb::AdminPassword());
        Open();
    }
    Ui::TForm1& Ui1() { return *m_form1->ui; }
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
        Ui1().StringGrid1->setCurrentIndex(Ui1().StringGrid1->model()->index(row, 0));
        ASSERT_EQ(CurrentKey(), key);
    }
    bool CommandsEnabled(bool add, bool editDelete)
    {
        return Ui1().SpeedButton1->isEnabled() == add && Ui1().N1->isEnabled() == add &&
               Ui1().SpeedButton2->isEnabled() == editDelete && Ui1().N2->isEnabled() == editDelete &&
               Ui1().SpeedButton3->isEnabled() == editDelete && Ui1().N3->isEnabled() == editDelete &&
               Ui1().SpeedButton4->isEnabled();
    }
    // Answers the user dialog: fills it and presses Save (or Cancel).
    static std::function<int(QDialog&)> UserDialog(QString shortName, QString fullName, QString password,
                                                   bool disabled, bool save = true)
    {
        return [=](QDialog& d) {
            auto& f = static_cast<TForm3&>(d);
            f.ui->Edit1->setText(shortName);
            f.ui->Edit2->setText(fullName);
            f.ui->Edit3->setText(password);
            f.ui->CheckBox1->setChecked(disabled);
            if (save)
                f.BitBtn1Click();
            return f.result();
        };
    }
    // Answers the settings dialog: applies `edit` to it, then presses Save.
    static std::function<int(QDialog&)> SaveSettingsDialog(std::function<void(TForm2&)> edit = {})
    {
        return [edit](QDialog& d) {
            auto& f = static_cast<TForm2&>(d);
            if (edit)
                edit(f);
            f.ui->BitBtn2->click();
            return f.result();
        };
    }
    QList<QByteArray> Stored(const QString& select) { return testdb::IsqlColumn(m_path, select); }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(Ui1().StringGrid1, &press);
    }

    QTemporaryDir m_dir;
    QString m_path;
    QString m_fileSetting; // the database name the settings give, when not m_path
    QString m_login;       // the login the settings give, when not the administrator
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm2> m_form2;
    std::unique_ptr<TForm3> m_form3;
    std::vector<ui::MessageRequest> m_messages;
    std::deque<QMessageBox::StandardButton> m_answers;
    std::function<int(QDialog&)> m_dialog;
    int m_dialogs = 0;
};

} // namespace windowtest
