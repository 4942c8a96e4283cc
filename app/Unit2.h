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

public slots:
    void SpeedButton1Click();
    void SpeedButton2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    // The result label's text, as far as its box holds it, and the whole text below the buttons when it
    // does not; `tip` is the label's tooltip.
    void ShowResult(const QString& text, const QString& tip);

    std::unique_ptr<Ui::TForm2> ui;
    const tsys& m_settings;
    ConnectionChecker m_check;
    QLabel* m_details = nullptr;
    QSize m_designed;
    bool m_firstStart = false;
};
