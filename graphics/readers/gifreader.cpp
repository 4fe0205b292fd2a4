/*
 * Reads the first image of a GIF file and delivers rows as wide as the logical screen.
 * ReadGifHeader parses up to the image descriptor, for both CGifReader::Examine and CGifDecoder.
 * Begin loads the colour tables, picks the fill colour and sets an LZW decoder on CGifDataStream,
 * which strips the sub-block lengths from the data. ReadRows then places the image on the screen;
 * interlaced images go through a row cache fed by StoredRows, others are decoded straight through.
 * Begin has to succeed before ReadRows, and the decoder's forward-only position is tracked in
 * m_rowsDecoded.
 */
#include "graphics/readers/gifreader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pageobjects/graphicimportinfo.h"
#include "platform/base/byteorder.h"

// Three 16-bit words, low byte first, at offsets 0, 2 and 4; Load reads them from the same places.
void CGifInfo::Store(uint8_t* block) const
{
    PutLE16(block, static_cast<uint16_t>(m_bits));
    PutLE16(block + 2, static_cast<uint16_t>(m_globalTable));
    PutLE16(block + 4, static_cast<uint16_t>(m_interlaced));
}

void CGifInfo::Load(const uint8_t* block)
{
    m_bits = static_cast<int16_t>(GetLE16(block));
    m_globalTable = static_cast<int16_t>(GetLE16(block + 2));
    m_interlaced = static_cast<int16_t>(GetLE16(block + 4));
}

// Walks the blocks until a comma, which starts an image descriptor, and leaves the stream just
// after it. A semicolon ends the file, so no image follows. An extension such as 21 F9 04, four
// data bytes and 00 (hex) is passed by skipping 4 bytes and stopping at the zero length. The
// stream has to stand between blocks and deliver raw bytes, with sub-block mode off.
BOOL FindGifImageDescriptor(CStorageDevice* stream)
{
    for (;;) {
        uint8_t byte;
        if (stream->Read(&byte, 1) != ERRORCODE_None)
            return FALSE;
        if (byte == ',')
            return TRUE;
        if (byte == ';')
            return FALSE;
        // Stray bytes between blocks are passed over, not treated as an error.
        if (byte != '!')
            continue;
        uint8_t label;
        if (stream->Read(&label, 1) != ERRORCODE_None)
            return FALSE;
        for (;;) {
            uint8_t length;
            if (stream->Read(&length, 1) != ERRORCODE_None)
                return FALSE;
            if (length == 0)
                break;
            if (stream->Seek(length, 1) != ERRORCODE_None)
                return FALSE;
        }
    }
}

// Parses from the stream's present position, so the caller has to put it at the file's start. On
// success the stream stands just after the 9 descriptor bytes, where a local colour table or the
// LZW code size follows. A file with no image gives ERRORCODE_ShortRead.
ERRORCODE ReadGifHeader(CStorageDevice* stream, CGifHeader* header)
{
    uint8_t bytes[13];
    if (ERRORCODE error = stream->Read(bytes, sizeof bytes); error != ERRORCODE_None)
        return error;
    if (std::memcmp(bytes, "GIF", 3) != 0)
        return ERRORCODE_TypeOutOfRange;
    header->m_width = static_cast<int16_t>(GetLE16(bytes + 6));
    header->m_height = static_cast<int16_t>(GetLE16(bytes + 8));
    header->m_xResolution = header->m_yResolution = 200;
    // The low three bits hold the table's depth less one. A byte of F7 (hex) gives 8 bits, so 256
    // colours, and its top bit says that a global table follows.
    header->m_info.m_bits = static_cast<int16_t>((bytes[10] & 7) + 1);
    header->m_info.m_globalTable = (bytes[10] & 0x80) ? 1 : 0;
    header->m_background = bytes[11];
    if (header->m_info.m_globalTable) {
        // Steps over the table: three bytes for each of 2^m_bits colours, so 3 << 8 is 768 bytes
        // at 8 bits.
        if (ERRORCODE error = stream->Seek(3 << header->m_info.m_bits, 1); error != ERRORCODE_None)
            return error;
    }
    if (!FindGifImageDescriptor(stream))
        return ERRORCODE_ShortRead;
    uint8_t descriptor[9];
    if (ERRORCODE error = stream->Read(descriptor, sizeof descriptor); error != ERRORCODE_None)
        return error;
    header->m_left = GetLE16(descriptor);
    header->m_top = GetLE16(descriptor + 2);
    header->m_imageWidth = GetLE16(descriptor + 4);
    header->m_imageHeight = GetLE16(descriptor + 6);
    header->m_imageFlags = descriptor[8];
    header->m_info.m_interlaced = (descriptor[8] & 0x40) ? 1 : 0;
    return ERRORCODE_None;
}

