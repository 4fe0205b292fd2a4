// The Rich Text reader: hand-written inputs for the parser's edge cases and errors, and files
// written by pandoc read into a story whose text and formatting are checked.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "storage/color.h"
#include "storage/memorystoragefile.h"
#include "storage/storagefile.h"
#include "tests/support/test_directory.h"
#include "tests/text/support/text_document.h"
#include "tests/text/support/text_inspect.h"
#include "text/editing/textsink.h"
#include "text/model/stylerecord.h"
#include "text/rtf/rtfreader.h"

namespace {

// These are the faces the reader may use. A font of the input that is not among them is replaced
// according to its family, so the set decides which faces the tests expect.
const std::set<std::string> kInstalled = {"Times", "Geneva", "Helvetica", "Courier"};

bool Installed(const std::string& name) { return kInstalled.count(name) != 0; }

struct RtfFixture : ::testing::Test {
    TextDocument doc;
    CTextRecord* text = nullptr;
    void SetUp() override { text = doc.NewText(); }
    // The record must go back before the document is destroyed, which happens after TearDown.
    void TearDown() override { ReleaseRecord(text, TRUE); }

    // Parses into the text at its start; answers the parser's code.
    int Read(const std::string& rtf, LONG capacity = 2048)
    {
        // The sink starts at position 0, and capacity is the size of the buffer that gathers
        // characters before they go into the text.
        CTextRecordSink sink(text, 0);
        CRTFMemorySource source(rtf.data(), static_cast<LONG>(rtf.size()));
        // Errors of the text come back apart from the parser's code. Broken input must show in the
        // code only, so this stays 0 for malformed files too.
        ERRORCODE textError = 0;
        const int code = InsertRichText(&source, &sink, capacity, Installed, &textError);
        EXPECT_EQ(textError, 0);
        return code;
    }
    CTextStyle StyleAt(LONG position)
    {
        CStyleIterator it(text);
        it.MoveTo(position);
        // The style is copied out of the iterator, so the answer stays valid after the iterator is
        // gone.
        CTextStyle style(doc.db.get());
        style.Assign(it.m_style);
        return style;
    }
    CTextStyle ParagraphStyle(LONG paragraph)
    {
        CTextStyle style(doc.db.get());
        text->GetParagraphStyle(paragraph, style, TRUE);
        return style;
    }
    // Answers -1 when the text is absent. Callers use the result as a position at once, so they
    // should look for text that is known to be there.
    LONG Find(const std::string& what) { return static_cast<LONG>(TextOf(text).find(what)); }
};

// The text is what must have arrived even if the code is not 0: characters read before an error
// are kept.
struct ParseCase {
    const char* name;
    std::string input;
    std::string text;
    int code;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

std::string Nested(int depth)
{
    // The braces stand inside the group of the file itself, so the deepest level is depth + 1.
    // That is why kMaxDepth - 1 is the largest depth that still passes.
    return "{\\rtf1 " + std::string(static_cast<size_t>(depth), '{') + "x" + std::string(static_cast<size_t>(depth), '}') +
           "}";
}

const ParseCase kParseCases[] = {
    {"ParagraphIsALineFeed", "{\\rtf1 a\\par b}", "a\nb", 0},
    {"LineRowAndEscapedLineEndAreLineFeeds", "{\\rtf1 a\\line b\\row c\\\nd\\\re}", "a\nb\nc\nd\ne", 0},
    {"TabAndCellAreTabs", "{\\rtf1 a\\tab b\\cell c}", "a\tb\tc", 0},
    {"QuotesAndDashes", "{\\rtf1\\lquote\\rquote\\ldblquote\\rdblquote\\bullet\\endash\\emdash}",
     "\x91\x92\x93\x94\x95\x96\x97", 0},
    {"EscapedBracesAndBackslash", "{\\rtf1 \\{\\}\\\\}", "{}\\", 0},
    {"LineEndsInTheSourceAreIgnored", "{\\rtf1 a\r\nb\n}", "ab", 0},
    {"UnknownStarredDestinationIsSkipped", "{\\rtf1{\\*\\zzz x}y}", "y", 0},
    {"UnknownKeywordIsIgnored", "{\\rtf1\\zzz y}", "y", 0},
    {"KnownDestinationsAreSkipped", "{\\rtf1{\\info{\\title T}{\\author A}}{\\stylesheet{\\s0 N;}}b}", "b", 0},
    {"HexEscapeIsOneByte", "{\\rtf1 \\'e9\\'4A}", "\xe9J", 0},
    {"GroupInsideAHexEscapeLeavesItsDigitsToIt", "{\\rtf1 \\'e{\\'41}9\\'{b}4B}", "A\xe9" "bK", 0},
    {"BadHexDigitThrows4KeepingWhatCameBefore", "{\\rtf1 ab\\'g1 c}", "ab", 4},
    {"ClosingBraceTooManyThrows1", "{\\rtf1 a}}", "a", 1},
    {"MissingClosingBraceThrows3", "{\\rtf1 a", "a", 3},
    {"EndAfterBackslashThrows7", "{\\rtf1 a\\", "a", 7},
    {"BinaryBytesAreCharacters", "{\\rtf1 a\\bin3 {}\\b}", "a{}\\b", 0},
    {"BinaryBytesInASkippedGroupAreDropped", "{\\rtf1 a{\\pict\\bin5 }}}{{b}c}", "ac", 0},
    {"BinaryZeroTakesNoByte", "{\\rtf1 a\\bin0 {b}}", "ab", 0},
    {"BinaryLengthPastTheEnd", "{\\rtf1 a\\bin99 xy", "axy", 3},
    {"AbsurdBinaryLength", "{\\rtf1 a\\bin999999999999999999999999999999999999999 x}", "ax}", 3},
    {"AbsurdParameters", "{\\rtf1\\fs99999999999999999999999999\\li-9999999999999 a\\f-77777777 b\\cf99999 c}", "abc", 0},
    {"OverlongKeywordIsNotFound", "{\\rtf1\\pardpardpardpardpardpardpardpardpar x}", "x", 0},
    {"NestedGroupsWithinTheLimit", Nested(CRTFParser::kMaxDepth - 1), "x", 0},
    {"TenThousandGroupsDeepIsRefused", Nested(10000), "", 2},
    {"UnbalancedOpeningBracesAtTheEnd", "{\\rtf1 " + std::string(10000, '{'), "", 2},
    {"ZeroByteEndsTheInput", std::string("{\\rtf1 a}\0}}", 12), "a", 0},
    {"UnicodeCharactersWithTheirFallbacksPassedOver",
     "{\\rtf1 caf\\u233?s \\u8364? \\u8220\\'93x\\u8221\\'94 \\u8211\\endash}", "caf\xe9s \x80 \x93x\x94 \x96", 0},
    {"UnicodeWithoutACodePageCharacterTakesItsFallback", "{\\rtf1 \\u937?x\\u-3913\\'b7y}", "?x\xb7y", 0},
    {"FallbackCountFromUc", "{\\rtf1\\uc2 \\u8212ab c\\uc0\\u8212 d}", "\x97 c\x97" "d", 0},
    {"UcIsKeptInItsGroup", "{\\rtf1{\\uc2 \\u8364xy}\\u8364zq}", "\x80\x80q", 0},
    {"AGroupEndsTheFallback", "{\\rtf1\\uc3 \\u8364x{y}z}", "\x80yz", 0},
};

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class RtfParsing : public RtfFixture, public ::testing::WithParamInterface<ParseCase> {};

}  // namespace

TEST_P(RtfParsing, InsertsTheTextAndAnswersTheCode)
{
    const ParseCase& c = GetParam();
    EXPECT_EQ(Read(c.input), c.code);
    // Compared whatever the code was, so a failed parse must have passed on its buffered
    // characters as well.
    EXPECT_EQ(TextOf(text), c.text);
}

// The case names become parts of the test names, so they have to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Inputs, RtfParsing, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST_F(RtfFixture, WithoutABufferTheSameTextArrives)
{
    // With a capacity of 0 nothing can be gathered, yet the style runs and the text before the bad
    // hex digit must come out as they do with a buffer.
    EXPECT_EQ(Read("{\\rtf1 ab{\\b cd}\\par e\\'g}", 0), 4);
    EXPECT_EQ(TextOf(text), "abcd\ne");
    EXPECT_EQ(BoldMapOf(text), "..BB..");
}

TEST_F(RtfFixture, CharacterPropertiesFontsAndColours)
{
    // Font 1 is missing and of the swiss family, so Geneva takes its place. Sizes are half points:
    // \fs40 is 20 points, and \fs without a number gives 12. \plain drops bold, italic and
    // underline and goes back to the default font, here f0.
    const std::string rtf =
        "{\\rtf1\\deff0{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss Missing Sans;}{\\f2\\fscript Missing Script;}"
        "{\\f3\\fmodern\\'41B;}}"
        "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128;}"
        "\\f1\\cf1\\fs40\\b x\\b0\\i\\ul y\\plain z\\f2\\fs u\\cf2 v\\cf7\\f9 w}";
    ASSERT_EQ(Read(rtf), 0);
    ASSERT_EQ(TextOf(text), "xyzuvw");
    const LONG geneva = doc.Face("Geneva"), times = doc.Face("Times"), serif = doc.Face("Serif");
    // font, size, bold, italic, underline for each character
    EXPECT_EQ(AttrsOf(StyleAt(0)), CharAttrs(1, 0, 0, geneva, 20 << 16));
    EXPECT_EQ(AttrsOf(StyleAt(1)), CharAttrs(0, 1, 1, geneva, 20 << 16));
    EXPECT_EQ(AttrsOf(StyleAt(2)), CharAttrs(0, 0, 0, times, 14 << 16));  // plain: 14 points, default font
    EXPECT_EQ(AttrsOf(StyleAt(3)), CharAttrs(0, 0, 0, serif, 12 << 16));  // script has no replacement
    EXPECT_EQ(AttrsOf(StyleAt(5)), CharAttrs(0, 0, 0, times, 12 << 16));  // f9 is not in the table: f0
    // Index 1 is red because the lone semicolon at the head of the table counts as entry 0.
    EXPECT_EQ(StyleAt(0).m_fill.m_color, static_cast<LONG>(RgbToColor(RGB(255, 0, 0))));
    // Entry 0 (";" alone) and a colour with a missing component are black; an index past
    // the table is the text's black.
    EXPECT_EQ(StyleAt(2).m_fill.m_color, static_cast<LONG>(RgbToColor(RGB(0, 0, 0))));
    EXPECT_EQ(StyleAt(4).m_fill.m_color, static_cast<LONG>(RgbToColor(RGB(0, 0, 0))));
    EXPECT_EQ(StyleAt(5).m_fill.m_color, static_cast<LONG>(0xFF000000));
}

TEST_F(RtfFixture, UlnoneEndsUnderlining)
{
    ASSERT_EQ(Read("{\\rtf1 a\\ul b\\ulnone c\\ul d\\ul0 e}"), 0);
    ASSERT_EQ(TextOf(text), "abcde");
    for (const auto& [at, underlined] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 0}, std::pair{3, 1}, std::pair{4, 0}})
        EXPECT_EQ(std::get<2>(AttrsOf(StyleAt(at))), underlined) << at;
}

