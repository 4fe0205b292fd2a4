// The Rich Text reader: a byte source, a table-driven parser with its group stack, keyword and
// property tables, and a consumer that receives characters and property changes. The text
// consumer inserts through the editing calls of a CTextSink. Errors are thrown as
// CRTFException pointers (delete them with Delete()).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/base/windef.h"
#include "platform/framework/exceptions.h"
#include "storage/errorcode.h"
#include "text/model/textstyle.h"

class CStorageDevice;
class CTextSink;

class CRTFException : public CException {
    DECLARE_DYNAMIC(CRTFException)
public:
    enum : WORD {
        StackUnderflow = 1,     // "}" without "{", or the end at a negative depth
        NoMemory = 2,           // no room for a group's saved state (or groups nested too deep)
        UnmatchedBrace = 3,     // the end with groups still open
        BadHex = 4,             // a bad digit after \'
        BadTable = 5,           // a bad entry in the keyword or property tables
        Inconsistent = 6,       // a put-back byte that differs, a state out of range
        EndAfterBackslash = 7,  // the end right after a backslash
    };
    explicit CRTFException(WORD code) : m_code(code) {}
    WORD m_code;
};

// ---- byte sources --------------------------------------------------------------------------

class CRTFSource {
public:
    virtual ~CRTFSource() = default;
    // The next byte, or -1 at the end (and again at every later call).
    virtual int GetByte() = 0;
    // Puts the byte just read back; another byte throws Inconsistent.
    virtual void PutBack(int byte) = 0;
};

// Bytes in memory up to the limit or a zero byte.
class CRTFMemorySource : public CRTFSource {
public:
    CRTFMemorySource(const void* data, LONG limit);
    int GetByte() override;
    void PutBack(int byte) override;

private:
    const BYTE* m_data;
    LONG m_limit;
    LONG m_position = 0;
};

// Bytes of a storage device from its current position, zero bytes among them; the end of the
// device or a read error ends them.
// The source reads ahead, so the device's position afterwards says nothing.
class CRTFFileSource : public CRTFSource {
public:
    explicit CRTFFileSource(CStorageDevice* file);
    int GetByte() override;
    void PutBack(int byte) override;

private:
    CStorageDevice* m_file;
    BYTE m_buffer[512] = {};
    uint16_t m_count = 0;
    uint16_t m_next = 0;
    bool m_ended = false;
};

// ---- what the parser hands on ------------------------------------------------------------

enum RTFChange : BYTE { RTFCharacterChanged = 1, RTFParagraphChanged = 2, RTFSectionChanged = 4, RTFDocumentChanged = 8 };

struct RTFCharacterProperties {
    int16_t m_color = 0;       // cf
    int16_t m_background = 0;  // cb
    int16_t m_font = 0;        // f
    int16_t m_size = 0;        // fs, half points
    BYTE m_bold = 0;
    BYTE m_underline = 0;
    BYTE m_italic = 0;
};

struct RTFParagraphProperties {
    int16_t m_leftIndent = 0;  // twips
    int16_t m_rightIndent = 0;
    int16_t m_firstIndent = 0;
    int16_t m_spaceBefore = 0;
    int16_t m_spaceAfter = 0;
    int16_t m_lineSpacing = 0;
    BYTE m_justification = 0;  // 0 left, 1 right, 2 centre, 3 justified
};

struct RTFSectionProperties {
    int16_t m_columns = 0;
    BYTE m_breakKind = 0;
    int16_t m_pageNumberX = 0;
    int16_t m_pageNumberY = 0;
    BYTE m_pageNumberFormat = 0;
};

struct RTFDocumentProperties {
    int16_t m_defaultFont = 0;
    int16_t m_paperWidth = 0;
    int16_t m_paperHeight = 0;
    int16_t m_leftMargin = 0;
    int16_t m_topMargin = 0;
    int16_t m_rightMargin = 0;
    int16_t m_bottomMargin = 0;
    int16_t m_firstPage = 0;
    BYTE m_facingPages = 0;
    BYTE m_landscape = 0;
};

struct RTFFontEntry {
    int16_t m_number = 0;
    std::string m_name;
    BYTE m_family = 0;  // nil, roman, swiss, modern, script, decorative, technical, bidirectional
    int16_t m_charset = 0;
    int16_t m_extra = 0;
};

struct RTFColor {
    int16_t m_red = -1, m_green = -1, m_blue = -1;
};

struct RTFTabStop {
    BYTE m_leader = 0;     // the leader character, 0 none
    int16_t m_kind = 0;    // 0 left, 1 centre, 2 right, 3 decimal
    int16_t m_position = 0;  // twips
};

struct RTFProperties {
    BYTE m_changes = 0x0F;  // RTFChange bits since the last character
    RTFCharacterProperties m_character;
    RTFParagraphProperties m_paragraph;
    RTFSectionProperties m_section;
    RTFDocumentProperties m_document;
    std::map<int16_t, RTFFontEntry> m_fonts;
    std::vector<RTFColor> m_colors;
};

class CRTFConsumer {
public:
    virtual ~CRTFConsumer() = default;
    virtual void Character(WORD code, const RTFProperties& properties) = 0;
    virtual void ParagraphReset(const RTFProperties& properties) = 0;
    virtual void CharacterReset(const RTFProperties& properties) = 0;
    virtual void TabStop(const RTFTabStop& tab, const RTFProperties& properties) = 0;
    virtual void EndOfDocument(const RTFProperties& properties) = 0;
};

