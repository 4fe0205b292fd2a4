/*
 * Checks buffered file access in text and binary mode. The fixture writes and reads raw bytes
 * beside the class under test, so that line-end translation is visible on disk. Files must be
 * closed before the raw read, which the tests do by scope or by separate statements.
 */
#include "platform/framework/stdiofile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/framework/temp_dir_fixture.h"

namespace {

class StdioFileTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because Path relies on the temporary directory.
        TempDirTest::SetUp();
        m_path = Path("text.txt");
    }

    // Binary mode keeps the bytes unchanged. The temporary stream closes at the end of the
    // statement, so the data is written before the next open.
    void WriteRaw(const std::string& bytes) const { std::ofstream(m_path, std::ios::binary) << bytes; }
    std::string ReadRaw() const
    {
        std::ifstream in(m_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_path;
};

TEST_F(StdioFileTest, TextModeWritesCrLfAndReadsLinesBack)
{
    {
        // The enclosing block destroys f, which flushes and closes it before the raw check.
        CStdioFile f(m_path.c_str(), CFile::modeCreate | CFile::modeWrite);
        f.WriteString("[Section]\n");
        f.WriteString("key=value\n\nlast");
    }
    EXPECT_EQ(ReadRaw(), "[Section]\r\nkey=value\r\n\r\nlast");

    CStdioFile f(m_path.c_str(), CFile::modeRead);
    std::vector<std::string> lines;
    CString line;
    // This overload removes the line end, so an empty line differs from the end of the file only
    // by the return value. A last line without a line end still counts.
    while (f.ReadString(line))
        lines.push_back(line.str());
    EXPECT_EQ(lines, (std::vector<std::string>{"[Section]", "key=value", "", "last"}));
}

TEST_F(StdioFileTest, ReadStringInPiecesKeepsTheLineEnd)
{
    WriteRaw("abcdefgh\r\nxy\r\n");
    CStdioFile f(m_path.c_str(), CFile::modeRead | CFile::shareDenyWrite);
    char buf[6];
    std::vector<std::string> pieces;
    // Six bytes hold five characters and the terminator, so "abcdefgh" splits after e. The line
    // end stays in the piece, already reduced to a single newline.
    while (f.ReadString(buf, sizeof buf))
        pieces.push_back(buf);
    EXPECT_EQ(pieces, (std::vector<std::string>{"abcde", "fgh\n", "xy\n"}));
    EXPECT_EQ(f.ReadString(buf, sizeof buf), nullptr);
}

TEST_F(StdioFileTest, TranslationEdges)
{
    struct Case {
        const char* what;
        std::string raw;
        UINT type;
        std::string read;
    };
    // A type of 0 means text mode. The Ctrl+Z literal is split because the hex escape would
    // otherwise take in the following c and d.
    const Case cases[] = {
        {"lone CR stays", std::string("a\rb\r\nc"), 0, "a\rb\nc"},
        {"Ctrl+Z ends text",
         std::string("ab\x1A"
                     "cd"),
         0, "ab"},
        {"CR at the very end", std::string("ab\r"), 0, "ab\r"},
        {"binary is untouched", std::string("a\r\nb\x1A"), CFile::typeBinary, "a\r\nb\x1A"},
    };
    for (const Case& c : cases) {
        WriteRaw(c.raw);
        CStdioFile f(m_path.c_str(), CFile::modeRead | c.type);
        char buf[32] = {};
        // The count is taken after translation: the six raw bytes of the first case give 5.
        UINT n = f.Read(buf, sizeof buf);
        EXPECT_EQ(std::string(buf, n), c.read) << c.what;
    }

    CStdioFile b(m_path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary);
    b.Write("x\ny", 3);
    // Three bytes, not four, since binary mode adds no carriage return.
    EXPECT_EQ(b.GetLength(), 3u);
    b.SeekToBegin();
    char buf[4] = {};
    EXPECT_EQ(b.Read(buf, 3), 3u);
    EXPECT_STREQ(buf, "x\ny");
    EXPECT_EQ(b.GetPosition(), 3u);
    b.Close();
    EXPECT_EQ(b.m_pStream, nullptr);
}

TEST_F(StdioFileTest, OpenFailureReportsTheCause)
{
    CStdioFile f;
    CFileException e;
    // Given an exception object, Open reports failure by its return value and fills in the cause
    // instead of throwing.
    EXPECT_FALSE(f.Open((m_dir + "/missing.txt").c_str(), CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
}

}  // namespace
