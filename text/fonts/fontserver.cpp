/*
 * Turns text styles into font measurements. A style's face record leads to an index in the font
 * list, the index and the style's size and effects form a key, and the key finds or builds a font
 * instance in the shared bitmap cache. Instances hold font-wide metrics and character advances in
 * 1/1800 inch, measured by the rasteriser at a resolution that is lowered for very large sizes and
 * scaled back afterwards. The cache made by InitializeFonts and a rasteriser must exist first, and
 * a cache flush ends the instances handed out before it. Ink brushes and the document's default
 * style are supplied here too.
 */
#include "text/fonts/fontserver.h"

#include <cstring>
#include <new>

#include "pageobjects/patternbrush.h"
#include "pageobjects/rendercontext.h"
#include "pageobjects/shapeobject.h"
#include "platform/gdi/wingdi.h"
#include "platform/kernel/profile.h"
#include "storage/color.h"

#include "platform/base/byteorder.h"
#include "platform/base/cp1252.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "storage/facerecord.h"
#include "storage/fixed.h"
#include "text/fonts/bitmapcache.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/truetypeengine.h"
#include "text/model/stylerecord.h"
#include "text/model/textstyle.h"

CTextServer* GetTextServer(CDocumentDatabase* database) { return database ? database->GetFontServer() : nullptr; }

// Both defaults hold only until InitializeFonts replaces them with the profile's values.
std::string g_defaultFaceName = "Tiempo";
WORD g_defaultPointSize = 36;

namespace {

// 1.0 in 16.16 fixed point, the form of sizes, width ratios and spacing here.
constexpr LONG kOne = 0x10000;
// The resource string that names a document's default style.
constexpr UINT kDefaultStyleNameString = 22449;

}  // namespace

GlyphRequest MakeGlyphRequest(const FontKey& key, int16_t xDpi, int16_t yDpi, LONG rotation)
{
    GlyphRequest r;
    r.m_face = key.m_face;
    r.m_fillKind = key.m_fill.m_kind;
    r.m_fillColor = key.m_fill.m_color;
    r.m_outlineKind = key.m_outline.m_kind;
    r.m_outlineRelative = key.m_outline.m_relative;
    r.m_outlineWidth = key.m_outline.m_width;
    r.m_outlineStyle = key.m_outline.m_style;
    r.m_outlineColor = key.m_outline.m_color;
    r.m_shadowKind = key.m_shadow.m_kind;
    r.m_shadowRelative = key.m_shadow.m_relative;
    r.m_shadowX = key.m_shadow.m_xOffset;
    r.m_shadowY = key.m_shadow.m_yOffset;
    r.m_shadowStyle = key.m_shadow.m_style;
    r.m_shadowColor = key.m_shadow.m_color;
    r.m_size = key.m_size;
    r.m_widthRatio = key.m_widthRatio;
    r.m_rotation = rotation;
    r.m_xDpi = xDpi;
    r.m_yDpi = yDpi;
    return r;
}

// Writes the fields one after another in little-endian order, 48 bytes in all, so that two keys
// can be compared with memcmp without structure padding getting in the way. A field added to the
// key has to be added here and to kPackedSize, or keys that differ in it count as equal.
void FontKey::Pack(BYTE* out) const
{
    BYTE* p = out;
    auto w16 = [&p](int16_t v) { PutLE16(p, WORD(v)), p += 2; };
    auto w32 = [&p](LONG v) { PutLE32(p, DWORD(v)), p += 4; };
    w16(m_face), w32(m_size), w32(m_widthRatio);
    w16(m_fill.m_kind), w32(m_fill.m_color);
    w16(m_outline.m_kind), w16(m_outline.m_relative), w32(m_outline.m_width), w16(m_outline.m_style),
        w32(m_outline.m_color);
    w16(m_shadow.m_kind), w16(m_shadow.m_relative), w32(m_shadow.m_xOffset), w32(m_shadow.m_yOffset),
        w16(m_shadow.m_style), w32(m_shadow.m_color);
}

