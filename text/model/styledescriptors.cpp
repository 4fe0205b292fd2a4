/*
 * Applies, captures, compares and marks single text style attributes, each picked by an opcode.
 * The public functions turn the opcode into an index with MapStyleOpcode and hand the work to the
 * descriptor at that place in g_table. MakeStyleChange records the wanted and the current value of
 * an attribute, and ApplyStyleChange can write such a change into a style. Values from older
 * holders come in through SetStyleAttributeValue, which some descriptors decode differently or
 * ignore. The descriptors keep nothing from one call to the next.
 */
#include "text/model/styledescriptors.h"

#include <type_traits>

#include "storage/databaserecord.h"
#include "storage/documentdatabase.h"
#include "storage/fixed.h"
#include "storage/recordinterfaces.h"
#include "text/model/textentries.h"
#include "text/model/textstyle.h"

namespace {

constexpr LONG kOne = 0x10000;

// An attribute held in one field of the style: copied, compared and tested as it stands.
template <class T>
class CFieldDescriptor : public CStylePropertyDescriptor {
public:
    using Access = T& (*)(CTextStyle&);
    CFieldDescriptor(Access access, T mixed, BOOL character) : m_access(access), m_mixed(mixed), m_character(character)
    {}
    void ApplyChange(CTextStyle& style, StyleChange& change) const override
    {
        m_access(style) = static_cast<T>(change.m_value);
    }
    void CaptureChange(StyleChange& change, const CTextStyle& newStyle, const CTextStyle& oldStyle) const override
    {
        change.m_value = Widen(Get(newStyle));
        change.m_previous = Widen(Get(oldStyle));
    }
    BOOL IsEqual(const CTextStyle& a, const CTextStyle& b) const override { return Get(a) == Get(b); }
    // A real value equal to the marker would count as not set, so the marker must lie outside the
    // attribute's own values.
    BOOL IsSet(const CTextStyle& style) const override { return Get(style) != m_mixed; }
    void SetMixed(CTextStyle& style) const override { m_access(style) = m_mixed; }
    void SetValue(CTextStyle& style, const OldStyleHolder& holder) const override
    {
        // Paragraph attributes are built with character FALSE, so an older holder that names one
        // leaves the style as it is.
        if (m_character)
            m_access(style) = static_cast<T>(holder.m_value);
    }

private:
    T Get(const CTextStyle& style) const { return m_access(const_cast<CTextStyle&>(style)); }
    // Sign extension carries the markers of unsigned fields through a change: a BYTE 0xFF or a
    // WORD 0xFFFF widens to -1, and the cast in ApplyChange turns -1 back into 0xFF or 0xFFFF.
    static LONG Widen(T value) { return static_cast<LONG>(static_cast<std::make_signed_t<T>>(value)); }

