// The text service of one document: default style, a style's metrics and character advances
// through font instances of the glyph rasteriser, kept in the global glyph bitmap cache.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/windef.h"
#include "storage/hashtable.h"
#include "storage/styles.h"
#include "text/fonts/bitmapcache.h"
#include "text/model/textserver.h"

class CDocumentDatabase;
class CMergeFieldSource;
class CPageObject;
class CRenderContext;
class CTextStyle;
struct CTextDrawList;
class CTrueTypeEngine;
struct GlyphRequest;

// Packed 48 bytes: face word, size, width ratio, fill, outline, shadow (little-endian).
struct FontKey {
    int16_t m_face = 0;
    LONG m_size = 0;
    LONG m_widthRatio = 0x10000;
    FillStyle m_fill;
    OutlineStyle m_outline;
    ShadowStyle m_shadow;

    static constexpr int kPackedSize = 48;
    void Pack(BYTE* out) const;
};

// A hash key over a key value with a packed form: hashed with HashBytes over those bytes, equal
// when all of them are.
template <typename Key>
class CPackedKeyHash : public CHashKey {
public:
    explicit CPackedKeyHash(const Key& key) : m_key(key) {}
    void ComputeHash() override
    {
        BYTE packed[Key::kPackedSize];
        m_key.Pack(packed);
        m_hash = HashBytes(packed, Key::kPackedSize);
    }
    BOOL Equals(const CHashKey& other) const override
    {
        auto* o = dynamic_cast<const CPackedKeyHash*>(&other);
        if (!o)
            return FALSE;
        BYTE a[Key::kPackedSize], b[Key::kPackedSize];
        m_key.Pack(a);
        o->m_key.Pack(b);
        return std::memcmp(a, b, sizeof a) == 0;
    }
    Key m_key;
};

using CFontKeyHash = CPackedKeyHash<FontKey>;

// The drawing context glyph bitmaps are rendered for: device resolution and rotation, and for
// warped text the document, the warp record, the object's size and the character's place in
// it (all 0 otherwise). Packed little-endian in this order, the document as a 64-bit address.
struct GlyphContextKey {
    int16_t m_xDpi = 0, m_yDpi = 0;
    LONG m_rotation = 0;
    const void* m_database = nullptr;
    LONG m_warpRecord = 0, m_width = 0, m_height = 0, m_dx = 0, m_dy = 0;

    static constexpr int kPackedSize = 36;
    void Pack(BYTE* out) const;
};

using CGlyphContextHash = CPackedKeyHash<GlyphContextKey>;

// One drawing context of a font instance, an entry of its context table: the glyph bitmaps
// drawn in that context, in a glyph table bound to the global cache.
class CGlyphContext : public CHashEntry {
public:
    CGlyphContext(const GlyphContextKey& key, CBitmapCache* cache) : m_key(key), m_glyphs(cache) {}
    CHashKey* GetKey() override { return &m_key; }

    CGlyphContextHash m_key;
    CGlyphTable m_glyphs;
};

// The advance of one character code in a font instance, an entry of its advance table; the
// code is its own hash.
class CAdvanceKey : public CHashKey {
public:
    explicit CAdvanceKey(WORD code) : m_code(code) {}
    void ComputeHash() override { m_hash = m_code; }
    BOOL Equals(const CHashKey& other) const override;
    WORD m_code;
};

class CAdvanceEntry : public CHashEntry {
public:
    CAdvanceEntry(WORD code, LONG advance) : m_key(code), m_advance(advance) {}
    CHashKey* GetKey() override { return &m_key; }

    CAdvanceKey m_key;
    LONG m_advance;  // document units
};

class CFontInstance : public CHashEntry {
public:
    static constexpr int kAdvanceBuckets = 127;
    static constexpr int kContextBuckets = 127;

    explicit CFontInstance(const FontKey& key);
    ~CFontInstance() override;
    CHashKey* GetKey() override { return &m_key; }
    // The glyph table of the drawing context, its context made on first need; none when the
    // context cannot be kept.
    CGlyphTable* GetGlyphTable(const GlyphContextKey& key);

    CFontKeyHash m_key;
    enum { Advance, UnderlinePosition, UnderlineThickness, BoxLeft, BoxTop, BoxRight, BoxBottom };
    LONG m_metrics[7] = {};  // document units
    CHashTable m_advances{kAdvanceBuckets};  // of CAdvanceEntry
    CHashTable m_contexts{kContextBuckets};  // of CGlyphContext
};

class CFontServer : public CTextServer {
public:
    CFontServer() = default;
    ~CFontServer() override;
    CFontServer(const CFontServer&) = delete;
    CFontServer& operator=(const CFontServer&) = delete;

    void GetDefaultStyle(CTextStyle* style) override;
    void ComputeMetrics(CTextStyle* style) override;
    LONG GetCharacterAdvance(const CTextStyle* style, WORD code) override;
    void BeginMeasuring() override { ++m_measuring; }
    void EndMeasuring() override;

