#include "pageobjects/attributes.h"

#include "pageobjects/pageobject.h"

void CObjectAttributes::Clear()
{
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
    if (other.GetWarpShape(&value))
        SetWarpShape(value, FALSE);
}

CObjectPtrArray::~CObjectPtrArray() { DeleteAll(); }

void CObjectPtrArray::DeleteAll()
{
    for (int i = 0; i < GetSize(); ++i)
        delete State(i);
    RemoveAll();
}
