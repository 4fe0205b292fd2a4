// Fill, outline and shadow style values exchanged by the object attributes, the drawn shapes
// and the fill, line and shadow pickers, with the mappings from a picker's list index or a
// style kind to field values.
#pragma once

#include "platform/base/windef.h"

struct FillStyle {
    int16_t m_kind = -1;  // -1 no fill, 0 plain colour
    LONG m_color = -2;    // internal colour; -2 none
};

struct OutlineStyle {
    int16_t m_kind = 0;
    int16_t m_relative = 0;  // the width is relative to the object's size
    LONG m_width = 0;
    int16_t m_style = 0;
    LONG m_color = -2;
};

struct ShadowStyle {
    int16_t m_kind = 0;  // 0 none, 1 soft, 2 solid
    int16_t m_relative = 0;
    LONG m_xOffset = 0;
    LONG m_yOffset = 0;
    int16_t m_style = 0;
    LONG m_color = -2;
};

inline bool operator==(const FillStyle& a, const FillStyle& b)
{
    return a.m_kind == b.m_kind && a.m_color == b.m_color;
}
inline bool operator==(const OutlineStyle& a, const OutlineStyle& b)
{
    return a.m_kind == b.m_kind && a.m_relative == b.m_relative && a.m_width == b.m_width && a.m_style == b.m_style &&
           a.m_color == b.m_color;
}
inline bool operator==(const ShadowStyle& a, const ShadowStyle& b)
{
    return a.m_kind == b.m_kind && a.m_relative == b.m_relative && a.m_xOffset == b.m_xOffset &&
           a.m_yOffset == b.m_yOffset && a.m_style == b.m_style && a.m_color == b.m_color;
}

// The stored form of the three, one after another, little-endian, as drawn shapes, text
// styles and text frames keep them:
//   +0 fill kind (16)      +2 fill colour (32)
//   +6 outline kind (16)   +8 relative (16)   +10 width (32)   +14 style (16)   +16 colour (32)
//   +20 shadow kind (16)   +22 relative (16)  +24 x offset (32) +28 y offset (32)
//   +32 style (16)         +34 colour (32)
inline constexpr int kStoredStylesSize = 38;
void PackStyles(BYTE* p, const FillStyle& fill, const OutlineStyle& outline, const ShadowStyle& shadow);
void UnpackStyles(const BYTE* p, FillStyle& fill, OutlineStyle& outline, ShadowStyle& shadow);

void SetFillStyle(FillStyle* fill, LONG color, int16_t kind);
// Picker index 0 no fill, 1 plain colour; any other index changes nothing.
void SetFillFromIndex(FillStyle* fill, LONG color, int16_t index);
// A negative kind is no fill.
void SetFillFromKind(FillStyle* fill, LONG color, int16_t kind);

// Outline kinds 0 to 10 set kind, relative flag and width by a fixed table; others change nothing.
void SetOutlineKind(OutlineStyle* outline, LONG width, int16_t outlineKind);
// Picker index 1 to 6 are the outline kinds 1, 4, 5, 8, 9, 10; any other index is kind 0.
void SetOutlineFromIndex(OutlineStyle* outline, LONG color, int16_t index);
void SetOutlineColor(OutlineStyle* outline, int16_t style, LONG color);

// Shadow kinds 1-4 soft and 5-8 solid, offset toward the corner the kind names; 0 none.
void SetShadowKind(ShadowStyle* shadow, int16_t shadowKind, LONG offset);
// Picker indices 1-4 are soft shadows in the colour at half strength, 5-8 solid ones.
void SetShadowFromIndex(ShadowStyle* shadow, LONG color, int16_t index);
void SetShadowColor(ShadowStyle* shadow, int16_t style, LONG color);
// The colour at half strength: without black ink each of cyan, magenta and yellow is halved,
// else only the black ink.
LONG HalfStrengthColor(LONG color);
