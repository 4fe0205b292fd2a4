/*
 * Moves JPEG data between storage devices and rows of pixels through a codec driven by a parameter
 * block. CPicRequest holds that block and the queue memory, and its RunUntil serves the codec's
 * calls for input or output through the adapters until a wanted stop. The decoder stops when
 * output is ready and copies rows out itself; the encoder stops when input is wanted and copies
 * rows in. Begin comes before the encoder's rows, and its End must follow the last row to finish
 * the data. The reader only queries a file's header, while the image source decodes it.
 */
#include "graphics/readers/jpegreader.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "pageobjects/graphicimportinfo.h"
#include "platform/base/byteorder.h"
#include "storage/bufferedstoragefile.h"

// ---- Adapters ----

ERRORCODE CPicFileInput::Fill(jpeg::Queue* queue)
{
    if (!queue || !queue->start || !m_device)
        return CPicRequest::kNoInputQueue;
    // One read may not fill the queue, as each is capped at 0x7FFF0000 bytes. A short read is no
    // error: it marks the queue as ended, and later calls then read nothing.
    while (queue->write < queue->end && !queue->ended) {
        const size_t room = static_cast<size_t>(queue->end - queue->write);
        const uint32_t count = room > 0x7FFF0000u ? 0x7FFF0000u : static_cast<uint32_t>(room);
        uint32_t got = 0;
        if (m_device->ReadHuge(queue->write, count, &got) != ERRORCODE_None)
            return CJpegDecoder::kReadError;
        queue->write += got;
        if (got < count)
            queue->ended = 1;
    }
    return ERRORCODE_None;
}

ERRORCODE CPicFileOutput::Drain(jpeg::Queue* queue)
{
    if (!queue || !queue->start || !m_device)
        return CPicRequest::kNoOutputQueue;
    const uint32_t count = static_cast<uint32_t>(queue->write - queue->read);
    if (count && m_device->WriteHuge(queue->read, count) != ERRORCODE_None)
        return CJpegEncoder::kWriteError;
    m_written += count;
    // Everything waiting has gone out, so the queue rewinds and offers its full room again. After
    // a failed write the bytes stay where they are.
    queue->read = queue->write = queue->start;
    return ERRORCODE_None;
}

// ---- The request ----

CPicRequest::CPicRequest() { ClearBlock(); }

CPicRequest::~CPicRequest() { Terminate(); }

void CPicRequest::ClearBlock()
{
    // The codec has to end before the wipe, which would lose the pointer that Terminate tests.
    Terminate();
    std::memset(static_cast<void*>(&m_block), 0, sizeof m_block);
    m_block.size = jpeg::kBlockSize;
    m_block.versionMajor = jpeg::kVersionMajor;
    m_block.versionMinor = jpeg::kVersionMinor;
    // The wipe clears the queue pointers too, while the memory stays owned here. A queue that had
    // memory is set up again; one that had none stays empty until it is asked for.
    for (auto [queue, memory] : {std::pair{&m_block.input, &m_inputMemory}, std::pair{&m_block.output, &m_outputMemory}})
        if (*memory)
            Allocate(queue, memory, 0);
    m_delivered = 0;
}

void CPicRequest::Terminate()
{
    if (m_block.codec)
        jpeg::Request(&m_block, jpeg::kTerminate);
}

