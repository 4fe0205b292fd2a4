/*
 * Renders font glyphs and caller-drawn outlines as 1-bit bitmaps through FreeType, behind a table
 * of fs_ entry points. The caller supplies the memory for one ScalerState, which carries
 * everything from call to call. The order is fs_OpenFonts for the size, fs_Initialize, fs_NewSfnt,
 * fs_NewTransformation, then for a glyph fs_NewGlyph and one of the loading calls, or
 * fs_NewOutline instead. fs_FindBitmapSize then renders the masks and measures them, and
 * fs_ContourScan paints bands from those masks. Font bytes arrive through the caller's read and
 * release callbacks, and fs_CloseFonts takes everything down.
 */
#include "platform/outside/scaler/scaler.h"

#include "platform/kernel/debugtrace.h"
#include "platform/kernel/module.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// A rendered mask: rows top down, 1 bit a pixel, most significant bit first.
struct Mask {
    int left = 0;  // x of the first column
    int top = 0;   // y (up) of the top edge of the first row
    int width = 0;
    int rows = 0;
    // Bytes from one row to the next, (width + 7) / 8, without padding.
    int pitch = 0;
    std::vector<uint8_t> bits;
    bool empty() const { return width <= 0 || rows <= 0; }
    // The caller keeps x and y inside the mask; nothing is checked here. Column 10 is bit 5 of
    // byte 1.
    bool Pixel(int x, int y) const { return (bits[size_t(y) * size_t(pitch) + size_t(x) / 8] >> (7 - x % 8)) & 1; }
};

// Everything the scaler keeps between calls; lives in memory area 0.
struct ScalerState {
    ScalerFontState font;  // first: the output's font state points here
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // FreeType keeps a pointer to this record while the face is open, so it has to live as long as
    // the face.
    FT_StreamRec stream{};
    ScalerReadFragment read = nullptr;
    ScalerReleaseFragment release = nullptr;
    void* client = nullptr;
    // Set at the end of a successful fs_NewTransformation and cleared with the face; the glyph
    // loading calls refuse to run without it.
    bool transformed = false;
    ScalerTransformation transformation;
    FT_Matrix matrix{0x10000, 0, 0, 0x10000};
    FT_Glyph glyph = nullptr;  // the current glyph's outline (after a glyph or outline call)
    // These five arrays back the pointers handed out by ExportContours, which go stale at the next
    // export.
    std::vector<int16_t> starts, ends;
    std::vector<int32_t> xs, ys;
    std::vector<uint8_t> on;
    Mask fill, ring;  // the masks of the current glyph, made by fs_FindBitmapSize
    int shadowDx = 0, shadowDy = 0;
    bool haveShadow = false, haveRing = false;
    int16_t bounds[4] = {};  // union of the effects: x-min, y-min, x-max, y-max (exclusive)
    // Bytes in a band row, set by fs_FindBitmapSize; fs_ContourScan steps through the caller's
    // buffer with it.
    int rowBytes = 0;
};

// The size is fixed because the vectors' elements and FreeType's objects are allocated elsewhere.
constexpr int32_t kStateSize = int32_t(sizeof(ScalerState));
static_assert(kStateSize < 0x10000, "memory sizes are read as 16-bit");

// Null before the caller has supplied memory and after a failed fs_Initialize, so entry points
// test the result.
ScalerState* StateOf(ScalerInput* in) { return static_cast<ScalerState*>(in->memoryBase[0]); }

// The masks go with the outline they were rendered from, so a scan can't paint the previous glyph.
void DropGlyph(ScalerState* s)
{
    if (s->glyph)
        FT_Done_Glyph(s->glyph);
    s->glyph = nullptr;
    s->fill = Mask();
    s->ring = Mask();
}

// Drops the glyph and the face but keeps the library, ready for another font. The font record is
// reset in place, so pointers to it already given to the caller stay valid.
void DropFace(ScalerState* s)
{
    DropGlyph(s);
    if (s->face)
        FT_Done_Face(s->face);
    s->face = nullptr;
    s->transformed = false;
    s->font = ScalerFontState();
}

// Reads through the caller's fragment callbacks, in pieces the caller can serve.
unsigned long StreamRead(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count)
{
    auto* s = static_cast<ScalerState*>(stream->descriptor.pointer);
    // FreeType uses a count of zero as a seek, where the result is a status: 0 for success,
    // anything else for failure. In the other cases it is the number of bytes read.
    if (count == 0)
        return offset <= stream->size ? 0 : 1;
    if (offset >= stream->size)
        return 0;
    count = std::min<unsigned long>(count, stream->size - offset);
    unsigned long done = 0;
    while (done < count) {
        // A request for 70000 bytes becomes pieces of 32768, 32768 and 4464.
        const unsigned long piece = std::min<unsigned long>(count - done, 0x8000);
        // The bytes belong to the caller and are held just long enough to copy. A null answer ends
        // the loop, and the short count tells FreeType that the read failed.
        void* bytes = s->read(s->client, int32_t(offset + done), int32_t(piece));
        if (!bytes)
            break;
        std::memcpy(buffer + done, bytes, piece);
        s->release(bytes);
        done += piece;
    }
    return done;
}

