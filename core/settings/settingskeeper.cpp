#include "settingskeeper.h"

#include <QFileInfo>

namespace {

bool NoSettingsFile(const settings::SettingsFiles& files)
{
    return !QFileInfo::exists(files.File) && (files.Defaults.isEmpty() || !QFileInfo::exists(files.Defaults));
}

IniFile MakeIniFile(const settings::SettingsFiles& files)
{
    return IniFile(files.File, files.Defaults);
}

} // namespace

SettingsKeeper::SettingsKeeper(const QString& programFolder, const QString& keyFile)
    : m_ini(MakeIniFile(settings::LocateSettings(programFolder))), m_protector(keyFile),
      m_firstStart(NoSettingsFile(settings::LocateSettings(programFolder)))
{
}

settings::Placement SettingsKeeper::Read(QSize screen, QSize window, tsys& s)
{
    const settings::Placement place = settings::Read(m_ini, m_protector, screen, window, s);
    m_edges = settings::PositionStored(m_ini);
    m_recent = settings::ReadRecent(m_ini, m_protector);
    return place;
}

void SettingsKeeper::Save(settings::Placement position, const tsys& s, const settings::ListView& view)
{
    settings::Save(m_ini, m_protector, position, s, &view, &m_recent);
}

bool SettingsKeeper::Forget(int index, const tsys& open)
{
    if (index < 0 || index >= m_recent.size() || index == IndexOf(open))
        return false;
    m_recent.removeAt(index);
    return true;
}
