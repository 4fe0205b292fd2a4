/*
 * Turns picker indices and kind numbers into fill, outline and shadow records, and moves the three
 * records to and from one flat byte block. The index functions translate a list position and hand
 * over to the kind setters, which touch only some fields, so what a record held before can remain.
 * Packing and unpacking run through the same field visitor, with a lambda deciding the direction.
 */
#include "storage/styles.h"

#include "storage/byteorder.h"

void SetFillStyle(FillStyle* fill, LONG color, int16_t kind)
{
    fill->m_kind = kind;
    fill->m_color = color;
}

void SetFillFromIndex(FillStyle* fill, LONG color, int16_t index)
{
    // Index 0 ignores the colour passed in and stores -2, the colour that stands for none.
    if (index == 0)
        SetFillStyle(fill, -2, -1);
    else if (index == 1)
        SetFillStyle(fill, color, 0);
}

void SetFillFromKind(FillStyle* fill, LONG color, int16_t kind)
{
    // Every negative kind ends as kind -1 with colour -2, so no-fill records made here compare
    // equal whatever kind and colour came in.
    if (kind < 0)
        SetFillFromIndex(fill, color, 0);
    else
        SetFillStyle(fill, color, kind);
}

void SetOutlineKind(OutlineStyle* outline, LONG width, int16_t outlineKind)
{
    // Relative widths of the picker's thin, medium and thick presets.
    switch (outlineKind) {
    // Only the kind changes here; the relative flag and width keep their old values, which
    // operator== still compares.
    case 0: outline->m_kind = 0; break;
    case 1: outline->m_kind = 1, outline->m_width = width; break;
    case 2: outline->m_kind = -1, outline->m_relative = 1, outline->m_width = 491; break;
    case 4: outline->m_kind = -1, outline->m_relative = 1, outline->m_width = 786; break;
    case 5: outline->m_kind = -1, outline->m_relative = 1, outline->m_width = 1146; break;
    // Kinds 6 and 7 both take the caller's width and differ only in whether it is relative to the
    // object's size.
    case 6: outline->m_kind = -1, outline->m_relative = 0, outline->m_width = width; break;
    case 7: outline->m_kind = -1, outline->m_relative = 1, outline->m_width = width; break;
    case 8:
    case 9:
    case 10:
        // Kinds 8, 9 and 10 are stored as 4, 5 and 6.
        outline->m_kind = static_cast<int16_t>(outlineKind - 4);
        outline->m_relative = 1;
        outline->m_width = 0;
        break;
    // Kind 3 has no case, so it ends here like a value out of range and leaves the record
    // untouched.
    default: break;
    }
}

void SetOutlineFromIndex(OutlineStyle* outline, LONG color, int16_t index)
{
    static constexpr int16_t kKindOfIndex[] = {0, 1, 4, 5, 8, 9, 10};
    // Index 3, for example, becomes kind 5, which brings its own width of 1146; the width 0 passed
    // below therefore reaches the record only for kind 1.
    const int16_t kind = (index >= 1 && index <= 6) ? kKindOfIndex[index] : 0;
    SetOutlineKind(outline, 0, kind);
    SetOutlineColor(outline, 0, color);
}

void SetOutlineColor(OutlineStyle* outline, int16_t style, LONG color)
{
    outline->m_style = style;
    outline->m_color = color;
}

void SetShadowKind(ShadowStyle* shadow, int16_t shadowKind, LONG offset)
{
    if (shadowKind == 0) {
        shadow->m_kind = 0;
        return;
    }
    if (shadowKind < 0 || shadowKind > 8)
        return;
    shadow->m_kind = shadowKind <= 4 ? 1 : 2;
    shadow->m_relative = 1;
    // Odd kinds go to positive x; kinds 3, 4, 7 and 8 go to positive y. Kind 2 gives (-offset,
    // -offset) and kind 7 gives (offset, offset).
    shadow->m_xOffset = (shadowKind & 1) ? offset : -offset;
    shadow->m_yOffset = ((shadowKind - 1) & 2) ? offset : -offset;
}

LONG HalfStrengthColor(LONG color)
{
    const DWORD c = static_cast<DWORD>(color);
    // One shift halves all three bytes, and the mask clears the bit each receives from its
    // neighbour: 0x00FF8040 becomes 0x007F4020.
    if ((c & 0xFF000000) == 0)
        return static_cast<LONG>((c >> 1) & 0x007F7F7F);
    return static_cast<LONG>((c & 0x00FFFFFF) | (((c >> 25) & 0x7F) << 24));
}

void SetShadowFromIndex(ShadowStyle* shadow, LONG color, int16_t index)
{
    // The picker's offset, relative to the object's size.
    constexpr LONG kPickerOffset = 1280;
    if (index == 0) {
        SetShadowKind(shadow, 0, 0);
    } else if (index >= 1 && index <= 4) {
        SetShadowKind(shadow, index, kPickerOffset);
        color = HalfStrengthColor(color);
    } else if (index >= 5 && index <= 8) {
        SetShadowKind(shadow, index, kPickerOffset);
    }
    // This runs for every index, so an index outside 0 to 8 still changes colour and style while
    // kind and offsets stay.
    SetShadowColor(shadow, 0, color);
}

void SetShadowColor(ShadowStyle* shadow, int16_t style, LONG color)
{
    shadow->m_style = style;
    shadow->m_color = color;
}

namespace {

// Calls visit(offset, field) for every stored field of the three (int16_t or LONG), in order:
// the one list of the offsets above, for packing and unpacking alike.
template <class Fill, class Outline, class Shadow, class Visit>
void VisitStyleFields(Fill& fill, Outline& outline, Shadow& shadow, Visit visit)
{
    visit(0, fill.m_kind), visit(2, fill.m_color);
    visit(6, outline.m_kind), visit(8, outline.m_relative), visit(10, outline.m_width);
    visit(14, outline.m_style), visit(16, outline.m_color);
    // The last field starts at 34 and takes four bytes, which gives kStoredStylesSize, 38; a
    // changed layout must change both.
    visit(20, shadow.m_kind), visit(22, shadow.m_relative), visit(24, shadow.m_xOffset);
    visit(28, shadow.m_yOffset), visit(32, shadow.m_style), visit(34, shadow.m_color);
}

}  // namespace

void PackStyles(BYTE* p, const FillStyle& fill, const OutlineStyle& outline, const ShadowStyle& shadow)
{
    VisitStyleFields(fill, outline, shadow, [p](int offset, auto value) {
        if constexpr (sizeof value == 2)
            PutWord(p + offset, static_cast<uint16_t>(value));
        else
            PutLong(p + offset, value);
    });
}

void UnpackStyles(const BYTE* p, FillStyle& fill, OutlineStyle& outline, ShadowStyle& shadow)
{
    // The field comes by reference, unlike in PackStyles, so that the assignment reaches the
    // caller's records.
    VisitStyleFields(fill, outline, shadow, [p](int offset, auto& field) {
        if constexpr (sizeof field == 2)
            field = static_cast<int16_t>(GetWord(p + offset));
        else
            field = GetLong(p + offset);
    });
}
