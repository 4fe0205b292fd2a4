// The shape gallery's definition file and its compiled copy: each operator's outline, the
// scaling into the unit square, the files that each break one rule, the compiled file's bytes,
// the rule that picks between the two files, damaged compiled files and one that cannot be
// written whole, and the program's own "ORVSHAPE.DAT".
#include "controls/definitions/galleryshapefile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/controls/definitions/definition_support.h"
#include "tests/storage/support/file_size_limit.h"

namespace fs = std::filesystem;

namespace {

constexpr DWORD F(double v) { return static_cast<DWORD>(static_cast<LONG>(v * 65536)); }

std::vector<DWORD> Words(const CPathObject& path)
{
    return std::vector<DWORD>(path.GetWords(), path.GetWords() + path.GetWordCount());
}

std::vector<uint8_t> Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// The file's modification time moved by `seconds` from now.
void SetAge(const std::string& path, int seconds)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
}

class GalleryShapeFile : public ::testing::Test {
protected:
    std::string Definitions(const std::string& text) { return deftest::Write(dir, "ORVSHAPE.DAT", text); }
    std::string Compiled() const { return dir.File("ORVSHAPE.BIN"); }
    BOOL Compile(const std::string& text) { return list.CompileShapeFile(Definitions(text).c_str(), Compiled().c_str()); }
    std::vector<std::string> Names(const CGalleryShapeList& shapes) const
    {
        std::vector<std::string> names;
        for (int i = 0; i < shapes.GetSize(); ++i)
            names.push_back(shapes.GetShape(i)->m_name.str());
        return names;
    }

    CTestDirectory dir;
    CGalleryShapeList list;
};

// ---- the operators ---------------------------------------------------------------------------

struct OperatorCase {
    const char* name;
    std::string outline;  // in a box from (0, 0) to (1, 1), y up: the scaling changes nothing but y
    std::vector<DWORD> words;
};

std::ostream& operator<<(std::ostream& out, const OperatorCase& c) { return out << c.name; }

class Operators : public GalleryShapeFile, public ::testing::WithParamInterface<OperatorCase> {};

TEST_P(Operators, AddTheirRecords)
{
    ASSERT_TRUE(Compile("\"s\" { " + GetParam().outline + " }"));
    ASSERT_EQ(list.GetSize(), 1);
    EXPECT_EQ(Words(list.GetShape(0)->m_path), GetParam().words);
}

// y in the outline is 1 - y of the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, Operators,
    ::testing::Values(
        OperatorCase{"MoveAndLine", "0 0 M 1 1 L", {PATH_MOVE, 0, F(1), PATH_LINE, F(1), 0, PATH_END}},
        // The curves come back inside the box the line spans, which the bounds then are.
        OperatorCase{"Quadratic", "0 0 M 1 1 L 0.5 0 0 1 S",
                     {PATH_MOVE, 0, F(1), PATH_LINE, F(1), 0, PATH_QUAD, F(0.5), F(1), 0, 0, PATH_END}},
        OperatorCase{"Cubic", "0 0 M 1 1 L 0 1 1 0 0 0 C",
                     {PATH_MOVE, 0, F(1), PATH_LINE, F(1), 0, PATH_CUBIC, 0, 0, F(1), F(1), 0, F(1), PATH_END}},
        OperatorCase{"CubicFromTheCurrentPoint", "0 0 M 1 1 L 1 0 0 0 V",
                     {PATH_MOVE, 0, F(1), PATH_LINE, F(1), 0, PATH_CUBIC, F(1), 0, F(1), F(1), 0, F(1), PATH_END}},
        OperatorCase{"CubicToItsEnd", "0 0 M 1 1 L 0 1 0 0 Y",
                     {PATH_MOVE, 0, F(1), PATH_LINE, F(1), 0, PATH_CUBIC, 0, 0, 0, F(1), 0, F(1), PATH_END}},
        OperatorCase{"Close", "0 0 M 1 0 L 1 1 L h",
                     {PATH_MOVE, 0, F(1), PATH_LINE, F(1), F(1), PATH_LINE, F(1), 0, PATH_CLOSE, PATH_END}},
        OperatorCase{"TwoOutlines", "0 0 M 1 0 L H 0 1 m 1 1 l H",
                     {PATH_MOVE, 0, F(1), PATH_LINE, F(1), F(1), PATH_CLOSE, PATH_MOVE, 0, 0, PATH_LINE, F(1), 0,
                      PATH_CLOSE, PATH_END}},
        // Numbers left on the stack stay there and are not reported.
        OperatorCase{"LeftoversStay", "7 0 0 M 1 1 L", {PATH_MOVE, 0, F(1), PATH_LINE, F(1), 0, PATH_END}},
        // 1L is the number 1: the L goes with it, so there is one line, not two.
        OperatorCase{"NumberTakesTheLetterAfterIt", "0 0 M 1 1L 1 1 L",
                     {PATH_MOVE, 0, F(1), PATH_LINE, F(1), 0, PATH_END}}),
    [](const ::testing::TestParamInfo<OperatorCase>& info) { return std::string(info.param.name); });

