/*
 * Passes the settings service of the lower layers on to the application's profile and path
 * manager. It holds only references, so both must outlive it. Strings and numbers use the
 * two-level lookup, while window places are read from and written to the user file alone.
 */
#include "app/core/appsettings.h"

#include "app/core/appprofile.h"
#include "app/core/pathmanager.h"
#include "app/core/windowplacement.h"

CString CAppSettings::GetString(LPCSTR section, LPCSTR key, LPCSTR defaultValue) const
{
    return m_profile.GetIniString(section, key, defaultValue);
}

INT16 CAppSettings::GetInt(LPCSTR section, LPCSTR key, INT16 defaultValue) const
{
    return m_profile.GetIniInt(section, key, defaultValue);
}

BOOL CAppSettings::WriteString(LPCSTR section, LPCSTR key, LPCSTR value) const
{
    return m_profile.WriteProfileString(section, key, value);
}

BOOL CAppSettings::WriteInt(LPCSTR section, LPCSTR key, int value) const
{
    return m_profile.WriteProfileInt(section, key, value);
}

CString CAppSettings::GetUserDirectory() const { return m_paths.GetUserDirectory(); }

BOOL CAppSettings::RestoreWindowPlacement(HWND window, LPCSTR key, int show) const
{
    return RestoreDialogPlacement(m_profile.User(), window, key, show, TRUE, TRUE, FALSE);
}

// The leading :: in the call picks the free function; the plain name would find this method.
void CAppSettings::SaveWindowPlacement(HWND window, LPCSTR key) const
{
    ::SaveWindowPlacement(m_profile.User(), window, key);
}