// In sub-block mode, joins the data of successive blocks and hides their length bytes. From 03 a b
// c 02 d e 00 a read of 4 gives a b c d and leaves m_left at 1. m_left is the count still unread
// in the current block, 0 when a length byte comes next, and -1 once the data has ended.
ERRORCODE CGifDataStream::Read(void* buffer, uint16_t count, uint16_t* pRead)
{
    if (!m_subBlockMode)
        return CBufferedStorageFile::Read(buffer, count, pRead);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint16_t total = 0;
    ERRORCODE result = ERRORCODE_None;
    while (total < count) {
        if (m_left < 0) {
            result = ERRORCODE_ShortRead;
            break;
        }
        if (m_left == 0) {
            uint8_t length;
            if (ERRORCODE error = CBufferedStorageFile::Read(&length, 1); error != ERRORCODE_None) {
                m_left = -1;
                result = error;
                break;
            }
            if (length == 0) {
                // The zero length closes the image data. The loop then meets m_left below 0 and
                // reports a short read; only Seek makes the stream readable again.
                m_left = -1;
                continue;
            }
            m_left = length;
        }
        uint16_t want = static_cast<uint16_t>(std::min<int>(count - total, m_left));
        uint16_t got = 0;
        if (ERRORCODE error = CBufferedStorageFile::Read(out + total, want, &got); error != ERRORCODE_None) {
            result = error;
            break;
        }
        total = static_cast<uint16_t>(total + got);
        m_left = static_cast<int16_t>(m_left - got);
        if (got < want) {
            m_left = -1;
            result = ERRORCODE_ShortRead;
            break;
        }
    }
    // A caller that passes pRead learns of the end through a smaller count and gets no error;
    // without pRead, missing bytes have to be reported as one.
    if (pRead) {
        *pRead = total;
        return result == ERRORCODE_ShortRead ? ERRORCODE_None : result;
    }
    return result;
}

ERRORCODE CGifDataStream::Seek(int32_t position, int16_t origin)
{
    // A seek has to land on a length byte when sub-block mode is on, because the next read starts
    // a new block.
    m_left = 0;
    return CBufferedStorageFile::Seek(position, origin);
}

// Gives the place in the file of screen-order row r in an interlaced image of h rows. The passes
// hold rows 0, 8, 16..., then 4, 12..., then 2, 6, 10..., then the odd rows. With h = 10 they
// start at stored rows 0, 2, 3 and 5; row 6 belongs to the third pass and is its second row, so
// its position is 3 + 1 = 4.
int32_t GifInterlacedPosition(int32_t r, int32_t h)
{
    static const uint8_t passOf[8] = {0, 3, 2, 3, 1, 3, 2, 3};
    static const uint8_t passStart[4] = {0, 4, 2, 1};
    static const uint8_t passShift[4] = {3, 3, 2, 1};
    int32_t firstStored[4];
    firstStored[0] = 0;
    for (int k = 0; k < 3; ++k) {
        // Counts the rows of pass k, rounding up: for h = 10 and the pass starting at 2 with step
        // 4, (10 - 2 + 3) >> 2 is 2, rows 2 and 6.
        int32_t held = (h - passStart[k] + (1 << passShift[k]) - 1) >> passShift[k];
        firstStored[k + 1] = firstStored[k] + std::max(held, 0);
    }
    int pass = passOf[r & 7];
    return firstStored[pass] + ((r - passStart[pass]) >> passShift[pass]);
}

