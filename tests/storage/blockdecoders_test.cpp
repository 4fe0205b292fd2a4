/*
 * Tests the decoders for PackBits, fax rows, imploded blocks, deflated blocks and LZW set-up on
 * data built in memory. PackBits and fax rows can be read in two ways: byte by byte through a
 * callback fed by Source, or from a CByteWindow that is refilled in pieces. The first tests hold
 * the callback way to expected results worked out by hand or by loop. The BlockRoads tests then
 * run both ways over the same random input and demand equal results, output and number of bytes
 * taken. The LZW decoder keeps its state in one global, so its test sets up and frees in strict
 * turn.
 */
#include "storage/blockdecoders.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/memorymanager.h"
// The imploded-format encoder of the explode tests.
#include "tests/platform/outside/dcl/implode_test_encoder.cpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Holds only a pointer into the bytes, so the vector must outlive it while bytes are left. Context
// passes the address of m_source, so the Source must stay in place during a decode. Copying one
// copies the read position, which allows a call to be replayed.
struct Source {
    explicit Source(const Bytes& bytes)
    {
        m_source.m_next = bytes.data(), m_source.m_left = static_cast<DWORD>(bytes.size());
    }
    LPARAM Context() { return reinterpret_cast<LPARAM>(&m_source); }
    DWORD Left() const { return m_source.m_left; }
    CMemoryByteSource m_source;
};

TEST(PackBits, EveryControlByte)
{
    for (int control = 0; control < 256; ++control) {
        // The control byte counts as signed: 0 to 127 announce n + 1 literals, -1 to -127 announce
        // 1 - n copies of the next byte. So 0x05 gives six literals and 0xFE, which is -2, three
        // copies.
        int n = static_cast<int8_t>(control);
        Bytes input{static_cast<uint8_t>(control)};
        Bytes expected;
        if (n >= 0) {
            for (int i = 0; i <= n; ++i) {
                input.push_back(static_cast<uint8_t>(i * 3 + 1));
                expected.push_back(static_cast<uint8_t>(i * 3 + 1));
            }
        } else {
            input.push_back(0x5A);
            // For 0x80, which is -128, the byte behind it is still consumed but nothing is
            // written. If the decoder left 0x5A in the source, it would be read as a control byte
            // and the final 0xC3 would come out wrong.
            if (n != -128)
                expected.assign(static_cast<size_t>(1 - n), 0x5A);
        }
        // A literal byte after the run shows where decoding went on.
        input.insert(input.end(), {0x00, 0xC3});
        expected.push_back(0xC3);
        // Four bytes more than asked for, filled with 0xEE, to show a write past the count.
        Bytes output(expected.size() + 4, 0xEE);
        Source source(input);
        ASSERT_EQ(PackBitsDecode(&CMemoryByteSource::Next, source.Context(), output.data(),
                                 static_cast<DWORD>(expected.size())),
                  1)
            << control;
        EXPECT_EQ(Bytes(output.begin(), output.begin() + static_cast<long>(expected.size())), expected) << control;
        EXPECT_EQ(output[expected.size()], 0xEE) << control;  // nothing past count
        EXPECT_EQ(source.Left(), 0u) << control;
    }
}

