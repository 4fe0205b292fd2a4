/*
 * Holds the one installed settings service, which is borrowed and not deleted here, and builds
 * user file paths from it.
 */
#include "winkit/settings.h"

#include "storage/pathutil.h"

namespace {

const CSettingsService* g_settings = nullptr;

}  // namespace

const CSettingsService* GetSettingsService() { return g_settings; }

void SetSettingsService(const CSettingsService* service) { g_settings = service; }

CString GetUserFilePath(LPCSTR name)
{
    CString path;
    if (!g_settings)
        return path;
    const CString directory = g_settings->GetUserDirectory();
    // Without a directory, the bare name is not returned.
    if (!directory.IsEmpty())
        JoinPath(path, directory, name);
    return path;
}
