// The glyph rasteriser: fonts by font-list face word, their facts and metrics, advances,
// outlines and banded monochrome glyph masks, over the scaler library "ORVTT.DLL".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/windef.h"
#include "platform/gdi/font.h"
#include "platform/outside/scaler/scaler.h"
#include "storage/errorcode.h"

class CStorageFile;
class CPathObject;

// The binding of the scaler library's twelve calls and its eight memory areas.
class CScalerLibrary {
public:
    CScalerLibrary() = default;
    ~CScalerLibrary() { Unload(); }
    CScalerLibrary(const CScalerLibrary&) = delete;
    CScalerLibrary& operator=(const CScalerLibrary&) = delete;

    // 1 when the library in the directory (ending in a separator) and all its calls were found.
    int Load(const char* programDirectory);
    void Unload();
    BOOL IsLoaded() const { return m_module != HINSTANCE(); }

    int16_t OpenFonts(ScalerInput* in, ScalerOutput* out);
    int16_t Initialize(ScalerInput* in, ScalerOutput* out) { return Call(kInitialize, in, out); }
    int16_t NewSfnt(ScalerInput* in, ScalerOutput* out);
    int16_t NewTransformation(ScalerInput* in, ScalerOutput* out) { return Call(kNewTransformation, in, out); }
    int16_t GetAdvanceWidth(ScalerInput* in, ScalerOutput* out) { return Call(kGetAdvanceWidth, in, out); }
    int16_t NewGlyph(ScalerInput* in, ScalerOutput* out) { return Call(kNewGlyph, in, out); }
    int16_t ContourGridFit(ScalerInput* in, ScalerOutput* out) { return Call(kContourGridFit, in, out); }
    int16_t ContourNoGridFit(ScalerInput* in, ScalerOutput* out) { return Call(kContourNoGridFit, in, out); }
    int16_t NewOutline(ScalerInput* in, ScalerOutput* out) { return Call(kNewOutline, in, out); }
    int16_t FindBitmapSize(ScalerInput* in, ScalerOutput* out) { return Call(kFindBitmapSize, in, out); }
    int16_t ContourScan(ScalerInput* in, ScalerOutput* out, int rows);
    int16_t CloseFonts(ScalerInput* in, ScalerOutput* out);
    void FreeAreas(ScalerInput* in);

    // The program's error code of a scaler status.
    static ERRORCODE ErrorOf(int16_t status);

private:
    enum { kOpenFonts, kInitialize, kNewSfnt, kNewTransformation, kGetAdvanceWidth, kNewGlyph, kContourGridFit,
           kContourNoGridFit, kNewOutline, kFindBitmapSize, kContourScan, kCloseFonts, kCalls };
    int16_t Call(int which, ScalerInput* in, ScalerOutput* out);
    static void Allocate(ScalerInput* in, int area, uint32_t size);

    HINSTANCE m_module{};
    ScalerCall m_calls[kCalls] = {};
};

// What GetFontInfo gives: whether the font is a text font (its first character code is
// below 0xF000) and its smallest readable size in pixels.
struct CFontInfo {
    int16_t m_textFont = 0;
    int16_t m_smallestSize = 0;
    int16_t m_firstChar = 0;
    int16_t m_unitsPerEm = 0;
    int16_t m_ascender = 0;  // hhea, font units
    int16_t m_descender = 0;
    int16_t m_underlinePosition = 0;
    int16_t m_underlineThickness = 0;
};

