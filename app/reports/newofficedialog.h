#pragma once

#include "newoffice.h"

#include <QDialog>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class UserGrid;
class LinesModel;

namespace Ui {
class NewOfficeDialog;
}

// What the dialog asks of the command that opens it: whether so many users may be added (`what` the
// change is: asked on the working database), which of the passwords drawn the server knows as taken
// (nothing when it cannot be asked), whether the last wait was given up or the window closes, and the
// save itself, run and told, answering whether the users were added.
struct NewOfficeCommand
{
    std::function<bool(const QString& what)> MayChange;
    std::function<std::optional<QStringList>(const QStringList& keys)> TakenKeys;
    std::function<bool()> Interrupted;
    std::function<bool(const QList<UserInput>& users)> Add;
};

// "Добавить нескольких…": a new office's people pasted or typed one per line, each given a generated
// password and checked as the user dialog checks one user (a line that fails says why, and nothing is
// saved until every line passes); saved in one transaction, all or nothing. Afterwards the new users'
// credentials can be printed (a slip a user, with cut lines) or exported to a file only its owner can
// read; the dialog keeps them, and nothing else does, until it closes.
class NewOfficeDialog : public QDialog
{
    Q_OBJECT
public:
    NewOfficeDialog(const UserGrid& users, NewOfficeCommand command, QWidget* parent);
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
    NewOfficeCommand m_command;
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
