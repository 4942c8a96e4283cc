#pragma once

#include "errors.h"
#include "settingskeeper.h"

#include <functional>
#include <optional>

class TForm2;
class Presenter;
class QMenu;
class QWidget;

// What the settings commands ask of the main window: its connection test, its list load and its
// command state (each a wait of its own), and the settings saved whole.
class SettingsHost
{
public:
    virtual ~SettingsHost() = default;
    virtual std::optional<Failure> ConnectionFailure() = 0;
    virtual bool LoadUsers(const QString& selectKey) = 0;
    virtual void UpdateCommands(std::optional<bool> connected) = 0;
    // What is known of the connection after a load: false when the server could not be reached.
    virtual std::optional<bool> KnownAfterLoad() const = 0;
    virtual void SaveSettings() = 0;
    virtual void ShowNoConnection(const Failure& failure) = 0;
    // Whether the last wait was given up: nothing more is asked of the server.
    virtual bool GivenUp() const = 0;
    // The keyboard back in the list.
    virtual void FocusList() = 0;
};

// The settings command (SpeedButton4), a switch to a database used lately (Ctrl+1 … Ctrl+5 and "Базы
// данных") and their removal, over the settings file and the databases used lately, which it keeps.
class SettingsCommands
{
public:
    SettingsCommands(const QString& programFolder, const QString& keyFile, tsys& settings,
                     SettingsHost& host);

    SettingsKeeper& Keeper() { return m_keeper; }
    const SettingsKeeper& Keeper() const { return m_keeper; }
    // Once the window has made them; the settings dialog offers the databases used lately.
    void SetParts(TForm2& dialog, Presenter& presenter, QWidget& window);
    // "Базы данных": the databases used lately as a menu of `window`, each switched to by its key
    // (Ctrl+1 … Ctrl+5) too, while the window is not `busy`.
    QMenu& DatabasesMenu(QWidget& window, std::function<bool()> busy);

    // The settings dialog; with its values confirmed, the settings' own sequence (save, connect, read
    // the list, command state). `connectedBefore`: the outcome of a test just made with the settings in
    // use, so as not to log in twice.
    void Open(std::optional<bool> connectedBefore);
    void Switch(int index);
    // Removes a database used lately; the one open stays, and says why.
    void Forget(int index);
    // The database in use was reached: one of those used lately (saved at once when `save` and the
    // entry is new).
    void Remember(bool save);

    // What the database in use is called: its name and where it is, or where it is.
    QString DisplayName() const;
    // The database in use named in the window's title and its status bar, in its colour.
    void ShowLabel();
    // The name, colour and guard of the database typed in the settings dialog (`file`, `login`).
    void EditLabel(const QString& file, const QString& login);
    // Before a change to many users, an import or an undo (`what` it is): asked on the working database.
    bool MayChange(const QString& what);

private:
    // Takes the values, saves them, connects and reads the list; answers what is known of the
    // connection for the command state.
    std::optional<bool> Apply(const tsys& values);

    SettingsKeeper m_keeper;
    tsys& m_settings;
    SettingsHost& m_host;
    TForm2* m_dialog = nullptr;
    Presenter* m_presenter = nullptr;
    QWidget* m_window = nullptr;
};
