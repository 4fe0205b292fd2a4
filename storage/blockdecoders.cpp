/*
 * Unpacks PackBits runs, fax rows, imploded blocks and deflated blocks, packs deflated ones, and
 * sets up the shared state of an LZW decoder. PackBits and fax rows come in two forms: one asks a
 * callback for each byte, the other works directly on a CByteWindow and puts its read position
 * back before it returns. Fax codes are looked up in trees and tables built once per colour. The
 * block functions work between memory buffers and hand back blocks from the memory manager, which
 * the caller frees. Output limits are kept by cutting runs at the requested count or by refusing
 * the block.
 */
#include "storage/blockdecoders.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <vector>

#include "platform/framework/exceptions.h"
#include "platform/kernel/memory.h"
#include "platform/outside/archive/archive.h"
#include "platform/outside/dcl/dcl.h"
#include "storage/memorymanager.h"

BOOL CMemoryByteSource::Next(LPARAM context, BYTE* byte)
{
    // The context is the address of the CMemoryByteSource itself, passed as an LPARAM, so the
    // object must outlive the decoding. An empty source answers 0 and leaves the byte untouched.
    auto* self = reinterpret_cast<CMemoryByteSource*>(context);
    if (self->m_left == 0)
        return 0;
    *byte = *self->m_next++;
    --self->m_left;
    return 1;
}

// ---- PackBits ------------------------------------------------------------------------

BOOL PackBitsDecode(BlockByteSource source, LPARAM context, BYTE* output, DWORD count)
{
    // A control byte of 0 to 127 is followed by that many plus one literal bytes; -1 to -127
    // repeats the next byte 1 - n times. So FE AA gives AA three times, and 02 10 20 30 gives the
    // three bytes 10 20 30. The call succeeds once count bytes are written and fails when the
    // source ends earlier.
    DWORD written = 0;
    while (written < count) {
        BYTE control;
        if (!source(context, &control))
            return 0;
        int n = static_cast<int8_t>(control);
        if (n < 0) {
            BYTE value;
            if (!source(context, &value))
                return 0;
            // -128 writes nothing, yet its value byte has already been taken from the source. The
            // window form below does the same, so both read a stream alike.
            if (n == -128)
                continue;
            for (int i = 0; i < 1 - n && written < count; ++i)
                output[written++] = value;
        } else {
            // A run that passes count is cut, and the rest of its literals stay unread in the
            // source.
            for (int i = 0; i <= n && written < count; ++i) {
                BYTE value;
                if (!source(context, &value))
                    return 0;
                output[written++] = value;
            }
        }
    }
    return 1;
}