    Access m_access;
    T m_mixed;
    BOOL m_character;
};

// Attributes that are never set and always equal; only their change does something.
class CActionDescriptor : public CStylePropertyDescriptor {
public:
    void CaptureChange(StyleChange&, const CTextStyle&, const CTextStyle&) const override {}
    BOOL IsEqual(const CTextStyle&, const CTextStyle&) const override { return TRUE; }
    BOOL IsSet(const CTextStyle&) const override { return FALSE; }
    void SetMixed(CTextStyle&) const override {}
    void ApplyChange(CTextStyle&, StyleChange&) const override {}
    void SetValue(CTextStyle&, const OldStyleHolder&) const override {}
};

// The face goes through SetFont and GetFace instead of a field reference; face 0 is its mixed
// marker.
class CFaceDescriptor : public CStylePropertyDescriptor {
public:
    void ApplyChange(CTextStyle& style, StyleChange& change) const override { style.SetFont(change.m_value); }
    void CaptureChange(StyleChange& change, const CTextStyle& newStyle, const CTextStyle& oldStyle) const override
    {
        change.m_value = newStyle.GetFace();
        change.m_previous = oldStyle.GetFace();
    }
    BOOL IsEqual(const CTextStyle& a, const CTextStyle& b) const override { return a.GetFace() == b.GetFace(); }
    BOOL IsSet(const CTextStyle& style) const override { return style.GetFace() != 0; }
    void SetMixed(CTextStyle& style) const override { style.SetFont(0); }
    void SetValue(CTextStyle& style, const OldStyleHolder& holder) const override { style.SetFont(holder.m_value); }
};

// An older holder packs both attributes: bit 0 is bold and bit 1 italic, so 2 gives bold 0 and
// italic 1. A stored change with this opcode does nothing, as ApplyChange is inherited.
class CBoldItalicDescriptor : public CActionDescriptor {
public:
    void SetValue(CTextStyle& style, const OldStyleHolder& holder) const override
    {
        style.m_bold = holder.m_value & 1;
        style.m_italic = (holder.m_value >> 1) & 1;
    }
};

// A size change acts as a ratio, not as an absolute size: a change from 12 to 18 turns a nominal
// size of 24 into 36, so text of several sizes keeps its proportions. Comparing, testing and
// capturing are inherited and look at m_nominalSize only.
class CSizeDescriptor : public CFieldDescriptor<LONG> {
public:
    CSizeDescriptor()
        : CFieldDescriptor<LONG>(
              +[](CTextStyle& s) -> LONG& { return s.m_nominalSize; }, kMixedLong, TRUE)
    {}
    void ApplyChange(CTextStyle& style, StyleChange& change) const override
    {
        // Zero on either side becomes 0x10000, since a previous size of 0 cannot serve as a
        // divisor. The replacement is written into the caller's change.
        if (change.m_value == 0)
            change.m_value = kOne;
        if (change.m_previous == 0)
            change.m_previous = kOne;
        style.m_size = MulDiv64(style.m_size, change.m_value, change.m_previous);
        style.m_nominalSize = MulDiv64(style.m_nominalSize, change.m_value, change.m_previous);
    }
    void SetValue(CTextStyle& style, const OldStyleHolder& holder) const override
    {
        // The holder carries the ratio in one value, numerator in the low word and denominator in
        // the high word: 0x00020003 is 3/2 and turns 24 into 36. A zero denominator leaves both
        // sizes alone.
        const LONG numerator = holder.m_value & 0xFFFF;
        const LONG denominator = (static_cast<DWORD>(holder.m_value) >> 16) & 0xFFFF;
        if (denominator == 0)
            return;
        style.m_size = MulDiv64(style.m_size, numerator, denominator);
        style.m_nominalSize = MulDiv64(style.m_nominalSize, numerator, denominator);
    }
};

// The composite opcodes of older texts: one setter serves a stored change and an older holder.
template <void (*Set)(CTextStyle&, LONG)>
class CCompositeDescriptor : public CActionDescriptor {
public:
    void ApplyChange(CTextStyle& s, StyleChange& c) const override { Set(s, c.m_value); }
    void SetValue(CTextStyle& s, const OldStyleHolder& h) const override { Set(s, h.m_value); }
};

void FillFromKind(CTextStyle& s, LONG v)
{
    SetFillFromKind(&s.m_fill, s.m_fill.m_color, static_cast<int16_t>(v & 0xFFFF));
}
void OutlineFromIndex(CTextStyle& s, LONG v)
{
    SetOutlineFromIndex(&s.m_outline, s.m_outline.m_color, static_cast<int16_t>(v));
}
void ShadowFromIndex(CTextStyle& s, LONG v)
{
    SetShadowFromIndex(&s.m_shadow, s.m_shadow.m_color, static_cast<int16_t>(v));
}
void OneColor(CTextStyle& s, LONG v) { s.m_fill.m_color = s.m_outline.m_color = s.m_shadow.m_color = v; }

// Takes the style back to its named style record; the change's own value plays no part, as the
// record number comes from the style itself.
class CRestoreNamedDescriptor : public CActionDescriptor {
public:
    void ApplyChange(CTextStyle& style, StyleChange&) const override
    {
        CDocumentDatabase* database = style.GetDatabase();
        if (!database)
            return;
        // A paragraph without a named style record has the document default.
        if (style.m_styleRecord <= 0) {
            style.SetDefault();
            return;
        }
        ERRORCODE error = 0;
        CDatabaseRecord* record = database->LockRecord(style.m_styleRecord, &error, CStyleRecordBase::kType, FALSE);
        // The pointer from GetStyleValue is used only while the record is locked. A record of
        // another type, or one without a value, leaves the style unchanged but is still released.
        if (auto* named = dynamic_cast<CStyleRecordBase*>(record))
            if (const CTextStyle* value = named->GetStyleValue())
                style.Assign(*value);
        if (record)
            ReleaseRecord(record);
    }
};

class CTabStopDescriptor : public CActionDescriptor {
public:
    void ApplyChange(CTextStyle& style, StyleChange& change) const override
    {
        const TabStop tab = CTabStopList::ChangeToTab(change);
        // Removing first makes the change a replacement at that position; kind -1 stops there and
        // so only deletes. A non-zero answer from AddTab means failure and is thrown.
        style.m_tabs.RemoveTabs(tab.m_position);
        if (tab.m_kind != -1 && style.m_tabs.AddTab(tab))
            ThrowErrorcode(ERRORCODE_OutOfMemory);
    }
};

// The access function must return a reference to exactly T, so a style member of another type
// fails to compile instead of being cut short.
template <class T>
CFieldDescriptor<T> Field(T& (*access)(CTextStyle&), T mixed, BOOL character = TRUE)
{
    return CFieldDescriptor<T>(access, mixed, character);
}

// The unary plus turns the lambda into a plain function pointer, and auto& returns the member
// itself rather than a copy, so that ApplyChange can write through it.
#define ORV_FIELD(member) \
    +[](CTextStyle & s) -> auto& { return s.member; }

const CFaceDescriptor g_face;
const CBoldItalicDescriptor g_boldItalic;
const CSizeDescriptor g_size;
const CCompositeDescriptor<&FillFromKind> g_fillFromKind;
const CCompositeDescriptor<&OutlineFromIndex> g_outlineFromIndex;
// Fills places 5 and 11 of the table, which keeps the entries after them at their own opcodes.
const CActionDescriptor g_none;
const CCompositeDescriptor<&ShadowFromIndex> g_shadowFromIndex;
const CCompositeDescriptor<&OneColor> g_oneColor;
// The second argument is the mixed marker: all bits set for the unsigned fields, -1 or 0x7FFF for
// the 16-bit signed ones, -1 for colours and kMixedLong for the other LONG values.
const auto g_bold = Field<BYTE>(ORV_FIELD(m_bold), 0xFF);
const auto g_italic = Field<BYTE>(ORV_FIELD(m_italic), 0xFF);
const auto g_underline = Field<BYTE>(ORV_FIELD(m_underline), 0xFF);
const CRestoreNamedDescriptor g_restoreNamed;
const auto g_spacing = Field<LONG>(ORV_FIELD(m_spacing), kMixedLong);
const auto g_fillKind = Field<int16_t>(ORV_FIELD(m_fill.m_kind), 0x7FFF);
const auto g_fillColor = Field<LONG>(ORV_FIELD(m_fill.m_color), -1);
const auto g_outlineKind = Field<int16_t>(ORV_FIELD(m_outline.m_kind), 0x7FFF);
const auto g_outlineOn = Field<int16_t>(ORV_FIELD(m_outline.m_relative), -1);
const auto g_outlineWidth = Field<LONG>(ORV_FIELD(m_outline.m_width), kMixedLong);
const auto g_outlineExtra = Field<int16_t>(ORV_FIELD(m_outline.m_style), 0x7FFF);
const auto g_outlineColor = Field<LONG>(ORV_FIELD(m_outline.m_color), -1);
const auto g_shadowKind = Field<int16_t>(ORV_FIELD(m_shadow.m_kind), 0x7FFF);
const auto g_shadowOn = Field<int16_t>(ORV_FIELD(m_shadow.m_relative), -1);
const auto g_shadowX = Field<LONG>(ORV_FIELD(m_shadow.m_xOffset), kMixedLong);
const auto g_shadowY = Field<LONG>(ORV_FIELD(m_shadow.m_yOffset), kMixedLong);
const auto g_shadowExtra = Field<int16_t>(ORV_FIELD(m_shadow.m_style), 0x7FFF);
const auto g_shadowColor = Field<LONG>(ORV_FIELD(m_shadow.m_color), -1);
const auto g_halo = Field<WORD>(ORV_FIELD(m_halo), 0xFFFF);
const auto g_alignment = Field<int16_t>(ORV_FIELD(m_alignment), -1, FALSE);
const auto g_spacingMode = Field<int16_t>(ORV_FIELD(m_spacingMode), -1, FALSE);
const auto g_lineSpacing = Field<LONG>(ORV_FIELD(m_lineSpacing), kMixedLong, FALSE);
const auto g_firstIndent = Field<LONG>(ORV_FIELD(m_firstIndent), kMixedLong, FALSE);
const auto g_leftIndent = Field<LONG>(ORV_FIELD(m_leftIndent), kMixedLong, FALSE);
const auto g_rightIndent = Field<LONG>(ORV_FIELD(m_rightIndent), kMixedLong, FALSE);
const auto g_spaceBefore = Field<LONG>(ORV_FIELD(m_spaceBefore), kMixedLong, FALSE);
const auto g_spaceAfter = Field<LONG>(ORV_FIELD(m_spaceAfter), kMixedLong, FALSE);
const CTabStopDescriptor g_tabStop;
const auto g_tabInterval = Field<LONG>(ORV_FIELD(m_tabs.m_interval), kMixedLong, FALSE);

#undef ORV_FIELD

// The order must match MapStyleOpcode: a character opcode is its own index, up to g_halo at 27,
// and the paragraph attributes start with g_alignment at 28. Inserting or swapping an entry would
// bind opcodes to other attributes.
const CStylePropertyDescriptor* const g_table[38] = {
    &g_face,
    &g_boldItalic,
    &g_size,
    &g_fillFromKind,
    &g_outlineFromIndex,
    &g_none,
    &g_shadowFromIndex,
    &g_oneColor,
    &g_bold,
    &g_italic,
    &g_underline,
    &g_none,
    &g_restoreNamed,
    &g_spacing,
    &g_fillKind,
    &g_fillColor,
    &g_outlineKind,
    &g_outlineOn,
    &g_outlineWidth,
    &g_outlineExtra,
    &g_outlineColor,
    &g_shadowKind,
    &g_shadowOn,
    &g_shadowX,
    &g_shadowY,
    &g_shadowExtra,
    &g_shadowColor,
    &g_halo,
    &g_alignment,
    &g_spacingMode,
    &g_lineSpacing,
    &g_firstIndent,
    &g_leftIndent,
    &g_rightIndent,
    &g_spaceBefore,
    &g_spaceAfter,
    &g_tabStop,
    &g_tabInterval,
};

const CStylePropertyDescriptor* Descriptor(WORD kind)
{
    const int index = MapStyleOpcode(kind);
    return index < 0 ? nullptr : g_table[index];
}

}  // namespace

