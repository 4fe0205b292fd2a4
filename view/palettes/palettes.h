// Threads: one thread only, the message loop's.
// The floating attribute palettes of the document views: the fill colour, the line style and
// colour, the shadow style and colour, the drawn shapes and the warp shapes of text. A palette
// command opens its palette beside its tool bar button (or in the middle of the view), loaded
// with what the objects it acts on have in common, or closes it when it is open; what the user
// picks comes back to the view that opened it and is applied to those objects, or, with none,
// becomes what the next new object takes. While text is edited in the view, the colour, line
// and shadow palettes show and change the selected text's letters instead (the line and shadow
// styles in their text galleries), each change one step that Undo takes back. The palette
// windows are the controls' (SetPaletteWindows); what the palettes act on (the selection) comes
// through CPaletteTarget.
#pragma once

#include "pageobjects/attributes.h"
#include "pageobjects/shaperecord.h"
#include "pageobjects/warp.h"
#include "storage/fixed.h"
#include "view/core/orvview.h"

#include <string>

namespace palettecmd {
// Opening and closing the palettes (the Modify bar's buttons and the Add bar's shape button).
constexpr UINT kFillColour = 0x80F9, kLineStyle = 0x80FB, kLineColour = 0x80FC, kShadowStyle = 0x80FD,
               kShadowColour = 0x80FE, kShapes = 0x8071, kWarpShapes = 0x8116;
// What a palette reports when the user picks in it.
constexpr UINT kPickFillColour = 700, kPickLineStyle = 701, kPickLineColour = 702, kPickShadowStyle = 703,
               kPickShadowColour = 704, kPickShape = 705, kPickWarpShape = 706;
}  // namespace palettecmd

// The names of the changes, as Undo shows them.
enum : UINT {
    IDS_CHANGE_FILL_COLOUR = 3079,
    IDS_CHANGE_LINE_STYLE = 3080,
    IDS_CHANGE_LINE_COLOUR = 3081,
    IDS_CHANGE_SHADOW_STYLE = 3082,
    IDS_CHANGE_SHADOW_COLOUR = 3083,
    IDS_CHANGE_WARP_SHAPE = 3087,
};

// One palette's value: a colour (-1 mixed or unset, -2 none), or a line (style, variant,
// width) or a shadow (style, variant, offsets).
struct PaletteValue {
    LONG colour = -1;
    int16_t style = 0;
    int16_t variant = 0;
    Fixed width = 0;
    Fixed x = 0;
    Fixed y = 0;
};

// The warp palette's entry: a shape, no warp, or nothing current (the objects differ).
struct PaletteWarp {
    enum Kind { kMixed, kNone, kNamed } kind = kMixed;
    std::string name;
    CWarpEnvelope envelope;
};

// The palette windows, one of each for the whole program; the line and shadow styles have a
// second one for text.
class CPaletteWindows {
public:
    enum Which { kFill, kLine, kLineColour, kShadow, kShadowColour, kShapes, kTextLine, kTextShadow, kWarp, kCount };
    virtual ~CPaletteWindows() = default;
    virtual BOOL IsOpen(Which which) const = 0;
    virtual void Close(Which which) = 0;
    // Makes the window hidden, owned by the view, reporting a pick as the command.
    virtual BOOL Create(Which which, COrvView* owner, UINT command) = 0;
    virtual HWND Window(Which which) const = 0;
    virtual void Load(Which which, const PaletteValue& value) = 0;
    virtual PaletteValue Read(Which which) const = 0;
    // The drawn shape picked last; FALSE while none is.
    virtual BOOL ReadShape(ShapeDescription* out) const = 0;
    // The warp palette's current entry (by the shape's name), and the entry picked last.
    virtual void LoadWarp(const PaletteWarp& warp) = 0;
    virtual PaletteWarp ReadWarp() const = 0;
};
void SetPaletteWindows(CPaletteWindows* windows);
CPaletteWindows* GetPaletteWindows();
// Whether any palette window is open (the main frame asks).
BOOL AnyPaletteOpen();

// The objects a view's palettes act on, and what new objects take when there are none.
class CPaletteTarget {
public:
    virtual ~CPaletteTarget() = default;
    // The objects' attributes merged (differing values mixed); the defaults without objects.
    virtual void GetAttributes(COrvView* view, CObjectAttributes* out) = 0;
    // Each object takes what the set defines, redrawn where it changed; without objects the
    // defaults take it. TRUE when an object changed.
    virtual BOOL Apply(COrvView* view, const CObjectAttributes& set, UINT nameId) = 0;
};
// By default the document's selection, each change one undo step.
CPaletteTarget& GetPaletteTarget();
void SetPaletteTarget(CPaletteTarget* target);

// Places a palette of a size beside the button's screen rectangle, or centred under it (or,
// without one, in the middle of the area), held within the screen.
POINT PlacePalette(SIZE palette, const RECT* button, const RECT& viewArea, SIZE screen, BOOL below = FALSE);

// Opens a closed palette or closes an open one.
void ShowPalette(COrvView* view, CPaletteWindows::Which which);

// Adds the palettes' commands to every document view; the program calls it once at start-up
// with the palette windows.
void RegisterViewPalettes(CPaletteWindows* windows);