TEST_F(RtfFixture, TheFontTableKeepsNamesFamiliesAndTheLastEntryOfANumber)
{
    CTextRecordSink sink(text, 0);
    // The consumer and parser are built by hand here, not through InsertRichText, because the font
    // table is read from the parser after the parse.
    CRTFTextConsumer consumer(&sink, 16, Installed);
    const std::string rtf = "{\\rtf1{\\fonttbl{\\f1\\fswiss\\fcharset0 Old;}{\\f1\\fdecor\\'41rt{\\*\\panose 0203} Deco;}"
                            "{\\f2 A Very Long Face Name That Goes On And On;}}x}";
    CRTFMemorySource source(rtf.data(), static_cast<LONG>(rtf.size()));
    CRTFParser parser(&source, &consumer);
    parser.Parse();
    const auto& fonts = parser.GetProperties().m_fonts;
    // Three entries but two numbers: the second \f1 replaces the first, family included.
    ASSERT_EQ(fonts.size(), 2u);
    // The name is put together from the hex escape for "A", the letters "rt" and the rest after
    // the inner group, whose own digits are dropped.
    EXPECT_EQ(fonts.at(1).m_name, "Art Deco");
    EXPECT_EQ(fonts.at(1).m_family, 5);
    // A longer name is cut at the limit, not refused.
    EXPECT_EQ(fonts.at(2).m_name.size(), CRTFParser::kMaxFontName);
    EXPECT_EQ(consumer.ResolveFace(fonts.at(1)), "");  // "Victorian" is not installed
}