TEST_F(GalleryShapeFile, OutlinesAreScaledIntoTheUnitSquareKeepingTheirBounds)
{
    // A box from (10, 10) to (30, 20), y up; a quadratic bulging past it counts with its curve.
    ASSERT_TRUE(Compile("// a box\r\n\"Box\" { 10 10 M 30 10 L 30 20 L 10 20 L H }\r\n"
                        "\"Bulge\" { 0 0 M 5 10 10 0 S H }\r\n"));
    ASSERT_EQ(list.GetSize(), 2);
    const CGalleryShape* box = list.GetShape(0);
    EXPECT_EQ(box->m_kind, GALLERY_PATH);
    EXPECT_EQ(box->m_bounds.left, static_cast<LONG>(F(10)));
    EXPECT_EQ(box->m_bounds.top, -static_cast<LONG>(F(20)));
    EXPECT_EQ(box->m_bounds.right - box->m_bounds.left, static_cast<LONG>(F(20)));
    EXPECT_EQ(box->m_bounds.bottom - box->m_bounds.top, static_cast<LONG>(F(10)));
    RECT unit{};
    box->m_path.GetBounds(unit);
    EXPECT_EQ(unit.left, 0);
    EXPECT_EQ(unit.top, 0);
    // 1.0 / width is a 16.16 value, so the far side lands within a few units of 1.0.
    EXPECT_NEAR(unit.right, FIXED_ONE, 20);
    EXPECT_NEAR(unit.bottom, FIXED_ONE, 20);
    const CGalleryShape* bulge = list.GetShape(1);
    EXPECT_NEAR(bulge->m_bounds.top, -static_cast<LONG>(F(5)), 0x200) << "the curve's top, not its control point";
}

TEST_F(GalleryShapeFile, OutlinesWithoutWidthOrHeightAreDropped)
{
    ASSERT_TRUE(Compile("\"Flat\" { 0 5 M 10 5 L }\n\"Empty\" {}\n\"Thin\" { 0 0 M 0 10 L }\n"
                        "\"\" { 0 0 M 1 0 L 1 1 L H }\n"));
    EXPECT_EQ(Names(list), std::vector<std::string>{""}) << "only the shape with an area, whose name is empty";
    CGalleryShapeList compiled;
    ASSERT_EQ(compiled.ReadBinaryShapes(Compiled().c_str()), 0);
    EXPECT_EQ(Names(compiled), std::vector<std::string>{""});
}

// ---- broken definitions ----------------------------------------------------------------------

const std::string kGood = "\"Good\" { 0 0 M 1 0 L 1 1 L H }\n";

struct BrokenCase {
    const char* name;
    std::string text;  // after kGood
    int code;
};

std::ostream& operator<<(std::ostream& out, const BrokenCase& c) { return out << c.name; }

class BrokenShapeFile : public GalleryShapeFile, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenShapeFile, FailsKeepingTheShapesBeforeAndTheCompiledFile)
{
    const BrokenCase& c = GetParam();
    // An older compiled copy, which must not be replaced.
    ASSERT_TRUE(Compile(kGood));
    const std::vector<uint8_t> before = Bytes(Compiled());
    SetAge(Compiled(), -100);
    EXPECT_FALSE(Compile(kGood + c.text + "\n" + kGood));
    EXPECT_EQ(Names(list), std::vector<std::string>{"Good"});
    EXPECT_EQ(Bytes(Compiled()), before);
    CGalleryShapeList other;
    EXPECT_EQ((deftest::ParseError<CShapeFileParser>(dir.File("ORVSHAPE.DAT"), &other)), c.code);
}