// Halves each resolution until points times dpi falls below 0x240000, which is 72 * 32768, so the
// size in pixels stays under 32768. At 2000 points, ratio 1 and 1800 dpi the product is 3,600,000;
// one halving gives 900 dpi, 1,800,000 and a shift of 1. The shifts add up in the object, so each
// request takes its own.
void SizeReduction::Reduce(GlyphRequest* r)
{
    // Size and width ratio are rounded up to whole numbers, so the product errs on the large side;
    // a ratio below 1 counts as 1.
    const int64_t sx = (int64_t(r->m_size) + 0xFFFF) >> 16;
    const int64_t w = std::max<int64_t>((int64_t(r->m_widthRatio) + 0xFFFF) >> 16, 1);
    int64_t product = sx * w * r->m_xDpi;
    while (product >= 0x240000 && r->m_xDpi > 1) {
        r->m_xDpi = int16_t(r->m_xDpi / 2);
        ++xShift;
        product /= 2;
    }
    // The width ratio stretches only horizontally, so y is judged by the size alone and may end
    // with a different shift from x.
    product = sx * r->m_yDpi;
    while (product >= 0x240000 && r->m_yDpi > 1) {
        r->m_yDpi = int16_t(r->m_yDpi / 2);
        ++yShift;
        product /= 2;
    }
}

// Undoes Reduce on measured values and on the request's resolutions. The caller sorts the values
// into x and y lists because the two shifts can differ; an empty list may be null.
void SizeReduction::Restore(GlyphRequest* r, LONG* xValues[], int xCount, LONG* yValues[], int yCount) const
{
    // The shift is done unsigned because values such as the box's top can be negative.
    for (int i = 0; i < xCount; ++i)
        *xValues[i] = LONG(uint32_t(*xValues[i]) << xShift);
    for (int i = 0; i < yCount; ++i)
        *yValues[i] = LONG(uint32_t(*yValues[i]) << yShift);
    r->m_xDpi = int16_t(r->m_xDpi << xShift);
    r->m_yDpi = int16_t(r->m_yDpi << yShift);
}

// Depends on m_textFont, which stays 0 until the family's facts are read, so those must be filled
// in before codes are mapped.
WORD MapCharacterToGlyphCode(WORD code, const CFontFamily* family)
{
    if (family && family->m_textFont) {
        // Code page 1252's 128..159 as Unicode, the euro and Z with caron among them (the
        // five codes it leaves undefined stay as they are).
        if (code >= 128 && code <= 159)
            return static_cast<WORD>(Cp1252ToUnicode(static_cast<BYTE>(code)));
        return code;
    }
    // Symbol fonts keep their glyphs from 0xF000 upwards. The 16-bit subtraction wraps round to
    // get there: 0x0041 - 0x1000 gives 0xF041. A null family takes this path as well.
    if (code >= 0x8000)
        return 0;
    return WORD(code - 0x1000);
}

// Returns 0 for a font that is not a text font, and -1 both for a text font and when the facts
// cannot be had. Bit 0 of faceFlags is bold and bit 1 italic. The facts are kept per family, so
// whichever face is asked first supplies them for all four.
int GetFaceSampleIndex(int fontIndex, int faceFlags)
{
    CFontFamily* family = g_fontList.GetAt(fontIndex);
    if (!family || !g_trueTypeEngine)
        return -1;
    if (!family->m_factsKnown) {
        CFontInfo info;
        if (g_trueTypeEngine->GetFontInfo(MakeFaceWord(fontIndex, faceFlags & 1, faceFlags & 2), &info) != 0)
            return -1;
        family->m_factsKnown = 1;
        family->m_smallestSize = info.m_smallestSize;
        family->m_textFont = info.m_textFont;
    }
    return family->m_textFont ? -1 : 0;
}

namespace {
// Counts the flushes of the font caches, which end every font instance a server kept.
unsigned g_fontFlushes = 0;
}  // namespace

