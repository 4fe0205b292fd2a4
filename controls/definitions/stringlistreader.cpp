/*
 * Reads quoted strings from a text file into a caller's array, driven by a small parse table. The
 * path overload opens the file and hands it to the stream overload, which runs CStringListParser
 * over it. ReadString adds each string as soon as it is read, so the array may have grown even
 * when the result is FALSE.
 */
#include "controls/definitions/stringlistreader.h"

#include "storage/bufferedstoragefile.h"

namespace {

enum : WORD { kQuote = 0, kEnd = 1 };

constexpr uint16_t kFileBuffer = 2048;

}  // namespace

const KeywordEntry CStringListParser::s_keywords[] = {
    {kQuote, "\""},
    {TOKEN_COMMENT, "//"},
    {kEnd, ";"},
    {TOKEN_END_OF_TABLE, nullptr},
};

// A quote goes to ReadString and then row 2, where ';' leads back to row 0; anything but a quote
// falls to row 1, which accepts only the end of the file.
const ParseRow CStringListParser::s_table[] = {
    /* 0 */ {kQuote, &ReadString, 2, 1},
    /* 1 */ {TOKEN_EOF, nullptr, PARSE_ACCEPT, PARSE_ERROR},
    /* 2 */ {kEnd, nullptr, 0, PARSE_ERROR},
};

BOOL CStringListReader::ReadStringList(const char* path, CStringArray* list)
{
    m_list = list;
    if (!path || !*path)
        return FALSE;
    CBufferedStorageFile file(path);
    file.SetBuffer(kFileBuffer);
    // The storage file opens on its first read; one that cannot be opened is no empty list.
    if (file.Seek(0, 0) != ERRORCODE_None)
        return FALSE;
    const BOOL read = ReadStringList(&file, list);
    file.Close();
    return read;
}

BOOL CStringListReader::ReadStringList(CStorageFile* file, CStringArray* list)
{
    m_list = list;
    BOOL read = FALSE;
    TRY
    {
        CStringListParser parser(file, m_list);
        parser.Parse();
        read = TRUE;
    }
    CATCH_ALL(e) {}
    END_CATCH_ALL
    return read;
}

CStringListParser::CStringListParser(CStorageFile* file, CStringArray* list)
    : CDefinitionFileParser(file, TRUE), m_list(list)
{
}

void CStringListParser::Parse() { ParseTable(s_table, s_keywords); }

void CStringListParser::ReadString(CParser& parser)
{
    auto& p = static_cast<CStringListParser&>(parser);
    p.ReadQuotedText(p.m_string);
    p.Match(TOKEN_CURRENT);
    if (p.m_string[0] != 0)
        p.m_list->Add(CString(p.m_string));
}
