/*
 * Decodes CUT pictures and finds their colours. CCutReader::Examine takes the size from the
 * header, notes whether the palette file exists and stores that with the resume points in its
 * block. CCutImageSource copies the block into m_info, loads the palette in BeginRows and has
 * CCutDecoder expand the rows. The decoder works on that same m_info, so resume points learned on
 * the way return to the reader after each ReadRow. BeginRows has to come before ReadRow, because
 * it places the feed on the first row.
 */
#include "graphics/readers/cutreader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "pageobjects/graphicimportinfo.h"
#include "platform/base/byteorder.h"
#include "storage/fileutil.h"

// The palette flag takes bytes 0 and 1, low byte first, and the resume points start at byte 2.
// Load relies on the same offsets.
void CCutInfo::Store(uint8_t* block) const
{
    PutLE16(block, m_paletteFound);
    m_resume.Store(block + 2);
}

void CCutInfo::Load(const uint8_t* block)
{
    m_paletteFound = GetLE16(block);
    m_resume.Load(block + 2);
}

ERRORCODE ReadCutHeader(CStorageDevice* stream, uint16_t* width, uint16_t* height, CCutInfo* info)
{
    uint8_t h[6];
    if (ERRORCODE error = stream->Seek(0, 0); error != ERRORCODE_None)
        return error;
    if (ERRORCODE error = stream->Read(h, sizeof h); error != ERRORCODE_None)
        return error;
    *width = GetLE16(h);
    *height = GetLE16(h + 2);
    // Rows start right after the 6 header bytes, so 6 is the offset that the resume points begin
    // from.
    info->m_resume.Reset(*height, 6);
    return ERRORCODE_None;
}

CString CutPaletteName(const char* name)
{
    // Only a dot of the file's own name starts its extension.
    const char* dot = std::strrchr(name, '.');
    size_t start = std::strcspn(name, "");
    while (start > 0 && name[start - 1] != '\\' && name[start - 1] != '/')
        --start;
    if (dot && dot < name + start)
        dot = nullptr;
    // For "PIC.CUT" the dot is at index 3, so 4 characters are kept and the result is "PIC.PAL". A
    // name without a dot, such as "PIC", is taken whole and gets its dot below.
    CString result(name, dot ? static_cast<int>(dot - name + 1) : static_cast<int>(std::strlen(name)));
    if (!dot)
        result += ".";
    result += "PAL";
    return result;
}

BOOL ReadCutPalette(CStorageDevice* file, uint8_t (*palette)[3], int entries)
{
    uint8_t head[40];
    if (file->Seek(0, 0) != ERRORCODE_None || file->Read(head, sizeof head) != ERRORCODE_None)
        return FALSE;
    const bool blocks = head[2] == 0xE3;
    // 256 entries of three 16-bit words take 1536 bytes. The block layout loses 2, 1 and 1 words
    // at its three block ends, 8 bytes more, which makes 1544.
    std::vector<uint8_t> data(head[2] == 0xE2 ? 1536 : 1544);
    if (file->Read(data.data(), static_cast<uint16_t>(data.size())) != ERRORCODE_None)
        return FALSE;
    // In the block layout entries do not cross a 512-byte block: one that would start after
    // word 253 of a block starts the next. Offsets count from the file's start (the header
    // fills the first 20 words).
    uint32_t word = 20;
    for (int n = 0; n < std::min(entries, 256); ++n) {
        // Entry 77 starts at word 251; the next would start at 254, so entry 78 moves to word 256,
        // which is byte 472 of data once the 40 header bytes are taken off.
        if (blocks && word % 256 > 253)
            word = (word / 256 + 1) * 256;
        uint32_t at = blocks ? word * 2 - 40 : static_cast<uint32_t>(6 * n);
        if (at + 6 > data.size())
            return FALSE;
        // Each colour component fills a 16-bit word, of which only the first byte is used.
        for (int c = 0; c < 3; ++c)
            palette[n][c] = data[at + 2 * c];
        word += 3;
    }
    return TRUE;
}

CCutDecoder::CCutDecoder(CStorageDevice* device, CCutInfo* info, uint16_t width, uint16_t height)
    : m_feed(device), m_info(info), m_width(width), m_height(height)
{}

ERRORCODE CCutDecoder::Begin()
{
    m_row = 0;
    m_point = 0;
    return m_feed.Seek(static_cast<int32_t>(m_info->m_resume.m_points[0].m_offset));
}

// Passes over a row by its leading byte count without decoding it. Learn runs after m_row has
// advanced, when the feed stands on the count of the next row.
ERRORCODE CCutDecoder::SkipRow()
{
    uint8_t count[2];
    if (!m_feed.Take(count, 2))
        return m_feed.Error();
    if (ERRORCODE error = m_feed.Skip(GetLE16(count)); error != ERRORCODE_None)
        return error;
    ++m_row;
    m_info->m_resume.Learn(m_feed, m_row, m_point);
    return ERRORCODE_None;
}

