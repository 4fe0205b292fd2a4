/*
 * Reads a text file made of a header line followed by entries, one to a line, passing over
 * comments and empty lines. Open has to come first, because it consumes the header; after it,
 * ReadBaseLine returns whole lines and ReadEntry splits off a leading number. Both return pointers
 * into m_line, which the next read overwrites.
 */
#include "storage/listfilereader.h"

#include <cstdlib>
#include <cstring>

#include "platform/framework/cstring.h"

CListFileReader::CListFileReader(LPCSTR path, BOOL upperCase) : m_file(path), m_upper(upperCase)
{
    m_file.SetBuffer(2048);
    m_file.SetOpenMode(0x20);  // read, deny write
}

CListFileReader::~CListFileReader() { m_file.Close(); }

BOOL CListFileReader::NextLine()
{
    // A read error and the end of the file both give FALSE, so callers cannot tell them apart.
    if (m_file.ReadLine(m_line, sizeof m_line, CTextStorageFile::SkipComments | CTextStorageFile::SkipEmpty) != 0)
        return FALSE;
    // Line ends are LF; a CR before it is no part of the text.
    size_t length = std::strlen(m_line);
    while (length > 0 && m_line[length - 1] == '\r')
        m_line[--length] = '\0';
    return TRUE;
}

ERRORCODE CListFileReader::Open()
{
    ERRORCODE error = m_file.ReadLine(m_line, sizeof m_line, CTextStorageFile::SkipComments | CTextStorageFile::SkipEmpty);
    if (error != 0)
        return error;
    size_t length = std::strlen(m_line);
    while (length > 0 && m_line[length - 1] == '\r')
        m_line[--length] = '\0';
    CString line(m_line);
    // The header is compared without regard to case; -14 means the file was read but starts with
    // another header.
    return line.CompareNoCase(GetHeader()) == 0 ? 0 : -14;
}

const char* CListFileReader::ReadBaseLine()
{
    if (!NextLine())
        return nullptr;
    if (!m_upper)
        return m_line;
    CString upper(m_line);
    upper.MakeUpper();
    // Copied back over the same buffer, so this relies on the upper-case text being no longer than
    // the line.
    std::memcpy(m_line, static_cast<LPCSTR>(upper), static_cast<size_t>(upper.GetLength()) + 1);
    return m_line;
}

const char* CListFileReader::ReadEntry()
{
    // Cleared first, so an entry without a number does not keep the previous entry's values.
    m_first = m_second = 0;
    if (!NextLine())
        return nullptr;
    char* name = m_line;
    if (char* comma = std::strchr(m_line, ',')) {
        // A number part is digits with at most one dot; anything else is part of the name.
        bool numbers = comma > m_line;
        int dots = 0;
        for (char* p = m_line; p < comma; ++p) {
            if (*p == '.')
                ++dots;
            else if (*p < '0' || *p > '9')
                numbers = false;
        }
        // "12,Name" gives first 12 and second 0; "3.7,Name" gives first 7 and second 3. "A1,Name",
        // "1.2.3,Name" and ",Name" are returned whole, comma included.
        if (numbers && dots <= 1) {
            long n = std::strtol(m_line, nullptr, 10);
            const char* dot = std::strchr(m_line, '.');
            // A dot after the comma belongs to the name: "12,a.b" is still the plain number 12.
            if (dot && dot < comma) {
                m_first = static_cast<int16_t>(std::strtol(dot + 1, nullptr, 10));
                m_second = static_cast<int16_t>(n);
            } else {
                m_first = static_cast<int16_t>(n);
            }
            name = comma + 1;
            while (*name == ' ' || *name == '\t')
                ++name;
        }
    }
    if (m_upper) {
        CString upper(name);
        upper.MakeUpper();
        // The name moves to the start of the buffer, over the number, which has been parsed by
        // now.
        std::memmove(m_line, static_cast<LPCSTR>(upper), static_cast<size_t>(upper.GetLength()) + 1);
        return m_line;
    }
    return name;
}
