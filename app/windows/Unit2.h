#pragma once

#include "fixeddialog.h"
#include "settings.h"
#include "usersession.h"

#include <functional>
#include <memory>

class QLabel;

namespace Ui {
class TForm2;
}

// The settings dialog: database file, login, password, list options, and a connection test with
// the values typed. Each showing fills it from the settings record; Values() hands back what it holds.
class TForm2 : public FixedDialog
{
    Q_OBJECT
public:
    // The connection test: a connection with the values typed, and the rights the login lacks.
    using ConnectionChecker = std::function<UserSession::ConnectionCheck(
        const QString& file, const QString& login, const QString& password)>;
    // `settings` is the record the dialog shows; `check` runs its connection test.
    TForm2(QWidget* parent, const tsys& settings, ConnectionChecker check);
    ~TForm2() override;

    tsys Values() const;
    // The next showing says, in one line, what to choose (a first start).
    void ShowFirstStartHint();
    // The databases used lately, offered as a drop-down list of the database box (its arrow, Alt+Down
    // or F4): choosing one fills the login and the password (none for a password that cannot be
    // opened); `forget` removes one from the list.
    void SetDatabases(std::function<QList<settings::RecentDatabase>()> list, std::function<int()> open,
                      std::function<void(int)> forget);
    // The button in the database box (and Ctrl+L) that names and guards the database typed.
    void SetLabelEditor(std::function<void(const QString& file, const QString& login)> edit);

public slots:
    void SpeedButton1Click();
    void SpeedButton2Click();
    // Сохранить: the values, when data.ini can keep them as typed.
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    // The result label's text, as far as its box holds it, and the whole text below the buttons when it
    // does not; `tip` is the label's tooltip.
    void ShowResult(const QString& text, const QString& tip);
    void OfferDatabases();

    std::unique_ptr<Ui::TForm2> ui;
    const tsys& m_settings;
    ConnectionChecker m_check;
    QLabel* m_details = nullptr;
    QSize m_designed;
    bool m_firstStart = false;
    std::function<QList<settings::RecentDatabase>()> m_databases;
    class DatabaseMenu* m_databaseMenu = nullptr;
};
