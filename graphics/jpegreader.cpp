/*
 * Joins the JPEG codec to storage devices in both directions and builds the JPEG reader and image
 * source on the decoder. Examining a file reads only its header to fill in the record; drawing
 * goes through BeginRows, ReadRow and EndRows, which hand over to a CJpegDecoder. The decoder
 * counts delivered rows in m_next, so rows asked for in rising order are decoded once, while a
 * step back rereads the file from its start. Begin must come before any rows, in decoder and
 * encoder alike.
 */
#include "graphics/jpegreader.h"

#include <new>
#include <vector>

#include "pageobjects/graphicimportinfo.h"
#include "platform/base/byteorder.h"
#include "storage/bufferedstoragefile.h"

// The codec is told only a byte count, and 0 also stands for the end of the data; m_failed is how
// Restart tells a failed device from a short file.
class CJpegDecoder::DeviceSource : public jpeg::Source {
public:
    explicit DeviceSource(CStorageDevice* device) : m_device(device) {}
    size_t Fill(uint8_t* buffer, size_t capacity) override
    {
        uint16_t got = 0;
        // Read counts in 16 bits: a capacity of 65536 would be cut to 0 and look like the end of
        // the data, so one call asks for at most 0x8000 bytes.
        if (m_device->Read(buffer, static_cast<uint16_t>(capacity > 0x8000 ? 0x8000 : capacity), &got) != ERRORCODE_None) {
            m_failed = true;
            return 0;
        }
        return got;
    }
    bool m_failed = false;

private:
    CStorageDevice* m_device;
};

namespace {

ERRORCODE FromStatus(jpeg::Status status)
{
    switch (status) {
    case jpeg::kOk:
        return ERRORCODE_None;
    case jpeg::kNotJpeg:
        return CJpegDecoder::kNotJpeg;
    case jpeg::kNoMemory:
        return ERRORCODE_OutOfMemory;
    case jpeg::kOutputFailed:
        return CJpegEncoder::kWriteError;
    // Statuses without a case of their own, kWrongState among them, end up as kLibraryError.
    default:
        return CJpegDecoder::kLibraryError;
    }
}

}  // namespace

// Defined here, where DeviceSource is a complete type, because unique_ptr must be able to delete
// it.
CJpegDecoder::CJpegDecoder() = default;
CJpegDecoder::~CJpegDecoder() = default;

ERRORCODE CJpegDecoder::Begin(CStorageDevice* device)
{
    m_device = device;
    return Restart();
}

ERRORCODE CJpegDecoder::Restart()
{
    m_started = false;
    m_next = 0;
    if (ERRORCODE error = m_device->Seek(0, 0); error != ERRORCODE_None)
        return error;
    // Start and ReadRow are given no source, so the codec goes on reading through this one: it has
    // to live as long as the decoding.
    m_source.reset(new (std::nothrow) DeviceSource(m_device));
    if (!m_source)
        return ERRORCODE_OutOfMemory;
    jpeg::Status status = m_codec.ReadHeader(m_source.get(), &m_header);
    if (m_source->m_failed)
        return kReadError;
    return FromStatus(status);
}

ERRORCODE CJpegDecoder::ReadRows(int32_t first, uint8_t* destination, int32_t count)
{
    if (!m_device)
        return kNoOutput;
    if (first < 0 || count < 0 || first + count > m_header.height)
        return ERRORCODE_OutOfRange;
    // After rows 0 to 9 m_next is 10: asking for row 12 drops two rows, asking for row 4 starts
    // again and drops four. With m_next at 0 and nothing started the header has just been read, so
    // no restart is needed.
    if (first < m_next || !m_started) {
        if (m_started || m_next != 0)
            if (ERRORCODE error = Restart(); error != ERRORCODE_None)
                return error;
        if (ERRORCODE error = FromStatus(m_codec.Start()); error != ERRORCODE_None)
            return error;
        m_started = true;
    }
    const size_t rowBytes = size_t(m_header.width) * m_header.components;
    // Rows before the first are decoded into the first row's place and dropped.
    while (m_next < first) {
        if (ERRORCODE error = FromStatus(m_codec.ReadRow(destination)); error != ERRORCODE_None) {
            m_started = false;
            return error;
        }
        ++m_next;
    }
    for (int32_t i = 0; i < count; ++i, ++m_next) {
        if (ERRORCODE error = FromStatus(m_codec.ReadRow(destination + i * rowBytes)); error != ERRORCODE_None) {
            m_started = false;
            // A failure at row 0 would leave m_next at 0, as if the header had just been read; the
            // height makes the next call restart.
            m_next = m_header.height;
            return error;
        }
    }
    return ERRORCODE_None;
}

void CJpegDecoder::End()
{
    m_codec.Reset();
    m_started = false;
    m_next = 0;
}