// Expands one row. With a count of 5 and the bytes 83 07 02 01 09 (hex), 83 has its top bit set
// and repeats 07 three times, leaving c at 3; 02 then copies 01 and 09, leaving c at 0. The row is
// 07 07 07 01 09. Values beyond m_width are read but dropped.
ERRORCODE CCutDecoder::DecodeRow(uint8_t* destination)
{
    uint8_t countBytes[2];
    if (!m_feed.Take(countBytes, 2))
        return m_feed.Error();
    int32_t c = GetLE16(countBytes);
    uint32_t at = 0;
    while (c > 0) {
        uint8_t p;
        if (!m_feed.Next(p))
            return m_feed.Error();
        --c;
        uint32_t n = p & 0x7F;
        if (p & 0x80) {
            uint8_t value;
            if (!m_feed.Next(value))
                return m_feed.Error();
            --c;
            // Clips the run to the row: with m_width 4, at 3 and n 3, one value is kept. Limiting
            // at to m_width first keeps the unsigned subtraction from wrapping when earlier chains
            // have already run past the row.
            uint32_t kept = std::min<uint32_t>(n, m_width - std::min<uint32_t>(at, m_width));
            if (kept)
                std::memset(destination + at, value, kept);
            at += n;
        } else {
            // The whole literal is charged to the row's count before any of it is copied, so a
            // chain longer than the row's remaining data is refused at once.
            c -= static_cast<int32_t>(p);
            if (c < 0)
                return ERRORCODE_BadChain;
            for (uint32_t k = 0; k < p; ++k, ++at) {
                uint8_t value;
                if (!m_feed.Next(value))
                    return m_feed.Error();
                if (at < m_width)
                    destination[at] = value;
            }
        }
    }
    // Happens when a run code is the last byte the count covers: its value byte takes c to -1.
    if (c < 0)
        return ERRORCODE_BadChain;
    ++m_row;
    m_info->m_resume.Learn(m_feed, m_row, m_point);
    return ERRORCODE_None;
}

// MoveTowards may use a resume point to get nearer; the rows still between there and the target
// are skipped one by one.
ERRORCODE CCutDecoder::GoTo(int32_t row)
{
    if (ERRORCODE error = m_info->m_resume.MoveTowards(m_feed, m_row, m_point, row); error != ERRORCODE_None)
        return error;
    while (m_row < row)
        if (ERRORCODE error = SkipRow(); error != ERRORCODE_None)
            return error;
    return ERRORCODE_None;
}

ERRORCODE CCutDecoder::ReadRows(int32_t first, uint8_t* destination, int32_t count)
{
    if (first < 0 || count < 0 || first + count > m_height)
        return ERRORCODE_OutOfRange;
    ERRORCODE error = GoTo(first);
    for (int32_t i = 0; i < count && error == ERRORCODE_None; ++i) {
        // A row's data may end before m_width, and the pixels it does not reach stay 0.
        std::memset(destination, 0, m_width);
        error = DecodeRow(destination);
        destination += m_width;
    }
    // The feed may have stopped inside a row, so m_row gets a value above every valid row and the
    // place is not taken for a row's start.
    if (error != ERRORCODE_None)
        m_row = INT32_MAX;
    return error;
}

namespace {

// Whether the palette file is there, under its name as the storage layer resolves it.
BOOL CutPaletteExists(const CString& name)
{
    char real[CStorageFile::MaxPath];
    const char* path = CStorageFile::TranslateFileName(name, 0, real);
    return path && FileExists(path);
}

}  // namespace

ERRORCODE CCutReader::Examine(const CGraphicImportInfo* info)
{
    CBufferedStorageFile file;
    CStorageDevice* device = nullptr;
    ERRORCODE e = OpenExamineDevice(info, &file, &device);
    CCutInfo cut;
    uint16_t width = 0, height = 0;
    if (e == ERRORCODE_None)
        e = ReadCutHeader(device, &width, &height, &cut);
    file.Close();
    if (e != ERRORCODE_None)
        return e;
    const char* reference = m_record->GetFileReference();
    cut.m_paletteFound = reference && CutPaletteExists(CutPaletteName(reference)) ? 1 : 0;
    cut.Store(m_block);
    return m_record->SetExamined(width, height, g_defaultImageResolution.m_x, g_defaultImageResolution.m_y);
}

CCutInfo CCutReader::Info() const
{
    CCutInfo info;
    info.Load(m_block);
    return info;
}

// m_decoder keeps a pointer to m_info, so m_info is declared first and must live as long as the
// decoder. Without a CUT reader on the record the default info is used.
CCutImageSource::CCutImageSource(CGraphicRecord* record, CStorageDevice* device)
    : CFormatImageSource(record, device),
      m_info(Reader<CCutReader>() ? Reader<CCutReader>()->Info() : CCutInfo{}),
      m_decoder(&m_file, &m_info, Width(), Height())
{}

ERRORCODE CCutImageSource::GetInfo(CImageInfo* info)
{
    return Describe(info, 1, 8, 1);
}

ERRORCODE CCutImageSource::BeginRows(CImagePalette* palette)
{
    if (m_open_error != ERRORCODE_None)
        return ERRORCODE_NoName;
    // Colours are optional: if the palette file cannot be opened or read, m_filled is left alone
    // and the rows are still delivered.
    if (m_info.m_paletteFound && Triples(palette) && m_record->GetFileReference()) {
        CBufferedStorageFile pal;
        pal.SetOpenMode(0);
        if (pal.SetName(CutPaletteName(m_record->GetFileReference())) == ERRORCODE_None &&
            ReadCutPalette(&pal, Triples(palette), Entries(palette)))
            palette->m_filled = 1;
        pal.Close();
    }
    m_file.SetBuffer(2048);
    return m_decoder.Begin();
}

ERRORCODE CCutImageSource::ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t*)
{
    ERRORCODE error = m_decoder.ReadRows(first, dest, count);
    // Done after failed reads too, so resume points learned before the error are kept for sources
    // made later from this reader.
    if (CCutReader* reader = Reader<CCutReader>())
        reader->SetInfo(m_info);
    return error;
}

void RegisterCutGraphics() { RegisterFormatKind<CCutReader, CCutImageSource>(GRAPHIC_CUT); }
