/*
 * Checks how a storage device lays out strings, sized blocks and integers as bytes, and how its
 * bulk transfers split their work and report failure. The tests fill a CByteVectorDevice by
 * writing or preloading it, and seek back before reading what they wrote, since both directions
 * share one position. Where piece sizes or errors matter, a CFailingDevice stands in front of the
 * byte vector: it records each transfer's size and fails once a set number of bytes would be
 * passed. The contents are then compared on the inner device.
 */
#include "storage/storagedevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "storage/memorymanager.h"
#include "tests/storage/support/failing_device.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(StoredString, LayoutsAndSizes)
{
    struct Case {
        const char* text;  // nullptr: no string
        Bytes stored;
    };
    // The leading word counts the closing zero byte, so "ab" is stored with length 3. Length 0 is
    // left for no string at all, which keeps a null pointer apart from "", stored with length 1.
    const Case cases[] = {
        {nullptr, {0, 0}},
        {"", {1, 0, 0}},
        {"ab", {3, 0, 'a', 'b', 0}},
    };
    for (const Case& c : cases) {
        CByteVectorDevice device;
        ASSERT_EQ(device.WriteString(c.text), ERRORCODE_None);
        EXPECT_EQ(device.Bytes(), c.stored);
        EXPECT_EQ(device.SizeOfString(c.text), static_cast<int32_t>(c.stored.size()));

        device.Seek(0, 0);
        char* read = nullptr;
        ASSERT_EQ(device.ReadStringAlloc(&read), ERRORCODE_None);
        if (c.text == nullptr)
            EXPECT_EQ(read, nullptr);
        else
            EXPECT_STREQ(read, c.text);
        ProgramFree(read);

        device.Seek(0, 0);
        // A CString has no null state, so both the null and the empty form must read as "". The
        // old text shows that even length 0 overwrites the target.
        CString framework("left over");
        ASSERT_EQ(device.ReadCString(framework), ERRORCODE_None);
        EXPECT_STREQ(static_cast<const char*>(framework), c.text ? c.text : "");
    }
}

TEST(StoredString, EmptyFrameworkStringIsOneZeroByte)
{
    CByteVectorDevice device;
    CString empty;
    ASSERT_EQ(device.WriteCString(empty), ERRORCODE_None);
    // An empty CString takes the form of "", not that of a null pointer. The size of "abc" below
    // is 2 for the length, 3 characters and the zero byte, 6 in all.
    EXPECT_EQ(device.Bytes(), (Bytes{1, 0, 0}));
    EXPECT_EQ(device.SizeOfCString(empty), 3);
    EXPECT_EQ(device.SizeOfCString(CString("abc")), 6);
}

TEST(StoredString, ReadStringAllocReplacesTheOldStringOnlyOnSuccess)
{
    CByteVectorDevice device(Bytes{6, 0, 'c', 'a', 'r'});  // claims 6 bytes, holds 3
    // Four bytes hold "old" and its zero. The block comes from ProgramAlloc because a successful
    // read replaces it, and the result is released with ProgramFree.
    char* text = static_cast<char*>(ProgramAlloc(4));
    std::strcpy(text, "old");
    EXPECT_EQ(device.ReadStringAlloc(&text), ERRORCODE_ShortRead);
    EXPECT_STREQ(text, "old");

    CByteVectorDevice good(Bytes{4, 0, 'n', 'e', 'w', 0});
    ASSERT_EQ(good.ReadStringAlloc(&text), ERRORCODE_None);
    EXPECT_STREQ(text, "new");
    ProgramFree(text);
}

TEST(StoredString, UnterminatedStoredStringIsCutAtItsLength)
{
    // The three counted bytes hold no zero. The allocated string gives up its last counted byte
    // for the terminator and reads "ab", while the CString keeps all 3; X and Y lie outside the
    // count.
    CByteVectorDevice device(Bytes{3, 0, 'a', 'b', 'c', 'X', 'Y'});
    char* text = nullptr;
    ASSERT_EQ(device.ReadStringAlloc(&text), ERRORCODE_None);
    EXPECT_STREQ(text, "ab");
    ProgramFree(text);

    device.Seek(0, 0);
    CString framework;
    ASSERT_EQ(device.ReadCString(framework), ERRORCODE_None);
    EXPECT_EQ(framework.GetLength(), 3);
}