TEST_F(RtfFixture, ParagraphPropertiesAndTabStops)
{
    // Measures are twentieths of a point, 1440 to the inch, and are kept as 16.16 inches: 720
    // becomes 0x8000 and -360 becomes -0x4000. The kind and leader set by \tqr and \tldot hold for
    // the next \tx only, so the stop at 1440 stays plain and the one at 2880 gets both.
    const std::string rtf = "{\\rtf1\\pard\\qr\\li720\\ri1440\\fi-360\\sb240\\sa180 r\\par"
                            "\\pard\\qc\\sl-480 c\\par"
                            "\\pard\\qj\\sl1000\\tx1440\\tqr\\tldot\\tx2880 t\\tab u\\par"
                            "\\pard k}";
    ASSERT_EQ(Read(rtf), 0);
    ASSERT_EQ(TextOf(text), "r\nc\nt\tu\nk");
    const CTextStyle right = ParagraphStyle(0);
    EXPECT_EQ(right.m_alignment, 2);
    EXPECT_EQ(right.m_leftIndent, 0x8000);
    EXPECT_EQ(right.m_rightIndent, 0x10000);
    EXPECT_EQ(right.m_firstIndent, -0x4000);
    // 240 / 1440 is a sixth of an inch, which 16.16 cannot hold exactly, so the division rounds
    // down to 10922.
    EXPECT_EQ(right.m_spaceBefore, 0x10000 / 6);
    EXPECT_EQ(right.m_spaceAfter, 0x2000);
    const CTextStyle centre = ParagraphStyle(1);
    EXPECT_EQ(centre.m_alignment, 1);
    EXPECT_EQ(centre.m_leftIndent, 0);  // pard cleared it
    EXPECT_EQ(centre.m_spacingMode, 1);
    // The negative \sl-480 gives a fixed line height, held in points: 480 / 20 = 24. The positive
    // value in the next paragraph leaves mode 0 and a single line.
    EXPECT_EQ(centre.m_lineSpacing, 24 << 16);
    const CTextStyle tabs = ParagraphStyle(2);
    EXPECT_EQ(tabs.m_alignment, 3);
    EXPECT_EQ(tabs.m_spacingMode, 0);
    EXPECT_EQ(tabs.m_lineSpacing, 0x10000);
    ASSERT_EQ(tabs.m_tabs.GetCount(), 2);
    // The stops are looked up by position, so the test does not depend on their order in the list.
    const int left = tabs.m_tabs.FindTab(0x10000), dotted = tabs.m_tabs.FindTab(0x20000);
    ASSERT_GE(left, 0);
    ASSERT_GE(dotted, 0);
    EXPECT_EQ(tabs.m_tabs.GetTab(left).m_kind, 0);
    EXPECT_EQ(tabs.m_tabs.GetTab(left).m_leader, 0);  // kind and leader cleared after each stop
    EXPECT_EQ(tabs.m_tabs.GetTab(dotted).m_kind, 2);
    EXPECT_EQ(tabs.m_tabs.GetTab(dotted).m_leader, '.');
    // The next pard empties the tab stops again.
    EXPECT_EQ(ParagraphStyle(3).m_tabs.GetCount(), 0);
}