namespace {

// Copies and fills of the short runs PackBits is made of, inline and without a byte past the
// run: a library call costs more than the run itself.
inline void CopyRun(BYTE* to, const BYTE* from, size_t n)
{
    // A last copy aligned to the run's end covers the remainder by overlapping the one before it:
    // 20 bytes are copied as 0 to 15 and then 4 to 19, 11 bytes as 0 to 7 and then 3 to 10. This
    // needs a run at least as long as one piece, hence the size steps.
    if (n >= 16) {
        if (n > 256) {
            std::memcpy(to, from, n);
            return;
        }
        for (size_t i = 0; i + 16 <= n; i += 16)
            std::memcpy(to + i, from + i, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (size_t i = 0; i < n; ++i)
            to[i] = from[i];
    }
}

inline void FillRun(BYTE* to, BYTE value, size_t n)
{
    if (n >= 8) {
        if (n > 256) {
            std::memset(to, value, n);
            return;
        }
        // The multiplication repeats the byte in all eight places: AB becomes ABABABABABABABAB.
        // The final store overlaps as in CopyRun, so 13 bytes are filled as 0 to 7 and then 5 to
        // 12.
        const uint64_t word = 0x0101010101010101ull * value;
        for (size_t i = 0; i + 8 <= n; i += 8)
            std::memcpy(to + i, &word, 8);
        std::memcpy(to + n - 8, &word, 8);
    } else if (n >= 4) {
        const uint32_t word = 0x01010101u * value;
        std::memcpy(to, &word, 4);
        std::memcpy(to + n - 4, &word, 4);
    } else {
        for (size_t i = 0; i < n; ++i)
            to[i] = value;
    }
}

}  // namespace

BOOL PackBitsDecode(CByteWindow& source, BYTE* output, DWORD count)
{
    // The longest run of either kind: control 127 gives 127 + 1 literals and control -127 gives 1
    // + 127 repeats.
    constexpr DWORD kLongestRun = 128;
    // The window's ends in locals: stores into the output could otherwise be the window's
    // own members for all the compiler knows, and every byte would reload them.
    const BYTE* next = source.m_next;
    const BYTE* end = source.m_end;
    // The window must see the current position before it refills, and both locals must be read
    // again afterwards, because the refill may change either end.
    auto refill = [&] {
        source.m_next = next;
        const bool more = source.Refill();
        next = source.m_next;
        end = source.m_end;
        return more;
    };
    // Each return goes through here, so that the window's position matches the bytes really taken,
    // on failure too.
    auto finish = [&](BOOL result) {
        source.m_next = next;
        return result;
    };
    DWORD written = 0;
    while (written < count) {
        // While the window holds the longest run and the output has room for it, each run
        // moves the longest run's 128 bytes, whose surplus the next runs write over: one
        // fixed copy or fill instead of one sized to the run.
        if (count - written >= kLongestRun && end - next >= kLongestRun + 2) {
            // The test above leaves room for the control byte and 128 literals, so the fixed-size
            // copy stays inside the window, and 128 free bytes of output keep the store inside the
            // buffer.
            const int n = static_cast<int8_t>(*next);
            if (n >= 0) {
                std::memcpy(output + written, next + 1, kLongestRun);
                // The positions advance by the run's true length: control 2 copies 128 bytes but
                // counts 3 written and 4 read.
                written += static_cast<DWORD>(n + 1);
                next += n + 2;
            } else {
                std::memset(output + written, next[1], kLongestRun);
                // For -128 the fill has touched the output, but written stays where it is and
                // later runs replace those bytes.
                if (n != -128)
                    written += static_cast<DWORD>(1 - n);
                next += 2;
            }
            continue;
        }
        // Near the end of the window or of the output, runs are taken exactly. The window may end
        // between a control byte and its data, so it is checked before each fetch.
        if (next == end && !refill())
            return finish(0);
        const int n = static_cast<int8_t>(*next++);
        if (n < 0) {
            if (next == end && !refill())
                return finish(0);
            const BYTE value = *next++;
            if (n == -128)
                continue;
            const DWORD run = std::min<DWORD>(static_cast<DWORD>(1 - n), count - written);
            FillRun(output + written, value, run);
            written += run;
            continue;
        }
        DWORD run = std::min<DWORD>(static_cast<DWORD>(n + 1), count - written);
        while (run > 0) {
            if (next == end && !refill())
                return finish(0);
            // A literal run may cross windows: with 5 of 12 bytes left, those 5 are copied, the
            // window is refilled and the other 7 follow.
            const DWORD there = std::min<DWORD>(run, static_cast<DWORD>(end - next));
            CopyRun(output + written, next, there);
            next += there;
            written += there;
            run -= there;
        }
    }
    return finish(1);
}

// ---- fax rows ------------------------------------------------------------------------

namespace {

// One code word and the run of pixels it stands for.
struct FaxCode {
    // Right-aligned, with its first transmitted bit at position length - 1. The length is needed
    // to tell codes apart: in the white table 0x007 occurs with 4, 5 and 6 bits for runs of 2, 10
    // and 1.
    uint16_t code;
    uint8_t length;
    // Runs from 64 up are multiples of 64 that a further code of the same colour continues; 0 to
    // 63 end the run.
    uint16_t run;
};

// A white run of 200 is written as 192 and then 8, that is 010111 followed by 10011.
const FaxCode kWhiteCodes[] = {
    {0x035, 8, 0},     {0x007, 6, 1},     {0x007, 4, 2},     {0x008, 4, 3},     {0x00B, 4, 4},     {0x00C, 4, 5},
    {0x00E, 4, 6},     {0x00F, 4, 7},     {0x013, 5, 8},     {0x014, 5, 9},     {0x007, 5, 10},    {0x008, 5, 11},
    {0x008, 6, 12},    {0x003, 6, 13},    {0x034, 6, 14},    {0x035, 6, 15},    {0x02A, 6, 16},    {0x02B, 6, 17},
    {0x027, 7, 18},    {0x00C, 7, 19},    {0x008, 7, 20},    {0x017, 7, 21},    {0x003, 7, 22},    {0x004, 7, 23},
    {0x028, 7, 24},    {0x02B, 7, 25},    {0x013, 7, 26},    {0x024, 7, 27},    {0x018, 7, 28},    {0x002, 8, 29},
    {0x003, 8, 30},    {0x01A, 8, 31},    {0x01B, 8, 32},    {0x012, 8, 33},    {0x013, 8, 34},    {0x014, 8, 35},
    {0x015, 8, 36},    {0x016, 8, 37},    {0x017, 8, 38},    {0x028, 8, 39},    {0x029, 8, 40},    {0x02A, 8, 41},
    {0x02B, 8, 42},    {0x02C, 8, 43},    {0x02D, 8, 44},    {0x004, 8, 45},    {0x005, 8, 46},    {0x00A, 8, 47},
    {0x00B, 8, 48},    {0x052, 8, 49},    {0x053, 8, 50},    {0x054, 8, 51},    {0x055, 8, 52},    {0x024, 8, 53},
    {0x025, 8, 54},    {0x058, 8, 55},    {0x059, 8, 56},    {0x05A, 8, 57},    {0x05B, 8, 58},    {0x04A, 8, 59},
    {0x04B, 8, 60},    {0x032, 8, 61},    {0x033, 8, 62},    {0x034, 8, 63},    {0x01B, 5, 64},    {0x012, 5, 128},
    {0x017, 6, 192},   {0x037, 7, 256},   {0x036, 8, 320},   {0x037, 8, 384},   {0x064, 8, 448},   {0x065, 8, 512},
    {0x068, 8, 576},   {0x067, 8, 640},   {0x0CC, 9, 704},   {0x0CD, 9, 768},   {0x0D2, 9, 832},   {0x0D3, 9, 896},
    {0x0D4, 9, 960},   {0x0D5, 9, 1024},  {0x0D6, 9, 1088},  {0x0D7, 9, 1152},  {0x0D8, 9, 1216},  {0x0D9, 9, 1280},
    {0x0DA, 9, 1344},  {0x0DB, 9, 1408},  {0x098, 9, 1472},  {0x099, 9, 1536},  {0x09A, 9, 1600},  {0x018, 6, 1664},
    {0x09B, 9, 1728},  {0x008, 11, 1792}, {0x00C, 11, 1856}, {0x00D, 11, 1920}, {0x012, 12, 1984}, {0x013, 12, 2048},
    {0x014, 12, 2112}, {0x015, 12, 2176}, {0x016, 12, 2240}, {0x017, 12, 2304}, {0x01C, 12, 2368}, {0x01D, 12, 2432},
    {0x01E, 12, 2496}, {0x01F, 12, 2560},
};

// From 1792 up the codes are the same as in the white table; below that the two colours differ, so
// a decoder must know the colour before it reads a code.
const FaxCode kBlackCodes[] = {
    {0x037, 10, 0},    {0x002, 3, 1},     {0x003, 2, 2},     {0x002, 2, 3},     {0x003, 3, 4},     {0x003, 4, 5},
    {0x002, 4, 6},     {0x003, 5, 7},     {0x005, 6, 8},     {0x004, 6, 9},     {0x004, 7, 10},    {0x005, 7, 11},
    {0x007, 7, 12},    {0x004, 8, 13},    {0x007, 8, 14},    {0x018, 9, 15},    {0x017, 10, 16},   {0x018, 10, 17},
    {0x008, 10, 18},   {0x067, 11, 19},   {0x068, 11, 20},   {0x06C, 11, 21},   {0x037, 11, 22},   {0x028, 11, 23},
    {0x017, 11, 24},   {0x018, 11, 25},   {0x0CA, 12, 26},   {0x0CB, 12, 27},   {0x0CC, 12, 28},   {0x0CD, 12, 29},
    {0x068, 12, 30},   {0x069, 12, 31},   {0x06A, 12, 32},   {0x06B, 12, 33},   {0x0D2, 12, 34},   {0x0D3, 12, 35},
    {0x0D4, 12, 36},   {0x0D5, 12, 37},   {0x0D6, 12, 38},   {0x0D7, 12, 39},   {0x06C, 12, 40},   {0x06D, 12, 41},
    {0x0DA, 12, 42},   {0x0DB, 12, 43},   {0x054, 12, 44},   {0x055, 12, 45},   {0x056, 12, 46},   {0x057, 12, 47},
    {0x064, 12, 48},   {0x065, 12, 49},   {0x052, 12, 50},   {0x053, 12, 51},   {0x024, 12, 52},   {0x037, 12, 53},
    {0x038, 12, 54},   {0x027, 12, 55},   {0x028, 12, 56},   {0x058, 12, 57},   {0x059, 12, 58},   {0x02B, 12, 59},
    {0x02C, 12, 60},   {0x05A, 12, 61},   {0x066, 12, 62},   {0x067, 12, 63},   {0x00F, 10, 64},   {0x0C8, 12, 128},
    {0x0C9, 12, 192},  {0x05B, 12, 256},  {0x033, 12, 320},  {0x034, 12, 384},  {0x035, 12, 448},  {0x06C, 13, 512},
    {0x06D, 13, 576},  {0x04A, 13, 640},  {0x04B, 13, 704},  {0x04C, 13, 768},  {0x04D, 13, 832},  {0x072, 13, 896},
    {0x073, 13, 960},  {0x074, 13, 1024}, {0x075, 13, 1088}, {0x076, 13, 1152}, {0x077, 13, 1216}, {0x052, 13, 1280},
    {0x053, 13, 1344}, {0x054, 13, 1408}, {0x055, 13, 1472}, {0x05A, 13, 1536}, {0x05B, 13, 1600}, {0x064, 13, 1664},
    {0x065, 13, 1728}, {0x008, 11, 1792}, {0x00C, 11, 1856}, {0x00D, 11, 1920}, {0x012, 12, 1984}, {0x013, 12, 2048},
    {0x014, 12, 2112}, {0x015, 12, 2176}, {0x016, 12, 2240}, {0x017, 12, 2304}, {0x01C, 12, 2368}, {0x01D, 12, 2432},
    {0x01E, 12, 2496}, {0x01F, 12, 2560},
};

// Differs from -1, the invalid code, but is negative as well, so that both row decoders stop on
// either with one test.
constexpr int kEndOfLine = -2;

// A binary code tree: leaves hold a run length or the end of line; 0 = no child.
class FaxTree {
public:
    template <size_t N>
    explicit FaxTree(const FaxCode (&codes)[N])
    {
        // Node 0 is the root. It is no node's child, which is why a child index of 0 can mean
        // none.
        m_nodes[0] = Node{};
        m_used = 1;
        for (const FaxCode& c : codes)
            Add(c.code, c.length, c.run);
        Add(0x001, 12, kEndOfLine);
        // Must come last, since the tables are filled by walking the finished tree.
        BuildTables();
    }