int MapStyleOpcode(WORD kind)
{
    const WORD opcode = kind & kOpcodeMask;
    if (opcode <= kLastCharacterOpcode)
        return opcode;
    // The paragraph opcodes are moved to follow the character ones in the table:
    // kFirstParagraphOpcode gives 28, the next one 29.
    if (opcode >= kFirstParagraphOpcode && opcode <= kLastParagraphOpcode)
        return 28 + (opcode - kFirstParagraphOpcode);
    return -1;
}

// Answers the table index even for an inactive change, which leaves the style alone, and -1 for an
// unknown opcode; an index of 0 or more therefore does not prove that the style changed.
int ApplyStyleChange(StyleChange& change, BOOL updateMetrics, CTextStyle& style)
{
    const int index = MapStyleOpcode(change.m_kind);
    if (index < 0 || (change.m_kind & kChangeInactive))
        return index;
    g_table[index]->ApplyChange(style, change);
    if (updateMetrics)
        style.UpdateMetrics();
    return index;
}

void CaptureStyleChange(StyleChange& change, const CTextStyle& newStyle, const CTextStyle& oldStyle)
{
    if (const CStylePropertyDescriptor* d = Descriptor(change.m_kind))
        d->CaptureChange(change, newStyle, oldStyle);
}

// An unknown opcode counts as not set here and as equal in IsStyleAttributeEqual, the same answers
// CActionDescriptor gives, so neither shows up as a difference between styles.
BOOL IsStyleAttributeSet(WORD opcode, const CTextStyle& style)
{
    const CStylePropertyDescriptor* d = Descriptor(opcode);
    return d ? d->IsSet(style) : FALSE;
}

