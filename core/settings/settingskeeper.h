#pragma once

#include "inifile.h"
#include "secret.h"
#include "settings.h"

#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

// The settings file, the key that seals the passwords in it and the databases used lately, kept in one
// place: the main window reads them once at its creation and saves them whole when it closes or its
// settings change. Where data.ini is looked for is settings::LocateSettings's business.
class SettingsKeeper
{
public:
    // `programFolder`: the executable's folder; `keyFile`: the key that protects stored passwords.
    SettingsKeeper(const QString& programFolder, const QString& keyFile);

    // True when no data.ini existed anywhere as the program started.
    bool FirstStart() const { return m_firstStart; }

    // How the list was left (the window's size first: the default position is computed from it), for a
    // grid of `columns` columns.
    settings::ListView ReadView(int columns) const { return settings::ReadListView(m_ini, columns); }
    // Reads the seven keys into `s` and the databases used lately; answers the window's position,
    // brought onto the screen. `window` is the main window's outer size.
    settings::Placement Read(QSize screen, QSize window, tsys& s);
    // Which edges of the window's position the file gave.
    const settings::StoredEdges& Edges() const { return m_edges; }

    // Writes everything at once: the seven keys, the list's view, the databases used lately. Throws
    // SettingsError when the file cannot be written; it is then left as it was.
    void Save(settings::Placement position, const tsys& s, const settings::ListView& view);

    const QList<settings::RecentDatabase>& Recent() const { return m_recent; }
    // The database of `s` was reached (see settings::Remember); true when its entry is new or changed.
    bool Remember(const tsys& s);
    // Removes entry `index`, unless it is the database of `open`: false then.
    bool Forget(int index, const tsys& open);
    // The entry of the database and login of `s`, or -1.
    int IndexOf(const tsys& s) const { return settings::IndexOf(m_recent, s); }
    // What the database of `s` is called and how it is guarded; set for a database not reached yet, it
    // joins the entry made once it is.
    settings::DatabaseLabel LabelOf(const tsys& s) const;
    void SetLabel(const tsys& s, const settings::DatabaseLabel& label);

    const PasswordProtector& Protector() const { return m_protector; }
    // What is wrong with the key file, said for the status panel's tooltip.
    QString KeyProblem() const { return m_protector.KeyProblem(); }

private:
    IniFile m_ini;
    PasswordProtector m_protector;
    bool m_firstStart = false;
    settings::StoredEdges m_edges;
    QList<settings::RecentDatabase> m_recent;
    QHash<QString, settings::DatabaseLabel> m_labelsToCome; // by database and login
};
