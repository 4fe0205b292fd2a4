// INI access: CIniFile reads and writes one INI file by path through the profile
// functions, and the two-level lookup reads a setting from the user profile with the
// machine file's value as its default.
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

#include <memory>

class CIniFile {
public:
    CIniFile() = default;
    explicit CIniFile(LPCSTR path) : m_strFileName(path) {}

    // An empty path means no file: reads give their defaults, writes do nothing.
    void SetFile(LPCSTR path) { m_strFileName = path; }
    const CString& GetFileName() const { return m_strFileName; }

    // The section's key names, each zero-terminated, the list ended by an empty name;
    // null when there is no file, the list would need more than 32767 bytes, or memory
    // runs out.
    std::unique_ptr<char[]> GetSectionKeys(LPCSTR section) const;

    // At most 259 characters; a null default reads as empty.
    CString ReadString(LPCSTR section, LPCSTR key, LPCSTR defaultValue = nullptr) const;
    BOOL WriteString(LPCSTR section, LPCSTR key, LPCSTR text) const;

    INT16 ReadInt(LPCSTR section, LPCSTR key, INT16 defaultValue) const;
    UINT ReadUInt(LPCSTR section, LPCSTR key, UINT defaultValue) const;
    BOOL WriteInt(LPCSTR section, LPCSTR key, INT16 value) const;
    BOOL WriteUInt(LPCSTR section, LPCSTR key, UINT value) const;

    // Decimal text; an empty or missing value gives the default.
    LONG ReadLong(LPCSTR section, LPCSTR key, LONG defaultValue) const;
    DWORD ReadULong(LPCSTR section, LPCSTR key, DWORD defaultValue) const;
    BOOL WriteLong(LPCSTR section, LPCSTR key, LONG value) const;
    BOOL WriteULong(LPCSTR section, LPCSTR key, DWORD value) const;
    // The one write that leaves a default out: the key is removed when value equals it.
    BOOL WriteULongOrRemove(LPCSTR section, LPCSTR key, DWORD value, DWORD defaultValue) const;

    BOOL RemoveKey(LPCSTR section, LPCSTR key) const;

private:
    bool HasFile() const { return !m_strFileName.IsEmpty(); }

    CString m_strFileName;
};

// The two-level lookup of the program's settings: a value present in the user profile
// wins, else the machine file's, else the default.
CString GetTwoLevelIniString(const CIniFile& user, const CIniFile& machine, LPCSTR section, LPCSTR key,
                             LPCSTR defaultValue = nullptr);
INT16 GetTwoLevelIniInt(const CIniFile& user, const CIniFile& machine, LPCSTR section, LPCSTR key, INT16 defaultValue);
