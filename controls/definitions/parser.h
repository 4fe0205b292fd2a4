// The table-driven parser of the program's definition files (the warp shapes, the shape
// gallery and the string lists). A grammar is a keyword table, a state table and a few action
// routines in a subclass, which also supplies the raw characters.
//
// Tokens: words (ASCII letters, digits and '_', possibly begun by '#') are looked up once
// complete; a run of other characters (punctuation, white space inside it, bytes 128-255) is
// looked up after every character, so its shortest prefix that is a keyword wins; '+', '-' and
// digits start a number. A keyword mapped to TOKEN_COMMENT skips the rest of its line.
//
// State table rows: {token, action, target on match, target on miss}. A row matches when its
// token is the current one or TOKEN_ANY; the action (or, without one, Match on the current
// token) consumes the token. Targets: PARSE_ACCEPT, PARSE_ERROR, a row index (0 or more), or a
// relative jump of n rows stored as n - 0x4000 (ParseJump).
//
// Every failure throws a CParseException (created with new; the catcher deletes it).
#pragma once

#include <cstdint>

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"
#include "platform/framework/exceptions.h"

enum : WORD {
    TOKEN_CURRENT = 0x8000,         // argument of Match: whatever the current token is
    TOKEN_END_OF_TABLE = 0x8001,    // code of the row that ends a keyword table
    TOKEN_NONE = 0x8002,            // no token read yet
    TOKEN_TEXT = 0x8003,            // no keyword matched; for TokenText, the current text
    TOKEN_EOF = 0x8004,             // end of input
    TOKEN_NUMBER = 0x8005,          // a number, in m_number
    TOKEN_IDENTIFIER = 0x8006,      // a word that is no keyword, in m_text
    TOKEN_LINE_DIRECTIVE = 0x8007,  // a keyword of this code introduces a line directive
    TOKEN_COMMENT = 0x8008,         // a keyword of this code starts a comment to the line's end
    TOKEN_ANY = 0x8009,             // in a state-table row: matches every token
};

constexpr int16_t PARSE_ACCEPT = -1;
constexpr int16_t PARSE_ERROR = -2;
// The stored form of a jump of `rows` rows (forward when positive, 0 stays on the row).
constexpr int16_t ParseJump(int rows) { return static_cast<int16_t>(rows - 0x4000); }
constexpr int16_t PARSE_NEXT = ParseJump(1);

// Error codes of CParseException.
enum : WORD {
    PARSE_NO_TABLE = 2,           // ParseTable without a state or keyword table
    PARSE_ILLEGAL_TOKEN = 3,      // a token code with no text, or an action's unexpected token
    PARSE_UNEXPECTED = 4,         // Match found another token; a ')' is missing
    PARSE_UNKNOWN_TEXT = 5,       // punctuation that is no keyword
    PARSE_EXPECTED_END = 6,       // a token where the end is due; a character that starts no number
    PARSE_UNEXPECTED_WORD = 7,    // an error row met an identifier
    PARSE_NO_EXPRESSIONS = 9,     // '(' in a number while expressions are off
    PARSE_BAD_DIRECTIVE = 10,     // a malformed line directive
    PARSE_OPEN_STRING = 11,       // the end of input inside a quoted string
    PARSE_OPEN_NUMBER = 12,       // the end of input where a number or its ')' is due
    PARSE_TEXT_TOO_LONG = 8192,   // a quoted string, word or run of more than 127 characters
    PARSE_GRAMMAR_1 = 8193,       // the grammars' own checks (warpshapefile.h, shapefile.h)
    PARSE_GRAMMAR_2 = 8194,
    PARSE_GRAMMAR_3 = 8195,
    PARSE_GRAMMAR_4 = 8196,
    // A number whose 16.16 value (or, in an expression, whose integer) does not fit: numbers
    // must lie strictly between -16384 and 16384 where the grammars make 16.16 values of them,
    // so that every difference of two still fits 32 bits.
    PARSE_NUMBER_RANGE = 8197,
};

class CParseException : public CException {
    DECLARE_DYNAMIC(CParseException)
public:
    CParseException(WORD code, LONG line, LPCSTR source, LPCSTR text, LPCSTR found);

    WORD m_code;
    LONG m_line;
    CString m_source;
    CString m_text;   // what was expected, or the offending text
    CString m_found;  // what was found instead
};

class CParser;

struct KeywordEntry {
    WORD m_code;
    const char* m_text;
};

using ParseAction = void (*)(CParser& parser);

struct ParseRow {
    WORD m_token;
    ParseAction m_action;
    int16_t m_onMatch;
    int16_t m_onMiss;
};

class CParser {
public:
    static constexpr int kTextSize = 128;

    // All three grammars of the program use (1, 0, 0).
    CParser(BOOL caseInsensitive, BOOL allowExpressions, BOOL unmatchedAsIdentifier);
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;

    // The next byte (0-255), -1 at the end; and one character back.
    virtual int ReadRawChar() = 0;
    virtual void UnreadRawChar(int c) = 0;
    // ReadRawChar counting line feeds; a look without consuming; a character back, uncounting it.
    virtual int GetChar();
    virtual int PeekChar();
    virtual void UngetChar(int c);
    virtual WORD NextToken();
    // A readable text of a token code, into a buffer of kTextSize bytes.
    virtual char* TokenText(WORD code, char* buffer);
    virtual WORD LookupWord(BOOL isWord, BOOL complete);
    // The first keyword row of the table (none: the current one) with the text, else TOKEN_TEXT.
    virtual WORD LookupKeyword(const char* text, const KeywordEntry* table);
    virtual const char* KeywordText(WORD code, const KeywordEntry* table);
    virtual void Reset();
    // A number whose first character has been read.
    virtual double& ReadNumber(int first, double& result);
    virtual ~CParser();
    // Either table may be none to keep the one set before.
    virtual void ParseTable(const ParseRow* parseTable, const KeywordEntry* keywords);
    virtual WORD Match(WORD expected);
    virtual void SetPosition(const char* source, LONG line);
    virtual void SkipLine();

    // Throws a CParseException of the code with the parser's line and source.
    [[noreturn]] void Fail(WORD code, const char* text = nullptr, const char* found = nullptr);
    // The characters up to the next double quote (the opening one has been read) into a buffer
    // of kTextSize bytes: the end of input fails with 11, a 128th character with 8192.
    void ReadQuotedText(char* buffer);
    // The number as a 16.16 value, truncated toward zero (8197 when out of range).
    LONG NumberToFixed(double value);

    BOOL m_caseInsensitive;
    BOOL m_allowExpressions;
    BOOL m_unmatchedAsIdentifier;
    LONG m_line = 1;
    WORD m_token = TOKEN_NONE;
    const char* m_source = nullptr;
    double m_number = 0;
    char m_text[kTextSize] = {};
    const ParseRow* m_parseTable = nullptr;
    const KeywordEntry* m_keywords = nullptr;

private:
    void AppendText(int& length, int c);
    void ReadLineDirective();
    LONG ToInteger(double value);

    CString m_sourceName;  // what m_source points at after a line directive
    BOOL m_skipToken = FALSE;  // a comment or a line directive was read: start the token again
};

// True for the ASCII letters, digits and '_'.
inline bool IsParserWordChar(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
