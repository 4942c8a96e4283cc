#include "usercommands.h"

#include "Unit3.h"
#include "ansitext.h"
#include "changecommands.h"
#include "commandservices.h"
#include "findbar.h"
#include "importdialog.h"
#include "modal.h"
#include "newofficedialog.h"
#include "passwordgen.h"
#include "sessionjob.h"
#include "settings.h"
#include "texttable.h"
#include "usergrid.h"
#include "usergridview.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

UserCommands::UserCommands(const Parts& parts)
    : m_parts(parts), m_selection(parts.Users, parts.View, parts.Services),
      m_newOffice(new NewOfficeDialog(parts.Users, NewOfficeWork(), &parts.Window)),
      m_changes(std::make_unique<ChangeCommands>(ChangeCommands::Parts{
          parts.Settings, parts.Protector, parts.JournalFolder, parts.Services, parts.Window}))
{
}

// Defaulted here rather than in the header, where ChangeCommands is only declared: the unique_ptr
// needs the complete type to delete it.
UserCommands::~UserCommands() = default;

void UserCommands::SayNothingSelected()
{
    m_parts.Services.SayStatus(texts::Text(texts::NothingSelected));
}

bool UserCommands::AskUser(const QString& title, userchecks::Mode mode, UserInput& typed)
{
    TForm3& form = m_parts.Dialog;
    form.setWindowTitle(title);
    form.move(m_parts.Window.pos()); // at the main window's top-left corner
    form.SetInput(typed);
    form.SetPasswordMasked(!m_parts.Settings.ShowPasswords);
    if (m_parts.Services.Closing())
        return false;
    m_parts.Tag = mode;
    modal::Exec(form);
    if (m_parts.Tag != userchecks::Confirmed)
        return false;
    typed = form.Input();
    return true;
}

// The database's flag is turned round here: an IsValid of 0 becomes a ticked Disabled, and other
// values leave it off. Edit uses the result both to fill the dialog and as the base to compare a
// retry with.
UserInput UserCommands::AsTyped(const ListedUser& listed)
{
    // The dialog shows the key trimmed (the password, even while the list masks it).
    return {listed.ShortName, listed.FullName, text::Trim(text::FromAnsi(listed.StoredKey)),
            listed.IsValid == 0};
}

void UserCommands::Add()
{
    UserInput typed;
    m_parts.Dialog.SetStoredKeyNote({});
    // A refusal opens the dialog again with what was typed, until it is saved or cancelled.
    while (AskUser(texts::Text(texts::NewUserTitle), userchecks::Adding, typed)) {
        CommandOutcome outcome =
            m_parts.Services.RunCommand([typed](UserSession& session) { return session.AddUser(typed); });
        const bool refused = outcome.Result == CommandOutcome::Failed;
        m_parts.Services.TellOutcome(std::move(outcome));
        if (!refused)
            break;
    }
    m_parts.Services.CommandEnded();
}

void UserCommands::Edit()
{
    const int r = m_parts.View.SelectedRow();
    if (!m_parts.Users.IsUserRow(r)) // an empty list, or nobody selected: nobody to edit
        return SayNothingSelected();
    ListedUser listed = m_parts.Users.User(r);
    QString title = listed.FullName;
    UserInput shown = AsTyped(listed);
    UserInput typed = shown;
    m_parts.Dialog.SetStoredKeyNote(m_parts.Users.StoredKeyWithBlanks(r));
    m_parts.Dialog.SetConflicts({});
    while (AskUser(title, userchecks::Editing, typed)) {
        CommandOutcome outcome = m_parts.Services.RunCommand(
            [listed, typed](UserSession& session) { return session.EditUser(listed, typed); });
        bool replaced = false;
        if (outcome.Result == CommandOutcome::KeyReferenced) {
            if (!ConfirmReplace(outcome))
                continue; // nothing changed; back to what was typed
            outcome = m_parts.Services.RunCommand(
                [listed, typed](UserSession& session) { return session.ReplaceUser(listed, typed); });
            replaced = true;
        }
        const CommandOutcome::Kind result = outcome.Result;
        const bool reread = outcome.Reload && outcome.Reload->Ok;
        const std::optional<ListedUser> now = outcome.Current;
        if (!m_parts.Services.TellOutcome(std::move(outcome)) && result != CommandOutcome::Failed)
            break;
        if (result == CommandOutcome::Done) {
            if (reread)
                FollowEditedUser(typed);
            if (replaced)
                m_parts.Services.SayStatus(texts::Format(texts::UserReplaced, listed.ShortName));
            break;
        }
        if (result == CommandOutcome::UserChanged && now) {
            // Someone else changed the user: start again from the row as it now is, keeping only what
            // was changed here, and checked against that row.
            QList<userchecks::Conflict> conflicts;
            typed = userchecks::Retry(shown, typed, AsTyped(*now), conflicts);
            shown = AsTyped(*now);
            listed = *now;
            title = listed.FullName;
            m_parts.Dialog.SetConflicts(conflicts);
            if (const int row = m_parts.Users.FindStoredKey(listed.StoredKey); row > 0)
                m_parts.Users.SetCurrentRow(row);
        } else if (result != CommandOutcome::Failed) {
            break;
        }
    }
    m_parts.Dialog.SetConflicts({});
    // (The command state is not refreshed after an edit.)
}

