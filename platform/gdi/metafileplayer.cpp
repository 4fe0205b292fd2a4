// Playing metafile records through the drawing calls of the target context.
// Every read is checked against the record's size, so damaged bytes stop the
// playback with FALSE instead of reading past the record.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/dc_internal.h"
#include "platform/gdi/fontobject.h"
#include "platform/gdi/metafileformat.h"
#include "platform/gdi/text.h"

namespace gdi {

namespace {

// The parameters of one record.
class Params {
public:
    // words counts only the parameters, without the six bytes of size and function, and data
    // points just past those six bytes. The object borrows the memory, so the record has to
    // outlive it.
    Params(const uint8_t* data, size_t words) : m_data(data), m_words(words) {}

    size_t Count() const { return m_words; }
    // Handlers call this before reading, so a short record is refused rather than drawn with the
    // zeros that operator[] gives past the end.
    bool Has(size_t words) const { return words <= m_words; }
    // The value is sign-extended, as coordinates need: a stored 0xFFFF reads as -1. Counts that
    // may exceed 32767 have to be cast back to WORD by the caller. An index past the end gives 0
    // without touching memory.
    int16_t operator[](size_t i) const { return i < m_words ? static_cast<int16_t>(GetLE16(m_data + 2 * i)) : 0; }
    DWORD Dword(size_t i) const
    {
        // The low word is stored first. The casts to WORD stop a sign-extended low half from
        // filling the high half with ones: words 0x8000, 0x0001 give 0x00018000.
        return static_cast<DWORD>(static_cast<WORD>((*this)[i])) |
               (static_cast<DWORD>(static_cast<WORD>((*this)[i + 1])) << 16);
    }
    // The bytes from parameter i to the end of the record.
    const uint8_t* Bytes(size_t i) const { return m_data + 2 * std::min(i, m_words); }
    // Together with Bytes(i) this describes the tail of the record. For an index past the end the
    // pointer is clamped to the end and the length is 0, so the pair can be handed on without a
    // check of its own.
    size_t BytesFrom(size_t i) const { return i < m_words ? 2 * (m_words - i) : 0; }

private:
    const uint8_t* m_data;
    size_t m_words;
};

// The bytes a packed DIB claims: header and colour table, and the whole with
// its rows; false when its header is not one the blits draw or the claim does
// not fit the bytes there are. Counts colour entries as the DIB parser does.
bool PackedDibSize(const uint8_t* p, size_t available, UINT usage, size_t* headerAndColors, size_t* total,
                   int64_t rows = -1)
{
    // Twelve bytes are the smallest header accepted, and they cover the reads of the first branch.
    // The second branch needs 40 and checks for that itself.
    if (available < 12)
        return false;
    DWORD headerSize = GetLE32(p);
    int64_t width, height;
    int bpp;
    int64_t entries;
    size_t entrySize;
    // The 12-byte header has unsigned 16-bit sides, so it cannot express a top-down bitmap, and
    // its colour entries are three bytes each.
    if (headerSize == 12) {
        width = GetLE16(p + 4);
        height = GetLE16(p + 6);
        bpp = GetLE16(p + 10);
        // Testing bpp before the shift matters: the field comes from the record and can be up to
        // 65535 here, since the list of accepted depths is only checked further down.
        entries = bpp <= 8 ? (1 << bpp) : 0;
        entrySize = 3;
    } else if (headerSize >= 36 && headerSize <= 124) {
        if (available < 40)
            return false;
        width = static_cast<LONG>(GetLE32(p + 4));
        // The height is signed: a negative one means that the rows are stored top-down. Its sign
        // is dropped only for the size.
        height = static_cast<LONG>(GetLE32(p + 8));
        bpp = GetLE16(p + 14);
        if (GetLE32(p + 16) != BI_RGB)
            return false;
        DWORD used = GetLE32(p + 32);
        // An explicit colour count wins over the depth and is capped at 256, so 300 counts as 256.
        // Without one, 4 bits give 16 entries and 24 bits give none.
        entries = used ? std::min<DWORD>(used, 256) : (bpp <= 8 ? (1 << bpp) : 0);
        // With DIB_PAL_COLORS the table holds 16-bit palette indexes instead of four-byte colours,
        // which moves the start of the rows.
        entrySize = usage == DIB_PAL_COLORS ? 2 : 4;
        // The fields are read up to byte 40 even for this size, so the colour table is taken to
        // start at 40.
        if (headerSize == 36)
            headerSize = 40;
    } else {
        return false;
    }
    if (width <= 0 || height == 0 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24))
        return false;
    // Sides the blits refuse anyway; larger ones would overflow the size below.
    if (width > Surface::kMaxSide || height > Surface::kMaxSide || height < -Surface::kMaxSide)
        return false;
    // Rows are padded to 32 bits. An 8-bit DIB 10 wide has 80 bits a row: (80 + 31) / 32 = 3
    // words, so 12 bytes.
    int64_t stride = ((width * bpp + 31) / 32) * 4;
    // A 40-byte header with 256 four-byte colours gives 40 + 1024 = 1064 bytes before the first
    // row.
    int64_t head = headerSize + entries * static_cast<int64_t>(entrySize);
    int64_t rowCount = height < 0 ? -height : height;
    // A negative rows asks for the full height; otherwise only that many rows are required. With a
    // head of 1064, a stride of 12 and a height of 10, the whole takes 1184 bytes, but rows = 3
    // needs only 1100. More rows than the height count as the height.
    int64_t all = head + stride * (rows >= 0 ? std::min(rows, rowCount) : rowCount);
    if (all > static_cast<int64_t>(available))
        return false;
    *headerAndColors = static_cast<size_t>(head);
    *total = static_cast<size_t>(all);
    return true;
}

// A copy of a stored DIB with an aligned header, for the calls that take
// BITMAPINFO and bits.
struct DibCopy {
    // info and bits point into this buffer, so they are good only as long as the DibCopy they
    // belong to, and a member-wise copy would still point into the original's storage.
    std::vector<uint32_t> storage;
    const BITMAPINFO* info = nullptr;
    const void* bits = nullptr;
};

// Copying is needed because the DIB starts at some 16-bit parameter of a record, which need not be
// aligned for the 32-bit fields of BITMAPINFO. On failure out keeps what it had.
bool CopyDib(const uint8_t* p, size_t available, UINT usage, DibCopy& out, int64_t rows = -1)
{
    size_t head = 0, total = 0;
    if (!PackedDibSize(p, available, usage, &head, &total, rows))
        return false;
    // The size is rounded up to 32-bit words, and ten zeroed words follow, so that looking at a
    // whole BITMAPINFO stays inside the buffer even when the stored header is the 12-byte one.
    out.storage.assign((total + 3) / 4 + 10, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(out.storage.data());
    std::memcpy(bytes, p, total);
    out.info = reinterpret_cast<const BITMAPINFO*>(bytes);
    out.bits = bytes + head;
    return true;
}

// A monochrome device bitmap from a 1-bit DIB (rows turned top-down, padded
// to 16 bits), for BS_PATTERN brushes.
HBITMAP MonoBitmapFromDib(const uint8_t* p, size_t available)
{
    // The order of the tests matters: PackedDibSize first proves that the header is there. The
    // 12-byte header is refused because it keeps its depth at another offset than the byte 14 read
    // here.
    size_t head = 0, total = 0;
    if (!PackedDibSize(p, available, DIB_RGB_COLORS, &head, &total) || GetLE32(p) < 36 || GetLE16(p + 14) != 1)
        return HBITMAP();
    LONG width = static_cast<LONG>(GetLE32(p + 4));
    LONG height = static_cast<LONG>(GetLE32(p + 8));
    bool bottomUp = height > 0;
    height = height < 0 ? -height : height;
    if (width > 0x7FFF || height > 0x7FFF)
        return HBITMAP();
    const uint8_t* bits = p + head;
    // DIB rows are padded to 32 bits and device rows to 16, so the device row is the shorter or
    // equal one and copying dstStride bytes stays inside the source row. A width of 40 gives 8
    // bytes in the DIB and 6 in the bitmap.
    size_t srcStride = static_cast<size_t>(((width + 31) / 32) * 4);
    size_t dstStride = static_cast<size_t>(((width + 15) / 16) * 2);
    std::vector<uint8_t> rows(dstStride * static_cast<size_t>(height));
    for (LONG y = 0; y < height; ++y) {
        // A bottom-up DIB stores its last row first: with height 8, output row 0 comes from stored
        // row 7.
        const uint8_t* src = bits + srcStride * static_cast<size_t>(bottomUp ? height - 1 - y : y);
        std::memcpy(&rows[dstStride * static_cast<size_t>(y)], src, dstStride);
    }
    // Only the bits are carried over; the DIB's two colours are not. The caller owns the bitmap.
    return CreateBitmap(width, height, 1, 1, rows.data());
}

// A device bitmap from the rows of an old-layout record, each rowBytes long as the
// record says; the bitmap's own rows may be shorter or longer (their padding differs).
HBITMAP BitmapFromRows(int width, int height, int bpp, int rowBytes, const uint8_t* rows, size_t available)
{
    // The depth is checked here because the callers take it straight from a byte of the record.
    // Zero or negative sides and row lengths end here too, which makes the casts to size_t below
    // harmless.
    if (width <= 0 || height <= 0 || rowBytes <= 0 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24))
        return HBITMAP();
    // All rows must be present at the record's own row length; this is what allows the copy loop
    // to run without further checks.
    if (static_cast<size_t>(rowBytes) * static_cast<size_t>(height) > available)
        return HBITMAP();
    HBITMAP bitmap = CreateBitmap(width, height, 1, static_cast<UINT>(bpp), nullptr);
    if (!bitmap)
        return HBITMAP();
    // Device bitmaps pad their rows to 16 bits.
    size_t stride = static_cast<size_t>(Surface::StrideFor(width, bpp, 2));
    // Only what both rows have in common is copied. For a 1-bit bitmap 10 wide the device row is 2
    // bytes: with rowBytes 4 the last two bytes of each stored row are skipped, and with rowBytes
    // 1 the missing byte stays 0.
    size_t copy = std::min(stride, static_cast<size_t>(rowBytes));
    std::vector<uint8_t> packed(stride * static_cast<size_t>(height));
    for (size_t y = 0; y < static_cast<size_t>(height); ++y)
        std::memcpy(&packed[stride * y], rows + static_cast<size_t>(rowBytes) * y, copy);
    SetBitmapBits(bitmap, static_cast<DWORD>(packed.size()), packed.data());
    return bitmap;
}

// Record functions handled by this player under names of its own. The first three only occupy a
// slot, through OldestObject; the last draws text. As in the other old layouts the high byte
// counts parameters: 0x062F has six, the six words its handler reads before the string.
constexpr WORD kMetaCreateBrush = 0x00F8;
constexpr WORD kMetaCreateBitmapIndirect = 0x02FD;
constexpr WORD kMetaCreateBitmap = 0x06FE;
constexpr WORD kMetaDrawText = 0x062F;

// Plays a single record against a context and a slot array that both belong to the caller. It
// keeps nothing between records, so a new Player for each record works as long as the same slots
// are passed again: they alone link a creation record to the later records that use its object.
class Player {
public:
    // Without a table the slot count is forced to 0. Object and AddObject then refuse before
    // touching the null pointer, while records that need no objects still play.
    Player(HDC hdc, HANDLETABLE* table, UINT handles)
        : m_hdc(hdc), m_slots(table ? table->objectHandle : nullptr), m_handles(table ? handles : 0)
    {}

