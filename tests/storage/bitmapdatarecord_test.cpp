/*
 * Checks how a bitmap record turns its pixel rows into stored bytes and back. The plain tests use
 * a bare record with a byte vector device and pin sizes and the exact layout. BitmapRecordFile
 * adds records through the normal calls and reopens the database, so the bits must come from
 * storage and not from memory. CraftedBitmap builds stored bytes by hand in Form, which reaches
 * methods and damage the other tests do not; its Decode stores such forms, reopens and reads them
 * as bitmap records.
 */
#include "storage/bitmapdatarecord.h"

#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "storage/byteorder.h"
#include "storage/memorymanager.h"
#include "tests/platform/outside/dcl/implode_test_encoder.h"
#include "tests/storage/record_test_database.h"
#include "tests/storage/support/failing_device.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Makes a program-allocated copy that SetBits can take over; a caller frees it only when SetBits
// refuses it. The size is cast to 16 bits, so the bytes must number fewer than 65,536. An empty
// vector still gets a block of one byte.
BYTE* Block(const Bytes& bytes)
{
    BYTE* block = static_cast<BYTE*>(ProgramAlloc(static_cast<uint16_t>(bytes.size() ? bytes.size() : 1)));
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on each
// platform. Such bytes do not shrink under deflate, which is what makes a record keep them plain.
Bytes Noise(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Alternates 64 bytes of 0x00 with 64 of 0xFF, which deflates very well. A size of 64 or less
// gives zeros only, because i / 64 stays 0.
Bytes Stripes(size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (i / 64) % 2 ? 0xFF : 0x00;
    return bytes;
}

TEST(BitmapDataRecord, RawRowsAreWholeWords)
{
    CBitmapDataRecord record(1, nullptr, 1, nullptr, 0);
    // Kind 0 packs eight pixels to a byte and rounds a row up to 2 bytes; kind 1 takes one byte a
    // pixel and rounds up to 4. So 17 pixels of kind 0 need 3 bytes and take 4, and 5 pixels of
    // kind 1 take 8. Kind 2 gives rows of 0 bytes.
    struct Case {
        int16_t width, kind;
        LONG rowBytes;
    } cases[] = {{5, 1, 8}, {17, 0, 4}, {16, 0, 2}, {1, 0, 2}, {4, 1, 4}, {0, 1, 0}, {9, 2, 0}};
    for (const Case& c : cases) {
        record.Init(c.width, 3, 0, 0, c.kind);
        EXPECT_EQ(record.GetRawRowBytes(), c.rowBytes) << c.width << " " << c.kind;
        EXPECT_EQ(record.GetRawSize(), c.rowBytes * 3);
    }
    record.DropBits();
    EXPECT_EQ(record.GetRawSize(), 0);
}

TEST(BitmapDataRecord, StoredFormIsByteExact)
{
    CBitmapDataRecord record(1, nullptr, 1, nullptr, 0);
    record.Init(5, 2, 7, 8, 1);
    // Two rows of 5 one-byte pixels, each padded to 8 bytes, make the 16 bytes of the block.
    Bytes bits = Noise(16, 1);
    ASSERT_EQ(record.SetBits(Block(bits)), 0);
    ASSERT_EQ(record.SetDescription("Hi"), 0);
    CByteVectorDevice device;
    // Header 22, description 5 (a 2-byte length, two letters and the closing zero), empty second
    // text 2, bits 16: 45 bytes.
    EXPECT_EQ(record.GetStoredSize(&device), 22 + 5 + 2 + 16);
    ASSERT_EQ(record.Write(&device), 0);
    // Numbers are stored low byte first. The leading 20 counts the header bytes after itself,
    // hence 22 in all, and the text length 3 includes the closing zero. An empty text is a zero
    // length with nothing behind it.
    Bytes expected = {20, 0, 1,   0,   5, 0, 2, 0, 7, 0, 8, 0, 1, 0, 0, 0, 16, 0, 0, 0, 1, 0,  // header
                      3,  0, 'H', 'i', 0,                                                      // description
                      0,  0};                                                                  // no second text
    expected.insert(expected.end(), bits.begin(), bits.end());  // 16 noisy bytes stay plain
    EXPECT_EQ(device.Bytes(), expected);

    // Reading takes in the header and the texts but leaves the bits in the device, so HasData is
    // true while BitsLoaded is still false.
    CByteVectorDevice reader(expected);
    CBitmapDataRecord back(1, nullptr, 1, nullptr, 0);
    ASSERT_EQ(back.Read(&reader), 0);
    EXPECT_TRUE(back.HasData());
    EXPECT_EQ(back.GetWidth(), 5);
    EXPECT_EQ(back.GetPixelKind(), 1);
    EXPECT_EQ(back.GetMethod(), 0);
    EXPECT_STREQ(back.GetDescription(), "Hi");
    EXPECT_FALSE(back.BitsLoaded());
    CByteVectorDevice again;
    ASSERT_EQ(back.Write(&again), 0);  // bits not loaded: the header and texts only
    // The first 29 bytes are the header, 22, the description, 5, and the empty second text, 2.
    EXPECT_EQ(again.Bytes(), Bytes(expected.begin(), expected.begin() + 29));
}

TEST(BitmapDataRecord, BitsPastSixteenBitsAreRefused)
{
    CBitmapDataRecord record(1, nullptr, 1, nullptr, 0);
    record.Init(300, 300, 0, 0, 1);  // 90,000 raw bytes
    // The block holds 4 bytes although the size set above calls for 90,000, so Write has to refuse
    // from the computed size before it touches the bits. The empty device below shows that not
    // even a header went out.
    ASSERT_EQ(record.SetBits(Block(Bytes(4))), 0);
    CByteVectorDevice device;
    EXPECT_EQ(record.Write(&device), ERRORCODE_Full);
    EXPECT_TRUE(device.Bytes().empty());
}

class BitmapRecordFile : public RecordFileTest {
protected:
    // A new bitmap record 1 with the bits and description, released changed.
    LONG Add(int16_t width, int16_t height, int16_t kind, const Bytes& bits, const char* description)
    {
        CDatabaseRecord* created = nullptr;
        EXPECT_EQ(m_db->NewRecord(1, 0, &created), 0);
        // The cast is unchecked and relies on type 1 giving a CBitmapDataRecord. Init has to come
        // before SetBits, which refuses a block while the record has no size.
        auto* record = static_cast<CBitmapDataRecord*>(created);
        record->Init(width, height, 1, 2, kind);
        EXPECT_EQ(record->SetBits(Block(bits)), 0);
        EXPECT_EQ(record->SetDescription(description), 0);
        // Read before the release, since the pointer is not to be used after it. The number is
        // what finds the record again after a reopen.
        LONG number = record->GetNumber();
        ReleaseRecord(record, TRUE);
        return number;
    }
    // Locks for changing (last argument FALSE), so the caller must pair it with ReleaseRecord,
    // passing TRUE if it changed something. Records locked with TRUE go back through
    // ReleaseRecordReadOnly instead.
    CBitmapDataRecord* Lock(LONG number)
    {
        ERRORCODE err = 0;
        auto* record = static_cast<CBitmapDataRecord*>(m_db->LockRecord(number, &err, 1, FALSE));
        EXPECT_EQ(err, 0);
        return record;
    }
    // The bits belong to the locked record, so they are copied out before the release. A failed
    // GetBits gives an empty vector, and its code goes to error if the caller passed one.
    Bytes BitsOf(LONG number, ERRORCODE* error = nullptr)
    {
        CBitmapDataRecord* record = Lock(number);
        BYTE* bits = nullptr;
        ERRORCODE err = record->GetBits(&bits);
        if (error)
            *error = err;
        Bytes result = err == 0 ? Bytes(bits, bits + record->GetRawSize()) : Bytes{};
        ReleaseRecord(record);
        return result;
    }
};

// The choice of method is made on saving: noise stays plain, while the 1,200 striped bytes are
// stored deflated in fewer.
TEST_F(BitmapRecordFile, PlainAndDeflatedBitsComeBackAfterReopening)
{
    Bytes noisy = Noise(8 * 20, 2);    // 1-bit rows of width 64: 8 bytes each
    Bytes striped = Stripes(40 * 30);  // 8-bit rows of width 40
    LONG plain = Add(64, 20, 0, noisy, "noise");
    LONG packed = Add(40, 30, 1, striped, "stripes");
    Reopen();
    CBitmapDataRecord* record = Lock(plain);
    EXPECT_EQ(record->GetMethod(), CBitmapDataRecord::methodPlain);
    ReleaseRecord(record);
    record = Lock(packed);
    EXPECT_EQ(record->GetMethod(), CBitmapDataRecord::methodDeflated);
    EXPECT_LT(record->GetStoredBitsSize(), 1200);
    EXPECT_STREQ(record->GetDescription(), "stripes");
    ReleaseRecord(record);
    EXPECT_EQ(BitsOf(plain), noisy);
    EXPECT_EQ(BitsOf(packed), striped);

    CDatabaseRecord* empty = nullptr;
    ASSERT_EQ(m_db->NewRecord(1, 0, &empty), 0);
    // Starts as a non-null pointer, so the null check below proves that GetBits clears it when it
    // fails.
    BYTE* bits = reinterpret_cast<BYTE*>(&empty);
    EXPECT_EQ(static_cast<CBitmapDataRecord*>(empty)->GetBits(&bits), -1);
    EXPECT_EQ(bits, nullptr);
    // Without a call to Init the record has no size to hold bits for, so the block is refused and
    // stays with the test, which must free it.
    BYTE* refused = Block(Bytes(2));
    EXPECT_EQ(static_cast<CBitmapDataRecord*>(empty)->SetBits(refused), -1);  // not taken
    ProgramFree(refused);
    ReleaseRecord(empty);
}

// The bits lie behind the texts in the stored form, so a text of another length shifts them. A
// record saved without its bits loaded must carry them to the new place, unchanged and still in
// their stored method.
TEST_F(BitmapRecordFile, UnloadedBitsSurviveNewTextsOfAnyLength)
{
    Bytes noisy = Noise(8 * 20, 3);
    Bytes striped = Stripes(40 * 30);
    LONG plain = Add(64, 20, 0, noisy, "a description of some length");
    LONG packed = Add(40, 30, 1, striped, "another description");
    // The long text pushes the bits further back, and the one-letter text then pulls them forward.
    for (const char* text : {"a much longer description than the one before, to move the block", "x"}) {
        // Reopening before the edit makes sure that the bits are not in memory when the texts
        // change; the second reopen makes BitsOf read what was saved.
        Reopen();
        for (LONG number : {plain, packed}) {
            CBitmapDataRecord* record = Lock(number);
            ASSERT_EQ(record->SetDescription(text), 0);
            ASSERT_EQ(record->SetSecondText(text), 0);
            ReleaseRecord(record, TRUE);
        }
        Reopen();
        EXPECT_EQ(BitsOf(plain), noisy) << text;
        EXPECT_EQ(BitsOf(packed), striped) << text;
        CBitmapDataRecord* record = Lock(plain);
        EXPECT_STREQ(record->GetSecondText(), text);
        ReleaseRecord(record);
    }
}

TEST_F(BitmapRecordFile, CopiesCarryBitsOfTheirOwn)
{
    Bytes striped = Stripes(40 * 30);
    LONG source = Add(40, 30, 1, striped, "original");
    // The source is reopened so that the copy starts from a record whose bits are not in memory.
    Reopen();
    CTestDirectory other;
    CStorageFile otherDevice(other.File("copy.dat").c_str());
    ASSERT_EQ(otherDevice.Create(), 0);
    CRecordTestDatabase target(&otherDevice);
    ASSERT_EQ(target.CreateNew(0), 0);
    ERRORCODE err = 0;
    LONG copy = m_db->DuplicateRecord(source, &target, &err);
    ASSERT_EQ(err, 0);
    ASSERT_NE(copy, 0);
    // The target is closed and flushed and its device set back to the start, so that the second
    // database object reads the copy from the file alone.
    ASSERT_EQ(target.Close(), 0);
    ASSERT_EQ(target.Flush(FALSE), 0);
    ASSERT_EQ(otherDevice.Seek(0, 0), 0);
    CRecordTestDatabase reopened(&otherDevice);
    ASSERT_EQ(reopened.Open(TRUE, TRUE), 0);
    auto* record = static_cast<CBitmapDataRecord*>(reopened.LockRecord(copy, &err, 1, TRUE));
    ASSERT_NE(record, nullptr);
    BYTE* bits = nullptr;
    ASSERT_EQ(record->GetBits(&bits), 0);
    EXPECT_EQ(Bytes(bits, bits + record->GetRawSize()), striped);
    EXPECT_STREQ(record->GetDescription(), "original");
    ReleaseRecordReadOnly(record);
    reopened.Close();
    reopened.Flush(FALSE);
    otherDevice.Close();
}

// Stored forms made by hand: methods the program only reads, and damage.
class CraftedBitmap : public RecordFileTest {
protected:
    void SetUp() override { Create(1); }

    // Builds a header laid out as in StoredFormIsByteExact, with position 0, 0, then two empty
    // texts, then the bits: 26 bytes before the bits. storedSize is written as given and may
    // disagree with the real length of bits, which the damage tests use.
    static Bytes Form(int16_t width, int16_t height, int16_t kind, int16_t method, int32_t storedSize,
                      const Bytes& bits)
    {
        Bytes form = {20, 0};
        for (int16_t v : {int16_t(1), width, height, int16_t(0), int16_t(0), kind, method}) {
            form.push_back(static_cast<uint8_t>(v & 0xFF));
            // The mask keeps the low eight bits after the shift, so a negative value also gives
            // its two's complement bytes.
            form.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        }
        uint8_t size[4];
        PutLong(size, storedSize);
        form.insert(form.end(), size, size + 4);
        form.insert(form.end(), {1, 0, 0, 0, 0, 0});  // flags, no texts
        form.insert(form.end(), bits.begin(), bits.end());
        return form;
    }
    // Stores each form as a record and reads it back as a bitmap record.
    std::vector<std::pair<ERRORCODE, Bytes>> Decode(const std::vector<Bytes>& forms)
    {
        // Results come back in the order of the forms, because the numbers are kept in that order.
        // All forms are stored before the one reopen.
        std::vector<LONG> numbers;
        for (const Bytes& form : forms) {
            CDatabaseRecord* record = nullptr;
            EXPECT_EQ(m_db->NewRecord(1, reinterpret_cast<LPARAM>(&form), &record), 0);
            numbers.push_back(record->GetNumber());
            ReleaseRecord(record, TRUE);
        }
        Reopen();
        std::vector<std::pair<ERRORCODE, Bytes>> results;
        for (LONG number : numbers) {
            ERRORCODE err = 0;
            auto* record = static_cast<CBitmapDataRecord*>(m_db->LockRecord(number, &err, 1, TRUE));
            EXPECT_NE(record, nullptr);
            BYTE* bits = nullptr;
            err = record->GetBits(&bits);
            results.push_back({err, err == 0 ? Bytes(bits, bits + record->GetRawSize()) : Bytes{}});
            // An error must come with a null pointer and success with a real one, for each form.
            EXPECT_EQ(err != 0, bits == nullptr);
            ReleaseRecordReadOnly(record);
        }
        return results;
    }
};

TEST_F(CraftedBitmap, RunLengthAndImplodedBitsAreRead)
{
    // Rows of 8 bytes are already a multiple of 4, so the raw size has no padding: 32 bytes.
    Bytes raw(8 * 4, 0);  // 8-bit rows of width 8, four rows
    raw[5] = 0x42;
    // Six literals, 0x80 (which takes its byte and writes nothing), a run of 26 zeros.
    Bytes packBits = {0x05, 0, 0, 0, 0, 0, 0x42, 0x80, 0x99, 0xE7, 0x00, 0x7F};
    // The run-length form gives 6 literals and 26 zeros, 32 bytes in all, so its last byte, 0x7F,
    // is surplus and must not be taken for another run. The imploded form must give the same 32
    // bytes.
    Bytes imploded = dcltest::Implode(raw, 1, 4);
    auto results = Decode({
        Form(8, 4, 1, 1, static_cast<int32_t>(packBits.size()), packBits),
        Form(8, 4, 1, 2, static_cast<int32_t>(imploded.size()), imploded),
    });
    EXPECT_EQ(results[0].first, 0);
    EXPECT_EQ(results[0].second, raw);
    EXPECT_EQ(results[1].first, 0);
    EXPECT_EQ(results[1].second, raw);
}

TEST_F(CraftedBitmap, OlderFormsRewrittenWithoutTheirBitsLoadedKeepThem)
{
    Bytes raw(8 * 4, 0x11);
    // 0xE1 is -31 as a signed byte, which means 1 + 31 = 32 copies of the next byte.
    Bytes packBits = {0xE1, 0x11};  // one run of 32
    // The older form: no second text after the description.
    Bytes form = Form(8, 4, 1, 1, 2, {});
    // Form ends here with 2 flag bytes and two empty text lengths. These 6 bytes are replaced by
    // flags of 0 and the description alone, so the bits follow the description directly.
    form.resize(form.size() - 6);
    form.insert(form.end(), {0, 0, 3, 0, 'o', 'k', 0});
    form.insert(form.end(), packBits.begin(), packBits.end());
    CDatabaseRecord* created = nullptr;
    ASSERT_EQ(m_db->NewRecord(1, reinterpret_cast<LPARAM>(&form), &created), 0);
    LONG number = created->GetNumber();
    ReleaseRecord(created, TRUE);
    Reopen();
    // Changed without touching the bits: the second text now written moves them.
    ERRORCODE err = 0;
    CDatabaseRecord* record = m_db->LockRecord(number, &err, 1, FALSE);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(static_cast<CBitmapDataRecord*>(record)->GetDescription(), "ok");
    ReleaseRecord(record, TRUE);
    Reopen();
    record = m_db->LockRecord(number, &err, 1, FALSE);
    ASSERT_NE(record, nullptr);
    auto* bitmap = static_cast<CBitmapDataRecord*>(record);
    // The bits were moved as stored, not decoded and packed again, so the method is still the one
    // of the crafted form.
    EXPECT_EQ(bitmap->GetMethod(), CBitmapDataRecord::methodPackBits);
    BYTE* bits = nullptr;
    ASSERT_EQ(bitmap->GetBits(&bits), 0);
    EXPECT_EQ(Bytes(bits, bits + 32), raw);
    ReleaseRecord(record);
}

// A copy whose source bits do not decode keeps the texts and holds no bits: it neither
// fails the copy nor claims data it cannot store, and the damaged source stays as it was.
TEST_F(CraftedBitmap, CopyOfBitsThatCannotBeReadKeepsTheTextsWithoutData)
{
    Bytes form = Form(8, 8, 1, 1, 3, {});  // run-length bits that run dry before 64 bytes
    // Only the two empty text lengths go, and the flags stay. Then come "kept" with its length of
    // 5, an empty second text and the 3 bytes of bits, where 0x7F announces 128 literals but two
    // follow.
    form.resize(form.size() - 4);
    form.insert(form.end(), {5, 0, 'k', 'e', 'p', 't', 0, 0, 0, 0x7F, 1, 2});
    CDatabaseRecord* created = nullptr;
    ASSERT_EQ(m_db->NewRecord(1, reinterpret_cast<LPARAM>(&form), &created), 0);
    const LONG source = created->GetNumber();
    ReleaseRecord(created, TRUE);
    Reopen();
    // Starts at a value other than 0, so the check below shows that DuplicateRecord set the code.
    ERRORCODE err = -99;
    const LONG copy = m_db->DuplicateRecord(source, m_db.get(), &err);
    EXPECT_EQ(err, 0);
    ASSERT_NE(copy, 0);
    Reopen();
    for (const LONG number : {copy, source}) {
        SCOPED_TRACE(number == copy ? "copy" : "source");
        auto* record = static_cast<CBitmapDataRecord*>(m_db->LockRecord(number, &err, 1, TRUE));
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->GetDescription(), "kept");
        EXPECT_EQ(record->GetWidth(), 8);
        BYTE* bits = nullptr;
        // The copy answers -1, as a record without bits does, while the source still answers -3
        // for bits that do not decode.
        EXPECT_EQ(record->GetBits(&bits), number == copy ? -1 : -3);
        EXPECT_EQ(bits, nullptr);
        EXPECT_EQ(record->HasData(), number == copy ? FALSE : TRUE);
        ReleaseRecordReadOnly(record);
    }
}

TEST_F(CraftedBitmap, DamagedBitsGiveCodesAndNoStrayAccess)
{
    Bytes raw = Stripes(64);
    Bytes imploded = dcltest::Implode(raw, 0, 6);
    Bytes cutImplode(imploded.begin(), imploded.begin() + static_cast<long>(imploded.size() / 2));
    // A complete stream that gives 40 bytes where the 8 by 8 record needs 64: decoding ends
    // without a fault in the stream, yet it must count as damage.
    Bytes implodedShort = dcltest::Implode(Bytes(raw.begin(), raw.begin() + 40), 0, 6);
    auto results = Decode({
        Form(8, 8, 1, 1, 3, {0x7F, 1, 2}),  // runs dry before 64 bytes
        Form(8, 8, 1, 2, static_cast<int32_t>(cutImplode.size()), cutImplode),
        Form(8, 8, 1, 2, static_cast<int32_t>(implodedShort.size()), implodedShort),  // too few bytes
        Form(8, 8, 1, 3, 10, Noise(10, 4)),                                           // not a deflate stream
        Form(8, 8, 1, 0, 16, Bytes(16)),                                              // plain, but shorter than raw
        Form(8, 8, 1, 0, 0, Bytes(10)),                                               // raw size passes the block
        Form(8, 8, 1, 3, 5000, Bytes(10)),                                            // stored size passes the block
        Form(8, 8, 1, 7, 64, Bytes(64)),                                              // unknown method
        Form(300, 300, 1, 3, 10, Bytes(10)),                                          // past the 16-bit limit
    });
    // One code for each form above, in the same order, so a new form needs its code here. The last
    // record would be 90,000 raw bytes, so it is refused for its size and not for its bits.
    const ERRORCODE expected[] = {-3, -3, -3, -3, -3, -3, -3, -3, ERRORCODE_Full};
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i].first, expected[i]) << i;
}

}  // namespace
