// Style property descriptors: one per style opcode, giving each attribute of a text style its
// behaviour (apply a stored change, capture one from two styles, compare, test for a definite
// value, mark mixed, set from an older 8-byte holder). All code that works on single attributes
// goes through the dispatch functions; an opcode outside 0-27 and 4096-4105 does nothing.
#pragma once

#include "platform/base/windef.h"
#include "text/model/textentries.h"

class CTextStyle;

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