// The image's rows as the file stores them, for the row cache of an interlaced image.
class CGifDecoder::StoredRows : public CImageSource {
public:
    explicit StoredRows(CGifDecoder* decoder) : m_decoder(decoder) {}
    ERRORCODE GetInfo(CImageInfo* info) override
    {
        info->m_kind = 1;
        info->m_bits = 8;
        info->m_planes = 1;
        info->m_width = static_cast<int16_t>(m_decoder->m_header.m_imageWidth);
        info->m_height = static_cast<int16_t>(m_decoder->m_header.m_imageHeight);
        return ERRORCODE_None;
    }
    // Nothing to prepare, as CGifDecoder::Begin has already placed the stream and made the LZW
    // decoder.
    ERRORCODE BeginRows(CImagePalette*) override { return ERRORCODE_None; }
    ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t*) override
    {
        return m_decoder->DecodeImageRows(first, dest, count);
    }

private:
    CGifDecoder* m_decoder;
};

CGifDecoder::CGifDecoder(CStorageDevice* device) : m_stream(device) {}

CGifDecoder::~CGifDecoder() { End(); }

ERRORCODE CGifDecoder::Examine(CGifHeader* header)
{
    if (ERRORCODE error = m_stream.Seek(0, 0); error != ERRORCODE_None)
        return error;
    if (ERRORCODE error = ReadGifHeader(&m_stream, &m_header); error != ERRORCODE_None)
        return error;
    // Set only after a complete parse, so Begin parses the header itself if no Examine has
    // succeeded.
    m_examined = TRUE;
    if (header)
        *header = m_header;
    return ERRORCODE_None;
}

// Picks the palette index for screen pixels that the image leaves uncovered. The background index
// refers to the global table, but the rows are shown with the local table when there is one, so
// the same index could mean another colour there. The plain index is kept when the image covers
// the screen, when either table is absent, or when the index lies outside the global table.
void CGifDecoder::ChooseFill(const uint8_t (*global)[3], int globalSize, const uint8_t (*local)[3], int localSize,
                             uint8_t (*palette)[3], int entries)
{
    m_fill = m_header.m_background;
    const uint32_t screenWidth = static_cast<uint16_t>(m_header.m_width);
    const uint32_t screenHeight = static_cast<uint16_t>(m_header.m_height);
    const bool covered = m_header.m_left == 0 && m_header.m_top == 0 && m_header.m_imageWidth >= screenWidth &&
                         m_header.m_imageHeight >= screenHeight;
    if (covered || !global || !local || m_header.m_background >= globalSize)
        return;
    // The background is the global table's: its own entry in the local table, else an entry
    // the local table leaves free, else the local colour nearest to it.
    const uint8_t* colour = global[m_header.m_background];
    int nearest = 0;
    long best = -1;
    // d is the squared distance between two colours: (12, 1, 0) against (10, 0, 0) gives 4 + 1 =
    // 5. Of equally near entries the first wins, and a distance of 0 is an exact match.
    for (int i = 0; i < localSize; ++i) {
        long d = 0;
        for (int c = 0; c < 3; ++c)
            d += long(local[i][c] - colour[c]) * (local[i][c] - colour[c]);
        if (best < 0 || d < best)
            best = d, nearest = i;
    }
    // The colour is appended only if no entry matches exactly, the new index still fits in a byte,
    // and the caller's palette has room for it.
    if (best != 0 && localSize < 256 && palette && localSize < entries) {
        std::memcpy(palette[localSize], colour, 3);
        nearest = localSize;
    }
    m_fill = static_cast<uint8_t>(nearest);
}

