// Font handles, the font selected into a context and the installed-font calls.
#include "platform/gdi/fontobject.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/dc_internal.h"
#include "platform/gdi/metafilerecorder.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"

namespace gdi {

// Keeps logical fonts behind handles and answers text calls about the font a context has selected.
// A query looks up the context, takes a copy of its LOGFONT, scales it to pixels, has
// RealizedFont::Realize find and size a face, and maps measurements back to logical units;
// recording contexts skip both mappings. Enumeration goes another way: it walks the installed
// families and describes faces at one fixed size, whatever the context's scale. The last part
// registers a GDI module at start-up, whose entry hands out the selected font's file path in
// memory blocks that outlive the call.
int FontObject::Describe(int size, void* out) const
{
    if (!out)
        return static_cast<int>(sizeof(LOGFONT));
    int n = std::clamp(size, 0, static_cast<int>(sizeof(LOGFONT)));
    std::memcpy(out, &logFont, static_cast<size_t>(n));
    return n;
}

FontObject* LookupFont(uint16_t handle) { return Lookup<FontObject>(handle, ObjKind::Font); }

LOGFONT SelectedLogFont(DeviceContext& dc)
{
    HFONT selected = dc.State().font;
    // A recording context tracks its selection in the recorder, so the handle in the context's own
    // state does not count there.
    if (MetaRecorder* rec = RecorderOf(dc))
        selected = rec->SelectedFont();
    // Returned by value, so RealizeSelectedFont can scale its copy while the font object keeps its
    // logical sizes.
    if (FontObject* font = LookupFont(selected.value))
        return font->logFont;
    if (FontObject* font = LookupFont(StockObject(SYSTEM_FONT).value))
        return font->logFont;
    return LOGFONT{};
}

std::shared_ptr<gdi::RealizedFont> RealizeSelectedFont(DeviceContext& dc)
{
    LOGFONT lf = SelectedLogFont(dc);
    if (!dc.Recorder()) {
        // Logical sizes to pixels, keeping the sign that tells em from cell height.
        auto scale = [](LONG device, int16_t logical) {
            // Zero asks for a default size, so it must stay zero and not be raised to one pixel
            // below.
            if (logical == 0)
                return int16_t(0);
            // A flipped axis can make the device distance negative, hence the abs. The floor of 1
            // keeps a tiny font from rounding to 0, which would turn it into a request for the
            // default size.
            LONG v = std::max<LONG>(1, std::abs(device));
            v = std::min<LONG>(v, 0x7FFF);
            // With a logical height of -12 at two pixels a unit, device is 24 and the result -24.
            // The cap above makes the cast fit.
            return static_cast<int16_t>(logical < 0 ? -v : v);
        };
        lf.lfHeight = scale(dc.ToDeviceDY(std::abs(lf.lfHeight)), lf.lfHeight);
        lf.lfWidth = scale(dc.ToDeviceDX(std::abs(lf.lfWidth)), lf.lfWidth);
    }
    return gdi::RealizedFont::Realize(lf);
}

}  // namespace gdi

using namespace gdi;

HFONT CreateFontIndirect(const LOGFONT* logFont)
{
    if (!logFont)
        return HFONT();
    auto font = std::make_unique<FontObject>();
    font->logFont = *logFont;
    // The caller's name may fill the array with no terminator; CreateFont also leaves the last
    // byte to this line.
    font->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
    return HFONT(ObjectTable::Instance().Add(std::move(font)));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                 BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
                 LPCSTR faceName)
{
    // The int parameters are cut to the 16 bits a LOGFONT holds: a height of 70000 would be stored
    // as 4464.
    LOGFONT lf;
    lf.lfHeight = static_cast<int16_t>(height);
    lf.lfWidth = static_cast<int16_t>(width);
    lf.lfEscapement = static_cast<int16_t>(escapement);
    lf.lfOrientation = static_cast<int16_t>(orientation);
    lf.lfWeight = static_cast<int16_t>(weight);
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    if (faceName)
        std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* metrics)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !metrics)
        return FALSE;
    auto font = RealizeSelectedFont(*dc);
    if (!font)
        return FALSE;
    // Work on a copy: Metrics() refers to the realised font's own values, which stay in pixels.
    TEXTMETRIC tm = font->Metrics();
    if (!dc->Recorder()) {
        // Back to logical units.
        auto dy = [&](int v) { return static_cast<int16_t>(std::abs(dc->ToLogical(0, v).y - dc->ToLogical(0, 0).y)); };
        auto dx = [&](int v) { return static_cast<int16_t>(std::abs(dc->ToLogical(v, 0).x - dc->ToLogical(0, 0).x)); };
        tm.tmHeight = dy(tm.tmHeight);
        tm.tmAscent = dy(tm.tmAscent);
        tm.tmDescent = dy(tm.tmDescent);
        tm.tmInternalLeading = dy(tm.tmInternalLeading);
        tm.tmExternalLeading = dy(tm.tmExternalLeading);
        tm.tmAveCharWidth = dx(tm.tmAveCharWidth);
        tm.tmMaxCharWidth = dx(tm.tmMaxCharWidth);
    }
    *metrics = tm;
    return TRUE;
}

