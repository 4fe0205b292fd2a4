// The text style value: paragraph attributes with tab stops, character attributes, the metrics
// derived from them and the few older words texts of the older generation carried. Every
// attribute can hold a mixed marker, so one style also describes a selection.
//
// Stored form, six parts, each sized block a u16 length and then the bytes (little-endian):
//   1. 36 bytes, the paragraph group:
//       0 i32 style record    4 i32 reserved     8 i16 alignment   10 i16 line-spacing mode
//      12 i32 line spacing   16 i32 first-line indent   20 i32 left indent   24 i32 right indent
//      28 i32 space before   32 i32 space after
//   2. the tab stops: u16 count, count x 12-byte TabStop; then a sized block of 4 bytes, the
//      default interval (16.16 inches)
//      TabStop: 0 i16 kind   2 u16 alignment character   4 i32 position   8 i32 leader
//   3. 82 bytes, the character group:
//       0 i32 reserved     4 i32 face record    8 u8 bold    9 u8 italic   10 i32 size
//      14 i32 nominal size   18 i32 width ratio   22 i32 spacing factor   26 u8 underline
//      27 u8 reserved   28 u16 reserved   30 i32 colour (older)   34 i16 older fill kind
//      36 i16 older outline index   38 i16 older shadow index   40 u16 effects present
//      42 u16 halo   44 i16 fill kind   46 i32 fill colour   50 i16 outline kind
//      52 u16 outline on flag   54 i32 outline width   58 i16 outline extra   60 i32 outline colour
//      64 i16 shadow kind   66 u16 shadow on flag   68 i32 shadow x   72 i32 shadow y
//      76 i16 shadow extra   78 i32 shadow colour
//   4. 24 bytes: ascent, descent, left overhang, right overhang, underline position and
//      thickness (i32 each, document units)
//   5. 6 bytes: the three older words
//   6. 1 byte: the 8-bit value
#pragma once

#include "platform/base/windef.h"
#include "storage/elementarray.h"
#include "storage/errorcode.h"
#include "storage/styles.h"

class CDocumentDatabase;
class CStorageDevice;
struct StyleChange;

struct TabStop {
    int16_t m_kind = 0;  // 0 left, 1 centre, 2 right, 3 decimal, 4 repeating; -1 remove
    WORD m_alignChar = '.';
    LONG m_position = -1;  // 16.16 inches; -1 unset
    LONG m_leader = 0;
};

bool operator==(const TabStop& a, const TabStop& b);

constexpr LONG kMixedLong = static_cast<LONG>(0x80000000);
constexpr LONG kAllTabs = static_cast<LONG>(0x80000000);

class CTabStopList {
public:
    static constexpr WORD kTabSize = 12;

    CTabStopList() : m_tabs(kTabSize) {}
    CTabStopList(const CTabStopList&) = delete;
    CTabStopList& operator=(const CTabStopList&) = delete;

    ERRORCODE Copy(const CTabStopList& source);
    int GetCount() const { return m_tabs.GetCount(); }
    TabStop GetTab(int index) const;
    // Appends; ERRORCODE_OutOfMemory or ERRORCODE_Full when the list cannot grow.
    ERRORCODE AddTab(const TabStop& tab);
    int FindTab(LONG position) const;
    // kAllTabs removes every tab, any other position the tabs at it.
    void RemoveTabs(LONG position);
    // The document coordinate of the tab on a line whose reference edge is at referenceX.
    static LONG GetTabPosition(LONG referenceX, LONG x, const TabStop& tab);
    BOOL FindNextTab(LONG referenceX, LONG x, TabStop* tab) const;

    ERRORCODE Read(CStorageDevice* device);
    ERRORCODE Write(CStorageDevice* device) const;
    LONG GetStoredSize(CStorageDevice* device) const;

    static void InitTabStop(TabStop* tab) { *tab = TabStop(); }
    static void TabToChange(const TabStop& tab, StyleChange* change);
    static TabStop ChangeToTab(const StyleChange& change);

