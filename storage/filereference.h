// The three-part file reference with which the program names a file that may live on
// a removable or relocatable volume: one text
//
//   first part \n second part \n third part
//
// the file's path in macro form, an alternate path in macro form, and the real path
// as last found (the name). A text without two newlines is all third part (what
// follows its last newline). Texts come from the memory manager (ProgramAlloc).
#pragma once

#include <cstddef>

#include "platform/base/windef.h"

// The joined text "first\nsecond\nname", or null when the name is null or empty or
// memory runs out. Missing parts count as empty. Free with ProgramFree.
LPSTR JoinFileReference(LPCSTR name, LPCSTR first, LPCSTR second);

class CFileReference {
public:
    // Parses a copy of the text (none for a null text).
    explicit CFileReference(LPCSTR text);
    CFileReference(LPCSTR name, LPCSTR first, LPCSTR second);
    ~CFileReference();
    CFileReference(const CFileReference&) = delete;
    CFileReference& operator=(const CFileReference&) = delete;

    // Hands the text to the caller, who frees it with ProgramFree; the reference is
    // then empty.
    LPSTR Detach();

    // The part copied into the buffer (cut to its size, which must not be 0) or,
    // without a buffer, into one program-wide buffer that the next call overwrites. A missing (or empty)
    // part gives the third part with fallback set, else null.
    LPCSTR GetFirstPart(BOOL fallback, LPSTR buffer, size_t bufferSize) const;
    LPCSTR GetSecondPart(BOOL fallback, LPSTR buffer, size_t bufferSize) const;
    LPCSTR GetFirstPart(BOOL fallback) const { return GetFirstPart(fallback, nullptr, 0); }
    LPCSTR GetSecondPart(BOOL fallback) const { return GetSecondPart(fallback, nullptr, 0); }
    // The third part, inside the reference's own text; null without a text.
    LPCSTR GetName() const { return m_pName; }
    LPCSTR GetText() const { return m_pText; }

private:
    void Parse();
    LPCSTR CopyPart(LPCSTR start, LPCSTR end, BOOL fallback, LPSTR buffer, size_t bufferSize) const;

    LPSTR m_pText = nullptr;
    LPCSTR m_pFirst = nullptr;
    LPCSTR m_pFirstEnd = nullptr;
    LPCSTR m_pSecond = nullptr;
    LPCSTR m_pSecondEnd = nullptr;
    LPCSTR m_pName = nullptr;
};
