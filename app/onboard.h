#pragma once

#include "onboarding.h"

#include <QDialog>

#include <memory>

class CommandHost;
class UserGrid;

namespace Ui {
class OnboardDialog;
}

// "Добавить нескольких…": a new office's people pasted or typed one per line, each given a generated
// password and checked as the user dialog checks one user (a line that fails says why, and nothing is
// saved until every line passes); saved in one transaction, all or nothing. Afterwards the new users'
// credentials can be printed (a slip a user, with cut lines) or exported to a file only its owner can
// read; the dialog keeps them, and nothing else does, until it closes.
class OnboardDialog : public QDialog
{
    Q_OBJECT
public:
    OnboardDialog(const UserGrid& users, CommandHost& host, QWidget* parent);
    ~OnboardDialog() override;

    // Opens it empty, lets the administrator work, and forgets everything when it closes.
    void Run();

private:
    void Check();
    void Save();
    void PrintSlips();
    void ExportCredentials();
    void ShowLines();
    QList<UserInput> Saved() const;

    std::unique_ptr<Ui::OnboardDialog> ui;
    const UserGrid& m_users;
    CommandHost& m_host;
    QList<onboarding::Line> m_lines;
    QStringList m_passwords;
    bool m_saved = false;
};
