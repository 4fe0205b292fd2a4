/*
 * Expands an imploded stream, pulling packed bytes through one callback and pushing expanded ones
 * through another. explode builds three code tables in the caller's work area, then Run handles
 * token after token: literals go straight to Put, and copies are fetched from earlier output and
 * go through Put as well. Decode takes its bits from Bits, which refills through NextByte. The
 * output buffer is also the window that copies read from, so finished bytes stay in it until it
 * fills or the run ends.
 */
#include "platform/outside/dcl/dcl.h"

#include <cstdint>
#include <cstring>
#include <new>

// Code lengths of the literal table, by byte value.
const unsigned char kDclLiteralLengths[256] = {
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 12,
    12, 12, 12, 4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,  7,  6,  7,  7,  7,  7,  8,  7,  7,  8,
    8,  12, 11, 7,  9,  11, 12, 6,  7,  6,  6,  5,  7,  8,  8,  6,  11, 9,  6,  7,  6,  6,  7,  11, 6,  6,  6,  7,  9,
    8,  9,  9,  11, 8,  11, 9,  12, 8,  12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,  6,  10, 5,  5,
    5,  5,  8,  7,  8,  8,  10, 11, 11, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 13, 13, 13, 12, 13, 13,
    13, 12, 13, 13, 13, 13, 12, 13, 13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
};

// Code lengths of the length table, by length (2, 3, ... 9, then the based groups).
const unsigned char kDclLengthLengths[16] = {3, 2, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};

// Code lengths of the distance table, by the high distance bits.
const unsigned char kDclDistanceLengths[64] = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};