TEST(PackBits, RunsStopAtTheCountAndDrySourcesFail)
{
    // 0xFE asks for three copies of 0x41 and only two are wanted. The control byte and its value
    // are taken, and 0x99 stays unread.
    Bytes input{0xFE, 0x41, 0x99};
    Source source(input);
    BYTE out[2] = {};
    EXPECT_EQ(PackBitsDecode(&CMemoryByteSource::Next, source.Context(), out, 2), 1);
    EXPECT_EQ(out[0], 0x41);
    EXPECT_EQ(out[1], 0x41);
    EXPECT_EQ(source.Left(), 1u);  // nothing more was read

    // Six literals are announced and three wanted, so the control byte and 1, 2, 3 are taken: 4 of
    // the 8 bytes. The source then stands at the literal 4.
    Bytes literal{0x05, 1, 2, 3, 4, 5, 6, 0x77};
    Source cut(literal);
    BYTE three[3] = {};
    EXPECT_EQ(PackBitsDecode(&CMemoryByteSource::Next, cut.Context(), three, 3), 1);
    EXPECT_EQ(cut.Left(), 4u);  // the surplus of the run was not read

    // Four literals are announced but two are there, so the call returns 0 after writing those
    // two.
    Bytes dry{0x03, 1, 2};
    Source drySource(dry);
    BYTE four[4] = {};
    EXPECT_EQ(PackBitsDecode(&CMemoryByteSource::Next, drySource.Context(), four, 4), 0);
    EXPECT_EQ(four[1], 2);  // a partial output stays
    Source empty(Bytes{});
    EXPECT_EQ(PackBitsDecode(&CMemoryByteSource::Next, empty.Context(), four, 1), 0);
    // A count of 0 succeeds even on an empty source, as nothing has to be read.
    EXPECT_EQ(PackBitsDecode(&CMemoryByteSource::Next, empty.Context(), four, 0), 1);
}

// Codes of the one-dimensional fax code, first bit first, packed into bytes.
Bytes PackCodes(const std::vector<std::string>& codes)
{
    Bytes out;
    int bits = 0;
    for (const std::string& code : codes)
        for (char c : code) {
            if (bits % 8 == 0)
                out.push_back(0);
            if (c == '1')
                out.back() |= static_cast<uint8_t>(0x80 >> (bits % 8));
            ++bits;
        }
    return out;
}

