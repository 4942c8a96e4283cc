#pragma once

#include "fixeddialog.h"
#include "userchecks.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

class UserGrid;

namespace Ui {
class TForm3;
}

// The user dialog: short name, full name, password and the disable box. It is filled from and read
// into a UserInput, checks its fields against the listed users and reports acceptance through the
// dialog mode it is given (the main window's Tag); it never touches the database.
class TForm3 : public FixedDialog
{
    Q_OBJECT
public:
    TForm3(QWidget* parent, const UserGrid& users, userchecks::Mode& mode);
    ~TForm3() override;

    void SetInput(const UserInput& input);
    UserInput Input() const;
    // While the list masks passwords the password box masks its text too, until revealed (its eye, or
    // Ctrl+H); while the list shows them, so does the box.
    void SetPasswordMasked(bool masked);
    // The key as stored, when it has blanks at its ends that the box does not show; empty otherwise.
    void SetStoredKeyNote(const QString& storedKey);

    bool ValidateInput();

    // Which of the candidate passwords the server knows as taken; nothing when it cannot be asked (the
    // generator then offers what the list allows, and the save's checks decide).
    using KeyChecker = std::function<std::optional<QStringList>(const QStringList&)>;
    void SetKeyChecker(KeyChecker checker) { m_keyChecker = std::move(checker); }
    // After someone else changed the user: the fields both changed differently, each with a button
    // below the dialog's own that puts the value in the database in its box, and back. None: the
    // dialog as designed.
    void SetConflicts(const QList<userchecks::Conflict>& conflicts);

public slots:
    void BitBtn1Click();
    // Ctrl+G, the password box's button and its menu: a new password, shown and selected to be copied.
    void GeneratePassword();
    // Ctrl+H and the password box's eye: the password shown, or masked again.
    void TogglePasswordShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowPassword(bool shown);
    QLineEdit* EditOf(userchecks::Conflict::Field field) const;

    std::unique_ptr<Ui::TForm3> ui;
    QAction* m_reveal = nullptr;
    bool m_masked = false;
    QString m_keyNote;
    const UserGrid& m_users;
    userchecks::Mode& m_mode;
    KeyChecker m_keyChecker;
    QSize m_designed;
    QLabel* m_conflictNote = nullptr;
    QList<QPushButton*> m_conflictButtons;
};