// Reads a big-endian value. The casts come before the shifts because a byte promoted to int could
// overflow when shifted by 24.
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Offsets reach the callbacks as 32-bit signed values: no font byte lies at or past this.
constexpr uint64_t kLargestFile = 0x7FFFFFFF;

// Whether the file holds at least `length` bytes: its last one can be read.
bool FileHolds(ScalerState* s, uint64_t length)
{
    if (length == 0)
        return true;
    if (length > kLargestFile)
        return false;
    void* byte = s->read(s->client, int32_t(length - 1), 1);
    if (!byte)
        return false;
    s->release(byte);
    return true;
}

// The file's length, known to be at least `held` and less than `notHeld`: the callbacks
// answer only reads that lie inside the file, so it is found by halving.
uint64_t FileLength(ScalerState* s, uint64_t held, uint64_t notHeld)
{
    // The file always holds `held` bytes and never `notHeld`. With 12 and 20 and a true length of
    // 15, the probes at 16, 14 and 15 leave 15 and 16, and 15 is returned. The range stays below
    // 2^31, so at most 31 probes are needed.
    while (notHeld - held > 1) {
        const uint64_t middle = held + (notHeld - held) / 2;
        (FileHolds(s, middle) ? held : notHeld) = middle;
    }
    return held;
}

// The font file's table directory: fills the state's table entries and the stream's size.
// False when the bytes are no sfnt. The directory's claims are checked against the file,
// whose length the stream takes when a table claims to end past it, so that FreeType
// never reads, nor allocates for, bytes the file does not have. A table that glyphs need
// lying past the end makes the font damaged; any other is left out, as FreeType leaves it
// out, and the horizontal metrics are cut to the file.
bool ReadDirectory(ScalerState* s)
{
    // Copies the bytes out before releasing them, as the caller's block may not be used
    // afterwards.
    auto fetch = [s](uint32_t offset, uint32_t length, std::vector<uint8_t>& out) {
        void* bytes = s->read(s->client, int32_t(offset), int32_t(length));
        if (!bytes)
            return false;
        out.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
        s->release(bytes);
        return true;
    };
    std::vector<uint8_t> head, dir;
    if (!fetch(0, 12, head))
        return false;
    const uint32_t version = Big32(head.data());
    if (version != 0x00010000 && version != 0x4F54544F && version != 0x74727565)  // 1.0, 'OTTO', 'true'
        return false;
    // The table count is the big-endian 16-bit value at byte 4. The limit of 256 keeps the
    // directory read to 4096 bytes.
    const int count = head[4] << 8 | head[5];
    if (count == 0 || count > 256 || !fetch(12, uint32_t(count) * 16, dir))
        return false;
    const uint64_t directoryEnd = 12 + uint64_t(count) * 16;
    uint64_t claimed = directoryEnd;
    // Finds the furthest end claimed by any table. The sum is made in 64 bits, since a 32-bit
    // offset plus length could wrap and look small.
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = dir.data() + i * 16;
        claimed = std::max<uint64_t>(claimed, uint64_t(Big32(e + 8)) + Big32(e + 12));
    }
    uint64_t size = claimed;
    // An intact font costs just this one probe; the search runs only when it fails.
    if (!FileHolds(s, claimed)) {
        // The lower bound holds because the directory has just been read in full. The upper one is
        // the claim that failed, capped at the first length the callbacks can't address.
        size = FileLength(s, directoryEnd, std::min(claimed, kLargestFile + 1));
        DebugTrace("Font tables reach past the end of the file (%lu bytes)\r\n", DWORD(size));
    }
    static const struct {
        const char* tag;
        int number;
    } known[] = {{"head", kScalerTableHead}, {"hhea", kScalerTableHhea}, {"cmap", kScalerTableCmap},
                 {"hmtx", kScalerTableHmtx}, {"maxp", kScalerTableMaxp}, {"post", kScalerTablePost},
                 {"name", kScalerTableName}, {"OS/2", kScalerTableOs2}};
    // What every glyph needs: a font whose file has lost one of these is damaged, not short
    // of an extra.
    static const char* const needed[] = {"head", "hhea", "maxp", "cmap", "hmtx", "loca", "glyf", "CFF ", "CFF2"};
    // A second pass, because no entry can be judged before the real size is known.
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = dir.data() + i * 16;
        const uint32_t offset = Big32(e + 8);
        uint32_t length = Big32(e + 12);
        if (offset == 0)
            continue;  // the header is there: a table at 0 is absent
        // Written as a subtraction so that offset + length can't wrap; the first test ensures that
        // size - offset isn't negative.
        if (offset >= size || length > size - offset) {
            // Metrics that begin inside the file can be shortened. If they begin past its end,
            // they count as a lost needed table.
            const bool metrics = std::memcmp(e, "hmtx", 4) == 0 && offset < size;
            if (!metrics && std::any_of(std::begin(needed), std::end(needed),
                                        [e](const char* tag) { return std::memcmp(e, tag, 4) == 0; })) {
                DebugTrace("Font table '%c%c%c%c' lies past the end of the file\r\n", e[0], e[1], e[2], e[3]);
                return false;
            }
            if (!metrics)
                continue;
            // With a size of 1003 and an offset of 900, 103 bytes remain and 100 are kept.
            length = uint32_t(size - offset) & ~3u;  // whole entries of the metrics only
        }
        // Tables without a number here, such as the outlines, are left for FreeType to find
        // itself.
        for (const auto& k : known)
            if (std::memcmp(e, k.tag, 4) == 0) {
                s->font.table[k.number].offset = offset;
                s->font.table[k.number].length = length;
            }
    }
    // StreamRead refuses everything until this is set, so it has to be done before FreeType opens
    // the face.
    s->stream.size = static_cast<unsigned long>(size);
    return true;
}

