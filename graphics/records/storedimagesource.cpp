/*
 * Reads rows of a decoded picture out of a block that holds it as separately compressed strips.
 * Open finds the block, on a device it was given or by locking the record's compressed copy, and
 * has the header checked; GetInfo and ReadRow refuse to work until that has succeeded. ReadRow
 * splits a request at strip borders and calls LoadStrip when the strip it needs is not the one in
 * the buffer. One strip is held at a time, so jumping back and forth between strips expands them
 * again.
 */
#include "graphics/records/storedimagesource.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "graphics/records/graphicrecord.h"
#include "pageobjects/blockcompression.h"
#include "platform/base/byteorder.h"
#include "storage/blockdecoders.h"
#include "storage/filedatarecord.h"
#include "storage/recorddatabase.h"

namespace {

constexpr WORD kFileDataType = 11;
// No strip of a picture at most 32767 pixels wide holds more; a header that claims more is
// not one this program wrote.
constexpr uint32_t kMaxStripBytes = 48000u + 3u * 32767u;

}  // namespace

ERRORCODE CStoredImageHeader::Read(CStorageDevice* device, int32_t length)
{
    ERRORCODE e = device->Seek(0, 0);
    uint8_t head[4];
    if (e == ERRORCODE_None)
        e = device->Read(head, 4);
    if (e != ERRORCODE_None)
        return e;
    m_strips = GetLE32(head);
    // The count is bounded before it sizes the buffer below, so a damaged block cannot ask for a
    // huge one.
    if (m_strips == 0 || m_strips > kMaxStrips)
        return ERRORCODE_BadChain;
    std::vector<uint8_t> rest(m_strips * 4 + 40);
    if ((e = device->ReadHuge(rest.data(), static_cast<uint32_t>(rest.size()))) != ERRORCODE_None)
        return e;
    m_rows_per_strip = GetLE32(rest.data());
    m_strip_bytes = GetLE32(rest.data() + 4);
    m_flags = rest[8];
    m_info.Load(rest.data() + 10);
    if (m_info.m_bits != 8 || m_info.DeriveLayout() != ERRORCODE_None || m_info.m_width <= 0 ||
        m_info.m_height <= 0 || m_info.m_has_mask)
        return ERRORCODE_BadChain;
    // The products are taken in 64 bits; in 32 bits they could wrap and match a wrong
    // m_strip_bytes.
    const uint64_t rowBytes = static_cast<uint64_t>(m_info.m_row_bytes);
    const uint64_t height = static_cast<uint64_t>(m_info.m_height);
    // The strip count must be the height over the rows per strip, rounded up: 100 rows in strips
    // of 30 give (100 + 29) / 30 = 4. ReadRow derives strip numbers from rows and depends on this.
    if (m_rows_per_strip == 0 || m_rows_per_strip > height || m_strip_bytes != m_rows_per_strip * rowBytes ||
        m_strip_bytes > kMaxStripBytes || (height + m_rows_per_strip - 1) / m_rows_per_strip != m_strips)
        return ERRORCODE_BadChain;
    m_offsets.resize(m_strips + 1);
    const uint32_t headerEnd = 44 + 4 * m_strips;
    // Offsets may repeat but not fall, the first lies at or after the header's end (byte 60 for 4
    // strips), and the last is within the block. LoadStrip can then subtract neighbours without
    // going below zero.
    for (uint32_t i = 0; i <= m_strips; ++i) {
        m_offsets[i] = GetLE32(rest.data() + 36 + 4 * i);
        const uint32_t floor = i == 0 ? headerEnd : m_offsets[i - 1];
        if (m_offsets[i] < floor || m_offsets[i] > static_cast<uint32_t>(length))
            return ERRORCODE_BadChain;
    }
    return ERRORCODE_None;
}

CStoredImageSource::CStoredImageSource(CGraphicRecord* record) : m_record(record) {}

CStoredImageSource::CStoredImageSource(CStorageDevice* device) : m_device(device) {}

CStoredImageSource::~CStoredImageSource()
{
    EndRead();
    m_file.Close();
}

BOOL CStoredImageSource::Open()
{
    if (m_open)
        return TRUE;
    if (!m_device) {
        if (!m_record || !m_record->m_compressed)
            return FALSE;
        ERRORCODE e = ERRORCODE_None;
        CDatabaseRecord* record = m_record->GetDatabase()->LockRecord(m_record->m_compressed, &e, kFileDataType, TRUE);
        auto* data = dynamic_cast<CFileDataRecord*>(record);
        if (!data) {
            if (record)
                ReleaseRecordReadOnly(record);
            return FALSE;
        }
        // The lock passes to the file and ends when it closes.
        if (data->OpenSubfile(&m_file, TRUE) != ERRORCODE_None)
            return FALSE;
        m_device = &m_file;
    }
    int32_t length = 0;
    if (m_device->GetLength(&length) != ERRORCODE_None || m_header.Read(m_device, length) != ERRORCODE_None)
        return FALSE;
    m_open = true;
    return TRUE;
}