    bool Play(WORD function, const Params& p);

private:
    // A plain function pointer suffices since the lambdas capture nothing; the player comes in as
    // an argument. Being written inside a static member of Player, they may use its private
    // members.
    struct Handler {
        WORD function;
        bool (*play)(Player& d, const Params& p);
    };
    static std::vector<Handler> Handlers();
    bool ArcPieChord(WORD function, const Params& p);
    bool PaletteEntries(const Params& p);
    bool FillOrFrameRegion(WORD function, const Params& p);
    bool InvertOrPaintRegion(WORD function, const Params& p);
    bool OldestObject();
    bool DibBlt(BOOL stretch, const Params& p);

    bool AddObject(HGDIOBJ obj);
    HGDIOBJ Object(int16_t index) const;
    bool Text(const Params& p);
    bool ExtText(const Params& p);
    bool Poly(WORD function, const Params& p);
    bool CreateRegion(const Params& p);
    bool OldBitmapBlt(WORD function, const Params& p);

    HDC m_hdc;
    HGDIOBJ* m_slots;
    UINT m_handles;
};

// Takes ownership of obj in every case: it ends up in a slot or is deleted. Callers can therefore
// return the result directly without cleaning up.
bool Player::AddObject(HGDIOBJ obj)
{
    if (!obj)
        return false;
    // The lowest free slot has to be taken, because records name objects by the slot numbers that
    // this rule produced. With slots 0 to 2 filled and 1 deleted, the next object becomes number 1
    // again.
    for (UINT i = 0; i < m_handles; ++i)
        if (!m_slots[i]) {
            m_slots[i] = obj;
            return true;
        }
    // No room in the table: nothing could refer to the object later, so it is deleted here instead
    // of leaking, and the record fails.
    DeleteObject(obj);
    return false;
}

// Answers an empty handle both for an index outside the table and for a free slot, so the callers
// need one test. The kind of the object is not checked.
HGDIOBJ Player::Object(int16_t index) const
{
    if (index < 0 || static_cast<UINT>(index) >= m_handles)
        return HGDIOBJ();
    return m_slots[index];
}

// Layout: count, string padded to whole words, y, x. The coordinates come after the string, so
// their place depends on its length. A count of 5 takes 3 words, which puts y at 4 and x at 5, and
// the record needs 6 parameters.
bool Player::Text(const Params& p)
{
    if (!p.Has(1))
        return false;
    int16_t count = p[0];
    if (count < 0)
        return false;
    size_t words = (static_cast<size_t>(count) + 1) / 2;
    if (!p.Has(1 + words + 2))
        return false;
    return TextOut(m_hdc, p[1 + words + 1], p[1 + words], reinterpret_cast<const char*>(p.Bytes(1)), count);
}

// Layout: y, x, count, options, a rectangle only when an option asks for it, the padded string,
// then optional widths. at moves past each part as it is read. With a rectangle and count 3, the
// string starts at 8 and the widths at 10.
bool Player::ExtText(const Params& p)
{
    if (!p.Has(4))
        return false;
    int y = p[0], x = p[1];
    int16_t count = p[2];
    UINT options = static_cast<UINT>(p[3]);
    if (count < 0)
        return false;
    size_t at = 4;
    RECT rect;
    // The rectangle's presence is not stored as such; it follows from these two options.
    // Misjudging it would shift the string and widths by four words.
    bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
    if (hasRect) {
        if (!p.Has(at + 4))
            return false;
        // Unlike the coordinates of most records, the rectangle is stored left first, so it is
        // read in ascending order.
        rect = RECT{p[at], p[at + 1], p[at + 2], p[at + 3]};
        at += 4;
    }
    size_t words = (static_cast<size_t>(count) + 1) / 2;
    if (!p.Has(at + words))
        return false;
    const char* text = reinterpret_cast<const char*>(p.Bytes(at));
    at += words;
    std::vector<int> widths;
    // Widths are optional: they are used only when there is one for each character. With fewer
    // words left the text is still drawn, with null passed for the spacing.
    if (count > 0 && p.Has(at + static_cast<size_t>(count)))
        for (int i = 0; i < count; ++i)
            widths.push_back(p[at + i]);
    return ExtTextOut(m_hdc, x, y, options, hasRect ? &rect : nullptr, text, static_cast<UINT>(count),
                      widths.empty() ? nullptr : widths.data());
}

// Shared by the three polygon kinds. Points are stored x first, in drawing order, and are widened
// from 16 bits into POINT. The result of the drawing call is the record's result, so a refused
// shape stops the playback.
bool Player::Poly(WORD function, const Params& p)
{
    if (!p.Has(1))
        return false;
    if (function == META_POLYPOLYGON) {
        // Layout: number of polygons, one point count for each, then the points of all of them in
        // a row. Two polygons of 3 and 4 points start their points at 3 and need 3 + 2 * 7 = 17
        // parameters.
        int16_t polygons = p[0];
        if (polygons <= 0 || !p.Has(1 + static_cast<size_t>(polygons)))
            return false;
        std::vector<int> counts;
        size_t total = 0;
        for (int i = 0; i < polygons; ++i) {
            // One negative count could be hidden in the total by the others, so each is tested
            // before it is added.
            if (p[1 + i] < 0)
                return false;
            counts.push_back(p[1 + i]);
            total += static_cast<size_t>(p[1 + i]);
        }
        size_t at = 1 + static_cast<size_t>(polygons);
        // Checked before the vector is sized, so the memory asked for is bounded by the length of
        // the record.
        if (!p.Has(at + 2 * total))
            return false;
        std::vector<POINT> points(total);
        for (size_t i = 0; i < total; ++i)
            points[i] = POINT{p[at + 2 * i], p[at + 2 * i + 1]};
        return PolyPolygon(m_hdc, points.data(), counts.data(), polygons);
    }
    int16_t count = p[0];
    if (count < 0 || !p.Has(1 + 2 * static_cast<size_t>(count)))
        return false;
    std::vector<POINT> points(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        points[i] = POINT{p[1 + 2 * i], p[2 + 2 * i]};
    return function == META_POLYGON ? Polygon(m_hdc, points.data(), count) : Polyline(m_hdc, points.data(), count);
}

// Rebuilds a region as the union of rectangles. Each scan is a count, a top, a bottom, count x
// values in left and right pairs, and one closing word, so a scan with one pair takes 6 words.
bool Player::CreateRegion(const Params& p)
{
    // 22-byte head (11 words), then scans.
    if (!p.Has(11))
        return false;
    // Only the number of scans is used from the head. The cast undoes the sign extension, so more
    // than 32767 scans do not turn negative and skip the loop.
    int scans = static_cast<WORD>(p[5]);
    // An empty region to start from: the union with the first piece is then that piece, and a
    // record without scans gives an empty region that still takes its slot.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    size_t at = 11;
    for (int s = 0; s < scans; ++s) {
        if (!p.Has(at + 3)) {
            DeleteObject(rgn);
            return false;
        }
        int count = static_cast<WORD>(p[at]);
        int top = p[at + 1], bottom = p[at + 2];
        // The x values come in pairs, so an odd count is damage. The + 1 is the word that closes
        // the scan, which must be present but is not compared.
        if (count % 2 || !p.Has(at + 3 + static_cast<size_t>(count) + 1)) {
            DeleteObject(rgn);
            return false;
        }
        for (int i = 0; i < count; i += 2) {
            // For x values 10, 20, 40, 50 this adds 10 to 20 and then 40 to 50, both between the
            // scan's top and bottom.
            HRGN piece = CreateRectRgn(p[at + 3 + i], top, p[at + 4 + i], bottom);
            CombineRgn(rgn, rgn, piece, RGN_OR);
            DeleteObject(piece);
        }
        at += 3 + static_cast<size_t>(count) + 1;
    }
    // The region passes to the table here, so unlike the early returns above this one needs no
    // DeleteObject.
    return AddObject(rgn);
}

// BITBLT and STRETCHBLT of the oldest layout carry a device bitmap: its
// 14-byte description (type, width, height, row bytes, planes, bits a pixel,
// a pointer slot) and then the rows.
bool Player::OldBitmapBlt(WORD function, const Params& p)
{
    // STRETCHBLT has two more parameters than BITBLT, the source height and width, placed right
    // after the raster operation. Reading with a running index lets both share the rest of the
    // layout.
    bool stretch = function == META_STRETCHBLT;
    size_t fixed = stretch ? 10 : 8;
    if (!p.Has(fixed))
        return false;
    DWORD rop = p.Dword(0);
    int srcW = 0, srcH = 0, ySrc, xSrc, w, h, y, x;
    size_t i = 2;
    if (stretch) {
        srcH = p[i++];
        srcW = p[i++];
    }
    ySrc = p[i++];
    xSrc = p[i++];
    h = p[i++];
    w = p[i++];
    y = p[i++];
    x = p[i++];
    // BITBLT stores no source size. Using the destination's makes the StretchBlt below a copy
    // without scaling, so one call serves both records.
    if (!stretch) {
        srcW = w;
        srcH = h;
    }
    if (!p.Has(fixed + 7))
        return PatBlt(m_hdc, x, y, w, h, rop);
    const uint8_t* bm = p.Bytes(fixed);
    int width = static_cast<int16_t>(GetLE16(bm + 2));
    int height = static_cast<int16_t>(GetLE16(bm + 4));
    int rowBytes = static_cast<int16_t>(GetLE16(bm + 6));
    int planes = bm[8], bpp = bm[9];
    // Rows of several planes would be laid out differently from what BitmapFromRows reads, so just
    // one plane is accepted.
    if (planes != 1)
        return false;
    HBITMAP bitmap = BitmapFromRows(width, height, bpp, rowBytes, p.Bytes(fixed + 7), p.BytesFrom(fixed + 7));
    if (!bitmap)
        return false;
    // The bitmap becomes a source by being selected into a temporary memory context, which exists
    // only for this one transfer.
    HDC mem = CreateCompatibleDC(HDC());
    HGDIOBJ old = SelectObject(mem, bitmap);
    BOOL ok = StretchBlt(m_hdc, x, y, w, h, mem, xSrc, ySrc, srcW, srcH, rop);
    // The order matters: the bitmap has to be deselected before it can be deleted, and the old
    // object put back before the context goes.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bitmap);
    return ok;
}

bool Player::Play(WORD function, const Params& p)
{
    // Built once, on the first record played, and shared by all players. It holds no state of a
    // playback.
    static const std::vector<Handler> handlers = Handlers();
    // The binary search relies on the order set at the end of Handlers. It finds the first entry
    // not below function, which may be a different one, hence the comparison that follows.
    const auto found = std::lower_bound(handlers.begin(), handlers.end(), function,
                                        [](const Handler& h, WORD f) { return h.function < f; });
    if (found == handlers.end() || found->function != function)
        return true;  // records this layer does not know change nothing
    return found->play(*this, p);
}

// The eight parameters are the call's arguments in reverse: p[7] to p[4] are the bounding box from
// left to bottom, p[3] to p[0] the start and end points.
bool Player::ArcPieChord(WORD function, const Params& p)
{
    if (!p.Has(8))
        return false;
    auto call = function == META_ARC ? Arc : function == META_PIE ? Pie : Chord;
    call(m_hdc, p[7], p[6], p[5], p[4], p[3], p[2], p[1], p[0]);
    return true;
}

// Layout: first entry, count, then four bytes an entry. Changing and animating entries are played
// alike: both write the colours into the palette that is selected in the context.
bool Player::PaletteEntries(const Params& p)
{
    if (!p.Has(2))
        return false;
    int start = static_cast<WORD>(p[0]), count = static_cast<WORD>(p[1]);
    // The count goes up to 65535 and is checked against the bytes left before anything is
    // allocated from it. Sixteen entries need 64 bytes.
    if (p.BytesFrom(2) < static_cast<size_t>(count) * 4)
        return false;
    std::vector<PALETTEENTRY> entries(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = p.Bytes(2) + 4 * i;
        entries[i] = PALETTEENTRY{e[0], e[1], e[2], e[3]};
    }
    // The palette selected into the context.
    HPALETTE current = SelectPalette(m_hdc, HPALETTE(StockObject(DEFAULT_PALETTE).value), FALSE);
    // SelectPalette answers the palette that was selected before, so swapping in the default one
    // is how its handle is learned. It must be selected again after the change, or later records
    // would draw with the default palette.
    if (current) {
        SetPaletteEntries(current, static_cast<UINT>(start), static_cast<UINT>(count), entries.data());
        SelectPalette(m_hdc, current, FALSE);
    }
    return true;
}

// Both records start with the slots of a region and a brush. FRAMEREGION adds the frame's height
// and then its width, which the call takes the other way round.
bool Player::FillOrFrameRegion(WORD function, const Params& p)
{
    bool frame = function == META_FRAMEREGION;
    if (!p.Has(frame ? 4 : 2))
        return false;
    HGDIOBJ rgn = Object(p[0]), brush = Object(p[1]);
    if (!rgn || !brush)
        return false;
    if (frame)
        FrameRgn(m_hdc, HRGN(rgn.value), HBRUSH(brush.value), p[3], p[2]);
    else
        FillRgn(m_hdc, HRGN(rgn.value), HBRUSH(brush.value));
    return true;
}

bool Player::InvertOrPaintRegion(WORD function, const Params& p)
{
    // A record without its parameter and one naming an empty slot both yield an empty handle, so
    // one test refuses both.
    HGDIOBJ rgn = p.Has(1) ? Object(p[0]) : HGDIOBJ();
    if (!rgn)
        return false;
    if (function == META_INVERTREGION)
        InvertRgn(m_hdc, HRGN(rgn.value));
    else
        PaintRgn(m_hdc, HRGN(rgn.value));
    return true;
}

// A packed DIB drawn into a destination rectangle, from a source rectangle of its own size
// (bit blit) or of any size (stretch blit); without a bitmap, a pattern operation over the
// destination (a reserved word follows the source fields).
bool Player::DibBlt(BOOL stretch, const Params& p)
{
    // Counting back from n lets both layouts share the reads: x is p[n - 1], y p[n - 2], width p[n
    // - 3], height p[n - 4], source x p[n - 5] and source y p[n - 6]. Only the stretch form has
    // p[2] and p[3] free for a source size.
    const size_t n = stretch ? 10 : 8;  // the parameters before the bitmap
    if (!p.Has(n))
        return false;
    DibCopy dib;
    if (CopyDib(p.Bytes(n), p.BytesFrom(n), DIB_RGB_COLORS, dib)) {
        const int16_t width = p[n - 3], height = p[n - 4];
        StretchDIBits(m_hdc, p[n - 1], p[n - 2], width, height, p[n - 5], p[n - 6], stretch ? p[3] : width,
                      stretch ? p[2] : height, dib.bits, dib.info, DIB_RGB_COLORS, p.Dword(0));
        return true;
    }
    // One extra word is too short for any DIB header, so this length identifies the form without a
    // bitmap. Any other length that failed above means a damaged or unsupported DIB.
    if (p.Count() != n + 1)
        return false;
    // The reserved word sits before the destination fields and pushes them up by one. For the bit
    // blit, n = 8: height is p[5], width p[6], y p[7] and x p[8].
    PatBlt(m_hdc, p[n], p[n - 1], p[n - 2], p[n - 3], p.Dword(0));
    return true;
}

bool Player::OldestObject()
{
    // Objects of the oldest layouts nothing draws with: the slot is
    // taken all the same, so the indexes of later records stay right.
    LOGBRUSH hollow;
    hollow.lbStyle = BS_NULL;
    return AddObject(CreateBrushIndirect(&hollow));
}

// One handler a record kind, sorted by function for the lookup.
std::vector<Player::Handler> Player::Handlers()
{
    // Parameters are stored last argument first, so LINETO has y in p[0] and x in p[1]. The form
    // "Has(n) && (call, true)" drops the call's own answer: such a record fails only when it is
    // too short, not when the context refuses the operation. Handlers that return a method's
    // result decide for themselves. Function 0, the end record, is accepted and does nothing.
    std::vector<Handler> handlers = {
        {0, [](Player&, const Params&) { return true; }},
        {META_SETBKCOLOR,
         [](Player& d, const Params& p) { return p.Has(2) && (SetBkColor(d.m_hdc, p.Dword(0)), true); }},
        {META_SETTEXTCOLOR,
         [](Player& d, const Params& p) { return p.Has(2) && (SetTextColor(d.m_hdc, p.Dword(0)), true); }},
        {META_SETBKMODE, [](Player& d, const Params& p) { return p.Has(1) && (SetBkMode(d.m_hdc, p[0]), true); }},
        {META_SETMAPMODE, [](Player& d, const Params& p) { return p.Has(1) && (SetMapMode(d.m_hdc, p[0]), true); }},
        {META_SETROP2, [](Player& d, const Params& p) { return p.Has(1) && (SetROP2(d.m_hdc, p[0]), true); }},
        {META_SETPOLYFILLMODE,
         [](Player& d, const Params& p) { return p.Has(1) && (SetPolyFillMode(d.m_hdc, p[0]), true); }},
        {META_SETSTRETCHBLTMODE,
         [](Player& d, const Params& p) { return p.Has(1) && (SetStretchBltMode(d.m_hdc, p[0]), true); }},
        {META_SETTEXTALIGN,
         [](Player& d, const Params& p) { return p.Has(1) && (SetTextAlign(d.m_hdc, static_cast<UINT>(p[0])), true); }},
        {META_SETTEXTCHAREXTRA,
         [](Player& d, const Params& p) { return p.Has(1) && (SetTextCharacterExtra(d.m_hdc, p[0]), true); }},
        {META_SETTEXTJUSTIFICATION,
         [](Player& d, const Params& p) { return p.Has(2) && (SetTextJustification(d.m_hdc, p[1], p[0]), true); }},
        // Nothing a raster context keeps.
        {META_SETRELABS, [](Player&, const Params&) { return true; }},
        {META_SETMAPPERFLAGS, [](Player&, const Params&) { return true; }},
        {META_ESCAPE, [](Player&, const Params&) { return true; }},
        {META_RESIZEPALETTE, [](Player&, const Params&) { return true; }},
        {META_SETWINDOWORG,
         [](Player& d, const Params& p) { return p.Has(2) && (SetWindowOrg(d.m_hdc, p[1], p[0]), true); }},
        {META_SETWINDOWEXT,
         [](Player& d, const Params& p) { return p.Has(2) && (SetWindowExt(d.m_hdc, p[1], p[0]), true); }},
        {META_SETVIEWPORTORG,
         [](Player& d, const Params& p) { return p.Has(2) && (SetViewportOrg(d.m_hdc, p[1], p[0]), true); }},
        {META_SETVIEWPORTEXT,
         [](Player& d, const Params& p) { return p.Has(2) && (SetViewportExt(d.m_hdc, p[1], p[0]), true); }},
        {META_OFFSETWINDOWORG,
         [](Player& d, const Params& p) { return p.Has(2) && (OffsetWindowOrg(d.m_hdc, p[1], p[0]), true); }},
        {META_OFFSETVIEWPORTORG,
         [](Player& d, const Params& p) { return p.Has(2) && (OffsetViewportOrg(d.m_hdc, p[1], p[0]), true); }},
        {META_SCALEWINDOWEXT,
         [](Player& d, const Params& p) {
             // Reversed like the rest: p[3] and p[2] are the multiplier and divisor for x, p[1]
             // and p[0] those for y.
             return p.Has(4) && (ScaleWindowExt(d.m_hdc, p[3], p[2], p[1], p[0]), true);
         }},
        {META_SCALEVIEWPORTEXT,
         [](Player& d, const Params& p) {
             return p.Has(4) && (ScaleViewportExt(d.m_hdc, p[3], p[2], p[1], p[0]), true);
         }},
        {META_LINETO, [](Player& d, const Params& p) { return p.Has(2) && (LineTo(d.m_hdc, p[1], p[0]), true); }},
        {META_MOVETO, [](Player& d, const Params& p) { return p.Has(2) && (MoveTo(d.m_hdc, p[1], p[0]), true); }},
        {META_EXCLUDECLIPRECT,
         [](Player& d, const Params& p) {
             return p.Has(4) && (ExcludeClipRect(d.m_hdc, p[3], p[2], p[1], p[0]), true);
         }},
        {META_INTERSECTCLIPRECT,
         [](Player& d, const Params& p) {
             return p.Has(4) && (IntersectClipRect(d.m_hdc, p[3], p[2], p[1], p[0]), true);
         }},
        {META_OFFSETCLIPRGN,
         [](Player& d, const Params& p) { return p.Has(2) && (OffsetClipRgn(d.m_hdc, p[1], p[0]), true); }},
        {META_ELLIPSE,
         [](Player& d, const Params& p) { return p.Has(4) && (Ellipse(d.m_hdc, p[3], p[2], p[1], p[0]), true); }},
        {META_RECTANGLE,
         [](Player& d, const Params& p) { return p.Has(4) && (Rectangle(d.m_hdc, p[3], p[2], p[1], p[0]), true); }},
        {META_ROUNDRECT,
         [](Player& d, const Params& p) {
             // The corner ellipse comes first in the record, height before width, and then the
             // rectangle from bottom back to left.
             return p.Has(6) && (RoundRect(d.m_hdc, p[5], p[4], p[3], p[2], p[1], p[0]), true);
         }},
        {META_ARC, [](Player& d, const Params& p) { return d.ArcPieChord(META_ARC, p); }},
        {META_PIE, [](Player& d, const Params& p) { return d.ArcPieChord(META_PIE, p); }},
        {META_CHORD, [](Player& d, const Params& p) { return d.ArcPieChord(META_CHORD, p); }},
        {META_PATBLT,
         [](Player& d, const Params& p) {
             // The raster operation fills the first two words, so the geometry starts at p[2] with
             // the height and ends with x at p[5].
             return p.Has(6) && (PatBlt(d.m_hdc, p[5], p[4], p[3], p[2], p.Dword(0)), true);
         }},
        {META_SAVEDC, [](Player& d, const Params&) { SaveDC(d.m_hdc); return true; }},
        {META_RESTOREDC, [](Player& d, const Params& p) { return p.Has(1) && (RestoreDC(d.m_hdc, p[0]), true); }},
        {META_SETPIXEL,
         [](Player& d, const Params& p) { return p.Has(4) && (SetPixel(d.m_hdc, p[3], p[2], p.Dword(0)), true); }},
        {META_FLOODFILL,
         [](Player& d, const Params& p) { return p.Has(4) && (FloodFill(d.m_hdc, p[3], p[2], p.Dword(0)), true); }},
        {META_EXTFLOODFILL,
         [](Player& d, const Params& p) {
             // The fill mode comes first here, so the colour starts at the odd index 1 and y and x
             // follow at 3 and 4.
             return p.Has(5) && (ExtFloodFill(d.m_hdc, p[4], p[3], p.Dword(1), static_cast<UINT>(p[0])), true);
         }},
        {META_TEXTOUT, [](Player& d, const Params& p) { return d.Text(p); }},
        {META_EXTTEXTOUT, [](Player& d, const Params& p) { return d.ExtText(p); }},
        {META_POLYGON, [](Player& d, const Params& p) { return d.Poly(META_POLYGON, p); }},
        {META_POLYLINE, [](Player& d, const Params& p) { return d.Poly(META_POLYLINE, p); }},
        {META_POLYPOLYGON, [](Player& d, const Params& p) { return d.Poly(META_POLYPOLYGON, p); }},
        {META_SELECTOBJECT,
         [](Player& d, const Params& p) {
             // Fails for an empty slot, since drawing on with the previous object would give a
             // different picture. The object stays in its slot while selected; EndPlayback
             // deselects it before deleting it.
             HGDIOBJ obj = p.Has(1) ? d.Object(p[0]) : HGDIOBJ();
             return obj && (SelectObject(d.m_hdc, obj), true);
         }},
        {META_SELECTPALETTE,
         [](Player& d, const Params& p) {
             // Palettes share the table with the other objects but are selected by a call of their
             // own, hence the separate record.
             HGDIOBJ obj = p.Has(1) ? d.Object(p[0]) : HGDIOBJ();
             return obj && (SelectPalette(d.m_hdc, HPALETTE(obj.value), FALSE), true);
         }},
        {META_SELECTCLIPREGION,
         [](Player& d, const Params& p) {
             HGDIOBJ obj = p.Has(1) ? d.Object(p[0]) : HGDIOBJ();
             return obj && (SelectClipRgn(d.m_hdc, HRGN(obj.value)), true);
         }},
        {META_REALIZEPALETTE, [](Player& d, const Params&) { RealizePalette(d.m_hdc); return true; }},
        {META_SETPALENTRIES, [](Player& d, const Params& p) { return d.PaletteEntries(p); }},
        {META_ANIMATEPALETTE, [](Player& d, const Params& p) { return d.PaletteEntries(p); }},
        {META_FILLREGION, [](Player& d, const Params& p) { return d.FillOrFrameRegion(META_FILLREGION, p); }},
        {META_FRAMEREGION, [](Player& d, const Params& p) { return d.FillOrFrameRegion(META_FRAMEREGION, p); }},
        {META_INVERTREGION, [](Player& d, const Params& p) { return d.InvertOrPaintRegion(META_INVERTREGION, p); }},
        {META_PAINTREGION, [](Player& d, const Params& p) { return d.InvertOrPaintRegion(META_PAINTREGION, p); }},
        {META_DELETEOBJECT,
         [](Player& d, const Params& p) {
             // Object has already checked the index, so p[0] can be used on the slots directly
             // below.
             HGDIOBJ obj = p.Has(1) ? d.Object(p[0]) : HGDIOBJ();
             if (!obj)
                 return false;
             DeleteObject(obj);
             // Emptying the slot lets the next creation record take it and keeps EndPlayback from
             // deleting the same handle a second time.
             d.m_slots[p[0]] = HGDIOBJ();
             return true;
         }},
        {META_CREATEPENINDIRECT,
         [](Player& d, const Params& p) { return p.Has(5) && d.AddObject(CreatePen(p[0], p[1], p.Dword(3))); }},
        {META_CREATEBRUSHINDIRECT,
         [](Player& d, const Params& p) {
             // Layout: style, colour in two words, hatch.
             if (!p.Has(4))
                 return false;
             LOGBRUSH lb;
             lb.lbStyle = static_cast<UINT>(p[0]);
             lb.lbColor = p.Dword(1);
             lb.lbHatch = p[3];
             HBRUSH brush;
             if (lb.lbStyle == BS_SOLID || lb.lbStyle == BS_NULL || lb.lbStyle == BS_HATCHED)
                 brush = CreateBrushIndirect(&lb);
             else
                 brush = CreateSolidBrush(lb.lbColor);  // a pattern cannot be stored in this record
             return d.AddObject(brush);
         }},
        {META_CREATEFONTINDIRECT,
         [](Player& d, const Params& p) {
             // Nine words are the five 16-bit values and eight bytes in front of the name. The
             // name may be cut short in the record, so the number of bytes present is passed
             // along.
             if (!p.Has(9))
                 return false;
             LOGFONT lf = ReadLogFont(p.Bytes(0), p.BytesFrom(0));
             return d.AddObject(CreateFontIndirect(&lf));
         }},
        {META_CREATEPALETTE,
         [](Player& d, const Params& p) {
             // The first word is not looked at; the second is the number of entries. An empty
             // palette is refused.
             if (!p.Has(2))
                 return false;
             int count = static_cast<WORD>(p[1]);
             if (count == 0 || p.BytesFrom(2) < static_cast<size_t>(count) * 4)
                 return false;
             // One 32-bit word holds the version and count, and each entry takes another, so 16
             // colours need 17 words. Using 32-bit storage also gives LOGPALETTE its alignment.
             std::vector<uint32_t> storage(1 + static_cast<size_t>(count));
             auto* lp = reinterpret_cast<LOGPALETTE*>(storage.data());
             lp->palVersion = 0x300;
             lp->palNumEntries = static_cast<WORD>(count);
             PALETTEENTRY* entries = lp->palPalEntry;
             for (int i = 0; i < count; ++i) {
                 const uint8_t* e = p.Bytes(2) + 4 * i;
                 entries[i] = PALETTEENTRY{e[0], e[1], e[2], e[3]};
             }
             return d.AddObject(CreatePalette(lp));
         }},
        {META_CREATEPATTERNBRUSH,
         [](Player& d, const Params& p) {
             // Device bitmap description (14 bytes), 18 unused bytes, rows.
             if (!p.Has(16))
                 return false;
             // The same 14-byte description as in OldBitmapBlt, but the rows start at byte 14 + 18
             // = 32, which is parameter 16.
             const uint8_t* bm = p.Bytes(0);
             int width = static_cast<int16_t>(GetLE16(bm + 2));
             int height = static_cast<int16_t>(GetLE16(bm + 4));
             int rowBytes = static_cast<int16_t>(GetLE16(bm + 6));
             int bpp = bm[9];
             if (bm[8] != 1)
                 return false;
             HBITMAP bitmap = BitmapFromRows(width, height, bpp, rowBytes, p.Bytes(16), p.BytesFrom(16));
             if (!bitmap)
                 return false;
             HBRUSH brush = CreatePatternBrush(bitmap);
             // The brush does not need the bitmap once it has been made, so the bitmap is released
             // whether or not the brush could be created.
             DeleteObject(bitmap);
             return d.AddObject(brush);
         }},
        {META_DIBCREATEPATTERNBRUSH,
         [](Player& d, const Params& p) {
             if (!p.Has(2))
                 return false;
             UINT style = static_cast<UINT>(p[0]);
             UINT usage = static_cast<UINT>(p[1]);
             // BS_PATTERN stands for a device bitmap that was stored as a DIB, so it is turned
             // back into a monochrome bitmap; a DIB of another depth fails here. Other styles keep
             // the DIB with its colours and the stored usage.
             if (style == BS_PATTERN) {
                 HBITMAP bitmap = MonoBitmapFromDib(p.Bytes(2), p.BytesFrom(2));
                 if (!bitmap)
                     return false;
                 HBRUSH brush = CreatePatternBrush(bitmap);
                 DeleteObject(bitmap);
                 return d.AddObject(brush);
             }
             DibCopy dib;
             if (!CopyDib(p.Bytes(2), p.BytesFrom(2), usage, dib))
                 return false;
             return d.AddObject(CreateDIBPatternBrushPt(dib.info, usage));
         }},
        {META_CREATEREGION, [](Player& d, const Params& p) { return d.CreateRegion(p); }},
        {kMetaCreateBrush, [](Player& d, const Params&) { return d.OldestObject(); }},
        {kMetaCreateBitmapIndirect, [](Player& d, const Params&) { return d.OldestObject(); }},
        {kMetaCreateBitmap, [](Player& d, const Params&) { return d.OldestObject(); }},
        {kMetaDrawText,
         [](Player& d, const Params& p) {
             // Format, count, rectangle (left, top, right, bottom), string.
             if (!p.Has(6))
                 return false;
             // A negative count would tell DrawText to look for a terminating zero, which could
             // lie beyond the record, so it is refused.
             int16_t count = p[1];
             if (count < 0 || p.BytesFrom(6) < static_cast<size_t>(count))
                 return false;
             // DrawText takes the rectangle by pointer and may change it, so it gets a local copy;
             // a changed rectangle is dropped.
             RECT rect{p[2], p[3], p[4], p[5]};
             DrawText(d.m_hdc, reinterpret_cast<const char*>(p.Bytes(6)), count, &rect, static_cast<UINT>(p[0]));
             return true;
         }},
        {META_STRETCHDIB,
         [](Player& d, const Params& p) {
             // Layout: raster operation in two words, usage, source height, width, y and x, then
             // destination height, width, y and x, and the DIB from parameter 11. Unlike DibBlt
             // there is no form without a bitmap, so a DIB that cannot be copied fails the record.
             if (!p.Has(11))
                 return false;
             UINT usage = static_cast<UINT>(p[2]);
             DibCopy dib;
             if (!CopyDib(p.Bytes(11), p.BytesFrom(11), usage, dib))
                 return false;
             StretchDIBits(d.m_hdc, p[10], p[9], p[8], p[7], p[6], p[5], p[4], p[3], dib.bits, dib.info, usage,
                           p.Dword(0));
             return true;
         }},
        {META_DIBSTRETCHBLT, [](Player& d, const Params& p) { return d.DibBlt(TRUE, p); }},
        {META_DIBBITBLT, [](Player& d, const Params& p) { return d.DibBlt(FALSE, p); }},
        {META_SETDIBTODEV,
         [](Player& d, const Params& p) {
             // Layout: usage, number of scan lines, first scan line, source y and x, height,
             // width, destination y and x, and the DIB from parameter 9. For a DIB of 200 rows
             // with 50 scan lines the header still says 200, so the count is passed to CopyDib,
             // which then asks for 50 rows only.
             if (!p.Has(9))
                 return false;
             UINT usage = static_cast<UINT>(p[0]);
             DibCopy dib;
             // The record holds only the scan lines it draws.
             if (!CopyDib(p.Bytes(9), p.BytesFrom(9), usage, dib, static_cast<WORD>(p[1])))
                 return false;
             SetDIBitsToDevice(d.m_hdc, p[8], p[7], p[6], p[5], p[4], p[3], static_cast<UINT>(p[2]),
                               static_cast<UINT>(p[1]), dib.bits, dib.info, usage);
             return true;
         }},
        {META_BITBLT, [](Player& d, const Params& p) { return d.OldBitmapBlt(META_BITBLT, p); }},
        {META_STRETCHBLT, [](Player& d, const Params& p) { return d.OldBitmapBlt(META_STRETCHBLT, p); }},
    };
    // Play searches this list by halves, so it must be in order of function. Sorting here lets
    // entries be added above in any place.
    std::sort(handlers.begin(), handlers.end(),
              [](const Handler& a, const Handler& b) { return a.function < b.function; });
    return handlers;
}

// What a playback has to put back: the objects selected before it started,
// so that the objects it made can be deleted.
struct Selection {
    // Plain handles, not owned: the objects belong to whoever selected them before the playback.
    HGDIOBJ pen, brush, font, palette;
};

Selection CurrentSelection(HDC hdc)
{
    // For a recording context, or one that cannot be found, the four handles stay empty, and
    // EndPlayback then restores nothing.
    Selection s;
    if (DeviceContext* dc = LookupDC(hdc); dc && !dc->Recorder()) {
        s.pen = dc->State().pen;
        s.brush = dc->State().brush;
        s.font = dc->State().font;
        s.palette = dc->State().palette;
    }
    return s;
}

// Runs after the last record, also when the playback failed midway. Selections are put back first
// and the slots deleted second, since an object still selected in the context must not be deleted.
void EndPlayback(HDC hdc, const Selection& before, std::vector<HGDIOBJ>& slots)
{
    // The context is looked up again rather than kept from the start, because an enumeration
    // callback may have deleted it meanwhile. The objects in the slots are deleted either way.
    if (DeviceContext* dc = LookupDC(hdc); dc && !dc->Recorder()) {
        const DcState& now = dc->State();
        // Only a selection that is about to be deleted is replaced. Whatever else is selected by
        // now, such as an object a callback chose, is left as it is.
        auto isOurs = [&](uint16_t handle) {
            return std::any_of(slots.begin(), slots.end(), [&](HGDIOBJ h) { return h.value == handle; });
        };
        if (before.pen && isOurs(now.pen.value))
            SelectObject(hdc, before.pen);
        if (before.brush && isOurs(now.brush.value))
            SelectObject(hdc, before.brush);
        if (before.font && isOurs(now.font.value))
            SelectObject(hdc, before.font);
        if (before.palette && isOurs(now.palette.value))
            SelectPalette(hdc, HPALETTE(before.palette.value), FALSE);
    }
    for (HGDIOBJ& h : slots)
        if (h) {
            DeleteObject(h);
            h = HGDIOBJ();
        }
}

// A record copied to storage aligned for METARECORD.
struct AlignedRecord {
    // One buffer serves record after record, so the pointer from Set is good only until the next
    // Set.
    std::vector<uint32_t> storage;
    METARECORD* Set(std::span<const uint8_t> bytes)
    {
        // At least two whole zeroed words follow the record. The smallest record is 6 bytes while
        // METARECORD takes 8, and a 6-byte record gets 6 / 4 + 3 = 4 words here, or 16 bytes.
        storage.assign(bytes.size() / 4 + 3, 0);
        std::memcpy(storage.data(), bytes.data(), bytes.size());
        return reinterpret_cast<METARECORD*>(storage.data());
    }
};

// The handle-table slots of a playback, as the HANDLETABLE the callers see.
HANDLETABLE* TableOf(std::vector<HGDIOBJ>& slots) { return reinterpret_cast<HANDLETABLE*>(slots.data()); }

// The loop shared by playing and enumerating. It owns the handle table for the whole run and calls
// onRecord with the record's bytes, the slots and the number of slots the header asks for; false
// from onRecord ends the run. FALSE comes back for a bad handle or header, a stopped run or a
// damaged record.
template <class OnRecord>
BOOL Walk(HDC hdc, HMETAFILE metafile, OnRecord onRecord)
{
    MetafileObject* mf = LookupMetafile(metafile);
    if (!mf || !LookupDC(hdc))
        return FALSE;
    // A copy: a callback may delete the metafile or play it elsewhere.
    std::vector<uint8_t> bytes = mf->bytes;
    // The walker only refers to bytes, so the copy has to stay unchanged until the loop is over.
    MetaRecordWalker walker(bytes);
    METAHEADER header;
    if (!walker.Begin(&header))
        return FALSE;
    // At least one slot is made so that the table pointer is not null even for a metafile without
    // objects. The count passed on remains the header's, so that spare slot is not offered for
    // use.
    std::vector<HGDIOBJ> slots(std::max<size_t>(header.mtNoObjects, 1));
    // Taken before the first record runs, as the records may select their own objects at once.
    Selection before = CurrentSelection(hdc);
    bool ok = true;
    std::span<const uint8_t> record;
    while (walker.Next(record)) {
        // The end record stops the loop before onRecord, so an enumeration callback does not see
        // it.
        if (GetLE16(&record[4]) == 0)
            break;
        if (!onRecord(record, slots, header.mtNoObjects)) {
            ok = false;
            break;
        }
    }
    // Next answers false both at the end and on damage, so the reason has to be asked for. The
    // records before the damaged one have been handled by then.
    if (walker.Damaged())
        ok = false;
    EndPlayback(hdc, before, slots);
    return ok ? TRUE : FALSE;
}

}  // namespace

}  // namespace gdi