// The leftmost pixel is the top bit, and a set bit is black. Pixel 10 is bit 5 of byte 1.
bool Pixel(const Bytes& row, int x) { return (row[static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1; }

TEST(FaxRow, ExtendedMakeUpCodesAndClipping)
{
    // White 2560 (extended) + white 40, then black 1856 (extended) clipped to the 400 left.
    Bytes input = PackCodes({"000000011111", "00101001", "00000001100"});
    const WORD width = 3000;
    // Filled with 0x5A, a mix of set and clear bits, so that white pixels have to be written as
    // well as black ones.
    Bytes row((width + 7) / 8, 0x5A);
    Source source(input);
    // The white run ends at 2560 + 40 = 2600. The black make-up code alone covers the remaining
    // 400 pixels, so the row is complete without a terminating code behind it.
    ASSERT_EQ(FaxRowDecode(&CMemoryByteSource::Next, source.Context(), row.data(), width), 1);
    for (int x = 0; x < width; ++x)
        ASSERT_EQ(Pixel(row, x), x >= 2600) << x;

    // Every extended make-up length, for both colours: make-up + terminating 0.
    const char* extended[] = {"00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
                              "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
                              "000000011101", "000000011110", "000000011111"};
    // The codes stand in order of length, in steps of 64: 1792 for i = 0 up to 2560 for i = 12. A
    // row starts with white, so a white run of 0 is needed before the black one.
    for (int i = 0; i < 13; ++i) {
        int run = 1792 + 64 * i;
        // White 0, then black run (extended + black 0), then white 3 to the end.
        Bytes codes = PackCodes({"00110101", extended[i], "0000110111", "1000"});
        WORD w = static_cast<WORD>(run + 3);
        Bytes out((w + 7) / 8, 0);
        Source s(codes);
        ASSERT_EQ(FaxRowDecode(&CMemoryByteSource::Next, s.Context(), out.data(), w), 1) << run;
        // Looks at both ends of the black run and at the first and last of the three white pixels,
        // which catches a run that is one pixel too short or too long.
        EXPECT_TRUE(Pixel(out, 0) && Pixel(out, run - 1)) << run;
        EXPECT_FALSE(Pixel(out, run) || Pixel(out, run + 2)) << run;
    }
}

TEST(FaxRow, MakeUpCodesThenTerminatingCodesInBothColours)
{
    // The standard's make-up codes for 64, 128, ... 1728, white and black.
    const char* whiteMakeUp[] = {"11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",
                                 "01100100",  "01100101",  "01101000",  "01100111",  "011001100", "011001101",
                                 "011010010", "011010011", "011010100", "011010101", "011010110", "011010111",
                                 "011011000", "011011001", "011011010", "011011011", "010011000", "010011001",
                                 "010011010", "011000",    "010011011"};
    const char* blackMakeUp[] = {"0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
                                 "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
                                 "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
                                 "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
                                 "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
                                 "0000001100100", "0000001100101"};
    // Terminating codes 0, 1 and 63 of each colour.
    struct Terminating {
        int run;
        const char* white;
        const char* black;
    };
    // A run of 0 shows that a make-up code still needs a terminating code when the length is an
    // exact multiple of 64; 63 is the longest that a terminating code can add.
    const Terminating terminating[] = {
        {0, "00110101", "0000110111"}, {1, "000111", "010"}, {63, "00110100", "000001100111"}};
    for (int i = 0; i < 27; ++i)
        for (const Terminating& t : terminating) {
            // White m + t, black m + t, then white 1: the colour changes only after a terminating code.
            int run = 64 * (i + 1) + t.run;
            // For i = 0 and 63 the run is 127: white 0 to 126, black 127 to 253, white 254, in a
            // row 255 wide. The widest row is 2 * 1791 + 1 = 3583.
            Bytes codes = PackCodes({whiteMakeUp[i], t.white, blackMakeUp[i], t.black, "000111"});
            WORD w = static_cast<WORD>(2 * run + 1);
            Bytes out((w + 7) / 8, 0x5A);
            Source s(codes);
            ASSERT_EQ(FaxRowDecode(&CMemoryByteSource::Next, s.Context(), out.data(), w), 1) << run;
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(Pixel(out, x), x >= run && x < 2 * run) << run << " at " << x;
        }
}

TEST(FaxRow, RowsEndAtEndOfLineBadCodesOrAnEmptySourceAndStartOnANewByte)
{
    // Row 1: white 4, black 2, white 2 in one byte; row 2 (white 8) starts on the next byte.
    Bytes input = PackCodes({"1011", "11", "0111"});
    Bytes second = PackCodes({"10011"});
    input.insert(input.end(), second.begin(), second.end());
    // The codes of the first row fill ten bits, 0xBD 0xC0, and the second row is 0x98. The six
    // bits left over must be dropped for the second row to decode.
    Source source(input);
    BYTE row = 0;
    ASSERT_EQ(FaxRowDecode(&CMemoryByteSource::Next, source.Context(), &row, 8), 1);
    // White 4, black 2, white 2 is 00001100 in bits.
    EXPECT_EQ(row, 0x0C);
    // Set to all black first, so the 0x00 below proves that the white run was written.
    row = 0xFF;
    ASSERT_EQ(FaxRowDecode(&CMemoryByteSource::Next, source.Context(), &row, 8), 1);
    EXPECT_EQ(row, 0x00);

    // The end-of-line code comes after 4 of the 8 pixels, so the row counts as failed although
    // more codes follow.
    Bytes eol = PackCodes({"1011", "000000000001", "0111"});
    Source eolSource(eol);
    EXPECT_EQ(FaxRowDecode(&CMemoryByteSource::Next, eolSource.Context(), &row, 8), 0);
    // Sixteen zero bits match no code of the tables, neither a run nor an end of line.
    Bytes invalid = PackCodes({"0000000000000000"});
    Source invalidSource(invalid);
    EXPECT_EQ(FaxRowDecode(&CMemoryByteSource::Next, invalidSource.Context(), &row, 8), 0);
    // The source is one byte, 0xB0: white 4 and four padding zeros, which do not complete a code.
    Bytes shortRow = PackCodes({"1011"});
    Source shortSource(shortRow);
    EXPECT_EQ(FaxRowDecode(&CMemoryByteSource::Next, shortSource.Context(), &row, 8), 0);
}

// ---- the block roads against the byte roads ----

// A window that hands its bytes over in pieces of random size, each in a buffer of its own
// (the one before filled with 0xDD first), so that a road reading past the window or behind
// a refill reads what it must not.
class PieceWindow : public CByteWindow {
public:
    PieceWindow(const Bytes& bytes, uint32_t seed, size_t largest) : m_bytes(bytes), m_rng(seed), m_largest(largest) {}
    bool Refill() override
    {
        // Done before the check for the end, so a decoder that kept a pointer into the last piece
        // also reads 0xDD after the input has run out.
        std::fill(m_piece.begin(), m_piece.end(), 0xDD);
        if (m_taken == m_bytes.size())
            return false;
        size_t n = std::min(m_bytes.size() - m_taken, std::uniform_int_distribution<size_t>(1, m_largest)(m_rng));
        m_piece.assign(m_bytes.begin() + static_cast<long>(m_taken), m_bytes.begin() + static_cast<long>(m_taken + n));
        m_taken += n;
        m_next = m_piece.data();
        m_end = m_next + n;
        return true;
    }
    // Bytes the decoders took.
    size_t Taken() const { return m_taken - static_cast<size_t>(m_end - m_next); }

private:
    const Bytes& m_bytes;
    std::mt19937 m_rng;
    size_t m_largest;
    Bytes m_piece;
    size_t m_taken = 0;
};

// PackBits data: runs of both kinds, no-op bytes and, with garbage, random bytes among them.
Bytes RandomPackBits(std::mt19937& rng, bool garbage)
{
    Bytes out;
    std::uniform_int_distribution<int> any(0, 255), kind(0, 9);
    for (int i = 0; i < 200; ++i) {
        int k = kind(rng);
        if (k < 4) {
            int n = std::uniform_int_distribution<int>(0, 127)(rng);
            out.push_back(static_cast<uint8_t>(n));
            for (int j = 0; j <= n; ++j)
                out.push_back(static_cast<uint8_t>(any(rng)));
        } else if (k < 8) {
            // Gives -1 to -127, that is 2 to 128 copies. -128 cannot occur here, as it has a case
            // of its own.
            out.push_back(static_cast<uint8_t>(-std::uniform_int_distribution<int>(1, 127)(rng)));
            out.push_back(static_cast<uint8_t>(any(rng)));
        } else if (k == 8) {
            out.push_back(0x80);
            out.push_back(static_cast<uint8_t>(any(rng)));
        } else if (garbage) {
            out.push_back(static_cast<uint8_t>(any(rng)));
        }
    }
    return out;
}

TEST(BlockRoads, PackBitsFromAWindowTakesWhatTheByteRoadTakes)
{
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        // Even seeds add garbage and the seed modulo 3 picks the largest piece, so each of the six
        // combinations gets 50 of the 300 seeds.
        const Bytes input = RandomPackBits(rng, seed % 2 == 0);
        // Small pieces for refills inside runs, large ones for the long copies.
        PieceWindow window(input, seed, seed % 3 == 0 ? 3 : seed % 3 == 1 ? 40 : 5000);
        Source bytes(input);
        // The calls follow one another on the same input, so the counts cut runs at random places,
        // and each call starts where the one before stopped.
        for (int call = 0; call < 30; ++call) {
            DWORD count = std::uniform_int_distribution<DWORD>(0, 700)(rng);
            // The last 8 bytes lie past the count and must keep their fill.
            Bytes want(count + 8, 0xEE), got(count + 8, 0xEE), other(count + 8, 0x11);
            // Remembers the position before the call, so that a failed decode can be repeated over
            // a buffer with another fill.
            Source again = bytes;
            BOOL a = PackBitsDecode(&CMemoryByteSource::Next, bytes.Context(), want.data(), count);
            BOOL b = PackBitsDecode(window, got.data(), count);
            ASSERT_EQ(a, b) << "seed " << seed << " call " << call;
            if (!a) {
                // A failed decode leaves what it wrote; the window road may have changed the
                // rest of the output too, but nothing past it. What the byte road wrote: the
                // bytes it leaves the same over another fill.
                PackBitsDecode(&CMemoryByteSource::Next, again.Context(), other.data(), count);
                size_t written = 0;
                // A byte that was written is the same in both buffers, while one left alone is
                // 0xEE in the one and 0x11 in the other. The first difference is therefore where
                // writing stopped.
                while (written < count && want[written] == other[written])
                    ++written;
                ASSERT_TRUE(std::equal(want.begin(), want.begin() + static_cast<long>(written), got.begin()))
                    << "seed " << seed << " call " << call;
                ASSERT_TRUE(std::equal(want.begin() + count, want.end(), got.begin() + count))
                    << "seed " << seed << " call " << call;
            } else {
                // Compares the whole buffers, so the 8 bytes past the count are covered too.
                ASSERT_EQ(want, got) << "seed " << seed << " call " << call;
            }
            // Checked after failures as well: both ways must have taken the same number of bytes
            // when they give up.
            ASSERT_EQ(input.size() - bytes.Left(), window.Taken()) << "seed " << seed << " call " << call;
            if (!a)
                break;
        }
    }
}

// Modified Huffman rows of known codes: random runs of both colours up to the row's width
// (make-up codes, extended ones and terminating ones), some rows ended early by an end of
// line, and with garbage, random bits in the middle of rows.
struct FaxCodes {
    std::vector<std::pair<int, const char*>> white = {{0, "00110101"}, {1, "000111"}, {2, "0111"},   {3, "1000"},
                                                      {4, "1011"},     {7, "1111"},   {8, "10011"},  {13, "000011"},
                                                      {32, "00011011"}, {63, "00110100"}};
    std::vector<std::pair<int, const char*>> black = {{0, "0000110111"}, {1, "010"},          {2, "11"},
                                                      {3, "10"},         {4, "011"},          {7, "00011"},
                                                      {12, "0000111"},   {19, "00001100111"}, {63, "000001100111"}};
    std::vector<std::pair<int, const char*>> whiteMakeUp = {{64, "11011"}, {128, "10010"}, {640, "01100111"},
                                                            {1728, "010011011"}};
    std::vector<std::pair<int, const char*>> blackMakeUp = {{64, "0000001111"}, {128, "000011001000"},
                                                            {640, "0000001001010"}, {1728, "0000001100101"}};
    std::vector<std::pair<int, const char*>> extended = {{1792, "00000001000"}, {2560, "000000011111"}};
};

// Returns the codes of one row for PackCodes. The last run may reach past the width, since the
// loop stops only once the sum is at or over it; the decoder has to clip it. Garbage bits are not
// counted in the sum, so such a row may decode to something else than was drawn.
std::vector<std::string> RandomFaxRow(std::mt19937& rng, int width, bool garbage)
{
    static const FaxCodes codes;
    std::vector<std::string> row;
    std::uniform_int_distribution<int> percent(0, 99);
    bool black = false;
    int at = 0;
    while (at < width) {
        if (garbage && percent(rng) < 3) {
            std::string bits;
            for (int i = std::uniform_int_distribution<int>(1, 20)(rng); i > 0; --i)
                bits += percent(rng) < 50 ? '0' : '1';
            row.push_back(bits);
        }
        // An end of line stops the row where it is, short of its width, so a decoder has to report
        // failure and go on with the next row on a new byte.
        if (percent(rng) < 2) {
            row.push_back("000000000001");
            return row;
        }
        const auto& makeUp = black ? codes.blackMakeUp : codes.whiteMakeUp;
        const auto& terminating = black ? codes.black : codes.white;
        // A make-up code adds to the run and is followed by a terminating code of the same colour,
        // because the colour changes only at the end of the loop. White 640 and then 13 makes one
        // run of 653.
        if (percent(rng) < 15) {
            const auto& m = percent(rng) < 20 ? codes.extended : makeUp;
            const auto& code = m[std::uniform_int_distribution<size_t>(0, m.size() - 1)(rng)];
            row.push_back(code.second);
            at += code.first;
        }
        const auto& code = terminating[std::uniform_int_distribution<size_t>(0, terminating.size() - 1)(rng)];
        row.push_back(code.second);
        at += code.first;
        black = !black;
    }
    return row;
}

TEST(BlockRoads, FaxRowsFromAWindowTakeWhatTheByteRoadTakes)
{
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        std::mt19937 rng(seed);
        const bool garbage = seed % 2 == 0;
        const WORD width = static_cast<WORD>(std::uniform_int_distribution<int>(1, 3000)(rng));
        Bytes input;
        // Each row is packed on its own and so starts on a new byte, where the decoder expects it.
        for (int r = 0; r < 20; ++r) {
            Bytes row = PackCodes(RandomFaxRow(rng, width, garbage));
            input.insert(input.end(), row.begin(), row.end());
        }
        PieceWindow window(input, seed, seed % 3 == 0 ? 1 : seed % 3 == 1 ? 3 : 4000);
        Source bytes(input);
        // Five more rows are asked for than were put in, so the empty source is tried too. The
        // loop goes on after a failed row, so both ways must also agree on where the next row
        // starts.
        for (int r = 0; r < 25; ++r) {
            // Rows that held other bits before: a road must leave alone what it does not write.
            Bytes want((width + 7) / 8 + 1);
            for (uint8_t& b : want)
                b = static_cast<uint8_t>(rng());
            // Both buffers start with the same random bits, so a difference can only come from the
            // decoders. The extra byte at the end shows a write past the row.
            Bytes got = want;
            BOOL a = FaxRowDecode(&CMemoryByteSource::Next, bytes.Context(), want.data(), width);
            BOOL b = FaxRowDecode(window, got.data(), width);
            ASSERT_EQ(a, b) << "seed " << seed << " row " << r;
            // Compared for failed rows too, so a row that breaks off must leave the same pixels
            // written in both ways.
            ASSERT_EQ(want, got) << "seed " << seed << " row " << r;
            ASSERT_EQ(input.size() - bytes.Left(), window.Taken()) << "seed " << seed << " row " << r;
        }
    }
}