void FlushFontCaches()
{
    // The cache object survives a flush at the same address, so only this count tells a server
    // that its remembered instance pointer is dead.
    ++g_fontFlushes;
    if (g_bitmapCache)
        g_bitmapCache->RemoveAll();
    if (g_trueTypeEngine)
        g_trueTypeEngine->FlushFontData();
}

CFontServer::~CFontServer()
{
    if (m_brush != HBRUSH())
        DeleteObject(m_brush);
}

// When keep comes back TRUE the brush belongs to the server and must not be deleted by the caller;
// it lasts until another colour is asked for on a palette device or the server ends. When it is
// FALSE the caller owns the brush.
HBRUSH CFontServer::InkBrush(CRenderContext* context, DWORD color, BOOL* keep)
{
    *keep = FALSE;
    const COLORREF rgb = ColorToRgb(color);
    if (context->m_rasterType == RASTER_PALETTE) {
        if (m_brush == HBRUSH() || m_brushColor != color) {
            if (m_brush != HBRUSH())
                DeleteObject(m_brush);
            m_brush = HBRUSH();
            // The header and colour table are the same for every colour, so they are built once
            // and later calls replace only the pixels.
            if (m_brushDib.empty()) {
                m_brushDib.assign(PATTERN_DIB_SIZE, 0);
                BITMAPINFOHEADER header;
                header.biSize = 40, header.biWidth = 8, header.biHeight = 8, header.biPlanes = 1, header.biBitCount = 8;
                std::memcpy(m_brushDib.data(), &header, 40);
                for (int i = 0; i < 256; ++i)
                    PutLE16(m_brushDib.data() + 40 + 2 * i, WORD(i));
            }
            BuildDitheredBrushPattern(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb),
                                      m_brushDib.data() + PATTERN_PIXELS_OFFSET);
            // With DIB_PAL_COLORS the colour table holds 16-bit palette indexes instead of
            // colours. Entry i holds i, so each pixel byte is directly an index into the device
            // context's palette.
            m_brush = CreateDIBPatternBrushPt(m_brushDib.data(), DIB_PAL_COLORS);
            m_brushColor = color;
        }
        // If the pattern brush could not be made, the solid brush below serves instead, and the
        // next call tries again because m_brush is still null.
        if (m_brush != HBRUSH()) {
            *keep = TRUE;
            return m_brush;
        }
    }
    return CreateSolidBrush(rgb);
}

// Returns 1 when the fonts can be used. On 0 no bitmap cache is left. No separator is put between
// the directory and the file names, so programDirectory must end with one.
int InitializeFonts(const char* profile, const char* programDirectory)
{
    const DWORD kilobytes = GetPrivateProfileInt("Fonts", "CacheKSize", 512, profile);
    char face[LF_FACESIZE] = {};
    GetPrivateProfileString("Fonts", "DefaultFace", "Tiempo", face, sizeof face, profile);
    g_defaultFaceName = face;
    g_defaultPointSize = WORD(GetPrivateProfileInt("Fonts", "DefaultSize", 36, profile));
    delete g_bitmapCache;
    g_bitmapCache = new (std::nothrow) CBitmapCache(kilobytes * 1024, 64000);
    if (!g_bitmapCache)
        return 0;
    const std::string directory = programDirectory ? programDirectory : "";
    const std::string settings = directory + "ORV.INI";
    char preview[261] = {};
    GetPrivateProfileString("Configuration", "FontPreviewFile", "ORFONTS.FPV", preview, sizeof preview,
                            settings.c_str());
    g_fontList.SetProgramDirectory(directory.c_str());
    // A path starting with a slash is taken as it stands, any other is relative to the program
    // directory. The joined temporary string lives until the call has returned.
    g_fontList.SetPreviewFile(preview[0] == '/' ? preview : (directory + preview).c_str());
    if (!g_fontList.Open(g_defaultFaceName.c_str())) {
        ShutdownFonts();
        return 0;
    }
    return 1;
}

void ShutdownFonts()
{
    delete g_bitmapCache;
    g_bitmapCache = nullptr;
    g_fontList.Clear();
}

