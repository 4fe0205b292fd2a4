// The warp shape file: every construct of its language read into shapes, the files that each
// break one rule with the error each gives and the shapes kept before it, and the program's
// own "ORV.WRP".
#include "controls/definitions/warpshapefile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "tests/controls/definitions/definition_support.h"

// Points in the global namespace, where gtest looks for them.
inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
// gtest prints both operands through this when a comparison fails. Dividing by 65536 turns
// fixed-point values back into the units of the file, so 0x8000 reads as 0.5.
inline std::ostream& operator<<(std::ostream& out, const POINT& p)
{
    return out << "(" << p.x / 65536.0 << ", " << p.y / 65536.0 << ")";
}

namespace {

constexpr LONG F(double v) { return static_cast<LONG>(v * 65536); }

POINT P(double x, double y) { return POINT{F(x), F(y)}; }

// gtest builds a new fixture for each test, so `list` starts empty. Some tests read several files
// into it, and their counts hold only if a read drops the shapes of the read before.
class WarpShapeFile : public ::testing::Test {
protected:
    std::string Write(const std::string& text) { return deftest::Write(dir, "ORV.WRP", text); }
    CTestDirectory dir;
    CWarpShapeList list;
};

// The direction words X, y and xy must give 0, 1 and 2. L, S and B sides take one, two and three
// points in the text; a side's start is not written, because it follows from the side before.
TEST_F(WarpShapeFile, EveryConstructIsRead)
{
    // The longest name accepted; the NameTooLong case below tries one letter more.
    const std::string name127(127, 'n');
    const std::string path = Write(
        "// every kind of side, in every letter case\r\n"
        "\"Square\" X ( L 1 0 ) ( L 1 1 ) ( L 0 1 ) ( L 0 0 ) ;\r\n"
        "\"Curves\" y (s 0.5 -0.25 1 0)(b 1 0.25 1 0.75 1 1)(L 0x10 1)(l -2 +1);// after\n"
        "\"" + name127 + "\" xy\n( L 1 0 ) // a comment between sides\n( L 1 1 ) ( L 0 1 ) ( L 0 0 ) ;\n");
    ASSERT_TRUE(list.ReadWarpShapes(path.c_str()));
    ASSERT_EQ(list.GetSize(), 3);

    // The unit square: each side starts where the one before ends, the first where the last ends.
    const CWarpShape* square = list.GetShape(0);
    EXPECT_EQ(square->m_name, "Square");
    EXPECT_EQ(square->m_envelope.m_direction, 0);
    const POINT starts[] = {P(0, 0), P(1, 0), P(1, 1), P(0, 1)};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(square->m_envelope.m_sides[i].m_kind, WARP_SIDE_LINE);
        EXPECT_EQ(square->m_envelope.m_sides[i].m_points[0], starts[i]);
        // The remainder closes the outline: side 3 must end at starts[(3 + 1) % 4] = starts[0],
        // the point (0, 0) that the last side in the text gives.
        EXPECT_EQ(square->m_envelope.m_sides[i].m_points[1], starts[(i + 1) % 4]);
    }
    // The text gives no source rectangle and no transform, so a shape just read must hold an
    // all-zero rectangle, with m_a at one and m_e at zero.
    const RECT empty{};
    EXPECT_EQ(std::memcmp(&square->m_sourceRect, &empty, sizeof empty), 0);
    EXPECT_EQ(square->m_transform.m_a, FIXED_ONE);
    EXPECT_EQ(square->m_transform.m_e, 0);

    const CWarpShape* curves = list.GetShape(1);
    EXPECT_EQ(curves->m_envelope.m_direction, 1);
    const CWarpSide* s = curves->m_envelope.m_sides;
    EXPECT_EQ(s[0].m_kind, WARP_SIDE_QUADRATIC);
    // This point comes from the fourth side, (l -2 +1), so side 0 can get its start only once the
    // last side has been read.
    EXPECT_EQ(s[0].m_points[0], P(-2, 1)) << "the last side's end";
    // Raw numbers pin the scale without the help of F: 0.5 × 65536 = 0x8000 and -0.25 × 65536 =
    // -0x4000.
    EXPECT_EQ(s[0].m_points[1], (POINT{0x8000, -0x4000}));
    EXPECT_EQ(s[0].m_points[2], P(1, 0));
    EXPECT_EQ(s[1].m_kind, WARP_SIDE_CUBIC);
    EXPECT_EQ(s[1].m_points[0], P(1, 0));
    EXPECT_EQ(s[1].m_points[1], P(1, 0.25));
    EXPECT_EQ(s[1].m_points[2], P(1, 0.75));
    EXPECT_EQ(s[1].m_points[3], P(1, 1));
    EXPECT_EQ(s[2].m_points[1], P(16, 1)) << "0x10 is 16";
    EXPECT_EQ(s[3].m_points[0], P(16, 1));
    EXPECT_EQ(s[3].m_points[1], P(-2, 1));