// Fifty zeros and then 47 varied bytes, over and over, so that a packer finds both long repeats
// and literals.
Bytes Sample()
{
    Bytes data;
    for (int i = 0; i < 3000; ++i)
        data.push_back(static_cast<uint8_t>((i % 97) < 50 ? 0 : i * 13));
    return data;
}

TEST(ExplodeBlock, ExpandsIntoTheDestinationAndNoFurther)
{
    Bytes data = Sample();
    Bytes stream = dcltest::Implode(data, 0, 5);
    Bytes out(data.size() + 16, 0xEE);
    DWORD written = 0;
    EXPECT_EQ(ExplodeBlock(stream.data(), static_cast<DWORD>(stream.size()), out.data(),
                           static_cast<DWORD>(data.size()), &written),
              0u);
    EXPECT_EQ(written, data.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(data.size())), data);
    EXPECT_EQ(out[data.size()], 0xEE);

    // The first 100 bytes are the destination and the 20 behind them, filled with 0x11, must not
    // change. The call returns 3 and reports 100 bytes written, so a full destination is an error
    // but keeps what fitted.
    Bytes small(100, 0xEE);
    small.resize(120, 0x11);
    EXPECT_EQ(ExplodeBlock(stream.data(), static_cast<DWORD>(stream.size()), small.data(), 100, &written), 3u);
    EXPECT_EQ(written, 100u);
    EXPECT_EQ(small[100], 0x11);

    // Half a stream must fail although the destination has room to spare, and so must an empty
    // source given as a null pointer.
    Bytes cut(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
    EXPECT_NE(ExplodeBlock(cut.data(), static_cast<DWORD>(cut.size()), out.data(), static_cast<DWORD>(out.size())), 0u);
    EXPECT_NE(ExplodeBlock(nullptr, 0, out.data(), static_cast<DWORD>(out.size())), 0u);
}

