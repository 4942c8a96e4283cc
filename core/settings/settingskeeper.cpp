/*
 * Keeps one IniFile, its PasswordProtector and the recent databases together and hands the work to
 * the functions in namespace settings. Read fills the recent list that Save writes back, so Read
 * must come before Save, or the stored databases are replaced by an empty list. Remember, SetLabel
 * and Forget change memory alone until Save.
 */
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

namespace {

// The line break separates the parts, so "ab" with "c" and "a" with "bc" give different keys.
QString LabelKey(const tsys& s)
{
    return s.DatabaseFile + u'\n' + s.Login;
}

} // namespace

bool SettingsKeeper::Remember(const tsys& s)
{
    bool changed = settings::Remember(m_recent, s);
    if (const auto it = m_labelsToCome.constFind(LabelKey(s)); it != m_labelsToCome.constEnd()) {
        // settings::Remember may refuse the values; the label then stays waiting.
        if (const int at = IndexOf(s); at >= 0) {
            // Compared before the assignment below, which would make both equal.
            changed = changed || m_recent[at].Label != *it;
            m_recent[at].Label = *it;
            m_labelsToCome.erase(it);
        }
    }
    return changed;
}

settings::DatabaseLabel SettingsKeeper::LabelOf(const tsys& s) const
{
    if (const int at = IndexOf(s); at >= 0)
        return m_recent[at].Label;
    return m_labelsToCome.value(LabelKey(s));
}

void SettingsKeeper::SetLabel(const tsys& s, const settings::DatabaseLabel& label)
{
    if (const int at = IndexOf(s); at >= 0)
        m_recent[at].Label = label;
    else
        m_labelsToCome.insert(LabelKey(s), label);
}

bool SettingsKeeper::Forget(int index, const tsys& open)
{
    // When `open` has no entry IndexOf gives -1, which a valid index cannot equal.
    if (index < 0 || index >= m_recent.size() || index == IndexOf(open))
        return false;
    m_recent.removeAt(index);
    return true;
}
