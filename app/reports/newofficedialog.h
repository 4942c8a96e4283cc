#pragma once

#include "newoffice.h"

#include <QDialog>
#include <QSet>

#include <memory>

class CommandHost;
class UserGrid;
class LinesModel;

namespace Ui {
class NewOfficeDialog;
}

// "Добавить нескольких…": a new office's people pasted or typed one per line, each given a generated
// password and checked as the user dialog checks one user (a line that fails says why, and nothing is
// saved until every line passes); saved in one transaction, all or nothing. Afterwards the new users'
// credentials can be printed (a slip a user, with cut lines) or exported to a file only its owner can
// read; the dialog keeps them, and nothing else does, until it closes.
class NewOfficeDialog : public QDialog
{
    Q_OBJECT
public:
    NewOfficeDialog(const UserGrid& users, CommandHost& host, QWidget* parent);
    ~NewOfficeDialog() override;

    // Opens it empty, lets the administrator work, and forgets everything when it closes.
    void Run();

public slots:
    // Closing with lines not saved, or with new passwords neither printed nor exported, asks first.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Check();
    void Save();
    // The server's word on the passwords drawn: one a hidden user has, or records name, is drawn again.
    // False when the lines no longer all pass (or the dialog went).
    bool RedrawTaken();
    void PrintSlips();
    void ExportCredentials();
    void ShowLines();
    // The failing lines in view as tall as their reasons need, wrapped in the check's column; the
    // others one text line high.
    void FitReasons();
    // The check's column takes the room the others leave, but never less than a readable width (a
    // small screen or a large scale): the table then scrolls sideways.
    void FitCheckColumn();
    QList<UserInput> Saved() const;

    std::unique_ptr<Ui::NewOfficeDialog> ui;
    const UserGrid& m_users;
    CommandHost& m_host;
    LinesModel* m_model = nullptr;
    newoffice::ListedKeys m_listed;
    QList<newoffice::Line> m_lines;
    QStringList m_passwords;
    QSet<QString> m_refused; // passwords the server knows as taken
    QString m_note;          // what the reading of the text left out
    int m_pastedLines = 0;   // the lines of a paste cut to the limit
    bool m_saved = false;
    bool m_handedOut = false; // the saved passwords were printed or exported
};