const std::string k128(128, 'n');

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenShapeFile,
    ::testing::Values(
        BrokenCase{"UnknownOperator", "\"b\" { 0 0 M 1 1 Q }", PARSE_UNEXPECTED_WORD},
        BrokenCase{"UnknownPunctuation", "\"b\" { 0 0 M ; }", PARSE_UNKNOWN_TEXT},
        BrokenCase{"GroupNotOpened", "\"b\" 0 0 M }", PARSE_UNEXPECTED},
        BrokenCase{"GroupNotClosed", "\"b\" { 0 0 M 1 1 L", PARSE_UNEXPECTED},
        BrokenCase{"GroupInAGroup", "\"b\" { 0 0 M { 1 1 L } }", PARSE_UNEXPECTED},
        BrokenCase{"CloseOutsideAShape", "}", PARSE_EXPECTED_END},
        BrokenCase{"TooFewNumbers", "\"b\" { 0 M }", SHAPE_STACK_EMPTY},
        BrokenCase{"NoNumbers", "\"b\" { 0 0 M 1 C }", SHAPE_STACK_EMPTY},
        BrokenCase{"NumberOutOfRange", "\"b\" { 0 0 M 99999 1 L }", PARSE_NUMBER_RANGE},
        BrokenCase{"NameTooLong", "\"" + k128 + "\" { 0 0 M 1 0 L 1 1 L H }", PARSE_TEXT_TOO_LONG},
        BrokenCase{"NameWithoutQuotes", "name { 0 0 M 1 0 L 1 1 L H }", PARSE_UNEXPECTED_WORD}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

TEST_F(GalleryShapeFile, MissingFilesLoadNothing)
{
    EXPECT_FALSE(list.CompileShapeFile(dir.File("NONE.DAT").c_str(), Compiled().c_str()));
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_FALSE(fs::exists(Compiled()));
    EXPECT_NE(list.ReadBinaryShapes(Compiled().c_str()), 0);
}

// ---- the compiled copy -----------------------------------------------------------------------

TEST_F(GalleryShapeFile, CompiledFileHoldsTheStoredForm)
{
    ASSERT_TRUE(Compile("\"\" { 0 0 M 2 0 L 2 1 L H }"));
    const std::vector<uint8_t> b = Bytes(Compiled());
    const std::vector<uint8_t> head = {
        4, 0, 1, 0, 1, 0,                // header block: version 1, one shape
        18, 0, 3, 0,                     // entry block, kind 3
        0, 0, 0, 0, 0, 0, 0xFF, 0xFF,    // bounds left 0, top -1.0
        0, 0, 2, 0, 0, 0, 0, 0,          // right 2.0, bottom 0
        1, 0, 0,                         // the empty name: length 1, its zero
        16, 0, 4, 0, 0, 0,               // the path's array block: 32-bit elements
    };
    ASSERT_GE(b.size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + head.size()), head);
    CGalleryShapeList compiled;
    ASSERT_EQ(compiled.ReadBinaryShapes(Compiled().c_str()), 0);
    ASSERT_EQ(compiled.GetSize(), 1);
    EXPECT_EQ(Words(compiled.GetShape(0)->m_path), Words(list.GetShape(0)->m_path));
    const RECT& r = compiled.GetShape(0)->m_bounds;
    EXPECT_EQ(r.right, 0x20000);
    EXPECT_EQ(r.top, -0x10000);
}