// Prepares decoding from the first row and fills the caller's palette. The file is walked a second
// time here, since Examine skipped the colour tables. The order follows the file: global table,
// descriptor, local table, code size, data.
ERRORCODE CGifDecoder::Begin(uint8_t (*palette)[3], int entries, BOOL* filled)
{
    if (filled)
        *filled = FALSE;
    if (!m_examined) {
        if (ERRORCODE error = Examine(nullptr); error != ERRORCODE_None)
            return error == ERRORCODE_ShortRead ? ERRORCODE_BadChain : error;
    }
    // Drops the cache and decoder of an earlier run before the stream they read from is moved.
    End();
    m_stream.SetSubBlockMode(FALSE);
    m_stream.SetBuffer(2048);
    if (ERRORCODE error = m_stream.Seek(13, 0); error != ERRORCODE_None)
        return error;
    uint8_t global[256][3], local[256][3];
    int globalSize = 0, localSize = 0;
    // Reads 2^bits colours, for example 8 colours or 24 bytes at 3 bits, and copies as many as fit
    // into the caller's palette. Entries beyond the table are zeroed, so nothing of a previously
    // copied, larger table remains.
    auto takeTable = [&](int bits, uint8_t (*table)[3], int* size) -> ERRORCODE {
        *size = 1 << bits;
        if (ERRORCODE error = m_stream.Read(table, static_cast<uint16_t>(3 * *size)); error != ERRORCODE_None)
            return error;
        if (palette) {
            int n = std::min(*size, entries);
            std::memcpy(palette, table, static_cast<size_t>(3 * n));
            if (n < entries)
                std::memset(palette + n, 0, static_cast<size_t>(3 * (entries - n)));
            if (filled)
                *filled = TRUE;
        }
        return ERRORCODE_None;
    };
    if (m_header.m_info.m_globalTable) {
        if (ERRORCODE error = takeTable(m_header.m_info.m_bits, global, &globalSize); error != ERRORCODE_None)
            return error;
    }
    if (!FindGifImageDescriptor(&m_stream))
        return ERRORCODE_BadChain;
    // The 9 descriptor bytes are already in m_header from Examine.
    if (ERRORCODE error = m_stream.Seek(9, 1); error != ERRORCODE_None)
        return error;
    // A local table replaces the global one for this image.
    if (m_header.m_imageFlags & 0x80) {
        if (ERRORCODE error = takeTable((m_header.m_imageFlags & 7) + 1, local, &localSize); error != ERRORCODE_None)
            return error;
    }
    // Runs after both tables are read, because it may add a colour to the palette just behind the
    // local table.
    ChooseFill(globalSize ? global : nullptr, globalSize, localSize ? local : nullptr, localSize, palette, entries);
    if (ERRORCODE error = m_stream.Read(&m_codeSize, 1); error != ERRORCODE_None)
        return error;
    // The first sub-block's length byte is here; Restart returns to this position.
    if (ERRORCODE error = m_stream.Tell(&m_dataStart); error != ERRORCODE_None)
        return error;
    // Everything up to the code size is raw, so the mode is switched only now. The seek over the
    // descriptor left m_left at 0, and the next read therefore takes a length byte.
    m_stream.SetSubBlockMode(TRUE);
    m_lzw.reset(new (std::nothrow) CLzwDecoder(&m_stream, m_codeSize, TRUE));
    if (!m_lzw || !m_lzw->IsReady()) {
        m_lzw.reset();
        return ERRORCODE_OutOfMemory;
    }
    m_rowsDecoded = 0;
    try {
        // Room for one whole image row: a scratch row for clipped images and for rows read only to
        // fill the cache.
        m_row.assign(m_header.m_imageWidth, 0);
    } catch (const std::bad_alloc&) {
        return ERRORCODE_OutOfMemory;
    }
    const uint16_t w = m_header.m_imageWidth, h = m_header.m_imageHeight;
    // Only interlaced images need the cache, since their screen order differs from their file
    // order. An empty image has no rows to reorder.
    if (m_header.m_info.m_interlaced && w > 0 && h > 0) {
        // Larger than any screen the record takes: the descriptor is damaged.
        if (w > CGraphicRecord::kMaxSide || h > CGraphicRecord::kMaxSide)
            return ERRORCODE_BadChain;
        m_stored.reset(new (std::nothrow) StoredRows(this));
        m_cache.reset(m_stored ? new (std::nothrow) CImageRowReader(m_stored.get()) : nullptr);
        if (!m_cache)
            return ERRORCODE_OutOfMemory;
        if (ERRORCODE error = m_cache->Setup(nullptr, nullptr); error != ERRORCODE_None)
            return error;
        if (ERRORCODE error = m_stored->BeginRead(nullptr); error != ERRORCODE_None)
            return error;
        m_cached = 0;
    }
    return ERRORCODE_None;
}

