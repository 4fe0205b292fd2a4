// Draw lists of measured characters and the drawing of single characters with their effects:
// knock-outs, shadow, fill, outline, halo, rotation, mirroring and widened outlines.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "platform/base/windef.h"
#include "text/fonts/fontserver.h"

class CFontInstance;
class CPageObject;
class CWarpShape;
class CPathObject;
class CRenderContext;

struct TextGlyph {
    WORD m_code = 0;
    LONG m_advance = 0;
    LONG m_x = 0;
    LONG m_y = 0;
};

// One run of characters in one style; a run without glyphs is a box.
struct CTextRun {
    WORD m_halo = 0;
    FontKey m_key;
    BOOL m_box = FALSE;
    BOOL m_greeked = FALSE;
    std::vector<TextGlyph> m_glyphs;
    RECT m_bounds{};
};

// The envelope of warped text: its shape and the frame record's warp record number.
struct TextWarp {
    CWarpShape* m_shape = nullptr;
    LONG m_record = 0;
};

struct CTextDrawList {
    std::list<std::unique_ptr<CTextRun>> m_runs;
    TextWarp m_warp;  // set by the text frame of warped text
    std::shared_ptr<CWarpShape> m_warpShape;  // the shape m_warp names, when the list keeps it
    int m_pass = -1;
    int m_run = -1;
    LONG m_glyph = -1;
    BOOL m_interrupted = FALSE;
};

// The drawing passes, in order.
constexpr LONG kTextPasses[9] = {1, 2, 3, 4, 5, 6, 7, 1000, 1001};
// Whether a pass draws the run.
BOOL PassApplies(LONG pass, const CTextRun& run);

// Draws one character at (x, y) in document units with the pass as effect.
void DrawCharacter(CRenderContext* context, WORD code, const CTextRun& run, CFontInstance* instance, LONG x, LONG y,
                   LONG effect, CPageObject* object, const TextWarp& warp = TextWarp());
// Fills a document rectangle in the object's geometry with the RGB colour.
void DrawTextRectangle(CRenderContext* context, const RECT& rect, COLORREF color, CPageObject* object, BOOL hooks,
                       const TextWarp& warp = TextWarp());
// The character's outline in 16.16 device units relative to its origin (y down); the box
// (left, top, right, bottom) in whole pixels as 16.16 when asked.
BOOL GetCharacterOutlinePath(CRenderContext* context, WORD code, const FontKey& key, LONG* box, CPathObject* path);

// The effective rotation of an object in 16.16 degrees (negated when mirrored one way).
LONG EffectiveRotation(const CPageObject* object);