TEST_F(GalleryShapeFile, CompiledFileIsUsedUnlessOlderThanTheDefinitions)
{
    ASSERT_TRUE(Compile("\"First\" { 0 0 M 1 0 L 1 1 L H }"));
    ASSERT_TRUE(fs::exists(Compiled()));
    const std::string definitions = dir.File("ORVSHAPE.DAT");
    struct Case {
        const char* name;
        int definitionAge, compiledAge;  // seconds from now
        const char* loaded;
    } cases[] = {
        {"compiled newer", -20, -10, "First"},
        {"same time", -10, -10, "First"},
        {"compiled older", -10, -20, "Second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(list.CompileShapeFile(definitions.c_str(), Compiled().c_str()));  // "First" compiled again
        deftest::Write(dir, "ORVSHAPE.DAT", "\"Second\" { 0 0 M 1 0 L 1 1 L H }");
        fs::last_write_time(definitions, fs::last_write_time(Compiled()));
        SetAge(definitions, c.definitionAge);
        // The same instant for both when the ages are equal.
        if (c.definitionAge == c.compiledAge)
            fs::last_write_time(Compiled(), fs::last_write_time(definitions));
        else
            SetAge(Compiled(), c.compiledAge);
        ASSERT_TRUE(list.CompileShapeFile(definitions.c_str(), Compiled().c_str()));
        EXPECT_EQ(Names(list), std::vector<std::string>{c.loaded});
        // The next case starts from "First" again, compiled.
        deftest::Write(dir, "ORVSHAPE.DAT", "\"First\" { 0 0 M 1 0 L 1 1 L H }");
        SetAge(Compiled(), -100);
    }
    // Without the definitions the compiled file is read.
    ASSERT_TRUE(list.CompileShapeFile(definitions.c_str(), Compiled().c_str()));
    fs::remove(definitions);
    ASSERT_TRUE(list.CompileShapeFile(definitions.c_str(), Compiled().c_str()));
    EXPECT_EQ(Names(list), std::vector<std::string>{"First"});
}

TEST_F(GalleryShapeFile, SecondCompileWritesTheSameBytes)
{
    const std::string text = "\"A\" { 0 0 M 4 0 L 2 3 L H }\n\"B\" { 0 0 M 1 2 3 4 5 0 C H 1 1 M 2 2 L 2 1 L H }\n";
    ASSERT_TRUE(Compile(text));
    const std::vector<uint8_t> first = Bytes(Compiled());
    SetAge(Compiled(), -100);
    ASSERT_TRUE(Compile(text));
    EXPECT_EQ(Bytes(Compiled()), first);
    // And read back from it, the same shapes.
    CGalleryShapeList compiled;
    ASSERT_EQ(compiled.ReadBinaryShapes(Compiled().c_str()), 0);
    ASSERT_EQ(compiled.GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(compiled.GetShape(i)->m_name, list.GetShape(i)->m_name);
        EXPECT_EQ(Words(compiled.GetShape(i)->m_path), Words(list.GetShape(i)->m_path));
        EXPECT_EQ(std::memcmp(&compiled.GetShape(i)->m_bounds, &list.GetShape(i)->m_bounds, sizeof(RECT)), 0);
    }
}

struct DamageCase {
    const char* name;
    void (*damage)(std::vector<uint8_t>& bytes);
    ERRORCODE error;
};

std::ostream& operator<<(std::ostream& out, const DamageCase& c) { return out << c.name; }

class DamagedCompiledFile : public GalleryShapeFile, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedCompiledFile, IsIgnoredAndWrittenAgain)
{
    const std::string text = "\"A\" { 0 0 M 4 0 L 2 3 L H }\n\"B\" { 0 0 M 3 0 L 3 3 L 0 3 L H }\n";
    ASSERT_TRUE(Compile(text));
    const std::vector<uint8_t> good = Bytes(Compiled());
    std::vector<uint8_t> bytes = good;
    GetParam().damage(bytes);
    WriteBytes(Compiled(), bytes);
    SetAge(Compiled(), 100);  // newer than the definitions: it is read first
    CGalleryShapeList direct;
    EXPECT_EQ(direct.ReadBinaryShapes(Compiled().c_str()), GetParam().error);
    EXPECT_EQ(direct.GetSize(), 0) << "nothing of a damaged file is kept";
    ASSERT_TRUE(list.CompileShapeFile(dir.File("ORVSHAPE.DAT").c_str(), Compiled().c_str()));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Bytes(Compiled()), good);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedCompiledFile,
    ::testing::Values(
        DamageCase{"Empty", [](std::vector<uint8_t>& b) { b.clear(); }, ERRORCODE_ShortRead},
        DamageCase{"CutInTheHeader", [](std::vector<uint8_t>& b) { b.resize(3); }, ERRORCODE_ShortRead},
        DamageCase{"CutInTheLastShape", [](std::vector<uint8_t>& b) { b.resize(b.size() - 5); }, ERRORCODE_ShortRead},
        DamageCase{"AnotherVersion", [](std::vector<uint8_t>& b) { b[2] = 2; }, kCompiledShapeWrongVersion},
        DamageCase{"MoreShapesThanItHolds", [](std::vector<uint8_t>& b) { b[4] = 3; }, ERRORCODE_ShortRead},
        DamageCase{"HugeCount", [](std::vector<uint8_t>& b) { b[4] = 0xFF, b[5] = 0x7F; }, ERRORCODE_ShortRead},
        // The top byte of the first shape's right bound, after the header (6 bytes) and the
        // entry's length, kind, left and top (12).
        DamageCase{"ReversedBounds", [](std::vector<uint8_t>& b) { b[6 + 12 + 3] = 0x80; }, ERRORCODE_OutOfRange},
        DamageCase{"PathOfTooManyWords",
                   [](std::vector<uint8_t>& b) {
                       // The first path's count (after its block length and element size).
                       const size_t at = 6 + 20 + 4 + 2 + 4;
                       b[at] = 0xFF, b[at + 1] = 0xFF, b[at + 2] = 0, b[at + 3] = 0;
                   },
                   ERRORCODE_OutOfRange}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_F(GalleryShapeFile, CompiledFileThatCannotBeWrittenIsRemovedAndTheShapesStillLoad)
{
    // A folder that does not exist: nothing is written, the shapes come from the text.
    const std::string text = "\"A\" { 0 0 M 4 0 L 2 3 L H }\n";
    const std::string nowhere = dir.File("missing/ORVSHAPE.BIN");
    EXPECT_TRUE(list.CompileShapeFile(Definitions(text).c_str(), nowhere.c_str()));
    EXPECT_EQ(list.GetSize(), 1);
    // A disk that fills while the file is written: the part written goes again.
    std::string many;
    for (int i = 0; i < 200; ++i)
        many += "\"Shape " + std::to_string(i) + "\" { 0 0 M 4 0 L 2 3 L 1 3 4 5 6 7 C H }\n";
    Definitions(many);
    const int result = InChildWithFileSizeLimit(
        4096,
        [](const std::string& folder) {
            CGalleryShapeList shapes;
            const BOOL loaded = shapes.CompileShapeFile((folder + "/ORVSHAPE.DAT").c_str(),
                                                        (folder + "/ORVSHAPE.BIN").c_str());
            return loaded && shapes.GetSize() == 200 ? 0 : 1;
        },
        dir.Path());
    EXPECT_EQ(result, 0) << "the list loaded from the text";
    EXPECT_FALSE(fs::exists(Compiled())) << "no partial compiled file is left";
    const auto left = std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator());
    EXPECT_EQ(left, 1) << "only the definitions: no helper of the failed write either";
}