bool UserCommands::ConfirmReplace(const CommandOutcome& outcome)
{
    // Нет first: a stray Enter changes nobody.
    return modal::Message(
               m_parts.Services.BoxParent(), QMessageBox::Question,
               texts::Compose(texts::KeyLeavesRecords, {QString::number(outcome.RelayRecords),
                                                        QString::number(outcome.StoreWindowRecords)}),
               QMessageBox::Yes | QMessageBox::No, modal::AppTitle(), QMessageBox::No) == QMessageBox::Yes;
}

void UserCommands::FollowEditedUser(const UserInput& typed)
{
    // An edit that takes the user out of the view says so, by short name.
    const QString name = text::Trim(typed.ShortName);
    if (typed.Disabled && m_parts.Settings.HideDisabled) {
        m_parts.Services.SayStatus(texts::Format(texts::EditedUserHiddenDisabled, name));
        return;
    }
    const int row = m_parts.Users.FindKey(text::Trim(typed.Key));
    if (row > 0 && m_parts.Find.Filtering() && !m_parts.View.ViewIndex(row).isValid()) {
        m_parts.View.SelectNearestShown(row);
        m_parts.Services.SayStatus(texts::Format(texts::EditedUserFilteredOut, name));
    }
}

void UserCommands::Delete()
{
    // Exactly the users shown selected.
    if (const QList<int> several = m_parts.View.SelectedRows(); several.size() > 1)
        return m_selection.DeleteSeveral(several);
    const int r = m_parts.View.SelectedRow();
    if (!m_parts.Users.IsUserRow(r)) // an empty list, or nobody selected: nobody to delete
        return SayNothingSelected();
    const ListedUser listed = m_parts.Users.User(r);
    if (!m_parts.Services.MayChange(texts::DeleteQuestionFor(listed.FullName)))
        return;
    if (modal::Message(m_parts.Services.BoxParent(), QMessageBox::NoIcon,
                       texts::DeleteQuestionFor(listed.FullName), QMessageBox::Yes | QMessageBox::No,
                       texts::DeleteQuestionTitleFor(listed.ShortName)) != QMessageBox::Yes)
        return; // nothing else happens
    CommandOutcome outcome =
        m_parts.Services.RunCommand([listed](UserSession& session) { return session.DeleteUser(listed); });
    const bool referenced = outcome.Result == CommandOutcome::Referenced;
    const QString referencedBy = texts::ReferencedByCounts(outcome.RelayRecords, outcome.StoreWindowRecords);
    if (m_parts.Services.TellOutcome(std::move(outcome)) && referenced)
        OfferToDisable(listed, referencedBy);
    m_parts.Services.CommandEnded();
}

void UserCommands::OfferToDisable(const ListedUser& listed, const QString& referencedBy)
{
    // Disabled, the user can no longer log in, and its records keep their operator.
    const QString refused = texts::Text(texts::DeleteRefused) + QStringLiteral("\n\n") + referencedBy;
    QWidget* parent = m_parts.Services.BoxParent();
    if (listed.IsValid == 0) {
        modal::Message(parent, QMessageBox::Information, refused);
        return;
    }
    const QString question = refused + QStringLiteral("\n\n") + texts::Text(texts::DisableInstead);
    // Нет first: a stray Enter after the refusal must not change the user.
    if (modal::Message(parent, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No,
                       modal::AppTitle(), QMessageBox::No) != QMessageBox::Yes)
        return;
    m_parts.Services.TellOutcome(
        m_parts.Services.RunCommand([listed](UserSession& session) { return session.DisableUser(listed); }));
}

void UserCommands::SetEnabled(bool enabled)
{
    m_selection.SetEnabled(enabled);
}

namespace {

// The passwords an import draws for its new people, a list a line (the first that is free is taken),
// kept while its plan is made again, and those the server knows as taken.
struct ImportDrawing
{
    int Length = 0;
    QHash<int, QStringList> Drawn; // by the file's line
    QSet<QByteArray> Taken;
    QSet<QString> Asked; // the server has been asked about these
    QString Draw(int line, int attempt)
    {
        QStringList& drawn = Drawn[line];
        while (drawn.size() <= attempt)
            drawn << passwordgen::Generate(Length);
        return drawn[attempt];
    }
};

} // namespace

bool UserCommands::LoadEveryone(UserGrid& users)
{
    // Every user of the table, the hidden ones too: a line may name any of them.
    LoadOutcome all =
        m_parts.Services.Await<LoadOutcome>([](UserSession& session) { return session.LoadAllUsers(); });
    if (!all.Ok) {
        if (!m_parts.Services.Interrupted())
            m_parts.Services.SayStatus(all.Error.Status());
        return false;
    }
    users.Apply(std::move(all.Users), true);
    return true;
}