TEST_F(RtfFixture, InsertsAtTheCaretInsideExistingText)
{
    Insert(text, 0, "[]");
    CTextRecordSink sink(text, 1);
    const std::string rtf = "{\\rtf1{\\b mid}}";
    CRTFMemorySource source(rtf.data(), static_cast<LONG>(rtf.size()));
    // A buffer of two for three characters forces a flush inside the bold run. The second part has
    // to land behind the first and keep its style.
    EXPECT_EQ(InsertRichText(&source, &sink, 2, Installed), 0);
    EXPECT_EQ(TextOf(text), "[mid]");
    EXPECT_EQ(BoldMapOf(text), ".BBB.");
    LONG start = 0, end = 0;
    sink.GetSelection(&start, &end);
    // The caret ends behind what was inserted, 1 + 3 = 4, and not at the end of the text, with
    // nothing selected.
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 4);
}

// ---- files --------------------------------------------------------------------------------

namespace {

struct FileFixture : RtfFixture {
    CTestDirectory dir{"orv-rtf"};

    // Two results: the return value tells of storage or text errors, and *code takes the parser's
    // answer. The new text goes behind what the record already holds.
    ERRORCODE InsertFile(const std::string& path, int* code)
    {
        CStorageFile file(path.c_str());
        CTextRecordSink sink(text, text->GetLength());
        const ERRORCODE error = InsertTextFile(&file, &sink, code, Installed);
        file.Close();
        return error;
    }
    // Writes the markdown and has pandoc make Rich Text of it.
    std::string Pandoc(const std::string& markdown)
    {
        const std::string source = dir.File("in.md"), target = dir.File("out.rtf");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before pandoc opens it.
        std::ofstream(source) << markdown;
        // The paths are quoted for the shell, which holds as long as they contain no single quote
        // themselves.
        const std::string command = "pandoc -s -f markdown -t rtf -o '" + target + "' '" + source + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << "pandoc is installed by scripts/setup.sh";
        return target;
    }
};

}  // namespace

