/*
 * Turns the raw bytes a subclass supplies into tokens and runs a grammar's state table over them.
 * ParseTable compares the current token with the current row, and the row's action or Match
 * consumes it by having NextToken read the next one. The current token lives in m_token, with its
 * value in m_number or its spelling in m_text, and both are overwritten by the next read. GetChar
 * and UngetChar keep m_line in step with the input, so Fail can stamp the position on the
 * exception that ends a parse.
 */
#include "controls/definitions/parser.h"

#include <algorithm>
#include <cstring>
#include <string>

IMPLEMENT_DYNAMIC(CParseException, CException)

namespace {

bool IsWhite(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares up to and including the terminating zero, so a prefix of a keyword is not equal to it.
// Only A-Z are folded; bytes 128-255 must match exactly.
bool SameText(const char* a, const char* b, bool ignoreCase)
{
    for (;; ++a, ++b) {
        const char x = ignoreCase ? LowerAscii(*a) : *a, y = ignoreCase ? LowerAscii(*b) : *b;
        if (x != y)
            return false;
        if (x == 0)
            return true;
    }
}

// The value of a digit in the base, or -1.
int DigitValue(int c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The largest magnitude a number may have where it becomes 16.16.
constexpr double kFixedLimit = 16384.0;

}  // namespace

// The exception keeps its own copies of the strings, so callers may pass stack buffers that are
// gone once the throw unwinds. Null becomes an empty string.
CParseException::CParseException(WORD code, LONG line, LPCSTR source, LPCSTR text, LPCSTR found)
    : m_code(code), m_line(line), m_source(source ? source : ""), m_text(text ? text : ""), m_found(found ? found : "")
{
}

CParser::CParser(BOOL caseInsensitive, BOOL allowExpressions, BOOL unmatchedAsIdentifier)
    : m_caseInsensitive(caseInsensitive), m_allowExpressions(allowExpressions),
      m_unmatchedAsIdentifier(unmatchedAsIdentifier)
{
}

CParser::~CParser() = default;

void CParser::Fail(WORD code, const char* text, const char* found)
{
    AfxThrow(AfxNew<CParseException>(code, m_line, m_source, text, found));
}

int CParser::GetChar()
{
    const int c = ReadRawChar();
    if (c == '\n')
        ++m_line;
    return c;
}

int CParser::PeekChar()
{
    // Goes through the raw calls on purpose: nothing is consumed, so m_line must not move, even
    // for a line feed.
    const int c = ReadRawChar();
    if (c != -1)
        UnreadRawChar(c);
    return c;
}

void CParser::UngetChar(int c)
{
    // Takes back the count GetChar made; otherwise a line feed read again would be counted twice.
    if (c == '\n')
        --m_line;
    UnreadRawChar(c);
}

void CParser::AppendText(int& length, int c)
{
    // Stops at 127 characters to leave room for the zero, which is written after every character
    // because LookupWord may examine the unfinished text.
    if (length >= kTextSize - 1)
        Fail(PARSE_TEXT_TOO_LONG);
    m_text[length++] = static_cast<char>(c);
    m_text[length] = 0;
}

WORD CParser::NextToken()
{
    for (;;) {
        m_text[0] = 0;
        m_skipToken = FALSE;
        int c;
        do
            c = GetChar();
        while (c != -1 && IsWhite(c));
        if (c == -1)
            return TOKEN_EOF;
        // Numbers are tested before keywords, so a keyword beginning with a digit or sign could
        // not be recognised.
        if (c == '+' || c == '-' || (c >= '0' && c <= '9') || (c == '(' && m_allowExpressions)) {
            ReadNumber(c, m_number);
            return TOKEN_NUMBER;
        }
        // A word begins with a word character or '#'; '#' does not continue one.
        const bool isWord = IsParserWordChar(c) || c == '#';
        int length = 0;
        AppendText(length, c);
        WORD code;
        for (;;) {
            // Looking up before reading on lets a punctuation keyword such as "}" be returned even
            // when it is the very last byte of the input.
            code = LookupWord(isWord, FALSE);
            if (code != TOKEN_TEXT || m_skipToken)
                break;
            c = GetChar();
            if (c == -1)
                return TOKEN_EOF;  // the unfinished run is dropped
            // A character of the other class ends the run. It is put back to start the next token,
            // and only now is a word looked up.
            if (IsParserWordChar(c) != isWord) {
                UngetChar(c);
                code = LookupWord(isWord, TRUE);
                break;
            }
            AppendText(length, c);
        }
        // Nothing usable was read, so the loop starts afresh with an empty text.
        if (code == TOKEN_COMMENT || m_skipToken)
            continue;
        if (code != TOKEN_TEXT)
            return code;
        if (isWord || m_unmatchedAsIdentifier)
            return TOKEN_IDENTIFIER;
        Fail(PARSE_UNKNOWN_TEXT, m_text);
    }
}

char* CParser::TokenText(WORD code, char* buffer)
{
    std::string text;
    switch (code) {
    case TOKEN_TEXT: text = m_text; break;
    case TOKEN_EOF: text = "EOF"; break;
    case TOKEN_NUMBER: text = "NUMBER"; break;
    case TOKEN_IDENTIFIER: text = std::string("identifier '") + m_text + "'"; break;
    case TOKEN_ANY: text = "(Anything)"; break;
    default: {
        const char* keyword = KeywordText(code, nullptr);
        if (!keyword)
            Fail(PARSE_ILLEGAL_TOKEN, "TokenText", "illegal token");
        text = std::string("'") + keyword + "'";
        break;
    }
    }
    // The buffer holds kTextSize bytes: a long identifier's text is cut.
    const size_t length = std::min(text.size(), static_cast<size_t>(kTextSize - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = 0;
    return buffer;
}

WORD CParser::LookupWord(BOOL isWord, BOOL complete)
{
    // An unfinished word is not looked up, or a keyword M would match the first letter of a longer
    // word such as MOVE.
    if (isWord && !complete)
        return TOKEN_TEXT;
    const WORD code = LookupKeyword(m_text, nullptr);
    if (code == TOKEN_COMMENT) {
        SkipLine();
        // SkipLine reports through m_token whether the input ended. This value is only temporary:
        // the caller of NextToken stores the returned token over it.
        return m_token == TOKEN_EOF ? TOKEN_EOF : TOKEN_COMMENT;
    }
    if (code == TOKEN_LINE_DIRECTIVE) {
        ReadLineDirective();
        return TOKEN_TEXT;
    }
    return code;
}

WORD CParser::LookupKeyword(const char* text, const KeywordEntry* table)
{
    if (!table)
        table = m_keywords;
    if (!table)
        return TOKEN_TEXT;
    // The table must end with a TOKEN_END_OF_TABLE row, which is the only thing that stops the
    // search.
    for (; table->m_code != TOKEN_END_OF_TABLE; ++table)
        if (SameText(table->m_text, text, m_caseInsensitive))
            return table->m_code;
    return TOKEN_TEXT;
}

const char* CParser::KeywordText(WORD code, const KeywordEntry* table)
{
    if (!table)
        table = m_keywords;
    if (!table)
        return nullptr;
    for (; table->m_code != TOKEN_END_OF_TABLE; ++table)
        if (table->m_code == code)
            return table->m_text;
    return nullptr;
}

void CParser::Reset()
{
    m_line = 1;
    // Makes ParseTable fetch a fresh token before it looks at a row.
    m_token = TOKEN_NONE;
}

void CParser::ReadLineDirective()
{
    if (NextToken() != TOKEN_NUMBER)
        Fail(PARSE_BAD_DIRECTIVE);
    const LONG line = ToInteger(m_number);
    int c;
    do {
        c = GetChar();
        if (c == -1 || c == '\n')
            Fail(PARSE_BAD_DIRECTIVE);
    } while (IsWhite(c));
    std::string name;
    while (!IsWhite(c)) {
        name.push_back(static_cast<char>(c));
        c = GetChar();
        if (c == -1)
            Fail(PARSE_BAD_DIRECTIVE);
    }
    while (c != '\n') {
        c = GetChar();
        if (c == -1)
            Fail(PARSE_BAD_DIRECTIVE);
    }
    // The name is stored in the member first because m_source only points at the characters and
    // must outlive this call.
    m_sourceName = name.c_str();
    // Set after the line feed has been consumed and counted, so the line following the directive
    // gets exactly the given number.
    SetPosition(m_sourceName, line);
    // Must come last: the NextToken call above clears this flag.
    m_skipToken = TRUE;
}

LONG CParser::ToInteger(double value)
{
    // Written as a negated range test so that a NaN fails too. The open bounds admit fractions
    // such as 2147483647.5, which truncate to a value that fits.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        Fail(PARSE_NUMBER_RANGE);
    return static_cast<LONG>(value);
}

LONG CParser::NumberToFixed(double value)
{
    // The limit keeps results strictly within 2^30 either way; 1.5 becomes 98304.
    if (!(value > -kFixedLimit && value < kFixedLimit))
        Fail(PARSE_NUMBER_RANGE);
    return static_cast<LONG>(value * 65536.0);
}

// Reads signs, then a bracketed expression or a literal, then, with expressions on, an operator
// and its right side. The first character after the number is put back, so the caller resumes
// there.
double& CParser::ReadNumber(int first, double& result)
{
    int c = first;
    bool negative = false;
    double value = 0;
    bool complete = false;
    for (;;) {
        if (c == -1)
            Fail(PARSE_OPEN_NUMBER);
        if (c >= '0' && c <= '9')
            break;
        if (c == '(') {
            if (!m_allowExpressions)
                Fail(PARSE_NO_EXPRESSIONS);
            double inner = 0;
            ReadNumber(GetChar(), inner);
            const int close = GetChar();
            if (close == -1)
                Fail(PARSE_OPEN_NUMBER);
            if (close != ')') {
                const char found[2] = {static_cast<char>(close), 0};
                Fail(PARSE_UNEXPECTED, ")", found);
            }
            value = inner;
            complete = true;
            break;
        }
        if (c == '-') {
            // Signs may repeat and be separated by blanks; each minus flips the result, so "--5"
            // is 5.
            negative = !negative;
        } else if (c != '+' && !IsWhite(c)) {
            const char text[2] = {static_cast<char>(c), 0};
            Fail(PARSE_EXPECTED_END, text);
        }
        c = GetChar();
    }
    if (!complete) {
        int base = 10;
        value = c - '0';
        c = GetChar();
        if (value == 0 && (c == 'x' || c == 'X')) {
            base = 16;
            c = GetChar();
        }
        double scale = 1.0;
        // A scale of 1 means no point has been seen. For "12.25" the value becomes 12, the point
        // sets the scale to 10, then 2/10 and 5/100 are added. The end of input yields no digit
        // and simply ends the number.
        for (;; c = GetChar()) {
            const int d = DigitValue(c, base);
            if (d >= 0) {
                if (scale == 1.0) {
                    value = value * base + d;
                } else {
                    value += d / scale;
                    scale *= 10;
                }
            } else if (c == '.') {
                scale = 10.0;
            } else {
                if (c != 'L' && c != 'l' && c != -1)
                    UngetChar(c);
                break;
            }
        }
    }
    if (negative)
        value = -value;
    if (m_allowExpressions) {
        do
            c = GetChar();
        while (c != -1 && IsWhite(c));
        // The look ahead keeps a "//" comment after a number from being taken for a division. The
        // first slash is then put back after the second, so UnreadRawChar must accept two
        // characters in a row.
        const bool isOperator = c != -1 && std::strchr("+-*/|", c) != nullptr && !(c == '/' && PeekChar() == '/');
        if (isOperator) {
            int next;
            do
                next = GetChar();
            while (next != -1 && IsWhite(next));
            double right = 0;
            // The recursion takes the whole rest of the expression as the right operand, so
            // "2*3+4" is 2*(3+4) = 14.
            ReadNumber(next, right);
            switch (c) {
            case '+': value += right; break;
            case '-': value -= right; break;
            case '*': value *= right; break;
            case '/': value /= right; break;
            default:
                value = static_cast<int16_t>(static_cast<uint32_t>(ToInteger(value)) |
                                             static_cast<uint32_t>(ToInteger(right)));
                break;
            }
        } else if (c != -1) {
            UngetChar(c);
        }
    }
    result = value;
    return result;
}

void CParser::ParseTable(const ParseRow* parseTable, const KeywordEntry* keywords)
{
    if (parseTable)
        m_parseTable = parseTable;
    if (keywords)
        m_keywords = keywords;
    if (!m_parseTable || !m_keywords)
        Fail(PARSE_NO_TABLE);
    int row = 0;
    for (;;) {
        // An action may leave TOKEN_NONE to have the next token read here; otherwise the token it
        // leaves is tested against the next row.
        if (m_token == TOKEN_NONE)
            m_token = NextToken();
        const ParseRow& r = m_parseTable[row];
        const bool matches = r.m_token == m_token || r.m_token == TOKEN_ANY;
        if (matches) {
            if (r.m_action)
                r.m_action(*this);
            else
                Match(TOKEN_CURRENT);
        }
        const int16_t target = matches ? r.m_onMatch : r.m_onMiss;
        if (target == PARSE_ACCEPT)
            return;
        if (target == PARSE_ERROR) {
            if (m_token == TOKEN_IDENTIFIER)
                Fail(PARSE_UNEXPECTED_WORD, m_text);
            // Called for its exception, which names both the wanted and the found token.
            Match(r.m_token);
            Fail(PARSE_UNEXPECTED);  // Match cannot succeed on the row that missed
        }
        // Accept and error are negative too, so they must be tested before this. PARSE_NEXT is
        // stored as -16383, and adding 0x4000 gives 1, the following row.
        row = target >= 0 ? target : row + (target + 0x4000);
    }
}

WORD CParser::Match(WORD expected)
{
    if (expected == TOKEN_CURRENT)
        expected = m_token;
    if (m_token == expected) {
        // Overwrites m_number and m_text, so an action must use them before calling Match.
        m_token = NextToken();
        return m_token;
    }
    char found[kTextSize];
    if (expected == TOKEN_EOF)
        Fail(PARSE_EXPECTED_END, TokenText(m_token, found));
    char wanted[kTextSize];
    TokenText(expected, wanted);
    Fail(PARSE_UNEXPECTED, wanted, TokenText(m_token, found));
}

void CParser::SetPosition(const char* source, LONG line)
{
    m_source = source;
    m_line = line;
}

void CParser::SkipLine()
{
    int c;
    do
        c = GetChar();
    while (c != -1 && c != '\n');
    // The line feed is consumed as well, so reading resumes on the next line.
    m_token = c == -1 ? TOKEN_EOF : TOKEN_NONE;
}

// Reads raw characters directly, so an action must call it while the opening quote is still the
// current token, before Match reads further. There are no escapes, and line feeds are kept and
// counted.
void CParser::ReadQuotedText(char* buffer)
{
    int length = 0;
    for (;;) {
        const int c = GetChar();
        if (c == -1)
            Fail(PARSE_OPEN_STRING);
        if (c == '"')
            break;
        if (length >= kTextSize - 1)
            Fail(PARSE_TEXT_TOO_LONG);
        buffer[length++] = static_cast<char>(c);
    }
    buffer[length] = 0;
}
