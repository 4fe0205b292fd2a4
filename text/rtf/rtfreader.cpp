/*
 * Reads rich text or plain text from a source and puts it into a text sink. CRTFParser takes bytes
 * one at a time, keeps the properties in force on a stack of groups and looks control words up in
 * tables. It hands each character with its properties to a consumer. CRTFTextConsumer collects
 * characters in a buffer and flushes it before a style change, so buffered text goes in with the
 * style it was read under. Problems travel as exceptions up to InsertRichText, which turns them
 * into result codes; InsertTextFile chooses between the rich and the plain path.
 */
#include "text/rtf/rtfreader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "platform/base/cp1252.h"
#include "platform/gdi/fontengine.h"
#include "storage/color.h"
#include "storage/documentdatabase.h"
#include "storage/storagedevice.h"
#include "text/editing/textsink.h"
#include "text/model/textstyle.h"

IMPLEMENT_DYNAMIC(CRTFException, CException)

namespace {

// The exception is made on the heap and thrown as a pointer, so whoever catches it must call
// Delete on it.
[[noreturn]] void ThrowRtf(WORD code)
{
    CRTFException* e = new (std::nothrow) CRTFException(code);
    THROW(e);
}

}  // namespace

// ---- tables ------------------------------------------------------------------------------

enum RTFKind : BYTE { KindCharacter, KindDestination, KindProperty, KindSpecial, KindEnd };
// How a property's value is stored: clamped into one byte, clamped into a 16-bit word, or, for a
// reset, the whole group set back to its defaults.
enum RTFAction : BYTE { ActionReset, ActionByte, ActionWord };
// The order matters: for the first four groups ApplyProperty makes the change mark as 1 << group,
// so the numbers must fit the mark bits the consumer tests.
enum RTFGroup : BYTE { GroupCharacter, GroupParagraph, GroupSection, GroupDocument, GroupFont, GroupColor, GroupTab };

// One control word or symbol and what it leads to.
struct RTFKeyword {
    const char* m_text;
    // The value a property takes when the control word comes without a number.
    int16_t m_default;
    // When true, m_default is used even if a number was given, as for words whose name already
    // says the value.
    bool m_useDefault;
    RTFKind m_kind;
    // Read according to m_kind: the character code to hand on, or a destination, property or
    // special number.
    int16_t m_index;
};

// Where a property's value goes: a byte offset into the structure that GroupBase gives for the
// group.
struct RTFPropertyAction {
    RTFAction m_action;
    RTFGroup m_group;
    uint16_t m_offset;  // for resets: 0 character, 1 paragraph, 2 section
};