    // Walks one code; the run, kEndOfLine, or -1 for an invalid code or an empty source.
    // next(BYTE&) gives the next source byte, false when there is none.
    template <class NextByte>
    int Walk(NextByte&& next, BYTE& byte, int& bitsLeft) const
    {
        // The byte and its count of unused bits belong to the caller and carry over from one code
        // to the next, as codes do not end on byte boundaries. A new byte is fetched when its
        // first bit is needed, so nothing behind the code is taken from the source.
        int node = 0;
        for (;;) {
            if (bitsLeft == 0) {
                if (!next(byte))
                    return -1;
                bitsLeft = 8;
            }
            int bit = (byte >> --bitsLeft) & 1;
            node = m_nodes[node].child[bit];
            if (node == 0)
                return -1;
            if (m_nodes[node].leaf)
                return m_nodes[node].value;
        }
    }

    // The code at the start of the next 16 bits (first bit highest): its run (or kEndOfLine,
    // or -1 for an invalid code) and its length in bits, the bit that made it invalid
    // included. Every code is at most 13 bits long, so 16 bits always decide.
    struct Code {
        int16_t value;
        uint8_t length;
    };
    Code Lookup(uint32_t bits16) const
    {
        // Codes of up to 8 bits are settled by the first byte; for longer ones the entry names a
        // second table, indexed by the next byte. White 1792 is 00000001 000: the first byte 0x01
        // leads to a second table, where the entries 0x00 to 0x1F all give 1792 with length 11.
        const Entry& e = m_first[bits16 >> 8];
        if (e.length != 0)
            return Code{e.value, e.length};
        return m_second[static_cast<size_t>(e.value)][bits16 & 0xFF];
    }

private:
    struct Node {
        // Indices into m_nodes for a 0 bit and a 1 bit.
        int16_t child[2] = {0, 0};
        bool leaf = false;
        int value = 0;
    };
    // A first-table entry: a code of at most 8 bits, or (length 0) the second table to look in.
    struct Entry {
        // The run or -2 or -1 when length is set, otherwise an index into m_second.
        int16_t value;
        uint8_t length;
    };

