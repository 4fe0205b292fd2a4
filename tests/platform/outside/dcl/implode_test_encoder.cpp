/*
 * Turns bytes into an imploded stream and runs streams back through explode. Implode writes two
 * header bytes, then for each position a 0 bit with a literal or a 1 bit with a length and a
 * distance, and ends with length 519. Its code words come from CanonicalCodes and are packed by
 * BitWriter. Explode hands the library two callbacks that share one Pipe.
 */
#include "tests/platform/outside/dcl/implode_test_encoder.h"

#include <algorithm>
#include <cstring>

#include "platform/outside/dcl/dcl.h"

namespace dcltest {
namespace {

struct Code {
    uint32_t bits = 0;
    int length = 0;
};

// Canonical codes: shorter codes first, equal lengths in symbol order, each code one
// more than the last, doubled whenever the length grows.
std::vector<Code> CanonicalCodes(const unsigned char* lengths, int symbols)
{
    std::vector<int> order(static_cast<size_t>(symbols));
    for (int i = 0; i < symbols; ++i)
        order[static_cast<size_t>(i)] = i;
    // The sort must be stable: symbols of equal length have to keep their order to get the right
    // codes.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lengths[a] < lengths[b]; });
    std::vector<Code> codes(static_cast<size_t>(symbols));
    uint32_t next = 0;
    int length = lengths[order[0]];
    for (int symbol : order) {
        // Lengths 2, 1, 2 give symbol 1 the code 0, then symbols 0 and 2 the codes 10 and 11.
        next <<= (lengths[symbol] - length);
        length = lengths[symbol];
        codes[static_cast<size_t>(symbol)] = {next, length};
        ++next;
    }
    return codes;
}

class BitWriter {
public:
    // Low bits first.
    void Put(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            PutBit((value >> i) & 1);
    }
    // A code: its first bit first, every bit inverted.
    void PutCode(const Code& code)
    {
        for (int i = code.length - 1; i >= 0; --i)
            PutBit(((code.bits >> i) & 1) ^ 1);
    }
    // Unused high bits of the last byte stay 0. Call it once, at the end: the partial byte is not
    // reset.
    std::vector<uint8_t> Finish()
    {
        if (m_count)
            m_bytes.push_back(static_cast<uint8_t>(m_byte));
        return m_bytes;
    }

private:
    void PutBit(uint32_t bit)
    {
        m_byte |= bit << m_count;
        if (++m_count == 8) {
            m_bytes.push_back(static_cast<uint8_t>(m_byte));
            m_byte = 0;
            m_count = 0;
        }
    }
    std::vector<uint8_t> m_bytes;
    uint32_t m_byte = 0;
    int m_count = 0;
};

// Symbol s covers lengths from kBase[s] on, with kExtra[s] plain bits for the rest: symbol 9
// covers 12 to 15.
const unsigned kBase[16] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
const int kExtra[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

void PutLength(BitWriter& out, const std::vector<Code>& codes, unsigned length)
{
    // Needs a length of at least 2, or the search runs below symbol 0. Length 100 gives symbol 13
    // (base 72) and 28 in six bits.
    int symbol = 15;
    while (kBase[symbol] > length)
        --symbol;
    out.PutCode(codes[static_cast<size_t>(symbol)]);
    out.Put(length - kBase[symbol], kExtra[symbol]);
}

}  // namespace

std::vector<uint8_t> Implode(const std::vector<uint8_t>& data, unsigned literalMode, unsigned dictionaryBits)
{
    std::vector<Code> literals = CanonicalCodes(kDclLiteralLengths, 256);
    std::vector<Code> lengths = CanonicalCodes(kDclLengthLengths, 16);
    std::vector<Code> distances = CanonicalCodes(kDclDistanceLengths, 64);
    BitWriter out;
    out.Put(literalMode, 8);
    out.Put(dictionaryBits, 8);
    const size_t window = size_t(64) << dictionaryBits;
    size_t i = 0;
    while (i < data.size()) {
        size_t bestLength = 0, bestDistance = 0;
        for (size_t distance = 1; distance <= std::min(i, window); ++distance) {
            size_t length = 0;
            // 518 is the longest copy since 519 means the end. The source may run into the bytes
            // being coded, so distance 1 codes a run.
            while (length < 518 && i + length < data.size() && data[i + length] == data[i + length - distance])
                ++length;
            // A copy of 2 has two low distance bits, so 64 symbols reach 256 at most.
            bool reachable = length > 2 || (length == 2 && distance <= 256);
            // On equal lengths the nearest distance stays.
            if (reachable && length > bestLength) {
                bestLength = length;
                bestDistance = distance;
            }
        }
        if (bestLength >= 2) {
            out.Put(1, 1);
            PutLength(out, lengths, static_cast<unsigned>(bestLength));
            unsigned lowBits = bestLength == 2 ? 2 : dictionaryBits;
            // Distance 300 with 4 dictionary bits: d is 299, giving symbol 18 and low bits 11.
            size_t d = bestDistance - 1;
            out.PutCode(distances[d >> lowBits]);
            out.Put(static_cast<uint32_t>(d & ((1u << lowBits) - 1)), static_cast<int>(lowBits));
            i += bestLength;
        } else {
            out.Put(0, 1);
            if (literalMode == 1)
                out.PutCode(literals[data[i]]);
            else
                out.Put(data[i], 8);
            ++i;
        }
    }
    out.Put(1, 1);
    PutLength(out, lengths, 519);
    return out.Finish();
}

namespace {

struct Pipe {
    const std::vector<uint8_t>* in;
    size_t next;
    unsigned chunk;
    std::vector<uint8_t>* out;
};

unsigned ReadPipe(char* buffer, unsigned* size, void* param)
{
    Pipe& pipe = *static_cast<Pipe*>(param);
    size_t left = pipe.in->size() - pipe.next;
    // At the end of the input this is 0, which tells explode there is no more.
    size_t n = std::min<size_t>({left, *size, pipe.chunk});
    if (n)
        std::memcpy(buffer, pipe.in->data() + pipe.next, n);
    pipe.next += n;
    return static_cast<unsigned>(n);
}

void WritePipe(char* buffer, unsigned* size, void* param)
{
    Pipe& pipe = *static_cast<Pipe*>(param);
    pipe.out->insert(pipe.out->end(), buffer, buffer + *size);
}

}  // namespace

unsigned Explode(const std::vector<uint8_t>& stream, std::vector<uint8_t>& out, unsigned chunk)
{
    out.clear();
    std::vector<uint64_t> work(EXP_BUFFER_SIZE / sizeof(uint64_t) + 1);
    Pipe pipe{&stream, 0, chunk, &out};
    return explode(&ReadPipe, &WritePipe, reinterpret_cast<char*>(work.data()), &pipe);
}

}  // namespace dcltest