    LONG m_interval = 0x8000;

private:
    CElementArray m_tabs;
};

class CTextStyle {
public:
    static constexpr uint16_t kParagraphBlock = 36;
    static constexpr uint16_t kCharacterBlock = 82;
    static constexpr uint16_t kMetricsBlock = 24;
    enum Metric { Ascent, Descent, LeftOverhang, RightOverhang, UnderlinePosition, UnderlineThickness };

    explicit CTextStyle(CDocumentDatabase* database = nullptr, int16_t faceUseKind = 1);
    // An empty style of use kind 1 without a database, then Assign.
    CTextStyle(const CTextStyle& source);
    CTextStyle& operator=(const CTextStyle&) = delete;
    ~CTextStyle();

    // Copies everything but the 8-bit value; faces of another document are taken by name.
    void Assign(const CTextStyle& source);
    void SetFont(LONG face);
    void ReleaseFace() { SetFont(0); }
    void SetDefault();
    void UpdateMetrics();
    BOOL IsEqual(const CTextStyle& other) const;
    // Every paragraph attribute mixed, through the descriptors (styledescriptors.cpp).
    void SetParagraphMixed();
    // The attribute block of older text objects.
    struct TextAttributes {
        LONG m_face = 0;
        LONG m_size = 0;
        LONG m_secondSize = 0;
        int16_t m_fillKind = 0;
        int16_t m_outlineIndex = 0;
        int16_t m_shadowIndex = 0;
        WORD m_words[3] = {};
        int16_t m_alignment = 0;
        BYTE m_underline = 0;
        LONG m_color = 0;
    };
    void SetFromTextAttributes(const TextAttributes& attributes);

    // Device errors are thrown as CErrorcodeException.
    void Read(CStorageDevice* device);
    void Write(CStorageDevice* device) const;
    LONG GetStoredSize(CStorageDevice* device) const;

    void StoreParagraphGroup(BYTE* block) const;
    void LoadParagraphGroup(const BYTE* block);
    void StoreCharacterGroup(BYTE* block) const;
    void LoadCharacterGroup(const BYTE* block);

    CDocumentDatabase* GetDatabase() const { return m_database; }
    void SetDatabase(CDocumentDatabase* database) { m_database = database; }
    int16_t GetFaceUseKind() const { return m_faceUseKind; }
    LONG GetFace() const { return m_face; }

    // Paragraph group.
    LONG m_styleRecord = 0;
    LONG m_paragraphReserved = 0;
    int16_t m_alignment = 0;
    int16_t m_spacingMode = 0;
    LONG m_lineSpacing = 0;
    LONG m_firstIndent = 0;
    LONG m_leftIndent = 0;
    LONG m_rightIndent = 0;
    LONG m_spaceBefore = 0;
    LONG m_spaceAfter = 0;
    CTabStopList m_tabs;

    // Character group (the face through SetFont).
    LONG m_characterReserved = 0;
    BYTE m_bold = 0;
    BYTE m_italic = 0;
    LONG m_size = 0;
    LONG m_nominalSize = 0;
    LONG m_widthRatio = 0;
    LONG m_spacing = 0;
    BYTE m_underline = 0;
    BYTE m_reserved8 = 0;
    WORD m_reserved16 = 0;
    LONG m_color = 0;
    int16_t m_oldFill = 0;
    int16_t m_oldOutline = 0;
    int16_t m_oldShadow = 0;
    WORD m_effects = 0;
    WORD m_halo = 0;
    FillStyle m_fill{0, 0};
    OutlineStyle m_outline{0, 0, 0, 0, 0};
    ShadowStyle m_shadow{0, 0, 0, 0, 0, 0};

    LONG m_metrics[6] = {};
    WORD m_olderWords[3] = {};
    BYTE m_extra = 0;

private:
    LONG m_face = 0;
    CDocumentDatabase* m_database;
    int16_t m_faceUseKind;
};