    // Walks the tree from node over the 8 bits of byte, first bit highest; depth counts the
    // bits walked before. The code found, or (length 0) the node reached.
    Code WalkByte(int node, uint8_t byte, int depth) const
    {
        // The returned length counts from the start of the code, so a walk from depth 8 that ends
        // after 3 more bits gives 11. When it is 0 the value is a node index and no run, so
        // callers must test the length first.
        for (int i = 0; i < 8; ++i) {
            node = m_nodes[node].child[(byte >> (7 - i)) & 1];
            if (node == 0)
                return Code{-1, static_cast<uint8_t>(depth + i + 1)};
            if (m_nodes[node].leaf)
                return Code{static_cast<int16_t>(m_nodes[node].value), static_cast<uint8_t>(depth + i + 1)};
        }
        return Code{static_cast<int16_t>(node), 0};
    }

    void BuildTables()
    {
        // Bytes that share a short code as their beginning get the same entry: white 0111 for a
        // run of 2 fills 0x70 to 0x7F, each with length 4.
        for (int b = 0; b < 256; ++b) {
            Code c = WalkByte(0, static_cast<uint8_t>(b), 0);
            if (c.length != 0) {
                m_first[b] = Entry{c.value, c.length};
                continue;
            }
            // Longer codes: a second table below the node the first 8 bits reach.
            const int node = c.value;
            std::array<Code, 256>& second = m_second.emplace_back();
            for (int k = 0; k < 256; ++k) {
                second[static_cast<size_t>(k)] = WalkByte(node, static_cast<uint8_t>(k), 8);
                // Codes have at most 13 bits, so 16 bits reach a leaf or a missing child; a length
                // of 0 here would be a node index taken for a run.
                assert(second[static_cast<size_t>(k)].length != 0);
            }
            m_first[b] = Entry{static_cast<int16_t>(m_second.size() - 1), 0};
        }
    }

