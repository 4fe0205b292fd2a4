/*
 * Checks how CStorableArray is stored and read back, and how whole arrays are moved, copied and
 * compared. The storage tests write an array to an in-memory byte device, rewind it and read it
 * into a second array whose own sizes differ or which already holds data, so that leftovers would
 * show. The failure tests give Read a damaged header, a failed allocation or missing bytes, and
 * expect an array with no elements. Where a marker word follows the object, reading it next proves
 * where the device was left.
 */
#include "pageobjects/storablearray.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/failure.h"
#include "storage/byteorder.h"
#include "tests/storage/support/failing_device.h"

namespace {

// Appends one element per value. A failed ASSERT returns from this helper alone, so the calling
// test goes on with fewer elements.
void Fill(CStorableArray& a, std::initializer_list<LONG> values)
{
    for (LONG v : values)
        ASSERT_TRUE(a.Append(&v, 1));
}

// Steps through the block as LONGs by the element count, so it suits arrays with four-byte
// elements only. An empty array gives a null pointer and becomes an empty vector.
std::vector<LONG> Contents(const CStorableArray& a)
{
    const auto* p = static_cast<const LONG*>(a.GetPointer(0, a.GetCount()));
    return p ? std::vector<LONG>(p, p + a.GetCount()) : std::vector<LONG>{};
}

TEST(StorableArray, WritesHeaderAndElementsAndReadsThemBack)
{
    CStorableArray a(4, 100, 16380);
    Fill(a, {1, -2, 0x01020304});
    CByteVectorDevice device;
    EXPECT_EQ(a.Write(&device), ERRORCODE_None);
    EXPECT_EQ(device.Bytes().size(), 30u);
    EXPECT_EQ(a.GetStorageSize(&device), 30);
    // The word 16 counts the header bytes after it: element size 4, count 3, grow-by 100 and
    // maximum 16380 (0x3FFC), four bytes each with the low byte first. The elements follow, so the
    // size is 2 + 16 + 3 * 4 = 30.
    const std::vector<uint8_t> expected = {16,   0, 4, 0, 0, 0, 3, 0,    0,    0,    100,  0, 0, 0, 0xFC,
                                           0x3F, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1};
    EXPECT_EQ(device.Bytes(), expected);

    CStorableArray b(2, 5, 10);  // the stored sizes replace its own
    Fill(b, {9});
    // Write leaves the position behind the array, so the device must be rewound before reading.
    device.Seek(0, 0);
    EXPECT_EQ(b.Read(&device), ERRORCODE_None);
    EXPECT_EQ(Contents(b), (std::vector<LONG>{1, -2, 0x01020304}));
    EXPECT_EQ(b.GetElementSize(), 4);
    EXPECT_EQ(b.GetGrowBy(), 100);
    EXPECT_EQ(b.GetMaximum(), 16380);
    EXPECT_TRUE(CStorableArray::Equals(a, b));
}

TEST(StorableArray, EmptyArrayRoundTrip)
{
    CStorableArray a(4, 100, 50);
    CByteVectorDevice device;
    EXPECT_EQ(a.Write(&device), ERRORCODE_None);
    EXPECT_EQ(device.Bytes().size(), 18u);
    CStorableArray b(4, 1, 1);
    // The old element must go: reading a count of zero has to empty an array that was in use.
    Fill(b, {5});
    device.Seek(0, 0);
    EXPECT_EQ(b.Read(&device), ERRORCODE_None);
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_EQ(b.GetPointer(0), nullptr);
    EXPECT_EQ(b.GetMaximum(), 50);
}

// Damaged headers never make Read write past its block, never leave a count of
// elements that were not read, and leave the device at the next object.
TEST(StorableArray, DamagedHeadersFailWithoutOverrun)
{
    // One stored header, the result Read should give for it, and how many element bytes really
    // follow.
    struct Case {
        LONG elementSize, count, growBy, maximum;
        ERRORCODE expected;
        LONG storedBytes;  // element bytes that follow the header
    };
    const Case cases[] = {
        {4, 3, 0, 3, ERRORCODE_None, 12},
        {4, 4, 0, 3, ERRORCODE_OutOfRange, 16},                   // count above the maximum
        {4, 0x20000000, 0, 0x7FFFFFFF, ERRORCODE_OutOfRange, 0},  // cannot be allocated
        {0, 3, 0, 3, ERRORCODE_OutOfRange, 0},
        {4, -1, 0, 3, ERRORCODE_OutOfRange, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes(18);
        PutWord(bytes.data(), 16);
        PutLong(bytes.data() + 2, c.elementSize);
        PutLong(bytes.data() + 6, c.count);
        PutLong(bytes.data() + 10, c.growBy);
        PutLong(bytes.data() + 14, c.maximum);
        // Keeps the 18 header bytes and adds filler elements, so the marker starts at 18 +
        // storedBytes.
        bytes.resize(18 + c.storedBytes, 0xAB);
        bytes.insert(bytes.end(), {0x5A, 0x5A});  // the next object
        CByteVectorDevice device(bytes);

        CStorableArray a(4, 100, 16380);
        EXPECT_EQ(a.Read(&device), c.expected) << c.count << "/" << c.maximum;
        if (c.expected == ERRORCODE_None) {
            EXPECT_EQ(a.GetCount(), c.count);
        } else {
            EXPECT_EQ(a.GetCount(), 0);
            EXPECT_EQ(a.GetPointer(0), nullptr);
            EXPECT_EQ(a.GetElementSize(), 4);  // its own sizes stay
            EXPECT_EQ(a.GetMaximum(), 16380);
        }
        // The position is checked where the device holds the elements the header counts. The
        // failing cases without stored elements have a size or count that fits no data, so no
        // position is expected of them.
        if (c.storedBytes > 0 || c.expected == ERRORCODE_None) {
            uint16_t next = 0;
            EXPECT_EQ(device.ReadWord(next), ERRORCODE_None);
            EXPECT_EQ(next, 0x5A5A) << c.count;
        }
    }
}

TEST(StorableArray, NoMemoryForTheStoredCountSkipsTheElements)
{
    CStorableArray a(4, 0, 2000);
    std::vector<LONG> values(1000, 7);
    a.Append(values.data(), 1000);
    CByteVectorDevice device;
    a.Write(&device);
    device.WriteWord(0x5A5A);
    device.Seek(0, 0);
    CStorableArray b(4, 0, 2000);
    {
        // The allocation failure lasts for this block only. The array is still empty, so Read
        // needs memory for 1000 elements, and the marker is found afterwards only if all 4000
        // element bytes were skipped.
        ScopedFailure fail("globalalloc");
        EXPECT_EQ(b.Read(&device), ERRORCODE_OutOfRange);
    }
    EXPECT_EQ(b.GetCount(), 0);
    uint16_t next = 0;
    device.ReadWord(next);
    EXPECT_EQ(next, 0x5A5A);
}

TEST(StorableArray, ShortDataIsAnError)
{
    CStorableArray a(4, 0, 10);
    Fill(a, {1, 2, 3});
    CByteVectorDevice device;
    a.Write(&device);
    // Leaves three of the last element's four bytes. The two complete elements must not be kept
    // either, hence the count of zero.
    device.Bytes().resize(device.Bytes().size() - 1);
    device.Seek(0, 0);
    CStorableArray b(4, 0, 10);
    EXPECT_NE(b.Read(&device), ERRORCODE_None);
    EXPECT_EQ(b.GetCount(), 0);
}

TEST(StorableArray, MoveCopyAndEquals)
{
    CStorableArray a(4, 10, 100), b(4, 10, 100), other(2, 10, 100);
    Fill(a, {1, 2});
    // A refused move must leave the source as it was. CopyFrom below accepts the same mismatch,
    // because the target takes over the element size.
    EXPECT_FALSE(CStorableArray::MoveFrom(&a, &other));  // element sizes differ
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_TRUE(CStorableArray::MoveFrom(&a, &b));
    EXPECT_EQ(Contents(b), (std::vector<LONG>{1, 2}));
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetPointer(0), nullptr);
    EXPECT_FALSE(CStorableArray::MoveFrom(nullptr, &b));

    EXPECT_TRUE(CStorableArray::CopyFrom(b, other));
    EXPECT_EQ(other.GetElementSize(), 4);
    EXPECT_TRUE(CStorableArray::Equals(b, other));
    LONG changed = 3;
    std::memcpy(other.GetPointer(1), &changed, 4);
    EXPECT_FALSE(CStorableArray::Equals(b, other));

    // Empty arrays compare by element size and maximum; grow-by does not count.
    CStorableArray e1(4, 1, 100), e2(4, 50, 100), e3(4, 1, 99);
    EXPECT_TRUE(CStorableArray::Equals(e1, e2));
    EXPECT_FALSE(CStorableArray::Equals(e1, e3));

    // Data of 0xFFFF bytes or more never compares equal.
    CStorableArray big1(1, 0, 0x10000), big2(1, 0, 0x10000);
    std::vector<BYTE> zeros(0xFFFF);
    big1.Append(zeros.data(), 0xFFFF);
    big2.Append(zeros.data(), 0xFFFF);
    EXPECT_FALSE(CStorableArray::Equals(big1, big2));
    // Dropping one byte from each brings the data to 0xFFFE bytes, just under the limit, and the
    // same arrays now compare equal.
    big1.RemoveAt(0, 1, FALSE);
    big2.RemoveAt(0, 1, FALSE);
    EXPECT_TRUE(CStorableArray::Equals(big1, big2));
}

}  // namespace