// A queue that is already large enough keeps its position and contents. Otherwise the unread bytes
// move to the front of a new buffer: with read at 100 and write at 300, 200 bytes are copied and
// write lands at 200. When memory runs out, the old buffer and pointers stay as they were.
ERRORCODE CPicRequest::Allocate(jpeg::Queue* queue, std::unique_ptr<uint8_t[]>* memory, uint32_t size)
{
    if (size < kDefaultQueueSize)
        size = kDefaultQueueSize;
    const size_t have = *memory ? static_cast<size_t>(queue->end - queue->start) : 0;
    if (*memory && have >= size) {
        if (!queue->start || queue->start != memory->get()) {
            queue->start = queue->read = queue->write = memory->get();
            queue->end = queue->start + have;
            queue->ended = 0;
        }
        return ERRORCODE_None;
    }
    uint8_t* grown = new (std::nothrow) uint8_t[size];
    if (!grown)
        return kNoQueueMemory;
    size_t waiting = 0;
    if (*memory && queue->start == memory->get()) {
        waiting = static_cast<size_t>(queue->write - queue->read);
        std::memcpy(grown, queue->read, waiting);
    } else {
        queue->ended = 0;
    }
    // This frees the old buffer, so it has to follow the copy out of it.
    memory->reset(grown);
    queue->start = queue->read = grown;
    queue->write = grown + waiting;
    queue->end = grown + size;
    return ERRORCODE_None;
}

ERRORCODE CPicRequest::AllocateInputQueue(uint32_t size) { return Allocate(&m_block.input, &m_inputMemory, size); }

ERRORCODE CPicRequest::AllocateOutputQueue(uint32_t size) { return Allocate(&m_block.output, &m_outputMemory, size); }

ERRORCODE CPicRequest::FillInput()
{
    if (!m_input)
        return kNoAdapter;
    return m_input->Fill(&m_block.input);
}

std::string CPicRequest::Query()
{
    for (;;) {
        m_block.operation = jpeg::kQueryOperation;
        const uint32_t flags = jpeg::Query(&m_block);
        if (flags & jpeg::kTypeFound)
            return std::string(m_block.imageType, 4);
        const size_t have = static_cast<size_t>(m_block.input.end - m_block.input.start);
        // Markers before the frame (a camera's preview picture among them) may fill more than
        // a queue: grow it, within reason, and look again.
        if (!(flags & jpeg::kMoreInput) || !m_input || have >= kLargestQueryQueue)
            return std::string();
        // Growing carries the unread bytes over, so the next look sees the same data with more
        // behind it. The doubling also bounds the loop when the file ends without a frame, as the
        // size then reaches kLargestQueryQueue.
        if (AllocateInputQueue(static_cast<uint32_t>(have * 2)) != ERRORCODE_None || FillInput() != ERRORCODE_None)
            return std::string();
    }
}

int32_t CPicRequest::Request(int32_t code, ERRORCODE* error)
{
    const int32_t answer = jpeg::Request(&m_block, code);
    // The caller's error is written only for kError. A zero status becomes kLibraryError, so a
    // failure can't pass for ERRORCODE_None.
    if (answer == jpeg::kError)
        *error = m_block.status ? m_block.status : kLibraryError;
    return answer;
}

// Sends first, then kContinue until the codec answers stop. The stop is tested before the switch,
// so a caller that stops on kEmptyOutput or kFillInput serves that queue itself and needs no
// adapter for it. kDone also gives ERRORCODE_None when another stop was wanted, so such callers
// look at the queue afterwards.
ERRORCODE CPicRequest::RunUntil(int32_t first, int32_t stop)
{
    ERRORCODE error = ERRORCODE_None;
    int32_t answer = Request(first, &error);
    while (answer != stop) {
        switch (answer) {
        case jpeg::kDone:
            return ERRORCODE_None;
        case jpeg::kError:
            return error;
        case jpeg::kFillInput:
            if (!m_input)
                return kNoAdapter;
            if (ERRORCODE e = m_input->Fill(&m_block.input); e != ERRORCODE_None)
                return e;
            break;
        case jpeg::kEmptyOutput:
            if (!m_output)
                return kNoAdapter;
            if (m_block.output.write > m_block.output.read)
                if (ERRORCODE e = m_output->Drain(&m_block.output); e != ERRORCODE_None)
                    return e;
            break;
        default:
            return kLibraryError;
        }
        answer = Request(jpeg::kContinue, &error);
    }
    return ERRORCODE_None;
}

// ---- Decoder ----

CJpegDecoder::CJpegDecoder() = default;
CJpegDecoder::~CJpegDecoder() = default;

