#include "platform/outside/jpeg/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace jpeg {

namespace {

constexpr size_t kChunk = 16384;

// libjpeg reports errors through error_exit, which must not return: it jumps back to the
// call that entered the library. Nothing with a destructor lives between the two.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    Status status;
};

void ErrorExit(j_common_ptr info)
{
    auto* e = reinterpret_cast<ErrorManager*>(info->err);
    e->status = info->err->msg_code == JERR_OUT_OF_MEMORY ? kNoMemory : kBadData;
    longjmp(e->jump, 1);
}

void Quiet(j_common_ptr, int) {}

struct SourceManager {
    jpeg_source_mgr pub;
    Source* source;
    JOCTET buffer[kChunk];
    bool ended;
};

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info)
{
    auto* s = reinterpret_cast<SourceManager*>(info->src);
    size_t got = s->ended ? 0 : s->source->Fill(s->buffer, kChunk);
    if (got == 0) {
        // A file that ends early reads as if it ended with an end-of-image marker, as the
        // library's own readers do; the rows it lacks come out grey.
        s->ended = true;
        s->buffer[0] = 0xFF;
        s->buffer[1] = JPEG_EOI;
        got = 2;
        WARNMS(info, JWRN_JPEG_EOF);
    }
    s->pub.next_input_byte = s->buffer;
    s->pub.bytes_in_buffer = got;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count)
{
    auto* s = reinterpret_cast<SourceManager*>(info->src);
    while (count > 0) {
        if (s->pub.bytes_in_buffer == 0)
            FillInput(info);
        size_t n = static_cast<size_t>(count) < s->pub.bytes_in_buffer ? static_cast<size_t>(count) : s->pub.bytes_in_buffer;
        s->pub.next_input_byte += n;
        s->pub.bytes_in_buffer -= n;
        count -= static_cast<long>(n);
    }
}

void TermSource(j_decompress_ptr) {}

struct DestinationManager {
    jpeg_destination_mgr pub;
    Sink* sink;
    JOCTET buffer[kChunk];
    bool failed;
};

void InitDestination(j_compress_ptr info)
{
    auto* d = reinterpret_cast<DestinationManager*>(info->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kChunk;
}

boolean EmptyOutput(j_compress_ptr info)
{
    auto* d = reinterpret_cast<DestinationManager*>(info->dest);
    if (!d->sink->Drain(d->buffer, kChunk)) {
        d->failed = true;
        ERREXIT(info, JERR_FILE_WRITE);
    }
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kChunk;
    return TRUE;
}

void TermDestination(j_compress_ptr info)
{
    auto* d = reinterpret_cast<DestinationManager*>(info->dest);
    size_t count = kChunk - d->pub.free_in_buffer;
    if (count && !d->sink->Drain(d->buffer, count)) {
        d->failed = true;
        ERREXIT(info, JERR_FILE_WRITE);
    }
}

}  // namespace

struct Decoder::State {
    jpeg_decompress_struct info;
    ErrorManager error;
    SourceManager source;
    bool created = false;
    bool started = false;
    bool headerRead = false;
};

Decoder::Decoder() : m_state(new State) {}

Decoder::~Decoder() { Reset(); }

void Decoder::Reset()
{
    if (m_state->created)
        jpeg_destroy_decompress(&m_state->info);
    m_state->created = m_state->started = m_state->headerRead = false;
}

Status Decoder::ReadHeader(Source* source, Header* header)
{
    Reset();
    State& s = *m_state;
    s.info.err = jpeg_std_error(&s.error.pub);
    s.error.pub.error_exit = ErrorExit;
    s.error.pub.emit_message = Quiet;
    s.error.status = kOk;
    if (setjmp(s.error.jump)) {
        Status status = s.error.status == kBadData && !s.headerRead ? kNotJpeg : s.error.status;
        Reset();
        return status;
    }
    jpeg_create_decompress(&s.info);
    s.created = true;
    // Progressive images keep every coefficient: a damaged size must not take the machine.
    s.info.mem->max_memory_to_use = 256L << 20;
    s.source.pub.init_source = InitSource;
    s.source.pub.fill_input_buffer = FillInput;
    s.source.pub.skip_input_data = SkipInput;
    s.source.pub.resync_to_restart = jpeg_resync_to_restart;
    s.source.pub.term_source = TermSource;
    s.source.pub.bytes_in_buffer = 0;
    s.source.pub.next_input_byte = nullptr;
    s.source.source = source;
    s.source.ended = false;
    s.info.src = &s.source.pub;
    if (jpeg_read_header(&s.info, TRUE) != JPEG_HEADER_OK) {
        Reset();
        return kNotJpeg;
    }
    s.headerRead = true;
    int components = s.info.num_components == 1 ? 1 : 3;
    if ((s.info.num_components != 1 && s.info.num_components != 3) || s.info.image_width > 65535 ||
        s.info.image_height > 65535) {
        Reset();
        return kNotJpeg;
    }
    s.info.out_color_space = components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    header->width = static_cast<int>(s.info.image_width);
    header->height = static_cast<int>(s.info.image_height);
    header->components = components;
    header->progressive = jpeg_has_multiple_scans(&s.info);
    return kOk;
}