TEST(DeflatedBlocks, RoundTripAndDamage)
{
    Bytes data = Sample();
    // DeflateBlock and InflateBlock allocate their results, and the caller frees them with
    // ProgramFree.
    BYTE* packed = nullptr;
    DWORD packedSize = 0;
    ASSERT_EQ(DeflateBlock(data.data(), static_cast<DWORD>(data.size()), &packed, &packedSize), 0);
    EXPECT_LT(packedSize, data.size());
    BYTE* expanded = nullptr;
    ASSERT_EQ(InflateBlock(packed, packedSize, static_cast<DWORD>(data.size()), &expanded), 0);
    EXPECT_EQ(Bytes(expanded, expanded + data.size()), data);
    ProgramFree(expanded);
    // The expected size must match exactly: 2,999 for a stream of 3,000 bytes is an error. The
    // pointer still holds the freed block before this call, so the null check shows that a failure
    // clears it.
    EXPECT_EQ(InflateBlock(packed, packedSize, static_cast<DWORD>(data.size() - 1), &expanded), ERRORCODE_Unexpected);
    EXPECT_EQ(expanded, nullptr);
    EXPECT_EQ(InflateBlock(packed, packedSize / 2, static_cast<DWORD>(data.size()), &expanded), ERRORCODE_Unexpected);
    Bytes noise(64);
    std::mt19937 random(3);
    for (auto& b : noise)
        b = static_cast<uint8_t>(random());
    EXPECT_EQ(InflateBlock(noise.data(), 64, 1000, &expanded), ERRORCODE_Unexpected);
    ProgramFree(packed);
}