namespace {

constexpr int kMaxCodeLength = 13;
constexpr unsigned kInputSize = 2048;
constexpr unsigned kWindow = 4096;  // the largest dictionary
// Two windows long, so that 4096 bytes of history remain after the older half is written out.
constexpr unsigned kOutputSize = 2 * kWindow;
constexpr unsigned kEndLength = 519;

// A symbol means its base plus the value of its extra bits: symbol 10 with extra bits worth 5 is
// 16 + 5 = 21.
constexpr uint16_t kLengthBase[16] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
constexpr uint8_t kLengthExtra[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

// A canonical code: how many codes of each length, and the symbols in code order.
struct Table {
    uint16_t count[kMaxCodeLength + 1];
    uint16_t symbol[256];
};

// Sorts the symbols by code length, keeping symbol order among equal lengths, which Decode's
// numbering relies on. Lengths starting 3, 2, 3, 3 put symbol 1 before 0, 2 and 3. Each length
// must be 1 to 13.
void BuildTable(Table& table, const unsigned char* lengths, int symbols)
{
    std::memset(&table, 0, sizeof table);
    for (int s = 0; s < symbols; ++s)
        ++table.count[lengths[s]];
    uint16_t offset[kMaxCodeLength + 2] = {};
    for (int length = 1; length <= kMaxCodeLength; ++length)
        offset[length + 1] = static_cast<uint16_t>(offset[length] + table.count[length]);
    for (int s = 0; s < symbols; ++s)
        table.symbol[offset[lengths[s]]++] = static_cast<uint16_t>(s);
}

// Everything explode keeps lives in the caller's work area.
struct State {
    DclReadFunc read;
    DclWriteFunc write;
    void* param;
    unsigned inputLength;
    unsigned inputNext;
    uint32_t bitBuffer;
    int bitCount;
    unsigned outputNext;
    // Counts the whole output, while outputNext falls back whenever the buffer slides.
    unsigned long produced;
    Table literals;
    Table lengths;
    Table distances;
    unsigned char input[kInputSize];
    unsigned char output[kOutputSize];
};
static_assert(sizeof(State) <= EXP_BUFFER_SIZE, "the work area holds the whole state");

// The next input byte; false when the source has no more.
bool NextByte(State& s, unsigned& byte)
{
    if (s.inputNext == s.inputLength) {
        unsigned size = kInputSize;
        unsigned got = s.read(reinterpret_cast<char*>(s.input), &size, s.param);
        if (got == 0 || got > kInputSize)
            return false;
        s.inputLength = got;
        s.inputNext = 0;
    }
    byte = s.input[s.inputNext++];
    return true;
}

// count bits (up to 16), least significant first; false when the input ends.
bool Bits(State& s, int count, unsigned& value)
{
    // New bytes go in above the waiting bits: with 3 left and 8 asked for, one byte enters at bit
    // 3 and 3 bits remain. A count of 0 reads nothing and gives 0.
    while (s.bitCount < count) {
        unsigned byte;
        if (!NextByte(s, byte))
            return false;
        s.bitBuffer |= static_cast<uint32_t>(byte) << s.bitCount;
        s.bitCount += 8;
    }
    value = s.bitBuffer & ((1u << count) - 1);
    s.bitBuffer >>= count;
    s.bitCount -= count;
    return true;
}

// Here first is the lowest code of the current length and index the number of shorter codes. In
// the length table, input bits 1 1 invert to code 0; no code has one bit and one has two, so the
// answer is symbol[0], which is 1.
bool Decode(State& s, const Table& table, unsigned& symbol)
{
    int code = 0;
    int first = 0;
    int index = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        unsigned bit;
        if (!Bits(s, 1, bit))
            return false;
        code |= static_cast<int>(bit ^ 1);
        int count = table.count[length];
        if (code - first < count) {
            symbol = table.symbol[index + code - first];
            return true;
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return false;
}

void Flush(State& s, unsigned count)
{
    if (count == 0)
        return;
    unsigned size = count;
    s.write(reinterpret_cast<char*>(s.output), &size, s.param);
}

void Put(State& s, unsigned char byte)
{
    s.output[s.outputNext++] = byte;
    ++s.produced;
    // The older half is written and the newer half moves down, still unwritten but within reach of
    // copies.
    if (s.outputNext == kOutputSize) {
        Flush(s, kWindow);
        std::memmove(s.output, s.output + kWindow, kWindow);
        s.outputNext = kWindow;
    }
}

unsigned Run(State& s)
{
    unsigned mode, dictionaryBits;
    if (!Bits(s, 8, mode) || !Bits(s, 8, dictionaryBits))
        return CMP_BAD_DATA;
    if (mode != CMP_BINARY && mode != CMP_ASCII)
        return CMP_INVALID_MODE;
    // With 6 high bits and at most 6 low bits, the farthest distance is (63 << 6) + 63 + 1 = 4096,
    // exactly kWindow.
    if (dictionaryBits < 4 || dictionaryBits > 6)
        return CMP_INVALID_DICTSIZE;
    for (;;) {
        unsigned flag;
        if (!Bits(s, 1, flag))
            return CMP_BAD_DATA;
        if (flag == 0) {
            unsigned literal;
            if (mode == CMP_ASCII ? !Decode(s, s.literals, literal) : !Bits(s, 8, literal))
                return CMP_BAD_DATA;
            Put(s, static_cast<unsigned char>(literal));
            continue;
        }
        unsigned symbol, extra;
        if (!Decode(s, s.lengths, symbol) || !Bits(s, kLengthExtra[symbol], extra))
            return CMP_BAD_DATA;
        unsigned length = kLengthBase[symbol] + extra;
        if (length == kEndLength)
            return CMP_NO_ERROR;
        unsigned high, low;
        int lowBits = length == 2 ? 2 : static_cast<int>(dictionaryBits);
        if (!Decode(s, s.distances, high) || !Bits(s, lowBits, low))
            return CMP_BAD_DATA;
        unsigned distance = (high << lowBits) + low + 1;
        // Before the first slide outputNext equals produced, and afterwards it is at least 4096,
        // so this test keeps the copy's index from going below 0.
        if (distance > s.produced)
            return CMP_BAD_DATA;
        // Goes byte by byte because a copy may overlap its own output: distance 1 repeats the last
        // byte. The index is worked out afresh each time, since Put may slide the buffer.
        while (length-- > 0)
            Put(s, s.output[s.outputNext - distance]);
    }
}

}  // namespace

unsigned explode(DclReadFunc read, DclWriteFunc write, char* workBuffer, void* param)
{
    if (!read || !write || !workBuffer)
        return CMP_ABORT;
    // The work area must be aligned for State. Nothing is cleared here, so the counters are set by
    // hand; equal input positions make the first NextByte call read.
    State& s = *new (workBuffer) State;
    s.read = read;
    s.write = write;
    s.param = param;
    s.inputLength = s.inputNext = 0;
    s.bitBuffer = 0;
    s.bitCount = 0;
    s.outputNext = 0;
    s.produced = 0;
    BuildTable(s.literals, kDclLiteralLengths, 256);
    BuildTable(s.lengths, kDclLengthLengths, 16);
    BuildTable(s.distances, kDclDistanceLengths, 64);
    unsigned result = Run(s);
    // Runs after a failure too, and hands over the bytes kept since the last slide.
    Flush(s, s.outputNext);
    return result;
}