// List indexes hold only for this run's font list, so a document refers to a family by a record
// made from its name. Returns 0 when there is no such family, no database or the record cannot be
// added.
LONG CFontServer::GetDocumentFontId(int fontIndex)
{
    CFontFamily* family = g_fontList.GetAt(fontIndex);
    if (!m_database || fontIndex < 0 || !family)
        return 0;
    ERRORCODE error = 0;
    const LONG number = m_database->AddFontFaceRef(family->m_name.c_str(), 1, &error);
    return error == 0 ? number : 0;
}

// Returns -1 when the record cannot be locked or is not a face record. While measuring, the last
// face asked for is remembered, which spares locking its record for every character.
int CFontServer::GetFontIndex(LONG documentFontId)
{
    if (!m_database || documentFontId <= 0)
        return -1;
    if (m_measuring > 0 && documentFontId == m_memoFace)
        return m_memoIndex;
    ERRORCODE error = 0;
    CDatabaseRecord* record = m_database->LockRecord(documentFontId, &error, 3, FALSE);
    auto* face = dynamic_cast<CFaceRecord*>(record);
    if (!face) {
        if (record)
            ReleaseRecord(record);
        return -1;
    }
    int index = face->m_fontIndex;
    BOOL changed = FALSE;
    // -1 in the record means not looked up yet. The name search may fall back to another family,
    // and its result is stored in the record, so the search is done once unless it finds nothing.
    if (index == -1) {
        index = g_fontList.FindFontByName(face->GetSharedName(), TRUE);
        face->m_fontIndex = int16_t(index);
        changed = TRUE;
    }
    ReleaseRecord(record, changed);
    if (m_measuring > 0) {
        m_memoFace = documentFontId;
        m_memoIndex = index;
    }
    return index;
}

BOOL CFontServer::GetFontKey(const CTextStyle& style, FontKey* key)
{
    const int index = GetFontIndex(style.GetFace());
    if (index < 0)
        return FALSE;
    key->m_face = MakeFaceWord(index, style.m_bold, style.m_italic);
    key->m_size = style.m_size;
    key->m_widthRatio = style.m_widthRatio;
    key->m_fill = style.m_fill;
    key->m_outline = style.m_outline;
    key->m_shadow = style.m_shadow;
    return TRUE;
}

CFontInstance::CFontInstance(const FontKey& key) : m_key(key) {}

CFontInstance::~CFontInstance() = default;

BOOL CAdvanceKey::Equals(const CHashKey& other) const
{
    auto* o = dynamic_cast<const CAdvanceKey*>(&other);
    return o && o->m_code == m_code;
}

// The database's address is written as 64 bits whatever the pointer size, which keeps the key at
// 36 bytes.
void GlyphContextKey::Pack(BYTE* out) const
{
    BYTE* p = out;
    auto w16 = [&p](int16_t v) { PutLE16(p, WORD(v)), p += 2; };
    auto w32 = [&p](LONG v) { PutLE32(p, DWORD(v)), p += 4; };
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_database));
    w16(m_xDpi), w16(m_yDpi), w32(m_rotation);
    w32(LONG(DWORD(address))), w32(LONG(DWORD(address >> 32)));
    w32(m_warpRecord), w32(m_width), w32(m_height), w32(m_dx), w32(m_dy);
}

// Finds the glyph table for one resolution, rotation, database and warp, or makes an empty one.
// The table belongs to this instance and goes with it; null means there was no memory or the
// context could not be added.
CGlyphTable* CFontInstance::GetGlyphTable(const GlyphContextKey& key)
{
    CGlyphContextHash probe(key);
    if (auto* found = static_cast<CGlyphContext*>(m_contexts.Find(&probe)))
        return &found->m_glyphs;
    auto* context = new (std::nothrow) CGlyphContext(key, g_bitmapCache);
    if (!context)
        return nullptr;
    if (!m_contexts.Add(context)) {
        delete context;
        return nullptr;
    }
    return &context->m_glyphs;
}