TEST_F(FileFixture, IsRtfTextLooksAtTheFirstFiveBytes)
{
    // The second file is one byte short of the signature and must answer 0: a short file is plain
    // text, not an error.
    std::vector<uint8_t> rtf = {'{', '\\', 'r', 't', 'f', 'x', 'y'}, plain = {'{', '\\', 'r', 't'};
    for (auto [bytes, expected] : {std::pair{rtf, 1}, std::pair{plain, 0}}) {
        CStorageFile file(dir.Make("f", bytes).c_str());
        EXPECT_EQ(IsRtfText(&file), expected);
        file.Close();
    }
}

TEST_F(FileFixture, AReadErrorEndsTheInput)
{
    const std::string rtf = "{\\rtf1 " + std::string(1000, 'a') + "\\par " + std::string(1000, 'b') + "}";
    CByteVectorDevice bytes(std::vector<uint8_t>(rtf.begin(), rtf.end()));
    CFailingDevice failing(&bytes);
    // Two bytes cannot settle the question, and a failed read answers -1, apart from the 0 for
    // plain text.
    failing.FailReadsAfter(2);
    EXPECT_EQ(IsRtfText(&failing), -1);

    // The parse ends where the reading did (after the first 1200 bytes, the five of the test
    // aside), with the group still open.
    failing.FailReadsAfter(5 + 1200);
    CTextRecordSink sink(text, 0);
    int code = 0;
    EXPECT_EQ(InsertTextFile(&failing, &sink, &code, Installed), 0);
    // The closing brace was never read, so the parser reports an open group, while InsertTextFile
    // itself still answers 0.
    EXPECT_EQ(code, 3);
    // The header takes 7 bytes, the first run 1000 and the \par with its space 5, together 1012.
    // Of the 1200 bytes read, 188 are left for the second run.
    EXPECT_EQ(TextOf(text), std::string(1000, 'a') + "\n" + std::string(1200 - 1012, 'b'));

    // Plain text too ends with the bytes the failing read gave.
    const std::string lines = std::string(5000, 'x');
    CByteVectorDevice plainBytes(std::vector<uint8_t>(lines.begin(), lines.end()));
    CFailingDevice plain(&plainBytes);
    // The limit of 4500 lies beyond the first chunk of 4096, so the failing read still brings 404
    // bytes, and those must be kept.
    plain.FailReadsAfter(5 + 4500);
    // The old record is given back here because TearDown releases only the one that text points to
    // by then.
    ReleaseRecord(text, TRUE);
    text = doc.NewText();
    CTextRecordSink plainSink(text, 0);
    EXPECT_EQ(InsertTextFile(&plain, &plainSink, &code, Installed), 0);
    // The variable still holds 3 from the parse above, so the plain text path has to set it to 0
    // itself.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(TextOf(text), std::string(4500, 'x'));
}