FT_Fixed Scale16(FT_Fixed a, FT_Fixed b) { return FT_MulFix(a, b); }

// Pixels (16.16) of a length given in 16.16 points, or relative to the em when asked.
FT_Fixed LengthPixels(const ScalerState* s, ScalerFixed value, int16_t relative, int resolution)
{
    // The em here is the vertical one, in both directions. A value of 0x8000, half an em, at 20
    // pixels per em gives 10 pixels.
    if (relative)
        return FT_MulFix(value, s->font.pixelsPerEm);
    // One point at 96 dots per inch is 65536 * 96 / 72 = 87381, or 1.33 pixels. The product is
    // made in 64 bits because it can exceed 32.
    return FT_Fixed(int64_t(value) * resolution / 72);
}

// Whole pixels in 26.6 units, rounding towards minus infinity for negative values too: 70 becomes
// 64 and -10 becomes -64.
FT_Pos Floor64(FT_Pos v) { return v & ~FT_Pos(63); }
// Rounds up in the same way: 70 becomes 128 and -10 becomes 0.
FT_Pos Ceil64(FT_Pos v) { return (v + 63) & ~FT_Pos(63); }

// The glyph passed in stays the caller's. Any failure gives an empty mask, which later steps treat
// as nothing to paint.
Mask MaskOf(FT_Glyph glyph)
{
    Mask mask;
    // Rendered into a new bitmap glyph, the outline kept (no copy of it made first).
    FT_Glyph copy = glyph;
    // If no new glyph was made, `copy` is still the caller's, and freeing it below would destroy
    // the outline.
    if (!glyph || glyph->format != FT_GLYPH_FORMAT_OUTLINE ||
        FT_Glyph_To_Bitmap(&copy, FT_RENDER_MODE_MONO, nullptr, 0) != 0 || copy == glyph)
        return mask;
    auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(copy);
    const FT_Bitmap& b = bitmap->bitmap;
    mask.left = bitmap->left;
    mask.top = bitmap->top;
    mask.width = int(b.width);
    mask.rows = int(b.rows);
    mask.pitch = (mask.width + 7) / 8;
    mask.bits.assign(size_t(mask.pitch) * size_t(mask.rows), 0);
    for (int y = 0; y < mask.rows; ++y) {
        // With a negative pitch the rows are taken as stored bottom up, so row 0 of a three-row
        // mask comes from the third stored row.
        const uint8_t* row = b.buffer + (b.pitch >= 0 ? y * b.pitch : (mask.rows - 1 - y) * -b.pitch);
        // FreeType may pad its rows, so just the bytes that hold pixels are copied.
        std::memcpy(mask.bits.data() + size_t(y) * size_t(mask.pitch), row, size_t(mask.pitch));
    }
    FT_Done_Glyph(copy);
    return mask;
}

// Grows the box to take in another one, whose right and top are exclusive. Empty boxes are
// ignored. The first real one overwrites the box, which may still hold the bounds of an earlier
// glyph, and `any` records that this has happened.
void Union(int16_t* box, bool& any, int left, int bottom, int right, int top)
{
    if (right <= left || top <= bottom)
        return;
    if (!any) {
        box[0] = int16_t(left), box[1] = int16_t(bottom), box[2] = int16_t(right), box[3] = int16_t(top);
        any = true;
        return;
    }
    box[0] = int16_t(std::min<int>(box[0], left));
    box[1] = int16_t(std::min<int>(box[1], bottom));
    box[2] = int16_t(std::max<int>(box[2], right));
    box[3] = int16_t(std::max<int>(box[3], top));
}

// Glyph box and advance of the current glyph in whole pixels.
void NoteGlyphMetrics(ScalerState* s, const FT_Outline& outline, FT_Pos advance)
{
    FT_BBox box;
    // The control box includes off-curve points, so it can be larger than the ink but doesn't cut
    // into it.
    FT_Outline_Get_CBox(&outline, &box);
    // Rounds outwards: from 70 to 130 in 26.6 units becomes pixels 1 to 3.
    s->font.glyphBox[0] = int32_t(Floor64(box.xMin) >> 6);
    s->font.glyphBox[1] = int32_t(Floor64(box.yMin) >> 6);
    s->font.glyphBox[2] = int32_t(Ceil64(box.xMax) >> 6);
    s->font.glyphBox[3] = int32_t(Ceil64(box.yMax) >> 6);
    // Rounds to the nearest pixel: an advance of 100, or 1.56 pixels, becomes 2.
    s->font.glyphAdvance = int32_t((advance + 32) >> 6);
}

