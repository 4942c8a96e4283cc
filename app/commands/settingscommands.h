#pragma once

#include "errors.h"
#include "settingskeeper.h"

#include <functional>
#include <optional>

class CommandServices;
class TForm2;
class QMenu;
class QWidget;
class UserGridView;

// The settings command (SpeedButton4), a switch to a database used lately (Ctrl+1 … Ctrl+5 and "Базы
// данных") and their removal, over the settings file and the databases used lately, which it keeps.
class SettingsCommands
{
public:
    SettingsCommands(const QString& programFolder, const QString& keyFile, tsys& settings);

    SettingsKeeper& Keeper() { return m_keeper; }
    const SettingsKeeper& Keeper() const { return m_keeper; }
    // What the commands work with, once the window has made it: the settings dialog (which offers the
    // databases used lately), the command services, the window (the dialogs' place, and its place and
    // size kept with the settings), the list (its columns' widths kept) and its sort column (the
    // grid's Tag).
    struct Parts
    {
        TForm2& Dialog;
        CommandServices& Services;
        QWidget& Window;
        UserGridView& List;
        const int& SortTag;
    };
    void SetParts(const Parts& parts);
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
    // Saves the settings, the databases used lately, the window's place and size and the list's look;
    // throws what the file's writing threw.
    void Save();
    // The database cannot be reached: said so, the stored password's problem first when it could not
    // be opened.
    void ShowNoConnection(const Failure& failure);

private:
    // Takes the values, saves them, connects and reads the list; answers what is known of the
    // connection for the command state.
    std::optional<bool> Apply(const tsys& values);

    SettingsKeeper m_keeper;
    tsys& m_settings;
    std::optional<Parts> m_parts;
};