// One glyph request: the font key's values at a device resolution.
struct GlyphRequest {
    int16_t m_face = 0;
    int16_t m_fillKind = -1;
    LONG m_fillColor = -2;
    int16_t m_outlineKind = 0;
    int16_t m_outlineRelative = 0;
    LONG m_outlineWidth = 0;
    int16_t m_outlineStyle = 0;
    LONG m_outlineColor = -2;
    int16_t m_shadowKind = 0;
    int16_t m_shadowRelative = 0;
    LONG m_shadowX = 0;
    LONG m_shadowY = 0;
    int16_t m_shadowStyle = 0;
    LONG m_shadowColor = -2;
    LONG m_size = 0;  // 16.16 points
    LONG m_scale = 0x10000;
    LONG m_widthRatio = 0x10000;
    LONG m_slant = 0;
    LONG m_rotation = 0;  // 16.16 degrees
    int16_t m_xDpi = 72;
    int16_t m_yDpi = 72;
    // Answers (whole pixels): the font-wide advance and box (y down), then a glyph's box
    // (y down) and advance, the underline position and thickness.
    LONG m_fontAdvance = 0;
    LONG m_fontBox[4] = {};
    LONG m_glyphBox[4] = {};
    LONG m_advance = 0;
    LONG m_underlinePosition = 0;
    LONG m_underlineThickness = 0;
};

// Contours of one glyph: from the scaler (not owned) or made from a path (owned).
class COutlineSink {
public:
    COutlineSink() = default;
    COutlineSink(const COutlineSink&) = delete;
    COutlineSink& operator=(const COutlineSink&) = delete;

    // Appends the contours to the path (16.16, y turned down, offsets added). 0 when empty.
    int EmitPath(CPathObject* path, LONG xOffset, LONG yOffset) const;
    // Contours of the path (offsets added, y turned up, 26.6).
    void SetFromPath(const CPathObject& path, LONG xOffset, LONG yOffset);
    void Refer(const ScalerOutput& out);

    int16_t m_count = 0;
    const int16_t* m_starts = nullptr;
    const int16_t* m_ends = nullptr;
    const int32_t* m_x = nullptr;
    const int32_t* m_y = nullptr;
    const uint8_t* m_onCurve = nullptr;
    int16_t m_warped = 0;
    int32_t m_warpValues[7] = {};

private:
    std::vector<int16_t> m_ownStarts, m_ownEnds;
    std::vector<int32_t> m_ownX, m_ownY;
    std::vector<uint8_t> m_ownOn;
};

// The banded rendering of one glyph: 0 start, 2 sized or band done, 3 finished.
struct GlyphRenderState {
    int16_t m_state = 0;
    GlyphRequest* m_request = nullptr;
    WORD m_code = 0;
    LONG m_effect = 5;
    COutlineSink* m_sink = nullptr;
    int16_t m_firstRow = 0;
    int16_t m_rows = 0;  // rows of the next band; 0 = as many as the buffer holds
    BYTE* m_buffer = nullptr;
    WORD m_bufferSize = 0;
    WORD m_rowBytes = 0;
    int16_t m_bandFirst = 0;
    int16_t m_bandLast = 0;
    int16_t m_bounds[4] = {};  // left, top, right, bottom (inclusive, y down)
    DWORD m_bandBytes = 0;
};

// Opens the font of a face word (or -2, -3 for the symbol fonts): 1 with the file opened on
// the stream, 2 with the LOGFONT filled for an installed font, 0 when it cannot be had.
using FontSourceCallback = int (*)(int16_t face, LOGFONT* logFont, CStorageFile* stream);

class CTrueTypeEngine {
public:
    CTrueTypeEngine(FontSourceCallback source);
    virtual ~CTrueTypeEngine();
    CTrueTypeEngine(const CTrueTypeEngine&) = delete;
    CTrueTypeEngine& operator=(const CTrueTypeEngine&) = delete;

    virtual ERRORCODE Initialize();
    virtual void Close();
    // 2 with more rows to come, 1 when the glyph is finished, or a negative error.
    virtual int RenderGlyph(GlyphRenderState* state);
    virtual ERRORCODE GetFontInfo(int16_t face, CFontInfo* info);
    virtual ERRORCODE SetTransformation(GlyphRequest* request);
    virtual ERRORCODE GetAdvanceWidth(WORD code, GlyphRequest* request);
    virtual ERRORCODE GetGlyphOutline(WORD code, GlyphRequest* request, COutlineSink* sink);

