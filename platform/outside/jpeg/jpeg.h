// The JPEG codec the program loads, over libjpeg-turbo, driven the way the program drives it:
// a parameter block the program clears and fills, a query call that tells an image's type
// from its first bytes, and a request call that the program makes again and again. Bytes
// pass through two queues in memory: the program fills the input queue and empties the
// output queue, and the request answers which of the two it needs next.
//
// Expansion (operations 11010 sequential, 13010 progressive) takes a JPEG file in the input
// queue and puts rows in the output queue; compression (15010) takes rows in the input queue
// and puts the file in the output queue. Rows are top-down, one byte a pixel for grey and
// blue, green, red for colour, each padded to a multiple of four bytes.
// Threads: any, one parameter block per thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jpeg {

constexpr uint32_t kBlockSize = 1408;
constexpr uint8_t kVersionMajor = 13;
constexpr uint8_t kVersionMinor = 1;

// Operations.
constexpr int32_t kQueryOperation = 54;
constexpr int32_t kExpandSequential = 11010;
constexpr int32_t kExpandProgressive = 13010;
constexpr int32_t kCompress = 15010;

// Requests.
constexpr int32_t kInitialise = 1;
constexpr int32_t kStart = 2;
constexpr int32_t kContinue = 3;
constexpr int32_t kTerminate = 4;

// Answers of a request.
constexpr int32_t kDone = 1;
constexpr int32_t kError = 2;
constexpr int32_t kEmptyOutput = 7;  // take bytes from the output queue, then continue
constexpr int32_t kFillInput = 8;    // put bytes in the input queue, then continue

// Result flags of a query.
constexpr uint32_t kMoreInput = 0x10;  // the queue ended before the image's frame header
constexpr uint32_t kTypeFound = 0x20;  // the image type and bitmap header are filled

// Flags.
constexpr uint32_t kProgressive = 0x40;

// Status codes of an error answer: the codec's own error numbers.
constexpr int32_t kBadBlock = -1101;       // wrong size or version, or a request out of order
constexpr int32_t kBadData = -1102;        // the file is damaged or not one the codec reads
constexpr int32_t kNoMemory = -1103;
constexpr int32_t kQueueTooSmall = -1104;  // a piece of the file larger than the input queue
constexpr int32_t kBadImage = -1105;       // sizes or depth the codec does not write

// A queue: the bytes between read and write are waiting. The writer of a queue adds at write
// (up to end) and its reader takes from read; the input queue's end flag says the program
// has no more bytes. A codec moves waiting input bytes to the start before asking for more.
struct Queue {
    uint8_t* start;
    uint8_t* read;
    uint8_t* write;
    uint8_t* end;
    int32_t ended;
};

struct BitmapHeader {
    uint32_t size;
    int32_t width;
    int32_t height;  // negative: rows top-down
    uint16_t planes;
    uint16_t bitCount;  // 8 grey, 24 colour
};

struct BlockFields {
    uint32_t size;  // kBlockSize
    uint8_t versionMajor;
    uint8_t versionMinor;
    int32_t operation;
    uint32_t resultFlags;
    char imageType[4];  // "JPEG" sequential, "PJPG" progressive
    int32_t status;     // after an error answer
    uint32_t flags;
    BitmapHeader header;
    Queue input;
    Queue output;
    uint32_t inputSizeWanted;   // after initialising: the least queue sizes the codec works with
    uint32_t outputSizeWanted;
    int32_t quality;            // compression, 1 to 100
    void* codec;                // the codec's own state between requests
};

struct ParameterBlock : BlockFields {
    uint8_t reserved[kBlockSize - sizeof(BlockFields)];
};
static_assert(sizeof(ParameterBlock) == kBlockSize);

// Row bytes in the queues: components x width raised to a multiple of four.
inline size_t Stride(int width, int components) { return (size_t(width) * components + 3) & ~size_t(3); }

// Looks at the input queue's waiting bytes (taking none): with kTypeFound set in the result
// flags, the image type and the bitmap header are filled; kMoreInput when the bytes end
// before the frame header and the queue has not ended. Answers the result flags.
uint32_t Query(ParameterBlock* block);

// One request: an answer above. kTerminate frees the codec's state (and answers kDone); so
// does an error answer.
int32_t Request(ParameterBlock* block, int32_t request);

}  // namespace jpeg
