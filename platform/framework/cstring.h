// CString: a growable string of Windows-1252 bytes.
//
// Lengths are counted in bytes. A failing allocation throws CMemoryException, and the
// string keeps its previous value. Comparison operators compare unsigned bytes
// (Compare); CompareNoCase folds A-Z only, like the run time's stricmp; Collate uses
// the platform's locale collation. MakeUpper and MakeLower follow the code page.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/windef.h"

class CString {
public:
    CString() = default;
    CString(const CString& s) = default;
    CString(CString&& s) noexcept = default;
    // A pointer value below 0x10000 names a string resource (MAKEINTRESOURCE), as the
    // framework allowed; null is the empty string.
    CString(LPCSTR psz);
    CString(LPCSTR pch, int nLength);
    CString(char ch, int nRepeat = 1);
    CString(std::string_view s);
    CString(const std::string& s);
    ~CString() = default;

    CString& operator=(const CString& s);
    CString& operator=(CString&& s) noexcept = default;
    CString& operator=(LPCSTR psz);
    CString& operator=(char ch);

    int GetLength() const { return static_cast<int>(m_data.size()); }
    BOOL IsEmpty() const { return m_data.empty(); }
    void Empty();

    char GetAt(int nIndex) const;
    char operator[](int nIndex) const { return GetAt(nIndex); }
    void SetAt(int nIndex, char ch);
    operator LPCSTR() const { return m_data.c_str(); }
    // For code that mixes in the standard library.
    const std::string& str() const { return m_data; }

    const CString& operator+=(const CString& s);
    const CString& operator+=(LPCSTR psz);
    const CString& operator+=(char ch);
    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, LPCSTR b);
    friend CString operator+(LPCSTR a, const CString& b);
    friend CString operator+(const CString& a, char b);
    friend CString operator+(char a, const CString& b);

    int Compare(LPCSTR psz) const;
    int CompareNoCase(LPCSTR psz) const;
    int Collate(LPCSTR psz) const;

    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString SpanIncluding(LPCSTR pszCharSet) const;
    CString SpanExcluding(LPCSTR pszCharSet) const;

    void MakeUpper();
    void MakeLower();
    void MakeReverse();
    // Removes leading or trailing white space (space, tab, CR, LF, VT, FF).
    void TrimLeft();
    void TrimRight();

    // Index of the first match, or -1.
    int Find(char ch) const;
    int Find(LPCSTR pszSub) const;
    int ReverseFind(char ch) const;
    int FindOneOf(LPCSTR pszCharSet) const;

    // A writable buffer of at least nMinBufLength characters plus the terminating zero,
    // holding the current text. ReleaseBuffer ends the direct access: nNewLength -1
    // takes the length up to the first zero byte.
    LPSTR GetBuffer(int nMinBufLength);
    void ReleaseBuffer(int nNewLength = -1);
    LPSTR GetBufferSetLength(int nNewLength);
    void FreeExtra();

    // The string resource (at most 255 characters) through the installed loader;
    // FALSE, with the string emptied, when there is no such string or no loader.
    BOOL LoadString(UINT nID);

    // Installed by the resource module: copies string nID into buffer (at most
    // cchMax - 1 characters and a zero) and answers the length, 0 when not found.
    using LoadStringHook = int (*)(UINT nID, LPSTR buffer, int cchMax);
    static LoadStringHook SetLoadStringHook(LoadStringHook hook);

    friend bool operator==(const CString& a, const CString& b) { return a.m_data == b.m_data; }
    friend bool operator==(const CString& a, LPCSTR b) { return a.Compare(b) == 0; }
    friend bool operator==(LPCSTR a, const CString& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, LPCSTR b) { return !(a == b); }
    friend bool operator!=(LPCSTR a, const CString& b) { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
    friend bool operator<(const CString& a, LPCSTR b) { return a.Compare(b) < 0; }
    friend bool operator<(LPCSTR a, const CString& b) { return b.Compare(a) > 0; }
    friend bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
    friend bool operator>(const CString& a, LPCSTR b) { return a.Compare(b) > 0; }
    friend bool operator>(LPCSTR a, const CString& b) { return b.Compare(a) < 0; }
    friend bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
    friend bool operator<=(const CString& a, LPCSTR b) { return a.Compare(b) <= 0; }
    friend bool operator<=(LPCSTR a, const CString& b) { return b.Compare(a) >= 0; }
    friend bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }
    friend bool operator>=(const CString& a, LPCSTR b) { return a.Compare(b) >= 0; }
    friend bool operator>=(LPCSTR a, const CString& b) { return b.Compare(a) <= 0; }

private:
    void Assign(const char* p, size_t n);

    std::string m_data;
};