BOOL IsStyleAttributeEqual(WORD opcode, const CTextStyle& a, const CTextStyle& b)
{
    const CStylePropertyDescriptor* d = Descriptor(opcode);
    return d ? d->IsEqual(a, b) : TRUE;
}

void SetStyleAttributeMixed(WORD opcode, CTextStyle& style)
{
    if (const CStylePropertyDescriptor* d = Descriptor(opcode))
        d->SetMixed(style);
}

// Tab stops have no mixed marker: their descriptor inherits an empty SetMixed, so of the tabs only
// the interval is marked.
void CTextStyle::SetParagraphMixed()
{
    for (WORD opcode = kFirstParagraphOpcode; opcode <= kLastParagraphOpcode; ++opcode)
        SetStyleAttributeMixed(opcode, *this);
}

// Opcodes that only stored changes serve, such as a tab stop, reach an empty SetValue here; the
// metrics are still updated when asked for.
void SetStyleAttributeValue(const OldStyleHolder& holder, BOOL updateMetrics, CTextStyle& style)
{
    const CStylePropertyDescriptor* d = Descriptor(holder.m_kind);
    if (!d || (holder.m_kind & kChangeInactive))
        return;
    d->SetValue(style, holder);
    if (updateMetrics)
        style.UpdateMetrics();
}

StyleChange MakeStyleChange(WORD opcode, const CTextStyle& wanted, const CTextStyle& current)
{
    StyleChange change;
    // The kind has to be set before the capture, because it selects the descriptor. For an action
    // or unknown opcode the values stay as StyleChange initialises them.
    change.m_kind = opcode;
    CaptureStyleChange(change, wanted, current);
    return change;
}
