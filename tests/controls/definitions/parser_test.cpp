// The definition-file parser on its own: tokens, numbers (plain and as expressions), line
// counting, line directives, the state-table driver and its errors, over text in memory and a
// small grammar of the test's own.
#include "controls/definitions/parser.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// A parser over a string, with the shape gallery's keywords unless told otherwise.
class CTextParser : public CParser {
public:
    // The first base argument, TRUE, makes keyword lookup ignore case. It is fixed here, so a test
    // that wants exact case has to change the member afterwards.
    explicit CTextParser(std::string text, BOOL expressions = FALSE, BOOL unmatchedAsIdentifier = FALSE)
        : CParser(TRUE, expressions, unmatchedAsIdentifier), m_input(std::move(text))
    {
        // Only a pointer to the table is kept. A test may therefore swap in its own table, or
        // null, before the first read, but that table must outlive the parser.
        m_keywords = kKeywords;
    }
    int ReadRawChar() override
    {
        // The cast keeps bytes from 0x80 up positive: 0xE9 arrives as 233, and 0xFF as 255 instead
        // of being taken for the end, -1. A read past the end leaves m_at where it is, so it can
        // be repeated any number of times.
        return m_at < m_input.size() ? static_cast<unsigned char>(m_input[m_at++]) : (m_reads++, -1);
    }
    // Steps back without looking at the character. This is right only after a read that delivered
    // one: putting back the end would hand out the last character a second time.
    void UnreadRawChar(int) override { --m_at; }

    static const KeywordEntry kKeywords[];
    std::string m_input;
    size_t m_at = 0;
    int m_reads = 0;  // reads past the end
};

// The codes 0 to 6 are this grammar's own and appear in the expectations as "k0" to "k6". "#line"
// is an ordinary keyword here, so the directive handling stays out of the token tests.
const KeywordEntry CTextParser::kKeywords[] = {
    {0, "\""}, {TOKEN_COMMENT, "//"}, {1, "{"}, {2, "}"}, {3, "M"}, {4, "L"}, {5, "XY"}, {6, "#line"},
    {TOKEN_END_OF_TABLE, nullptr},
};

// What a token read gives, in a printable form: "k1" a keyword, "n-5" a number, "i:abc" an
// identifier, "eof", or "error 5 'text'" for the exception.
std::string Describe(CTextParser& parser, WORD code)
{
    // The number and the text are taken from the parser's members, so this must run before the
    // next token is read.
    switch (code) {
    case TOKEN_EOF: return "eof";
    case TOKEN_NUMBER: {
        char number[64];
        // %g drops a needless fraction, so "3." prints as "n3" and "1.25" as "n1.25".
        std::snprintf(number, sizeof number, "n%g", parser.m_number);
        return number;
    }
    case TOKEN_IDENTIFIER: return std::string("i:") + parser.m_text;
    default: {
        // Built in place: g++ 12 at -O3 warns falsely about "k" + std::to_string(code).
        std::string text = std::to_string(code);
        text.insert(text.begin(), 'k');
        return text;
    }
    }
}

// Collects what was read up to and including "eof" or the first error, so tokens that precede an
// error stay in the result.
std::vector<std::string> Tokens(const std::string& text, BOOL expressions = FALSE, BOOL unmatched = FALSE)
{
    CTextParser parser(text, expressions, unmatched);
    std::vector<std::string> out;
    try {
        // The bound stops a parser that never reports the end from looping forever. A case may
        // therefore hold at most 20 tokens, "eof" included.
        for (int i = 0; i < 20; ++i) {
            const WORD code = parser.NextToken();
            out.push_back(Describe(parser, code));
            if (code == TOKEN_EOF)
                break;
        }
    } catch (CParseException* e) {
        out.push_back("error " + std::to_string(e->m_code) + " '" + e->m_text.str() + "'");
        // The exception is thrown by pointer, so whoever catches it has to release it with Delete
        // once its members have been read.
        e->Delete();
    }
    return out;
}

struct TokenCase {
    const char* name;
    std::string text;
    std::vector<std::string> tokens;
};

// Lets googletest print a failing parameter by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const TokenCase& c) { return out << c.name; }