// Also serves as the rewind for ReadRows, hence the reset of all row state and the seek to the
// start. m_begun turns true only at the very end, so after a Begin that failed half way the next
// ReadRows starts over.
ERRORCODE CJpegDecoder::Begin(CStorageDevice* device)
{
    m_device = device;
    m_begun = false;
    m_next = 0;
    m_pulled = false;
    m_request.ClearBlock();
    if (ERRORCODE error = m_device->Seek(0, 0); error != ERRORCODE_None)
        return error;
    m_input.reset(new (std::nothrow) CPicFileInput(device));
    if (!m_input)
        return ERRORCODE_OutOfMemory;
    m_request.SetInput(m_input.get());
    if (ERRORCODE error = m_request.AllocateInputQueue(CPicRequest::kDefaultQueueSize); error != ERRORCODE_None)
        return error;
    if (ERRORCODE error = m_request.FillInput(); error != ERRORCODE_None)
        return error;
    const std::string type = m_request.Query();
    jpeg::ParameterBlock& block = m_request.Block();
    // The operation and the progressive flag have to be in the block before kInitialise runs.
    if (type == "JPEG" || type == "PICJ") {
        block.operation = jpeg::kExpandSequential;
    } else if (type == "PJPG") {
        block.operation = jpeg::kExpandProgressive;
        block.flags |= jpeg::kProgressive;
    } else {
        return kNotJpeg;
    }
    if (ERRORCODE error = m_request.RunUntil(jpeg::kInitialise, jpeg::kDone); error != ERRORCODE_None)
        return error == jpeg::kBadData ? kNotJpeg : error;
    // The codec names the output size it wants during kInitialise, so this can't come earlier.
    if (ERRORCODE error = m_request.AllocateOutputQueue(block.outputSizeWanted); error != ERRORCODE_None)
        return error;
    m_header.width = block.header.width;
    m_header.height = block.header.height < 0 ? -block.header.height : block.header.height;
    m_header.components = block.header.bitCount == 24 ? 3 : 1;
    m_header.progressive = (block.flags & jpeg::kProgressive) != 0;
    m_stride = jpeg::Stride(m_header.width, m_header.components);
    m_begun = true;
    return ERRORCODE_None;
}

// Takes count bytes from the output queue, running the codec only when the queue is used up. A
// null destination drops the bytes, which is how rows and padding are skipped. The first run after
// Begin sends kStart, later ones kContinue.
ERRORCODE CJpegDecoder::Pull(uint8_t* destination, size_t count)
{
    jpeg::Queue& out = m_request.Block().output;
    while (count) {
        if (out.read == out.write) {
            ERRORCODE error = m_request.RunUntil(m_pulled ? jpeg::kContinue : jpeg::kStart, jpeg::kEmptyOutput);
            m_pulled = true;
            if (error != ERRORCODE_None)
                return error;
            // The codec may have answered kDone instead of giving output; without this test the
            // loop would go round with nothing to copy.
            if (out.read == out.write)
                return kNoOutput;
        }
        size_t n = static_cast<size_t>(out.write - out.read);
        if (n > count)
            n = count;
        if (destination) {
            std::memcpy(destination, out.read, n);
            destination += n;
        }
        out.read += n;
        count -= n;
        m_request.m_delivered += static_cast<uint32_t>(n);
    }
    return ERRORCODE_None;
}

