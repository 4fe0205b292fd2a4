// The object position sheet: the geometry of rotated boxes, spreading and rounding in its model;
// its three pages of the program's resources driven by clicks and typing on the headless screen,
// the result written back only on OK.
#include "controls/sheets/positionsheet.h"

#include "app/core/resourcestring.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <functional>
#include <string>
#include <vector>

namespace {

// Checks the layout model by direct calls, then the sheet that edits it through its controls. In
// the model a box is held in fractions of the page; Load makes these from records in whole units
// and WriteBack turns them back. The sheet tests build a request in inches, queue steps that click
// and type while RunPositionSheet holds the modal loop, and compare the request's records after it
// returns. The steps must be queued before the sheet runs, and one of them has to post IDOK or
// IDCANCEL to end it. At 1800 units to the inch, 3.5 inches are 6300 units.
constexpr LONG kInch = 1800;
// A layout item's angle is in radians, while a record holds degrees shifted up by 16 bits: a
// quarter turn is this value in the one and 90 << 16 in the other.
constexpr double kHalfPi = 1.5707963267948966;

// Position and size are fractions of the page, so on a page 10 inches wide a width of 0.4 is 4
// inches. x and y give the top-left corner of the box before it is turned about its centre.
CLayoutItem Item(double x, double y, double w, double h, double angle = 0)
{
    CLayoutItem item;
    item.m_x = x, item.m_y = y, item.m_width = w, item.m_height = h, item.m_angle = angle;
    return item;
}

// unitY is the page's height divided by its width: 1.0 gives a square page of 18000 by 18000
// units, and 1.2 would give 18000 by 21600.
CLayoutSnapshot Snapshot(std::vector<CLayoutItem> items, double unitY = 1.0)
{
    CLayoutSnapshot s;
    s.m_unitY = unitY;
    s.m_refWidth = 10 * kInch, s.m_refHeight = unitY * 10 * kInch;
    s.m_items = std::move(items);
    return s;
}

// ---- the model ----

TEST(LayoutGeometry, ARotatedBoxHasTheSidesOfItsTurnedCorners)
{
    // A 0.4 by 0.2 box turned a quarter: it stands 0.2 wide and 0.4 high about the same centre.
    CLayoutItem turned = Item(0.1, 0.3, 0.4, 0.2, kHalfPi);
    // The centre is (0.1 + 0.4 / 2, 0.3 + 0.2 / 2) = (0.3, 0.4). After a quarter turn the box
    // reaches 0.1 to either side of it and 0.2 up and down, which gives the four sides expected
    // here.
    EXPECT_NEAR(ItemLeft(turned), 0.2, 1e-12);
    EXPECT_NEAR(ItemRight(turned), 0.4, 1e-12);
    EXPECT_NEAR(ItemTop(turned), 0.2, 1e-12);
    EXPECT_NEAR(ItemBottom(turned), 0.6, 1e-12);
    // Put on the page's left edge, its unrotated left stays inside the page.
    turned.m_x += 0 - ItemLeft(turned);
    EXPECT_NEAR(ItemLeft(turned), 0.0, 1e-12);
    // Moving the turned box from 0.2 to 0 takes 0.2 off m_x, so 0.1 becomes -0.1. The unrotated
    // left of a box that lies on the page can therefore be negative, and code that holds m_x at 0
    // would push the box off the edge.
    EXPECT_NEAR(turned.m_x, -0.1, 1e-12);
    // Every angle keeps the sides in order; negative and over-full turns too.
    for (double angle : {0.3, 2.0, 3.5, 5.9, -0.7, 7.0}) {
        // The first four angles fall in one quadrant each, where a different corner is the
        // leftmost; -0.7 lies below zero and 7.0 above a full turn of about 6.283.
        SCOPED_TRACE(angle);
        const CLayoutItem i = Item(0.2, 0.2, 0.3, 0.1, angle);
        double xs[4], ys[4];
        for (int k = 0; k < 4; ++k)
            ItemCorner(i, k, &xs[k], &ys[k]);
        // The sides must be the least and greatest of the four corners, whichever corner that is
        // at this angle.
        EXPECT_NEAR(ItemLeft(i), *std::min_element(xs, xs + 4), 1e-12);
        EXPECT_NEAR(ItemRight(i), *std::max_element(xs, xs + 4), 1e-12);
        EXPECT_NEAR(ItemTop(i), *std::min_element(ys, ys + 4), 1e-12);
        EXPECT_NEAR(ItemBottom(i), *std::max_element(ys, ys + 4), 1e-12);
    }
}

TEST(LayoutGeometry, SpreadingKeepsTheOrderWithEqualGaps)
{
    // Widths of 1, 2 and 1 inch given out of order across a 10-inch span: gaps of 3 inches.
    CLayoutSnapshot s = Snapshot({Item(0.5, 0, 0.2, 0.1), Item(0.1, 0, 0.1, 0.1), Item(0.7, 0, 0.1, 0.1)});
    // The widths add up to 0.4 of a span of 1.0, so 0.6 is left for two gaps of 0.3. Sorted by
    // left edge the order is item 1, item 0, item 2, which puts them at 0, 0.1 + 0.3 = 0.4 and 0.4
    // + 0.2 + 0.3 = 0.9. The items keep their places in the vector; their positions alone change.
    DistributeHorizontally(s, 0, 1.0);
    EXPECT_NEAR(s.m_items[1].m_x, 0.0, 1e-12);
    EXPECT_NEAR(s.m_items[0].m_x, 0.4, 1e-12);
    EXPECT_NEAR(s.m_items[2].m_x, 0.9, 1e-12);
    // Equal left edges keep the snapshot's order.
    CLayoutSnapshot same = Snapshot({Item(0.3, 0, 0.1, 0.1), Item(0.3, 0, 0.1, 0.1)});
    // The second number is the length of the span, not its end: it runs from 0.2 to 0.8, so the
    // last box of height 0.1 starts at 0.7. Both tops are 0, so the order rests on the tie rule.
    DistributeVertically(same, 0.2, 0.6);
    EXPECT_NEAR(same.m_items[0].m_y, 0.2, 1e-12);
    EXPECT_NEAR(same.m_items[1].m_y, 0.7, 1e-12);
    // One object is centred.
    CLayoutSnapshot one = Snapshot({Item(0.1, 0.1, 0.2, 0.2)});
    // With a single object there is no gap to share out, so the free space of 0.8 is halved: it
    // starts at 0.4.
    DistributeHorizontally(one, 0, 1.0);
    EXPECT_NEAR(one.m_items[0].m_x, 0.4, 1e-12);
}

struct WriteBackCase {
    const char* name;
    RECT reference;
    PlacementRecord record;
};
// GoogleTest finds this function by the argument's type and prints the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const WriteBackCase& c, std::ostream* os) { *os << c.name; }

class LayoutWriteBack : public testing::TestWithParam<WriteBackCase> {};

// Loading divides whole units into fractions and writing back multiplies them out again. A sheet
// closed with OK and no change must not shift an object by even one unit, so the comparison is
// exact.
TEST_P(LayoutWriteBack, UnchangedObjectsComeBackUnchanged)
{
    PositionRequest request;
    request.reference = GetParam().reference;
    request.records = {GetParam().record};
    CLayoutSnapshot s;
    ASSERT_TRUE(s.Load(request));
    // WriteBack fills a copy, so the request keeps the figures to compare with.
    PositionRequest out = request;
    s.WriteBack(out);
    const PlacementRecord& a = request.records[0];
    const PlacementRecord& b = out.records[0];
    // Comparing the five values as one vector shows them all together when a case fails.
    EXPECT_EQ(std::vector<LONG>({a.left, a.top, a.right, a.bottom, a.angle}),
              std::vector<LONG>({b.left, b.top, b.right, b.bottom, b.angle}));
}

// The negative sides matter because a value such as -100 may come back from the fractions as
// -99.999..., which a plain cast to LONG would turn into -99. The banner is 216000 units wide and
// 14400 high, so the two directions differ greatly in scale. The names use letters and underscores
// because GoogleTest makes them part of the test's name.
INSTANTIATE_TEST_SUITE_P(
    Rounding, LayoutWriteBack,
    testing::Values(WriteBackCase{"negative_left_and_top", {0, 0, 15300, 19800}, {-100, -250, 900, 700}},
                    WriteBackCase{"at_the_origin", {0, 0, 15300, 19800}, {0, 0, 1, 1}},
                    WriteBackCase{"odd_units", {0, 0, 15301, 19799}, {99, 101, 15299, 19797}},
                    WriteBackCase{"a_wide_banner", {0, 0, 1800 * 120, 1800 * 8}, {-7, 3, 1800 * 119 + 11, 14399}},
                    WriteBackCase{"turned_a_quarter", {0, 0, 15300, 19800}, {-2000, 500, 4000, 1500, 0, 0, 0, 90 << 16}}),
    [](const testing::TestParamInfo<WriteBackCase>& info) { return std::string(info.param.name); });

// Positions are held between -10000 and 10000, so -1e300 reads as -10000. Sizes have the same
// upper limit but must be greater than zero: "-2" and "0" are refused, not raised to some least
// size. "1e999" is refused rather than held, as it is beyond what a double can carry.
TEST(LayoutTyping, LengthsAreHeldAndSizesMustBePositive)
{
    struct Case {
        const char* text;
        // True sends the text to ReadTypedPosition, false to ReadTypedSize.
        bool position;
        bool read;
        double value;
    } cases[] = {
        {"-3", true, true, -3},        {"-1e300", true, true, -10000}, {"20000", true, true, 10000},
        {" 3.5 ", true, true, 3.5},    {"1e2", false, true, 100},      {"20000", false, true, 10000},
        {"-2", false, false, 0},       {"0", false, false, 0},         {"abc", true, false, 0},
        {"", false, false, 0},         {"3 inches", true, false, 0},   {"1e999", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = 0;
        const BOOL read = c.position ? ReadTypedPosition(c.text, &value) : ReadTypedSize(c.text, &value);
        EXPECT_EQ(read != 0, c.read);
        // The value is compared just for text that was accepted; for refused text the answer alone
        // counts.
        if (c.read) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
    }
    // Trailing zeros are dropped and at most three decimals appear in these results, so text read
    // back from a field can differ slightly from the length behind it.
    EXPECT_EQ(FormatLength(2.5), "2.5");
    EXPECT_EQ(FormatLength(1.0 / 3.0), "0.333");
}

// ---- the sheet on the headless screen ----

class PositionSheetTest : public dlgtest::FrameworkDialogFixture {
protected:
    void SetUp() override
    {
        // The order counts: AfxGetResourceHandle is asked after UseProgramResources, so
        // SetResourceLibrary is given the handle in force from then on.
        FrameworkDialogFixture::SetUp();
        UseProgramResources();
        SetResourceLibrary(AfxGetResourceHandle());
    }
    void TearDown() override
    {
        // Clears the library before the base fixture is taken down, so the handle set for this
        // test does not outlast it.
        SetResourceLibrary(HINSTANCE());
        FrameworkDialogFixture::TearDown();
    }
    // A page 10 by 12 inches with the records given in inches (left, top, width, height).
    static PositionRequest Request(std::vector<std::array<double, 4>> boxes, std::vector<LONG> angles = {})
    {
        PositionRequest request;
        request.reference = RECT{0, 0, 10 * kInch, 12 * kInch};
        for (size_t i = 0; i < boxes.size(); ++i) {
            const auto& b = boxes[i];
            PlacementRecord r;
            // A box is given by its size but a record by its far sides, so left and width are
            // added first: {4, 2, 1, 1} becomes 7200, 3600, 9000, 5400.
            r.left = static_cast<LONG>(b[0] * kInch), r.top = static_cast<LONG>(b[1] * kInch);
            r.right = static_cast<LONG>((b[0] + b[2]) * kInch), r.bottom = static_cast<LONG>((b[1] + b[3]) * kInch);
            // Angles are whole degrees moved into the upper 16 bits. The list may be shorter than
            // the boxes; those without an entry are not turned.
            r.angle = i < angles.size() ? angles[i] << 16 : 0;
            request.records.push_back(r);
        }
        return request;
    }
    // Runs the sheet over the request with the steps, each on the sheet's window.
    int Run(PositionRequest& request, std::vector<std::function<void(CPositionObjectDialog&, HWND)>> steps,
            UINT firstPage = 0)
    {
        // The sheet lives on this stack frame and the queued steps hold a reference to it, so they
        // must run before this method returns.
        CPositionObjectDialog sheet(IDS_POSITION_SHEET, nullptr, firstPage);
        std::vector<std::function<void(HWND)>> script;
        // Each step is copied into its wrapper, which adds the sheet to the window that the script
        // hands over.
        for (auto& step : steps)
            script.push_back([&sheet, step](HWND dlg) {
                step(sheet, dlg);
            });
        // Queued first, because the next call blocks until the sheet is closed and returns the
        // command that closed it.
        Script(std::move(script));
        return sheet.RunPositionSheet(request);
    }
    // The page is looked up anew on each call, so after SetActivePage the helpers below work on
    // the new page. A control on another page is not found through it.
    HWND Page(CPositionObjectDialog& sheet) { return sheet.GetActivePage()->m_hWnd; }
    // Clicks 4 pixels in from the control's top-left corner and then lets the message queue run
    // empty, so that the page has handled the click before the step goes on.
    void Click(CPositionObjectDialog& sheet, int id)
    {
        driver.Click(TestDriver::At(GetDlgItem(Page(sheet), id), 4, 4));
        driver.RunUntilIdle();
    }
    // Takes at most 63 characters; an empty string is what a field without a common value gives.
    std::string Text(CPositionObjectDialog& sheet, int id)
    {
        char text[64] = {};
        GetDlgItemText(Page(sheet), id, text, sizeof text);
        return text;
    }
    // Waits for pending painting before the picture is taken. The same name serves for the
    // temporary file and the stored fixture. A failed ASSERT leaves this helper, not the step that
    // called it.
    void Shot(HWND dlg, const std::string& name)
    {
        driver.RunUntilIdle();
        const std::string shot = TempDir() + "/" + name + ".png";
        ASSERT_TRUE(TestDriver::Screenshot(dlg, shot));
        orvtest::ExpectPngMatchesFixture(shot, ORV_SOURCE_DIR "/tests/controls/sheets/fixtures/" + name + ".png");
    }
    static double Inches(LONG units) { return units / static_cast<double>(kInch); }
};

TEST_F(PositionSheetTest, TypingAPositionPutsTheRotatedBoxThere)
{
    // The first box is 2 by 1 inches turned by 45 degrees, the second is upright, so one typed
    // value has to give two different unrotated lefts.
    PositionRequest request = Request({{1, 1, 2, 1}, {4, 2, 1, 1}}, {45, 0});
    std::string shownBefore, shownAfter;
    const int result = Run(request, {[&](CPositionObjectDialog& sheet, HWND dlg) {
                               shownBefore = Text(sheet, IDC_POS_H_FIELD);
                               Retype(Page(sheet), IDC_POS_H_FIELD, "3.5");
                               EXPECT_EQ(IsDlgButtonChecked(Page(sheet), IDC_POS_H_CUSTOM), 1u)
                                   << "typing chooses the custom position";
                               Click(sheet, IDC_POS_V_BOTTOM);
                               Shot(dlg, "position_page");
                               // Entered again, the page shows the unrotated left of the turned box.
                               sheet.SetActivePage(1);
                               // Leaving the page and coming back makes it fill its fields again
                               // from the working layout, instead of showing the typed text still
                               // standing in the field.
                               sheet.SetActivePage(0);
                               driver.RunUntilIdle();
                               shownAfter = Text(sheet, IDC_POS_H_FIELD);
                               // Posted, not sent, so the sheet closes after this step has
                               // returned and its references are no longer in use.
                               PostMessage(dlg, WM_COMMAND, IDOK, 0);
                           }});
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shownBefore, "") << "two objects at different places";
    EXPECT_EQ(shownAfter, "") << "the two unrotated lefts differ";
    // The right object's left side is 3.5 inches from the page's, the turned one's box too.
    EXPECT_NEAR(Inches(request.records[1].left), 3.5, 1e-3);
    CLayoutSnapshot s;
    // Loads the written records again to measure the turned box by its outer sides, which the
    // record does not hold.
    s.Load(request);
    EXPECT_NEAR(ItemLeft(s.m_items[0]) * 10, 3.5, 1e-3);
    // At 45 degrees the 2 by 1 box reaches (1 + 0.5) * 0.7071 = 1.061 inches from its centre. With
    // its side at 3.5 the centre is at 4.561, and the unrotated left one inch before that, at
    // 3.561.
    EXPECT_GT(Inches(request.records[0].left), 3.5) << "the turned box's unrotated left lies further in";
    // Both bottoms on the page's bottom edge.
    EXPECT_NEAR(Inches(request.records[1].bottom), 12, 1e-3);
    // Vertical fractions are measured in page widths as well: the bottom of this 12-inch page is
    // at 1.2, and times 10 that gives 12 inches.
    EXPECT_NEAR(ItemBottom(s.m_items[0]) * 10, 12, 1e-3);
    EXPECT_EQ(request.records[0].angle, 45 << 16) << "the sheet turns nothing";
}

TEST_F(PositionSheetTest, SizesAreFractionsOfThePageInchesOrPercents)
{
    struct Case {
        const char* name;
        // A case uses either a button or a field: a button of 0 means that the text is typed into
        // the field instead.
        int button;
        int field;
        const char* typed;
        double width;  // inches; the object starts 2 wide
    } cases[] = {
        {"a quarter of the page", IDC_SIZE_W_25, 0, nullptr, 2.5},
        {"the page", IDC_SIZE_W_FULL, 0, nullptr, 10},
        {"inches typed", 0, IDC_SIZE_W_INCHES_FIELD, "3.25", 3.25},
        {"a percent of its own", 0, IDC_SIZE_W_PERCENT_FIELD, "200", 4},
        {"too many inches", 0, IDC_SIZE_W_INCHES_FIELD, "20000", 10000},
        {"not a number", 0, IDC_SIZE_W_INCHES_FIELD, "wide", 2},
        {"a negative width", 0, IDC_SIZE_W_INCHES_FIELD, "-2", 2},
        {"no width", 0, IDC_SIZE_W_PERCENT_FIELD, "0", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PositionRequest request = Request({{1, 1, 2, 3}});
        const int result = Run(
            request, {[&](CPositionObjectDialog& sheet, HWND dlg) {
                // With a single object the sheet has the position and size pages, indexes 0 and 1.
                EXPECT_EQ(sheet.GetPageCount(), 2) << "one object: no align page";
                sheet.SetActivePage(1);
                driver.RunUntilIdle();
                if (c.button)
                    Click(sheet, c.button);
                else
                    Retype(Page(sheet), c.field, c.typed);
                PostMessage(dlg, WM_COMMAND, IDOK, 0);
            }});
        ASSERT_EQ(result, IDOK);
        // The tolerance of 0.001 inch is 1.8 units, enough for a result rounded to the next unit.
        // 25 percent of the 10-inch page is 2.5 inches, while 200 percent in the percent field is
        // of the object's own 2 inches and gives 4.
        EXPECT_NEAR(Inches(request.records[0].right - request.records[0].left), c.width, 1e-3);
        EXPECT_EQ(request.records[0].left, 1 * kInch) << "sizes grow from the top-left corner";
        EXPECT_EQ(request.records[0].bottom - request.records[0].top, 3 * kInch) << "the height is left alone";
    }
}

// Covers what the fields show for one object, that a button on the page refreshes them, and that
// Cancel leaves the request as it was.
TEST_F(PositionSheetTest, TheSizeFieldsShowOneObjectsSizeOnly)
{
    std::vector<std::string> one, two;
    PositionRequest single = Request({{1, 1, 2, 3}});
    Run(single, {[&](CPositionObjectDialog& sheet, HWND dlg) {
            sheet.SetActivePage(1);
            driver.RunUntilIdle();
            for (int id : {IDC_SIZE_W_INCHES_FIELD, IDC_SIZE_W_PERCENT_FIELD, IDC_SIZE_H_INCHES_FIELD,
                           IDC_SIZE_H_PERCENT_FIELD})
                one.push_back(Text(sheet, id));
            // Half of the 12-inch page is 6 inches, which is 200 percent of the 3 inches the
            // object started with; the percentage is of the starting size, not of the latest one.
            Click(sheet, IDC_SIZE_H_50);
            one.push_back(Text(sheet, IDC_SIZE_H_INCHES_FIELD));
            one.push_back(Text(sheet, IDC_SIZE_H_PERCENT_FIELD));
            Shot(dlg, "size_page");
            PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
        }});
    EXPECT_EQ(one, (std::vector<std::string>{"2", "100", "3", "100", "6", "200"}));
    // The bottom is still (1 + 3) inches, although the height had been changed to 6 on the page.
    EXPECT_EQ(single.records[0].bottom, 4 * kInch) << "Cancel writes nothing back";
    PositionRequest pair = Request({{1, 1, 2, 3}, {4, 1, 2, 3}});
    Run(pair, {[&](CPositionObjectDialog& sheet, HWND dlg) {
            sheet.SetActivePage(1);
            driver.RunUntilIdle();
            for (int id : {IDC_SIZE_W_INCHES_FIELD, IDC_SIZE_H_PERCENT_FIELD})
                two.push_back(Text(sheet, id));
            PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
        }});
    // Both objects measure 2 by 3 inches and the fields are blank all the same, so the number of
    // objects decides this and not a difference in size.
    EXPECT_EQ(two, (std::vector<std::string>{"", ""}));
}

TEST_F(PositionSheetTest, AligningUsesTheBoundsOfTheResizedObjects)
{
    // The tops are 1, 2 and 6 inches, the heights 1, 3 and 2, the widths 1, 2 and 1. With the old
    // heights the lowest bottom would be 8; with every height at 3 it is 9.
    PositionRequest request = Request({{1, 1, 1, 1}, {4, 2, 2, 3}, {7, 6, 1, 2}});
    const int result = Run(request, {[&](CPositionObjectDialog& sheet, HWND dlg) {
                               ASSERT_EQ(sheet.GetPageCount(), 3);
                               sheet.SetActivePage(2);
                               driver.RunUntilIdle();
                               Click(sheet, IDC_ALIGN_HT_TALLEST);
                               Click(sheet, IDC_ALIGN_V_BOTTOM);
                               Click(sheet, IDC_ALIGN_W_NARROWEST);
                               Click(sheet, IDC_ALIGN_H_DISTRIBUTE);
                               Shot(dlg, "align_page");
                               PostMessage(dlg, WM_COMMAND, IDOK, 0);
                           }});
    ASSERT_EQ(result, IDOK);
    for (const PlacementRecord& r : request.records) {
        EXPECT_NEAR(Inches(r.bottom - r.top), 3, 1e-3);
        EXPECT_NEAR(Inches(r.bottom), 9, 1e-3) << "the lowest bottom after every height became the tallest (6 + 3)";
        EXPECT_NEAR(Inches(r.right - r.left), 1, 1e-3);
    }
    // Spread over the selection's 1 to 8 inches, by the new widths.
    EXPECT_NEAR(Inches(request.records[0].left), 1, 1e-3);
    // The span of 7 inches less three widths of 1 leaves 4, so the gaps are 2 and the lefts 1, 4
    // and 7. With the old widths the gaps would be 1.5 and the middle object would start at 3.5.
    EXPECT_NEAR(Inches(request.records[1].left), 4, 1e-3);
    EXPECT_NEAR(Inches(request.records[2].left), 7, 1e-3);
}

// Each group's picture beside the align page's groups: three sample boxes with the group's
// choice applied; a click on a picture recomputes and changes nothing.
struct SampleCase {
    const char* name;
    int button;
    int group;  // 0 across, 1 width, 2 down, 3 height
    // What every sample box has in common afterwards.
    double (*measure)(const CLayoutItem&);
};
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

// The sheet fixture comes with its own test base, so the parameter is added through
// WithParamInterface and not through TestWithParam.
class AlignSamples : public PositionSheetTest, public ::testing::WithParamInterface<SampleCase> {};

// Compares the sample boxes and the drawn pixels before and after one choice, then clicks all four
// pictures and checks that the working objects stay put. The run ends with Cancel.
TEST_P(AlignSamples, ThePictureShowsTheChoiceAndAClickOnItChangesNothing)
{
    const SampleCase& c = GetParam();
    // Indexed by the case's group number, so the order across, width, down, height must match that
    // of SampleCase::group.
    static constexpr int kSamples[] = {IDC_ALIGN_SAMPLE_H, IDC_ALIGN_SAMPLE_W, IDC_ALIGN_SAMPLE_V,
                                       IDC_ALIGN_SAMPLE_HT};
    PositionRequest request = Request({{1, 1, 1, 1}, {4, 2, 2, 3}});
    const int result = Run(request, {[&](CPositionObjectDialog& sheet, HWND dlg) {
                               sheet.SetActivePage(2);
                               driver.RunUntilIdle();
                               // Gives null when the third page is not the align page, which the
                               // next line turns into a failure before the pointer is used.
                               auto* page = dynamic_cast<CAlignPage*>(sheet.GetActivePage());
                               ASSERT_TRUE(page);
                               // Held as a value of its own, so it keeps the boxes as they were
                               // when the later click changes the page.
                               const CLayoutSnapshot untouched = page->Sample(c.group);
                               const std::string before = TempDir() + "/before.png", after = TempDir() + "/after.png";
                               HWND picture = GetDlgItem(Page(sheet), kSamples[c.group]);
                               ASSERT_TRUE(picture);
                               ASSERT_TRUE(TestDriver::Screenshot(picture, before));
                               Click(sheet, c.button);
                               const CLayoutSnapshot chosen = page->Sample(c.group);
                               ASSERT_EQ(chosen.m_items.size(), 3u);
                               for (const CLayoutItem& item : chosen.m_items)
                                   EXPECT_NEAR(c.measure(item), c.measure(chosen.m_items[0]), 1e-9);
                               // Makes sure that the measure can tell the boxes apart: had they
                               // agreed beforehand, their agreement after the click would prove
                               // nothing.
                               EXPECT_NE(c.measure(untouched.m_items[0]), c.measure(untouched.m_items[1]))
                                   << "the boxes differ before the choice";
                               ASSERT_TRUE(TestDriver::Screenshot(picture, after));
                               orvtest::Picture was, now;
                               ASSERT_TRUE(orvtest::ReadPng(before, &was));
                               ASSERT_TRUE(orvtest::ReadPng(after, &now));
                               EXPECT_NE(was.rgb, now.rgb) << "the picture is drawn again with the choice";
                               // The other pictures keep their boxes as they were.
                               for (int other = 0; other < 4; ++other) {
                                   if (other != c.group) {
                                       // The figure comes from the chosen group's own boxes before
                                       // the click, so this also relies on the four pictures
                                       // starting with the same second box.
                                       EXPECT_EQ(page->Sample(other).m_items[1].m_x, untouched.m_items[1].m_x);
                                   }
                               }
                               // A click on any picture changes no object.
                               const std::vector<CLayoutItem> items = sheet.m_working->m_items;
                               // The objects were copied after the choice was made, so what must
                               // survive these clicks is the chosen state, not the opening one.
                               for (int id : kSamples)
                                   Click(sheet, id);
                               // Checked first because the loop below uses the same index in both
                               // lists.
                               ASSERT_EQ(sheet.m_working->m_items.size(), items.size());
                               for (size_t i = 0; i < items.size(); ++i) {
                                   EXPECT_EQ(sheet.m_working->m_items[i].m_x, items[i].m_x);
                                   EXPECT_EQ(sheet.m_working->m_items[i].m_height, items[i].m_height);
                               }
                               PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
                           }});
    EXPECT_EQ(result, IDCANCEL);
}

// The measures are lambdas without captures, so they convert to the plain function pointer in
// SampleCase. The group number has to belong to the button's group, since it also selects the
// picture that is watched.
INSTANTIATE_TEST_SUITE_P(
    Groups, AlignSamples,
    ::testing::Values(SampleCase{"left_sides", IDC_ALIGN_H_LEFT, 0, [](const CLayoutItem& i) { return ItemLeft(i); }},
                      SampleCase{"centres_across", IDC_ALIGN_H_CENTRE, 0,
                                 [](const CLayoutItem& i) { return (ItemLeft(i) + ItemRight(i)) / 2; }},
                      SampleCase{"widest", IDC_ALIGN_W_WIDEST, 1, [](const CLayoutItem& i) { return i.m_width; }},
                      SampleCase{"bottoms", IDC_ALIGN_V_BOTTOM, 2, [](const CLayoutItem& i) { return ItemBottom(i); }},
                      SampleCase{"lowest", IDC_ALIGN_HT_LOWEST, 3, [](const CLayoutItem& i) { return i.m_height; }}),
    [](const ::testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

// "No change" undoes one direction on its page, while the reset button drops what is pending on
// both pages used here. OK then writes back the same rectangles.
TEST_F(PositionSheetTest, NoChangeAndResetBringBackTheStartingState)
{
    PositionRequest request = Request({{1, 1, 2, 1}, {4, 2, 1, 1}});
    const PositionRequest before = request;
    std::string afterReset;
    const int result = Run(request, {[&](CPositionObjectDialog& sheet, HWND dlg) {
                               Click(sheet, IDC_POS_H_RIGHT);
                               // Takes back the move to the right from the line before; the top
                               // and full-width choices that follow stay pending until the reset.
                               Click(sheet, IDC_POS_H_NONE);
                               Click(sheet, IDC_POS_V_TOP);
                               sheet.SetActivePage(1);
                               driver.RunUntilIdle();
                               Click(sheet, IDC_SIZE_W_FULL);
                               // The reset button, where Apply Now would be.
                               driver.Click(TestDriver::At(GetDlgItem(dlg, ID_APPLY_NOW), 4, 4));
                               driver.RunUntilIdle();
                               // Blank again, as two objects are selected and the full-page width
                               // is gone.
                               afterReset = Text(sheet, IDC_SIZE_W_INCHES_FIELD);
                               EXPECT_EQ(IsDlgButtonChecked(Page(sheet), IDC_SIZE_W_NONE), 1u);
                               char label[32] = {};
                               // The reset button belongs to the sheet's window, not to a page, so
                               // it is looked up in dlg and the Click helper cannot reach it.
                               GetDlgItemText(dlg, ID_APPLY_NOW, label, sizeof label);
                               EXPECT_STREQ(label, "&Reset");
                               EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, ID_APPLY_NOW)));
                               PostMessage(dlg, WM_COMMAND, IDOK, 0);
                           }});
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(afterReset, "");
    for (size_t i = 0; i < request.records.size(); ++i) {
        const PlacementRecord &a = before.records[i], &b = request.records[i];
        EXPECT_EQ(std::vector<LONG>({a.left, a.top, a.right, a.bottom}),
                  std::vector<LONG>({b.left, b.top, b.right, b.bottom}));
    }
}

// Text that cannot be read does not keep the sheet from closing with OK; the fields are passed
// over and the record keeps its exact values.
TEST_F(PositionSheetTest, UnreadableTextInEveryFieldChangesNothing)
{
    PositionRequest request = Request({{1, 1, 2, 1}});
    const PositionRequest before = request;
    const int result = Run(request, {[&](CPositionObjectDialog& sheet, HWND dlg) {
                               // The two position fields are on the first page and the four size
                               // fields on the second, so the page has to be changed between the
                               // two loops.
                               for (int id : {IDC_POS_H_FIELD, IDC_POS_V_FIELD})
                                   Retype(Page(sheet), id, "x1");
                               sheet.SetActivePage(1);
                               driver.RunUntilIdle();
                               for (int id : {IDC_SIZE_W_INCHES_FIELD, IDC_SIZE_W_PERCENT_FIELD,
                                              IDC_SIZE_H_INCHES_FIELD, IDC_SIZE_H_PERCENT_FIELD})
                                   Retype(Page(sheet), id, "--");
                               PostMessage(dlg, WM_COMMAND, IDOK, 0);
                           }});
    ASSERT_EQ(result, IDOK);
    const PlacementRecord &a = before.records[0], &b = request.records[0];
    EXPECT_EQ(std::vector<LONG>({a.left, a.top, a.right, a.bottom}),
              std::vector<LONG>({b.left, b.top, b.right, b.bottom}));
}

}  // namespace