class Tokenizer : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokenizer, Reads)
{
    EXPECT_EQ(Tokens(GetParam().text), GetParam().tokens);
}

// The two sides of the length limit: 127 characters are accepted, 128 are an error.
const std::string k127(127, 'w'), k128(128, 'w');

// A word or unmatched punctuation that runs into the end of the text is dropped, while a number
// there is kept; that is why many texts end in a blank. '#' can begin a word but not continue one,
// so "a#b " splits into "a" and "#b". In "+-+7" the single minus counts, giving -7. "10l5" gives
// 10, whose suffix is swallowed, then 5. In "0x1.8" the digits before the point are hexadecimal
// and those after it decimal, hence 1.8.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tokenizer,
    ::testing::Values(
        TokenCase{"KeywordsIgnoreCase", "xy Xy XY xY ", {"k5", "k5", "k5", "k5", "eof"}},
        TokenCase{"WordsAreLookedUpWhole", "XYZ M L ML ", {"i:XYZ", "k3", "k4", "i:ML", "eof"}},
        TokenCase{"PunctuationShortestPrefixWins", "{}", {"k1", "k2", "eof"}},
        TokenCase{"PunctuationBeforeAWord", "{x}", {"k1", "i:x", "k2", "eof"}},
        TokenCase{"QuoteIsAKeyword", "\"", {"k0", "eof"}},
        TokenCase{"CommentSkipsTheLine", "M // L ! \" {\nL\n", {"k3", "k4", "eof"}},
        TokenCase{"CommentOnTheLastLine", "M // no line feed", {"k3", "eof"}},
        TokenCase{"WordIntoTheEndIsDropped", "M Lx", {"k3", "eof"}},
        TokenCase{"PunctuationIntoTheEndIsDropped", "M !?", {"k3", "eof"}},
        TokenCase{"UnknownPunctuationTakesBlanks", "! x", {"error 5 '! '"}},
        TokenCase{"HighBytesArePunctuation", "\xE9x", {"error 5 '\xE9'"}},
        TokenCase{"HashBeginsAWord", "#line2 a#b ", {"i:#line2", "i:a", "i:#b", "eof"}},
        TokenCase{"MinusBlankFive", "- 5", {"n-5", "eof"}},
        TokenCase{"TwoMinusesCancel", "--5 +-+7", {"n5", "n-7", "eof"}},
        TokenCase{"Hexadecimal", "0x1F 0x1f 0X10", {"n31", "n31", "n16", "eof"}},
        TokenCase{"Fraction", "1.25 0.5 3.", {"n1.25", "n0.5", "n3", "eof"}},
        TokenCase{"FractionDigitsAreDecimal", "0x1.8", {"n1.8", "eof"}},
        TokenCase{"LongSuffixIsConsumed", "12L 10l5", {"n12", "n10", "n5", "eof"}},
        TokenCase{"NoHexDigitsReadsZero", "0xg ", {"n0", "i:g", "eof"}},
        TokenCase{"NumberThenWord", "10M ", {"n10", "k3", "eof"}},
        TokenCase{"NumberNeedsADigit", "-x", {"error 6 'x'"}},
        TokenCase{"SignAtTheEnd", "-", {"error 12 ''"}},
        TokenCase{"ParenthesisWithoutExpressions", "-(1)", {"error 9 ''"}},
        TokenCase{"LongestWord", k127, {"eof"}},
        TokenCase{"LongestWordThenBlank", k127 + " ", {"i:" + k127, "eof"}},
        TokenCase{"WordTooLong", k128 + " ", {"error 8192 ''"}}),
    [](const ::testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

TEST(Parser, UnmatchedPunctuationMayBeAnIdentifier)
{
    // The text that is error 5 by default comes back as an identifier here, still with the blank
    // that the punctuation took along.
    EXPECT_EQ(Tokens("! x ", FALSE, TRUE), (std::vector<std::string>{"i:! ", "i:x", "eof"}));
}

struct ExpressionCase {
    const char* name;
    std::string text;
    // Compared only when the expression is read; the error cases leave it at 0.
    double value;
    int error;  // 0: read
};

std::ostream& operator<<(std::ostream& out, const ExpressionCase& c) { return out << c.name; }

class Expressions : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(Expressions, Evaluate)
{
    const ExpressionCase& c = GetParam();
    CTextParser parser(c.text, TRUE);
    // Both kinds of surprise are caught: a read where an error was due fails on c.error, and an
    // error where a value was due fails on the code. Only the first token is read.
    try {
        ASSERT_EQ(parser.NextToken(), TOKEN_NUMBER);
        EXPECT_EQ(c.error, 0);
        EXPECT_DOUBLE_EQ(parser.m_number, c.value);
    } catch (CParseException* e) {
        EXPECT_EQ(e->m_code, c.error);
        e->Delete();
    }
}

// From the right, 1-2-3 is 1-(2-3) = 2, and 2*3+4 is 2*(3+4) = 14. An OR keeps the low 16 bits and
// reads them as signed: 0x10000|1 loses its high bit and gives 1, 0x8000|0 gives -32768. An
// operand that does not fit 32 bits is an error instead of being cut.
INSTANTIATE_TEST_SUITE_P(
    Cases, Expressions,
    ::testing::Values(
        // A chain is evaluated from the right, without precedence.
        ExpressionCase{"MinusChainFromTheRight", "1-2-3", 2, 0},
        ExpressionCase{"NoPrecedence", "2*3+4", 14, 0},
        ExpressionCase{"Division", "7 / 2", 3.5, 0},
        ExpressionCase{"Parentheses", "(1+2)*2", 6, 0},
        ExpressionCase{"NegatedParentheses", "-(2*3)", -6, 0},
        ExpressionCase{"OrOfIntegers", "0x10000|1", 1, 0},
        ExpressionCase{"OrGivesSigned16Bits", "0x8000|0", -32768, 0},
        ExpressionCase{"CommentIsNoDivision", "4 // 2\n", 4, 0},
        ExpressionCase{"MissingCloseAtTheEnd", "(2", 0, 12},
        ExpressionCase{"WrongClose", "(2]", 0, 4},
        ExpressionCase{"OperandMissing", "3 *", 0, 12},
        ExpressionCase{"OperandNoNumber", "1|x", 0, 6},
        ExpressionCase{"OrBeyond32Bits", "99999999999|1", 0, 8197}),
    [](const ::testing::TestParamInfo<ExpressionCase>& info) { return std::string(info.param.name); });

TEST(Parser, ExpectedCloseNamesWhatWasFound)
{
    CTextParser parser("(2]", TRUE);
    try {
        parser.NextToken();
        FAIL() << "read";
    } catch (CParseException* e) {
        // For this error m_text holds what was expected and m_found what stood there instead.
        EXPECT_EQ(e->m_text, ")");
        EXPECT_EQ(e->m_found, "]");
        e->Delete();
    }
}

// Fixed numbers have 16 fraction bits: 1.0 becomes 65536, and -0.25 becomes -16384, which is
// -0x4000. Both ends of the range, 16384 and -16384, are already outside it.
TEST(Parser, NumbersBecomeFixedOnlyInsideTheRange)
{
    CTextParser parser("");
    EXPECT_EQ(parser.NumberToFixed(1.0), 0x10000);
    EXPECT_EQ(parser.NumberToFixed(-0.25), -0x4000);
    EXPECT_EQ(parser.NumberToFixed(16383.99), static_cast<LONG>(16383.99 * 65536));
    // NaN needs its own case because every ordered comparison with it is false, so a check written
    // as "too small or too large" would let it pass.
    for (double bad : {16384.0, -16384.0, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        try {
            parser.NumberToFixed(bad);
            // Records the failure without leaving the test, so the remaining values are still
            // tried.
            ADD_FAILURE() << "converted";
        } catch (CParseException* e) {
            EXPECT_EQ(e->m_code, PARSE_NUMBER_RANGE);
            e->Delete();
        }
    }
}

TEST(Parser, LinesCountLineFeedsReadAndUnread)
{
    // Line feeds inside comments and quoted texts count too.
    CTextParser parser("M\n// one\n\"a\nb\" L\n");
    EXPECT_EQ(parser.NextToken(), 3);
    EXPECT_EQ(parser.m_line, 1) << "the line feed after M was put back";
    EXPECT_EQ(parser.NextToken(), 0);
    EXPECT_EQ(parser.m_line, 3);
    char text[CParser::kTextSize];
    // The opening quote was already read as token 0. This call reads up to and including the
    // closing one, so the next token is L.
    parser.ReadQuotedText(text);
    EXPECT_STREQ(text, "a\nb");
    EXPECT_EQ(parser.m_line, 4);
    EXPECT_EQ(parser.NextToken(), 4);
    EXPECT_EQ(parser.PeekChar(), '\n');
    EXPECT_EQ(parser.m_line, 4) << "a look does not count";
    EXPECT_EQ(parser.GetChar(), '\n');
    EXPECT_EQ(parser.m_line, 5);
    parser.UngetChar('\n');
    EXPECT_EQ(parser.m_line, 4);
    parser.Reset();
    EXPECT_EQ(parser.m_line, 1);
    EXPECT_EQ(parser.m_token, TOKEN_NONE);
}

// The texts start behind the opening quote, since ReadQuotedText expects it to have been read.
TEST(Parser, QuotedTextsEndAtAQuoteAndHoldAtMost127Characters)
{
    struct Case {
        const char* name;
        std::string text;
        int error;
    } cases[] = {
        {"longest", k127 + "\"", 0},
        {"too long", k128 + "\"", PARSE_TEXT_TOO_LONG},
        {"open at the end", "abc", PARSE_OPEN_STRING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextParser parser(c.text);
        char text[CParser::kTextSize];
        try {
            parser.ReadQuotedText(text);
            EXPECT_EQ(c.error, 0);
            // Only the "longest" case may get here, so the result can be compared with k127
            // directly.
            EXPECT_EQ(std::string(text), k127);
        } catch (CParseException* e) {
            EXPECT_EQ(e->m_code, c.error);
            e->Delete();
        }
    }
}

// ---- line directives -------------------------------------------------------------------------

TEST(Parser, LineDirectivesSetTheLineAndTheSource)
{
    // Only a grammar that maps a keyword to TOKEN_LINE_DIRECTIVE has them.
    static const KeywordEntry keywords[] = {
        {TOKEN_LINE_DIRECTIVE, "#line"}, {3, "M"}, {TOKEN_END_OF_TABLE, nullptr}};
    CTextParser parser("M\n#line 40 shapes.txt rest\nM x ");
    parser.m_keywords = keywords;
    EXPECT_EQ(parser.NextToken(), 3);
    EXPECT_EQ(parser.NextToken(), 3) << "the directive is no token";
    EXPECT_EQ(parser.m_line, 40);
    ASSERT_NE(parser.m_source, nullptr);
    EXPECT_STREQ(parser.m_source, "shapes.txt");
    try {
        // Match judges m_token, so the code that NextToken returns has to be stored there first.
        parser.m_token = parser.NextToken();
        parser.Match(TOKEN_EOF);
        FAIL() << "no error";
    } catch (CParseException* e) {
        EXPECT_EQ(e->m_code, PARSE_EXPECTED_END);
        EXPECT_EQ(e->m_line, 40);
        EXPECT_EQ(e->m_source, "shapes.txt");
        e->Delete();
    }
    // In turn: no number, the name on the next line, the name running into the end, and no line
    // feed after the rest. Unlike a comment, a directive must be closed by a line feed.
    for (const char* bad : {"#line x a\n", "#line 3\nname\n", "#line 3 name", "#line 3 name rest"}) {
        SCOPED_TRACE(bad);
        CTextParser broken(bad);
        broken.m_keywords = keywords;
        try {
            broken.NextToken();
            ADD_FAILURE() << "read";
        } catch (CParseException* e) {
            EXPECT_EQ(e->m_code, PARSE_BAD_DIRECTIVE);
            e->Delete();
        }
    }
}

// ---- the driver ------------------------------------------------------------------------------

// A grammar of the test's own: ( M number* ) groups, each followed by L or by the end;
// relative jumps forward and back, an absolute row, TOKEN_ANY.
struct Collected {
    std::vector<double> numbers;
    int groups = 0;
};
// Row actions are plain functions that receive only the parser, so their results go through this
// pointer. A test sets it before ParseTable and clears it before its local Collected goes away.
Collected* g_collected = nullptr;

void Push(CParser& p)
{
    // The number has to be taken before Match, which reads the next token and may overwrite
    // m_number.
    g_collected->numbers.push_back(p.m_number);
    // A row with an action leaves it to the action to move past the token; without this call the
    // same number would match row 1 again and again. Rows without an action are advanced by the
    // driver.
    p.Match(TOKEN_CURRENT);
}
void Group(CParser& p)
{
    ++g_collected->groups;
    p.Match(TOKEN_CURRENT);
}

// The columns are the token, the action, the row after a match and the row after a mismatch. For
// "{1} L {}": '{' leads to row 1, 1 is pushed and stays there, '}' fails row 1 and is counted by
// row 2, and L in row 3 jumps back 3 to row 0. A group without L behind it falls through to row 4,
// where only the end is accepted.
const ParseRow kGroups[] = {
    /* 0 */ {1, nullptr, PARSE_NEXT, ParseJump(4)},        // '{' or on to row 4
    /* 1 */ {TOKEN_NUMBER, &Push, ParseJump(0), PARSE_NEXT},  // numbers stay on the row
    /* 2 */ {2, &Group, PARSE_NEXT, PARSE_ERROR},          // '}'
    /* 3 */ {4, nullptr, ParseJump(-3), PARSE_NEXT},      // 'L' goes back to row 0
    /* 4 */ {TOKEN_EOF, nullptr, PARSE_ACCEPT, PARSE_ERROR},
};

// Every token until the end, counted.
const ParseRow kEverything[] = {
    /* 0 */ {TOKEN_EOF, nullptr, PARSE_ACCEPT, PARSE_NEXT},
    /* 1 */ {TOKEN_ANY, &Group, 0, PARSE_ERROR},
};

struct DriverCase {
    const char* name;
    std::string text;
    int error;
    // Its meaning depends on the error: the expected token for 4, the offending token for 6, the
    // identifier itself for 7.
    std::string errorText;
    std::string found;
    int groups;
};

std::ostream& operator<<(std::ostream& out, const DriverCase& c) { return out << c.name; }

class Driver : public ::testing::TestWithParam<DriverCase> {};

TEST_P(Driver, Runs)
{
    const DriverCase& c = GetParam();
    Collected collected;
    g_collected = &collected;
    CTextParser parser(c.text);
    try {
        parser.ParseTable(kGroups, nullptr);
        EXPECT_EQ(c.error, 0);
    } catch (CParseException* e) {
        EXPECT_EQ(e->m_code, c.error);
        EXPECT_EQ(e->m_text, c.errorText.c_str());
        EXPECT_EQ(e->m_found, c.found.c_str());
        e->Delete();
    }
    // Checked after failures too: a group counts once its '}' is reached, even if the parse fails
    // later.
    EXPECT_EQ(collected.groups, c.groups);
    g_collected = nullptr;
}

// In "{1 2" the end fails row 1 and then row 2, so '}' is reported as expected and EOF as found,
// with no group counted. An identifier that fits no row is error 7 with its own text, whichever
// row rejects it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Driver,
    ::testing::Values(DriverCase{"Empty", "", 0, "", "", 0},
                      DriverCase{"OneGroup", "{1 2 3}", 0, "", "", 1},
                      DriverCase{"GroupsLinkedByL", "{1} L {} L {2 3}", 0, "", "", 3},
                      DriverCase{"MissingClose", "{1 2", 4, "'}'", "EOF", 0},
                      DriverCase{"AnotherKeyword", "{1 M}", 4, "'}'", "'M'", 0},
                      DriverCase{"IdentifierWhereAnErrorStands", "{1} word ", 7, "word", "", 1},
                      DriverCase{"IdentifierInAGroup", "{1 word}", 7, "word", "", 0},
                      DriverCase{"TokenWhereTheEndIsDue", "{1} {2}", 6, "'{'", "", 1}),
    [](const ::testing::TestParamInfo<DriverCase>& info) { return std::string(info.param.name); });

TEST(Parser, AnyTokenMatchesEveryToken)
{
    Collected collected;
    g_collected = &collected;
    CTextParser parser("{ 1 M x } \"");
    parser.ParseTable(kEverything, nullptr);
    // Six tokens, the closing quote being keyword 0. Row 0 takes the end before TOKEN_ANY sees it,
    // so the end is not counted.
    EXPECT_EQ(collected.groups, 6);
    g_collected = nullptr;
}

TEST(Parser, DriverWithoutTablesFails)
{
    CTextParser parser("");
    // The driver falls back on the parser's own keywords when it is given none, so clearing them
    // leaves it without any table.
    parser.m_keywords = nullptr;
    try {
        parser.ParseTable(kGroups, nullptr);
        FAIL() << "ran without keywords";
    } catch (CParseException* e) {
        EXPECT_EQ(e->m_code, PARSE_NO_TABLE);
        e->Delete();
    }
}

TEST(Parser, TokenTextsAndMatch)
{
    CTextParser parser("  word ");
    char text[CParser::kTextSize];
    EXPECT_STREQ(parser.TokenText(TOKEN_EOF, text), "EOF");
    EXPECT_STREQ(parser.TokenText(TOKEN_NUMBER, text), "NUMBER");
    EXPECT_STREQ(parser.TokenText(TOKEN_ANY, text), "(Anything)");
    EXPECT_STREQ(parser.TokenText(0, text), "'\"'");
    EXPECT_STREQ(parser.TokenText(5, text), "'XY'");
    parser.m_token = parser.NextToken();
    // The word comes from the parser's last read text, so a token must have been read before this
    // is asked.
    EXPECT_STREQ(parser.TokenText(TOKEN_IDENTIFIER, text), "identifier 'word'");
    EXPECT_STREQ(parser.TokenText(TOKEN_TEXT, text), "word");
    try {
        parser.TokenText(77, text);
        ADD_FAILURE() << "a text for an unknown code";
    } catch (CParseException* e) {
        EXPECT_EQ(e->m_code, PARSE_ILLEGAL_TOKEN);
        EXPECT_EQ(e->m_text, "TokenText");
        EXPECT_EQ(e->m_found, "illegal token");
        e->Delete();
    }
    // A long identifier's text is cut to the buffer.
    CTextParser longer(k127 + " ");
    longer.m_token = longer.NextToken();
    // Uncut, the text would have 12 + 127 + 1 = 140 characters.
    EXPECT_EQ(std::string(longer.TokenText(TOKEN_IDENTIFIER, text)).size(), size_t(CParser::kTextSize - 1));
    // Match reads on only over the token it expects.
    EXPECT_EQ(parser.Match(TOKEN_CURRENT), TOKEN_EOF);
    EXPECT_EQ(parser.Match(TOKEN_EOF), TOKEN_EOF);
    EXPECT_EQ(parser.m_reads, 2) << "the end is read again, harmlessly";
    EXPECT_EQ(parser.LookupKeyword("xY", nullptr), 5);
    // TOKEN_TEXT is the answer for "no keyword", not an error; KeywordText answers an unknown code
    // with null.
    EXPECT_EQ(parser.LookupKeyword("q", nullptr), TOKEN_TEXT);
    EXPECT_STREQ(parser.KeywordText(3, nullptr), "M");
    EXPECT_EQ(parser.KeywordText(99, nullptr), nullptr);
}

TEST(Parser, CaseSensitiveLookupWhenAsked)
{
    class CExact : public CTextParser {
    public:
        // CTextParser always passes TRUE for ignoring case, so the flag is changed once the base
        // has been constructed.
        CExact() : CTextParser("") { m_caseInsensitive = FALSE; }
    } parser;
    EXPECT_EQ(parser.LookupKeyword("XY", nullptr), 5);
    EXPECT_EQ(parser.LookupKeyword("xy", nullptr), TOKEN_TEXT);
}

}  // namespace
