// A settings service for the text tests: one INI file in a user directory of the test's own,
// installed for the object's life. The application's own service is tested in tests/app.
#pragma once

#include <filesystem>
#include <string>

#include "platform/kernel/profile.h"
#include "platform/user/winuser.h"
#include "winkit/settings.h"

// The constructor installs the object and the destructor sets the installed service to null
// instead of restoring an earlier one, so the lives of two such objects must not overlap.
class CTestSettings : public CSettingsService {
public:
    // The file path is built from the member, not the parameter, which has been moved from by
    // then; this needs m_directory declared before m_file.
    explicit CTestSettings(std::string directory)
        : m_directory(std::move(directory)), m_file(m_directory + "/USER.INI")
    {
        std::filesystem::create_directories(m_directory);
        SetSettingsService(this);
    }
    ~CTestSettings() override { SetSettingsService(nullptr); }
    CTestSettings(const CTestSettings&) = delete;
    CTestSettings& operator=(const CTestSettings&) = delete;

    const std::string& File() const { return m_file; }

    CString GetString(LPCSTR section, LPCSTR key, LPCSTR defaultValue) const override
    {
        char buffer[260] = {};
        // A null default is passed on as an empty string, and the 260-byte buffer leaves room for
        // 259 characters and the terminator.
        GetPrivateProfileString(section, key, defaultValue ? defaultValue : "", buffer, sizeof buffer, m_file.c_str());
        return buffer;
    }
    INT16 GetInt(LPCSTR section, LPCSTR key, INT16 defaultValue) const override
    {
        // The cast keeps the low 16 bits, so a stored 40000 comes back as -25536.
        return static_cast<INT16>(GetPrivateProfileInt(section, key, defaultValue, m_file.c_str()));
    }
    BOOL WriteString(LPCSTR section, LPCSTR key, LPCSTR value) const override
    {
        return WritePrivateProfileString(section, key, value, m_file.c_str());
    }
    BOOL WriteInt(LPCSTR section, LPCSTR key, int value) const override
    {
        return WriteString(section, key, std::to_string(value).c_str());
    }
    CString GetUserDirectory() const override { return m_directory.c_str(); }
    // Only the top left corner.
    BOOL RestoreWindowPlacement(HWND window, LPCSTR key, int show) const override
    {
        // Without a saved placement the key reads as 0, and the window is neither moved nor shown.
        if (GetInt(key, "Valid", 0) == 0)
            return FALSE;
        SetWindowPos(window, HWND(), GetInt(key, "X0", 0), GetInt(key, "Y0", 0), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ShowWindow(window, show);
        return TRUE;
    }
    void SaveWindowPlacement(HWND window, LPCSTR key) const override
    {
        RECT box{};
        GetWindowRect(window, &box);
        WriteInt(key, "X0", box.left);
        WriteInt(key, "Y0", box.top);
        // Written last, so the mark that RestoreWindowPlacement checks first follows both
        // coordinates.
        WriteInt(key, "Valid", 1);
    }

private:
    std::string m_directory;
    std::string m_file;
};