ERRORCODE CStoredImageSource::GetInfo(CImageInfo* info)
{
    if (!m_open)
        return ERRORCODE_NotOpen;
    *info = m_header.m_info;
    return ERRORCODE_None;
}

ERRORCODE CStoredImageSource::LoadStrip(uint32_t strip)
{
    const uint32_t start = m_header.m_offsets[strip], end = m_header.m_offsets[strip + 1];
    const uint32_t firstRow = strip * m_header.m_rows_per_strip;
    // The last strip may be short: with 100 rows in strips of 30, strip 3 starts at row 90 and
    // holds 10.
    const uint32_t rows = std::min<uint32_t>(m_header.m_rows_per_strip, static_cast<uint32_t>(m_header.m_info.m_height) - firstRow);
    const uint32_t expected = rows * static_cast<uint32_t>(m_header.m_info.m_row_bytes);
    // Forget the old strip first: a failure further down may leave the buffer half overwritten,
    // and ReadRow must not take it for a loaded strip.
    m_loaded = -1;
    std::vector<uint8_t> packed;
    try {
        packed.resize(end - start);
    } catch (const std::bad_alloc&) {
        return ERRORCODE_OutOfMemory;
    }
    ERRORCODE e = m_device->Seek(static_cast<int32_t>(start), 0);
    if (e == ERRORCODE_None && !packed.empty())
        e = m_device->ReadHuge(packed.data(), static_cast<uint32_t>(packed.size()));
    if (e != ERRORCODE_None)
        return e;
    if (m_header.m_flags & 1) {
        void* out = nullptr;
        uint32_t outSize = 0;
        CCompressionMonitor monitor;
        if (!ExpandBlock(packed.data(), static_cast<uint32_t>(packed.size()), &out, &outSize, m_strip.data(),
                         static_cast<uint32_t>(m_strip.size()), InitCompressionMonitor(&monitor)))
            return ERRORCODE_BadChain;
        // The expander may hand back a block of its own instead of filling m_strip. The copy is
        // cut to the buffer size, and a wrong outSize is refused once that block is freed.
        if (out != m_strip.data()) {
            std::memcpy(m_strip.data(), out, std::min<size_t>(outSize, m_strip.size()));
            FreeGlobalPointer(out);
        }
        if (outSize != expected)
            return ERRORCODE_BadChain;
    } else {
        DWORD written = 0;
        if (ExplodeBlock(packed.data(), static_cast<DWORD>(packed.size()), m_strip.data(),
                         static_cast<DWORD>(m_strip.size()), &written) != 0 ||
            written != expected)
            return ERRORCODE_BadChain;
    }
    m_loaded = strip;
    return ERRORCODE_None;
}

ERRORCODE CStoredImageSource::ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t*)
{
    if (!m_open)
        return ERRORCODE_NotOpen;
    const int32_t height = m_header.m_info.m_height;
    if (first < 0 || first >= height || count < 0)
        return ERRORCODE_OutOfRange;
    // The buffer is made at the first row read, so a source asked just for its info does not hold
    // one. A full strip's size also fits a short last one.
    if (m_strip.empty()) {
        try {
            m_strip.resize(m_header.m_strip_bytes);
        } catch (const std::bad_alloc&) {
            return ERRORCODE_OutOfMemory;
        }
    }
    const size_t stride = static_cast<size_t>(m_header.m_info.m_row_bytes);
    const int32_t perStrip = static_cast<int32_t>(m_header.m_rows_per_strip);
    int32_t row = first;
    // Each round copies the part of the request that lies in one strip: with strips of 30, 10 rows
    // from row 25 are 5 from strip 0 and 5 from strip 1. A request that runs past the last row
    // fails after the earlier rows have reached dest.
    while (count > 0) {
        if (row >= height)
            return ERRORCODE_Unexpected;
        const int32_t strip = row / perStrip;
        if (m_loaded != strip) {
            ERRORCODE e = LoadStrip(static_cast<uint32_t>(strip));
            if (e != ERRORCODE_None)
                return e;
        }
        const int32_t stripEnd = std::min(height, (strip + 1) * perStrip);
        const int32_t n = std::min(count, stripEnd - row);
        std::memcpy(dest, m_strip.data() + static_cast<size_t>(row - strip * perStrip) * stride, stride * static_cast<size_t>(n));
        dest += stride * static_cast<size_t>(n);
        row += n;
        count -= n;
    }
    return ERRORCODE_None;
}

CImageSource* CreateStoredImageSource(CGraphicRecord* record)
{
    auto* source = new (std::nothrow) CStoredImageSource(record);
    if (source && !source->Open()) {
        delete source;
        source = nullptr;
    }
    return source;
}