void UserCommands::Import()
{
    const std::optional<QString> file = modal::OpenFile(
        &m_parts.Window,
        {QDir::homePath() + u'/', QStringLiteral("*.csv"), {texts::Text(texts::CsvFilter)}, {}});
    if (!file)
        return;
    QFile f(*file);
    if (!f.open(QIODevice::ReadOnly)) {
        modal::Message(m_parts.Services.BoxParent(), QMessageBox::Critical,
                       texts::Format(texts::ImportFileFailed, *file));
        return;
    }
    const importing::FileTable table = importing::ReadTable(f.readAll());
    UserGrid users;
    if (!LoadEveryone(users))
        return;
    ImportDrawing drawing{passwordgen::LengthFor(users.Capacity(UserGrid::Key)), {}, {}, {}};
    // The server is asked about the new people's passwords: one a hidden user has, or records name,
    // is refused when the file gave it and drawn again when the program did.
    const auto vet = [this, &drawing](const importing::Plan& plan) {
        QStringList candidates;
        for (const importing::PlanRow& row : plan.Rows)
            if (row.What == importing::PlanRow::Add && !drawing.Asked.contains(row.Wanted.Key))
                candidates << row.Wanted.Key;
        if (candidates.isEmpty())
            return false;
        const std::optional<QStringList> taken = m_parts.Services.TakenKeys(candidates);
        if (!taken) // not asked: the server's own check at the apply still refuses a taken one
            return false;
        for (const QString& key : candidates)
            drawing.Asked.insert(key);
        for (const QString& key : *taken)
            drawing.Taken.insert(text::ToAnsi(key));
        return !taken->isEmpty();
    };
    ImportDialog dialog(
        table,
        [&](const QList<importing::Column>& columns, const importing::PlanOptions& options) {
            return importing::MakePlan(
                importing::Read(table, columns), users, options, drawing.Taken,
                [&drawing](int line, int attempt) { return drawing.Draw(line, attempt); });
        },
        vet, m_parts.Settings.ShowPasswords, &m_parts.Window);
    if (vet(dialog.Chosen()))
        dialog.Replan();
    while (modal::Exec(dialog) == QDialog::Accepted && !ApplyImport(dialog, users))
        ;
}

bool UserCommands::ApplyImport(ImportDialog& dialog, UserGrid& users)
{
    QList<UserInput> adds;
    QList<std::pair<ListedUser, UserInput>> changes;
    for (const importing::PlanRow& row : dialog.Chosen().Rows) {
        if (row.What == importing::PlanRow::Add)
            adds << row.Wanted;
        else if (row.What == importing::PlanRow::Change || row.What == importing::PlanRow::Disable)
            changes << std::pair{row.Current, row.Wanted};
    }
    const int disabled = dialog.Chosen().Count(importing::PlanRow::Disable);
    const QString added = QString::number(adds.size()), changed = QString::number(changes.size() - disabled),
                  turnedOff = QString::number(disabled);
    if (!m_parts.Services.MayChange(texts::Compose(texts::WorkingImport, {added, changed, turnedOff})))
        return false; // back to the plan
    CommandOutcome outcome = m_parts.Services.RunCommand(
        [adds, changes](UserSession& session) { return session.ApplyImport(adds, changes); });
    const CommandOutcome::Kind result = outcome.Result;
    const QStringList concerned = outcome.Concerned;
    const QString why = outcome.Error.Message;
    const bool told = m_parts.Services.TellOutcome(std::move(outcome));
    if (told && result == CommandOutcome::Done)
        m_parts.Services.SayStatus(texts::Compose(texts::ImportDone, {added, changed, turnedOff}));
    m_parts.Services.CommandEnded();
    if (told && result == CommandOutcome::Done && !adds.isEmpty()) {
        dialog.HandOut(adds);
        modal::Exec(dialog);
    }
    // Nothing was changed: the plan is back, made from the users as they now are, the lines refused
    // marked, so that the rest can be applied without choosing the file again.
    const bool nothingChanged = result == CommandOutcome::Failed || result == CommandOutcome::UserChanged ||
                                result == CommandOutcome::UserNotFound;
    if (!told || !nothingChanged || !LoadEveryone(users))
        return true;
    for (const importing::PlanRow& row : dialog.Chosen().Rows)
        if (row.Line > 0 &&
            (concerned.contains(row.Wanted.ShortName) || concerned.contains(row.Current.ShortName)))
            dialog.MarkRefused(row.Line, why);
    dialog.Replan();
    return false;
}

void UserCommands::NewOffice()
{
    m_newOffice->Run();
}

NewOfficeCommand UserCommands::NewOfficeWork()
{
    CommandServices& services = m_parts.Services;
    return {[&services](const QString& what) { return services.MayChange(what); },
            [&services](const QStringList& keys) { return services.TakenKeys(keys); },
            [&services] { return services.Interrupted(); },
            [&services](const QList<UserInput>& users) {
                CommandOutcome outcome =
                    services.RunCommand([users](UserSession& session) { return session.AddUsers(users); });
                const bool done = outcome.Result == CommandOutcome::Done;
                services.TellOutcome(std::move(outcome));
                services.CommandEnded();
                return done;
            }};
}
