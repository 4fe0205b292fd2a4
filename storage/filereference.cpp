/*
 * Packs three strings into one newline-separated allocation and takes them apart again without
 * altering it. Both constructors obtain the text first and then run Parse, which records where
 * each part lies inside it. The getters copy a part out through CopyPart, because the first two
 * parts end at a newline and not at a zero. Every recorded pointer depends on m_pText, so Parse
 * must run again whenever that changes.
 */
#include "storage/filereference.h"

#include <algorithm>
#include <cstring>

#include "storage/memorymanager.h"

namespace {

LPSTR CopyText(LPCSTR text, size_t length)
{
    // The allocator is handed a 16-bit size, so a longer text is refused before the cast could cut
    // its length.
    if (length + 1 > 0xFFFF)
        return nullptr;
    auto* copy = static_cast<LPSTR>(ProgramAlloc(static_cast<uint16_t>(length + 1)));
    if (copy) {
        std::memcpy(copy, text, length);
        copy[length] = 0;
    }
    return copy;
}

// Long enough for any path the program builds.
char g_partBuffer[1024];

}  // namespace

LPSTR JoinFileReference(LPCSTR name, LPCSTR first, LPCSTR second)
{
    if (!name || !*name)
        return nullptr;
    const size_t nFirst = first ? std::strlen(first) : 0;
    const size_t nSecond = second ? std::strlen(second) : 0;
    const size_t nName = std::strlen(name);
    // The 2 counts the newlines; the closing zero comes on top. Parts of 2, 1 and 3 characters
    // give 8, so 9 bytes are allocated.
    const size_t total = nFirst + nSecond + nName + 2;
    if (total + 1 > 0xFFFF)
        return nullptr;
    auto* text = static_cast<LPSTR>(ProgramAlloc(static_cast<uint16_t>(total + 1)));
    if (!text)
        return nullptr;
    LPSTR p = text;
    p = std::copy_n(first ? first : "", nFirst, p);
    *p++ = '\n';
    p = std::copy_n(second ? second : "", nSecond, p);
    *p++ = '\n';
    p = std::copy_n(name, nName, p);
    *p = 0;
    return text;
}

CFileReference::CFileReference(LPCSTR text)
{
    if (text)
        m_pText = CopyText(text, std::strlen(text));
    Parse();
}

CFileReference::CFileReference(LPCSTR name, LPCSTR first, LPCSTR second)
    : m_pText(JoinFileReference(name, first, second))
{
    Parse();
}

CFileReference::~CFileReference() { ProgramFree(m_pText); }

LPSTR CFileReference::Detach()
{
    LPSTR text = m_pText;
    m_pText = nullptr;
    // With no text left, this clears the part pointers, which would otherwise point into memory
    // the caller may free.
    Parse();
    return text;
}

void CFileReference::Parse()
{
    m_pFirst = m_pFirstEnd = m_pSecond = m_pSecondEnd = m_pName = nullptr;
    if (!m_pText)
        return;
    m_pName = m_pText;
    if (LPCSTR nl1 = std::strchr(m_pText, '\n')) {
        if (LPCSTR nl2 = std::strchr(nl1 + 1, '\n')) {
            if (nl1 > m_pText) {
                m_pFirst = m_pText;
                m_pFirstEnd = nl1;
            }
            // An empty part stays null, which is what triggers the fallback: "a\n\nc" gives first
            // "a", no second and name "c".
            if (nl2 > nl1 + 1) {
                m_pSecond = nl1 + 1;
                m_pSecondEnd = nl2;
            }
            m_pName = nl2 + 1;
        }
    }
    // Covers texts with one newline or more than two: "a\nb\nc\nd" gives the name "d", and "c"
    // belongs to no part.
    if (LPCSTR last = std::strrchr(m_pName, '\n'))
        m_pName = last + 1;
}

LPCSTR CFileReference::CopyPart(LPCSTR start, LPCSTR end, BOOL fallback, LPSTR buffer, size_t bufferSize) const
{
    if (!start) {
        if (!fallback || !m_pName)
            return nullptr;
        start = m_pName;
        end = m_pName + std::strlen(m_pName);
    }
    if (!buffer) {
        buffer = g_partBuffer;
        bufferSize = sizeof g_partBuffer;
    }
    if (bufferSize == 0)
        return nullptr;
    // One byte is kept for the zero, so a buffer of 4 receives at most 3 characters.
    const size_t n = std::min(size_t(end - start), bufferSize - 1);
    std::memcpy(buffer, start, n);
    buffer[n] = 0;
    return buffer;
}

LPCSTR CFileReference::GetFirstPart(BOOL fallback, LPSTR buffer, size_t bufferSize) const
{
    return CopyPart(m_pFirst, m_pFirstEnd, fallback, buffer, bufferSize);
}

LPCSTR CFileReference::GetSecondPart(BOOL fallback, LPSTR buffer, size_t bufferSize) const
{
    return CopyPart(m_pSecond, m_pSecondEnd, fallback, buffer, bufferSize);
}