void CGifDecoder::End()
{
    // The cache goes before the rows it reads from.
    m_cache.reset();
    if (m_stored)
        m_stored->EndRead();
    m_stored.reset();
    m_cached = 0;
    m_lzw.reset();
}

// LZW data can only be decoded forwards, so going back means resetting the decoder and reading
// again from the first sub-block. The seek also clears the stream's end mark.
ERRORCODE CGifDecoder::Restart()
{
    m_lzw->StripDecompressorReset();
    m_rowsDecoded = 0;
    return m_stream.Seek(m_dataStart, 0);
}

// Decodes count rows in file order, starting at stored row first. Rows before it are decoded and
// thrown away: with 320-byte rows, m_rowsDecoded 10, first 12 and count 3, 640 bytes are skipped,
// 960 delivered, and m_rowsDecoded becomes 15. A request behind the present place starts over from
// row 0.
ERRORCODE CGifDecoder::DecodeImageRows(int32_t first, uint8_t* destination, int32_t count)
{
    const uint32_t rowBytes = m_header.m_imageWidth;
    if (first < m_rowsDecoded) {
        if (ERRORCODE error = Restart(); error != ERRORCODE_None)
            return error;
    }
    uint32_t skip = static_cast<uint32_t>(first - m_rowsDecoded) * rowBytes;
    ERRORCODE error = m_lzw->StripDecompressor(skip, destination, static_cast<uint32_t>(count) * rowBytes);
    if (error != ERRORCODE_None) {
        // Where the decoder stopped is unknown: the next read starts again.
        m_rowsDecoded = INT32_MAX;
        return error;
    }
    m_rowsDecoded = first + count;
    return ERRORCODE_None;
}

// Delivers image row r, cut to width bytes, by its position p among the stored rows. m_cached
// counts the stored rows that have already gone through the cache.
ERRORCODE CGifDecoder::InterlacedRow(int32_t r, uint8_t* destination, int32_t width)
{
    const int32_t w = m_header.m_imageWidth, h = m_header.m_imageHeight;
    const int32_t p = GifInterlacedPosition(r, h);
    // Every stored row up to p goes through the cache in file order, so that the rows of later
    // passes are there when their turn comes; the data's end stops it with what it gave.
    while (m_cached < p) {
        // The row itself is not wanted here; m_row only receives it while the cache takes it in.
        if (ERRORCODE error = m_cache->ReadRows(m_row.data(), 0, w, m_cached, m_cached + 1); error != ERRORCODE_None)
            return error;
        ++m_cached;
    }
    if (ERRORCODE error = m_cache->ReadRows(destination, 0, width, p, p + 1); error != ERRORCODE_None)
        return error;
    // A row from an earlier stored position must not lower the count, or rows already passed would
    // be read again.
    m_cached = std::max(m_cached, p + 1);
    return ERRORCODE_None;
}