ERRORCODE CJpegDecoder::ReadRows(int32_t first, uint8_t* destination, int32_t count)
{
    if (!m_device)
        return kNoOutput;
    if (first < 0 || count < 0 || first + count > m_header.height)
        return ERRORCODE_OutOfRange;
    // Sources position by row index: an earlier row starts the image again.
    if (first < m_next || !m_begun)
        if (ERRORCODE error = Begin(m_device); error != ERRORCODE_None)
            return error;
    const size_t rowBytes = size_t(m_header.width) * m_header.components;
    // With m_next at 10 and first at 12, two strides are decoded and dropped. Begin sets m_next to
    // 0, so the difference can't be negative.
    ERRORCODE error = Pull(nullptr, size_t(first - m_next) * m_stride);
    if (error == ERRORCODE_None) {
        m_next = first;
        for (int32_t i = 0; i < count && error == ERRORCODE_None; ++i, ++m_next) {
            // Rows land packed at the destination, while the codec's rows are m_stride apart: a
            // 15-byte row with a stride of 16 drops one byte.
            error = Pull(destination + size_t(i) * rowBytes, rowBytes);
            if (error == ERRORCODE_None)
                error = Pull(nullptr, m_stride - rowBytes);
        }
    }
    if (error != ERRORCODE_None) {
        // The request is over; a later call starts again.
        m_request.Terminate();
        m_begun = false;
    }
    return error;
}

// The device is kept, so a later ReadRows begins the image again.
void CJpegDecoder::End()
{
    m_request.Terminate();
    m_begun = false;
    m_next = 0;
}

// ---- Encoder ----

CJpegEncoder::CJpegEncoder() = default;
CJpegEncoder::~CJpegEncoder() = default;

ERRORCODE CJpegEncoder::Begin(CStorageDevice* device, int width, int height, int bytesPerPixel)
{
    m_started = false;
    m_request.ClearBlock();
    m_output.reset(new (std::nothrow) CPicFileOutput(device));
    if (!m_output)
        return ERRORCODE_OutOfMemory;
    m_request.SetOutput(m_output.get());
    // Rows go straight into the input queue through WriteRows, so no input adapter is set.
    m_request.SetInput(nullptr);
    if (ERRORCODE error = m_request.AllocateOutputQueue(CPicRequest::kDefaultQueueSize); error != ERRORCODE_None)
        return error;
    if (bytesPerPixel != 1 && bytesPerPixel != 3)
        return ERRORCODE_OutOfRange;
    jpeg::ParameterBlock& block = m_request.Block();
    block.operation = jpeg::kCompress;
    block.quality = kQuality;
    block.header = {40, width, height, 1, static_cast<uint16_t>(8 * bytesPerPixel)};
    // The codec checks the input queue before it names the size it wants.
    if (ERRORCODE error = m_request.AllocateInputQueue(CPicRequest::kDefaultQueueSize); error != ERRORCODE_None)
        return error;
    if (ERRORCODE error = m_request.RunUntil(jpeg::kInitialise, jpeg::kDone); error != ERRORCODE_None)
        return error;
    // Now that the wanted size is known, the queue grows to it if the default is too small.
    if (ERRORCODE error = m_request.AllocateInputQueue(block.inputSizeWanted); error != ERRORCODE_None)
        return error;
    m_stride = jpeg::Stride(width, bytesPerPixel);
    return ERRORCODE_None;
}

// Rows are read m_stride apart, padding included, unlike the packed rows the decoder gives. They
// are only queued until a row no longer fits: with room for 1000 bytes and a stride of 300, the
// fourth row makes the codec run. What is still queued after the last call is compressed by End.
ERRORCODE CJpegEncoder::WriteRows(const uint8_t* rows, int32_t count)
{
    jpeg::Queue& in = m_request.Block().input;
    if (!m_request.Block().codec)
        return CPicRequest::kLibraryError;
    for (int32_t i = 0; i < count; ++i) {
        if (size_t(in.end - in.write) < m_stride) {
            ERRORCODE error = m_request.RunUntil(m_started ? jpeg::kContinue : jpeg::kStart, jpeg::kFillInput);
            m_started = true;
            if (error != ERRORCODE_None)
                return error;
            // The run may have ended with kDone, or freed less than a row; copying then would pass
            // the queue's end.
            if (size_t(in.end - in.write) < m_stride)
                return kNoInputSpace;
        }
        std::memcpy(in.write, rows + size_t(i) * m_stride, m_stride);
        in.write += m_stride;
    }
    return ERRORCODE_None;
}

