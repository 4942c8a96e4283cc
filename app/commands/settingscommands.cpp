#include "settingscommands.h"

#include "Unit2.h"
#include "databaselabeldialog.h"
#include "databasemenu.h"
#include "keys.h"
#include "modal.h"
#include "presenter.h"
#include "programlog.h"
#include "texttable.h"

SettingsCommands::SettingsCommands(const QString& programFolder, const QString& keyFile, tsys& settings,
                                   SettingsHost& host)
    : m_keeper(programFolder, keyFile), m_settings(settings), m_host(host)
{
}

void SettingsCommands::SetParts(TForm2& dialog, Presenter& presenter, QWidget& window)
{
    m_dialog = &dialog;
    m_presenter = &presenter;
    m_window = &window;
    dialog.SetDatabases([this] { return m_keeper.Recent(); }, [this] { return m_keeper.IndexOf(m_settings); },
                        [this](int i) { Forget(i); });
    dialog.SetLabelEditor([this](const QString& file, const QString& login) { EditLabel(file, login); });
    ShowLabel();
}

QMenu& SettingsCommands::DatabasesMenu(QWidget& window, std::function<bool()> busy)
{
    auto* menu = new DatabaseMenu(
        texts::Text(texts::MenuDatabases), [this] { return m_keeper.Recent(); },
        [this] { return m_keeper.IndexOf(m_settings); }, &window);
    QObject::connect(menu, &DatabaseMenu::Chosen, menu, [this](int i) { Switch(i); });
    QObject::connect(menu, &DatabaseMenu::Forgotten, menu, [this](int i) { Forget(i); });
    for (int i = 0; i < settings::RecentCount; ++i)
        keys::AddShortcut(window, DatabaseMenu::KeyOf(i), [this, i, busy] {
            if (!busy())
                Switch(i);
        });
    return *menu;
}

void SettingsCommands::Open(std::optional<bool> connectedBefore)
{
    m_dialog->move(m_window->pos()); // at the main window's top-left corner
    if (modal::Exec(*m_dialog) == QDialog::Accepted)
        connectedBefore = Apply(m_dialog->Values());
    // Unchanged settings need no second login to tell what a test just told.
    if (!m_host.GivenUp())
        m_host.UpdateCommands(connectedBefore);
}

std::optional<bool> SettingsCommands::Apply(const tsys& values)
{
    const bool otherDatabase = values.DatabaseFile != m_settings.DatabaseFile;
    m_settings = values;
    ShowLabel();
    try {
        m_host.SaveSettings();
    } catch (const std::exception& e) {
        // The new values are in use for this run all the same: go on with them, so that the list and
        // the commands match the database they now reach.
        m_presenter->ShowFailureBox(Describe(e));
    }
    if (const std::optional<Failure> failure = m_host.ConnectionFailure()) {
        // Another database's users are not shown as this one's: the list goes (its own database's rows
        // stay, as after any failed reload).
        if (otherDatabase)
            m_presenter->ShowNoList();
        m_host.ShowNoConnection(*failure);
        return false; // (and not tried a second time)
    }
    Remember(true);
    ShowLabel();
    m_host.LoadUsers(QStringLiteral("0"));
    m_host.FocusList();
    return m_host.KnownAfterLoad();
}

void SettingsCommands::Switch(int index)
{
    if (index < 0 || index >= m_keeper.Recent().size())
        return;
    const settings::RecentDatabase database = m_keeper.Recent()[index];
    tsys values = m_settings;
    values.DatabaseFile = database.File;
    values.Login = database.Login;
    values.Password = database.Password;
    values.UnopenedPass = database.UnopenedPass;
    const std::optional<bool> known = Apply(values);
    if (!m_host.GivenUp())
        m_host.UpdateCommands(known);
    if (known != std::optional<bool>(false) && !m_host.GivenUp())
        m_presenter->Say(texts::Format(texts::SwitchedTo, DisplayName())); // where it went
}

void SettingsCommands::Remember(bool save)
{
    if (!m_keeper.Remember(m_settings) || !save)
        return; // (saved with the settings, at the latest when the window closes)
    try {
        m_host.SaveSettings();
    } catch (const std::exception& e) {
        // The settings' own save, just before, has told it; the list in memory has it all the same.
        qCWarning(lcProgram).noquote() << "settings not saved:" << Describe(e).LogLine;
    }
}

QString SettingsCommands::DisplayName() const
{
    const QString name = m_keeper.LabelOf(m_settings).Name;
    return name.isEmpty() ? m_settings.DatabaseFile : name + QStringLiteral(" — ") + m_settings.DatabaseFile;
}

void SettingsCommands::ShowLabel()
{
    const settings::DatabaseLabel label = m_keeper.LabelOf(m_settings);
    m_presenter->ShowDatabaseLabel(label.Name, label.Colour, label.Working);
}

void SettingsCommands::EditLabel(const QString& file, const QString& login)
{
    tsys database = m_settings;
    database.DatabaseFile = file;
    database.Login = login;
    DatabaseLabelDialog dialog(m_dialog ? static_cast<QWidget*>(m_dialog) : m_window);
    dialog.SetLabel(m_keeper.LabelOf(database));
    if (modal::Exec(dialog) != QDialog::Accepted)
        return;
    m_keeper.SetLabel(database, dialog.Label());
    try {
        m_host.SaveSettings();
    } catch (const std::exception& e) {
        m_presenter->ShowFailureBox(Describe(e));
    }
    ShowLabel();
}

bool SettingsCommands::MayChange(const QString& what)
{
    const settings::DatabaseLabel label = m_keeper.LabelOf(m_settings);
    if (!label.Working)
        return true;
    // Нет first: on the working database a stray Enter changes nobody.
    return modal::Message(m_window, QMessageBox::Question,
                          texts::Compose(texts::WorkingQuestion,
                                         {label.Name.isEmpty() ? m_settings.DatabaseFile : label.Name, what}),
                          QMessageBox::Yes | QMessageBox::No, modal::AppTitle(),
                          QMessageBox::No) == QMessageBox::Yes;
}

void SettingsCommands::Forget(int index)
{
    if (!m_keeper.Forget(index, m_settings)) {
        if (index == m_keeper.IndexOf(m_settings))
            modal::Message(m_window, QMessageBox::Information, texts::Text(texts::DatabaseInUse));
        return;
    }
    try {
        m_host.SaveSettings();
    } catch (const std::exception& e) {
        m_presenter->ShowFailureBox(Describe(e));
    }
}
