#pragma once

#include "selectioncommands.h"
#include "user.h"
#include "userchecks.h"

#include <QString>

#include <memory>

class ChangeCommands;
class CommandServices;
class PasswordProtector;
class FindBar;
class ImportDialog;
class NewOfficeDialog;
struct NewOfficeCommand;
class QWidget;
class TForm3;
class UserGrid;
class UserGridView;
struct CommandOutcome;
struct tsys;

// The user commands of the main window: add, edit and delete a user through the user dialog (a refusal
// opens it again with what was typed; a retry after someone else's change starts from the row as it
// now is), the commands on the selection, and a new office in one step. They run their work and tell
// their outcomes through the command services.
class UserCommands
{
public:
    struct Parts
    {
        UserGrid& Users;
        UserGridView& View;
        const FindBar& Find;
        TForm3& Dialog;
        userchecks::Mode& Tag; // the dialog mode, the main window's Tag
        const tsys& Settings;
        CommandServices& Services;
        QWidget& Window;                    // where the dialogs are placed, and what owns the new office's
        const PasswordProtector& Protector; // what seals the journal's passwords
        QString JournalFolder;
    };
    explicit UserCommands(const Parts& parts);
    ~UserCommands();

    void Add();
    void Edit();
    // The users selected: one is asked about by name, several at once.
    void Delete();
    // "Отключить" and "Включить": the users selected.
    void SetEnabled(bool enabled);
    // "Добавить нескольких…".
    void NewOffice();
    // "Импорт…": a CSV file's users, planned first, then applied as one change.
    void Import();
    // The journal of changes and their undo.
    ChangeCommands& Changes() { return *m_changes; }

private:
    // Shows the user dialog with `typed` in the given mode; true, with what was typed, when saved.
    bool AskUser(const QString& title, userchecks::Mode mode, UserInput& typed);
    // A listed user as the user dialog shows it.
    static UserInput AsTyped(const ListedUser& listed);
    // Records name the user by the password being changed: the safe way instead? (Нет first.)
    bool ConfirmReplace(const CommandOutcome& outcome);
    // After an edit saved: when the user left the view (disabled while disabled users are hidden, or no
    // longer found by the find bar), the status panel says so, and the nearest user shown is current.
    void FollowEditedUser(const UserInput& typed);
    // After a refused delete, in one box: the refusal, what refers to the user, and for an enabled user
    // the offer to disable it.
    void OfferToDisable(const ListedUser& listed, const QString& referencedBy);
    // Every user of the table, the hidden ones too, into `users`; false (said) when not read.
    bool LoadEveryone(UserGrid& users);
    // Applies the plan chosen; false when nothing was changed and the plan is to be shown again.
    bool ApplyImport(ImportDialog& dialog, UserGrid& users);
    void SayNothingSelected();
    // What the new office's dialog runs: its checks and its save, through the command services.
    NewOfficeCommand NewOfficeWork();

    Parts m_parts;
    SelectionCommands m_selection;
    NewOfficeDialog* m_newOffice;
    std::unique_ptr<ChangeCommands> m_changes;
};