    void SetDatabase(CDocumentDatabase* database) { m_database = database; }
    CDocumentDatabase* GetDatabase() const { return m_database; }
    // Where merge characters get the texts they show (the document's smart-field engine).
    void SetMergeFieldSource(CMergeFieldSource* source) { m_fields = source; }
    CMergeFieldSource* GetMergeFieldSource() const { return m_fields; }
    void SetDefaultSize(WORD points) { m_defaultSize = points; }

    // The document's face record of a font-list index (one use, kind 1), 0 when none.
    LONG GetDocumentFontId(int fontIndex);
    // The font-list index of a document face record, -1 when none.
    int GetFontIndex(LONG documentFontId);
    // The style's font key; FALSE when its face has no font-list index.
    BOOL GetFontKey(const CTextStyle& style, FontKey* key);
    // The font instance of the style, made and cached on first need; none when it cannot be had.
    CFontInstance* GetFontInstance(const CTextStyle& style);
    static CFontInstance* GetFontInstance(const FontKey& key);

    // Appends a run of the codes at (x, y) to the list; the count, or -1 without a font.
    // The x after the last glyph goes to *endX.
    LONG MeasureCharacters(CTextDrawList* list, const WORD* codes, LONG count, const CTextStyle* style, LONG x,
                           LONG y, CRenderContext* context, const RECT* bounds, LONG* endX);
    // Draws the list; 1 when it is done, 0 when interrupted (pass the same list again).
    int DrawRuns(CPageObject* object, CRenderContext* context, CTextDrawList* list);
    // Appends a box filled in the style's fill colour.
    void AddBoxRun(CTextDrawList* list, const CTextStyle* style, const RECT& rect);

    LONG GetDefaultStyleRecord() const { return m_defaultStyle; }

    // The brush of a colour for the glyph blits: on palette devices the server's dithered
    // pattern brush (kept; rebuilt when the colour changes), else a solid one to delete.
    HBRUSH InkBrush(CRenderContext* context, DWORD color, BOOL* keep);

private:
    LONG FindDefaultStyleRecord();
    LONG BaseAdvance(CFontInstance* instance, WORD code);

    CDocumentDatabase* m_database = nullptr;
    CMergeFieldSource* m_fields = nullptr;
    LONG m_defaultStyle = 0;
    WORD m_defaultSize = 0;
    std::vector<BYTE> m_brushDib;  // the 8 x 8 pattern, a packed DIB of palette indexes
    DWORD m_brushColor = 0;
    HBRUSH m_brush{};
    // While measuring: the last face looked up and the last style's font instance (instances
    // stay in the cache until its fonts are flushed; only glyph bitmaps make room).
    int m_measuring = 0;
    LONG m_memoFace = 0;
    int m_memoIndex = -1;
    BYTE m_memoKey[FontKey::kPackedSize] = {};
    CFontInstance* m_memoInstance = nullptr;
    const void* m_memoCache = nullptr;  // the cache and its flushes the instance was found in
    unsigned m_memoFlushes = 0;
};

// A rasteriser request of the key's values at a resolution and rotation (16.16 degrees).
GlyphRequest MakeGlyphRequest(const FontKey& key, int16_t xDpi, int16_t yDpi, LONG rotation);

// Shifts of a request's resolutions that keep size x ratio x dpi below 0x240000.
struct SizeReduction {
    int xShift = 0;
    int yShift = 0;
    void Reduce(GlyphRequest* request);
    void Restore(GlyphRequest* request, LONG* xValues[], int xCount, LONG* yValues[], int yCount) const;
};

// Maps a character to the code asked of the font: code page 1252's 130..159 to Unicode for
// text fonts, the symbol page 0xF000 for symbol fonts.
struct CFontFamily;
WORD MapCharacterToGlyphCode(WORD code, const CFontFamily* family);

// The sample of a face of the font list (face flags: 1 bold, 2 italic) that has no letters to
// show, a symbol font: 0, the first four characters of its symbol page from '!' on, which the
// face draws itself; -1 for a text face, a face whose font cannot be read, or no family. The
// font's facts are asked of the rasteriser when the font server does not know them yet.
int GetFaceSampleIndex(int fontIndex, int faceFlags);

// The configured default face and size ([Fonts] DefaultFace and DefaultSize).
extern std::string g_defaultFaceName;
extern WORD g_defaultPointSize;

// Empties every font instance and glyph bitmap and lets the rasteriser drop its font data.
void FlushFontCaches();

// Start-up of the fonts: reads [Fonts] CacheKSize (512), DefaultFace ("Tiempo") and
// DefaultSize (36) from the profile, makes the glyph bitmap cache of CacheKSize kilobytes
// (largest bitmap 64000 bytes), takes the preview font named by [Configuration]
// FontPreviewFile of "ORV.INI" in the program directory ("ORFONTS.FPV") and opens the font
// list. 1 on success; 0 when the cache cannot be made or the list has no default family
// (the cache is then freed again).
int InitializeFonts(const char* profile, const char* programDirectory);
// Frees the glyph bitmap cache and empties the font list.
void ShutdownFonts();
