#include "settingscommands.h"

#include "Unit2.h"
#include "commandservices.h"
#include "databaselabeldialog.h"
#include "databasemenu.h"
#include "keys.h"
#include "modal.h"
#include "presenter.h"
#include "programlog.h"
#include "texttable.h"
#include "usergridview.h"

SettingsCommands::SettingsCommands(const QString& programFolder, const QString& keyFile, tsys& settings)
    : m_keeper(programFolder, keyFile), m_settings(settings)
{
}

void SettingsCommands::SetParts(const Parts& parts)
{
    m_parts.emplace(parts);
    TForm2& dialog = parts.Dialog;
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
    TForm2& dialog = m_parts->Dialog;
    dialog.move(m_parts->Window.pos()); // at the main window's top-left corner
    if (modal::Exec(dialog) == QDialog::Accepted)
        connectedBefore = Apply(dialog.Values());
    // Unchanged settings need no second login to tell what a test just told.
    CommandServices& services = m_parts->Services;
    if (!services.GivenUp())
        services.UpdateCommands(connectedBefore);
}

std::optional<bool> SettingsCommands::Apply(const tsys& values)
{
    const bool otherDatabase = values.DatabaseFile != m_settings.DatabaseFile;
    m_settings = values;
    ShowLabel();
    CommandServices& services = m_parts->Services;
    try {
        Save();
    } catch (const std::exception& e) {
        // The new values are in use for this run all the same: go on with them, so that the list and
        // the commands match the database they now reach.
        services.Teller().ShowFailureBox(Describe(e));
    }
    if (const std::optional<Failure> failure = services.ConnectionFailure()) {
        // Another database's users are not shown as this one's: the list goes (its own database's rows
        // stay, as after any failed reload).
        if (otherDatabase)
            services.Teller().ShowNoList();
        ShowNoConnection(*failure);
        return false; // (and not tried a second time)
    }
    Remember(true);
    ShowLabel();
    services.LoadUsers(QStringLiteral("0"));
    m_parts->List.setFocus(Qt::OtherFocusReason); // the keyboard back in the list
    return services.KnownAfterLoad();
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
    CommandServices& services = m_parts->Services;
    if (!services.GivenUp())
        services.UpdateCommands(known);
    if (known != std::optional<bool>(false) && !services.GivenUp())
        services.Teller().Say(texts::Format(texts::SwitchedTo, DisplayName())); // where it went
}

void SettingsCommands::Remember(bool save)
{
    if (!m_keeper.Remember(m_settings) || !save)
        return; // (saved with the settings, at the latest when the window closes)
    try {
        Save();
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
    m_parts->Services.Teller().ShowDatabaseLabel(label.Name, label.Colour, label.Working);
}

void SettingsCommands::EditLabel(const QString& file, const QString& login)
{
    tsys database = m_settings;
    database.DatabaseFile = file;
    database.Login = login;
    DatabaseLabelDialog dialog(&m_parts->Dialog);
    dialog.SetLabel(m_keeper.LabelOf(database));
    if (modal::Exec(dialog) != QDialog::Accepted)
        return;
    m_keeper.SetLabel(database, dialog.Label());
    try {
        Save();
    } catch (const std::exception& e) {
        m_parts->Services.Teller().ShowFailureBox(Describe(e));
    }
    ShowLabel();
}

void SettingsCommands::Save()
{
    // The widths the administrator chose, not those a narrow window forced.
    const QWidget& window = m_parts->Window;
    m_keeper.Save({window.pos().x(), window.pos().y()}, m_settings,
                  {window.size(), m_parts->List.KeptWidths(), m_parts->SortTag});
}

void SettingsCommands::ShowNoConnection(const Failure& failure)
{
    m_parts->Services.Teller().ShowNoConnection(
        failure, m_settings.UnopenedPass.isEmpty() ? QString() : m_keeper.KeyProblem());
}

void SettingsCommands::Forget(int index)
{
    if (!m_keeper.Forget(index, m_settings)) {
        if (index == m_keeper.IndexOf(m_settings))
            modal::Message(&m_parts->Window, QMessageBox::Information, texts::Text(texts::DatabaseInUse));
        return;
    }
    try {
        Save();
    } catch (const std::exception& e) {
        m_parts->Services.Teller().ShowFailureBox(Describe(e));
    }
}
