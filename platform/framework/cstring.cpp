/*
 * Keeps text in one std::string and lays a forgiving interface over it: null text pointers read as
 * empty text, and out-of-range indexes and counts are clamped or ignored. Steps that may need more
 * storage run inside AfxGuardMemory, while trimming and releasing only shorten and go without it.
 * Resource text comes through one hook shared by all strings, which must be installed before
 * LoadString, or building a string from a resource id, can succeed.
 */
#include "platform/framework/cstring.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/base/cp1252.h"
#include "platform/framework/exceptions.h"

namespace {

CString::LoadStringHook g_loadStringHook = nullptr;

// Null is excluded so that it means empty text and not resource 0; ids run from 1 to 0xFFFF.
bool IsResourceId(LPCSTR psz) { return psz != nullptr && reinterpret_cast<uintptr_t>(psz) < 0x10000; }

bool IsTrimSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

CString::CString(LPCSTR psz)
{
    if (IsResourceId(psz))
        LoadString(static_cast<UINT>(reinterpret_cast<uintptr_t>(psz)));
    else if (psz)
        Assign(psz, std::strlen(psz));
}

CString::CString(LPCSTR pch, int nLength)
{
    // A null pointer or a count of zero or less leaves the new string empty.
    if (pch && nLength > 0)
        Assign(pch, static_cast<size_t>(nLength));
}

CString::CString(char ch, int nRepeat)
{
    if (nRepeat > 0)
        AfxGuardMemory([&] { m_data.assign(static_cast<size_t>(nRepeat), ch); });
}

CString::CString(std::string_view s) { Assign(s.data(), s.size()); }

CString::CString(const std::string& s) { Assign(s.data(), s.size()); }

// Takes a counted range, so p needs no terminating zero and zero bytes inside the range are kept.
void CString::Assign(const char* p, size_t n)
{
    AfxGuardMemory([&] { m_data.assign(p, n); });
}

CString& CString::operator=(const CString& s)
{
    if (this != &s)
        Assign(s.m_data.data(), s.m_data.size());
    return *this;
}

CString& CString::operator=(LPCSTR psz)
{
    if (IsResourceId(psz)) {
        LoadString(static_cast<UINT>(reinterpret_cast<uintptr_t>(psz)));
    } else if (psz == nullptr) {
        Empty();
    } else {
        // psz may point into this string.
        std::string copy;
        // Only this copy can fail, and it happens before m_data is touched; the swap then cannot
        // throw.
        AfxGuardMemory([&] { copy.assign(psz); });
        m_data.swap(copy);
    }
    return *this;
}

CString& CString::operator=(char ch)
{
    Assign(&ch, 1);
    return *this;
}

// Swapping with a temporary gives the storage back, which clear() need not do. Pointers from
// GetBuffer are invalid afterwards.
void CString::Empty() { std::string().swap(m_data); }

char CString::GetAt(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetLength())
        return '\0';
    return m_data[static_cast<size_t>(nIndex)];
}

void CString::SetAt(int nIndex, char ch)
{
    if (nIndex >= 0 && nIndex < GetLength())
        m_data[static_cast<size_t>(nIndex)] = ch;
}

const CString& CString::operator+=(const CString& s)
{
    // s may be this same string; the text is then doubled.
    AfxGuardMemory([&] { m_data.append(s.m_data); });
    return *this;
}

const CString& CString::operator+=(LPCSTR psz)
{
    if (psz) {
        std::string_view add(psz);
        AfxGuardMemory([&] { m_data.append(add.data(), add.size()); });
    }
    return *this;
}

const CString& CString::operator+=(char ch)
{
    AfxGuardMemory([&] { m_data.push_back(ch); });
    return *this;
}

CString operator+(const CString& a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, LPCSTR b)
{
    CString r(a);
    r += b;
    return r;
}