TEST(StoredString, TruncatedCStringLeavesItEmpty)
{
    // The length promises 10 bytes and 2 follow. Unlike ReadStringAlloc, which keeps the old
    // string on a short read, ReadCString leaves its target empty.
    CByteVectorDevice device(Bytes{10, 0, 'a', 'b'});
    CString framework("before");
    EXPECT_EQ(device.ReadCString(framework), ERRORCODE_ShortRead);
    EXPECT_TRUE(framework.IsEmpty());
}

TEST(SizedBlock, ShorterAndLongerStoredForms)
{
    struct Case {
        uint16_t stored;
    };
    // Against the 16-byte buffer below, these are a block that is too long, one that fits exactly
    // and one that is too short.
    for (uint16_t stored : {uint16_t(20), uint16_t(16), uint16_t(12)}) {
        CByteVectorDevice device;
        Bytes payload(stored);
        std::iota(payload.begin(), payload.end(), uint8_t(1));
        ASSERT_EQ(device.WriteSized(payload.data(), stored), ERRORCODE_None);
        device.WriteWord(0xBEEF);  // what follows the block
        EXPECT_EQ(device.SizeOfSized(stored), stored + 2);

        device.Seek(0, 0);
        uint8_t buffer[16];
        // The filler makes an untouched tail visible: with 12 stored bytes, buffer bytes 12 to 15
        // must come back as 0, not 0xEE.
        std::memset(buffer, 0xEE, sizeof buffer);
        uint16_t length = 0;
        ASSERT_EQ(device.ReadSized(buffer, sizeof buffer, &length), ERRORCODE_None);
        EXPECT_EQ(length, stored);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(buffer[i], i < stored ? i + 1 : 0) << "stored " << stored << " byte " << i;
        int32_t position = 0;
        device.Tell(&position);
        // The whole stored block is passed over whatever the buffer takes: for 20 stored bytes the
        // position is 22, though only 16 were copied. Otherwise the next read would start inside
        // the block.
        EXPECT_EQ(position, stored + 2);
        uint16_t after = 0;
        ASSERT_EQ(device.ReadWord(after), ERRORCODE_None);
        EXPECT_EQ(after, 0xBEEF);
    }
}

TEST(SizedBlock, TruncatedBlockIsAShortRead)
{
    // The data ends before the length, in the middle of the length word, and after 3 of 8 promised
    // bytes.
    for (const Bytes& stored : {Bytes{}, Bytes{8}, Bytes{8, 0, 1, 2, 3}}) {
        CByteVectorDevice device(stored);
        uint8_t buffer[8];
        EXPECT_EQ(device.ReadSized(buffer, sizeof buffer), ERRORCODE_ShortRead) << stored.size();
    }
}

TEST(LittleEndian, IntegersRoundTrip)
{
    CByteVectorDevice device;
    device.WriteWord(0x1234);
    device.WriteShort(-2);
    device.WriteDword(0x89ABCDEF);
    device.WriteLong(-70000);
    // Low byte first, negatives in two's complement: -2 is 0xFFFE and -70000 is 0xFFFEEE90.
    EXPECT_EQ(device.Bytes(), (Bytes{0x34, 0x12, 0xFE, 0xFF, 0xEF, 0xCD, 0xAB, 0x89, 0x90, 0xEE, 0xFE, 0xFF}));
    device.Seek(0, 0);
    uint16_t w = 0;
    int16_t s = 0;
    uint32_t d = 0;
    int32_t l = 0;
    device.ReadWord(w);
    device.ReadShort(s);
    device.ReadDword(d);
    device.ReadLong(l);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(d, 0x89ABCDEFu);
    EXPECT_EQ(l, -70000);
    EXPECT_EQ(device.ReadWord(w), ERRORCODE_ShortRead);
}

TEST(ReadAlloc, FailedReadFreesTheBlockItAllocated)
{
    // Under the sanitizer a leaked block fails the run.
    CByteVectorDevice inner(Bytes(100, 7));
    CFailingDevice device(&inner);
    // The 50-byte read crosses the limit of 10, so it fails after the block has been allocated.
    device.FailReadsAfter(10);
    void* block = nullptr;
    EXPECT_EQ(device.ReadAlloc(50, &block), ERRORCODE_IOError);
    EXPECT_EQ(block, nullptr);
}