CFontInstance* CFontServer::GetFontInstance(const CTextStyle& style)
{
    FontKey key;
    if (!GetFontKey(style, &key))
        return nullptr;
    if (m_measuring == 0)
        return GetFontInstance(key);
    BYTE packed[FontKey::kPackedSize];
    key.Pack(packed);
    // The remembered pointer is not owned, so it is used only if the cache is the same one, no
    // flush has happened since and the packed keys match.
    if (m_memoInstance && m_memoCache == g_bitmapCache && m_memoFlushes == g_fontFlushes &&
        std::memcmp(packed, m_memoKey, sizeof packed) == 0)
        return m_memoInstance;
    CFontInstance* instance = GetFontInstance(key);
    if (instance) {
        std::memcpy(m_memoKey, packed, sizeof packed);
        m_memoInstance = instance;
        m_memoCache = g_bitmapCache;
        m_memoFlushes = g_fontFlushes;
    }
    return instance;
}

// Measuring can be nested; only the outermost end drops what was remembered, and a surplus call
// does nothing.
void CFontServer::EndMeasuring()
{
    if (m_measuring > 0 && --m_measuring == 0) {
        m_memoFace = 0;
        m_memoIndex = -1;
        m_memoInstance = nullptr;
    }
}

CFontInstance* CFontServer::GetFontInstance(const FontKey& key)
{
    if (!g_bitmapCache || !g_trueTypeEngine)
        return nullptr;
    CFontKeyHash probe(key);
    if (auto* found = dynamic_cast<CFontInstance*>(g_bitmapCache->Find(&probe)))
        return found;
    CFontFamily* family = g_fontList.GetAt(FaceWordIndex(key.m_face));
    if (!family)
        return nullptr;
    // Failing to read the facts does not stop the instance from being made. The family is then
    // treated as a symbol font until a later attempt succeeds.
    if (!family->m_factsKnown) {
        CFontInfo info;
        if (g_trueTypeEngine->GetFontInfo(key.m_face, &info) == 0) {
            family->m_factsKnown = 1;
            family->m_smallestSize = info.m_smallestSize;
            family->m_textFont = info.m_textFont;
        }
    }
    // At 72 dpi one pixel is one point, and the factor 25 below turns points into 1/1800 inch,
    // since 72 * 25 = 1800.
    GlyphRequest request = MakeGlyphRequest(key, 72, 72, 0);
    SizeReduction reduction;
    reduction.Reduce(&request);
    if (g_trueTypeEngine->SetTransformation(&request) != 0)
        return nullptr;
    LONG* xs[] = {&request.m_fontAdvance, &request.m_fontBox[0], &request.m_fontBox[2]};
    LONG* ys[] = {&request.m_fontBox[1], &request.m_fontBox[3], &request.m_underlinePosition,
                  &request.m_underlineThickness};
    reduction.Restore(&request, xs, 3, ys, 4);
    auto instance = std::make_unique<CFontInstance>(key);
    LONG* m = instance->m_metrics;
    m[CFontInstance::Advance] = request.m_fontAdvance * 25;
    m[CFontInstance::UnderlinePosition] = request.m_underlinePosition * 25;
    m[CFontInstance::UnderlineThickness] = request.m_underlineThickness * 25;
    // The box is widened by one pixel on each side before scaling: a top of -10 becomes -11 * 25 =
    // -275, which ComputeMetrics turns into an ascent of 275.
    m[CFontInstance::BoxLeft] = (request.m_fontBox[0] - 1) * 25;
    m[CFontInstance::BoxTop] = (request.m_fontBox[1] - 1) * 25;
    m[CFontInstance::BoxRight] = (request.m_fontBox[2] + 1) * 25;
    m[CFontInstance::BoxBottom] = (request.m_fontBox[3] + 1) * 25;
    // The instance is freed here if the cache refuses it; once added it is the cache's, and
    // callers only borrow it.
    if (!g_bitmapCache->Add(instance.get()))
        return nullptr;
    return instance.release();
}