// ---- the parser --------------------------------------------------------------------------

struct RTFKeyword;
struct RTFPropertyAction;

class CRTFParser {
public:
    // Deeper nesting than this throws NoMemory: every level keeps a saved state.
    static constexpr int kMaxDepth = 4096;
    // Keywords and parameters longer than this are cut (a cut keyword is not found).
    static constexpr int kMaxKeyword = 29;
    static constexpr size_t kMaxFontName = 31;
    static constexpr size_t kMaxColors = 32767;

    CRTFParser(CRTFSource* source, CRTFConsumer* consumer);
    // Runs to the end of the input, then the consumer's end of document.
    void Parse();

    const RTFProperties& GetProperties() const { return m_properties; }
    int GetDepth() const { return m_depth; }

private:
    enum Destination : BYTE { Normal, Skipping, ColorTable, FontTable };
    enum ByteState : BYTE { NormalBytes, Binary, Hexadecimal };
    struct SavedState {
        RTFCharacterProperties m_character;
        RTFParagraphProperties m_paragraph;
        RTFSectionProperties m_section;
        RTFDocumentProperties m_document;
        Destination m_destination;
        ByteState m_byteState;
        // A group opened inside a hexadecimal escape resumes its digits when it closes.
        int m_hexDigits;
        int m_hexValue;
        int m_unicodeSkip;
        const RTFPropertyAction* m_actions;
        const RTFKeyword* m_keywords;
    };

    void Push();
    void Pop();
    void ReadKeyword();
    void Translate(const char* keyword, bool hasParameter, LONG parameter);
    void ChangeDestination(int which);
    void ApplyProperty(int index, LONG value);
    void Special(int which, LONG parameter);
    void HandOn(int byte);
    // Counts a control word or symbol read inside a \u character's fallback (true: pass it over).
    bool IsFallback(const char* keyword);
    BYTE* GroupBase(int group);

    CRTFSource* m_source;
    CRTFConsumer* m_consumer;
    int m_depth = 0;
    Destination m_destination = Normal;
    ByteState m_byteState = NormalBytes;
    const RTFPropertyAction* m_actions;
    const RTFKeyword* m_keywords;
    RTFProperties m_properties;
    std::vector<SavedState> m_stack;
    LONG m_binaryLeft = 0;
    int m_hexDigits = 0;
    int m_hexValue = 0;
    bool m_dropHex = false;     // the escape being read is part of a fallback
    int m_unicodeSkip = 1;      // \uc: the fallback characters after each \u
    int m_fallbackLeft = 0;     // fallback characters still to pass over
    bool m_skipMark = false;
    RTFFontEntry m_font;
    RTFColor m_color;
    RTFTabStop m_tab;
};

// ---- the text consumer -------------------------------------------------------------------

class CRTFTextConsumer : public CRTFConsumer {
public:
    // Answers whether a face of the name is installed.
    using FaceTest = std::function<bool(const std::string& name)>;

    // capacity 0: every character is inserted by itself. Without a face test the installed
    // families of the display's font engine answer.
    CRTFTextConsumer(CTextSink* sink, LONG capacity, FaceTest installed = nullptr);

    void Character(WORD code, const RTFProperties& properties) override;
    void ParagraphReset(const RTFProperties& properties) override;
    void CharacterReset(const RTFProperties& properties) override;
    void TabStop(const RTFTabStop& tab, const RTFProperties& properties) override;
    void EndOfDocument(const RTFProperties& properties) override;

    // The face an entry of the font table stands for: its own name when installed, else the
    // family's replacement when installed, else "" (the document's default face).
    std::string ResolveFace(const RTFFontEntry& entry) const;
    // Inserts the characters still buffered (after a parse error too, so that what was read
    // before it stays whatever the buffer's size).
    void Flush();

private:
    void ApplyChanges(const RTFProperties& properties);
    void Throw(ERRORCODE error);

    // The character attributes given to the style last.
    struct AppliedCharacter {
        LONG m_halfPoints = 0;
        int m_bold = 0;
        int m_italic = 0;
        int m_underline = 0;
        LONG m_color = 0;
        std::string m_face;
        bool operator==(const AppliedCharacter&) const = default;
    };

    CTextSink* m_sink;
    std::vector<WORD> m_buffer;
    size_t m_capacity;
    FaceTest m_installed;
    AppliedCharacter m_character;
    BOOL m_characterKnown = FALSE;
    CTextStyle m_paragraph;  // the paragraph attributes given last
    BOOL m_paragraphKnown = FALSE;
};

// 1 when the device's first five bytes are "{\rtf", 0 when they are not or the device is
// shorter, -1 on another read error or when it cannot seek to its start.
int IsRtfText(CStorageDevice* file);

// Parses the source into the sink through a text consumer of the capacity; an error ends the
// parse and keeps what was read before it. Answers the parser's error code, 0 when none;
// *textError gets the editing calls' error, 0 when none.
int InsertRichText(CRTFSource* source, CTextSink* sink, LONG capacity, CRTFTextConsumer::FaceTest installed,
                   ERRORCODE* textError = nullptr);

// Inserts a whole file at the sink's caret: Rich Text through the parser (an error ends the
// parse, keeping what was inserted; *rtfError gets its code, 0 when none), any other file as
// 8-bit text with carriage returns dropped. Answers 0, or the device's or the text's error.
ERRORCODE InsertTextFile(CStorageDevice* file, CTextSink* sink, int* rtfError = nullptr,
                         CRTFTextConsumer::FaceTest installed = nullptr);
