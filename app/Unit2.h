#pragma once

#include "fixeddialog.h"
#include "settings.h"

#include <memory>

class UserSession;

namespace Ui {
class TForm2;
}

// The settings dialog: database file, login, password, list options, and a connection test with
// the values typed. Each showing fills it from the settings record; Values() hands back what it holds.
class TForm2 : public FixedDialog
{
    Q_OBJECT
public:
    // `settings` is the record the dialog shows; `session` runs its connection test.
    TForm2(QWidget* parent, const tsys& settings, UserSession& session);
    ~TForm2() override;

    tsys Values() const;

public slots:
    void SpeedButton1Click();
    void SpeedButton2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    std::unique_ptr<Ui::TForm2> ui;
    const tsys& m_settings;
    UserSession& m_session;
};