    void Add(uint16_t code, int length, int value)
    {
        // Follows the code from its highest bit down and creates the nodes that are not there yet.
        // Codes with a common beginning share those nodes.
        int node = 0;
        for (int i = length - 1; i >= 0; --i) {
            // The code tables are prefix-free: no code runs through another's leaf.
            assert(!m_nodes[node].leaf);
            int bit = (code >> i) & 1;
            if (m_nodes[node].child[bit] == 0) {
                assert(m_used < kMaxNodes);
                // Without asserts a full array leaves this code out and does not write past the
                // nodes.
                if (m_used == kMaxNodes)
                    return;
                m_nodes[m_used] = Node{};
                m_nodes[node].child[bit] = static_cast<int16_t>(m_used++);
            }
            node = m_nodes[node].child[bit];
        }
        assert(!m_nodes[node].leaf && !m_nodes[node].child[0] && !m_nodes[node].child[1]);
        m_nodes[node].leaf = true;
        m_nodes[node].value = value;
    }

    static constexpr int kMaxNodes = 512;  // the standard's codes need about 230
    Node m_nodes[kMaxNodes];
    int m_used = 0;
    Entry m_first[256];
    std::vector<std::array<Code, 256>> m_second;
};

const FaxTree& WhiteTree()
{
    // Built on the first call and read-only afterwards, so the cost of the tables is paid once.
    static const FaxTree tree(kWhiteCodes);
    return tree;
}

const FaxTree& BlackTree()
{
    static const FaxTree tree(kBlackCodes);
    return tree;
}

// Writes a run of one colour into the row from pixel 'from'.
void FillPixels(BYTE* row, int from, int count, bool black)
{
    // Pixel 0 is the highest bit of the first byte and black is a 1 bit. The run is split into
    // single pixels up to a byte boundary, whole bytes, and single pixels again: 14 pixels from
    // pixel 5 are 5 to 7, then 8 to 15 as one byte, then 16 to 18. Pixels outside the run keep
    // their values.
    int pixel = from;
    int end = from + count;
    while (pixel < end && (pixel & 7) != 0) {
        BYTE mask = static_cast<BYTE>(0x80 >> (pixel & 7));
        row[pixel >> 3] = black ? (row[pixel >> 3] | mask) : (row[pixel >> 3] & ~mask);
        ++pixel;
    }
    while (end - pixel >= 8) {
        row[pixel >> 3] = black ? 0xFF : 0x00;
        pixel += 8;
    }
    while (pixel < end) {
        BYTE mask = static_cast<BYTE>(0x80 >> (pixel & 7));
        row[pixel >> 3] = black ? (row[pixel >> 3] | mask) : (row[pixel >> 3] & ~mask);
        ++pixel;
    }
}

// The runs of a row, written in order from its first pixel: whole bytes as they fill, the
// last partial byte merged into what the row held at the end, so that the bits after the
// runs stay as they were.
class RunWriter {
public:
    explicit RunWriter(BYTE* row) : m_row(row) {}
    void Run(int count, bool black)
    {
        // First completes the byte left open by the run before. If the run does not fill it, the
        // byte stays in m_byte and nothing is stored.
        if (m_bits != 0) {
            const int take = std::min(8 - m_bits, count);
            if (black)
                m_byte |= static_cast<BYTE>((0xFF >> m_bits) & ~(0xFF >> (m_bits + take)));
            m_bits += take;
            count -= take;
            if (m_bits < 8)
                return;
            m_row[m_at++] = m_byte;
        }
        const int whole = count >> 3;
        const BYTE fill = black ? 0xFF : 0x00;
        if (whole > 32) {
            std::memset(m_row + m_at, fill, static_cast<size_t>(whole));
        } else {
            for (int i = 0; i < whole; ++i)
                m_row[m_at + i] = fill;
        }
        m_at += whole;
        m_bits = count & 7;
        // Starts the next open byte with the remaining pixels: 3 black ones give 0xE0, and none
        // gives 0.
        m_byte = black ? static_cast<BYTE>(0xFF << (8 - m_bits)) : 0;
    }
    void Finish()
    {
        // Must follow the last run, or its open byte is lost. With 3 pixels pending, the lower 5
        // bits of the row's byte are kept.
        if (m_bits != 0)
            m_row[m_at] = static_cast<BYTE>((m_row[m_at] & (0xFF >> m_bits)) | m_byte);
    }

private:
    BYTE* m_row;
    int m_at = 0;    // the byte being filled
    int m_bits = 0;  // its pixels written, the highest bits
    BYTE m_byte = 0;
};

}  // namespace

BOOL FaxRowDecode(BlockByteSource source, LPARAM context, BYTE* row, WORD width)
{
    // A row starts with white; one that begins with black pixels has a white run of 0 first.
    // Unused bits of the last byte are dropped with the local variables, so the next row starts on
    // a fresh byte. A width of 0 succeeds without reading.
    int produced = 0;
    bool black = false;
    BYTE byte = 0;
    int bitsLeft = 0;
    auto next = [&](BYTE& b) { return source(context, &b) != 0; };
    while (produced < width) {
        int run = (black ? BlackTree() : WhiteTree()).Walk(next, byte, bitsLeft);
        // An invalid code, an end of line and an empty source all end the row here. The pixels
        // decoded so far stay in it, and the short count makes the result 0.
        if (run < 0)
            break;
        // A run that goes past the row's right edge is cut to the pixels left.
        int count = run < width - produced ? run : width - produced;
        FillPixels(row, produced, count, black);
        produced += count;
        // After a run of 64 or more the colour stays, because the code that completes the run
        // comes next.
        if (run < 64)
            black = !black;
    }
    return produced == width ? 1 : 0;
}

BOOL FaxRowDecode(CByteWindow& source, BYTE* row, WORD width)
{
    const FaxTree& whiteTree = WhiteTree();
    const FaxTree& blackTree = BlackTree();
    RunWriter out(row);
    int produced = 0;
    bool black = false;
    // Bits of whole bytes taken from the window, not yet used, highest first; the bytes they
    // came from end at next. A byte counts as taken once its first bit is used, as the walk
    // takes it, so whole unused bytes go back at the end.
    const BYTE* next = source.m_next;
    uint64_t bits = 0;
    int held = 0;
    while (produced < width) {
        const FaxTree& tree = black ? blackTree : whiteTree;
        int run;
        if (held < 16) {
            const BYTE* end = source.m_end;
            // Tops up as far as a whole byte fits; with held at most 56 the shift cannot become
            // negative. With 10 bits held, the new byte is shifted by 46 and lies right below
            // them.
            while (held <= 56 && next != end) {
                bits |= uint64_t(*next++) << (56 - held);
                held += 8;
            }
        }
        if (held >= 16) {
            // A lookup needs 16 valid bits at the top of the store; the code's true length is then
            // shifted out and the rest stays for the next code.
            const FaxTree::Code code = tree.Lookup(static_cast<uint32_t>(bits >> 48));
            run = code.value;
            bits <<= code.length;
            held -= code.length;
        } else {
            // Near the window's end: the walk, which takes more bytes only as it needs them.
            source.m_next = next - held / 8;
            int bitsLeft = held % 8;
            // If bits of a started byte are left, that byte lies just before the position restored
            // above. With 11 bits held, one whole byte goes back and 3 bits remain of the byte
            // before it.
            BYTE byte = bitsLeft ? source.m_next[-1] : 0;
            run = tree.Walk([&](BYTE& b) { return source.Next(b); }, byte, bitsLeft);
            next = source.m_next;
            // Brings the unread low bits of the byte to the top again. None left is handled apart,
            // since a shift by 64 is undefined.
            bits = bitsLeft ? uint64_t(byte) << (64 - bitsLeft) : 0;
            held = bitsLeft;
        }
        if (run < 0)
            break;
        int count = run < width - produced ? run : width - produced;
        out.Run(count, black);
        produced += count;
        if (run < 64)
            black = !black;
    }
    // Needed after a failed row too, so that its last partial byte reaches the row.
    out.Finish();
    // Gives back the whole bytes not used: 19 bits held return 2 bytes, and the other 3 bits are
    // dropped, so the next row begins at a byte boundary.
    source.m_next = next - held / 8;
    return produced == width ? 1 : 0;
}

// ---- imploded blocks -----------------------------------------------------------------

namespace {

// What the two explode callbacks share, reached through their param pointer: the input still to
// read and the output written so far.
struct ExplodeTransfer {
    const BYTE* next;
    DWORD left;
    // When null, output is discarded and not counted.
    BYTE* destination;
    // Capacity of the whole destination, not what is left of it; written does not exceed it.
    DWORD room;
    DWORD written;
    bool overflow;
};

unsigned ExplodeRead(char* buffer, unsigned* size, void* param)
{
    auto& t = *static_cast<ExplodeTransfer*>(param);
    // Hands over at most what is left. An answer of 0 tells explode that the input has ended.
    DWORD n = t.left < *size ? t.left : *size;
    if (n) {
        std::memcpy(buffer, t.next, n);
        t.next += n;
        t.left -= n;
    }
    return static_cast<unsigned>(n);
}

void ExplodeWrite(char* buffer, unsigned* size, void* param)
{
    auto& t = *static_cast<ExplodeTransfer*>(param);
    if (!t.destination)
        return;
    DWORD n = *size;
    // Copies what still fits and records the surplus: with room for 100 and 90 written, 10 more
    // bytes are taken and the rest is dropped. The callback has no result, so the flag is how
    // ExplodeBlock learns of it.
    if (n > t.room - t.written) {
        n = t.room - t.written;
        t.overflow = true;
    }
    std::memcpy(t.destination + t.written, buffer, n);
    t.written += n;
}

}  // namespace

unsigned ExplodeBlock(const BYTE* source, DWORD sourceSize, BYTE* destination, DWORD destinationSize, DWORD* written)
{
    if (written)
        *written = 0;
    // A null source counts as empty and a null destination as one without room.
    ExplodeTransfer transfer{source, source ? sourceSize : 0, destination, destination ? destinationSize : 0, 0, false};
    void* work = ProgramAlloc(static_cast<uint16_t>(EXP_BUFFER_SIZE));
    if (!work)
        return kExplodeInterrupted;
    unsigned result;
    // An exception thrown during the call becomes a result code, so that the work buffer is freed
    // below on each way out.
    try {
        result = explode(&ExplodeRead, &ExplodeWrite, static_cast<char*>(work), &transfer);
    } catch (CException* e) {
        e->Delete();
        result = kExplodeInterrupted;
    } catch (...) {
        result = kExplodeInterrupted;
    }
    ProgramFree(work);
    // Explode may report success although ExplodeWrite dropped output, so an overflow turns that
    // into bad data. Output that is too short is no error here; the caller compares written with
    // the size it expects.
    if (result == CMP_NO_ERROR && transfer.overflow)
        result = CMP_BAD_DATA;
    if (written)
        *written = transfer.written;
    return result;
}

// ---- deflated blocks -----------------------------------------------------------------

int DeflateStore(const archive::MemoryStore& input, archive::MemoryStore& output)
{
    // The settings must stay the same between calls: CBitmapDataRecord::Write deflates a second
    // time and insists on the length found by the first.
    return archive::DeflateEngine(9, 13, 6).Compress(input, output);
}

int InflateStore(const archive::MemoryStore& input, archive::MemoryStore& output, size_t maxOutput)
{
    return archive::InflateEngine().Expand(input, output, -1, maxOutput);
}

ERRORCODE DeflateBlock(const BYTE* source, DWORD sourceSize, BYTE** block, DWORD* blockSize)
{
    *block = nullptr;
    *blockSize = 0;
    // The store takes a writable pointer, but the input is passed on as const and is read from
    // only.
    CQuietStore input("Input", const_cast<BYTE*>(source), sourceSize);
    CQuietStore output("Output", nullptr, 0);
    if (DeflateStore(input, output) != archive::kStatusOk)
        return ERRORCODE_OutOfMemory;
    size_t length = output.Length();
    // The block's size must fit the 16-bit count of ProgramAlloc, so longer output is refused even
    // though it was packed.
    if (length > 0xFFFF)
        return ERRORCODE_Full;
    // Empty output still gets one byte, so that success goes with a non-null block the caller can
    // free.
    BYTE* copy = static_cast<BYTE*>(ProgramAlloc(static_cast<uint16_t>(length ? length : 1)));
    if (!copy)
        return ERRORCODE_OutOfMemory;
    if (length)
        std::memcpy(copy, output.Buffer(), length);
    *block = copy;
    *blockSize = static_cast<DWORD>(length);
    return ERRORCODE_None;
}

ERRORCODE InflateBlock(const BYTE* source, DWORD sourceSize, DWORD expectedSize, BYTE** block)
{
    *block = nullptr;
    // An empty source is refused even when 0 bytes are expected, and sizes past 16 bits cannot be
    // allocated.
    if (!source || sourceSize == 0 || expectedSize > 0xFFFF)
        return ERRORCODE_Unexpected;
    BYTE* result = static_cast<BYTE*>(ProgramAlloc(static_cast<uint16_t>(expectedSize ? expectedSize : 1)));
    if (!result)
        return ERRORCODE_OutOfMemory;
    CQuietStore input("Input", const_cast<BYTE*>(source), sourceSize);
    // The output store lies directly over the result block, so the expanded bytes need no second
    // copy.
    CQuietStore output("Output", result, expectedSize);
    output.Clear();
    int status = InflateStore(input, output, expectedSize);
    // The length must match exactly: 300 bytes where 400 were expected count as damage, just like
    // a failed status. The block is freed and the caller's pointer stays null.
    if (status != archive::kStatusOk || output.Length() != expectedSize) {
        ProgramFree(result);
        return status == archive::kStatusNoMemory ? ERRORCODE_OutOfMemory : ERRORCODE_Unexpected;
    }
    *block = result;
    return ERRORCODE_None;
}

// ---- the LZW decoder -----------------------------------------------------------------

CLzwDecoderState g_lzwDecoder;

void ResetLzwDecoderState()
{
    // Returns the decoder to the start of a stream: the code width, its limit and the next free
    // code go back to the values InitLzwDecoder worked out, and the bit buffer and counts are
    // emptied. The table pointers, the source and the GIF setting stay, so InitLzwDecoder must
    // have run before.
    CLzwDecoderState& d = g_lzwDecoder;
    d.m_codeWidth = d.m_initialWidth;
    d.m_widthLimit = d.m_firstLimit;
    d.m_nextFree = d.m_firstFree;
    d.m_oldCode = 0;
    d.m_firstCharacter = 0;
    d.m_bitCount = 0;
    d.m_bitBuffer = 0;
    d.m_outputCount = 0;
    d.m_blockLeft = 0;
}

void InitLzwDecoder(LPARAM source, int16_t codeSize, BOOL gifForm, void** workArea)
{
    *workArea = nullptr;
    // There is no result value: a caller sees failure, from a code size outside 1 to 8 or from
    // lack of memory, by the null work area.
    if (codeSize > 8 || codeSize < 1)
        return;
    BYTE* area = static_cast<BYTE*>(ProgramAlloc(CLzwDecoderState::kWorkAreaSize));
    if (!area)
        return;
    *workArea = area;
    // The state is one global object, so a second initialisation replaces the tables and source of
    // the first, and two streams cannot be decoded in turns.
    CLzwDecoderState& d = g_lzwDecoder;
    constexpr size_t prefixBytes = sizeof(uint16_t) * CLzwDecoderState::kMaxCodes;
    static_assert(prefixBytes + CLzwDecoderState::kMaxCodes < CLzwDecoderState::kWorkAreaSize,
                  "the code tables leave an output area");
    // One allocation holds three parts in a row: 2-byte prefixes, 1-byte suffixes and, in what
    // remains, the output area. The prefixes come first, so that the 16-bit values start at the
    // block's own alignment.
    d.m_prefix = reinterpret_cast<uint16_t*>(area);
    d.m_suffix = area + prefixBytes;
    d.m_output = d.m_suffix + CLzwDecoderState::kMaxCodes;
    d.m_outputSize = static_cast<uint16_t>(CLzwDecoderState::kWorkAreaSize - prefixBytes - CLzwDecoderState::kMaxCodes);
    // With code size 8 the clear code is 256, the end code 257 and the first free code 258; codes
    // start 9 bits wide and the first limit is 512.
    d.m_clearCode = static_cast<int16_t>(1 << codeSize);
    d.m_endCode = static_cast<int16_t>(d.m_clearCode + 1);
    d.m_firstFree = static_cast<int16_t>(d.m_clearCode + 2);
    d.m_initialWidth = static_cast<int16_t>(codeSize + 1);
    d.m_firstLimit = static_cast<int16_t>(2 * d.m_clearCode);
    d.m_source = source;
    d.m_gifForm = gifForm ? TRUE : FALSE;
    // Must come last, since it copies the starting values set above.
    ResetLzwDecoderState();
}

void FreeLzwDecoder(void** workArea)
{
    // A null argument or an area already freed is accepted, and clearing the caller's pointer
    // makes a second call harmless. The global state still holds the old table addresses, so
    // decoding needs a new InitLzwDecoder first.
    if (workArea && *workArea) {
        ProgramFree(*workArea);
        *workArea = nullptr;
    }
}
