// The entries of a text record's child arrays and the position form of texts. Each entry's
// stored form is its in-array form; both are little-endian and reached only through Load and
// Store.
//
// StyleChange, 20 bytes:
//    0 i32 run length (to the next change of a run list; tab data in a tab-stop change)
//    4 i32 next: 1-based index of the next change of the list, 0 = end
//    8 u16 kind: bits 0-13 the style opcode, bit 14 inactive; 0xFFFF just allocated, 0xFFFE free
//   10 u16 extra word of the opcode
//   12 i32 value      16 i32 previous value
// ParagraphEntry, 32 bytes:
//    0 i32 length (its code 10 included)    4 i32 style record number (0 = document default)
//    8 20 bytes: the head node of the run list, a StyleChange: first-run length, first run
//      change, kind 12, 0, the style record number again, 0
//   28 i32 first own change (1-based, 0 = none)
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/base/windef.h"

constexpr WORD kChangeAllocated = 0xFFFF;
constexpr WORD kChangeFree = 0xFFFE;
constexpr WORD kChangeInactive = 0x4000;
constexpr WORD kOpcodeMask = 0x3FFF;
// Stored lengths and positions beyond this come only from damaged files; keeping below it lets
// any two be added without overflow.
constexpr LONG kMaxTextLength = 0x3FFFFFFF;

// The style opcodes a change names: one per attribute of a text style (styledescriptors.h gives
// each its behaviour).
constexpr WORD kFirstParagraphOpcode = 4096;
constexpr WORD kLastParagraphOpcode = 4105;
constexpr WORD kLastCharacterOpcode = 27;

enum StyleOpcode : WORD {
    OpFace = 0,
    OpBoldItalic = 1,
    OpSize = 2,
    OpFillFromKind = 3,
    OpOutlineFromIndex = 4,
    OpShadowFromIndex = 6,
    OpOneColor = 7,
    OpBold = 8,
    OpItalic = 9,
    OpUnderline = 10,
    OpRestoreNamed = 12,
    OpSpacing = 13,
    OpFillKind = 14,
    OpFillColor = 15,
    OpOutlineKind = 16,
    OpOutlineOn = 17,
    OpOutlineWidth = 18,
    OpOutlineExtra = 19,
    OpOutlineColor = 20,
    OpShadowKind = 21,
    OpShadowOn = 22,
    OpShadowX = 23,
    OpShadowY = 24,
    OpShadowExtra = 25,
    OpShadowColor = 26,
    OpHalo = 27,
    OpAlignment = 4096,
    OpSpacingMode = 4097,
    OpLineSpacing = 4098,
    OpFirstIndent = 4099,
    OpLeftIndent = 4100,
    OpRightIndent = 4101,
    OpSpaceBefore = 4102,
    OpSpaceAfter = 4103,
    OpTabStop = 4104,
    OpTabInterval = 4105,
};

// Values read from a file are added in 64 bits and kept within 32.
inline LONG Clamp32(int64_t value) { return static_cast<LONG>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

struct StyleChange {
    static constexpr int kSize = 20;

    LONG m_runLength = 0;
    LONG m_next = 0;
    WORD m_kind = 0;
    WORD m_extra = 0;
    LONG m_value = 0;
    LONG m_previous = 0;

    void Load(const BYTE* bytes);
    void Store(BYTE* bytes) const;
    WORD Opcode() const { return m_kind & kOpcodeMask; }
};

struct ParagraphEntry {
    static constexpr int kSize = 32;

    LONG m_length = 0;
    LONG m_style = 0;
    StyleChange m_head;
    LONG m_firstOwn = 0;

    // All zero but the head's kind 12.
    static ParagraphEntry Init();
    void SetStyle(LONG style) { m_style = style, m_head.m_value = style; }
    void Load(const BYTE* bytes);
    void Store(BYTE* bytes) const;
};

struct TextPosition {
    LONG m_position = 0;
    LONG m_paragraph = 0;
    LONG m_offset = 0;
};

inline bool operator==(const TextPosition& a, const TextPosition& b)
{
    return a.m_position == b.m_position && a.m_paragraph == b.m_paragraph && a.m_offset == b.m_offset;
}