Bytes Pattern(size_t n)
{
    Bytes bytes(n);
    // The second term breaks the repeat every 256 bytes: byte 0 is 0 and byte 256 is 1, so data
    // shifted by one 256-byte step is noticed.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST(MoveData, OverlapsAndStepSizes)
{
    struct Case {
        int32_t source, destination, count;
        std::vector<uint16_t> steps;
    };
    // The steps are the read sizes: 600 bytes go as 256 + 256 + 88. Moving 100 to 300 from the
    // front would overwrite bytes 300 to 699 before they were read. Equal source and destination
    // must cause no reads.
    const Case cases[] = {
        {100, 300, 600, {256, 256, 88}},  // forward overlap: copied from the end
        {300, 100, 600, {256, 256, 88}},  // backward overlap
        {0, 1000, 10, {10}},
        {50, 50, 100, {}},
    };
    for (const Case& c : cases) {
        Bytes original = Pattern(1200);
        CByteVectorDevice inner(original);
        CFailingDevice device(&inner);
        ASSERT_EQ(device.MoveData(c.source, c.destination, c.count), ERRORCODE_None);
        Bytes expected = original;
        std::memmove(expected.data() + c.destination, original.data() + c.source, c.count);
        EXPECT_EQ(inner.Bytes(), expected) << c.source << "->" << c.destination;
        EXPECT_EQ(device.ReadSizes(), c.steps) << c.source << "->" << c.destination;
    }
}

TEST(MoveData, FirstErrorEndsTheMove)
{
    CByteVectorDevice inner(Pattern(1200));
    CFailingDevice device(&inner);
    // The first 256-byte piece fits under 300, the second would reach 512 and fails, and the third
    // must not be tried.
    device.FailWritesAfter(300);
    EXPECT_EQ(device.MoveData(0, 600, 600), ERRORCODE_ShortWrite);
    EXPECT_EQ(device.Writes(), 2);
}

TEST(HugeTransfers, BlocksAbove64KInPieces)
{
    const Bytes data = Pattern(200000);
    CByteVectorDevice inner;
    CFailingDevice device(&inner);
    uint32_t written = 0;
    ASSERT_EQ(device.WriteHuge(data.data(), static_cast<uint32_t>(data.size()), &written), ERRORCODE_None);
    EXPECT_EQ(written, data.size());
    for (uint16_t piece : device.WriteSizes())
        EXPECT_LE(piece, 0x7FFF);
    EXPECT_EQ(inner.Bytes(), data);

    device.Seek(0, 0);
    Bytes back(data.size());
    ASSERT_EQ(device.ReadHuge(back.data(), static_cast<uint32_t>(back.size())), ERRORCODE_None);
    EXPECT_EQ(back, data);

    // Past the end: with a count the total, without one a short read.
    device.Seek(150000, 0);
    uint32_t got = 0;
    EXPECT_EQ(device.ReadHuge(back.data(), 100000, &got), ERRORCODE_None);
    // The source holds 200000 bytes, so 50000 remain after position 150000.
    EXPECT_EQ(got, 50000u);
    device.Seek(150000, 0);
    EXPECT_EQ(device.ReadHuge(back.data(), 100000), ERRORCODE_ShortRead);
}

TEST(HugeTransfers, FullDeviceStopsTheWriteAndTellsHowFarItGot)
{
    const Bytes data = Pattern(100000);
    CByteVectorDevice inner;
    CFailingDevice device(&inner);
    device.FailWritesAfter(40000);
    uint32_t written = 0;
    EXPECT_EQ(device.WriteHuge(data.data(), static_cast<uint32_t>(data.size()), &written), ERRORCODE_ShortWrite);
    // One piece of 32767 bytes fits under 40000 and the second does not; the count covers the
    // completed piece alone.
    EXPECT_EQ(written, 0x7FFFu);
}

TEST(CopyStorageDevice, CopiesWholeAndEmptySources)
{
    for (size_t size : {size_t(0), size_t(5), size_t(70001)}) {
        CByteVectorDevice source(Pattern(size));
        // The destination starts longer than each source, so equality also requires the old tail
        // to be cut off, down to nothing for size 0.
        CByteVectorDevice destination(Bytes(90000, 1));
        ASSERT_EQ(CopyStorageDevice(&source, &destination), ERRORCODE_None);
        EXPECT_EQ(destination.Bytes(), source.Bytes()) << size;
    }
}

TEST(CopyStorageDevice, FullDestinationGivesItsError)
{
    CByteVectorDevice source(Pattern(70000));
    CByteVectorDevice inner;
    CFailingDevice destination(&inner);
    destination.FailWritesAfter(50000);
    EXPECT_EQ(CopyStorageDevice(&source, &destination), ERRORCODE_ShortWrite);
    // The refused second piece is recorded too, since 64000 passes 50000. The remaining 6000 bytes
    // are never offered.
    EXPECT_EQ(destination.WriteSizes(), (std::vector<uint16_t>{32000, 32000}));
}

}  // namespace