int GetTextFace(HDC hdc, int count, LPSTR faceName)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !faceName || count <= 0)
        return 0;
    LOGFONT lf = SelectedLogFont(*dc);
    // Reports the name the font was created with, even if another family was substituted for it.
    // Only a font without a name needs realising, to learn which family was picked.
    std::string name(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    if (name.empty())
        if (auto font = RealizeSelectedFont(*dc))
            name = font->Location().family;
    // count includes the terminator, the return value does not: "Arial" with count 4 gives "Ari"
    // and returns 3.
    size_t n = std::min<size_t>(name.size(), static_cast<size_t>(count - 1));
    std::memcpy(faceName, name.data(), n);
    faceName[n] = 0;
    return static_cast<int>(n);
}

BOOL GetCharWidth(HDC hdc, UINT firstChar, UINT lastChar, int* widths)
{
    DeviceContext* dc = LookupDC(hdc);
    // Both ends are included, so widths needs lastChar - firstChar + 1 entries. The limit of 0xFF
    // keeps the cast to BYTE below exact.
    if (!dc || !widths || firstChar > lastChar || lastChar > 0xFF)
        return FALSE;
    auto font = RealizeSelectedFont(*dc);
    if (!font)
        return FALSE;
    for (UINT ch = firstChar; ch <= lastChar; ++ch) {
        LONG w = font->Advance(static_cast<BYTE>(ch));
        if (!dc->Recorder())
            w = std::abs(dc->ToLogical(w, 0).x - dc->ToLogical(0, 0).x);
        widths[ch - firstChar] = static_cast<int>(w);
    }
    return TRUE;
}

DWORD GetFontData(HDC hdc, DWORD table, DWORD offset, void* buffer, DWORD length)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return GDI_ERROR;
    auto font = RealizeSelectedFont(*dc);
    if (!font)
        return GDI_ERROR;
    return font->FontData(table, offset, buffer, length);
}

int GetFontFileName(HDC hdc, LPSTR buffer, int size)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !buffer || size <= 0)
        return 0;
    auto font = RealizeSelectedFont(*dc);
    std::string path = font ? HostPathToDos(font->Location().file) : std::string();
    // The path is given whole or not at all, as a shortened one would name another file: 20
    // characters need a size of at least 21. With no font the path is empty, and the buffer gets
    // just the terminator.
    if (path.size() >= static_cast<size_t>(size)) {
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<int>(path.size());
}

namespace {

// What enumeration reports for one face: its logical font under the reported
// family name and its metrics at the enumeration size.
bool DescribeFace(const gdi::InstalledFace& face, const std::string& family, LOGFONT& lf, NEWTEXTMETRIC& ntm)
{
    // EnumFontFamilies reuses one LOGFONT for successive faces, so nothing from the previous face
    // may remain.
    lf = LOGFONT{};
    lf.lfWeight = face.location.weight;
    lf.lfItalic = face.location.italic ? 1 : 0;
    lf.lfOutPrecision = OUT_STROKE_PRECIS;
    lf.lfClipPrecision = CLIP_STROKE_PRECIS;
    lf.lfQuality = DRAFT_QUALITY;
    std::strncpy(lf.lfFaceName, family.c_str(), LF_FACESIZE - 1);
    // A separate request lets the search change size and family name while lf keeps the name to be
    // reported.
    LOGFONT request = lf;
    request.lfHeight = -12;  // the size faces are described at
    auto font = gdi::RealizedFont::Realize(request);
    if (!font || font->Location().file != face.location.file)
        font = nullptr;
    if (!font) {
        // The family's face differs from the one the request finds: describe it
        // through its own family name.
        std::strncpy(request.lfFaceName, face.location.family.c_str(), LF_FACESIZE - 1);
        font = gdi::RealizedFont::Realize(request);
    }
    if (!font)
        return false;
    // Assigns only the TEXTMETRIC part of ntm; the outline fields come from OutlineFacts.
    static_cast<TEXTMETRIC&>(ntm) = font->Metrics();
    gdi::OutlineFacts(face.location, ntm);
    lf.lfHeight = ntm.tmHeight;
    lf.lfWidth = ntm.tmAveCharWidth;
    lf.lfCharSet = ntm.tmCharSet;
    // Despite its name, TMPF_FIXED_PITCH is set for variable-pitch fonts, so the test looks
    // reversed but is right. The high four bits carry the family: 0x27 becomes 0x22, and 0x26
    // becomes 0x21.
    lf.lfPitchAndFamily = static_cast<BYTE>((ntm.tmPitchAndFamily & 0xF0) |
                                            ((ntm.tmPitchAndFamily & TMPF_FIXED_PITCH) ? VARIABLE_PITCH : FIXED_PITCH));
    return true;
}

}  // namespace

