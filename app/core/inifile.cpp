/*
 * Wraps the Windows private-profile calls for one INI file. Without a file, reads give the
 * caller's default and writes give FALSE. Numbers are written as decimal text through WriteString;
 * 32-bit ones are read back through ReadString and a parser of their own. The two-level functions
 * at the end let a user's file override the machine's.
 */
#include "app/core/inifile.h"

#include "platform/base/format.h"
#include "platform/framework/exceptions.h"
#include "platform/kernel/profile.h"

#include <new>

namespace {

constexpr int kValueBufferSize = 260;  // values of at most 259 characters
constexpr int kKeyListStep = 1024;
// In steps of 1024 the largest buffer tried is 31744 bytes, as 32768 would pass the limit.
constexpr int kKeyListLimit = 32767;

// The decimal text of a long as the C run time read it: blanks, a sign, digits; the
// value wraps at 32 bits. Text without digits reads as 0.
DWORD ParseDecimal(LPCSTR text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    // Unsigned arithmetic makes the wrap well defined: "4294967296" gives 0, and "-1" gives
    // 0xFFFFFFFF, which ReadLong returns as -1.
    DWORD v = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        v = v * 10 + static_cast<DWORD>(*text - '0');
    return negative ? 0u - v : v;
}

}  // namespace

std::unique_ptr<char[]> CIniFile::GetSectionKeys(LPCSTR section) const
{
    if (!HasFile())
        return nullptr;
    try {
        for (int size = kKeyListStep; size <= kKeyListLimit; size += kKeyListStep) {
            auto buffer = std::make_unique<char[]>(static_cast<size_t>(size));
            // A null key asks for all key names of the section, each ended by a null and the list
            // by one more.
            int length = GetPrivateProfileString(section, nullptr, "", buffer.get(), size, m_strFileName);
            // An answer that fills the buffer may have been cut: try a larger one.
            if (length < size - 2)
                return buffer;
        }
    } catch (const std::bad_alloc&) {
    } catch (CException* e) {
        e->Delete();
    }
    return nullptr;
}

CString CIniFile::ReadString(LPCSTR section, LPCSTR key, LPCSTR defaultValue) const
{
    if (!HasFile())
        return CString(defaultValue ? defaultValue : "");
    char buffer[kValueBufferSize];
    int length =
        GetPrivateProfileString(section, key, defaultValue ? defaultValue : "", buffer, sizeof buffer, m_strFileName);
    return CString(buffer, length);
}

BOOL CIniFile::WriteString(LPCSTR section, LPCSTR key, LPCSTR text) const
{
    if (!HasFile())
        return FALSE;
    return WritePrivateProfileString(section, key, text, m_strFileName);
}

INT16 CIniFile::ReadInt(LPCSTR section, LPCSTR key, INT16 defaultValue) const
{
    if (!HasFile())
        return defaultValue;
    // The result keeps the low 16 bits: 40000 in the file reads as -25536.
    return static_cast<INT16>(GetPrivateProfileInt(section, key, defaultValue, m_strFileName));
}

UINT CIniFile::ReadUInt(LPCSTR section, LPCSTR key, UINT defaultValue) const
{
    if (!HasFile())
        return defaultValue;
    return GetPrivateProfileInt(section, key, static_cast<INT16>(defaultValue), m_strFileName);
}

BOOL CIniFile::WriteInt(LPCSTR section, LPCSTR key, INT16 value) const
{
    return WriteString(section, key, WinFormat("%d", value).c_str());
}

BOOL CIniFile::WriteUInt(LPCSTR section, LPCSTR key, UINT value) const
{
    return WriteString(section, key, WinFormat("%u", value).c_str());
}

LONG CIniFile::ReadLong(LPCSTR section, LPCSTR key, LONG defaultValue) const
{
    CString text = ReadString(section, key);
    // The default stands in only for empty text; a value such as "abc" has no digits and reads as
    // 0.
    return text.IsEmpty() ? defaultValue : static_cast<LONG>(ParseDecimal(text));
}

DWORD CIniFile::ReadULong(LPCSTR section, LPCSTR key, DWORD defaultValue) const
{
    CString text = ReadString(section, key);
    return text.IsEmpty() ? defaultValue : ParseDecimal(text);
}

BOOL CIniFile::WriteLong(LPCSTR section, LPCSTR key, LONG value) const
{
    return WriteString(section, key, WinFormat("%ld", value).c_str());
}

BOOL CIniFile::WriteULong(LPCSTR section, LPCSTR key, DWORD value) const
{
    return WriteString(section, key, WinFormat("%lu", value).c_str());
}

BOOL CIniFile::WriteULongOrRemove(LPCSTR section, LPCSTR key, DWORD value, DWORD defaultValue) const
{
    // A value equal to the default is not stored, so reading it back needs the same default.
    return value == defaultValue ? RemoveKey(section, key) : WriteULong(section, key, value);
}

BOOL CIniFile::RemoveKey(LPCSTR section, LPCSTR key) const
{
    // A null key would remove the whole section.
    if (!key)
        return FALSE;
    // A null text makes the profile call delete the key.
    return WriteString(section, key, nullptr);
}

CString GetTwoLevelIniString(const CIniFile& user, const CIniFile& machine, LPCSTR section, LPCSTR key,
                             LPCSTR defaultValue)
{
    // The machine's answer becomes the default for the user's file. With 5 in the machine's file
    // and no user key the result is 5, and a user key present but empty still wins with an empty
    // string.
    CString fallback = machine.ReadString(section, key, defaultValue);
    return user.ReadString(section, key, fallback);
}

INT16 GetTwoLevelIniInt(const CIniFile& user, const CIniFile& machine, LPCSTR section, LPCSTR key, INT16 defaultValue)
{
    // The same order for numbers: user, then machine, then the caller's default.
    return user.ReadInt(section, key, machine.ReadInt(section, key, defaultValue));
}