ERRORCODE CJpegEncoder::End()
{
    // An image small enough to fit the queue has not started the codec yet, so kStart may still be
    // due here.
    if (!m_request.Block().codec)
        return CPicRequest::kLibraryError;
    // Rows still missing make the codec ask for input, which this request has no adapter for.
    ERRORCODE error = m_request.RunUntil(m_started ? jpeg::kContinue : jpeg::kStart, jpeg::kDone);
    m_started = true;
    // The codec can finish with bytes left in the output queue that it never asked to have
    // emptied.
    if (error == ERRORCODE_None && m_request.Block().output.write > m_request.Block().output.read)
        error = m_output->Drain(&m_request.Block().output);
    m_request.Terminate();
    return error;
}

// ---- Reader and source ----

ERRORCODE CJpegReader::Examine(const CGraphicImportInfo* info)
{
    // Only the query runs here, no rows are decoded. It leaves the size and bit count in the
    // request's own block, so they can still be read after the file is closed. Out of memory is
    // passed on as such, other opening and reading errors become ERRORCODE_NoName, and data
    // without a recognised type gives ERRORCODE_TypeOutOfRange.
    CBufferedStorageFile file;
    CStorageDevice* device = nullptr;
    ERRORCODE e = OpenExamineDevice(info, &file, &device);
    if (e != ERRORCODE_None) {
        file.Close();
        return e == ERRORCODE_OutOfMemory ? e : ERRORCODE_NoName;
    }
    CPicRequest request;
    CPicFileInput input(device);
    request.SetInput(&input);
    e = device->Seek(0, 0);
    if (e == ERRORCODE_None)
        e = request.AllocateInputQueue(CPicRequest::kDefaultQueueSize);
    if (e == ERRORCODE_None)
        e = request.FillInput();
    std::string type;
    if (e == ERRORCODE_None)
        type = request.Query();
    file.Close();
    if (e != ERRORCODE_None)
        return e == CPicRequest::kNoQueueMemory ? ERRORCODE_OutOfMemory : ERRORCODE_NoName;
    if (type.empty())
        return ERRORCODE_TypeOutOfRange;
    const jpeg::BitmapHeader& h = request.Block().header;
    const int32_t height = h.height < 0 ? -h.height : h.height;
    PutLE16(m_block, static_cast<uint16_t>(h.bitCount == 24 ? 3 : 1));
    return m_record->SetExamined(h.width, height, g_defaultImageResolution.m_x, g_defaultImageResolution.m_y);
}

// A stored value other than 3 counts as one component.
int16_t CJpegReader::Components() const { return GetLE16(m_block) == 3 ? 3 : 1; }

CJpegImageSource::CJpegImageSource(CGraphicRecord* record, CStorageDevice* device) : CFormatImageSource(record, device) {}

ERRORCODE CJpegImageSource::GetInfo(CImageInfo* info)
{
    CJpegReader* reader = Reader<CJpegReader>();
    int components = reader ? reader->Components() : 1;
    // Red is the third byte of a pixel, at offset 2.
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
    const CJpegHeader& h = m_decoder->Header();
    // A file changed since it was examined must not write rows of another size.
    if (h.width != Width() || h.height != Height() || h.components != m_info.m_planes)
        return ERRORCODE_BadChain;
    return ERRORCODE_None;
}

// Needs BeginRows first. Errors other than a bad row range are reported as ERRORCODE_ShortRead;
// the decoder has then dropped its request and starts again on the next call.
ERRORCODE CJpegImageSource::ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t*)
{
    if (!m_decoder)
        return ERRORCODE_Unexpected;
    ERRORCODE error = m_decoder->ReadRows(first, dest, count);
    if (error == ERRORCODE_OutOfRange)
        return error;
    return error == ERRORCODE_None ? error : ERRORCODE_ShortRead;
}

void CJpegImageSource::EndRows()
{
    if (m_decoder)
        m_decoder->End();
}

void RegisterJpegGraphics() { RegisterFormatKind<CJpegReader, CJpegImageSource>(GRAPHIC_JPEG); }