    EXPECT_EQ(list.GetShape(2)->m_name, name127);
    EXPECT_EQ(list.GetShape(2)->m_envelope.m_direction, 2);
}

// A text without shapes is a success, even when its last comment has no line end. A missing file
// leaves the list just as empty, so the return value alone tells the two apart.
TEST_F(WarpShapeFile, EmptyFilesAndCommentsReadAsNoShapes)
{
    for (const char* text : {"", "// nothing here", "// one\n// two\n   \n"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(list.ReadWarpShapes(Write(text).c_str()));
        EXPECT_EQ(list.GetSize(), 0);
    }
    EXPECT_FALSE(list.ReadWarpShapes(dir.File("MISSING.WRP").c_str()));
    EXPECT_EQ(list.GetSize(), 0);
}

// A shape that is right, for building broken files around.
const std::string kGood = "\"Good\" X ( L 1 0 ) ( L 1 1 ) ( L 0 1 ) ( L 0 0 ) ;\n";

struct BrokenCase {
    const char* name;
    std::string text;  // after kGood
    int code;
};

std::ostream& operator<<(std::ostream& out, const BrokenCase& c) { return out << c.name; }

class BrokenWarpFile : public WarpShapeFile, public ::testing::WithParamInterface<BrokenCase> {};

// A count of one proves two rules: the shape before the error is kept, and reading ends at the
// error, since the good shape behind it would make two.
TEST_P(BrokenWarpFile, FailsKeepingTheShapesBefore)
{
    const BrokenCase& c = GetParam();
    // A good shape after the broken one is never reached.
    const std::string path = Write(kGood + c.text + "\n" + kGood);
    EXPECT_FALSE(list.ReadWarpShapes(path.c_str()));
    ASSERT_EQ(list.GetSize(), 1);
    EXPECT_EQ(list.GetShape(0)->m_name, "Good");
    // ReadWarpShapes tells failure from success but not which rule was broken, so the file is
    // parsed again for its code, into a list of its own.
    CWarpShapeList other;
    EXPECT_EQ((deftest::ParseError<CWarpShapeParser>(path, &other)), c.code);
}

const std::string k128(128, 'n');

// In TooFewNumbers an S side gets two of its four numbers; in TooManyNumbers an L side gets three
// where it takes two. The 20000 of NumberOutOfRange would still fit a 32-bit fixed-point value
// (20000 × 65536 = 1,310,720,000), so the limit tested is the parser's own. The names become part
// of the gtest names and must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenWarpFile,
    ::testing::Values(
        BrokenCase{"UnknownKind", "\"b\" Z ( L 1 0 ) ( L 1 1 ) ( L 0 1 ) ( L 0 0 ) ;", PARSE_UNEXPECTED_WORD},
        BrokenCase{"MissingKind", "\"b\" ( L 1 0 ) ( L 1 1 ) ( L 0 1 ) ( L 0 0 ) ;", PARSE_UNEXPECTED},
        BrokenCase{"UnknownSideLetter", "\"b\" X ( Q 1 0 ) ( L 1 1 ) ( L 0 1 ) ( L 0 0 ) ;", PARSE_UNEXPECTED_WORD},
        BrokenCase{"UnknownPunctuation", "\"b\" X ( L 1 0 ) ! ( L 1 1 ) ( L 0 1 ) ( L 0 0 ) ;", PARSE_UNKNOWN_TEXT},
        BrokenCase{"UnclosedSide", "\"b\" X ( L 1 0 ( L 1 1 ) ( L 0 1 ) ( L 0 0 ) ;", PARSE_UNEXPECTED},
        BrokenCase{"ExtraClose", "\"b\" X ( L 1 0 ) ) ( L 1 1 ) ( L 0 1 ) ( L 0 0 ) ;", PARSE_UNEXPECTED},
        BrokenCase{"TooManyNumbers", "\"b\" X ( L 1 0 7 ) ( L 1 1 ) ( L 0 1 ) ( L 0 0 ) ;", WARP_TOO_MANY_NUMBERS},
        BrokenCase{"TooFewNumbers", "\"b\" X ( S 1 0 ) ( L 1 1 ) ( L 0 1 ) ( L 0 0 ) ;", WARP_TOO_FEW_NUMBERS},
        BrokenCase{"FifthSide", "\"b\" X ( L 1 0 ) ( L 1 1 ) ( L 0 1 ) ( L 0 0 ) ( L 0 0 ) ;", WARP_FIFTH_SIDE},
        BrokenCase{"ThreeSides", "\"b\" X ( L 1 0 ) ( L 1 1 ) ( L 0 0 ) ;", WARP_NOT_FOUR_SIDES},
        BrokenCase{"NameTooLong", "\"" + k128 + "\" X ( L 1 0 ) ( L 1 1 ) ( L 0 1 ) ( L 0 0 ) ;",
                   PARSE_TEXT_TOO_LONG},
        BrokenCase{"NumberOutOfRange", "\"b\" X ( L 20000 0 ) ( L 1 1 ) ( L 0 1 ) ( L 0 0 ) ;", PARSE_NUMBER_RANGE},
        BrokenCase{"SignWithoutDigits", "\"b\" X ( L - ) ( L 1 1 ) ( L 0 1 ) ( L 0 0 ) ;", PARSE_EXPECTED_END},
        BrokenCase{"WordForANumber", "\"b\" X ( L one 0 ) ( L 1 1 ) ( L 0 1 ) ( L 0 0 ) ;", PARSE_UNEXPECTED_WORD},
        BrokenCase{"SemicolonAlone", ";", PARSE_EXPECTED_END},
        BrokenCase{"NameWithoutQuote", "name X ( L 1 0 ) ( L 1 1 ) ( L 0 1 ) ( L 0 0 ) ;", PARSE_UNEXPECTED_WORD}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

TEST_F(WarpShapeFile, EndsInTheMiddleFail)
{
    // Files cut short: inside a name, a side, before the ';'. The shape being read is lost.
    struct Case {
        const char* name;
        std::string text;
        int code;
    } cases[] = {
        {"in the name", "\"Goo", PARSE_OPEN_STRING},
        {"in a side", "\"b\" X ( L 1 ", PARSE_UNEXPECTED},
        {"before the semicolon", "\"b\" X ( L 1 0 ) ( L 1 1 ) ( L 0 1 ) ( L 0 0 )", PARSE_UNEXPECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(kGood + c.text);
        EXPECT_FALSE(list.ReadWarpShapes(path.c_str()));
        // All three files go through the same list, so a read that added to the earlier shapes
        // would give 2 on the second pass.
        EXPECT_EQ(list.GetSize(), 1);
        CWarpShapeList other;
        EXPECT_EQ((deftest::ParseError<CWarpShapeParser>(path, &other)), c.code);
    }
}

TEST_F(WarpShapeFile, MoreShapesThanAListHoldsFail)
{
    // The list holds at most 32767 shapes; a file with more reads as a failure, not a crash.
    std::string text;
    text.reserve(32800 * 40);
    // 32800 is 33 shapes past the limit. They all share one empty name, so neither an empty nor a
    // repeated name may end the reading early.
    for (int i = 0; i < 32800; ++i)
        text += "\"\"x(l 1 0)(l 1 1)(l 0 1)(l 0 0);";
    EXPECT_FALSE(list.ReadWarpShapes(Write(text).c_str()));
    EXPECT_EQ(list.GetSize(), 32767);
}

TEST(ProgramWarpShapes, ShippedFileReadsWhole)
{
    CWarpShapeList list;
    ASSERT_TRUE(list.ReadWarpShapes(ORV_SOURCE_DIR "/resources/definitions/ORV.WRP"));
    EXPECT_GE(list.GetSize(), 20);
    EXPECT_LE(list.GetSize(), 32) << "the warp gallery shows 32 cells";
    std::set<std::string> names;
    for (int i = 0; i < list.GetSize(); ++i) {
        const CWarpShape* shape = list.GetShape(i);
        SCOPED_TRACE(shape->m_name);
        EXPECT_TRUE(names.insert(shape->m_name).second) << "names are unique";
        // Only the two kinds that bend text; the sides that bend it run one way along the
        // coordinate they are evaluated at, so that every height (or position) meets them once.
        const WORD direction = shape->m_envelope.m_direction;
        // Direction picks the row of kShaping below, which has two rows, so the test must stop
        // here on a 2 (xy).
        ASSERT_LE(direction, 1);
        const CWarpSide* sides = shape->m_envelope.m_sides;
        // Direction 0 checks sides 1 and 3, direction 1 sides 0 and 2. For a unit square of
        // direction 0 these run (1, 0) to (1, 1) and (0, 1) to (0, 0): y rises along one and falls
        // along the other, and both pass.
        static const int kShaping[2][2] = {{1, 3}, {0, 2}};
        for (int side : kShaping[direction]) {
            const CWarpSide& s = sides[side];
            const int n = s.PointCount();
            ASSERT_GE(n, 2);
            auto along = [&](int k) { return direction == 0 ? s.m_points[k].y : s.m_points[k].x; };
            // The two ends set the way the points between must go; equal neighbours are allowed.
            // With equal ends this is false, and the loop passes only if all the points have the
            // same coordinate.
            const bool rising = along(n - 1) > along(0);
            for (int k = 1; k < n; ++k)
                EXPECT_TRUE(rising ? along(k) >= along(k - 1) : along(k) <= along(k - 1)) << "side " << side;
        }
    }
}

}  // namespace
