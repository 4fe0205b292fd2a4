/*
 * Turns drawing calls made on a metafile context into a stream of word-aligned binary records, and
 * writes that stream out with a header when the context is closed. CreateMetaFile attaches a
 * recorder to a new context. From then on plain calls append records directly, while calls that
 * name objects first swap each handle for a slot number, writing a creation record where the
 * recording does not yet hold that object. Live recorders are also kept in a shared list, so that
 * deleting an object elsewhere frees its slot in each recording that knows it. CloseMetaFile
 * finishes the stream, optionally saves it, and must do so before it deletes the context that
 * holds the recorder.
 */
#include "platform/gdi/metafilerecorder.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/gdi/fontobject.h"
#include "platform/kernel/dosfs.h"

namespace gdi {

namespace {

// Bytes are pushed low one first by hand, so the stored order does not depend on the host: 0x0300
// becomes 00 03.
void AppendLE16(std::vector<uint8_t>& out, WORD v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void AppendLE32(std::vector<uint8_t>& out, DWORD v)
{
    AppendLE16(out, static_cast<WORD>(v));
    AppendLE16(out, static_cast<WORD>(v >> 16));
}

// A packed DIB (40-byte header, colour table, bottom-up rows of 4-byte
// stride) of a brush's pattern.
std::vector<uint8_t> PatternDib(const BrushObject& brush, UINT usage)
{
    std::vector<uint8_t> dib;
    const Surface& s = *brush.pattern;
    int bpp = s.Bpp();
    int32_t stride = Surface::StrideFor(s.Width(), bpp, 4);
    // Up to 8 bits per pixel the table has one entry for each possible pixel value, so 16 at 4
    // bpp; deeper patterns have no table.
    int entries = bpp <= 8 ? (1 << bpp) : 0;
    AppendLE32(dib, 40);
    AppendLE32(dib, static_cast<DWORD>(s.Width()));
    AppendLE32(dib, static_cast<DWORD>(s.Height()));
    AppendLE16(dib, 1);
    AppendLE16(dib, static_cast<WORD>(bpp));
    AppendLE32(dib, BI_RGB);
    AppendLE32(dib, static_cast<DWORD>(stride * s.Height()));
    AppendLE32(dib, 0);
    AppendLE32(dib, 0);
    AppendLE32(dib, 0);
    AppendLE32(dib, 0);
    if (usage == DIB_PAL_COLORS) {
        // Here the table holds 16-bit palette indexes instead of colours. A brush with too few
        // indexes is filled up with 0, so the table keeps the length a reader derives from the bit
        // depth.
        for (int i = 0; i < entries; ++i)
            AppendLE16(dib, i < static_cast<int>(brush.paletteIndexes.size()) ? brush.paletteIndexes[i] : 0);
        if (entries % 2)
            AppendLE16(dib, 0);
    } else {
        const std::vector<RGBQUAD>& colors = s.Colors();
        for (int i = 0; i < entries; ++i) {
            RGBQUAD q{};
            if (i < static_cast<int>(colors.size()))
                q = colors[i];
            else if (bpp == 1 && i == 1)
                q = RGBQUAD{255, 255, 255, 0};
            dib.push_back(q.rgbBlue);
            dib.push_back(q.rgbGreen);
            dib.push_back(q.rgbRed);
            dib.push_back(0);
        }
    }
    for (int32_t y = s.Height() - 1; y >= 0; --y) {
        // The row starts zeroed because packed pixels are ORed in below and because the padding up
        // to the stride must be defined.
        std::vector<uint8_t> row(static_cast<size_t>(stride), 0);
        for (int32_t x = 0; x < s.Width(); ++x) {
            uint32_t v = s.Get(x, y);
            if (bpp == 24) {
                row[x * 3] = GetBValue(v);
                row[x * 3 + 1] = GetGValue(v);
                row[x * 3 + 2] = GetRValue(v);
            } else {
                int bit = x * bpp;
                // Pixels fill a byte from its high bits down. At 4 bpp, x = 2 gives bit 8, so byte
                // 1 shifted by 4, the high half; x = 3 gives bit 12, so byte 1 shifted by 0, the
                // low half.
                row[bit / 8] |= static_cast<uint8_t>(v << (8 - bpp - bit % 8));
            }
        }
        dib.insert(dib.end(), row.begin(), row.end());
    }
    return dib;
}

// The stored region: a 22-byte head, then one scan a band
// (count of x values, top, bottom, the x values, the count again).
std::vector<uint8_t> RegionParams(const Region& region)
{
    std::vector<uint8_t> scans;
    WORD maxScan = 0;
    WORD scanCount = 0;
    for (const Band& band : region.Bands()) {
        WORD count = static_cast<WORD>(band.spans.size() * 2);
        AppendLE16(scans, count);
        AppendLE16(scans, static_cast<WORD>(band.y0));
        AppendLE16(scans, static_cast<WORD>(band.y1));
        for (const Span& span : band.spans) {
            AppendLE16(scans, static_cast<WORD>(span.x0));
            AppendLE16(scans, static_cast<WORD>(span.x1));
        }
        AppendLE16(scans, count);
        maxScan = std::max(maxScan, static_cast<WORD>(band.spans.size()));
        ++scanCount;
    }
    RECT box = region.Bounds();
    std::vector<uint8_t> out;
    AppendLE16(out, 0);  // next in chain
    AppendLE16(out, 6);  // object type: region
    AppendLE32(out, 0);  // object count
    // The size counts the head as well as the scans. A region of one band with one span has a
    // 12-byte scan (count, top, bottom, two x values, count), so 34 is stored.
    AppendLE16(out, static_cast<WORD>(22 + scans.size()));
    AppendLE16(out, scanCount);
    AppendLE16(out, maxScan);
    AppendLE16(out, static_cast<WORD>(box.left));
    AppendLE16(out, static_cast<WORD>(box.top));
    AppendLE16(out, static_cast<WORD>(box.right));
    AppendLE16(out, static_cast<WORD>(box.bottom));
    out.insert(out.end(), scans.begin(), scans.end());
    return out;
}

}  // namespace

namespace {

// The recorders alive, to hear of deleted objects.
std::vector<MetaRecorder*>& LiveRecorders()
{
    static std::vector<MetaRecorder*> recorders;
    return recorders;
}

}  // namespace

// DeleteObject calls this for objects that are not stock. The handle goes to all live recorders,
// since several metafiles may be open at once and each has its own slots.
void MetafileObjectDeleted(HGDIOBJ obj)
{
    for (MetaRecorder* recorder : LiveRecorders())
        recorder->ObjectDeleted(obj);
}

MetaRecorder::~MetaRecorder()
{
    auto& live = LiveRecorders();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void MetaRecorder::ObjectDeleted(HGDIOBJ obj)
{
    // A recording that never used the object has no slot for it, so nothing is written.
    if (m_known.count(obj.value))
        RecordObjects(META_DELETEOBJECT, std::span<const HGDIOBJ>(&obj, 1), {});
}

MetaRecorder::MetaRecorder()
{
    LiveRecorders().push_back(this);
    // Selecting an object returns the one it replaces, so the first selection of each kind needs
    // something to return. These entries are only remembered; no creation or selection record is
    // written for them.
    m_selected[kPen] = StockObject(BLACK_PEN);
    m_selected[kBrush] = StockObject(WHITE_BRUSH);
    m_selected[kFont] = StockObject(SYSTEM_FONT);
    m_selected[kPalette] = StockObject(DEFAULT_PALETTE);
}

// Lays out one record: a 32-bit size in words, the function word, then the parameters. The size
// includes the three words of size and function. Five parameter bytes take 3 words, so the size is
// 6 words: 4 + 2 + 5 bytes and one byte of padding make 12.
bool MetaRecorder::RecordBytes(WORD function, std::span<const uint8_t> params)
{
    size_t paramWords = (params.size() + 1) / 2;
    DWORD words = static_cast<DWORD>(3 + paramWords);
    AppendLE32(m_records, words);
    AppendLE16(m_records, function);
    m_records.insert(m_records.end(), params.begin(), params.end());
    if (params.size() % 2)
        m_records.push_back(0);
    // The header needs the size of the largest record, so it is tracked here, where all records
    // pass through.
    m_maxRecord = std::max(m_maxRecord, words);
    return true;
}

bool MetaRecorder::Record(WORD function, std::span<const int16_t> params)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(params.size() * 2);
    for (int16_t p : params)
        AppendLE16(bytes, static_cast<WORD>(p));
    return RecordBytes(function, bytes);
}

bool MetaRecorder::RecordDib(WORD function, std::span<const int16_t> params, std::span<const uint8_t> packedDib)
{
    std::vector<uint8_t> bytes;
    for (int16_t p : params)
        AppendLE16(bytes, static_cast<WORD>(p));
    bytes.insert(bytes.end(), packedDib.begin(), packedDib.end());
    return RecordBytes(function, bytes);
}

// Takes the lowest free slot, because playback of a Windows metafile puts each created object in
// the lowest free entry of its table, and both sides must agree on the number. With slots 0 to 2
// in use and 1 freed, the next object gets 1, not 3.
int MetaRecorder::FreeSlot()
{
    for (size_t i = 0; i < m_slotUsed.size(); ++i)
        if (!m_slotUsed[i]) {
            m_slotUsed[i] = true;
            return static_cast<int>(i);
        }
    // The limit keeps the slot count within the 16-bit object count of the header.
    if (m_slotUsed.size() >= 0xFFFF)
        return -1;
    m_slotUsed.push_back(true);
    return static_cast<int>(m_slotUsed.size() - 1);
}

// Builds the function word followed by the parameters, without the record size. SlotFor uses these
// bytes twice: as the record to write and as a snapshot to tell whether the object has changed.
// Kinds with no case here, such as bitmaps, give false and cannot be recorded.
bool MetaRecorder::CreationRecord(GdiObject* obj, std::vector<uint8_t>& out)
{
    out.clear();
    switch (obj->Kind()) {
    case ObjKind::Pen: {
        auto* pen = static_cast<PenObject*>(obj);
        AppendLE16(out, META_CREATEPENINDIRECT);
        AppendLE16(out, static_cast<WORD>(pen->style));
        AppendLE16(out, static_cast<WORD>(pen->width));
        // The pen width is stored as a point, and this is its y half.
        AppendLE16(out, 0);
        AppendLE32(out, pen->color);
        return true;
    }
    case ObjKind::Brush: {
        auto* brush = static_cast<BrushObject*>(obj);
        if ((brush->style == BS_PATTERN || brush->style == BS_DIBPATTERN) && brush->pattern) {
            // Palette indexes on the brush mean that its colour table refers to a palette; the
            // usage word tells the reader which kind of table follows.
            UINT usage = brush->paletteIndexes.empty() ? DIB_RGB_COLORS : DIB_PAL_COLORS;
            AppendLE16(out, META_DIBCREATEPATTERNBRUSH);
            AppendLE16(out, static_cast<WORD>(brush->patternIsMonoDdb ? BS_PATTERN : BS_DIBPATTERN));
            AppendLE16(out, static_cast<WORD>(usage));
            std::vector<uint8_t> dib = PatternDib(*brush, usage);
            out.insert(out.end(), dib.begin(), dib.end());
            return true;
        }
        AppendLE16(out, META_CREATEBRUSHINDIRECT);
        AppendLE16(out, static_cast<WORD>(brush->style));
        AppendLE32(out, brush->color);
        AppendLE16(out, static_cast<WORD>(brush->hatch));
        return true;
    }
    case ObjKind::Font: {
        auto* font = static_cast<FontObject*>(obj);
        AppendLE16(out, META_CREATEFONTINDIRECT);
        uint8_t stored[LOGFONT_STORED_SIZE];
        WriteLogFont(font->logFont, stored);
        out.insert(out.end(), stored, stored + sizeof stored);
        return true;
    }
    case ObjKind::Palette: {
        auto* pal = static_cast<PaletteObject*>(obj);
        AppendLE16(out, META_CREATEPALETTE);
        AppendLE16(out, 0x300);
        AppendLE16(out, static_cast<WORD>(pal->entries.size()));
        for (const PALETTEENTRY& e : pal->entries) {
            out.push_back(e.peRed);
            out.push_back(e.peGreen);
            out.push_back(e.peBlue);
            out.push_back(e.peFlags);
        }
        return true;
    }
    case ObjKind::Region: {
        AppendLE16(out, META_CREATEREGION);
        std::vector<uint8_t> params = RegionParams(static_cast<RegionObject*>(obj)->region);
        out.insert(out.end(), params.begin(), params.end());
        return true;
    }
    default: return false;
    }
}

// A known handle alone is not enough to reuse a slot, since the table hands freed handles out
// again and an object such as a palette can be edited in place. The object is therefore serialised
// on each use and compared with what was recorded. After SetPaletteEntries changes a colour, the
// next selection writes a new creation record under a new slot.
int MetaRecorder::SlotFor(HGDIOBJ handle)
{
    GdiObject* obj = ObjectTable::Instance().Find(handle.value);
    if (!obj)
        return -1;
    std::vector<uint8_t> creation;
    if (!CreationRecord(obj, creation))
        return -1;
    auto it = m_known.find(handle.value);
    if (it != m_known.end() && it->second.creation == creation)
        return it->second.slot;
    // A new object, or the handle now names another one: a slot of its own.
    int slot = FreeSlot();
    if (slot < 0)
        return -1;
    // The first two bytes are the function word, which RecordBytes takes separately; the rest are
    // the parameters. This must come before the move below empties the vector.
    RecordBytes(GetLE16(creation.data()), std::span<const uint8_t>(creation).subspan(2));
    m_known[handle.value] = Known{slot, std::move(creation)};
    return slot;
}

// Slots come first in the record and the other parameters after them. SlotFor writes any creation
// record before this call's own record is appended, so playback has the object when it is used. An
// object that cannot be recorded makes the call return 0 without its record being written.
LRESULT MetaRecorder::RecordObjects(WORD function, std::span<const HGDIOBJ> objects, std::span<const int16_t> params)
{
    std::vector<int16_t> words;
    for (HGDIOBJ obj : objects) {
        // Deletion looks only in m_known, not in the object table, and handles just the first
        // object. An unknown handle counts as success. The slot number is read before the entry is
        // erased, because the iterator is invalid afterwards.
        if (function == META_DELETEOBJECT) {
            auto it = m_known.find(obj.value);
            if (it == m_known.end())
                return TRUE;
            int16_t slot = static_cast<int16_t>(it->second.slot);
            m_slotUsed[it->second.slot] = false;
            m_known.erase(it);
            Record(META_DELETEOBJECT, std::span<const int16_t>(&slot, 1));
            return TRUE;
        }
        int slot = SlotFor(obj);
        if (slot < 0)
            return 0;
        words.push_back(static_cast<int16_t>(slot));
    }
    words.insert(words.end(), params.begin(), params.end());
    Record(function, words);

    LRESULT result = TRUE;
    if (function == META_SELECTOBJECT || function == META_SELECTPALETTE) {
        // The loop above already found this object in SlotFor, so the lookup cannot give null
        // here. At least one object must have been passed.
        GdiObject* obj = ObjectTable::Instance().Find(objects[0].value);
        int kind = -1;
        switch (obj->Kind()) {
        case ObjKind::Pen: kind = kPen; break;
        case ObjKind::Brush: kind = kBrush; break;
        case ObjKind::Font: kind = kFont; break;
        case ObjKind::Palette: kind = kPalette; break;
        default: break;
        }
        if (kind >= 0) {
            // Like SelectObject, the result is the handle selected before: the first pen chosen
            // returns the stock black pen set in the constructor.
            result = m_selected[kind].value;
            m_selected[kind] = objects[0];
        }
    } else if (function == META_SELECTCLIPREGION) {
        result = SIMPLEREGION;
    }
    // Regions are recorded for the one call that uses them: their slot is
    // given back at once, so a region changed later is recorded again.
    for (HGDIOBJ obj : objects) {
        // The nested call takes the delete branch and returns, so the recursion is one level deep.
        // A region listed twice is no longer known the second time and writes nothing more.
        GdiObject* o = ObjectTable::Instance().Find(obj.value);
        if (o && o->Kind() == ObjKind::Region)
            RecordObjects(META_DELETEOBJECT, std::span<const HGDIOBJ>(&obj, 1), {});
    }
    return result;
}

// Appends the end record to m_records itself, so it is meant to run once, after the last drawing
// call.
std::vector<uint8_t> MetaRecorder::Finish(WORD type)
{
    RecordBytes(0, {});
    std::vector<uint8_t> out(METAHEADER_SIZE);
    METAHEADER h;
    h.mtType = type;
    h.mtHeaderSize = METAHEADER_SIZE / 2;
    h.mtVersion = 0x0300;
    // Sizes are in words, and the division is exact because RecordBytes pads odd parameters. With
    // the standard 18-byte header and only the 6-byte end record, the result is 12.
    h.mtSize = static_cast<DWORD>((METAHEADER_SIZE + m_records.size()) / 2);
    // m_slotUsed never shrinks, so its length is the largest number of slots held at one time,
    // which is the table size playback needs.
    h.mtNoObjects = static_cast<WORD>(m_slotUsed.size());
    h.mtMaxRecord = m_maxRecord;
    h.mtNoParameters = 0;
    WriteMetaHeader(h, out.data());
    out.insert(out.end(), m_records.begin(), m_records.end());
    return out;
}

// Gives null both for a context without a recorder and for one whose recorder is of another class;
// CloseMetaFile relies on this to reject ordinary contexts.
MetaRecorder* RecorderOf(DeviceContext& dc) { return dynamic_cast<MetaRecorder*>(dc.Recorder()); }

}  // namespace gdi

using namespace gdi;

HDC CreateMetaFile(LPCSTR fileName)
{
    auto dc = std::make_unique<DeviceContext>(DcKind::Metafile);
    auto recorder = std::make_unique<MetaRecorder>();
    // With no name the path stays empty, which CloseMetaFile reads as a metafile kept in memory.
    if (fileName)
        recorder->fileName = DosPathToHost(fileName);
    dc->SetRecorder(std::move(recorder));
    return NewDC(std::move(dc));
}

HMETAFILE CloseMetaFile(HDC hdc)
{
    DeviceContext* dc = LookupDC(hdc);
    MetaRecorder* recorder = dc ? RecorderOf(*dc) : nullptr;
    if (!recorder)
        return HMETAFILE();
    bool disk = !recorder->fileName.empty();
    // The type word is 2 for a metafile on disk and 1 for one in memory. Even a disk metafile
    // keeps its bytes for the handle returned at the end.
    std::vector<uint8_t> bytes = recorder->Finish(disk ? 2 : 1);
    if (disk) {
        std::ofstream out(recorder->fileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            // The context goes away on failure too, so the caller's handle is used up whichever
            // way this ends.
            DeleteDC(hdc);
            return HMETAFILE();
        }
    }
    DeleteDC(hdc);
    return NewMetafile(std::move(bytes));
}