TEST(LzwDecoder, SetUpAndReset)
{
    // A non-null start value, never followed, shows that a refused set-up clears the pointer. Nine
    // bits are too many and zero are too few.
    void* work = reinterpret_cast<void*>(1);
    InitLzwDecoder(42, 9, 1, &work);
    EXPECT_EQ(work, nullptr);
    work = reinterpret_cast<void*>(1);
    InitLzwDecoder(42, 0, 1, &work);  // no room for literal codes
    EXPECT_EQ(work, nullptr);

    // With 8 bits for literals the clear code is 1 << 8 = 256, the end code 257 and the first free
    // one 258. Codes start one bit wider, at 9, with the limit at 1 << 9 = 512. The source value
    // 42 is only stored here.
    InitLzwDecoder(42, 8, 0, &work);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(g_lzwDecoder.m_clearCode, 256);
    EXPECT_EQ(g_lzwDecoder.m_endCode, 257);
    EXPECT_EQ(g_lzwDecoder.m_firstFree, 258);
    EXPECT_EQ(g_lzwDecoder.m_initialWidth, 9);
    EXPECT_EQ(g_lzwDecoder.m_firstLimit, 512);
    EXPECT_EQ(g_lzwDecoder.m_source, 42);
    EXPECT_EQ(g_lzwDecoder.m_gifForm, 0);
    // The output area ends 32,767 bytes after the start of the work block, so it lies at the tail
    // of that block.
    EXPECT_EQ(g_lzwDecoder.m_output + g_lzwDecoder.m_outputSize, static_cast<BYTE*>(work) + 32767);

    // Puts the decoder into a state as if it were in the middle of a stream; the reset must bring
    // these fields back to the starting values derived above and drop the pending bits.
    g_lzwDecoder.m_codeWidth = 12;
    g_lzwDecoder.m_nextFree = 4000;
    g_lzwDecoder.m_bitCount = 5;
    ResetLzwDecoderState();
    EXPECT_EQ(g_lzwDecoder.m_codeWidth, 9);
    EXPECT_EQ(g_lzwDecoder.m_widthLimit, 512);
    EXPECT_EQ(g_lzwDecoder.m_nextFree, 258);
    EXPECT_EQ(g_lzwDecoder.m_bitCount, 0);

    // Freed before the next set-up, since the decoder has one global state and work holds the only
    // pointer the test has to the block.
    FreeLzwDecoder(&work);
    EXPECT_EQ(work, nullptr);
    // With 2 bits the same rule gives the clear code 1 << 2 = 4 and a first width of 3.
    InitLzwDecoder(0, 2, 1, &work);
    EXPECT_EQ(g_lzwDecoder.m_clearCode, 4);
    EXPECT_EQ(g_lzwDecoder.m_initialWidth, 3);
    EXPECT_EQ(g_lzwDecoder.m_gifForm, 1);
    FreeLzwDecoder(&work);
}

}  // namespace
