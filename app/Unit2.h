#pragma once

#include "fixeddialog.h"

#include <functional>
#include <memory>

class TForm1;

namespace Ui {
class TForm2;
}

// What the browse button asks the file dialog.
struct OpenDialogRequest
{
    QString FileName; // where the dialog starts
    QString DefaultExt;
    QStringList Filters;
};

// The settings dialog: database file, login, password, list options, and a connection test with
// the values typed.
class TForm2 : public FixedDialog
{
    Q_OBJECT
public:
    explicit TForm2(TForm1& form1);
    ~TForm2() override;

    std::unique_ptr<Ui::TForm2> ui;

    // Test seam: while set, answers the file dialog's file name in place of showing it.
    static void SetOpenDialogHandler(std::function<QString(const OpenDialogRequest&)> handler);
    // Where browsing starts for the path typed: the file when it exists, else its folder (up to and
    // including the last separator) when that exists, else nothing. Links are followed.
    static QString BrowseStart(const QString& path);

public slots:
    void SpeedButton1Click();
    void SpeedButton2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    TForm1& m_form1;
};