using namespace gdi;

// Lets an enumeration callback, or any caller with a table, play a single record. The table stays
// the caller's: objects created here remain in it, and nothing is deselected or deleted
// afterwards.
BOOL PlayMetaFileRecord(HDC hdc, HANDLETABLE* table, const METARECORD* record, UINT handles)
{
    if (!record || !LookupDC(hdc))
        return FALSE;
    const auto* bytes = reinterpret_cast<const uint8_t*>(record);
    // The size is taken from the record itself, as no length is passed in. The caller must make
    // sure that this many words are really there.
    DWORD words = GetLE32(bytes);
    // Below 3 the subtraction of the six leading bytes would wrap around to a huge count. The
    // upper limit keeps the size in bytes below 2^31.
    if (words < 3 || words > 0x7FFFFFFF / 2)
        return FALSE;
    Player player(hdc, table, handles);
    return player.Play(GetLE16(bytes + 4), Params(bytes + 6, words - 3)) ? TRUE : FALSE;
}

BOOL PlayMetaFile(HDC hdc, HMETAFILE metafile)
{
    // The walker has set the record's length, so the parameter count comes from the span: half the
    // bytes less the three words of size and function. A record of 10 bytes has 2 parameters.
    return Walk(hdc, metafile, [&](std::span<const uint8_t> record, std::vector<HGDIOBJ>& slots, UINT handles) {
        Player player(hdc, TableOf(slots), handles);
        return player.Play(GetLE16(&record[4]), Params(record.data() + 6, record.size() / 2 - 3));
    });
}

BOOL EnumMetaFile(HDC hdc, HMETAFILE metafile, MFENUMPROC proc, LPARAM data)
{
    if (!proc)
        return FALSE;
    // Declared outside the lambda so that the buffer is reused and the record stays in place while
    // the callback runs.
    AlignedRecord aligned;
    return Walk(hdc, metafile, [&](std::span<const uint8_t> record, std::vector<HGDIOBJ>& slots, UINT handles) {
        // Nothing is drawn here; a callback that wants the record played passes its arguments on
        // to PlayMetaFileRecord. It must do so for creation and delete records too if later ones
        // are to find their objects in the table.
        return proc(hdc, TableOf(slots), aligned.Set(record), static_cast<int>(handles), data) != 0;
    });
}