// Without an instance the style keeps the metrics it had. Y grows downwards from the baseline, so
// the box's top is negated to give a positive ascent.
void CFontServer::ComputeMetrics(CTextStyle* style)
{
    CFontInstance* instance = style ? GetFontInstance(*style) : nullptr;
    if (!instance)
        return;
    const LONG* m = instance->m_metrics;
    style->m_metrics[CTextStyle::Ascent] = -m[CFontInstance::BoxTop];
    style->m_metrics[CTextStyle::Descent] = m[CFontInstance::BoxBottom];
    style->m_metrics[CTextStyle::LeftOverhang] = m[CFontInstance::BoxLeft];
    style->m_metrics[CTextStyle::RightOverhang] = m[CFontInstance::BoxRight];
    style->m_metrics[CTextStyle::UnderlinePosition] = m[CFontInstance::UnderlinePosition];
    style->m_metrics[CTextStyle::UnderlineThickness] = m[CFontInstance::UnderlineThickness];
}

// Advances are kept in the instance under the mapped code, without the style's letter spacing, so
// styles that differ only in spacing share them.
LONG CFontServer::BaseAdvance(CFontInstance* instance, WORD code)
{
    const FontKey& key = instance->m_key.m_key;
    const WORD mapped = MapCharacterToGlyphCode(code, g_fontList.GetAt(FaceWordIndex(key.m_face)));
    CAdvanceKey probe(mapped);
    if (auto* known = static_cast<CAdvanceEntry*>(instance->m_advances.Find(&probe)))
        return known->m_advance;
    // Measuring at 1800 dpi gives the advance directly in 1/1800 inch, more finely than scaling a
    // 72 dpi value would.
    GlyphRequest request = MakeGlyphRequest(key, 1800, 1800, 0);
    SizeReduction reduction;
    reduction.Reduce(&request);
    // The font-wide advance stands in when the rasteriser cannot measure the character, and it is
    // then kept like a measured one.
    LONG advance = instance->m_metrics[CFontInstance::Advance];
    if (g_trueTypeEngine->GetAdvanceWidth(mapped, &request) == 0) {
        LONG* xs[] = {&request.m_advance};
        reduction.Restore(&request, xs, 1, nullptr, 0);
        advance = request.m_advance;
    }
    // An advance that cannot be kept is measured again next time.
    if (auto* entry = new (std::nothrow) CAdvanceEntry(mapped, advance); entry && !instance->m_advances.Add(entry))
        delete entry;
    return advance;
}

LONG CFontServer::GetCharacterAdvance(const CTextStyle* style, WORD code)
{
    if (!style)
        return 0;
    // Codes from 0xE000 stand for fields and are as wide as the text they expand to; a field
    // without text has width 0.
    if (code >= 0xE000) {
        const WORD* text = m_fields ? m_fields->GetCodeText(code) : nullptr;
        LONG sum = 0;
        // Field texts never hold fields themselves.
        for (; text && *text; ++text)
            if (*text < 0xE000)
                sum += GetCharacterAdvance(style, *text);
        return sum;
    }
    CFontInstance* instance = GetFontInstance(*style);
    if (!instance)
        return 0;
    LONG advance = BaseAdvance(instance, code);
    const LONG s = style->m_spacing;
    // Spacing 0 and 1.0 both mean no change. Otherwise three quarters of the difference from 1.0,
    // times the size, is added: spacing 2.0 at 12 points gives 0.75 * 12 = 9 points, 9 / 72 =
    // 0.125 inch and 225 units. Spacing below 1.0 gives a negative amount and narrows the
    // character.
    if (s != 0 && s != kOne) {
        LONG extra = FixedMul(s - kOne, 0xC000);
        extra = MulDiv64(FixedMul(extra, style->m_size), 1, 72);
        if (style->m_widthRatio != kOne)
            extra = FixedMul(extra, style->m_widthRatio);
        advance += FixedMul(extra, 1800);
    }
    return advance;
}

