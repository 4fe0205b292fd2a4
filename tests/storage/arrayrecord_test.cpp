#include "storage/arrayrecord.h"
#include "storage/byteorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "storage/elementarray.h"
#include "storage/recorddatabase.h"
#include "tests/storage/support/failing_device.h"

namespace {

// ---- element arrays ----------------------------------------------------------------------------

TEST(ElementArray, InsertRemoveFind)
{
    CElementArray array(4, 1);  // callers count from 1
    for (DWORD v : {10u, 20u, 30u})
        ASSERT_EQ(array.InsertAt(&v, 1 + array.GetCount()), 0);
    DWORD v = 15;
    EXPECT_EQ(array.InsertAt(&v, 2), 0);
    EXPECT_EQ(array.InsertAt(&v, 1 + array.GetCount() + 1), -2);
    EXPECT_EQ(array.InsertAt(&v, 0), -2);
    EXPECT_EQ(array.FindValue(15), 1);
    EXPECT_EQ(array.FindValue(99), -1);
    EXPECT_EQ(array.RemoveAt(1), 0);
    EXPECT_EQ(array.RemoveAt(5), -2);
    EXPECT_EQ(array.GetAt(5), nullptr);
    std::vector<DWORD> values;
    for (int i = 1; i <= array.GetCount(); ++i)
        values.push_back(*static_cast<DWORD*>(array.GetAt(i)));
    EXPECT_EQ(values, (std::vector<DWORD>{15, 20, 30}));
}

TEST(ElementArray, StoredFormRoundTrip)
{
    CElementArray array(3);
    const BYTE a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    array.InsertAt(a, 0);
    array.InsertAt(b, 1);
    CByteVectorDevice device;
    ASSERT_EQ(array.Write(&device), 0);
    EXPECT_EQ(device.Bytes(), (std::vector<uint8_t>{2, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(array.GetStoredSize(), 8);
    CElementArray back(3);
    device.Seek(0, 0);
    ASSERT_EQ(back.Read(&device), 0);
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(std::memcmp(back.GetAt(1), b, 3), 0);
    CElementArray copy;
    ASSERT_EQ(copy.Copy(back), 0);
    EXPECT_EQ(copy.GetElementSize(), 3);
    EXPECT_EQ(std::memcmp(copy.GetAt(0), a, 3), 0);
    // A stored count with missing elements leaves the array empty.
    CByteVectorDevice shortDevice(std::vector<uint8_t>{5, 0, 1, 2});
    EXPECT_EQ(back.Read(&shortDevice), -7);
    EXPECT_EQ(back.GetCount(), 0);
}

TEST(ElementArray, TwoPartArrays)
{
    CVersionedElementArray array(6, 4);  // 4-byte base part, 2-byte extension
    const BYTE e1[6] = {1, 1, 1, 1, 9, 9}, e2[6] = {2, 2, 2, 2, 8, 8};
    array.InsertAt(e1, 0);
    array.InsertAt(e2, 1);
    CByteVectorDevice device;
    ASSERT_EQ(WriteVersionedArrayBase(&device, array), 0);
    ASSERT_EQ(WriteVersionedArrayExtension(&device, array), 0);
    EXPECT_EQ(static_cast<LONG>(device.Bytes().size()), VersionedArrayStoredSize(array));

    device.Seek(0, 0);
    CVersionedElementArray back(6, 4);
    ASSERT_EQ(ReadVersionedArrayBase(&device, back), 0);
    const BYTE baseOnly[6] = {2, 2, 2, 2, 0, 0};
    EXPECT_EQ(std::memcmp(back.GetAt(1), baseOnly, 6), 0);  // an older file stops here
    ASSERT_EQ(ReadVersionedArrayExtension(&device, back), 0);
    EXPECT_EQ(std::memcmp(back.GetAt(1), e2, 6), 0);

    // An extension of another count is refused; the base parts stay as read.
    CByteVectorDevice bad;
    WriteVersionedArrayBase(&bad, array);
    const BYTE oneExtension[6] = {2, 0, 1, 0, 7, 7};  // X = 2, one element only
    bad.Write(oneExtension, 6);
    bad.Seek(0, 0);
    CVersionedElementArray partial(6, 4);
    ASSERT_EQ(ReadVersionedArrayBase(&bad, partial), 0);
    EXPECT_EQ(ReadVersionedArrayExtension(&bad, partial), -13);
    const BYTE firstBase[6] = {1, 1, 1, 1, 0, 0};
    EXPECT_EQ(std::memcmp(partial.GetAt(0), firstBase, 6), 0);
}

// ---- array records ------------------------------------------------------------------------------

class CArrayDatabase : public CRecordDatabase {
public:
    explicit CArrayDatabase(CStorageDevice* device, BOOL shared = FALSE) : CRecordDatabase(device, shared)
    {
        RegisterCreator(16, &CreateRecordOf<CArrayRecord>);
        RegisterCreator(17, &CreateRecordOf<CArrayBlockRecord>);
        RegisterCreator(18, &CreateRecordOf<CLongArrayRecord>);
        RegisterCreator(19, &CreateRecordOf<CArrayBlockRecord>);
    }
};

std::vector<LONG> BlockCounts(CArrayRecord* head)
{
    std::vector<LONG> counts;
    for (CArrayBlockRecord* block = head->FirstBlock(); block; block = block->NextBlock())
        counts.push_back(block->m_count);
    return counts;
}

DWORD ValueAt(CArrayRecord* head, LONG index)
{
    DWORD v;
    std::memcpy(&v, head->GetElement(index), 4);
    return v;
}

ERRORCODE ThrownBy(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (CErrorcodeException* e) {
        ERRORCODE err = e->m_error;
        e->Delete();
        return err;
    }
    return 0;
}

struct ArrayRecords : ::testing::Test {
    CByteVectorDevice device;
    std::unique_ptr<CArrayDatabase> db = std::make_unique<CArrayDatabase>(&device);
    void SetUp() override { ASSERT_EQ(db->CreateNew(0), 0); }

    CArrayRecord* NewHead() { return static_cast<CArrayRecord*>(db->NewRecord(18, 0)); }
    void Append(CArrayRecord* head, DWORD from, DWORD to)
    {
        for (DWORD v = from; v < to; ++v)
            head->InsertElements(head->GetCount(), &v, 1);
    }
    void Reopen()
    {
        ASSERT_EQ(db->Close(), 0);
        ASSERT_EQ(db->Flush(FALSE), 0);
        db.reset();
        device.Seek(0, 0);
        db = std::make_unique<CArrayDatabase>(&device);
        ASSERT_EQ(db->Open(TRUE, FALSE), 0);
    }
};

TEST_F(ArrayRecords, AFullBlockSplitsInHalves)
{
    CArrayRecord* head = NewHead();
    Append(head, 0, 2048);
    EXPECT_EQ(BlockCounts(head), std::vector<LONG>{2048});
    Append(head, 2048, 2049);
    EXPECT_EQ(BlockCounts(head), (std::vector<LONG>{1024, 1025}));
    // Inserting at the count appends to the last block.
    DWORD v = 5000;
    head->InsertElements(head->GetCount(), &v, 1);
    EXPECT_EQ(BlockCounts(head), (std::vector<LONG>{1024, 1026}));
    // Inserting in the middle of a full block splits it where the index is.
    std::vector<DWORD> many(1100, 7);
    head->InsertElements(10, many.data(), static_cast<LONG>(many.size()));
    EXPECT_EQ(head->GetCount(), 2050 + 1100);
    EXPECT_EQ(ValueAt(head, 9), 9u);
    EXPECT_EQ(ValueAt(head, 10), 7u);
    EXPECT_EQ(ValueAt(head, 1109), 7u);
    EXPECT_EQ(ValueAt(head, 1110), 10u);
    EXPECT_EQ(ValueAt(head, head->GetCount() - 1), 5000u);
    LONG total = 0;
    for (LONG c : BlockCounts(head)) {
        EXPECT_LE(c, 2048);
        total += c;
    }
    EXPECT_EQ(total, head->GetCount());
    ReleaseRecord(head, TRUE);
}

TEST_F(ArrayRecords, ElementsSurviveAReopenAndRemovalDeletesEmptiedBlocks)
{
    CArrayRecord* head = NewHead();
    const LONG number = head->GetNumber();
    Append(head, 0, 5000);
    ReleaseRecord(head, TRUE);
    Reopen();

    head = static_cast<CArrayRecord*>(db->LockRecord(number, nullptr, 18));
    ASSERT_NE(head, nullptr);
    ASSERT_EQ(head->GetCount(), 5000);
    for (LONG i : {0, 1023, 1024, 2047, 2048, 4999})
        EXPECT_EQ(ValueAt(head, i), static_cast<DWORD>(i));
    const std::vector<LONG> before = BlockCounts(head);
    ASSERT_GE(before.size(), 3u);
    // Remove the whole second block and a little on both sides: it is deleted, the others merge up.
    const LONG firstBlockNumber = head->GetFirstBlock();
    const LONG secondBlock = head->FirstBlock()->m_next;
    head->RemoveElements(before[0] - 2, before[1] + 4);
    EXPECT_EQ(head->GetCount(), 5000 - before[1] - 4);
    EXPECT_EQ(BlockCounts(head).size(), before.size() - 1);
    ERRORCODE err = 0;
    EXPECT_EQ(db->LockRecord(secondBlock, &err), nullptr);
    EXPECT_EQ(err, -17);
    EXPECT_EQ(ValueAt(head, before[0] - 3), static_cast<DWORD>(before[0] - 3));
    EXPECT_EQ(ValueAt(head, before[0] - 2), static_cast<DWORD>(before[0] + before[1] + 2));
    head->RemoveValue(4999);
    EXPECT_EQ(ValueAt(head, head->GetCount() - 1), 4998u);
    ReleaseRecord(head, TRUE);
    Reopen();

    head = static_cast<CArrayRecord*>(db->LockRecord(number, nullptr, 18));
    EXPECT_EQ(ValueAt(head, before[0] - 2), static_cast<DWORD>(before[0] + before[1] + 2));
    head->RemoveElements(0, head->GetCount());
    EXPECT_EQ(head->GetFirstBlock(), 0);
    EXPECT_EQ(head->GetCount(), 0);
    EXPECT_EQ(db->LockRecord(firstBlockNumber, &err), nullptr);
    EXPECT_EQ(err, -17);
    ReleaseRecord(head, TRUE);
    EXPECT_EQ(db->File().CheckChain(FALSE), 0);
}

TEST_F(ArrayRecords, AccessOutsideThrows)
{
    CArrayRecord* head = NewHead();
    Append(head, 0, 3);
    EXPECT_EQ(ThrownBy([&] { head->GetElement(3); }), -2);
    EXPECT_EQ(ThrownBy([&] { head->GetElement(-1); }), -2);
    DWORD v = 1;
    EXPECT_EQ(ThrownBy([&] { head->InsertElements(4, &v, 1); }), -2);
    EXPECT_EQ(ThrownBy([&] { head->RemoveElements(3, 1); }), -2);
    LONG span = 0;
    head->GetElementSpan(1, &span);
    EXPECT_EQ(span, 2);
    ReleaseRecord(head, TRUE);
}

// Lookups in any order walk the chain of blocks once: backwards, from the middle outwards, and
// again after a change (which starts the walk afresh); a span, a removal emptying a block and
// the values found are the same as for lookups in order.
TEST_F(ArrayRecords, LookupsInAnyOrderWalkTheChainOnce)
{
    CArrayRecord* head = NewHead();
    head->m_maxPerBlock = 4;
    Append(head, 0, 600);
    const std::vector<LONG> counts = BlockCounts(head);
    const int64_t blocks = static_cast<int64_t>(counts.size());
    ASSERT_GT(blocks, 150);

    const int64_t before = head->BlockSteps();
    for (LONG i = head->GetCount() - 1; i >= 0; --i)
        ASSERT_EQ(ValueAt(head, i), static_cast<DWORD>(i)) << i;
    EXPECT_LE(head->BlockSteps() - before, blocks);
    for (LONG d = 0; d < 300; ++d) {
        ASSERT_EQ(ValueAt(head, 300 + d), static_cast<DWORD>(300 + d));
        ASSERT_EQ(ValueAt(head, 299 - d), static_cast<DWORD>(299 - d));
    }
    EXPECT_LE(head->BlockSteps() - before, blocks);
    LONG span = 0;
    head->GetElementSpan(counts[0] + 1, &span);
    EXPECT_EQ(span, counts[1] - 1);

    // Empty the third block: found through the walked blocks, it is unlinked from the second.
    const LONG third = counts[0] + counts[1];
    head->RemoveElements(third, counts[2]);
    EXPECT_EQ(BlockCounts(head).size(), counts.size() - 1);
    EXPECT_EQ(head->CheckBlocks(), 0);
    const int64_t afterChange = head->BlockSteps();
    for (LONG i = head->GetCount() - 1; i >= 0; --i) {
        const DWORD expected = static_cast<DWORD>(i < third ? i : i + counts[2]);
        ASSERT_EQ(ValueAt(head, i), expected) << i;
    }
    EXPECT_LE(head->BlockSteps() - afterChange, blocks);
    ReleaseRecord(head, TRUE);
}

// Insertions and removals going along the array, one element at a time, walk the chain of
// blocks about once: what they leave in place keeps the place the lookups found for it, and
// lookups in any order afterwards find the values that are there.
TEST_F(ArrayRecords, EditsAlongTheArrayWalkTheChainAboutOnce)
{
    CArrayRecord* head = NewHead();
    head->m_maxPerBlock = 4;
    std::vector<DWORD> model;
    for (DWORD v = 0; v < 600; ++v)
        model.push_back(v);
    Append(head, 0, 600);
    const int64_t blocks = static_cast<int64_t>(BlockCounts(head).size());
    const int64_t before = head->BlockSteps();
    // After every element a new one (splitting every block on the way), then every third removed.
    for (size_t i = 0; i < model.size(); i += 2) {
        const DWORD v = 1000 + static_cast<DWORD>(i);
        head->InsertElements(static_cast<LONG>(i + 1), &v, 1);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(i + 1), v);
    }
    for (size_t i = 0; i < model.size(); i += 2) {
        head->RemoveElements(static_cast<LONG>(i), 1);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const int64_t walked = head->BlockSteps() - before;
    EXPECT_LE(walked, 4 * blocks) << "steps for " << blocks << " blocks";
    ASSERT_EQ(head->GetCount(), static_cast<LONG>(model.size()));
    EXPECT_EQ(head->CheckBlocks(), 0);
    for (size_t k = 0; k < model.size(); ++k) {
        const size_t i = (k * 7919) % model.size();
        ASSERT_EQ(ValueAt(head, static_cast<LONG>(i)), model[i]) << i;
    }
    ReleaseRecord(head, TRUE);
}

// A head whose element size a damaged file set to 0: its blocks hold no bytes, and inserting or
// removing moves none (no copy through a block that has no data).
TEST_F(ArrayRecords, ElementsOfSizeZeroMoveNoBytes)
{
    CArrayRecord* head = NewHead();
    head->m_elementSize = 0;
    const DWORD v[3] = {1, 2, 3};
    EXPECT_EQ(ThrownBy([&] { head->InsertElements(0, v, 3); }), 0);
    EXPECT_EQ(ThrownBy([&] { head->InsertElements(1, v, 1); }), 0);
    EXPECT_EQ(head->GetCount(), 4);
    EXPECT_EQ(ThrownBy([&] { head->RemoveElements(0, 1); }), 0);
    EXPECT_EQ(head->GetCount(), 3);
    ReleaseRecord(head, TRUE);
}

TEST_F(ArrayRecords, AnUnloadedBlockKeepsItsElementsThroughANewNextNumber)
{
    CArrayRecord* head = NewHead();
    const LONG number = head->GetNumber();
    Append(head, 0, 2049);  // two blocks
    ReleaseRecord(head, TRUE);
    Reopen();
    head = static_cast<CArrayRecord*>(db->LockRecord(number, nullptr, 18));
    CArrayBlockRecord* first = head->FirstBlock();
    EXPECT_FALSE(first->IsLoaded());
    first->SetNext(first->m_next);  // same number: the chain stays
    CArrayBlockRecord* second = first->NextBlock();
    const LONG secondNumber = second->GetNumber();
    first->SetNext(0);
    first->SetNext(secondNumber);
    head->RemoveElements(0, 0);  // no change
    ReleaseRecord(head, TRUE);
    Reopen();
    head = static_cast<CArrayRecord*>(db->LockRecord(number, nullptr, 18));
    EXPECT_EQ(BlockCounts(head), (std::vector<LONG>{1024, 1025}));
    for (LONG i : {0, 1023, 1024, 2048})
        EXPECT_EQ(ValueAt(head, i), static_cast<DWORD>(i));
    ReleaseRecord(head, FALSE);
}

TEST_F(ArrayRecords, CopyIntoAnotherDatabase)
{
    CArrayRecord* head = NewHead();
    Append(head, 0, 3000);
    const LONG number = head->GetNumber();
    ReleaseRecord(head, TRUE);
    CByteVectorDevice otherDevice;
    CArrayDatabase other(&otherDevice);
    ASSERT_EQ(other.CreateNew(0), 0);
    ERRORCODE err = -1;
    const LONG copy = db->DuplicateRecord(number, &other, &err);
    ASSERT_EQ(err, 0);
    auto* copied = static_cast<CArrayRecord*>(other.LockRecord(copy, nullptr, 18));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetCount(), 3000);
    EXPECT_EQ(BlockCounts(copied), (std::vector<LONG>{1024, 1976}));
    EXPECT_EQ(ValueAt(copied, 2999), 2999u);
    // Deleting the copy deletes its blocks.
    const LONG firstBlock = copied->GetFirstBlock();
    EXPECT_EQ(DeleteLockedRecord(copied), 0);
    EXPECT_EQ(other.LockRecord(firstBlock, &err), nullptr);
    EXPECT_EQ(err, -17);
}

// Damaged blocks are refused with an error, never followed past their memory or round a circle.
TEST_F(ArrayRecords, DamagedBlocksAreRefused)
{
    struct Damage {
        const char* name;
        int field;   // offset in the block's 12 bytes: 0 element size, 4 count, 8 next
        LONG value;  // -1: the block's own number
        LONG index;  // the element then asked for
        ERRORCODE expected;
    };
    const Damage cases[] = {
        {"element size unlike the head's", 0, 8, 0, ERRORCODE_WrongType},
        {"size times count wraps", 4, 0x40000001, 0, ERRORCODE_WrongType},
        {"count past the block", 4, 1100, 0, ERRORCODE_WrongType},
        {"a block that is its own next", 8, -1, 2048, ERRORCODE_BadChain},
        {"a block that is its own next, asked for the element after it", 8, -1, 1024, ERRORCODE_BadChain},
    };
    CArrayRecord* head = NewHead();
    const LONG number = head->GetNumber();
    Append(head, 0, 2049);  // blocks of 1024 and 1025
    ReleaseRecord(head, TRUE);
    Reopen();
    head = static_cast<CArrayRecord*>(db->LockRecord(number, nullptr, 18));
    ASSERT_NE(head, nullptr);
    CArrayBlockRecord* first = head->FirstBlock();
    const LONG firstNumber = first->GetNumber(), firstPosition = first->m_position;
    ReleaseRecord(head);
    ASSERT_EQ(db->Close(), 0);
    ASSERT_EQ(db->Flush(FALSE), 0);
    db.reset();
    const std::vector<uint8_t> sound = device.Bytes();
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        device.Bytes() = sound;
        PutLong(device.Bytes().data() + firstPosition + 2 + d.field, d.value == -1 ? firstNumber : d.value);
        ASSERT_EQ(device.Seek(0, 0), 0);
        db = std::make_unique<CArrayDatabase>(&device);
        ASSERT_EQ(db->Open(TRUE, FALSE), 0);
        head = static_cast<CArrayRecord*>(db->LockRecord(number, nullptr, 18, TRUE));
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(ThrownBy([&] { head->GetElement(d.index); }), d.expected);
        DWORD v = 7;
        EXPECT_EQ(ThrownBy([&] { head->InsertElements(d.index, &v, 1); }), d.expected);
        EXPECT_EQ(ThrownBy([&] { head->RemoveValue(0xFFFFFFFF); }), d.expected);
        ReleaseRecordReadOnly(head);
        db.reset();  // nothing written back: the test's bytes stay as damaged
    }
}

// A head that counts more elements than its file could hold, or elements of no size, is
// damaged: it is refused when locked, before anyone walks the elements it names.
TEST_F(ArrayRecords, AHeadCountingMoreThanItsFileHoldsIsRefused)
{
    CArrayRecord* head = NewHead();
    const LONG number = head->GetNumber();
    Append(head, 0, 10);
    ReleaseRecord(head, TRUE);
    Reopen();
    head = static_cast<CArrayRecord*>(db->LockRecord(number, nullptr, 18));
    ASSERT_NE(head, nullptr);
    const LONG position = head->m_position;  // known once it has been written
    ReleaseRecord(head);
    ASSERT_EQ(db->Close(), 0);
    ASSERT_EQ(db->Flush(FALSE), 0);
    db.reset();
    const std::vector<uint8_t> sound = device.Bytes();
    const LONG fileElements = static_cast<LONG>(sound.size() / 4);
    struct Damage {
        const char* name;
        int field;  // offset in the head's 20 bytes: 0 element size, 4 count
        LONG value;
        bool refused;
    };
    const Damage cases[] = {
        {"as written", 4, 10, false},
        {"as many as the file could hold", 4, fileElements, false},
        {"one more than the file could hold", 4, fileElements + 1, true},
        {"millions", 4, 8388611, true},
        {"elements of no size", 0, 0, true},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        device.Bytes() = sound;
        PutLong(device.Bytes().data() + position + 2 + d.field, d.value);
        ASSERT_EQ(device.Seek(0, 0), 0);
        db = std::make_unique<CArrayDatabase>(&device);
        ASSERT_EQ(db->Open(TRUE, FALSE), 0);
        ERRORCODE error = 0;
        CDatabaseRecord* locked = db->LockRecord(number, &error, 18, TRUE);
        EXPECT_EQ(locked == nullptr, d.refused);
        if (locked)
            ReleaseRecordReadOnly(locked);
        else
            EXPECT_EQ(error, ERRORCODE_WrongType);
        db.reset();
    }
}

// In shared mode a head's last unlock ends the locks it kept on its blocks, which writes them:
// another program then reads the elements, and this one holds nothing any more.
TEST(SharedArrayRecords, TheLastUnlockGivesUpTheBlocksTheHeadHeld)
{
    CByteVectorDevice memory;
    CArrayDatabase a(&memory, TRUE), b(&memory, TRUE);
    ASSERT_EQ(a.CreateNew(0), 0);
    ASSERT_EQ(a.AddUser(), 0);
    ASSERT_EQ(memory.Seek(0, 0), 0);
    ASSERT_EQ(b.Open(FALSE, FALSE), 0);
    ASSERT_EQ(b.AddUser(), 0);
    auto* head = static_cast<CArrayRecord*>(a.NewRecord(18, 0));
    ASSERT_NE(head, nullptr);
    const LONG number = head->GetNumber();
    for (DWORD v = 10; v < 15; ++v)
        head->InsertElements(head->GetCount(), &v, 1);
    ASSERT_EQ(ReleaseRecord(head, TRUE), 0);
    EXPECT_EQ(a.File().LockCount(), 0);
    auto* seen = static_cast<CArrayRecord*>(b.LockRecord(number, nullptr, 18, TRUE));
    ASSERT_NE(seen, nullptr);
    ASSERT_EQ(seen->GetCount(), 5);
    EXPECT_EQ(ThrownBy([&] { EXPECT_EQ(ValueAt(seen, 4), 14u); }), 0);
    EXPECT_EQ(ReleaseRecordReadOnly(seen), 0);
    // B can change the block A filled, which it could not while A kept it.
    auto* writable = static_cast<CArrayRecord*>(b.LockRecord(number, nullptr, 18));
    ASSERT_NE(writable, nullptr);
    EXPECT_EQ(ThrownBy([&] { writable->RemoveElements(0, 1); }), 0);
    EXPECT_EQ(ReleaseRecord(writable, TRUE), 0);
    EXPECT_EQ(b.File().LockCount(), 0);
}

}  // namespace
