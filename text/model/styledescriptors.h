// Style property descriptors: one per style opcode, giving each attribute of a text style its
// behaviour (apply a stored change, capture one from two styles, compare, test for a definite
// value, mark mixed, set from an older 8-byte holder). All code that works on single attributes
// goes through the dispatch functions; an opcode outside 0-27 and 4096-4105 does nothing.
#pragma once

#include "platform/base/windef.h"

class CTextStyle;
struct StyleChange;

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

// The 8-byte holder of older texts.
struct OldStyleHolder {
    int16_t m_position = 0;
    WORD m_kind = 0;
    LONG m_value = 0;
};

class CStylePropertyDescriptor {
public:
    virtual ~CStylePropertyDescriptor() = default;
    virtual void ApplyChange(CTextStyle& style, StyleChange& change) const = 0;
    virtual void CaptureChange(StyleChange& change, const CTextStyle& newStyle, const CTextStyle& oldStyle) const = 0;
    virtual BOOL IsEqual(const CTextStyle& a, const CTextStyle& b) const = 0;
    virtual BOOL IsSet(const CTextStyle& style) const = 0;
    virtual void SetMixed(CTextStyle& style) const = 0;
    virtual void SetValue(CTextStyle& style, const OldStyleHolder& holder) const = 0;
};

// Table index 0-37 of a kind word (masked with 0x3FFF), -1 outside the two ranges.
int MapStyleOpcode(WORD kind);
// The change may be updated in memory (a size change of previous value 0 becomes 1.0).
int ApplyStyleChange(StyleChange& change, BOOL updateMetrics, CTextStyle& style);
void CaptureStyleChange(StyleChange& change, const CTextStyle& newStyle, const CTextStyle& oldStyle);
BOOL IsStyleAttributeSet(WORD opcode, const CTextStyle& style);
BOOL IsStyleAttributeEqual(WORD opcode, const CTextStyle& a, const CTextStyle& b);
void SetStyleAttributeMixed(WORD opcode, CTextStyle& style);
void SetStyleAttributeValue(const OldStyleHolder& holder, BOOL updateMetrics, CTextStyle& style);
// A change of the opcode from the wanted style over the style in force.
StyleChange MakeStyleChange(WORD opcode, const CTextStyle& wanted, const CTextStyle& current);