// Looks through the styles listed in the directory, record 2, for one of kind 2 with flag bit 2,
// and creates one if there is none. The number is remembered; 0 is returned on failure and the
// next call tries again. The caller must have checked m_database.
LONG CFontServer::FindDefaultStyleRecord()
{
    if (m_defaultStyle)
        return m_defaultStyle;
    ERRORCODE error = 0;
    CDatabaseRecord* record = m_database->LockRecord(2, &error, -1, FALSE);
    if (auto* directory = dynamic_cast<CDocumentDirectory*>(record)) {
        const LONG count = directory->GetStyleCount();
        for (LONG i = 0; i < count && !m_defaultStyle; ++i) {
            const LONG number = directory->GetStyleEntry(i);
            CDatabaseRecord* entry = m_database->LockRecord(number, &error, CStyleRecordBase::kType, FALSE);
            if (auto* style = dynamic_cast<CStyleRecord*>(entry); style && style->m_kind == 2 && (style->m_flags & 2))
                m_defaultStyle = number;
            if (entry)
                ReleaseRecord(entry);
        }
    }
    if (record)
        ReleaseRecord(record);
    if (m_defaultStyle)
        return m_defaultStyle;
    CTextStyle made(m_database, 0);
    const LONG face = m_database->AddFontFaceRef(g_defaultFaceName.c_str(), 0, &error);
    made.SetFont(face);
    if (face > 0)
        m_database->ReleaseFontFace(face, 0);
    made.m_alignment = 0;
    made.m_spacingMode = 0;
    made.m_lineSpacing = kOne;
    // The server's own default size wins when it is not 0. The shift makes it 16.16: 36 points
    // become 0x240000.
    made.m_size = made.m_nominalSize = LONG(m_defaultSize ? m_defaultSize : g_defaultPointSize) << 16;
    made.m_widthRatio = kOne;
    made.m_color = LONG(0xFF000000);
    made.m_oldFill = made.m_oldOutline = made.m_oldShadow = 0;
    made.m_effects = 1;
    made.m_halo = 0;
    made.m_fill = FillStyle{1, LONG(0xFF000000)};
    made.m_outline = OutlineStyle{0, 0, 0, 0, -2};
    made.m_shadow = ShadowStyle{0, 0, 0, 0, 0, -2};
    // Needs the face, size and effects set above, and must come before the style is handed to the
    // database, so that the record is made with its metrics.
    ComputeMetrics(&made);
    // The name is a resource string of the resource library; the string cache's own text
    // stands in when it cannot be had.
    char name[64];
    LoadObjectString(kDefaultStyleNameString, name, sizeof name);
    if (!name[0])
        std::strcpy(name, "Error: String not found.");
    const LONG number = m_database->AddStyleRecordRef(name, 2, &made);
    CDatabaseRecord* created = number > 0 ? m_database->LockRecord(number, &error, CStyleRecordBase::kType, FALSE) : nullptr;
    if (auto* style = dynamic_cast<CStyleRecord*>(created)) {
        // Sets the flag bit that the search above looks for, so that later searches find this
        // record instead of creating another. The record is released as changed for the same
        // reason.
        style->m_flags |= 3;
        m_defaultStyle = number;
    }
    if (created)
        ReleaseRecord(created, TRUE);
    return m_defaultStyle;
}

// Leaves the style as it was when there is no database or no default record can be found or made.
void CFontServer::GetDefaultStyle(CTextStyle* style)
{
    if (!m_database || !style)
        return;
    const LONG number = FindDefaultStyleRecord();
    ERRORCODE error = 0;
    CDatabaseRecord* record = number ? m_database->LockRecord(number, &error, CStyleRecordBase::kType, FALSE) : nullptr;
    // The value belongs to the record, so it is assigned before the lock is released.
    if (auto* named = dynamic_cast<CStyleRecordBase*>(record))
        style->Assign(*named->GetStyleValue());
    if (record)
        ReleaseRecord(record);
}
