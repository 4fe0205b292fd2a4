/*
 * Checks CIndexKeyDescriptor, which describes a keyed file's keys in 6-byte entries, and
 * CCIndexFile, which wraps the engine that stores records under those keys. The fixture's Made
 * writes a small file with two text keys, and the tests reopen it to search, step, write and read
 * back the current record. A find or a step sets the current record, and the GetCurrent and
 * CopyCurrentKey calls read from it, so they must follow a successful positioning. Expected
 * outcomes come back as result codes, while other engine errors arrive as CCIndexFileException.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "content/cindexfile.h"
#include "platform/kernel/module.h"
#include "tests/support/test_directory.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Key numbers count from 1, so entry n starts at byte 6 * (n - 1); key 7 is bytes 36 to 41.
Bytes Entry(const CIndexKeyDescriptor& d, int keyNumber)
{
    const uint8_t* e = d.GetBytes() + 6 * (keyNumber - 1);
    return Bytes(e, e + 6);
}

TEST(IndexKeyDescriptor, MapsTheProgramsKeyTypesAndRefusesKeysOutsideOneToFifteen)
{
    CIndexKeyDescriptor d;
    EXPECT_EQ(Entry(d, 1), (Bytes{1, 1, 0, 0, 0, 0})) << "a new descriptor has key 1 text";
    // An unused entry is six zero bytes, its key number included.
    for (int n = 2; n <= 16; ++n)
        EXPECT_EQ(Entry(d, n), Bytes(6, 0)) << n;

    struct Case {
        int16_t programType;
        uint8_t engineCode;
    };
    // Type 1 maps to code 0, and -1 gets the same 0x4E as type 4.
    for (const Case c : {Case{0, 1}, Case{1, 0}, Case{2, 5}, Case{3, 0x10}, Case{4, 0x4E}, Case{-1, 0x4E}}) {
        // Key 7 is set again in each round, so this also shows that a later SetKey replaces the
        // earlier code.
        EXPECT_EQ(d.SetKey(7, c.programType), 0);
        EXPECT_EQ(Entry(d, 7), (Bytes{7, c.engineCode, 0, 0, 0, 0})) << "program type " << c.programType;
    }
    // A refused SetKey must leave the whole descriptor unchanged. Entry 16 exists in the bytes but
    // can't be set, which makes 15 the highest usable key.
    const Bytes before(d.GetBytes(), d.GetBytes() + CIndexKeyDescriptor::Size);
    EXPECT_EQ(d.SetKey(16, 0), -2);
    EXPECT_EQ(d.SetKey(0, 0), -2);
    EXPECT_EQ(Bytes(d.GetBytes(), d.GetBytes() + CIndexKeyDescriptor::Size), before);

    const CIndexKeyDescriptor keywords = CIndexKeyDescriptor::Keywords();
    EXPECT_EQ(Entry(keywords, 1), (Bytes{1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(Entry(keywords, 2), (Bytes{2, 5, 0, 0, 0, 0}));
    EXPECT_EQ(Entry(keywords, 3), Bytes(6, 0));
    const CIndexKeyDescriptor free = CIndexKeyDescriptor::FreeSpace();
    // Keys 1 to 14 are numeric with code 5 and key 15 is a byte string with code 0x10;
    // KeysOfEveryFormReadBackFromTheCurrentRecord uses one of each.
    for (int n = 1; n <= 14; ++n)
        EXPECT_EQ(Entry(free, n), (Bytes{uint8_t(n), 5, 0, 0, 0, 0})) << n;
    EXPECT_EQ(Entry(free, 15), (Bytes{15, 0x10, 0, 0, 0, 0}));
    EXPECT_EQ(Entry(free, 16), Bytes(6, 0));
}

class CIndexFileTest : public ::testing::Test {
protected:
    // Leaves a closed file with "alpha" (id 11, three data bytes) and "beta" (id 12, no data)
    // under key 1. It returns a value, so it can use EXPECT_EQ but not gtest's ASSERT macros,
    // which need a void function.
    std::string Made(const std::string& name = "file.cdr")
    {
        const std::string path = m_dir.File(name);
        CCIndexFile file;
        EXPECT_EQ(file.Open(path.c_str(), nullptr, CCIndexFile::CreateFlag), 0);
        const uint8_t data[3] = {1, 2, 3};
        EXPECT_EQ(file.AddString("alpha", data, 3, 11, 1, FALSE), 0);
        EXPECT_EQ(file.AddString("beta", nullptr, 0, 12, 1, FALSE), 0);
        return path;
    }

    CTestDirectory m_dir{"orv-cindexfile"};
};

TEST_F(CIndexFileTest, OpenTwiceKeepsTheFirstOpeningAndCloseAlwaysReleases)
{
    const std::string path = Made();
    CCIndexFile never;
    EXPECT_EQ(never.Close(), 0);

    CCIndexFile file;
    ASSERT_EQ(file.Open(path.c_str(), nullptr, 0), 0);
    EXPECT_NE(GetModuleHandle("CINDEXII"), HMODULE()) << "the engine is reached through its library";
    // The refusal comes before anything is done with the new name: GetName keeps the first path
    // and other.cdr is not created despite the create flag.
    EXPECT_EQ(file.Open(m_dir.File("other.cdr").c_str(), nullptr, CCIndexFile::CreateFlag), CCIndexFile::AlreadyOpen);
    EXPECT_EQ(file.GetName(), CString(path.c_str()));
    EXPECT_FALSE(std::ifstream(m_dir.File("other.cdr")).good());
    // The key was stored as "alpha", so key 1 ignores case, and the first opening still works
    // after the refused one.
    ASSERT_EQ(file.FindString("ALPHA", nullptr, 0, 0, 1), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Close(), 0);

    CCIndexFile missing;
    EXPECT_EQ(missing.Open(m_dir.File("missing.cdr").c_str(), nullptr, 0), -4);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.GetName(), CString(m_dir.File("missing.cdr").c_str())) << "kept for error reports";
}

TEST_F(CIndexFileTest, OperationsOnAClosedFileAnswerFourWithoutTheEngine)
{
    CCIndexFile file;
    uint8_t buffer[4];
    EXPECT_EQ(file.FindString("x", buffer, 4, 0, 1), CCIndexFile::NotOpen);
    EXPECT_EQ(file.FindLong(1, buffer, 4, 0, 1), CCIndexFile::NotOpen);
    EXPECT_EQ(file.Next(1, nullptr, 0), CCIndexFile::NotOpen);
    EXPECT_EQ(file.Previous(1, nullptr, 0), CCIndexFile::NotOpen);
    EXPECT_EQ(file.Last(1, nullptr, 0), CCIndexFile::NotOpen);
    EXPECT_EQ(file.ReadCurrentData(1, buffer, 4), CCIndexFile::NotOpen);
    EXPECT_EQ(file.WriteCurrentData(1, buffer, 4), CCIndexFile::NotOpen);
    EXPECT_EQ(file.AddLong(1, nullptr, 0, 1, 1, FALSE), CCIndexFile::NotOpen);
    EXPECT_EQ(file.DeleteCurrent(1), CCIndexFile::NotOpen);
    EXPECT_EQ(file.ReadUserHeader(buffer, 4), CCIndexFile::NotOpen);
    EXPECT_EQ(file.WriteUserHeader(buffer, 4), CCIndexFile::NotOpen);
    // Bad arguments win over the closed state: a null buffer with a length of 4, or a length of
    // -1, gives -2 and not NotOpen.
    EXPECT_EQ(file.ReadUserHeader(nullptr, 4), -2) << "the arguments are looked at first";
    EXPECT_EQ(file.WriteUserHeader(buffer, -1), -2);
}

TEST_F(CIndexFileTest, FindWithoutABufferUsesAScratchByteAndReadsTheCurrentRecord)
{
    const std::string path = Made();
    CCIndexFile file;
    ASSERT_EQ(file.Open(path.c_str(), nullptr, 0), 0);
    // A size without a buffer would be refused by the engine; the wrapper hands it a byte.
    ASSERT_EQ(file.FindString("alpha", nullptr, 100, 0, 1), 0);
    CString key;
    file.GetCurrentKey(key);
    EXPECT_EQ(key, CString("alpha"));
    EXPECT_EQ(file.GetCurrentId(), 11u);
    EXPECT_EQ(file.GetCurrentDataLength(), 3);
    uint8_t data[3] = {};
    ASSERT_EQ(file.ReadCurrentData(1, data, 3), 0);
    EXPECT_EQ(Bytes(data, data + 3), (Bytes{1, 2, 3}));
    // "alphabet" sorts after "alpha" and before "beta", so the search answers 2, not 0, and stops
    // on "beta". A caller that wants an exact match has to test for 0.
    EXPECT_EQ(file.FindString("alphabet", nullptr, 0, 0, 1), 2) << "the next greater key";
    file.GetCurrentKey(key);
    EXPECT_EQ(key, CString("beta"));
    // Stepping past the last key answers 3 and leaves "beta" current, which is why the next
    // Previous lands on "alpha".
    EXPECT_EQ(file.Next(1, nullptr, 100), 3);
    EXPECT_EQ(file.Previous(1, nullptr, 100), 0);
    file.GetCurrentKey(key);
    EXPECT_EQ(key, CString("alpha"));
}

TEST_F(CIndexFileTest, NormalResultsAreReturnedAndOthersThrowWithCodeAndName)
{
    const std::string path = Made();
    CCIndexFile writer;
    ASSERT_EQ(writer.Open(path.c_str(), nullptr, CCIndexFile::ExclusiveFlag | CCIndexFile::ReadWriteFlag), 0);
    EXPECT_EQ(writer.AddString("alpha", nullptr, 0, 1, 1, FALSE), -36) << "a key present already is a normal answer";
    // Key number 9 is not described in this file, and that too is a returned code, not an
    // exception.
    EXPECT_EQ(writer.FindString("a", nullptr, 0, 0, 9), -29);
    CCIndexFile second;
    EXPECT_EQ(second.Open(path.c_str(), nullptr, 0), -10) << "refused while open exclusively";
    // The exclusive opening must end first, or the two shared ones below would be refused with -10
    // as well.
    ASSERT_EQ(writer.Close(), 0);

    CCIndexFile reader, other;
    ASSERT_EQ(reader.Open(path.c_str(), nullptr, 0), 0);
    ASSERT_EQ(other.Open(path.c_str(), nullptr, 0), 0) << "two shared openings";
    // Exclusion works both ways: an exclusive opening is refused while shared ones exist.
    EXPECT_EQ(writer.Open(path.c_str(), nullptr, CCIndexFile::ExclusiveFlag | CCIndexFile::ReadWriteFlag), -10);
    try {
        reader.AddString("gamma", nullptr, 0, 1, 1, FALSE);
        // Reached only when AddString returns without throwing.
        ADD_FAILURE() << "a write to a file opened for reading must throw";
    } catch (CException* e) {
        // The class must be confirmed before the static_cast below, which checks nothing at run
        // time.
        ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(CCIndexFileException)));
        auto* c = static_cast<CCIndexFileException*>(e);
        EXPECT_FALSE(IsNormalCIndexResult(c->m_result));
        EXPECT_EQ(c->m_fileName, CString(path.c_str()));
        EXPECT_STREQ(e->GetRuntimeClass()->m_lpszClassName, "CCIndexFileException");
        e->Delete();
    }
}

TEST_F(CIndexFileTest, KeysOfEveryFormReadBackFromTheCurrentRecord)
{
    const std::string path = m_dir.File("free.frl");
    const CIndexKeyDescriptor descriptor = CIndexKeyDescriptor::FreeSpace();
    CCIndexFile file;
    ASSERT_EQ(file.Open(path.c_str(), &descriptor, CCIndexFile::CreateFlag), 0);
    ASSERT_EQ(file.AddLong(0x12345678, nullptr, 0, 9, 3, TRUE), 0);
    // A byte-string key starts with its own length: 3, then the three bytes 0xA, 0xB and 0xC.
    const uint8_t bytes[4] = {3, 0xA, 0xB, 0xC};
    ASSERT_EQ(file.Add(bytes, nullptr, 0, 7, 15, FALSE), 0);
    ASSERT_EQ(file.FindLong(0x12345678, nullptr, 0, 0, 3), 0);
    uint32_t value = 0;
    file.GetCurrentLongKey(value);
    EXPECT_EQ(value, 0x12345678u);
    ASSERT_EQ(file.Find(bytes, nullptr, 0, 0, 15), 0);
    uint8_t copy[8] = {};
    // A size of 0 sets no limit, so 1 + 3 = 4 bytes are copied and the fifth stays 0.
    file.CopyCurrentKey(copy, 0);
    EXPECT_EQ(Bytes(copy, copy + 5), (Bytes{3, 0xA, 0xB, 0xC, 0})) << "the length byte and that many bytes";
    // Cleared so that bytes from the first copy can't pass for a result of the limited one.
    std::memset(copy, 0, sizeof copy);
    // A limit of 2 counts the length byte: 3 and 0xA are copied, and the length byte still says 3.
    file.CopyCurrentKey(copy, 2);
    EXPECT_EQ(Bytes(copy, copy + 3), (Bytes{3, 0xA, 0}));
    ASSERT_EQ(file.Close(), 0);
    CCIndexFile wrong;
    const CIndexKeyDescriptor text;
    // A default descriptor has a single text key, which doesn't match the fifteen keys this file
    // was made with.
    EXPECT_EQ(wrong.Open(path.c_str(), &text, 0), -11) << "opened with another file's descriptor";
}

}  // namespace