// Loads the glyph of the last fs_NewGlyph, hinted or not, and keeps its outline.
int16_t LoadCurrentGlyph(ScalerState* s, bool hinted, uint16_t index)
{
    // The old glyph goes first, so after a failed load there is no current glyph.
    DropGlyph(s);
    // Embedded bitmaps are refused because everything that follows needs an outline. The mono
    // target picks hinting meant for 1-bit rendering.
    const FT_Int32 flags = FT_LOAD_NO_BITMAP | (hinted ? FT_LOAD_TARGET_MONO : FT_LOAD_NO_HINTING);
    bool loaded = FT_Load_Glyph(s->face, index, flags) == 0;
    // Hinting that fails (its program left out of a damaged font) leaves the outline as drawn.
    if (!loaded && hinted)
        loaded = FT_Load_Glyph(s->face, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0;
    if (!loaded || s->face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return kScalerBadGlyph;
    // Takes a copy, since the face's glyph slot is overwritten by the next load.
    if (FT_Get_Glyph(s->face->glyph, &s->glyph) != 0)
        return kScalerOutOfMemory;
    NoteGlyphMetrics(s, s->face->glyph->outline, s->face->glyph->advance.x);
    return 0;
}

// The current outline as contours for the caller: quadratic points, 26.6, y up. A cubic
// segment becomes one quadratic with the control (3/4)(C1 + C2) - (1/4)(P0 + P3).
void ExportContours(ScalerState* s, ScalerOutput* out)
{
    // Without a current glyph the arrays stay empty and zero contours are reported.
    s->starts.clear(), s->ends.clear(), s->xs.clear(), s->ys.clear(), s->on.clear();
    if (s->glyph) {
        const FT_Outline& o = reinterpret_cast<FT_OutlineGlyph>(s->glyph)->outline;
        int first = 0;
        for (int c = 0; c < o.n_contours; ++c) {
            const int last = o.contours[c];
            // Counts exported points, not FreeType's, because each cubic pair shrinks to a single
            // point.
            s->starts.push_back(int16_t(s->xs.size()));
            for (int i = first; i <= last; ++i) {
                const int tag = FT_CURVE_TAG(o.tags[i]);
                if (tag == FT_CURVE_TAG_CUBIC && i + 1 <= last && FT_CURVE_TAG(o.tags[i + 1]) == FT_CURVE_TAG_CUBIC) {
                    // A contour is closed, so the point before its first is its last, and the
                    // point after its last is its first.
                    const FT_Vector p0 = o.points[i > first ? i - 1 : last];
                    const FT_Vector c1 = o.points[i], c2 = o.points[i + 1];
                    const FT_Vector p3 = o.points[i + 2 <= last ? i + 2 : first];
                    // On one axis, P0 = 0, C1 = 20, C2 = 40 and P3 = 60 give (3 * 60 - 60) / 4 =
                    // 30, the middle, as expected of a straight line.
                    s->xs.push_back(int32_t((3 * (c1.x + c2.x) - (p0.x + p3.x)) / 4));
                    s->ys.push_back(int32_t((3 * (c1.y + c2.y) - (p0.y + p3.y)) / 4));
                    s->on.push_back(0);
                    // The second control point is already used up; P3 is exported on its own turn.
                    ++i;
                    continue;
                }
                s->xs.push_back(int32_t(o.points[i].x));
                s->ys.push_back(int32_t(o.points[i].y));
                s->on.push_back(tag == FT_CURVE_TAG_ON ? 1 : 0);
            }
            s->ends.push_back(int16_t(s->xs.size() - 1));
            first = last + 1;
        }
    }
    out->contourCount = int16_t(s->starts.size());
    // The pointers lead into the state's arrays. The caller must copy what it needs before the
    // next contour call or fs_CloseFonts.
    out->startPoints = s->starts.data();
    out->endPoints = s->ends.data();
    out->x = s->xs.data();
    out->y = s->ys.data();
    out->onCurve = s->on.data();
}

int16_t fs_OpenFonts(ScalerInput* in, ScalerOutput* out)
{
    if (!in || !out)
        return kScalerNotInitialized;
    // Only area 0 is asked for; the rest are zeroed so the caller doesn't read leftovers as sizes.
    std::memset(out->memorySize, 0, sizeof out->memorySize);
    out->memorySize[0] = kStateSize;
    return 0;
}

int16_t fs_Initialize(ScalerInput* in, ScalerOutput* out)
{
    if (!in->memoryBase[0])
        return kScalerNotInitialized;
    // Builds the state in the caller's memory, which must be at least kStateSize bytes and
    // suitably aligned. It is therefore ended with an explicit destructor call, never with delete.
    auto* s = new (in->memoryBase[0]) ScalerState();
    if (FT_Init_FreeType(&s->library) != 0) {
        s->~ScalerState();
        // Makes StateOf return null, so later calls don't touch the destroyed state.
        in->memoryBase[0] = nullptr;
        return kScalerOutOfMemory;
    }
    out->fontState = &s->font;
    return 0;
}

int16_t fs_NewSfnt(ScalerInput* in, ScalerOutput* out)
{
    ScalerState* s = StateOf(in);
    if (!s || !s->library || !in->readFragment || !in->releaseFragment)
        return kScalerNotInitialized;
    std::memset(out->memorySize + 3, 0, 2 * sizeof(int32_t));
    out->fontState = &s->font;
    s->read = in->readFragment;
    s->release = in->releaseFragment;
    s->client = in->clientId;
    const FT_UShort platform = in->param.sfnt.platformId, encoding = in->param.sfnt.encodingId;
    // Every call opens the font anew: the caller may have changed what its callbacks read.
    DropFace(s);
    {
        // Cleared before ReadDirectory, which fills in the size. The descriptor leads StreamRead
        // back to this state and its callbacks.
        s->stream = FT_StreamRec{};
        s->stream.descriptor.pointer = s;
        s->stream.read = &StreamRead;
        if (!ReadDirectory(s))
            return kScalerBadFont;
        FT_Open_Args args{};
        args.flags = FT_OPEN_STREAM;
        args.stream = &s->stream;
        if (FT_Open_Face(s->library, &args, 0, &s->face) != 0) {
            s->face = nullptr;
            return kScalerBadFont;
        }
        // Bitmap-only fonts have no outlines to scale and are refused.
        if (!FT_IS_SFNT(s->face) || !FT_IS_SCALABLE(s->face)) {
            DropFace(s);
            return kScalerBadFont;
        }
        s->font.unitsPerEm = s->face->units_per_EM;
    }
    for (int i = 0; i < s->face->num_charmaps; ++i) {
        FT_CharMap map = s->face->charmaps[i];
        // Only the font's own maps count, not those FreeType makes up from glyph names.
        if (FT_Get_CMap_Format(map) < 0)
            continue;
        if (map->platform_id == platform && map->encoding_id == encoding) {
            FT_Set_Charmap(s->face, map);
            return 0;
        }
    }
    // The face stays open here, so a caller that can do without this character map may go on.
    return kScalerNoCharacterMap;
}

int16_t fs_NewTransformation(ScalerInput* in, ScalerOutput* out)
{
    ScalerState* s = StateOf(in);
    if (!s || !s->face)
        return kScalerNotInitialized;
    const ScalerTransformation& t = in->param.transformation;
    // Cleared first, so a refused transformation doesn't leave the previous one usable.
    s->transformed = false;
    if (t.pointSize <= 0 || t.xResolution <= 0 || t.yResolution <= 0 || !t.matrix)
        return kScalerTransformFailed;
    // Pixels per em in 16.16: 12 points at 96 dots per inch give 16.0, or 0x100000. The upper
    // limit below lets the value fit a signed 32-bit field.
    const int64_t ppemX = int64_t(t.pointSize) * t.xResolution / 72, ppemY = int64_t(t.pointSize) * t.yResolution / 72;
    if (ppemX < 0x100 || ppemY < 0x100 || ppemX >= (int64_t(0x8000) << 16) || ppemY >= (int64_t(0x8000) << 16))
        return kScalerTransformFailed;
    // Shifting by 10 turns 16.16 points into FreeType's 26.6, so 12 points become 768. A width of
    // 0 means the same as the height.
    if (FT_Set_Char_Size(s->face, 0, t.pointSize >> 10, FT_UInt(t.xResolution), FT_UInt(t.yResolution)) != 0)
        return kScalerTransformFailed;
    const double radians = double(t.rotation) / 65536.0 * (M_PI / 180.0);
    if (!std::isfinite(radians))
        return kScalerTransformFailed;
    // The rotation is in 16.16 degrees. At 90 degrees with an identity matrix the result is 0, -1,
    // 1, 0, which takes the x axis to the y axis.
    const double c = std::cos(radians), sn = std::sin(radians);
    const double a = t.matrix[0] / 65536.0, b = t.matrix[1] / 65536.0, d = t.matrix[3] / 65536.0,
                 e = t.matrix[4] / 65536.0;
    // Rotation after the caller's matrix (y up, counter-clockwise).
    s->matrix.xx = FT_Fixed(std::lround((c * a - sn * d) * 65536.0));
    s->matrix.xy = FT_Fixed(std::lround((c * b - sn * e) * 65536.0));
    s->matrix.yx = FT_Fixed(std::lround((sn * a + c * d) * 65536.0));
    s->matrix.yy = FT_Fixed(std::lround((sn * b + c * e) * 65536.0));
    // FreeType applies the matrix at each later load, after scaling and hinting, so outlines and
    // advances arrive already transformed.
    FT_Set_Transform(s->face, &s->matrix, nullptr);
    // Kept for the shadow and outline settings, which fs_FindBitmapSize reads.
    s->transformation = t;
    s->font.pixelsPerEm = ScalerFixed(ppemY);
    const FT_Size_Metrics& m = s->face->size->metrics;
    // Joins the caller's horizontal stretch to the size's scale. The font-wide values below follow
    // this stretch but not the rotation.
    const FT_Fixed xScale = Scale16(m.x_scale, t.matrix[0]);
    s->font.fontAdvance = int32_t((FT_MulFix(s->face->max_advance_width, xScale) + 32) >> 6);
    s->font.fontBox[0] = int32_t(Floor64(FT_MulFix(s->face->bbox.xMin, xScale)) >> 6);
    s->font.fontBox[1] = int32_t(Floor64(FT_MulFix(s->face->bbox.yMin, m.y_scale)) >> 6);
    s->font.fontBox[2] = int32_t(Ceil64(FT_MulFix(s->face->bbox.xMax, xScale)) >> 6);
    s->font.fontBox[3] = int32_t(Ceil64(FT_MulFix(s->face->bbox.yMax, m.y_scale)) >> 6);
    // Set last, once everything the glyph calls depend on is in place.
    s->transformed = true;
    out->fontState = &s->font;
    return 0;
}

int16_t fs_NewGlyph(ScalerInput* in, ScalerOutput* out)
{
    ScalerState* s = StateOf(in);
    if (!s || !s->face)
        return kScalerNotInitialized;
    // Forces a fresh load: until a loading call succeeds, fs_FindBitmapSize and fs_ContourScan
    // refuse to run.
    DropGlyph(s);
    // A character the font lacks gives index 0. Later calls read the index back from the output
    // record, so the caller must pass the same one and leave this field alone.
    out->glyphIndex = uint16_t(FT_Get_Char_Index(s->face, in->param.glyph.code));
    return 0;
}

int16_t fs_GetAdvanceWidth(ScalerInput* in, ScalerOutput* out)
{
    ScalerState* s = StateOf(in);
    if (!s || !s->transformed)
        return kScalerNotInitialized;
    // The advance comes from a full unhinted load and is left in the font record. The outline
    // becomes the current glyph.
    return LoadCurrentGlyph(s, false, out->glyphIndex);
}

int16_t fs_ContourGridFit(ScalerInput* in, ScalerOutput* out)
{
    ScalerState* s = StateOf(in);
    if (!s || !s->transformed)
        return kScalerNotInitialized;
    // After an outline of the caller's the outline stands as given.
    if (!(s->glyph && out->glyphIndex == 0)) {
        // A missing character has index 0 too, but fs_NewGlyph has dropped the glyph by then, so
        // that case still loads here.
        if (const int16_t status = LoadCurrentGlyph(s, true, out->glyphIndex))
            return status;
    }
    ExportContours(s, out);
    return 0;
}

int16_t fs_ContourNoGridFit(ScalerInput* in, ScalerOutput* out)
{
    ScalerState* s = StateOf(in);
    if (!s || !s->transformed)
        return kScalerNotInitialized;
    // Loads afresh each time, replacing whatever glyph was held.
    if (const int16_t status = LoadCurrentGlyph(s, false, out->glyphIndex))
        return status;
    ExportContours(s, out);
    return 0;
}

int16_t fs_NewOutline(ScalerInput* in, ScalerOutput* out)
{
    ScalerState* s = StateOf(in);
    // Needs just the library: a caller's outline can be rendered without a font.
    if (!s || !s->library)
        return kScalerNotInitialized;
    DropGlyph(s);
    const ScalerOutlineIn& o = in->param.outline;
    if (o.contourCount < 0 || (o.contourCount > 0 && (!o.startPoints || !o.endPoints || !o.x || !o.y || !o.onCurve)))
        return kScalerBadGlyph;
    int points = 0;
    for (int c = 0; c < o.contourCount; ++c) {
        // Contours must follow one another without gaps or overlaps: if the first covers points 0
        // to 3, the next starts at 4. The limit on the end index keeps the point count within 16
        // bits.
        if (o.startPoints[c] != points || o.endPoints[c] < o.startPoints[c] || o.endPoints[c] > 0x7FF0)
            return kScalerBadGlyph;
        points = o.endPoints[c] + 1;
    }
    FT_Glyph glyph = nullptr;
    if (FT_New_Glyph(s->library, FT_GLYPH_FORMAT_OUTLINE, &glyph) != 0)
        return kScalerOutOfMemory;
    FT_Outline& outline = reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
    if (FT_Outline_New(s->library, FT_UInt(points), o.contourCount, &outline) != 0) {
        FT_Done_Glyph(glyph);
        return kScalerOutOfMemory;
    }
    // Points are taken as they are, in the 26.6 units the metrics expect; the current matrix isn't
    // applied. Off-curve points are quadratic controls.
    for (int i = 0; i < points; ++i) {
        outline.points[i].x = o.x[i];
        outline.points[i].y = o.y[i];
        outline.tags[i] = o.onCurve[i] ? FT_CURVE_TAG_ON : FT_CURVE_TAG_CONIC;
    }
    for (int c = 0; c < o.contourCount; ++c)
        outline.contours[c] = o.endPoints[c];
    // The state owns the glyph from here on, and DropGlyph frees it.
    s->glyph = glyph;
    // Together with a held glyph, index 0 tells fs_ContourGridFit to leave this outline alone.
    out->glyphIndex = 0;
    NoteGlyphMetrics(s, outline, 0);
    return 0;
}

int16_t fs_FindBitmapSize(ScalerInput* in, ScalerOutput* out)
{
    ScalerState* s = StateOf(in);
    if (!s || !s->glyph)
        return kScalerNotInitialized;
    const ScalerTransformation& t = s->transformation;
    s->fill = MaskOf(s->glyph);
    s->haveShadow = t.shadowKind != 0;
    s->haveRing = t.outlineKind != 0;
    s->ring = Mask();
    if (s->haveRing) {
        // The stroker has one radius for both directions, so the larger of the two widths is used.
        const FT_Fixed width = std::max(LengthPixels(s, t.outlineWidth, t.outlineRelative, t.xResolution),
                                        LengthPixels(s, t.outlineWidth, t.outlineRelative, t.yResolution));
        FT_Stroker stroker = nullptr;
        FT_Glyph ring = nullptr;
        if (FT_Stroker_New(s->library, &stroker) == 0) {
            // The radius is half the width, shifted from 16.16 to 26.6: 3 pixels give 96, or 1.5
            // pixels. The minimum of 32 keeps the line at least one pixel wide.
            FT_Stroker_Set(stroker, std::max<FT_Fixed>(width / 2 >> 10, 32), FT_STROKER_LINECAP_ROUND,
                           FT_STROKER_LINEJOIN_ROUND, 0);
            // Stroking replaces the glyph it is given, so it works on a copy and the fill outline
            // survives. If any step fails, the ring stays empty and the call goes on without it.
            if (FT_Glyph_Copy(s->glyph, &ring) == 0 && FT_Glyph_Stroke(&ring, stroker, 1) == 0)
                s->ring = MaskOf(ring);
            if (ring)
                FT_Done_Glyph(ring);
            FT_Stroker_Done(stroker);
        }
    }
    s->shadowDx = s->shadowDy = 0;
    if (s->haveShadow) {
        // Rounds to whole pixels: 1.5 becomes 2. The shadow can then reuse the fill mask, just
        // moved.
        s->shadowDx = int(LengthPixels(s, t.shadowX, t.shadowRelative, t.xResolution) + 0x8000) >> 16;
        // Positive offsets go down the page.
        s->shadowDy = -(int(LengthPixels(s, t.shadowY, t.shadowRelative, t.yResolution) + 0x8000) >> 16);
    }
    bool any = false;
    // A mask's lower edge is its top less its rows: a top of 10 with 12 rows reaches down to -2.
    auto add = [&](const Mask& m, int dx, int dy) {
        if (!m.empty())
            Union(s->bounds, any, m.left + dx, m.top - m.rows + dy, m.left + m.width + dx, m.top + dy);
    };
    add(s->fill, 0, 0);
    if (s->haveShadow)
        add(s->fill, s->shadowDx, s->shadowDy);
    add(s->ring, 0, 0);
    // A glyph without ink, such as a space, gets zero bounds, not those of the glyph before it.
    if (!any)
        std::fill(s->bounds, s->bounds + 4, int16_t(0));
    const int width = s->bounds[2] - s->bounds[0];
    // Rows are padded to a multiple of 4 bytes: 33 pixels need 5 bytes and take 8.
    s->rowBytes = ((width + 7) / 8 + 3) & ~3;
    std::copy(s->bounds, s->bounds + 4, out->bounds);
    out->rowBytes = uint16_t(s->rowBytes);
    // The size of a single row; the caller multiplies it by the height of the band it wants.
    out->memorySize[6] = s->rowBytes;
    out->memorySize[7] = 0;
    out->fontState = &s->font;
    return 0;
}

int16_t fs_ContourScan(ScalerInput* in, ScalerOutput* out)
{
    ScalerState* s = StateOf(in);
    if (!s || !s->glyph || !in->param.scan.bandBuffer)
        return kScalerNotInitialized;
    // The clips are y-up edges, the rows count downwards. A top of 10 and a bottom of -2 give rows
    // -9 to 2, which is 12 rows.
    const int firstRow = 1 - in->param.scan.topClip, lastRow = -in->param.scan.bottomClip;
    const int effect = in->param.scan.effect;
    if (lastRow < firstRow || effect < 1 || effect > 7)
        return kScalerScanFailed;
    auto* band = static_cast<uint8_t*>(in->param.scan.bandBuffer);
    const int rows = lastRow - firstRow + 1;
    // The buffer must hold rows * rowBytes. Each call clears and paints its own band, so bands may
    // be asked for in any order.
    std::memset(band, 0, size_t(rows) * size_t(s->rowBytes));
    // ORs one mask into the band, so overlapping effects merge. Rows of the band that the mask
    // doesn't reach are skipped.
    auto paint = [&](const Mask& m, int dx, int dy) {
        for (int r = 0; r < rows; ++r) {
            // Device row r counts down from the baseline; the y-up pixel row is -r.
            const int my = (m.top + dy - 1) - (-(firstRow + r));
            if (my < 0 || my >= m.rows)
                continue;
            uint8_t* row = band + size_t(r) * size_t(s->rowBytes);
            const int base = m.left + dx - s->bounds[0];
            // Copies whole bytes when the mask fits the bounds; otherwise the loop below tests and
            // clips pixel by pixel.
            if (base >= 0 && base + m.width <= s->bounds[2] - s->bounds[0]) {
                // Inside the band's width: the mask's bytes ORed in at the column's bit offset.
                const uint8_t* from = m.bits.data() + size_t(my) * size_t(m.pitch);
                const int shift = base % 8;
                for (int j = 0; j * 8 < m.width; ++j) {
                    uint8_t v = from[j];
                    // Clears the unused low bits of the last byte: for a width of 10, two pixels
                    // remain and the mask is 0xC0.
                    if (m.width - j * 8 < 8)
                        v = uint8_t(v & (0xFF << (8 - (m.width - j * 8))));
                    if (!v)
                        continue;
                    const int at = base / 8 + j;
                    // At column 10 the shift is 2, so a byte of 0xFF puts 0x3F in byte 1 and
                    // spills 0xC0 into byte 2.
                    row[at] |= uint8_t(v >> shift);
                    // Bits spilled into the next byte are pixels of the band, so that byte is in it.
                    if (const uint8_t spill = uint8_t(v << (8 - shift)); shift && spill)
                        row[at + 1] |= spill;
                }
                continue;
            }
            for (int x = 0; x < m.width; ++x)
                if (m.Pixel(x, my)) {
                    const int bx = m.left + dx + x - s->bounds[0];
                    if (bx >= 0 && bx < s->bounds[2] - s->bounds[0])
                        row[bx / 8] |= uint8_t(0x80 >> (bx % 8));
                }
        }
    };
    // Effect 1 paints everything, 2 and 3 the shadow, 4 and 5 the fill, 6 and 7 the ring. A ring
    // that wasn't made is an empty mask and paints nothing.
    const bool shadow = effect == 2 || effect == 3 || (effect == 1 && s->haveShadow);
    const bool fill = effect == 4 || effect == 5 || effect == 1;
    const bool ring = effect == 6 || effect == 7 || effect == 1;
    if (shadow)
        paint(s->fill, s->shadowDx, s->shadowDy);
    if (fill)
        paint(s->fill, 0, 0);
    if (ring)
        paint(s->ring, 0, 0);
    return 0;
}

int16_t fs_CloseFonts(ScalerInput* in, ScalerOutput* out)
{
    ScalerState* s = StateOf(in);
    if (!s)
        return 0;
    // The glyph and face go before the library, because FT_Done_FreeType destroys the faces it
    // still owns and their pointers would dangle.
    DropFace(s);
    if (s->library)
        FT_Done_FreeType(s->library);
    s->library = nullptr;
    // Frees the vectors' storage. The memory of the state itself belongs to the caller.
    s->~ScalerState();
    if (out)
        out->fontState = nullptr;
    return 0;
}

// Taking the function as a template argument makes the compiler check its signature before the
// cast erases it.
template <int16_t (*F)(ScalerInput*, ScalerOutput*)>
FARPROC Entry()
{
    return reinterpret_cast<FARPROC>(F);
}

}  // namespace

void RegisterScalerLibrary()
{
    // The initializer of a local static runs once, so calling this again doesn't register the
    // module twice.
    static const bool registered = [] {
        RegisterBuiltinModule("ORVTT.DLL", {{"fs_OpenFonts", 1, Entry<&fs_OpenFonts>()},
                                            {"fs_Initialize", 2, Entry<&fs_Initialize>()},
                                            {"fs_NewSfnt", 3, Entry<&fs_NewSfnt>()},
                                            {"fs_NewTransformation", 4, Entry<&fs_NewTransformation>()},
                                            {"fs_GetAdvanceWidth", 5, Entry<&fs_GetAdvanceWidth>()},
                                            {"fs_NewGlyph", 6, Entry<&fs_NewGlyph>()},
                                            {"fs_ContourGridFit", 7, Entry<&fs_ContourGridFit>()},
                                            {"fs_ContourNoGridFit", 8, Entry<&fs_ContourNoGridFit>()},
                                            {"fs_NewOutline", 9, Entry<&fs_NewOutline>()},
                                            {"fs_FindBitmapSize", 10, Entry<&fs_FindBitmapSize>()},
                                            {"fs_ContourScan", 11, Entry<&fs_ContourScan>()},
                                            {"fs_CloseFonts", 12, Entry<&fs_CloseFonts>()}});
        return true;
    }();
    (void)registered;
}