    // Reads a font file as a face's first use would (its directory, the tables kept and its
    // facts) and drops it again: 0, or the error a face of the file would meet. The current
    // font is dropped.
    ERRORCODE CheckFontFile(const char* path);

    // Drops the current font and its cached tables.
    void FlushFontData();
    ERRORCODE GetLastError() const { return m_lastError; }
    // The character map in use (platform, encoding).
    WORD GetMapPlatform() const { return m_platform; }
    WORD GetMapEncoding() const { return m_encoding; }
    // How often a transformation was sent to the scaler.
    int GetTransformationsSent() const { return m_transformationsSent; }

    // Reads font bytes of the current font (lengths under 65536).
    ERRORCODE ReadFontData(DWORD offset, void* buffer, DWORD length);

    CScalerLibrary& Library() { return m_library; }

    // Macintosh Roman code of a character (1 when there is none).
    static WORD MacintoshCode(WORD code);

private:
    ERRORCODE SelectFont(int16_t face);
    // The scaler's opening of the font on the stream or the installed font.
    ERRORCODE OpenSfnt();
    ERRORCODE ReadFacts(CFontInfo* info);
    ERRORCODE SendTransformation(const GlyphRequest& request);
    ERRORCODE PrepareGlyph(GlyphRequest* request, WORD code, COutlineSink* sink, BOOL gridFit);
    // Whether the scaler still holds the glyph the last fitting preparation made for these.
    bool StillPrepared(const GlyphRequest& request, WORD code, const COutlineSink* sink) const;
    void CopyGlyphMetrics(GlyphRequest* request) const;
    void* ReadFragment(int32_t offset, int32_t length);
    ERRORCODE Fail(ERRORCODE error) { return m_lastError = error; }
    static void* ReadFragmentCallback(void* client, int32_t offset, int32_t length);
    static void ReleaseFragmentCallback(void* buffer);

    CScalerLibrary m_library;
    ScalerInput m_in;
    ScalerOutput m_out;
    ScalerFixed m_matrix[9] = {};
    HDC m_screen{};
    HFONT m_font{};
    HGDIOBJ m_oldFont{};
    int16_t m_underlinePosition = -1;
    int16_t m_underlineThickness = -1;
    FontSourceCallback m_source;
    std::unique_ptr<CStorageFile> m_stream;
    BOOL m_streamOpen = FALSE;
    int16_t m_current = -1;
    WORD m_platform = 0;
    WORD m_encoding = 0;
    ERRORCODE m_lastError = 0;
    BOOL m_haveSaved = FALSE;
    ScalerTransformation m_savedTransformation;
    ScalerFixed m_savedMatrix[9] = {};
    int m_transformationsSent = 0;
    // The last glyph prepared for rendering, while the scaler holds it.
    struct Prepared {
        bool valid = false;
        GlyphRequest request;
        WORD code = 0;
        const COutlineSink* sink = nullptr;
        int16_t contours = 0;
        const int32_t* x = nullptr;
    } m_prepared;
    BOOL m_initialized = FALSE;
    struct CachedTable {
        DWORD offset = 0;
        DWORD length = 0;
        std::vector<BYTE> bytes;
        bool read = false;
    } m_tables[3];
    // Bytes of the stream kept in a few blocks, the least recently used replaced: a glyph's
    // outline and its location are read afresh for every rendering, often next to the last.
    static constexpr DWORD kReadBlockSize = 4096;
    static constexpr size_t kReadBlocks = 16;
    struct ReadBlock {
        DWORD index = 0xFFFFFFFF;
        DWORD filled = 0;
        uint64_t used = 0;
        std::vector<BYTE> bytes;
    };
    std::vector<ReadBlock> m_readBlocks;
    uint64_t m_readClock = 0;
    const ReadBlock* StreamBlock(DWORD index);
};

// The one rasteriser of the program.
extern CTrueTypeEngine* g_trueTypeEngine;
// 1 when the global engine was made, bound and initialised; 0 when it exists or failed.
int CreateTrueTypeEngine(FontSourceCallback source, const char* programDirectory);
void DestroyTrueTypeEngine();
