/*
 * Gathers the look of one or more objects into an attribute set and applies it back.
 * PutLookAttributes fills a set; with merge, differing values turn an attribute mixed, and Get
 * then withholds it, so TakeLookAttributes leaves that field of the object alone. The warp shape
 * goes through SetWarpShape instead, because the set holds a use of the shared record until it is
 * replaced or cleared.
 */
#include "pageobjects/attributes.h"

#include "pageobjects/pageobject.h"

void CObjectAttributes::Clear()
{
    // The bit is set only by SetWarpShape, which needs a database, so a set bit means there is a
    // use to give back. This must precede the clearing of the bits and the number.
    if (IsSet(ATTR_WARP_SHAPE))
        DropSharedRecordUse(m_database, RECORD_WARP, m_values[ATTR_WARP_SHAPE]);
    m_values[ATTR_WARP_SHAPE] = 0;
    m_setBits = m_mixedBits = 0;
}

void CObjectAttributes::Set(int attribute, LONG value, BOOL merge)
{
    if (attribute < 0 || attribute >= ATTR_WARP_SHAPE)
        return;
    const WORD bit = static_cast<WORD>(1u << attribute);
    // Merging keeps the first value and only marks a difference: widths 10, 20, 10 end mixed with
    // 10 stored, and it takes a call without merge, or Clear, to end that.
    if (merge && (m_setBits & bit)) {
        if (m_values[attribute] != value)
            m_mixedBits |= bit;
        return;
    }
    m_setBits |= bit;
    m_mixedBits &= ~bit;
    m_values[attribute] = value;
}

BOOL CObjectAttributes::Get(int attribute, LONG* value) const
{
    if (attribute < 0 || attribute >= ATTR_COUNT || !IsSet(attribute) || IsMixed(attribute))
        return 0;
    *value = m_values[attribute];
    return 1;
}

void CObjectAttributes::SetWarpShape(LONG number, BOOL merge)
{
    if (!m_database)
        return;
    const WORD bit = 1u << ATTR_WARP_SHAPE;
    // No use is taken here: the set goes on holding the first record only.
    if (merge && (m_setBits & bit)) {
        if (m_values[ATTR_WARP_SHAPE] != number)
            m_mixedBits |= bit;
        return;
    }
    if (m_setBits & bit)
        DropSharedRecordUse(m_database, RECORD_WARP, m_values[ATTR_WARP_SHAPE]);
    AddSharedRecordUse(m_database, RECORD_WARP, number);
    m_setBits |= bit;
    m_mixedBits &= ~bit;
    m_values[ATTR_WARP_SHAPE] = number;
}

void CObjectAttributes::TakeDefinedFrom(const CObjectAttributes& other)
{
    LONG value = 0;
    for (int n = 0; n < ATTR_WARP_SHAPE; ++n)
        if (other.Get(n, &value))
            Set(n, value, FALSE);
    // Goes through SetWarpShape so that this set takes a use of its own, independent of the
    // other's.
    if (other.GetWarpShape(&value))
        SetWarpShape(value, FALSE);
}

CObjectPtrArray::~CObjectPtrArray() { DeleteAll(); }

void CObjectPtrArray::DeleteAll()
{
    // Deleting a null entry does nothing. Emptying the array afterwards keeps the destructor from
    // deleting the same snapshots again.
    for (int i = 0; i < GetSize(); ++i)
        delete State(i);
    RemoveAll();
}

void PutLookAttributes(CObjectAttributes* set, const FillStyle& fill, const OutlineStyle& outline,
                       const ShadowStyle& shadow, BOOL merge)
{
    set->Set(ATTR_FILL_KIND, fill.m_kind, merge);
    set->Set(ATTR_FILL_COLOR, fill.m_color, merge);
    set->Set(ATTR_OUTLINE_KIND, outline.m_kind, merge);
    set->Set(ATTR_OUTLINE_RELATIVE, outline.m_relative, merge);
    set->Set(ATTR_OUTLINE_WIDTH, outline.m_width, merge);
    set->Set(ATTR_OUTLINE_STYLE, outline.m_style, merge);
    set->Set(ATTR_OUTLINE_COLOR, outline.m_color, merge);
    set->Set(ATTR_SHADOW_KIND, shadow.m_kind, merge);
    set->Set(ATTR_SHADOW_RELATIVE, shadow.m_relative, merge);
    set->Set(ATTR_SHADOW_X, shadow.m_xOffset, merge);
    set->Set(ATTR_SHADOW_Y, shadow.m_yOffset, merge);
    set->Set(ATTR_SHADOW_STYLE, shadow.m_style, merge);
    set->Set(ATTR_SHADOW_COLOR, shadow.m_color, merge);
}

BOOL TakeLookAttributes(const CObjectAttributes* set, FillStyle* fill, OutlineStyle* outline, ShadowStyle* shadow)
{
    BOOL taken = 0;
    LONG v;
    auto take16 = [&](int n, int16_t& field) {
        // Counts as taken even when the value equals the field's old one.
        if (set->Get(n, &v))
            field = static_cast<int16_t>(v), taken = 1;
    };
    auto take32 = [&](int n, LONG& field) {
        if (set->Get(n, &v))
            field = v, taken = 1;
    };
    take16(ATTR_FILL_KIND, fill->m_kind);
    take32(ATTR_FILL_COLOR, fill->m_color);
    take16(ATTR_OUTLINE_KIND, outline->m_kind);
    take16(ATTR_OUTLINE_RELATIVE, outline->m_relative);
    take32(ATTR_OUTLINE_WIDTH, outline->m_width);
    take16(ATTR_OUTLINE_STYLE, outline->m_style);
    take32(ATTR_OUTLINE_COLOR, outline->m_color);
    take16(ATTR_SHADOW_KIND, shadow->m_kind);
    take16(ATTR_SHADOW_RELATIVE, shadow->m_relative);
    take32(ATTR_SHADOW_X, shadow->m_xOffset);
    take32(ATTR_SHADOW_Y, shadow->m_yOffset);
    take16(ATTR_SHADOW_STYLE, shadow->m_style);
    take32(ATTR_SHADOW_COLOR, shadow->m_color);
    return taken;
}
