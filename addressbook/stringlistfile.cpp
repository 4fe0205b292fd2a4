#include "addressbook/stringlistfile.h"

#include <new>
#include <string>

#include "storage/bufferedstoragefile.h"
#include "storage/errorcode.h"

namespace {

constexpr uint16_t kFileBuffer = 2048;

// Bytes one at a time: -1 at the end, and at a failure, which the source remembers.
class CByteSource {
public:
    virtual ~CByteSource() = default;
    virtual int Read() = 0;
    BOOL m_failed = FALSE;
};

class CMemorySource : public CByteSource {
public:
    CMemorySource(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
    int Read() override { return m_at < m_size ? m_data[m_at++] : -1; }

private:
    const BYTE* m_data;
    size_t m_size;
    size_t m_at = 0;
};

class CFileSource : public CByteSource {
public:
    explicit CFileSource(CStorageFile& file) : m_file(file) {}
    int Read() override
    {
        BYTE byte = 0;
        uint16_t got = 0;
        const ERRORCODE error = m_file.Read(&byte, 1, &got);
        if (got == 1)
            return byte;
        if (error != ERRORCODE_None && error != ERRORCODE_ShortRead)
            m_failed = TRUE;
        return -1;
    }

private:
    CStorageFile& m_file;
};

enum class Token { Quote, Semicolon, End, Bad };

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// ASCII only: bytes from 128 up are punctuation.
bool IsWordChar(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

class CStringListParser {
public:
    explicit CStringListParser(CByteSource& source) : m_source(source) {}

    BOOL Parse(std::vector<CString>& list)
    {
        const BOOL parsed = ParseEntries(list);
        return parsed && !m_source.m_failed;
    }

private:
    // Carriage returns never reach the tokens or the strings.
    int Get()
    {
        int c;
        do
            c = m_source.Read();
        while (c == '\r');
        return c;
    }

    Token Next()
    {
        for (;;) {
            int c;
            do
                c = Get();
            while (c >= 0 && IsSpace(c));
            if (c < 0)
                return Token::End;
            // A number (a sign starts one) has no place in the list.
            if (c == '+' || c == '-' || (c >= '0' && c <= '9'))
                return Token::Bad;
            if (c == '"')
                return Token::Quote;
            if (c == ';')
                return Token::Semicolon;
            if (IsWordChar(c) || c == '#') {
                // A word is looked at only once it is complete: one cut off by the end is dropped.
                do
                    c = Get();
                while (c >= 0 && IsWordChar(c));
                return c < 0 ? Token::End : Token::Bad;
            }
            const int first = c;
            c = Get();
            if (first == '/' && c == '/') {
                // A comment runs to the line's end.
                do
                    c = Get();
                while (c >= 0 && c != '\n');
                if (c < 0)
                    return Token::End;
                continue;
            }
            // Punctuation that is no keyword runs up to the next word character, an error, or
            // into the end, where it is dropped.
            while (c >= 0 && !IsWordChar(c))
                c = Get();
            return c < 0 ? Token::End : Token::Bad;
        }
    }

    BOOL ParseEntries(std::vector<CString>& list)
    {
        for (;;) {
            const Token token = Next();
            if (token == Token::End)
                return TRUE;
            if (token != Token::Quote)
                return FALSE;
            std::string text;
            for (int c = Get(); c != '"'; c = Get()) {
                if (c < 0 || text.size() >= static_cast<size_t>(stringlist::kMaxString))
                    return FALSE;
                text.push_back(static_cast<char>(c));
            }
            // Names are C strings: a zero byte ends one.
            if (text.c_str()[0] != 0)
                list.emplace_back(text.c_str());
            if (Next() != Token::Semicolon)
                return FALSE;
        }
    }

    CByteSource& m_source;
};

}  // namespace

BOOL ParseQuotedStringList(const BYTE* data, size_t size, std::vector<CString>& list)
{
    CMemorySource source(data, size);
    try {
        return CStringListParser(source).Parse(list);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL ReadQuotedStringList(const char* path, std::vector<CString>& list)
{
    if (!path || !*path)
        return FALSE;
    CBufferedStorageFile file(path);
    file.SetBuffer(kFileBuffer);
    if (file.Open() != ERRORCODE_None)
        return FALSE;
    CFileSource source(file);
    BOOL read = FALSE;
    try {
        read = CStringListParser(source).Parse(list);
    } catch (const std::bad_alloc&) {
        read = FALSE;
    }
    file.Close();
    return read;
}