// Builds screen rows by laying the image over the fill colour. Each row is either outside the
// image and only filled, taken from the cache when interlaced, decoded in place when the image is
// exactly as wide as the screen, or decoded to m_row and clipped.
ERRORCODE CGifDecoder::ReadRows(int32_t first, uint8_t* destination, int32_t count)
{
    if (!m_lzw)
        return ERRORCODE_Unexpected;
    const int32_t screenWidth = static_cast<uint16_t>(m_header.m_width);
    const int32_t screenHeight = static_cast<uint16_t>(m_header.m_height);
    if (first < 0 || count < 0 || first + count > screenHeight)
        return ERRORCODE_OutOfRange;
    if (screenWidth == 0)
        return ERRORCODE_None;
    const int32_t left = m_header.m_left, top = m_header.m_top;
    const int32_t w = m_header.m_imageWidth, h = m_header.m_imageHeight;
    // The part of an image row that lies on the screen: at left 300, a 50-pixel image on a
    // 320-pixel screen shows 20. An image entirely to the right of the screen gives 0, and its
    // rows are only filled.
    const int32_t copyWidth = std::max(0, std::min(w, screenWidth - left));
    const BOOL direct = left == 0 && w == screenWidth;
    int32_t r = first;
    const int32_t end = first + count;
    while (r < end) {
        uint8_t* out = destination + static_cast<size_t>(r - first) * static_cast<size_t>(screenWidth);
        int32_t imageRow = r - top;
        if (imageRow < 0 || imageRow >= h || copyWidth == 0) {
            std::memset(out, m_fill, static_cast<size_t>(screenWidth));
            ++r;
            continue;
        }
        if (m_cache) {
            // The fill goes in first, and the image's pixels then replace their part of the row.
            if (!direct)
                std::memset(out, m_fill, static_cast<size_t>(screenWidth));
            if (ERRORCODE error = InterlacedRow(imageRow, out + left, copyWidth); error != ERRORCODE_None)
                return error;
            ++r;
            continue;
        }
        if (direct) {
            // As many rows as the image holds, straight into the destination.
            int32_t n = std::min(end - r, h - imageRow);
            if (ERRORCODE error = DecodeImageRows(imageRow, out, n); error != ERRORCODE_None)
                return error;
            r += n;
            continue;
        }
        // The decoder has to take a row at its full width to stay in step with the data, even if
        // part of it falls off the screen.
        if (ERRORCODE error = DecodeImageRows(imageRow, m_row.data(), 1); error != ERRORCODE_None)
            return error;
        std::memset(out, m_fill, static_cast<size_t>(screenWidth));
        std::memcpy(out + left, m_row.data(), static_cast<size_t>(copyWidth));
        ++r;
    }
    return ERRORCODE_None;
}

ERRORCODE CGifReader::Examine(const CGraphicImportInfo* info)
{
    CBufferedStorageFile file;
    CStorageDevice* device = nullptr;
    ERRORCODE e = OpenExamineDevice(info, &file, &device);
    CGifHeader header;
    if (e == ERRORCODE_None)
        e = ReadGifHeader(device, &header);
    file.Close();
    if (e != ERRORCODE_None)
        return e;
    // The block is stored only after the whole header has been read, so a failed examination
    // leaves the old one.
    header.m_info.Store(m_block);
    return m_record->SetExamined(static_cast<uint16_t>(header.m_width), static_cast<uint16_t>(header.m_height),
                                 g_defaultImageResolution.m_x, g_defaultImageResolution.m_y);
}

CGifInfo CGifReader::Info() const
{
    CGifInfo info;
    info.Load(m_block);
    return info;
}

CGifImageSource::CGifImageSource(CGraphicRecord* record, CStorageDevice* device)
    : CFormatImageSource(record, device), m_decoder(&m_file)
{}

ERRORCODE CGifImageSource::GetInfo(CImageInfo* info)
{
    return Describe(info, 1, 8, 1);
}

// Parses the header again instead of relying on the reader's stored block, because the decoder
// needs the descriptor's position, size and flags, which the block does not hold. A truncated
// header is reported as ERRORCODE_BadChain.
ERRORCODE CGifImageSource::BeginRows(CImagePalette* palette)
{
    if (m_open_error != ERRORCODE_None)
        return ERRORCODE_NoName;
    CGifHeader header;
    if (ERRORCODE error = m_decoder.Examine(&header); error != ERRORCODE_None)
        return error == ERRORCODE_ShortRead ? ERRORCODE_BadChain : error;
    // A file changed since it was examined must not write rows of another size.
    if (static_cast<uint16_t>(header.m_width) != Width() || static_cast<uint16_t>(header.m_height) != Height())
        return ERRORCODE_BadChain;
    BOOL filled = FALSE;
    ERRORCODE error = m_decoder.Begin(Triples(palette), Entries(palette), &filled);
    // Set only when a colour table was copied; a file with neither table leaves the caller's
    // palette unmarked.
    if (palette && filled)
        palette->m_filled = 1;
    return error;
}

ERRORCODE CGifImageSource::ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t*)
{
    return m_decoder.ReadRows(first, dest, count);
}

void RegisterGifGraphics() { RegisterFormatKind<CGifReader, CGifImageSource>(GRAPHIC_GIF); }