int EnumFontFamilies(HDC hdc, LPCSTR family, FONTENUMPROC proc, LPARAM data)
{
    if (!proc || !LookupDC(hdc))
        return 0;
    // Returned when there is nothing to report; otherwise the caller gets the last callback's
    // value, and 0 from the callback stops the walk.
    int result = 1;
    LOGFONT lf;
    NEWTEXTMETRIC ntm;
    if (!family) {
        for (const gdi::InstalledFamily& f : gdi::InstalledFamilies()) {
            // Without a family name, one face stands for each family: the first, which is the
            // regular one where there is one.
            if (f.faces.empty() || !DescribeFace(f.faces.front(), f.name, lf, ntm))
                continue;
            result = proc(&lf, &ntm, TRUETYPE_FONTTYPE, data);
            if (!result)
                break;
        }
        return result;
    }
    const gdi::InstalledFamily* f = gdi::FindInstalledFamily(family);
    if (!f)
        return result;
    // With a name, the callback sees the family's faces in turn. lf and ntm are overwritten for
    // the next face, so it must copy what it wants to keep.
    for (const gdi::InstalledFace& face : f->faces) {
        if (!DescribeFace(face, f->name, lf, ntm))
            continue;
        result = proc(&lf, &ntm, TRUETYPE_FONTTYPE, data);
        if (!result)
            break;
    }
    return result;
}

int EnumFonts(HDC hdc, LPCSTR face, FONTENUMPROC proc, LPARAM data) { return EnumFontFamilies(hdc, face, proc, data); }

namespace {

// A global block kept by the layer, grown as needed and left locked so the
// addresses handed out stay put.
struct KeptBlock {
    HGLOBAL handle;
    BYTE* bytes = nullptr;
    DWORD size = 0;

    BYTE* Make(DWORD wanted)
    {
        // A size that no longer matches is taken as a sign that the handle is not ours any more,
        // so such a block is replaced but not freed again.
        if (!handle || GlobalSize(handle) != size || size < wanted) {
            // Gone (a caller freed it) or too small: a new one.
            if (handle && GlobalSize(handle) == size)
                GlobalFree(handle);
            handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, wanted);
            bytes = handle ? static_cast<BYTE*>(GlobalLock(handle)) : nullptr;
            size = bytes ? wanted : 0;
            // Forgetting the handle makes the next call start afresh.
            if (!bytes)
                handle = HGLOBAL();
        }
        // A reused block still holds the previous answer. The whole block is cleared, which may be
        // more than wanted: one of 60 bytes also serves a request for 50.
        if (bytes)
            std::memset(bytes, 0, size);
        return bytes;
    }
};

// GDI is always loaded: its stand-in registers and loads itself at start-up.
const bool kGdiModuleRegistered = [] {
    // Registered before LoadLibrary, so that the name resolves to this built-in module. This runs
    // during static initialisation.
    RegisterBuiltinModule("GDI", {{nullptr, GDI_FONT_INFO_ORDINAL, reinterpret_cast<FARPROC>(&GdiFontInfoBlock)}});
    LoadLibrary("GDI");
    return true;
}();

}  // namespace

HGLOBAL GdiFontInfoBlock(HDC hdc)
{
    // Both blocks are shared by successive calls: the next call overwrites what an earlier caller
    // was given.
    static KeptBlock info, path;
    char file[260];
    if (GetFontFileName(hdc, file, sizeof file) <= 0)
        return HGLOBAL();
    size_t length = std::strlen(file);
    // 40 zero bytes, then the path and its terminator: a path of 14 characters takes 55 bytes.
    BYTE* text = path.Make(static_cast<DWORD>(40 + length + 1));
    BYTE* block = info.Make(80 + sizeof(void*));
    if (!text || !block)
        return HGLOBAL();
    std::memcpy(text + 40, file, length + 1);
    block[24] = 0x04;  // TrueType
    // Stores the address of the text block, not its handle. It stays good because Make leaves the
    // block locked, and it is written anew each time since Make may have moved to a larger block.
    const void* address = text;
    std::memcpy(block + 80, &address, sizeof address);
    return info.handle;
}