// A file's input ends only at the file's end: the zero bytes of a picture's binary data
// neither end it nor reach the text, nor do stray ones between the words.
TEST_F(FileFixture, ZeroBytesDoNotEndAFile)
{
    static const char kRtf[] = "{\\rtf1 before{\\pict\\bin6 \0\0\x89PN\0}\0after{\\b\\bin2 \0x}}";
    // The length is given because the literal has zero bytes inside, where a plain C string would
    // end. The 1 taken off is the literal's own terminator.
    const std::string rtf(kRtf, sizeof kRtf - 1);
    const std::string path = dir.Make("picture.rtf", std::vector<uint8_t>(rtf.begin(), rtf.end()));
    int code = -1;
    ASSERT_EQ(InsertFile(path, &code), 0);
    EXPECT_EQ(code, 0);
    // The second \bin covers a zero byte and the x: the zero is dropped and the x is kept. Input
    // from memory behaves otherwise and ends at a zero byte, as the parse cases show.
    EXPECT_EQ(TextOf(text), "beforeafterx");
}

TEST_F(FileFixture, PlainTextDropsCarriageReturns)
{
    std::string lines;
    for (int i = 0; i < 1500; ++i)
        lines += "line\r\n";  // more than one chunk of 4096
    const std::string path = dir.Make("plain.txt", std::vector<uint8_t>(lines.begin(), lines.end()));
    // Starting at -1 shows that the call really writes the code.
    int code = -1;
    ASSERT_EQ(InsertFile(path, &code), 0);
    EXPECT_EQ(code, 0);
    std::string expected;
    for (int i = 0; i < 1500; ++i)
        expected += "line\n";
    EXPECT_EQ(TextOf(text), expected);
}

TEST_F(FileFixture, AFileThatStartsAsRichTextIsParsedAndKeepsTextBeforeAnError)
{
    std::string body = "{\\rtf1 ";
    for (int i = 0; i < 300; ++i)
        body += "word{\\b bold}\\par ";  // beyond the file source's read-ahead and the buffer
    body += "end\\'zz";
    const std::string path = dir.Make("bad.rtf", std::vector<uint8_t>(body.begin(), body.end()));
    int code = 0;
    ASSERT_EQ(InsertFile(path, &code), 0);
    EXPECT_EQ(code, 4);
    const std::string got = TextOf(text);
    // Each round gives nine characters, "wordbold" and a line feed, and the three of "end" come
    // before the bad hex digit.
    EXPECT_EQ(got.size(), 300u * 9 + 3);
    EXPECT_EQ(got.substr(got.size() - 12), "wordbold\nend");
    // Positions 3 and 4 are the last plain and the first bold character of the first round, so a
    // style change placed one off would show.
    EXPECT_EQ(std::get<0>(AttrsAt(text, 4)), 1);
    EXPECT_EQ(std::get<0>(AttrsAt(text, 3)), 0);
}