TEST_F(GalleryShapeFile, DefinitionsCutShortFail)
{
    struct Case {
        const char* name;
        std::string text;
        int code;
    } cases[] = {
        {"in a name", "\"Goo", PARSE_OPEN_STRING},
        {"in an outline", "\"b\" { 0 0 M 1 ", PARSE_UNEXPECTED},
        {"before the brace", "\"b\" ", PARSE_UNEXPECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Compile(kGood + c.text));
        EXPECT_EQ(Names(list), std::vector<std::string>{"Good"});
        CGalleryShapeList other;
        EXPECT_EQ((deftest::ParseError<CShapeFileParser>(dir.File("ORVSHAPE.DAT"), &other)), c.code);
    }
}

// ---- the program's shapes --------------------------------------------------------------------

TEST(ProgramGalleryShapes, ShippedFileCompilesWhole)
{
    CTestDirectory dir;
    CGalleryShapeList list;
    const std::string definitions = ORV_SOURCE_DIR "/resources/definitions/ORVSHAPE.DAT";
    ASSERT_TRUE(list.CompileShapeFile(definitions.c_str(), dir.File("ORVSHAPE.BIN").c_str()));
    CGalleryShapeList other;
    EXPECT_EQ((deftest::ParseError<CShapeFileParser>(definitions, &other)), 0);
    EXPECT_GE(list.GetSize(), 36) << "enough to fill the gallery's grid";
    // Every shape of the file is kept: one for each line that starts a name.
    std::ifstream text(definitions);
    int named = 0;
    for (std::string line; std::getline(text, line);)
        named += !line.empty() && line[0] == '"';
    EXPECT_EQ(list.GetSize(), named);
    EXPECT_EQ(other.GetSize(), named);
    std::set<std::string> names;
    for (int i = 0; i < list.GetSize(); ++i) {
        const CGalleryShape* shape = list.GetShape(i);
        SCOPED_TRACE(shape->m_name.str());
        EXPECT_FALSE(shape->m_name.IsEmpty());
        EXPECT_TRUE(names.insert(shape->m_name.str()).second) << "names are unique";
        RECT unit{};
        shape->m_path.GetFlattenedBounds(unit);
        // The scaling rounds down: a corner may land a unit or two outside the square.
        EXPECT_GE(unit.left, -2);
        EXPECT_GE(unit.top, -2);
        EXPECT_LE(unit.right, FIXED_ONE + 64);
        EXPECT_LE(unit.bottom, FIXED_ONE + 64);
        EXPECT_TRUE(shape->m_path.IsClosed());
    }
}

}  // namespace
