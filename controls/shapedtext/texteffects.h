// What a shaped text looks like, in the parts the shaped-text sheet edits: the fill, outline and
// shadow of its characters (kept with the text's styles, the same over the whole text when the
// sheet set them) and those of its frame, and the frame's envelope.
#pragma once

#include <memory>

#include "storage/errorcode.h"
#include "storage/styles.h"

class CTextFrameObject;
class CWarpShape;

// The effects of the whole text: a value that differs between characters holds its mixed marker
// (kind 0x7FFF; colour -1).
struct TextEffects {
    FillStyle m_fill;
    OutlineStyle m_outline;
    ShadowStyle m_shadow;
};

enum : unsigned { kTextFill = 1, kTextOutline = 2, kTextShadow = 4 };

BOOL ReadTextEffects(CTextFrameObject* object, TextEffects& effects);
// Gives every character the effects the bits name; 0 or the error.
ERRORCODE ApplyTextEffects(CTextFrameObject* object, const TextEffects& effects, unsigned which);

struct FrameEffects {
    FillStyle m_fill;
    OutlineStyle m_outline;
    ShadowStyle m_shadow;
};

BOOL ReadFrameEffects(CTextFrameObject* object, FrameEffects& effects);
BOOL WriteFrameEffects(CTextFrameObject* object, const FrameEffects& effects);

// The frame's envelope (none: not warped), and setting one from a warp shape (none: a rectangle)
// through a warp record of the object's document.
std::unique_ptr<CWarpShape> GetObjectWarp(CTextFrameObject* object);
BOOL SetObjectWarp(CTextFrameObject* object, const CWarpShape* shape);

// Outline widths in whole points as the line width pickers show them: -1 none, 0 hairline;
// an outline of another kind (relative to the size) shows as none and is kept unless a width is
// chosen.
int16_t OutlinePoints(const OutlineStyle& outline);
void SetOutlinePoints(OutlineStyle& outline, int16_t points);
// A colour as the colour pickers take it: the colour, or -2 when off (or -1 when mixed).
LONG FillColor(const FillStyle& fill);
void SetFillColor(FillStyle& fill, LONG color);