Status Decoder::Start()
{
    State& s = *m_state;
    if (!s.headerRead || s.started)
        return kWrongState;
    if (setjmp(s.error.jump)) {
        Status status = s.error.status;
        Reset();
        return status;
    }
    jpeg_start_decompress(&s.info);
    s.started = true;
    return kOk;
}

Status Decoder::ReadRow(uint8_t* row)
{
    State& s = *m_state;
    if (!s.started || s.info.output_scanline >= s.info.output_height)
        return kWrongState;
    if (setjmp(s.error.jump)) {
        Status status = s.error.status;
        Reset();
        return status;
    }
    JSAMPROW rows[1] = {row};
    // The source never suspends, so every call gives its row.
    return jpeg_read_scanlines(&s.info, rows, 1) == 1 ? kOk : kBadData;
}

int Decoder::RowsRead() const { return m_state->started ? static_cast<int>(m_state->info.output_scanline) : 0; }

struct Encoder::State {
    jpeg_compress_struct info;
    ErrorManager error;
    DestinationManager destination;
    bool created = false;
};

Encoder::Encoder() : m_state(new State) {}

Encoder::~Encoder()
{
    if (m_state->created)
        jpeg_destroy_compress(&m_state->info);
}

Status Encoder::Begin(Sink* sink, int width, int height, int components, int quality)
{
    State& s = *m_state;
    if (s.created || (components != 1 && components != 3) || width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return kWrongState;
    s.info.err = jpeg_std_error(&s.error.pub);
    s.error.pub.error_exit = ErrorExit;
    s.error.pub.emit_message = Quiet;
    s.error.status = kOk;
    s.destination.failed = false;
    if (setjmp(s.error.jump)) {
        jpeg_destroy_compress(&s.info);
        s.created = false;
        return s.destination.failed ? kOutputFailed : s.error.status;
    }
    jpeg_create_compress(&s.info);
    s.created = true;
    s.destination.pub.init_destination = InitDestination;
    s.destination.pub.empty_output_buffer = EmptyOutput;
    s.destination.pub.term_destination = TermDestination;
    s.destination.sink = sink;
    s.info.dest = &s.destination.pub;
    s.info.image_width = static_cast<JDIMENSION>(width);
    s.info.image_height = static_cast<JDIMENSION>(height);
    s.info.input_components = components;
    s.info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&s.info);
    jpeg_set_quality(&s.info, quality, TRUE);
    jpeg_start_compress(&s.info, TRUE);
    return kOk;
}

Status Encoder::WriteRow(const uint8_t* row)
{
    State& s = *m_state;
    if (!s.created || s.info.next_scanline >= s.info.image_height)
        return kWrongState;
    if (setjmp(s.error.jump)) {
        jpeg_destroy_compress(&s.info);
        s.created = false;
        return s.destination.failed ? kOutputFailed : s.error.status;
    }
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
    jpeg_write_scanlines(&s.info, rows, 1);
    return kOk;
}

Status Encoder::Finish()
{
    State& s = *m_state;
    if (!s.created || s.info.next_scanline != s.info.image_height)
        return kWrongState;
    if (setjmp(s.error.jump)) {
        jpeg_destroy_compress(&s.info);
        s.created = false;
        return s.destination.failed ? kOutputFailed : s.error.status;
    }
    jpeg_finish_compress(&s.info);
    jpeg_destroy_compress(&s.info);
    s.created = false;
    return kOk;
}

}  // namespace jpeg