class CJpegEncoder::DeviceSink : public jpeg::Sink {
public:
    explicit DeviceSink(CStorageDevice* device) : m_device(device) {}
    bool Drain(const uint8_t* bytes, size_t count) override
    {
        return m_device->WriteHuge(bytes, static_cast<uint32_t>(count)) == ERRORCODE_None;
    }

private:
    CStorageDevice* m_device;
};

CJpegEncoder::CJpegEncoder() = default;
CJpegEncoder::~CJpegEncoder() = default;

ERRORCODE CJpegEncoder::Begin(CStorageDevice* device, int width, int height, int bytesPerPixel)
{
    m_sink.reset(new (std::nothrow) DeviceSink(device));
    if (!m_sink)
        return ERRORCODE_OutOfMemory;
    // Rows lie end to end without padding: at 100 pixels of 3 bytes, row 2 starts at byte 600.
    m_rowBytes = width * bytesPerPixel;
    return FromStatus(m_codec.Begin(m_sink.get(), width, height, bytesPerPixel, kQuality));
}

ERRORCODE CJpegEncoder::WriteRows(const uint8_t* rows, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        jpeg::Status status = m_codec.WriteRow(rows + size_t(i) * m_rowBytes);
        // FromStatus would turn kWrongState into kLibraryError, so it gets its own code first.
        if (status != jpeg::kOk)
            return status == jpeg::kWrongState ? kNoInputSpace : FromStatus(status);
    }
    return ERRORCODE_None;
}

ERRORCODE CJpegEncoder::End() { return FromStatus(m_codec.Finish()); }

ERRORCODE CJpegReader::Examine(const CGraphicImportInfo* info)
{
    CBufferedStorageFile file;
    CStorageDevice* device = nullptr;
    ERRORCODE e = OpenExamineDevice(info, &file, &device);
    CJpegDecoder decoder;
    if (e == ERRORCODE_None) {
        e = decoder.Begin(device);
        // Resets the codec while the file is still open; m_header survives it and is read below.
        decoder.End();
    }
    file.Close();
    // A file that is no JPEG is told apart from one that could not be read, which becomes
    // ERRORCODE_NoName.
    if (e == CJpegDecoder::kNotJpeg)
        return ERRORCODE_TypeOutOfRange;
    if (e != ERRORCODE_None)
        return e == ERRORCODE_OutOfMemory ? e : ERRORCODE_NoName;
    PutLE16(m_block, static_cast<uint16_t>(decoder.Header().components == 3 ? 3 : 1));
    // Sizes above 32767 turn negative here: 40000 is passed as -25536, and a cast to uint16_t, as
    // Width() makes, gives 40000 again.
    m_record->SetExamined(static_cast<int16_t>(decoder.Header().width), static_cast<int16_t>(decoder.Header().height),
                          g_defaultImageResolution.m_x, g_defaultImageResolution.m_y);
    return ERRORCODE_None;
}

// A block holding anything but 3 counts as grey, the same rule Examine stores by.
int16_t CJpegReader::Components() const { return GetLE16(m_block) == 3 ? 3 : 1; }

CJpegImageSource::CJpegImageSource(CGraphicRecord* record, CStorageDevice* device) : CFormatImageSource(record, device) {}

ERRORCODE CJpegImageSource::GetInfo(CImageInfo* info)
{
    CJpegReader* reader = Reader<CJpegReader>();
    int components = reader ? reader->Components() : 1;
    info->m_red_offset = 2;
    return Describe(info, components == 1 ? 1 : 2, 8, components);
}

ERRORCODE CJpegImageSource::BeginRows(CImagePalette*)
{
    if (m_open_error != ERRORCODE_None)
        return ERRORCODE_NoName;
    m_file.SetBuffer(CBufferedStorageFile::MaxBufferSize);
    m_decoder.reset(new (std::nothrow) CJpegDecoder);
    if (!m_decoder)
        return ERRORCODE_OutOfMemory;
    if (m_decoder->Begin(&m_file) != ERRORCODE_None)
        return ERRORCODE_ShortRead;
    // m_info must hold the planes by now, or the check below refuses a good file.
    const jpeg::Header& h = m_decoder->Header();
    // A file changed since it was examined must not write rows of another size.
    if (h.width != Width() || h.height != Height() || h.components != m_info.m_planes)
        return ERRORCODE_BadChain;
    return ERRORCODE_None;
}

ERRORCODE CJpegImageSource::ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t*)
{
    if (!m_decoder)
        return ERRORCODE_Unexpected;
    ERRORCODE error = m_decoder->ReadRows(first, dest, count);
    // Only a bad row range keeps its code; the decoder's own codes, such as kReadError, all become
    // ERRORCODE_ShortRead.
    if (error == ERRORCODE_OutOfRange)
        return error;
    return error == ERRORCODE_None ? error : ERRORCODE_ShortRead;
}

void CJpegImageSource::EndRows()
{
    // There is no decoder when BeginRows failed early or was not called.
    if (m_decoder)
        m_decoder->End();
}

void RegisterJpegGraphics() { RegisterFormatKind<CJpegReader, CJpegImageSource>(GRAPHIC_JPEG); }