namespace {

// These numbers are the indices into kActions, so a new property must be entered at the same place
// in both.
enum Property : int16_t {
    PropColor, PropBackground, PropFont, PropFontSize, PropBold, PropUnderline, PropItalic,
    PropLeftIndent, PropRightIndent, PropFirstIndent, PropSpaceBefore, PropSpaceAfter, PropLineSpacing,
    PropJustification,
    PropColumns, PropBreakKind, PropPageNumberX, PropPageNumberY, PropPageNumberFormat,
    PropDefaultFont, PropPaperWidth, PropPaperHeight, PropLeftMargin, PropRightMargin, PropTopMargin,
    PropBottomMargin, PropFirstPage, PropFacingPages, PropLandscape,
    PropTabKind, PropTabLeader,
    PropPlain, PropParagraphDefault, PropSectionDefault,
    PropFontNumber, PropFontFamily, PropFontCharset,
    PropRed, PropGreen, PropBlue,
    PropCount
};

enum Special : int16_t { SpecialTab, SpecialBinary, SpecialSkipDestination, SpecialHex, SpecialUnicode, SpecialUnicodeSkip };
enum DestinationKind : int16_t { DestinationColors, DestinationFonts, DestinationSkip };

// Only type and field enter the result; the group number is there for the reader of the table.
#define CHAR_AT(group, type, field) static_cast<uint16_t>(offsetof(type, field))

// The entry at a property's number describes it: PropBold is 4, and entry 4 writes one byte at
// m_bold. Values are written into raw memory, so ActionByte must name a one-byte field and
// ActionWord a 16-bit one.
const RTFPropertyAction kActions[PropCount] = {
    {ActionWord, GroupCharacter, CHAR_AT(0, RTFCharacterProperties, m_color)},
    {ActionWord, GroupCharacter, CHAR_AT(0, RTFCharacterProperties, m_background)},
    {ActionWord, GroupCharacter, CHAR_AT(0, RTFCharacterProperties, m_font)},
    {ActionWord, GroupCharacter, CHAR_AT(0, RTFCharacterProperties, m_size)},
    {ActionByte, GroupCharacter, CHAR_AT(0, RTFCharacterProperties, m_bold)},
    {ActionByte, GroupCharacter, CHAR_AT(0, RTFCharacterProperties, m_underline)},
    {ActionByte, GroupCharacter, CHAR_AT(0, RTFCharacterProperties, m_italic)},
    {ActionWord, GroupParagraph, CHAR_AT(1, RTFParagraphProperties, m_leftIndent)},
    {ActionWord, GroupParagraph, CHAR_AT(1, RTFParagraphProperties, m_rightIndent)},
    {ActionWord, GroupParagraph, CHAR_AT(1, RTFParagraphProperties, m_firstIndent)},
    {ActionWord, GroupParagraph, CHAR_AT(1, RTFParagraphProperties, m_spaceBefore)},
    {ActionWord, GroupParagraph, CHAR_AT(1, RTFParagraphProperties, m_spaceAfter)},
    {ActionWord, GroupParagraph, CHAR_AT(1, RTFParagraphProperties, m_lineSpacing)},
    {ActionByte, GroupParagraph, CHAR_AT(1, RTFParagraphProperties, m_justification)},
    {ActionWord, GroupSection, CHAR_AT(2, RTFSectionProperties, m_columns)},
    {ActionByte, GroupSection, CHAR_AT(2, RTFSectionProperties, m_breakKind)},
    {ActionWord, GroupSection, CHAR_AT(2, RTFSectionProperties, m_pageNumberX)},
    {ActionWord, GroupSection, CHAR_AT(2, RTFSectionProperties, m_pageNumberY)},
    {ActionByte, GroupSection, CHAR_AT(2, RTFSectionProperties, m_pageNumberFormat)},
    {ActionWord, GroupDocument, CHAR_AT(3, RTFDocumentProperties, m_defaultFont)},
    {ActionWord, GroupDocument, CHAR_AT(3, RTFDocumentProperties, m_paperWidth)},
    {ActionWord, GroupDocument, CHAR_AT(3, RTFDocumentProperties, m_paperHeight)},
    {ActionWord, GroupDocument, CHAR_AT(3, RTFDocumentProperties, m_leftMargin)},
    {ActionWord, GroupDocument, CHAR_AT(3, RTFDocumentProperties, m_rightMargin)},
    {ActionWord, GroupDocument, CHAR_AT(3, RTFDocumentProperties, m_topMargin)},
    {ActionWord, GroupDocument, CHAR_AT(3, RTFDocumentProperties, m_bottomMargin)},
    {ActionWord, GroupDocument, CHAR_AT(3, RTFDocumentProperties, m_firstPage)},
    {ActionByte, GroupDocument, CHAR_AT(3, RTFDocumentProperties, m_facingPages)},
    {ActionByte, GroupDocument, CHAR_AT(3, RTFDocumentProperties, m_landscape)},
    {ActionWord, GroupTab, CHAR_AT(6, RTFTabStop, m_kind)},
    {ActionByte, GroupTab, CHAR_AT(6, RTFTabStop, m_leader)},
    {ActionReset, GroupCharacter, 0},
    {ActionReset, GroupParagraph, 1},
    {ActionReset, GroupSection, 2},
    {ActionWord, GroupFont, CHAR_AT(4, RTFFontEntry, m_number)},
    {ActionByte, GroupFont, CHAR_AT(4, RTFFontEntry, m_family)},
    {ActionWord, GroupFont, CHAR_AT(4, RTFFontEntry, m_charset)},
    {ActionWord, GroupColor, CHAR_AT(5, RTFColor, m_red)},
    {ActionWord, GroupColor, CHAR_AT(5, RTFColor, m_green)},
    {ActionWord, GroupColor, CHAR_AT(5, RTFColor, m_blue)},
};

#undef CHAR_AT

// Searched in order; the first exact match wins.
const RTFKeyword kTextKeywords[] = {
    {"par", 0, false, KindCharacter, 10},
    {"line", 0, false, KindCharacter, 10},
    {"row", 0, false, KindCharacter, 10},
    {"\n", 0, false, KindCharacter, 10},
    {"\r", 0, false, KindCharacter, 10},
    {"tab", 0, false, KindCharacter, 9},
    {"cell", 0, false, KindCharacter, 9},
    {"lquote", 0, false, KindCharacter, 145},
    {"rquote", 0, false, KindCharacter, 146},
    {"ldblquote", 0, false, KindCharacter, 147},
    {"rdblquote", 0, false, KindCharacter, 148},
    {"bullet", 0, false, KindCharacter, 149},
    {"endash", 0, false, KindCharacter, 150},
    {"emdash", 0, false, KindCharacter, 151},
    {"{", 0, false, KindCharacter, '{'},
    {"}", 0, false, KindCharacter, '}'},
    {"\\", 0, false, KindCharacter, '\\'},
    {"plain", 0, false, KindProperty, PropPlain},
    {"pard", 0, false, KindProperty, PropParagraphDefault},
    {"sectd", 0, false, KindProperty, PropSectionDefault},
    {"cf", 0, false, KindProperty, PropColor},
    {"cb", 0, false, KindProperty, PropBackground},
    {"f", 0, false, KindProperty, PropFont},
    {"fs", 24, false, KindProperty, PropFontSize},
    {"b", 1, false, KindProperty, PropBold},
    {"ul", 1, false, KindProperty, PropUnderline},
    {"ulnone", 0, true, KindProperty, PropUnderline},
    {"i", 1, false, KindProperty, PropItalic},
    {"li", 0, false, KindProperty, PropLeftIndent},
    {"ri", 0, false, KindProperty, PropRightIndent},
    {"fi", 0, false, KindProperty, PropFirstIndent},
    {"sb", 0, false, KindProperty, PropSpaceBefore},
    {"sa", 0, false, KindProperty, PropSpaceAfter},
    {"sl", 0, false, KindProperty, PropLineSpacing},
    {"ql", 0, true, KindProperty, PropJustification},
    {"qr", 1, true, KindProperty, PropJustification},
    {"qc", 2, true, KindProperty, PropJustification},
    {"qj", 3, true, KindProperty, PropJustification},
    {"cols", 1, false, KindProperty, PropColumns},
    {"sbknone", 0, true, KindProperty, PropBreakKind},
    {"sbkcol", 1, true, KindProperty, PropBreakKind},
    {"sbkeven", 2, true, KindProperty, PropBreakKind},
    {"sbkodd", 3, true, KindProperty, PropBreakKind},
    {"sbkpage", 4, true, KindProperty, PropBreakKind},
    {"pgnx", 0, false, KindProperty, PropPageNumberX},
    {"pgny", 0, false, KindProperty, PropPageNumberY},
    {"pgndec", 0, true, KindProperty, PropPageNumberFormat},
    {"pgnucrm", 1, true, KindProperty, PropPageNumberFormat},
    {"pgnlcrm", 2, true, KindProperty, PropPageNumberFormat},
    {"pgnucltr", 3, true, KindProperty, PropPageNumberFormat},
    {"pgnlcltr", 4, true, KindProperty, PropPageNumberFormat},
    {"deff", 0, false, KindProperty, PropDefaultFont},
    {"paperw", 12240, false, KindProperty, PropPaperWidth},
    {"paperh", 15840, false, KindProperty, PropPaperHeight},
    {"margl", 1800, false, KindProperty, PropLeftMargin},
    {"margr", 1800, false, KindProperty, PropRightMargin},
    {"margt", 1440, false, KindProperty, PropTopMargin},
    {"margb", 1440, false, KindProperty, PropBottomMargin},
    {"pgnstart", 1, true, KindProperty, PropFirstPage},
    {"facingp", 1, true, KindProperty, PropFacingPages},
    {"landscape", 1, true, KindProperty, PropLandscape},
    {"tqr", 2, true, KindProperty, PropTabKind},
    {"tqc", 1, true, KindProperty, PropTabKind},
    {"tqdec", 3, true, KindProperty, PropTabKind},
    {"tldot", '.', true, KindProperty, PropTabLeader},
    {"tlhyph", '-', true, KindProperty, PropTabLeader},
    {"tlul", '_', true, KindProperty, PropTabLeader},
    {"tlth", '-', true, KindProperty, PropTabLeader},
    {"tleq", '=', true, KindProperty, PropTabLeader},
    {"tx", 0, false, KindSpecial, SpecialTab},
    {"tb", 0, false, KindSpecial, SpecialTab},
    {"bin", 0, false, KindSpecial, SpecialBinary},
    {"*", 0, false, KindSpecial, SpecialSkipDestination},
    {"'", 0, false, KindSpecial, SpecialHex},
    {"u", 0, false, KindSpecial, SpecialUnicode},
    {"uc", 1, false, KindSpecial, SpecialUnicodeSkip},
    {"colortbl", 0, false, KindDestination, DestinationColors},
    {"fonttbl", 0, false, KindDestination, DestinationFonts},
    {"author", 0, false, KindDestination, DestinationSkip},
    {"buptim", 0, false, KindDestination, DestinationSkip},
    {"comment", 0, false, KindDestination, DestinationSkip},
    {"creatim", 0, false, KindDestination, DestinationSkip},
    {"doccomm", 0, false, KindDestination, DestinationSkip},
    {"falt", 0, false, KindDestination, DestinationSkip},
    {"fontemb", 0, false, KindDestination, DestinationSkip},
    {"footer", 0, false, KindDestination, DestinationSkip},
    {"footerf", 0, false, KindDestination, DestinationSkip},
    {"footerl", 0, false, KindDestination, DestinationSkip},
    {"footerr", 0, false, KindDestination, DestinationSkip},
    {"footnote", 0, false, KindDestination, DestinationSkip},
    {"ftncn", 0, false, KindDestination, DestinationSkip},
    {"ftnsep", 0, false, KindDestination, DestinationSkip},
    {"ftnsepc", 0, false, KindDestination, DestinationSkip},
    {"header", 0, false, KindDestination, DestinationSkip},
    {"headerf", 0, false, KindDestination, DestinationSkip},
    {"headerl", 0, false, KindDestination, DestinationSkip},
    {"headerr", 0, false, KindDestination, DestinationSkip},
    {"info", 0, false, KindDestination, DestinationSkip},
    {"keywords", 0, false, KindDestination, DestinationSkip},
    {"operator", 0, false, KindDestination, DestinationSkip},
    {"pict", 0, false, KindDestination, DestinationSkip},
    {"printim", 0, false, KindDestination, DestinationSkip},
    {"private1", 0, false, KindDestination, DestinationSkip},
    {"revtim", 0, false, KindDestination, DestinationSkip},
    {"rxe", 0, false, KindDestination, DestinationSkip},
    {"stylesheet", 0, false, KindDestination, DestinationSkip},
    {"subject", 0, false, KindDestination, DestinationSkip},
    {"tc", 0, false, KindDestination, DestinationSkip},
    {"title", 0, false, KindDestination, DestinationSkip},
    {"txe", 0, false, KindDestination, DestinationSkip},
    {"xe", 0, false, KindDestination, DestinationSkip},
    {nullptr, 0, false, KindEnd, 0},
};

// In force inside the font table. Here \f gives the number of the entry being built, whereas in
// text it chooses the font; a word missing here has no effect, unless \* stands before it.
const RTFKeyword kFontKeywords[] = {
    {"f", 0, false, KindProperty, PropFontNumber},
    {"fnil", 0, true, KindProperty, PropFontFamily},
    {"froman", 1, true, KindProperty, PropFontFamily},
    {"fswiss", 2, true, KindProperty, PropFontFamily},
    {"fmodern", 3, true, KindProperty, PropFontFamily},
    {"fscript", 4, true, KindProperty, PropFontFamily},
    {"fdecor", 5, true, KindProperty, PropFontFamily},
    {"ftech", 6, true, KindProperty, PropFontFamily},
    {"fbidi", 7, true, KindProperty, PropFontFamily},
    {"fcharset", 0, false, KindProperty, PropFontCharset},
    {"fprq", 0, false, KindProperty, PropFontCharset},
    {"*", 0, false, KindSpecial, SpecialSkipDestination},
    {"'", 0, false, KindSpecial, SpecialHex},
    {nullptr, 0, false, KindEnd, 0},
};

// In force inside the colour table, where the three components fill the entry that a semicolon
// then closes.
const RTFKeyword kColorKeywords[] = {
    {"red", 0, false, KindProperty, PropRed},
    {"green", 0, false, KindProperty, PropGreen},
    {"blue", 0, false, KindProperty, PropBlue},
    {"*", 0, false, KindSpecial, SpecialSkipDestination},
    {"'", 0, false, KindSpecial, SpecialHex},
    {nullptr, 0, false, KindEnd, 0},
};

// Plain ASCII tests, so the result doesn't depend on the locale.
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Takes both cases; -1 means no hexadecimal digit, which Parse reports as BadHex.
int HexValue(int c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Values out of range are held at the limit instead of wrapping: 40000 becomes 32767.
int16_t ToWord(LONG value) { return static_cast<int16_t>(std::clamp<LONG>(value, -32768, 32767)); }
// Likewise for a byte: 300 becomes 255 and -5 becomes 0.
BYTE ToByte(LONG value) { return static_cast<BYTE>(std::clamp<LONG>(value, 0, 255)); }

}  // namespace

// ---- sources ----------------------------------------------------------------------------

CRTFMemorySource::CRTFMemorySource(const void* data, LONG limit)
    : m_data(static_cast<const BYTE*>(data)), m_limit(data ? std::max<LONG>(limit, 0) : 0)
{
}

// Ends at the limit or at the first zero byte, whichever comes first. The position doesn't move at
// the end, so further calls give -1 again.
int CRTFMemorySource::GetByte()
{
    if (m_position >= m_limit || m_data[m_position] == 0)
        return -1;
    return m_data[m_position++];
}

// Takes back only the byte that was read last; anything else means that the parser and the source
// have lost step.
void CRTFMemorySource::PutBack(int byte)
{
    if (m_position == 0 || m_data[m_position - 1] != byte)
        ThrowRtf(CRTFException::Inconsistent);
    --m_position;
}

CRTFFileSource::CRTFFileSource(CStorageDevice* file) : m_file(file) {}

// Serves bytes from the buffer and refills it when it is used up; -1 means the end.
int CRTFFileSource::GetByte()
{
    if (m_next >= m_count) {
        if (m_ended)
            return -1;
        // The last byte stays in front, so a put-back after a refill still finds it.
        const bool keep = m_count > 0;
        if (keep)
            m_buffer[0] = m_buffer[m_count - 1];
        // New bytes go in behind the kept one, so reading goes on at index 1 after a refill and at
        // 0 the first time.
        const uint16_t base = keep ? 1 : 0;
        uint16_t read = 0;
        // The bytes a failing read still gave come before the end.
        if (m_file->Read(m_buffer + base, static_cast<uint16_t>(sizeof m_buffer - base), &read) != ERRORCODE_None)
            m_ended = true;
        // Nothing came, so the buffer is left with only the kept byte, already read; a put-back
        // still works and the next call ends at once.
        if (read == 0) {
            m_ended = true;
            m_count = m_next = base;
            return -1;
        }
        m_count = static_cast<uint16_t>(base + read);
        m_next = base;
    }
    // Only the end of the file ends its input: binary data (a picture's) holds zero bytes.
    return m_buffer[m_next++];
}

// The kept byte makes sure that at least one step back is possible after a refill.
void CRTFFileSource::PutBack(int byte)
{
    if (m_next == 0 || m_buffer[m_next - 1] != byte)
        ThrowRtf(CRTFException::Inconsistent);
    --m_next;
}

// ---- parser ------------------------------------------------------------------------------

CRTFParser::CRTFParser(CRTFSource* source, CRTFConsumer* consumer)
    : m_source(source), m_consumer(consumer), m_actions(kActions), m_keywords(kTextKeywords)
{
}

// Runs until the source ends. Characters have reached the consumer by the time an error is found,
// so an exception here leaves a partly inserted text.
void CRTFParser::Parse()
{
    for (;;) {
        const int c = m_source->GetByte();
        if (c < 0) {
            if (m_depth < 0)
                ThrowRtf(CRTFException::StackUnderflow);
            // The input ended inside an open group. EndOfDocument isn't called in this case.
            if (m_depth > 0)
                ThrowRtf(CRTFException::UnmatchedBrace);
            m_consumer->EndOfDocument(m_properties);
            return;
        }
        // Tested before the switch, because braces and backslashes among binary bytes have no
        // meaning. After \bin3 the next three bytes are taken this way.
        if (m_byteState == Binary) {
            HandOn(c);
            if (--m_binaryLeft <= 0)
                m_byteState = NormalBytes;
            continue;
        }
        switch (c) {
        case '{':
            m_fallbackLeft = 0;  // a group ends a character's fallback
            Push();
            break;
        case '}':
            m_fallbackLeft = 0;
            Pop();
            break;
        case '\\':
            ReadKeyword();
            break;
        // Bare line ends only lay out the source; a line break in the text comes from \par, \line
        // or an escaped line end.
        case '\r':
        case '\n':
        case 0:
            break;
        default:
            // Collects the two digits after \': "e9" gives 14 x 16 + 9 = 233, which is handed on
            // as one character.
            if (m_byteState == Hexadecimal) {
                const int digit = HexValue(c);
                if (digit < 0)
                    ThrowRtf(CRTFException::BadHex);
                m_hexValue = m_hexValue * 16 + digit;
                if (++m_hexDigits == 2) {
                    m_byteState = NormalBytes;
                    // The digits belonged to a fallback that is passed over, so the value is
                    // dropped this once.
                    if (m_dropHex)
                        m_dropHex = false;
                    else
                        HandOn(m_hexValue);
                }
            } else if (m_byteState == NormalBytes) {
                if (m_fallbackLeft > 0)
                    --m_fallbackLeft;  // the fallback of a character read from its \u
                else
                    HandOn(c);
            } else {
                ThrowRtf(CRTFException::Inconsistent);
            }
            break;
        }
    }
}

// Saves the state that the group's end brings back. The font and colour lists and the skip mark
// aren't saved, which is why tables filled inside a group still serve the text after it.
void CRTFParser::Push()
{
    // Limits how deep hostile or broken nesting can make the stack grow.
    if (m_depth >= kMaxDepth)
        ThrowRtf(CRTFException::NoMemory);
    // Turned into an RTF exception because InsertRichText catches only CException pointers.
    try {
        m_stack.push_back(SavedState{m_properties.m_character, m_properties.m_paragraph, m_properties.m_section,
                                     m_properties.m_document, m_destination, m_byteState, m_hexDigits, m_hexValue,
                                     m_unicodeSkip, m_actions, m_keywords});
    } catch (const std::bad_alloc&) {
        ThrowRtf(CRTFException::NoMemory);
    }
    // The group starts with ordinary bytes whatever state surrounds it; Pop brings the outer state
    // back.
    m_byteState = NormalBytes;
    ++m_depth;
}

void CRTFParser::Pop()
{
    // A closing brace without an opening one.
    if (m_stack.empty())
        ThrowRtf(CRTFException::StackUnderflow);
    // Refers into the stack, so the entry may be removed only after the last value was copied.
    const SavedState& saved = m_stack.back();
    m_properties.m_character = saved.m_character;
    m_properties.m_paragraph = saved.m_paragraph;
    m_properties.m_section = saved.m_section;
    m_properties.m_document = saved.m_document;
    m_destination = saved.m_destination;
    m_byteState = saved.m_byteState;
    m_hexDigits = saved.m_hexDigits;
    m_hexValue = saved.m_hexValue;
    m_unicodeSkip = saved.m_unicodeSkip;
    m_actions = saved.m_actions;
    m_keywords = saved.m_keywords;
    m_stack.pop_back();
    // Any property may have changed with the group's end, so all four groups are marked. The
    // consumer compares the values and does nothing if they are the same.
    m_properties.m_changes = 0x0F;
    --m_depth;
}

// Reads what follows a backslash: one symbol, or letters with an optional signed number. In
// \li-720 the word is "li" and the parameter -720.
void CRTFParser::ReadKeyword()
{
    char keyword[kMaxKeyword + 1] = {};
    int c = m_source->GetByte();
    if (c < 0)
        ThrowRtf(CRTFException::EndAfterBackslash);
    // A symbol is one byte long and takes no number, and a space after it belongs to the text.
    if (!IsLetter(c)) {
        keyword[0] = static_cast<char>(c);
        if (m_fallbackLeft > 0 && IsFallback(keyword))
            return;
        Translate(keyword, false, 0);
        return;
    }
    int length = 0;
    // Letters past the buffer are still read, so that the rest of a long word doesn't turn up as
    // text.
    bool cut = false;
    for (; IsLetter(c); c = m_source->GetByte()) {
        if (length < kMaxKeyword)
            keyword[length++] = static_cast<char>(c);
        else
            cut = true;
    }
    bool negative = false;
    if (c == '-') {
        negative = true;
        c = m_source->GetByte();
    }
    // Kept apart from the value, because \b without a number switches on and \b0 switches off.
    bool hasParameter = false;
    int64_t value = 0;
    // The value stops at INT32_MAX, so its negative also fits into a LONG.
    for (int digits = 0; IsDigit(c); c = m_source->GetByte()) {
        hasParameter = true;
        // Digits past the buffer's room are read over, not stored.
        if (digits++ < kMaxKeyword)
            value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
    }
    // One space ends a control word and is swallowed. Any other byte is returned for Parse to
    // handle: the brace in \b{ must still open a group.
    if (c >= 0 && c != ' ')
        m_source->PutBack(c);
    if (cut)
        keyword[0] = '\0';  // matches no entry
    // Asked only after the whole word and its number were read, so that all of it counts as one
    // fallback character.
    if (m_fallbackLeft > 0 && IsFallback(keyword))
        return;
    Translate(keyword, hasParameter, static_cast<LONG>(negative ? -value : value));
}

bool CRTFParser::IsFallback(const char* keyword)
{
    // Inside a \u character's fallback a control word or symbol counts as one character and
    // is passed over; a hexadecimal escape is one character too, its digits read and dropped.
    --m_fallbackLeft;
    if (std::strcmp(keyword, "'") == 0) {
        m_byteState = Hexadecimal;
        m_hexDigits = 0;
        m_hexValue = 0;
        m_dropHex = true;
    }
    return true;
}

// Looks the word up in the table of the current destination; upper and lower case differ.
void CRTFParser::Translate(const char* keyword, bool hasParameter, LONG parameter)
{
    const RTFKeyword* entry = m_keywords;
    for (; entry->m_kind != KindEnd; ++entry)
        if (std::strcmp(entry->m_text, keyword) == 0)
            break;
    // An unknown word is ignored. If \* stood before it, the rest of the group is skipped as well,
    // until Pop restores the destination.
    if (entry->m_kind == KindEnd) {
        if (m_skipMark)
            m_destination = Skipping;
        m_skipMark = false;
        return;
    }
    // Cleared before the switch, because \* itself sets the mark again there for the word that
    // follows.
    m_skipMark = false;
    switch (entry->m_kind) {
    case KindCharacter:
        HandOn(entry->m_index);
        break;
    case KindDestination:
        ChangeDestination(entry->m_index);
        break;
    case KindProperty:
        ApplyProperty(entry->m_index, entry->m_useDefault || !hasParameter ? entry->m_default : parameter);
        break;
    case KindSpecial:
        Special(entry->m_index, parameter);
        break;
    default:
        ThrowRtf(CRTFException::BadTable);
    }
}

// The change lasts until the group closes, when Pop brings back the former destination and keyword
// table.
void CRTFParser::ChangeDestination(int which)
{
    // Inside a skipped group a nested table must not start collecting.
    if (m_destination == Skipping)
        return;
    switch (which) {
    case DestinationColors:
        m_destination = ColorTable;
        m_keywords = kColorKeywords;
        // Starts a fresh entry, so nothing remains from a table that broke off.
        m_color = RTFColor();
        break;
    case DestinationFonts:
        m_destination = FontTable;
        m_keywords = kFontKeywords;
        m_font = RTFFontEntry();
        break;
    default:
        m_destination = Skipping;
        break;
    }
}

// For fonts, colours and tabs this is the entry still being built, which HandOn or Special later
// completes.
BYTE* CRTFParser::GroupBase(int group)
{
    switch (group) {
    case GroupCharacter:
        return reinterpret_cast<BYTE*>(&m_properties.m_character);
    case GroupParagraph:
        return reinterpret_cast<BYTE*>(&m_properties.m_paragraph);
    case GroupSection:
        return reinterpret_cast<BYTE*>(&m_properties.m_section);
    case GroupDocument:
        return reinterpret_cast<BYTE*>(&m_properties.m_document);
    case GroupFont:
        return reinterpret_cast<BYTE*>(&m_font);
    case GroupColor:
        return reinterpret_cast<BYTE*>(&m_color);
    case GroupTab:
        return reinterpret_cast<BYTE*>(&m_tab);
    default:
        ThrowRtf(CRTFException::BadTable);
    }
}

// Stores the value through the property's table entry and marks the group as changed.
void CRTFParser::ApplyProperty(int index, LONG value)
{
    if (m_destination == Skipping)
        return;
    if (index < 0 || index >= PropCount)
        ThrowRtf(CRTFException::BadTable);
    const RTFPropertyAction& action = m_actions[index];
    if (action.m_group > GroupTab)
        ThrowRtf(CRTFException::BadTable);
    switch (action.m_action) {
    case ActionByte:
        GroupBase(action.m_group)[action.m_offset] = ToByte(value);
        break;
    case ActionWord: {
        const int16_t word = ToWord(value);
        // Copied bytewise because the target is known only as a byte offset.
        std::memcpy(GroupBase(action.m_group) + action.m_offset, &word, sizeof word);
        break;
    }
    case ActionReset:
        switch (action.m_offset) {
        case 0:
            m_properties.m_character = RTFCharacterProperties();
            // The reset leaves the document's default font in force, as set so far by \deff.
            m_properties.m_character.m_font = m_properties.m_document.m_defaultFont;
            // In half-points, so 14 points.
            m_properties.m_character.m_size = 28;
            m_properties.m_changes |= RTFCharacterChanged;
            // Told at once, with the properties already reset; the marks reach the consumer with
            // the next character.
            m_consumer->CharacterReset(m_properties);
            // The resets return early because they have set their own marks.
            return;
        case 1:
            m_properties.m_paragraph = RTFParagraphProperties();
            m_properties.m_changes |= RTFParagraphChanged;
            m_consumer->ParagraphReset(m_properties);
            return;
        case 2:
            m_properties.m_section = RTFSectionProperties();
            m_properties.m_changes |= RTFSectionChanged;
            return;
        default:
            ThrowRtf(CRTFException::BadTable);
        }
    default:
        ThrowRtf(CRTFException::BadTable);
    }
    // Paragraph is 1 and gives the mark 2. Fonts, colours and tabs have no marks, since they only
    // build entries.
    if (action.m_group <= GroupDocument)
        m_properties.m_changes |= static_cast<BYTE>(1 << action.m_group);
}

// Carries out the control words that do more than store a value.
void CRTFParser::Special(int which, LONG parameter)
{
    // Binary counts are followed even while skipping; otherwise a brace among a picture's bytes
    // would open or close a group.
    if (m_destination == Skipping && which != SpecialBinary)
        return;
    switch (which) {
    case SpecialBinary:
        // A count of 0 or less takes no bytes.
        if (parameter > 0) {
            m_byteState = Binary;
            m_binaryLeft = parameter;
        }
        break;
    // Parse collects the two digits that follow.
    case SpecialHex:
        m_byteState = Hexadecimal;
        m_hexDigits = 0;
        m_hexValue = 0;
        break;
    case SpecialUnicode: {
        // A character by its Unicode number (negative numbers count from 65536), given as its
        // Windows-1252 byte when the code page has one; the fallback after it is then passed
        // over. Without one the fallback stands for it.
        const LONG number = parameter < 0 ? parameter + 65536 : parameter;
        // 8211 gives the byte 150. A parameter of -3913 means 61623, which has no byte in the code
        // page, so its fallback is shown. Zero and numbers beyond 65535 also give none.
        const int code = number > 0 && number < 65536 ? UnicodeToCp1252(static_cast<char32_t>(number)) : -1;
        // Between 0x80 and 0x9F a code that maps to itself is a control position, not a character,
        // so 0x81 counts as missing.
        const bool defined = code > 0 && !(code >= 0x80 && code < 0xA0 && Cp1252ToUnicode(static_cast<BYTE>(code)) ==
                                                                                static_cast<char32_t>(code));
        if (defined) {
            HandOn(code);
            m_fallbackLeft = m_unicodeSkip;
        }
        break;
    }
    case SpecialUnicodeSkip:
        m_unicodeSkip = static_cast<int>(std::clamp<LONG>(parameter, 0, 255));
        break;
    case SpecialSkipDestination:
        m_skipMark = true;
        break;
    // The position closes a tab stop. Kind and leader come from words before it: \tqr\tldot\tx1440
    // is one stop of kind 2 with dots as leader.
    case SpecialTab:
        m_tab.m_position = ToWord(parameter);
        m_consumer->TabStop(m_tab, m_properties);
        // Set back so that the next stop doesn't inherit them.
        m_tab.m_leader = 0;
        m_tab.m_kind = 0;
        break;
    default:
        ThrowRtf(CRTFException::BadTable);
    }
}

// Sends a character where the current destination wants it: to the consumer, into a table entry or
// nowhere.
void CRTFParser::HandOn(int byte)
{
    if (byte == 0)
        return;  // a zero byte (of binary data) is no character
    switch (m_destination) {
    case Normal:
        m_consumer->Character(static_cast<WORD>(byte), m_properties);
        // The consumer has seen the marks, so the next character brings only changes made after
        // this one.
        m_properties.m_changes = 0;
        break;
    case Skipping:
        break;
    case FontTable:
        // A semicolon ends an entry, which is stored under its number and replaces an earlier one
        // with the same number. Other characters build the name, and those past kMaxFontName are
        // dropped.
        if (byte == ';') {
            m_properties.m_fonts[m_font.m_number] = m_font;
            m_font = RTFFontEntry();
        } else if (m_font.m_name.size() < kMaxFontName) {
            m_font.m_name += static_cast<char>(byte);
        }
        break;
    case ColorTable:
        if (byte == ';') {
            // An entry with a component below 0 is stored as black instead of being left out, so
            // the entries after it keep their numbers: \cf2 always means the third.
            if (m_color.m_red < 0 || m_color.m_green < 0 || m_color.m_blue < 0)
                m_color = RTFColor{0, 0, 0};
            // Further colours are dropped; text that asks for one is treated like text with an
            // unknown colour number.
            if (m_properties.m_colors.size() < kMaxColors)
                m_properties.m_colors.push_back(m_color);
            m_color = RTFColor();
        }
        break;
    default:
        ThrowRtf(CRTFException::Inconsistent);
    }
}

// ---- text consumer -----------------------------------------------------------------------

namespace {

// The faces that stand in, by family, for a face that is not installed.
const char* FamilyReplacement(BYTE family)
{
    // The numbers are those kFontKeywords gives to the family words. The families without a case
    // here, 0 and 4 among them, have no replacement.
    switch (family) {
    case 1:
        return "Tiempo";
    case 2:
        return "Geneva";
    case 3:
        return "Journal";
    case 5:
        return "Victorian";
    case 6:
        return "Symbol";
    case 7:
        return "Miriam";
    default:
        return nullptr;
    }
}

// Twips (or twentieths of a point) to 16.16.
LONG TwipsToFixed(LONG twips, LONG perUnit) { return static_cast<LONG>(int64_t(twips) * 65536 / perUnit); }

// Takes spaces off both ends; a name of nothing but spaces becomes empty.
std::string Trimmed(const std::string& name)
{
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

}  // namespace

CRTFTextConsumer::CRTFTextConsumer(CTextSink* sink, LONG capacity, FaceTest installed)
    : m_sink(sink),
      m_capacity(capacity > 0 ? static_cast<size_t>(capacity) : 0),
      m_installed(std::move(installed)),
      m_paragraph(sink->GetDocument())
{
    // Without a test from the caller the installed font families are asked.
    if (!m_installed)
        m_installed = [](const std::string& name) { return gdi::FindInstalledFamily(name.c_str()) != nullptr; };
    // Reserved once for the full capacity, so adding characters doesn't allocate later.
    try {
        m_buffer.reserve(m_capacity);
    } catch (const std::bad_alloc&) {
        m_capacity = 0;  // every character goes in by itself
    }
}

// Turns an error code into an exception; 0 passes through.
void CRTFTextConsumer::Throw(ERRORCODE error)
{
    if (error)
        ThrowErrorcode(error);
}

// Inserts the collected characters with the style the sink has now, so it must run before that
// style is touched.
void CRTFTextConsumer::Flush()
{
    if (m_buffer.empty())
        return;
    const ERRORCODE error = m_sink->InsertText(m_buffer.data(), static_cast<LONG>(m_buffer.size()));
    // Cleared before the error is thrown; otherwise the flush InsertRichText makes after a failure
    // would insert the same text again.
    m_buffer.clear();
    Throw(error);
}

// Tries the name itself, then the family's replacement. An empty result makes ApplyChanges use the
// default style's face.
std::string CRTFTextConsumer::ResolveFace(const RTFFontEntry& entry) const
{
    const std::string name = Trimmed(entry.m_name);
    if (!name.empty() && m_installed(name))
        return name;
    if (const char* replacement = FamilyReplacement(entry.m_family); replacement && m_installed(replacement))
        return replacement;
    return {};
}

// Brings the sink's style and paragraph in line with the properties before a character is added.
void CRTFTextConsumer::ApplyChanges(const RTFProperties& p)
{
    // Section and document changes have no effect on the text.
    if (!(p.m_changes & (RTFCharacterChanged | RTFParagraphChanged)))
        return;
    // What the properties ask for; the style or the paragraphs change only when that differs
    // from what was given them last (every group's end marks all properties changed). Text in
    // the buffer goes in before anything changes.
    AppliedCharacter character;
    if (p.m_changes & RTFCharacterChanged) {
        const RTFCharacterProperties& c = p.m_character;
        // A size of 0 or less would have no height; it counts as the keyword's default.
        character.m_halfPoints = c.m_size > 0 ? c.m_size : 24;
        character.m_bold = c.m_bold ? 1 : 0;
        character.m_italic = c.m_italic ? 1 : 0;
        character.m_underline = c.m_underline ? 1 : 0;
        character.m_color = static_cast<LONG>(0xFF000000);
        // A number outside the colour table keeps the colour set above.
        if (c.m_color >= 0 && static_cast<size_t>(c.m_color) < p.m_colors.size()) {
            const RTFColor& rgb = p.m_colors[static_cast<size_t>(c.m_color)];
            character.m_color =
                static_cast<LONG>(RgbToColor(RGB(ToByte(rgb.m_red), ToByte(rgb.m_green), ToByte(rgb.m_blue))));
        }
        // An unknown font number falls back to entry 0, and without that to no name at all.
        auto font = p.m_fonts.find(c.m_font);
        if (font == p.m_fonts.end())
            font = p.m_fonts.find(0);
        character.m_face = font == p.m_fonts.end() ? std::string() : ResolveFace(font->second);
    }
    CTextStyle paragraph(m_sink->GetDocument());
    if (p.m_changes & RTFParagraphChanged) {
        const RTFParagraphProperties& q = p.m_paragraph;
        // Comes first, so paragraph attributes not set below stay mixed.
        paragraph.SetParagraphMixed();
        // RTF counts left, right, centred, justified; the style counts left, centred, right,
        // justified. So 1 and 2 change places.
        static const int16_t kAlignment[4] = {0, 2, 1, 3};
        paragraph.m_alignment = kAlignment[q.m_justification & 3];
        // With 1440 twips to the inch, 720 becomes 32768, which is 0.5 in 16.16.
        paragraph.m_leftIndent = TwipsToFixed(q.m_leftIndent, 1440);
        paragraph.m_rightIndent = TwipsToFixed(q.m_rightIndent, 1440);
        paragraph.m_firstIndent = TwipsToFixed(q.m_firstIndent, 1440);
        paragraph.m_spaceBefore = TwipsToFixed(q.m_spaceBefore, 1440);
        paragraph.m_spaceAfter = TwipsToFixed(q.m_spaceAfter, 1440);
        // 1000 counts as no spacing given, and of a negative number only the amount is used.
        LONG spacing = q.m_lineSpacing == 1000 ? 0 : std::abs(LONG(q.m_lineSpacing));
        if (spacing != 0) {
            paragraph.m_spacingMode = 1;
            // In points: 240 becomes 12.0.
            paragraph.m_lineSpacing = TwipsToFixed(spacing, 20);
        } else {
            paragraph.m_spacingMode = 0;
            // 1.0 in 16.16, together with mode 0.
            paragraph.m_lineSpacing = 0x10000;
        }
    }
    // A value counts as unchanged only if it is known what was applied last; m_characterKnown and
    // m_paragraphKnown say so.
    const BOOL characterChange = (p.m_changes & RTFCharacterChanged) && !(m_characterKnown && character == m_character);
    const BOOL paragraphChange = (p.m_changes & RTFParagraphChanged) && !(m_paragraphKnown && paragraph.IsEqual(m_paragraph));
    if (!characterChange && !paragraphChange)
        return;
    // The waiting characters belong to the old style and must go in before it changes.
    Flush();
    CTextStyle& style = m_sink->GetStyle();
    if (characterChange) {
        // Half-points times 32768 are points in 16.16: 24 << 15 is 12.0.
        style.m_size = style.m_nominalSize = character.m_halfPoints << 15;
        style.m_bold = static_cast<BYTE>(character.m_bold);
        style.m_italic = static_cast<BYTE>(character.m_italic);
        style.m_underline = static_cast<BYTE>(character.m_underline);
        style.m_color = character.m_color;
        style.m_fill.m_color = character.m_color;
        CDocumentDatabase* db = m_sink->GetDocument();
        if (character.m_face.empty()) {
            CTextStyle standard(db);
            standard.SetDefault();
            style.SetFont(standard.GetFace());
        } else if (db) {
            ERRORCODE error = 0;
            // Takes a reference for the duration of SetFont and gives it back right after, so this
            // function holds none at the end.
            const LONG number = db->AddFontFaceRef(character.m_face.c_str(), 1, &error);
            Throw(error);
            style.SetFont(number);
            db->ReleaseFontFace(number, 1);
        }
        m_character = character;
        m_characterKnown = TRUE;
    }
    if (paragraphChange) {
        style.m_alignment = paragraph.m_alignment;
        // Cleared first: if the call below throws, the next character tries the paragraph style
        // again.
        m_paragraphKnown = FALSE;
        Throw(m_sink->SetParagraphStyle(paragraph));
        m_paragraph.Assign(paragraph);
        m_paragraphKnown = TRUE;
    }
    // Last, when size, weight and face are all in place.
    style.UpdateMetrics();
}

// The changes must be applied before the character joins the buffer, or it would be inserted with
// the old style.
void CRTFTextConsumer::Character(WORD code, const RTFProperties& properties)
{
    ApplyChanges(properties);
    // Without a buffer each character is inserted directly.
    if (m_capacity == 0) {
        Throw(m_sink->InsertText(&code, 1));
        return;
    }
    m_buffer.push_back(code);
    if (m_buffer.size() >= m_capacity)
        Flush();
}

// Only the tab stops are cleared here; the other paragraph values follow through the change mark
// with the next character.
void CRTFTextConsumer::ParagraphReset(const RTFProperties&)
{
    Flush();
    CTabStopList none;
    Throw(m_sink->SetParagraphTabs(none, FALSE));
}

// The sink's style no longer matches m_character after this, so the next marked change must be
// applied in full even if its values are equal.
void CRTFTextConsumer::CharacterReset(const RTFProperties&)
{
    Flush();
    m_sink->SetDefaultStyle();
    m_characterKnown = FALSE;
}

// Passes on one stop at a time, each in a list of its own. A position of 1440 twips becomes 1.0.
void CRTFTextConsumer::TabStop(const RTFTabStop& tab, const RTFProperties&)
{
    Flush();
    CTabStopList list;
    ::TabStop stop;
    stop.m_kind = tab.m_kind;
    stop.m_position = TwipsToFixed(tab.m_position, 1440);
    stop.m_leader = tab.m_leader;
    Throw(list.AddTab(stop));
    Throw(m_sink->SetParagraphTabs(list, TRUE));
}

// Without this the characters still in the buffer would be lost.
void CRTFTextConsumer::EndOfDocument(const RTFProperties&) { Flush(); }

// ---- files -------------------------------------------------------------------------------

int InsertRichText(CRTFSource* source, CTextSink* sink, LONG capacity, CRTFTextConsumer::FaceTest installed,
                   ERRORCODE* textError)
{
    // The result is the RTF error code, 0 if there was none. Errors of other kinds go to
    // textError, so a caller has to look at both.
    int code = 0;
    ERRORCODE error = ERRORCODE_None;
    CRTFTextConsumer consumer(sink, capacity, std::move(installed));
    CRTFParser parser(source, &consumer);
    // Sorts an exception into one of the two results and frees it. Of several other errors the
    // first is kept.
    auto note = [&](CException* e) {
        if (auto* rtf = dynamic_cast<CRTFException*>(e))
            code = rtf->m_code;
        else if (!error)
            error = ErrorcodeFromException(e);
        e->Delete();
    };
    try {
        parser.Parse();
    } catch (CException* e) {
        note(e);
        // After a broken input the characters read so far are still inserted. This can fail too,
        // so it has its own handler.
        try {
            consumer.Flush();
        } catch (CException* more) {
            note(more);
        }
    }
    if (textError)
        *textError = error;
    return code;
}

// Gives 1 for rich text, 0 for anything else and -1 if the file can't be read. It moves the file
// position, so the caller must seek back before reading the content.
int IsRtfText(CStorageDevice* file)
{
    if (file->Seek(0, 0) != ERRORCODE_None)
        return -1;
    char head[5] = {};
    uint16_t read = 0;
    if (file->Read(head, sizeof head, &read) != ERRORCODE_None)
        return -1;
    // A file with fewer than five bytes can't hold the opening and counts as plain.
    return read == sizeof head && std::memcmp(head, "{\\rtf", 5) == 0 ? 1 : 0;
}

ERRORCODE InsertTextFile(CStorageDevice* file, CTextSink* sink, int* rtfError, CRTFTextConsumer::FaceTest installed)
{
    if (rtfError)
        *rtfError = 0;
    const int kind = IsRtfText(file);
    if (kind < 0)
        return ERRORCODE_IOError;
    if (ERRORCODE error = file->Seek(0, 0))
        return error;
    ERRORCODE result = ERRORCODE_None;
    // Rich text goes through the parser with a buffer of 2048 characters. The caller gets RTF
    // errors in rtfError and the others as the result.
    if (kind == 1) {
        CRTFFileSource source(file);
        const int code = InsertRichText(&source, sink, 2048, std::move(installed), &result);
        if (rtfError)
            *rtfError = code;
        return result;
    }
    // Plain text: each byte becomes one character code, and carriage returns are dropped, so that
    // a CR LF pair leaves a single line end.
    std::vector<WORD> chunk;
    chunk.reserve(4096);
    BYTE bytes[4096];
    for (;;) {
        uint16_t read = 0;
        // Remembered instead of acted on at once, so the bytes that a failing read still gave are
        // inserted first.
        const bool failed = file->Read(bytes, sizeof bytes, &read) != ERRORCODE_None;
        for (uint16_t i = 0; i < read; ++i)
            if (bytes[i] != '\r')
                chunk.push_back(bytes[i]);
        // A block of nothing but carriage returns leaves the chunk empty, and then nothing is
        // inserted.
        if (!chunk.empty())
            if ((result = sink->InsertText(chunk.data(), static_cast<LONG>(chunk.size()))))
                return result;
        chunk.clear();
        // A block that isn't full is the last one.
        if (failed || read < sizeof bytes)
            break;
    }
    return result;
}
