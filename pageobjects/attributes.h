// The look of one or more page objects as the palettes exchange it: fill, outline, shadow and
// warp shape. Collected from a selection with merging (an attribute the objects disagree on is
// mixed) and handed back to each object, which takes only what is set and not mixed.
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/collections.h"
#include "storage/styles.h"

class CDocumentDatabase;
class CObjectState;

enum : int {
    ATTR_FILL_KIND = 0,
    ATTR_FILL_COLOR = 1,
    ATTR_OUTLINE_KIND = 2,
    ATTR_OUTLINE_RELATIVE = 3,
    ATTR_OUTLINE_WIDTH = 4,
    ATTR_OUTLINE_STYLE = 5,
    ATTR_OUTLINE_COLOR = 6,
    ATTR_SHADOW_KIND = 7,
    ATTR_SHADOW_RELATIVE = 8,
    ATTR_SHADOW_X = 9,
    ATTR_SHADOW_Y = 10,
    ATTR_SHADOW_STYLE = 11,
    ATTR_SHADOW_COLOR = 12,
    ATTR_WARP_SHAPE = 13,
    ATTR_COUNT = 14,
};

class CObjectAttributes {
public:
    explicit CObjectAttributes(CDocumentDatabase* database) : m_database(database) {}
    ~CObjectAttributes() { Clear(); }
    CObjectAttributes(const CObjectAttributes&) = delete;
    CObjectAttributes& operator=(const CObjectAttributes&) = delete;

    // Forgets every attribute and the held warp record use.
    void Clear();

    // Attributes 0 to 12; the value is kept in 32 bits whatever the attribute's width.
    void Set(int attribute, LONG value, BOOL merge);
    // 1 and the value when set and not mixed; else 0 with the value untouched.
    BOOL Get(int attribute, LONG* value) const;
    // Holds one use of the warp record while stored; nothing without a database.
    void SetWarpShape(LONG number, BOOL merge);
    BOOL GetWarpShape(LONG* number) const { return Get(ATTR_WARP_SHAPE, number); }
    // Sets here, without merging, every attribute the other set gives.
    void TakeDefinedFrom(const CObjectAttributes& other);

    // The palettes' names for attribute n.
#define ORV_ATTRIBUTE(n)                                                   \
    void SetAttribute##n(LONG value, BOOL merge) { Set(n, value, merge); } \
    BOOL GetAttribute##n(LONG* value) const { return Get(n, value); }
    ORV_ATTRIBUTE(0)
    ORV_ATTRIBUTE(1) ORV_ATTRIBUTE(2) ORV_ATTRIBUTE(3) ORV_ATTRIBUTE(4) ORV_ATTRIBUTE(5) ORV_ATTRIBUTE(6)
        ORV_ATTRIBUTE(7) ORV_ATTRIBUTE(8) ORV_ATTRIBUTE(9) ORV_ATTRIBUTE(10) ORV_ATTRIBUTE(11) ORV_ATTRIBUTE(12)
#undef ORV_ATTRIBUTE

            BOOL IsSet(int attribute) const
    {
        return (m_setBits >> attribute) & 1;
    }
    BOOL IsMixed(int attribute) const { return (m_mixedBits >> attribute) & 1; }

    CDocumentDatabase* m_database;
    WORD m_setBits = 0;
    WORD m_mixedBits = 0;
    LONG m_values[ATTR_COUNT] = {};
};

// The fill, outline and shadow of one object as attributes 0 to 12, and back: only what the set
// gives and does not mix is taken; 1 when anything was.
void PutLookAttributes(CObjectAttributes* set, const FillStyle& fill, const OutlineStyle& outline,
                       const ShadowStyle& shadow, BOOL merge);
BOOL TakeLookAttributes(const CObjectAttributes* set, FillStyle* fill, OutlineStyle* outline, ShadowStyle* shadow);

// Snapshots of a group's members, in member order (null where a member made none); the array
// deletes them with itself.
class CObjectPtrArray : public CPtrArray {
public:
    CObjectPtrArray() = default;
    CObjectPtrArray(const CObjectPtrArray&) = delete;
    CObjectPtrArray& operator=(const CObjectPtrArray&) = delete;
    ~CObjectPtrArray();
    // Deletes the snapshots held and empties the array.
    void DeleteAll();
    CObjectState* State(int index) const { return static_cast<CObjectState*>(GetAt(index)); }
};
