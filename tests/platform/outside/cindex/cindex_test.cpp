/*
 * Checks a keyed-file library through its public calls, each working on a ControlBlock that
 * carries the open engine and the key, id and data length of the current record. Finds and walks
 * set that record, separately for each index, and the calls for reading, replacing and deleting
 * data act on it. The fixture supplies a temporary directory and two blocks, and a block has to be
 * closed before it can open a file again. Key helpers build the three key forms that callers pass
 * in. Some tests also use a child process or the sqlite3 program, and the latter are skipped where
 * it is not installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/outside/cindex/cindex.h"
#include "tests/support/child_process.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_directory.h"

using namespace cindex;

namespace {

using Bytes = std::vector<uint8_t>;

// The + 1 takes in the terminating NUL, so an empty string still gives one byte.
Bytes Text(const std::string& s) { return Bytes(s.c_str(), s.c_str() + s.size() + 1); }
// The lowest byte comes first: 300 becomes 2C 01 00 00.
Bytes Number(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// A count byte goes before the bytes, so {1, 2} becomes {2, 1, 2}. The count is a single byte, so
// b may hold at most 255 bytes.
Bytes String(const Bytes& b)
{
    Bytes out(b.size() + 1);
    out[0] = uint8_t(b.size());
    std::copy(b.begin(), b.end(), out.begin() + 1);
    return out;
}

// The descriptor of a file with key 1 of the given type, and key 2 a number.
std::vector<uint8_t> Descriptor(uint8_t type1)
{
    // Entries stand six bytes apart, each starting with its key number and then its type. The
    // bytes not set here stay zero.
    std::vector<uint8_t> d(kDescriptorSize, 0);
    d[0] = 1;
    d[1] = type1;
    d[6] = 2;
    d[7] = kNumberKey;
    return d;
}

// The current key in the caller's form (text without its NUL).
Bytes CurrentKey(const ControlBlock& cb) { return Bytes(cb.currentKey, cb.currentKey + cb.currentKeyLength); }

// Turns a key as passed in into the form the control block reports, for comparing with CurrentKey.
// Only text loses a byte, its NUL, so a text key has to come from Text and never be an empty
// vector.
Bytes StoredForm(uint8_t type, const Bytes& key)
{
    return type == kTextKey ? Bytes(key.begin(), key.end() - 1) : key;
}

class KeyedFile : public ::testing::Test {
protected:
    // FinalClose answers CINDEX_OK on a block that is not open too, so a test may end with its
    // blocks open or closed, or stop early at a failed assertion.
    void TearDown() override
    {
        FinalClose(&m_a);
        FinalClose(&m_b);
    }
    std::string Name(const std::string& file = "test.kdr") const { return m_dir.File(file); }
    // Leaves m_a open exclusively on the new file. A test that wants a second opening has to close
    // m_a first. A failed ASSERT here returns only from this helper, and the calling test runs on.
    void Make(uint8_t type1 = kTextKey, const std::string& file = "test.kdr")
    {
        auto d = Descriptor(type1);
        ASSERT_EQ(Create(&m_a, Name(file).c_str(), 'E', 3, d.data()), CINDEX_OK);
    }

    // Declared before the blocks, so it is destroyed after them.
    CTestDirectory m_dir{"orv-cindex"};
    ControlBlock m_a, m_b;
};

// One key type with its expected order. The test reads sorted[1] and sorted[2], so sorted needs at
// least three keys, and it has to hold the same keys as added.
struct OrderCase {
    const char* name;
    uint8_t type;
    std::vector<Bytes> added;   // in the order they are added
    std::vector<Bytes> sorted;  // the index's order
    Bytes between;              // a key not there, between sorted[1] and sorted[2]
};

// Googletest builds the test's name from this, so each name has to be unique and made of letters,
// digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; }
// Googletest finds this overload by argument type and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class KeyOrder : public KeyedFile, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(KeyOrder, FindAnswersExactGreaterOrNoneAndWalksGoInKeyOrder)
{
    const OrderCase& c = GetParam();
    Make(c.type);
    // Ids rise in the order of adding, which differs from the key order. A walk that went by id
    // would give "pear" first and fail.
    uint32_t id = 100;
    for (const auto& key : c.added) {
        Bytes data(key.begin(), key.end());  // each record's data is its own key, to see where we are
        ASSERT_EQ(Add(&m_a, 1, key.data(), id++, data.data(), int32_t(data.size())), CINDEX_OK);
    }
    // Every key exactly, and its data through the find's buffer.
    for (const auto& key : c.sorted) {
        uint8_t buffer[300] = {};
        ASSERT_EQ(Find(&m_a, 1, key.data(), 0, buffer, sizeof buffer), CINDEX_OK);
        EXPECT_EQ(CurrentKey(m_a), StoredForm(c.type, key));
        EXPECT_EQ(Bytes(buffer, buffer + key.size()), key);
        // The data is the key as passed in, with its NUL or count byte. For "pear" that is 5 bytes
        // of data against a current key of 4.
        EXPECT_EQ(m_a.currentDataLength, key.size());
    }
    // A key not there: the next greater one is current.
    ASSERT_EQ(Find(&m_a, 1, c.between.data(), 0, nullptr, 0), CINDEX_GREATER);
    EXPECT_EQ(CurrentKey(m_a), StoredForm(c.type, c.sorted[2]));
    // Previous from there is the key below the one asked for.
    ASSERT_EQ(Previous(&m_a, 1, nullptr, 0), CINDEX_OK);
    EXPECT_EQ(CurrentKey(m_a), StoredForm(c.type, c.sorted[1]));
    // Past the greatest key: none, and nothing is current.
    ASSERT_EQ(Last(&m_a, 1, nullptr, 0), CINDEX_OK);
    EXPECT_EQ(CurrentKey(m_a), StoredForm(c.type, c.sorted.back()));
    ASSERT_EQ(Next(&m_a, 1, nullptr, 0), CINDEX_NO_RECORD);
    EXPECT_EQ(CurrentKey(m_a), StoredForm(c.type, c.sorted.back())) << "the end of a walk keeps the current record";

    // Walks both ways from no current record.
    std::vector<Bytes> forward, backward;
    ControlBlock walker;
    // The file was created with 'E', so the shared opening below would be refused while m_a held
    // it.
    ASSERT_EQ(Close(&m_a), CINDEX_OK);
    ASSERT_EQ(Open(&walker, Name().c_str(), 'S', 1, nullptr), CINDEX_OK);
    while (Next(&walker, 1, nullptr, 0) == CINDEX_OK)
        forward.push_back(CurrentKey(walker));
    Close(&walker);
    // A new opening has no current record, so Previous starts at the greatest key. Inserting each
    // key at the front then turns the descending walk into ascending order for the comparison.
    ASSERT_EQ(Open(&walker, Name().c_str(), 'S', 1, nullptr), CINDEX_OK);
    while (Previous(&walker, 1, nullptr, 0) == CINDEX_OK)
        backward.insert(backward.begin(), CurrentKey(walker));
    Close(&walker);
    std::vector<Bytes> expected;
    for (const auto& key : c.sorted)
        expected.push_back(StoredForm(c.type, key));
    EXPECT_EQ(forward, expected);
    EXPECT_EQ(backward, expected);
}

// Each case holds keys that a simpler comparison would misplace. By bytes, 65536 (00 00 01 00)
// would come before 7 (07 00 00 00), and as a signed value 0xFFFFFFFF would be -1 and come first.
// If the count byte took part, {2}, passed as 01 02, would come before {1, 2, 0}, passed as 03 01
// 02 00. The zero inside {1, 2, 0} shows that a byte string does not end at a NUL.
INSTANTIATE_TEST_SUITE_P(
    Types, KeyOrder,
    ::testing::Values(
        // Letters compare as capitals; the key keeps the spelling it was added with.
        OrderCase{"text",
                  kTextKey,
                  {Text("pear"), Text("Apple"), Text("banana"), Text("apple2"), Text("")},
                  {Text(""), Text("Apple"), Text("apple2"), Text("banana"), Text("pear")},
                  Text("APPLE1")},
        // Numbers as unsigned values, not as bytes nor as signed values.
        OrderCase{"number",
                  kNumberKey,
                  {Number(300), Number(7), Number(0xFFFFFFFFu), Number(65536), Number(0)},
                  {Number(0), Number(7), Number(300), Number(65536), Number(0xFFFFFFFFu)},
                  Number(8)},
        // Byte strings by their bytes, then the shorter first.
        OrderCase{"bytestring",
                  kByteStringKey,
                  {String({2}), String({1}), String({1, 2, 0}), String({1, 3}), String({0xFF, 0})},
                  {String({1}), String({1, 2, 0}), String({1, 3}), String({2}), String({0xFF, 0})},
                  String({1, 2, 0, 0})}),
    CaseName);

TEST_F(KeyedFile, TextKeysMatchWithoutRegardToCase)
{
    Make();
    Bytes rose = Text("Rose");
    ASSERT_EQ(Add(&m_a, 1, rose.data(), 1, nullptr, 0), CINDEX_OK);
    Bytes upper = Text("ROSE");
    // The id differs from the first record's, so the refusal rests on the key alone.
    EXPECT_EQ(Add(&m_a, 1, upper.data(), 2, nullptr, 0), CINDEX_DUPLICATE);
    Bytes lower = Text("rose");
    ASSERT_EQ(Find(&m_a, 1, lower.data(), 0, nullptr, 0), CINDEX_OK);
    EXPECT_EQ(CurrentKey(m_a), StoredForm(kTextKey, rose));
    EXPECT_EQ(m_a.currentId, 1u);
}

TEST_F(KeyedFile, DuplicatesAreToldApartByRecordIdAndWalkedInIdOrder)
{
    Make();
    Bytes key = Text("same"), other = Text("zzz");
    // Added out of order on purpose, so that the ascending ids in the walk come from the index and
    // not from the order of adding.
    for (uint32_t id : {30u, 10u, 20u})
        ASSERT_EQ(AddDuplicate(&m_a, 1, key.data(), id, nullptr, 0), CINDEX_OK);
    ASSERT_EQ(Add(&m_a, 1, other.data(), 5, nullptr, 0), CINDEX_OK);
    EXPECT_EQ(Add(&m_a, 1, key.data(), 40, nullptr, 0), CINDEX_DUPLICATE) << "without duplicates a present key is refused";
    EXPECT_EQ(AddDuplicate(&m_a, 1, key.data(), 20, nullptr, 0), CINDEX_DUPLICATE) << "one key and id once";

    // Record id 0 asks for the key alone, which lands on its lowest id, here 10.
    ASSERT_EQ(Find(&m_a, 1, key.data(), 0, nullptr, 0), CINDEX_OK);
    std::vector<uint32_t> ids{m_a.currentId};
    while (Next(&m_a, 1, nullptr, 0) == CINDEX_OK)
        ids.push_back(m_a.currentId);
    // The id orders records only within one key: 5 comes last because "zzz" follows "same".
    EXPECT_EQ(ids, (std::vector<uint32_t>{10, 20, 30, 5}));

    EXPECT_EQ(Find(&m_a, 1, key.data(), 20, nullptr, 0), CINDEX_OK);
    EXPECT_EQ(m_a.currentId, 20u);
    // The key has ids 10, 20 and 30. Asking for 15 stops at 20, still within the key, hence
    // CINDEX_OTHER_ID. Asking for 31 finds no greater id there and moves on to the next key, hence
    // CINDEX_GREATER.
    EXPECT_EQ(Find(&m_a, 1, key.data(), 15, nullptr, 0), CINDEX_OTHER_ID);
    EXPECT_EQ(m_a.currentId, 20u) << "the first record of the key with a greater id";
    EXPECT_EQ(Find(&m_a, 1, key.data(), 31, nullptr, 0), CINDEX_GREATER);
    EXPECT_EQ(CurrentKey(m_a), StoredForm(kTextKey, other));
}

TEST_F(KeyedFile, DeleteCurrentKeepsThePlaceForTheWalk)
{
    Make(kNumberKey);
    // The id is ten times the key, so the ids checked below tell which key the walk has reached.
    for (uint32_t k : {1u, 2u, 3u, 4u})
        ASSERT_EQ(Add(&m_a, 1, Number(k).data(), k * 10, nullptr, 0), CINDEX_OK);
    Bytes two = Number(2);
    ASSERT_EQ(Find(&m_a, 1, two.data(), 0, nullptr, 0), CINDEX_OK);
    ASSERT_EQ(DeleteCurrent(&m_a, 1), CINDEX_OK);
    uint8_t byte;
    EXPECT_EQ(ReadCurrentData(&m_a, 1, &byte, 1), CINDEX_NO_CURRENT);
    EXPECT_EQ(DeleteCurrent(&m_a, 1), CINDEX_NO_CURRENT) << "a deleted record is deleted once";
    // The place of the deleted key 2 still counts: Next goes to key 3, and Previous from there
    // goes to key 1, since 2 is gone.
    ASSERT_EQ(Next(&m_a, 1, nullptr, 0), CINDEX_OK);
    EXPECT_EQ(m_a.currentId, 30u);
    ASSERT_EQ(Previous(&m_a, 1, nullptr, 0), CINDEX_OK);
    EXPECT_EQ(m_a.currentId, 10u);
    EXPECT_EQ(Find(&m_a, 1, two.data(), 0, nullptr, 0), CINDEX_GREATER);
}

TEST_F(KeyedFile, EachIndexKeepsItsOwnCurrentRecord)
{
    Make();
    Bytes word = Text("word"), more = Text("zz");
    ASSERT_EQ(Add(&m_a, 1, word.data(), 1, word.data(), int32_t(word.size())), CINDEX_OK);
    ASSERT_EQ(Add(&m_a, 1, more.data(), 2, nullptr, 0), CINDEX_OK);
    ASSERT_EQ(Add(&m_a, 2, Number(1).data(), 1, nullptr, 0), CINDEX_OK);
    ASSERT_EQ(Add(&m_a, 2, Number(2).data(), 2, nullptr, 0), CINDEX_OK);
    // Reopening clears the places left by the adds, so that index 2 really has no current record
    // in the check below.
    ASSERT_EQ(Close(&m_a), CINDEX_OK);
    ASSERT_EQ(Open(&m_a, Name().c_str(), 'E', 2, nullptr), CINDEX_OK);
    uint8_t buffer[8] = {};
    ASSERT_EQ(Find(&m_a, 1, word.data(), 0, nullptr, 0), CINDEX_OK);
    EXPECT_EQ(ReadCurrentData(&m_a, 2, buffer, sizeof buffer), CINDEX_NO_CURRENT) << "index 2 has none yet";
    ASSERT_EQ(Next(&m_a, 2, nullptr, 0), CINDEX_OK) << "an index's walk starts at its first record";
    EXPECT_EQ(m_a.currentIndex, 2);
    EXPECT_EQ(m_a.currentId, 1u);
    // The block's current fields now describe index 2, but the call goes by the index number it is
    // given and reads the record index 1 stands on.
    ASSERT_EQ(ReadCurrentData(&m_a, 1, buffer, sizeof buffer), CINDEX_OK) << "index 1 still stands on its record";
    EXPECT_EQ(Bytes(buffer, buffer + word.size()), word);
    // Removes only index 1's record. The record in index 2 with the same id 1 stays, and so does
    // the place there.
    ASSERT_EQ(DeleteCurrent(&m_a, 1), CINDEX_OK);
    ASSERT_EQ(Next(&m_a, 2, nullptr, 0), CINDEX_OK) << "index 2 walks on from its own record";
    EXPECT_EQ(m_a.currentId, 2u);
    EXPECT_EQ(Find(&m_a, 1, word.data(), 0, nullptr, 0), CINDEX_GREATER) << "index 1's delete took its record";
    // This is the id of "zz", the greater record that the find in index 1 landed on.
    EXPECT_EQ(m_a.currentId, 2u);
    ASSERT_EQ(Close(&m_a), CINDEX_OK);
}

TEST_F(KeyedFile, DataIsReadAndReplacedAndKeptOverAReopening)
{
    Make();
    Bytes key = Text("k");
    // The greatest length allowed is stored whole, while one byte more is refused below.
    Bytes data(kMaxDataLength);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 31);
    ASSERT_EQ(Add(&m_a, 1, key.data(), 9, data.data(), int32_t(data.size())), CINDEX_OK);
    Bytes longer(kMaxDataLength + 1);
    Bytes other = Text("l");
    EXPECT_EQ(Add(&m_a, 1, other.data(), 9, longer.data(), int32_t(longer.size())), CINDEX_BAD_ARGUMENT);
    ASSERT_EQ(Find(&m_a, 1, key.data(), 0, nullptr, 0), CINDEX_OK);
    // The length is reported although the find was given no buffer.
    EXPECT_EQ(m_a.currentDataLength, kMaxDataLength);
    Bytes read(kMaxDataLength);
    ASSERT_EQ(ReadCurrentData(&m_a, 1, read.data(), int32_t(read.size())), CINDEX_OK);
    EXPECT_EQ(read, data);
    Bytes shorter{1, 2, 3};
    ASSERT_EQ(WriteCurrentData(&m_a, 1, shorter.data(), 3), CINDEX_OK);
    EXPECT_EQ(m_a.currentDataLength, 3);
    ASSERT_EQ(Close(&m_a), CINDEX_OK);

    ASSERT_EQ(Open(&m_a, Name().c_str(), 'S', 1, nullptr), CINDEX_OK);
    // The filler 0xEE would be overwritten if the find wrote past the three bytes of data.
    Bytes got(10, 0xEE);
    ASSERT_EQ(Find(&m_a, 1, key.data(), 0, got.data(), int32_t(got.size())), CINDEX_OK);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), (Bytes{1, 2, 3, 0xEE})) << "only the data's bytes are written";
    EXPECT_EQ(m_a.currentId, 9u);
}

TEST_F(KeyedFile, UserHeaderRoundTripsWhole)
{
    Make();
    Bytes header(80);
    for (size_t i = 0; i < header.size(); ++i)
        header[i] = uint8_t(i + 1);
    // The filler shows that reading an empty header answers CINDEX_OK and leaves the buffer
    // untouched.
    Bytes empty(4, 0xAA);
    ASSERT_EQ(ReadUserHeader(&m_a, empty.data(), 4), CINDEX_OK);
    EXPECT_EQ(empty, Bytes(4, 0xAA)) << "a new file's header is empty";
    ASSERT_EQ(WriteUserHeader(&m_a, header.data(), 80), CINDEX_OK);
    ASSERT_EQ(Close(&m_a), CINDEX_OK);
    ASSERT_EQ(Open(&m_a, Name().c_str(), 'E', 2, nullptr), CINDEX_OK);
    Bytes back(90, 0);
    ASSERT_EQ(ReadUserHeader(&m_a, back.data(), 90), CINDEX_OK);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 80), header);
    // 90 bytes were asked for and 80 are stored, so the last ten keep the zeros they started with.
    EXPECT_EQ(Bytes(back.begin() + 80, back.end()), Bytes(10, 0));
    ASSERT_EQ(WriteUserHeader(&m_a, header.data(), 4), CINDEX_OK);
    // If the short write had replaced only the front of the old header, bytes 5 to 8 would come
    // back here instead of zeros.
    Bytes four(8, 0);
    ASSERT_EQ(ReadUserHeader(&m_a, four.data(), 8), CINDEX_OK);
    EXPECT_EQ(four, (Bytes{1, 2, 3, 4, 0, 0, 0, 0})) << "a write replaces the whole header";
}

TEST_F(KeyedFile, SharedOpeningsMeetAndExclusiveOnesAreRefused)
{
    Make();
    Bytes key = Text("one");
    ASSERT_EQ(Add(&m_a, 1, key.data(), 1, nullptr, 0), CINDEX_OK);
    ASSERT_EQ(Close(&m_a), CINDEX_OK);

    // 'S' shares the file and 'E' wants it alone. The number after it sets the access: 1 only
    // reads, 2 also writes.
    ASSERT_EQ(Open(&m_a, Name().c_str(), 'S', 2, nullptr), CINDEX_OK);
    ASSERT_EQ(Open(&m_b, Name().c_str(), 'S', 1, nullptr), CINDEX_OK);
    Bytes two = Text("two");
    ASSERT_EQ(Add(&m_a, 1, two.data(), 2, nullptr, 0), CINDEX_OK);
    EXPECT_EQ(Find(&m_b, 1, two.data(), 0, nullptr, 0), CINDEX_OK) << "one handle sees the other's add";
    ControlBlock c;
    EXPECT_EQ(Open(&c, Name().c_str(), 'E', 2, nullptr), CINDEX_LOCKED);
    ASSERT_EQ(Close(&m_a), CINDEX_OK);
    // One of the two shared openings is still there, and that is enough to refuse an exclusive
    // one.
    EXPECT_EQ(Open(&c, Name().c_str(), 'E', 2, nullptr), CINDEX_LOCKED);
    ASSERT_EQ(Close(&m_b), CINDEX_OK);
    ASSERT_EQ(Open(&c, Name().c_str(), 'E', 2, nullptr), CINDEX_OK);
    EXPECT_EQ(Open(&m_a, Name().c_str(), 'S', 1, nullptr), CINDEX_LOCKED);
    // A refused opening leaves the block unopened, so it can be used again.
    EXPECT_EQ(m_a.engine, nullptr);
    // TearDown closes only m_a and m_b, so a local block has to be closed by its test.
    Close(&c);
}

TEST_F(KeyedFile, AnExclusiveOpeningInAnotherProcessRefusesOurs)
{
    Make();
    // With m_a still open the child's exclusive opening would be refused and it would return 1.
    ASSERT_EQ(Close(&m_a), CINDEX_OK);
    const std::string name = Name();
    // The child sends 'o' once it holds the file and keeps it until it receives 'd'. Without these
    // two signals the parent could try its opening before the lock is taken or after it is gone.
    CChildProcess child([&](CChildProcess& self) {
        ControlBlock cb;
        if (Open(&cb, name.c_str(), 'E', 2, nullptr) != CINDEX_OK)
            return 1;
        self.Send('o');
        self.Expect('d');
        Close(&cb);
        return 0;
    });
    ASSERT_TRUE(child.Expect('o'));
    EXPECT_EQ(Open(&m_a, name.c_str(), 'S', 1, nullptr), CINDEX_LOCKED);
    child.Send('d');
    // Waiting for the child to end makes sure its Close has run before the next opening.
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(Open(&m_a, name.c_str(), 'S', 1, nullptr), CINDEX_OK) << "the lock goes with the other process's close";
}

TEST_F(KeyedFile, MisuseIsAnsweredWithItsCode)
{
    ControlBlock closed;
    Bytes key = Text("k");
    uint8_t byte = 0;
    EXPECT_EQ(Find(&closed, 1, key.data(), 0, nullptr, 0), CINDEX_NOT_OPEN);
    EXPECT_EQ(Next(&closed, 1, nullptr, 0), CINDEX_NOT_OPEN);
    EXPECT_EQ(ReadUserHeader(&closed, &byte, 1), CINDEX_NOT_OPEN);
    EXPECT_EQ(Close(&closed), CINDEX_NOT_OPEN);
    EXPECT_EQ(FinalClose(&closed), CINDEX_OK);
    EXPECT_EQ(Open(&closed, Name("missing.kdr").c_str(), 'S', 1, nullptr), CINDEX_NO_FILE);
    // The file is missing here too, so the answer shows that the access letter is checked before
    // the file is looked for.
    EXPECT_EQ(Open(&closed, Name("missing.kdr").c_str(), 'X', 1, nullptr), CINDEX_BAD_ACCESS);
    EXPECT_EQ(Create(&closed, Name("other.kdr").c_str(), 'S', 3, nullptr), CINDEX_BAD_ACCESS);
    std::vector<uint8_t> none(kDescriptorSize, 0);
    EXPECT_EQ(Create(&closed, Name("other.kdr").c_str(), 'E', 3, none.data()), CINDEX_BAD_KEY_NUMBER);
    EXPECT_FALSE(std::ifstream(Name("other.kdr")).good()) << "a refused create leaves no file";

    Make();
    EXPECT_EQ(Create(&m_b, Name().c_str(), 'E', 3, nullptr), CINDEX_EXISTS);
    EXPECT_EQ(Open(&m_a, Name().c_str(), 'S', 1, nullptr), CINDEX_BAD_ARGUMENT) << "the block is in use";
    // The descriptor declares keys 1 and 2 only, so all of these are refused.
    for (int16_t keyNumber : {0, 3, 15, 16, -1})
        EXPECT_EQ(Find(&m_a, keyNumber, key.data(), 0, nullptr, 0), CINDEX_BAD_KEY_NUMBER) << keyNumber;
    // A null buffer goes only with length 0, and a negative length is refused even with a buffer.
    EXPECT_EQ(Find(&m_a, 1, key.data(), 0, nullptr, 4), CINDEX_BAD_ARGUMENT);
    EXPECT_EQ(Find(&m_a, 1, key.data(), 0, &byte, -1), CINDEX_BAD_ARGUMENT);
    EXPECT_EQ(Find(&m_a, 1, nullptr, 0, nullptr, 0), CINDEX_BAD_ARGUMENT);
    EXPECT_EQ(WriteUserHeader(&m_a, nullptr, 4), CINDEX_BAD_ARGUMENT);
    std::string tooLong(256, 'x');
    EXPECT_EQ(Add(&m_a, 1, tooLong.c_str(), 1, nullptr, 0), CINDEX_BAD_ARGUMENT);
    // Takes the key from 256 characters down to 255, the greatest length accepted.
    tooLong.pop_back();
    EXPECT_EQ(Add(&m_a, 1, tooLong.c_str(), 1, nullptr, 0), CINDEX_OK) << "255 characters fit";
    EXPECT_EQ(ReadCurrentData(&m_a, 2, &byte, 1), CINDEX_NO_CURRENT);
    EXPECT_EQ(Next(&m_a, 2, nullptr, 0), CINDEX_NO_RECORD) << "an empty index";
    EXPECT_EQ(Last(&m_a, 2, nullptr, 0), CINDEX_NO_RECORD);
    // With no record at all there is no greater key to stand on, so the answer is CINDEX_NO_RECORD
    // and not CINDEX_GREATER.
    EXPECT_EQ(Find(&m_a, 2, Number(0).data(), 0, nullptr, 0), CINDEX_NO_RECORD);
    ASSERT_EQ(Close(&m_a), CINDEX_OK);

    ASSERT_EQ(Open(&m_a, Name().c_str(), 'S', 1, nullptr), CINDEX_OK);
    // Gives index 1 a current record, so that the refusals of writing and deleting below come from
    // the access and not from a missing record.
    ASSERT_EQ(Next(&m_a, 1, nullptr, 0), CINDEX_OK);
    EXPECT_EQ(Add(&m_a, 1, key.data(), 2, nullptr, 0), CINDEX_READ_ONLY);
    EXPECT_EQ(WriteCurrentData(&m_a, 1, &byte, 1), CINDEX_READ_ONLY);
    EXPECT_EQ(DeleteCurrent(&m_a, 1), CINDEX_READ_ONLY);
    EXPECT_EQ(WriteUserHeader(&m_a, &byte, 1), CINDEX_READ_ONLY);
    ASSERT_EQ(Close(&m_a), CINDEX_OK);

    // A descriptor passed to Open has to match the file's own. This one makes key 1 a number where
    // the file has text. Passing nullptr, as elsewhere, opens the file without this comparison.
    auto wrong = Descriptor(kNumberKey);
    EXPECT_EQ(Open(&m_a, Name().c_str(), 'S', 1, wrong.data()), CINDEX_NOT_KEYED_FILE) << "another descriptor";
    auto right = Descriptor(kTextKey);
    EXPECT_EQ(Open(&m_a, Name().c_str(), 'S', 1, right.data()), CINDEX_OK);
}

// The schema of the stand-in as the sqlite3 program reads it: the records as stored.
TEST_F(KeyedFile, StoredRecordsReadBackWithTheSqliteProgram)
{
    if (FindTool("sqlite3").empty())
        GTEST_SKIP() << "sqlite3 is not installed";
    Make(kByteStringKey);
    Bytes data{0xDE, 0xAD};
    ASSERT_EQ(Add(&m_a, 1, String({5, 1}).data(), 77, data.data(), 2), CINDEX_OK);
    ASSERT_EQ(Add(&m_a, 2, Number(0x01020304).data(), 0xFFFFFFFFu, nullptr, 0), CINDEX_OK);
    Bytes header{9, 8, 7};
    ASSERT_EQ(WriteUserHeader(&m_a, header.data(), 3), CINDEX_OK);
    // The exclusive opening has to end before another program reads the file.
    ASSERT_EQ(Close(&m_a), CINDEX_OK);

    const std::string out = Name("out.txt");
    ASSERT_EQ(RunTool({"sqlite3", "-readonly", Name(),
                       "SELECT idx, hex(key), id, hex(data) FROM records ORDER BY idx; SELECT hex(header) FROM keyed_file"},
                      "", out),
              0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    // Byte strings are stored with their count (02 05 01) and numbers lowest byte first (04 03 02
    // 01). The id 0xFFFFFFFF reads as 4294967295 and not as -1, and a record added without data
    // gives an empty last column.
    EXPECT_EQ(text.str(), "1|020501|77|DEAD\n2|04030201|4294967295|\n090807\n");
}

// Files that are not ours, or damaged ones: the engine's answer, never a crash.
TEST_F(KeyedFile, ForeignAndDamagedFilesAreRefused)
{
    ControlBlock cb;
    EXPECT_EQ(Open(&cb, m_dir.Make("text.kdr", Bytes(5000, 'x')).c_str(), 'S', 1, nullptr), CINDEX_NOT_KEYED_FILE);
    EXPECT_EQ(Open(&cb, m_dir.Make("empty.kdr", {}).c_str(), 'S', 1, nullptr), CINDEX_NOT_KEYED_FILE);
    EXPECT_EQ(cb.engine, nullptr);

    // A keyed file cut short after many records.
    Make();
    // 400 records of 200 bytes make at least 80000 bytes of data, so both the cut and the
    // overwritten range fall among pages in use.
    Bytes data(200, 0x55);
    for (int i = 0; i < 400; ++i) {
        Bytes key = Text("key" + std::to_string(i));
        ASSERT_EQ(Add(&m_a, 1, key.data(), uint32_t(i), data.data(), int32_t(data.size())), CINDEX_OK);
    }
    ASSERT_EQ(Close(&m_a), CINDEX_OK);
    Bytes whole = m_dir.Contents(Name());
    ASSERT_GT(whole.size(), 20000u);
    Bytes cut(whole.begin(), whole.begin() + whole.size() / 2);
    // The damage may show at opening or only when the walk reaches it, and either is accepted. A
    // walk that ends with CINDEX_NO_RECORD fails the test, because it would pass off a damaged
    // file as a shorter whole one.
    int16_t result = Open(&cb, m_dir.Make("cut.kdr", cut).c_str(), 'S', 1, nullptr);
    int16_t walked = CINDEX_OK;
    if (result == CINDEX_OK) {
        while ((walked = Next(&cb, 1, nullptr, 0)) == CINDEX_OK) {
        }
        Close(&cb);
    }
    EXPECT_TRUE(result == CINDEX_NOT_KEYED_FILE || walked == CINDEX_NOT_KEYED_FILE) << result << " " << walked;

    // Pages overwritten in the middle.
    Bytes smashed = whole;
    // The first 4096 bytes stay as they were, so SQLite's 100-byte file header is intact and the
    // damage lies further in.
    for (size_t i = 4096; i < 12288 && i < smashed.size(); ++i)
        smashed[i] = uint8_t(i * 13);
    result = Open(&cb, m_dir.Make("smashed.kdr", smashed).c_str(), 'S', 1, nullptr);
    walked = CINDEX_OK;
    if (result == CINDEX_OK) {
        while ((walked = Next(&cb, 1, nullptr, 0)) == CINDEX_OK) {
        }
        Close(&cb);
    }
    EXPECT_TRUE(result == CINDEX_NOT_KEYED_FILE || walked == CINDEX_NOT_KEYED_FILE) << result << " " << walked;
}

TEST_F(KeyedFile, OtherSqliteDatabasesAndPlantedRowsAreRefused)
{
    if (FindTool("sqlite3").empty())
        GTEST_SKIP() << "sqlite3 is not installed";
    const std::string out = Name("out.txt");
    const std::string foreign = Name("foreign.kdr");
    // A valid database, but without the tables of a keyed file.
    ASSERT_EQ(RunTool({"sqlite3", foreign, "CREATE TABLE t(a); INSERT INTO t VALUES(1)"}, "", out), 0);
    ControlBlock cb;
    EXPECT_EQ(Open(&cb, foreign.c_str(), 'S', 1, nullptr), CINDEX_NOT_KEYED_FILE);

    // Our file with one more table is not ours any more.
    Make();
    ASSERT_EQ(Close(&m_a), CINDEX_OK);
    const std::string extra = Name("extra.kdr");
    // Works on a copy, because the file itself is needed unaltered for the planted rows below.
    m_dir.Make("extra.kdr", m_dir.Contents(Name()));
    ASSERT_EQ(RunTool({"sqlite3", extra, "CREATE TABLE more(a)"}, "", out), 0);
    EXPECT_EQ(Open(&cb, extra.c_str(), 'S', 1, nullptr), CINDEX_NOT_KEYED_FILE);

    // A record whose key is not of its index's form, and one with an id out of range.
    ASSERT_EQ(RunTool({"sqlite3", Name(),
                       "INSERT INTO records VALUES(1, X'41', X'4100', 1, X''); "
                       "INSERT INTO records VALUES(1, X'42', X'42', 5000000000, X'')"},
                      "", out),
              0);
    // The tables are still as expected, so the opening succeeds. A bad row is noticed only when a
    // find reaches it: the first has a zero byte inside a text key, and the second has the id
    // 5000000000, above the 32-bit limit of 4294967295.
    ASSERT_EQ(Open(&cb, Name().c_str(), 'S', 1, nullptr), CINDEX_OK);
    Bytes a = Text("A"), b = Text("B");
    EXPECT_EQ(Find(&cb, 1, a.data(), 0, nullptr, 0), CINDEX_NOT_KEYED_FILE);
    EXPECT_EQ(Find(&cb, 1, b.data(), 0, nullptr, 0), CINDEX_NOT_KEYED_FILE);
    Close(&cb);
}

}  // namespace