TEST_F(FileFixture, RichTextWrittenByPandoc)
{
    // The euro sign and the 5 are separate literals because a hex escape would otherwise swallow
    // the digit. The blue word is raw Rich Text passed through by pandoc, which uses entry 2 of
    // the colour table in pandoc's own header.
    const std::string markdown = "# Title\n\n"
                                 "Plain **bold** and *italic* with `code` and `{\\cf2 blue}`{=rtf}.\n\n"
                                 "> Quoted\n\n"
                                 "- item\n\n"
                                 "| Left | Right | Centre |\n|:-----|------:|:------:|\n| a | b | c |\n\n"
                                 "Caf\xC3\xA9 \xE2\x80\x94 \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC" "5 \xCE\xA9\n";
    int code = -1;
    ASSERT_EQ(InsertFile(Pandoc(markdown), &code), 0);
    ASSERT_EQ(code, 0);
    const std::string got = TextOf(text);
    // pandoc writes characters beyond ASCII as \u with a fallback: those of the code page arrive
    // as themselves, Omega (none) as its fallback.
    for (const char* piece : {"Title\n", "Plain bold and italic with code and blue.\n", "Quoted\n", "\x95\titem\n",
                              "Left\n\tRight\n\tCentre\n\t", "Caf\xE9 \x97 \x93quoted\x94 \x80" "5 ?\n"})
        EXPECT_NE(got.find(piece), std::string::npos) << piece << " in " << got;
    const LONG helvetica = doc.Face("Helvetica"), courier = doc.Face("Courier");
    EXPECT_EQ(AttrsOf(StyleAt(Find("Title"))), CharAttrs(1, 0, 0, helvetica, 18 << 16));
    EXPECT_EQ(AttrsOf(StyleAt(Find("Plain"))), CharAttrs(0, 0, 0, helvetica, 12 << 16));
    EXPECT_EQ(AttrsOf(StyleAt(Find("bold"))), CharAttrs(1, 0, 0, helvetica, 12 << 16));
    EXPECT_EQ(AttrsOf(StyleAt(Find(" and italic"))), CharAttrs(0, 0, 0, helvetica, 12 << 16));
    EXPECT_EQ(AttrsOf(StyleAt(Find("italic"))), CharAttrs(0, 1, 0, helvetica, 12 << 16));
    EXPECT_EQ(AttrsOf(StyleAt(Find("code"))), CharAttrs(0, 0, 0, courier, 12 << 16));
    EXPECT_EQ(StyleAt(Find("blue")).m_fill.m_color, static_cast<LONG>(RgbToColor(RGB(0, 0, 255))));
    EXPECT_EQ(StyleAt(Find("Plain")).m_fill.m_color, static_cast<LONG>(RgbToColor(RGB(0, 0, 0))));
    // Finds the paragraph by the first place its text occurs, so each piece must not turn up
    // earlier in the document. The position starts out fresh on each call, so the searches do not
    // depend on one another.
    auto paragraphOf = [&](const char* piece) {
        TextPosition at;
        text->GetParagraphPosition(at, Find(piece), TRUE);
        return ParagraphStyle(at.m_paragraph);
    };
    EXPECT_EQ(paragraphOf("Plain").m_spaceAfter, 180 * 65536 / 1440);
    EXPECT_EQ(paragraphOf("Plain").m_leftIndent, 0);
    EXPECT_EQ(paragraphOf("Quoted").m_leftIndent, 0x8000);
    // The first line is pulled back by as much as the paragraph is indented, so the bullet stands
    // at the margin. The tab stop at the same quarter inch brings the item's text to the indent.
    const CTextStyle item = paragraphOf("item");
    EXPECT_EQ(item.m_leftIndent, 0x4000);
    EXPECT_EQ(item.m_firstIndent, -0x4000);
    ASSERT_EQ(item.m_tabs.GetCount(), 1);
    EXPECT_EQ(item.m_tabs.GetTab(0).m_position, 0x4000);
    // The header cells are paragraphs of their own, and each takes the alignment of its column: 0
    // is left, 2 right and 1 centred.
    EXPECT_EQ(paragraphOf("Left").m_alignment, 0);
    EXPECT_EQ(paragraphOf("Right").m_alignment, 2);
    EXPECT_EQ(paragraphOf("Centre").m_alignment, 1);
}