// The left operand goes through the LPCSTR constructor, so null adds nothing and a value below
// 0x10000 loads a resource string.
CString operator+(LPCSTR a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, char b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(char a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

// strcmp stops at the first zero byte, so text behind an embedded zero does not count here.
int CString::Compare(LPCSTR psz) const { return std::strcmp(m_data.c_str(), psz ? psz : ""); }

int CString::CompareNoCase(LPCSTR psz) const { return _fstricmp(m_data.c_str(), psz ? psz : ""); }

int CString::Collate(LPCSTR psz) const { return lstrcmp(m_data.c_str(), psz ? psz : ""); }

// The full length is more than can remain after nFirst; the other overload cuts it to the rest.
CString CString::Mid(int nFirst) const { return Mid(nFirst, GetLength()); }

CString CString::Mid(int nFirst, int nCount) const
{
    const int len = GetLength();
    // nFirst is clamped first so that len - nFirst is never negative, which the second clamp needs
    // as its upper bound. With length 5, Mid(3, 10) gives 2 characters from index 3, and Mid(-2,
    // 3) gives the first 3.
    nFirst = std::clamp(nFirst, 0, len);
    nCount = std::clamp(nCount, 0, len - nFirst);
    return CString(m_data.data() + nFirst, nCount);
}

CString CString::Left(int nCount) const { return Mid(0, nCount); }

CString CString::Right(int nCount) const
{
    const int len = GetLength();
    nCount = std::clamp(nCount, 0, len);
    return CString(m_data.data() + (len - nCount), nCount);
}

CString CString::SpanIncluding(LPCSTR pszCharSet) const
{
    // A null set matches nothing, so the result is empty; in SpanExcluding it stops nothing, so
    // the result runs to the first zero byte.
    return Left(static_cast<int>(std::strspn(m_data.c_str(), pszCharSet ? pszCharSet : "")));
}

CString CString::SpanExcluding(LPCSTR pszCharSet) const
{
    return Left(static_cast<int>(std::strcspn(m_data.c_str(), pszCharSet ? pszCharSet : "")));
}

void CString::MakeUpper() { AnsiUpperBuff(m_data.data(), static_cast<UINT>(m_data.size())); }

void CString::MakeLower() { AnsiLowerBuff(m_data.data(), static_cast<UINT>(m_data.size())); }

void CString::MakeReverse() { std::reverse(m_data.begin(), m_data.end()); }

void CString::TrimLeft()
{
    size_t n = 0;
    while (n < m_data.size() && IsTrimSpace(m_data[n]))
        ++n;
    // Erasing once after counting moves the remaining text a single time; all-blank text becomes
    // empty.
    m_data.erase(0, n);
}

void CString::TrimRight()
{
    size_t n = m_data.size();
    // Testing n > 0 first keeps n - 1 from wrapping round on empty or all-blank text.
    while (n > 0 && IsTrimSpace(m_data[n - 1]))
        --n;
    m_data.resize(n);
}

int CString::Find(char ch) const
{
    size_t pos = m_data.find(ch);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(LPCSTR pszSub) const
{
    // Like strstr, the text stops at its first zero byte.
    const char* hit = std::strstr(m_data.c_str(), pszSub ? pszSub : "");
    return hit ? static_cast<int>(hit - m_data.c_str()) : -1;
}

int CString::ReverseFind(char ch) const
{
    // Searches from the end: in "a.b.c" the answer for '.' is 3.
    size_t pos = m_data.rfind(ch);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(LPCSTR pszCharSet) const
{
    // A null or empty set gives -1, whereas Find with an empty substring gives 0.
    const char* hit = std::strpbrk(m_data.c_str(), pszCharSet ? pszCharSet : "");
    return hit ? static_cast<int>(hit - m_data.c_str()) : -1;
}

LPSTR CString::GetBuffer(int nMinBufLength)
{
    // The string itself grows, so GetLength reports the larger size until ReleaseBuffer. "abc"
    // with a request for 10 becomes 10 long, the last 7 being zeros; a smaller request cuts
    // nothing.
    if (nMinBufLength > GetLength())
        AfxGuardMemory([&] { m_data.resize(static_cast<size_t>(nMinBufLength), '\0'); });
    return m_data.data();
}

void CString::ReleaseBuffer(int nNewLength)
{
    if (nNewLength < 0)
        nNewLength = static_cast<int>(std::strlen(m_data.c_str()));
    // The minimum lets this call only shorten the string, never expose more than the buffer held.
    m_data.resize(static_cast<size_t>(std::min(nNewLength, GetLength())));
}

LPSTR CString::GetBufferSetLength(int nNewLength)
{
    AfxGuardMemory([&] { m_data.resize(static_cast<size_t>(std::max(nNewLength, 0)), '\0'); });
    return m_data.data();
}

void CString::FreeExtra()
{
    AfxGuardMemory([&] { m_data.shrink_to_fit(); });
}

BOOL CString::LoadString(UINT nID)
{
    char buffer[256];
    int n = g_loadStringHook ? g_loadStringHook(nID, buffer, static_cast<int>(sizeof buffer)) : 0;
    if (n <= 0) {
        Empty();
        return FALSE;
    }
    // The cap at 255 keeps the copy inside the buffer even if the hook answers a larger length.
    Assign(buffer, static_cast<size_t>(std::min(n, 255)));
    return TRUE;
}

CString::LoadStringHook CString::SetLoadStringHook(LoadStringHook hook)
{
    // The previous hook is returned so that a caller can put it back later.
    LoadStringHook old = g_loadStringHook;
    g_loadStringHook = hook;
    return old;
}
