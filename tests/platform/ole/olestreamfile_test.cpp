// COleStreamFile: a framework file over a stream, failures as file exceptions.
#include <gtest/gtest.h>

#include "platform/ole/olestreamfile.h"
#include "tests/platform/ole/ole_test_support.h"

namespace {

// The cause of the CFileException that f throws; -1 when it throws none.
template <class F>
int CauseOf(F&& f)
{
    try {
        f();
    } catch (CFileException* e) {
        // The exception comes as a pointer that the catcher gives up with Delete(), so the cause
        // is read before that.
        int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}

class OleStreamFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(StgCreateDocfile(m_dir.File("p.orv").c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0,
                                   m_root.Out()),
                  S_OK);
    }
    // Declared before the root and therefore destroyed after it: the storage is released while its
    // directory still exists.
    OleTempDir m_dir;
    Ref<IStorage> m_root;
};

TEST_F(OleStreamFileTest, ActsAsAFileOnTheStream)
{
    COleStreamFile file;
    CFileException error;
    // A failed open reports through the error object and a false result, without throwing, and
    // leaves the file without a stream.
    EXPECT_FALSE(file.OpenStream(m_root.get(), "ORV Document", CFile::modeReadWrite | CFile::shareExclusive, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(file.m_lpStream, nullptr);
    ASSERT_TRUE(file.CreateStream(m_root.get(), "ORV Document"));
    file.Write("0123456789", 10);
    EXPECT_EQ(file.GetLength(), 10u);
    // Four back from the end of ten bytes is position 6. The read asks for eight bytes and gets
    // the remaining four, and a short read is no error.
    EXPECT_EQ(file.Seek(-4, CFile::end), 6);
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 8), 4u);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    // The read left the position at 10; after the cut to three bytes it is expected at 3, the new
    // end.
    file.SetLength(3);
    EXPECT_EQ(file.GetPosition(), 3u);
    EXPECT_EQ(file.GetLength(), 3u);
    EXPECT_EQ(CauseOf([&] { file.Seek(-1, CFile::begin); }), CFileException::badSeek);
    // A stream locks nothing: the generic cause, which storage files count as success.
    EXPECT_EQ(CauseOf([&] { file.LockRange(0, 1); }), CFileException::generic);
    EXPECT_EQ(CauseOf([&] { file.UnlockRange(0, 1); }), CFileException::generic);
    // The element is open once: a second stream file cannot have it meanwhile.
    COleStreamFile other;
    EXPECT_FALSE(other.OpenStream(m_root.get(), "ORV Document", CFile::modeRead | CFile::shareExclusive, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    // Closing frees the element for the second file, and later use of this one throws instead of
    // reaching a stream.
    file.Close();
    EXPECT_EQ(file.m_lpStream, nullptr);
    EXPECT_EQ(CauseOf([&] { file.Read(buffer, 1); }), CFileException::generic);

    // The object whose open failed before can be used again. It sees the three bytes left by
    // SetLength.
    ASSERT_TRUE(other.OpenStream(m_root.get(), "ORV Document", CFile::modeRead | CFile::shareExclusive, &error));
    EXPECT_EQ(other.Read(buffer, 8), 3u);
    EXPECT_EQ(std::string(buffer, 3), "012");
    EXPECT_EQ(CauseOf([&] { other.Write("x", 1); }), CFileException::accessDenied);
}

TEST_F(OleStreamFileTest, ClosingTheRootFirstLeavesTheFileReverted)
{
    COleStreamFile file;
    ASSERT_TRUE(file.CreateStream(m_root.get(), "Contents"));
    // Drops the root while the file still holds its stream. The write must then throw, and Close
    // must still go through without an exception.
    m_root.Reset();
    EXPECT_EQ(CauseOf([&] { file.Write("x", 1); }), CFileException::generic);
    file.Close();
}

}  // namespace
