/*
 * Drives libjpeg as a resumable codec: each request runs the library until it needs input, has
 * output to hand over, is done or fails. Request checks the block and passes it to Initialise,
 * Expand or Compress, which keep their place between calls in the Codec's phase and the library's
 * own row counters. When expanding, the library reads straight from the input queue, lent to it by
 * Attach and taken back by Detach; when compressing, it writes to a growing buffer that MoveOutput
 * drains into the output queue. Errors jump back to the active request and end in Fail, which
 * frees the codec. Query stands apart and only parses markers, without the library.
 */
#include "platform/outside/jpeg/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

namespace jpeg {

namespace {

constexpr uint32_t kDefaultQueue = 16384;

// libjpeg reports errors through error_exit, which must not return: it jumps back to the
// request that entered the library. Nothing with a destructor lives between the two.
struct ErrorManager {
    // Must stay the first member: the library knows only this part, and ErrorExit casts its
    // address back to the whole structure.
    jpeg_error_mgr pub;
    // Valid only while the function that called setjmp is still running, so Initialise, Expand and
    // Compress each set it again before calling the library.
    jmp_buf jump;
    int32_t status;
};

void ErrorExit(j_common_ptr info)
{
    auto* e = reinterpret_cast<ErrorManager*>(info->err);
    e->status = info->err->msg_code == JERR_OUT_OF_MEMORY ? kNoMemory : kBadData;
    longjmp(e->jump, 1);
}

// Drops warnings and trace messages, so damage the library can work around neither prints anything
// nor fails the request.
void Quiet(j_common_ptr, int) {}

// The standard handlers are filled in first, since jpeg_std_error would overwrite the two
// replacements.
jpeg_error_mgr* InstallErrors(ErrorManager& e)
{
    jpeg_error_mgr* manager = jpeg_std_error(&e.pub);
    e.pub.error_exit = ErrorExit;
    e.pub.emit_message = Quiet;
    return manager;
}

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

// Reads the input queue, suspending the library when the queue runs dry; a skip past the
// waiting bytes is remembered and taken from the next bytes the program adds.
struct SourceManager {
    jpeg_source_mgr pub;
    Queue* queue;
    // Bytes still to be dropped from input that has not arrived yet.
    size_t skip;
    bool atEnd;  // the queue ended: the library reads an end-of-image marker
};

void InitSource(j_decompress_ptr) {}

// FALSE makes the library suspend and return to the request, which then asks the program for more.
// Once the queue has ended there is nothing to wait for, so a two-byte marker is supplied instead,
// again each time the library runs out.
boolean FillInput(j_decompress_ptr info)
{
    auto* s = reinterpret_cast<SourceManager*>(info->src);
    if (!s->queue->ended)
        return FALSE;
    // A file that ends early reads as if it ended with an end-of-image marker, as the
    // library's own readers do; the rows it lacks come out grey.
    s->atEnd = true;
    s->skip = 0;
    s->pub.next_input_byte = kEndOfImage;
    s->pub.bytes_in_buffer = sizeof kEndOfImage;
    WARNMS(info, JWRN_JPEG_EOF);
    return TRUE;
}

// With 100 bytes waiting, a skip of 250 uses up those 100 and leaves 150 in skip for Attach. After
// the end of the input no more bytes will come, so the remainder is dropped.
void SkipInput(j_decompress_ptr info, long count)
{
    auto* s = reinterpret_cast<SourceManager*>(info->src);
    if (count <= 0)
        return;
    if (static_cast<size_t>(count) <= s->pub.bytes_in_buffer) {
        s->pub.next_input_byte += count;
        s->pub.bytes_in_buffer -= static_cast<size_t>(count);
        return;
    }
    if (!s->atEnd)
        s->skip += static_cast<size_t>(count) - s->pub.bytes_in_buffer;
    s->pub.next_input_byte += s->pub.bytes_in_buffer;
    s->pub.bytes_in_buffer = 0;
}

void TermSource(j_decompress_ptr) {}

// Compressed bytes go to memory of the codec's own, which never suspends the library (its
// markers cannot); requests move them on to the output queue as it has room.
struct DestinationManager {
    jpeg_destination_mgr pub;
    JOCTET* buffer;
    size_t capacity;
    size_t moved;  // bytes already in the output queue
};

// The library writes a byte before it asks for room: the buffer is never empty of room.
boolean EmptyOutput(j_compress_ptr info)
{
    auto* d = reinterpret_cast<DestinationManager*>(info->dest);
    const size_t used = d->capacity - d->pub.free_in_buffer;
    // The buffer starts at 16384 bytes and doubles, to 32768 and so on, which keeps reallocations
    // few for large files.
    const size_t capacity = d->capacity ? d->capacity * 2 : kDefaultQueue;
    auto* grown = static_cast<JOCTET*>(std::realloc(d->buffer, capacity));
    // The jump happens before d->buffer is changed; a failed realloc leaves the old block alive,
    // and Destroy still frees it.
    if (!grown)
        ERREXIT(info, JERR_OUT_OF_MEMORY);
    d->buffer = grown;
    d->capacity = capacity;
    d->pub.next_output_byte = grown + used;
    d->pub.free_in_buffer = capacity - used;
    return TRUE;
}

// Called from jpeg_start_compress; the first block has to exist before the library writes its
// first byte.
void InitDestination(j_compress_ptr info)
{
    auto* d = reinterpret_cast<DestinationManager*>(info->dest);
    if (!d->buffer)
        EmptyOutput(info);
}

void TermDestination(j_compress_ptr) {}

enum Phase { kReadingHeader, kReady, kStarting, kRows, kFinishing, kFinished };

struct Codec {
    bool compress = false;
    // Set only once the library's object exists, so that Destroy does not hand an unfinished one
    // to the library.
    bool created = false;
    Phase phase = kReadingHeader;
    size_t stride = 0;
    jpeg_decompress_struct decompress;
    jpeg_compress_struct compressor;
    ErrorManager error;
    SourceManager source;
    DestinationManager destination;
};

// Does nothing on a block without a codec, so it can be repeated. The pointer must therefore be
// null or a live codec, even before the first kInitialise.
void Destroy(ParameterBlock* block)
{
    auto* codec = static_cast<Codec*>(block->codec);
    if (!codec)
        return;
    if (codec->created) {
        if (codec->compress)
            jpeg_destroy_compress(&codec->compressor);
        else
            jpeg_destroy_decompress(&codec->decompress);
    }
    std::free(codec->destination.buffer);
    delete codec;
    block->codec = nullptr;
}

// The codec is gone after this call, so callers return at once and do not touch k again.
int32_t Fail(ParameterBlock* block, int32_t status)
{
    Destroy(block);
    block->status = status;
    return kError;
}

// Moves the queue's waiting bytes to its start.
void Compact(Queue* q)
{
    const size_t waiting = static_cast<size_t>(q->write - q->read);
    if (q->read != q->start) {
        std::memmove(q->start, q->read, waiting);
        q->read = q->start;
        q->write = q->start + waiting;
    }
}

// A null start is refused, but a queue of no size passes; callers that need room check for it
// themselves.
bool QueueUsable(const Queue& q)
{
    return q.start && q.start <= q.read && q.read <= q.write && q.write <= q.end;
}

// Lends the waiting input to the library, after paying off an earlier skip: with 150 to skip and
// 100 waiting, all 100 are taken and 50 stay owed. The pointers are set anew on each request
// because Compact or the program may have moved the bytes. After the end of input the library
// reads the marker instead, and the queue is left alone.
void Attach(Codec& k, Queue* input)
{
    SourceManager& s = k.source;
    s.queue = input;
    if (s.atEnd)
        return;
    const size_t take = s.skip < size_t(input->write - input->read) ? s.skip : size_t(input->write - input->read);
    input->read += take;
    s.skip -= take;
    s.pub.next_input_byte = input->read;
    s.pub.bytes_in_buffer = s.skip ? 0 : static_cast<size_t>(input->write - input->read);
}

// Records how far the library has read. It has to run before Expand answers the program, or the
// next Attach would offer the same bytes again. At the end the pointer is into kEndOfImage and
// must not reach the queue.
void Detach(Codec& k, Queue* input)
{
    if (!k.source.atEnd)
        input->read = const_cast<uint8_t*>(k.source.pub.next_input_byte);
}

// The library suspended for want of input.
int32_t Suspend(ParameterBlock* block, Codec& k)
{
    // Detach comes first, since Compact keeps just what lies after read. If the queue is still
    // full afterwards, the library cannot go on with all it holds and there is no room to add
    // more, so asking for input would loop forever.
    Detach(k, &block->input);
    Compact(&block->input);
    if (block->input.write == block->input.end)
        return Fail(block, kQueueTooSmall);
    return kFillInput;
}

// Each phase falls through to the next, and a later request enters again at the phase where the
// last one stopped. The parameters are not changed after setjmp, so they still hold when an error
// jumps back.
int32_t Expand(ParameterBlock* block, Codec& k, int32_t request)
{
    if (setjmp(k.error.jump))
        return Fail(block, k.error.status);
    jpeg_decompress_struct& d = k.decompress;
    Attach(k, &block->input);
    switch (k.phase) {
    case kReadingHeader: {
        const int result = jpeg_read_header(&d, TRUE);
        if (result == JPEG_SUSPENDED)
            return Suspend(block, k);
        if (result != JPEG_HEADER_OK || (d.num_components != 1 && d.num_components != 3) || d.image_width > 65535 ||
            d.image_height > 65535)
            return Fail(block, kBadData);
        const int components = d.num_components;
        // JCS_EXT_BGR is a libjpeg-turbo extension that gives blue, green, red directly, without a
        // swap afterwards.
        d.out_color_space = components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
        k.stride = Stride(static_cast<int>(d.image_width), components);
        block->header = {40, static_cast<int32_t>(d.image_width), -static_cast<int32_t>(d.image_height), 1,
                         static_cast<uint16_t>(8 * components)};
        // True for a sequential file too if it spreads its components over several scans, so this
        // flag may be set where Query set none.
        if (jpeg_has_multiple_scans(&d))
            block->flags |= kProgressive;
        block->inputSizeWanted = kDefaultQueue;
        // At least one whole row must fit: a colour image 6000 pixels wide has rows of 18000
        // bytes, so 18000 is asked for rather than 16384.
        block->outputSizeWanted = static_cast<uint32_t>(k.stride > kDefaultQueue ? k.stride : kDefaultQueue);
        k.phase = kReady;
        Detach(k, &block->input);
        return kDone;
    }
    // The program gets the header and wanted sizes first and can set up its output queue before
    // sending kStart; for expansion that queue is not checked until the next phase.
    case kReady:
        if (request != kStart)
            return Fail(block, kBadBlock);
        k.phase = kStarting;
        [[fallthrough]];
    case kStarting:
        if (!QueueUsable(block->output) || size_t(block->output.end - block->output.start) < k.stride)
            return Fail(block, kBadBlock);
        // Progressive images are read whole here, suspending as often as the queue runs dry.
        if (!jpeg_start_decompress(&d))
            return Suspend(block, k);
        k.phase = kRows;
        [[fallthrough]];
    case kRows: {
        Queue& out = block->output;
        const size_t rowBytes = size_t(d.output_width) * d.output_components;
        // output_scanline is the library's own count, so a later request goes on with the next
        // row.
        while (d.output_scanline < d.output_height) {
            // Waiting rows are moved only when the space at the end is too short for another one.
            // If it is still too short, the program has to take some rows first.
            if (size_t(out.end - out.write) < k.stride) {
                Compact(&out);
                if (size_t(out.end - out.write) < k.stride) {
                    Detach(k, &block->input);
                    return kEmptyOutput;
                }
            }
            // As many rows as the queue has room for, up to a few: the library hands out a
            // group of rows at a time.
            JSAMPROW rows[16];
            // Whole rows only: 65536 free bytes at 18000 a row give 3.
            JDIMENSION room = static_cast<JDIMENSION>(size_t(out.end - out.write) / k.stride);
            if (room > 16)
                room = 16;
            for (JDIMENSION i = 0; i < room; ++i)
                rows[i] = out.write + i * k.stride;
            const JDIMENSION got = jpeg_read_scanlines(&d, rows, room);
            if (got == 0)
                return Suspend(block, k);
            // The library writes just the pixels. A colour row 5 pixels wide has 15 bytes in a
            // stride of 16, and the last byte is cleared so that no old queue contents show
            // through.
            for (JDIMENSION i = 0; i < got; ++i)
                std::memset(rows[i] + rowBytes, 0, k.stride - rowBytes);
            // Advances by the rows delivered, which may be fewer than offered; the unused space is
            // offered again.
            out.write += got * k.stride;
        }
        k.phase = kFinished;
        [[fallthrough]];
    }
    // Keeps answering kEmptyOutput until the program has taken the last rows. The codec itself
    // stays until kTerminate, a new kInitialise or an error.
    default:
        Detach(k, &block->input);
        return block->output.write > block->output.read ? kEmptyOutput : kDone;
    }
}

// Moves compressed bytes to the output queue; false while some are left.
bool MoveOutput(Codec& k, Queue* out)
{
    DestinationManager& d = k.destination;
    const size_t produced = d.capacity - d.pub.free_in_buffer;
    if (d.moved < produced) {
        if (out->write == out->end)
            Compact(out);
        size_t n = produced - d.moved;
        if (n > size_t(out->end - out->write))
            n = static_cast<size_t>(out->end - out->write);
        std::memcpy(out->write, d.buffer + d.moved, n);
        out->write += n;
        d.moved += n;
        if (d.moved < produced)
            return false;
    }
    // The buffer is rewound only when all of it has been moved. Compress does not call the library
    // while bytes are left, so nothing is added in between.
    d.moved = 0;
    d.pub.next_output_byte = d.buffer;
    d.pub.free_in_buffer = d.capacity;
    return true;
}

int32_t Compress(ParameterBlock* block, Codec& k, int32_t request)
{
    if (setjmp(k.error.jump))
        return Fail(block, k.error.status);
    jpeg_compress_struct& c = k.compressor;
    if (k.phase == kReady) {
        if (request != kStart)
            return Fail(block, kBadBlock);
        k.phase = kRows;
    }
    if (!QueueUsable(block->input) || !QueueUsable(block->output) || block->output.end == block->output.start)
        return Fail(block, kBadBlock);
    Queue& in = block->input;
    for (;;) {
        // Draining before each row keeps the codec's buffer small, and also delivers what the
        // library wrote during Initialise.
        if (!MoveOutput(k, &block->output))
            return kEmptyOutput;
        if (k.phase == kRows && c.next_scanline < c.image_height) {
            // A row is passed on only when complete, so a part of one stays in the queue. If the
            // queue is full after compacting and still lacks a row, it is smaller than the stride
            // and could never hold one.
            if (size_t(in.write - in.read) < k.stride) {
                Compact(&in);
                if (in.write == in.end)
                    return Fail(block, kQueueTooSmall);
                return kFillInput;
            }
            JSAMPROW rows[1] = {in.read};
            // One row is taken for certain, as the destination never suspends the library; the
            // returned count is not needed.
            jpeg_write_scanlines(&c, rows, 1);
            in.read += k.stride;
            continue;
        }
        // The header's height decides when the rows are complete, not the queue's end flag.
        // Finishing writes the remaining bytes to the codec's buffer, and the next pass moves them
        // out.
        if (k.phase == kRows) {
            jpeg_finish_compress(&c);
            k.phase = kFinished;
            continue;
        }
        return block->output.write > block->output.read ? kEmptyOutput : kDone;
    }
}

int32_t Initialise(ParameterBlock* block)
{
    Destroy(block);
    const bool compress = block->operation == kCompress;
    if (!compress && block->operation != kExpandSequential && block->operation != kExpandProgressive)
        return Fail(block, kBadBlock);
    if (!QueueUsable(block->input) || (compress && !QueueUsable(block->output)))
        return Fail(block, kBadBlock);
    // The parentheses matter: they zero the members without initialisers, so destination.buffer is
    // null for Destroy even when the codec only expands.
    Codec* k = new (std::nothrow) Codec();
    if (!k)
        return Fail(block, kNoMemory);
    // Stored before anything can fail, so that Fail finds the codec and frees it.
    block->codec = k;
    k->compress = compress;
    k->error.status = 0;
    if (setjmp(k->error.jump))
        return Fail(block, k->error.status);
    if (!compress) {
        jpeg_decompress_struct& d = k->decompress;
        // Error handling has to be in place before the create call, which can itself fail. That
        // call clears the structure except for err, so every other field is set after it.
        d.err = InstallErrors(k->error);
        jpeg_create_decompress(&d);
        k->created = true;
        // Progressive images keep every coefficient: a damaged size must not take the machine.
        d.mem->max_memory_to_use = 256L << 20;
        SourceManager& s = k->source;
        s.pub.init_source = InitSource;
        s.pub.fill_input_buffer = FillInput;
        s.pub.skip_input_data = SkipInput;
        s.pub.resync_to_restart = jpeg_resync_to_restart;
        s.pub.term_source = TermSource;
        s.pub.bytes_in_buffer = 0;
        s.pub.next_input_byte = nullptr;
        s.queue = &block->input;
        s.skip = 0;
        s.atEnd = false;
        d.src = &s.pub;
        k->phase = kReadingHeader;
        // Goes straight on to the header, so kInitialise may already answer kFillInput; the
        // program then continues until kDone.
        return Expand(block, *k, kInitialise);
    }
    const BitmapHeader& h = block->header;
    const int height = h.height < 0 ? -h.height : h.height;
    // Depths other than 8 and 24 become 0 and are refused below.
    const int components = h.bitCount == 24 ? 3 : h.bitCount == 8 ? 1 : 0;
    if (components == 0 || h.width <= 0 || h.width > 65535 || height <= 0 || height > 65535)
        return Fail(block, kBadImage);
    k->stride = Stride(h.width, components);
    jpeg_compress_struct& c = k->compressor;
    c.err = InstallErrors(k->error);
    jpeg_create_compress(&c);
    k->created = true;
    DestinationManager& dm = k->destination;
    dm.pub.init_destination = InitDestination;
    dm.pub.empty_output_buffer = EmptyOutput;
    dm.pub.term_destination = TermDestination;
    dm.buffer = nullptr;
    dm.capacity = 0;
    dm.moved = 0;
    dm.pub.next_output_byte = nullptr;
    dm.pub.free_in_buffer = 0;
    c.dest = &dm.pub;
    c.image_width = static_cast<JDIMENSION>(h.width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // The defaults depend on the colour space and component count set above, and would overwrite a
    // quality set earlier.
    jpeg_set_defaults(&c);
    // A quality outside 1 to 100, such as 0 in a cleared block, becomes 75. TRUE keeps the
    // quantisation values within 8 bits, as baseline files require.
    jpeg_set_quality(&c, block->quality >= 1 && block->quality <= 100 ? block->quality : 75, TRUE);
    jpeg_start_compress(&c, TRUE);
    block->inputSizeWanted = static_cast<uint32_t>(k->stride > kDefaultQueue ? k->stride : kDefaultQueue);
    block->outputSizeWanted = kDefaultQueue;
    k->phase = kReady;
    return kDone;
}

// JPEG stores numbers high byte first: 0x01 0x00 is 256.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

uint32_t Query(ParameterBlock* block)
{
    block->resultFlags = 0;
    if (block->size != kBlockSize || block->versionMajor != kVersionMajor || block->versionMinor != kVersionMinor ||
        block->operation != kQueryOperation || !QueueUsable(block->input))
        return 0;
    const uint8_t* p = block->input.read;
    const size_t n = static_cast<size_t>(block->input.write - p);
    // Once the queue has ended, a header cut short is answered with 0, like a file of another
    // type.
    const uint32_t more = block->input.ended ? 0 : kMoreInput;
    if (n < 2)
        return block->resultFlags = more;
    if (p[0] != 0xFF || p[1] != 0xD8)
        return 0;
    size_t at = 2;
    for (;;) {
        // Fill bytes, then a marker.
        while (at < n && p[at] == 0xFF)
            ++at;
        if (at >= n)
            return block->resultFlags = more;
        // A marker needs at least one 0xFF before it. Right after the first two bytes, at is 2 and
        // p[1] is 0xD8, so any other byte there ends the search.
        if (p[at - 1] != 0xFF)
            return 0;
        const uint8_t marker = p[at++];
        // These markers stand alone, with no length after them.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA)
            return 0;  // no frame before the scans
        if (at + 2 > n)
            return block->resultFlags = more;
        // The length counts its own two bytes, so less than 2 is invalid and adding it leads to
        // the next marker. In FF D8 FF E0 00 10, at is 4 and the length 16, so the search goes on
        // at 20. If that lies past the waiting bytes, the loop asks for more.
        const size_t length = Get16(p + at);
        if (length < 2)
            return 0;
        // 0xC4, 0xC8 and 0xCC fall within the range of frame markers but do not start a frame.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame) {
            at += length;
            continue;
        }
        // Baseline, extended and arithmetic sequential, and progressive frames; lossless and
        // hierarchical ones have no type here.
        const bool sequential = marker == 0xC0 || marker == 0xC1 || marker == 0xC9;
        const bool progressive = marker == 0xC2 || marker == 0xCA;
        if (!sequential && !progressive)
            return 0;
        // From at on, the eight bytes are length (2), sample precision (1), height (2), width (2)
        // and component count (1).
        if (at + 8 > n)
            return block->resultFlags = more;
        const int height = Get16(p + at + 3), width = Get16(p + at + 5), components = p[at + 7];
        if (p[at + 2] != 8 || width == 0 || height == 0 || (components != 1 && components != 3))
            return 0;
        std::memcpy(block->imageType, progressive ? "PJPG" : "JPEG", 4);
        block->header = {40, width, -height, 1, static_cast<uint16_t>(8 * components)};
        if (progressive)
            block->flags |= kProgressive;
        return block->resultFlags = kTypeFound;
    }
}

int32_t Request(ParameterBlock* block, int32_t request)
{
    // With another size or version the codec field cannot be relied on, so this path frees nothing
    // and sets only the status.
    if (block->size != kBlockSize || block->versionMajor != kVersionMajor || block->versionMinor != kVersionMinor) {
        block->status = kBadBlock;
        return kError;
    }
    switch (request) {
    case kTerminate:
        Destroy(block);
        return kDone;
    case kInitialise:
        return Initialise(block);
    case kStart:
    case kContinue: {
        auto* k = static_cast<Codec*>(block->codec);
        if (!k)
            return Fail(block, kBadBlock);
        return k->compress ? Compress(block, *k, request) : Expand(block, *k, request);
    }
    default:
        return Fail(block, kBadBlock);
    }
}

}  // namespace jpeg
