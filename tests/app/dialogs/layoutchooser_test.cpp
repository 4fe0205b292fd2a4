// The layout chooser over a document of the test's own: a picture in a document database,
// its layout lists in files named by strings of a library of the test's own, the dialog from
// the program's resources.
#include "app/dialogs/layoutchooser.h"

#include "app/core/resourcestring.h"
#include "tests/app/dialogs/picture_document.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using D = CLayoutChooserDialog;

// Two layouts in the list files' format. A line with # is a remark, a name opens a layout, its
// boxes follow one to a line, and a full stop after the last box closes it. The last four numbers
// of a box are left, top, right and bottom in thousandths of the page, so the first one covers 5%
// to 30% both across and down.
constexpr const char kTwoLayouts[] =
    "# Layouts for pictures\n"
    "Three across the top\n"
    "0 50 50 300 300\n"
    "0 375 50 625 300\n"
    "0 700 50 950 300.\n"
    "\n"
    "Centred\n"
    "0 250 250 750 750.\n";

// Stands in for the document behind the chooser with fixed sizes and a selection set by the test.
// It notes which list was asked for, so that a test can check the choice itself and not just the
// lines that came of it.
class FakeDocument : public CLayoutDocument {
public:
    CPageObject* GetFirstSelectedObject() override { return selected; }
    SIZE GetPageSize() override { return page; }
    RECT GetCurrentPanelBounds() override { return panel; }
    UINT GetLayoutListString(LayoutList list) override
    {
        asked.push_back(list);
        // The list's number is added to 900, so the ids must agree with the strings UseStrings
        // puts into the library.
        return 900 + static_cast<UINT>(list);
    }
    // Not owned. Null means nothing is selected, which is how a fresh FakeDocument starts.
    CPageObject* selected = nullptr;
    SIZE page{18000, 18000};
    RECT panel{0, 0, 18000, 18000};
    std::vector<LayoutList> asked;
};

// Builds the chain the chooser follows: the document gives a string id, the string library gives a
// file name, and the file gives the layouts. The selected object is a real picture from a database
// of the test's own. UseStrings can swap the library within a test to name other files.
class LayoutChooserTest : public dlgtest::FrameworkDialogFixture {
protected:
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        UseProgramResources();
        Write("frames.txt", "Frame\n0 0 0 1000 500.\n");
        Write("objects.txt", kTwoLayouts);
        Write("copies.txt", "Two copies\n0 0 0 500 1000\n0 500 0 1000 1000.\n");
        // Lacks the full stop after its last box, which makes the list unusable for the chooser.
        Write("unfinished.txt", "Broken\n0 0 0 1000 1000\n");
        UseStrings("frames.txt", "objects.txt", "copies.txt");
        ASSERT_TRUE(pictures.Open());
        picture = pictures.ImportGreyBmp(TempDir() + "/grey.bmp");
        ASSERT_NE(picture, nullptr);
        // Half of the 18000 page each way, from the top left corner. The preview of "No layout" is
        // measured against this place.
        picture->SetUnrotatedRect(0, 0, 9000, 9000);
        document.selected = picture.get();
    }
    void TearDown() override
    {
        // The library is taken out of use before it is freed, so that no string is looked up in a
        // module that is gone.
        SetResourceLibrary(HINSTANCE());
        FrameworkDialogFixture::TearDown();
        if (strings)
            FreeResourceLibrary(strings);
    }
    void Write(const std::string& name, const std::string& text) { std::ofstream(TempDir() + "/" + name) << text; }
    // The strings of the three lists (900 text frames, 901 other objects, 902 copies).
    void UseStrings(const std::string& frames, const std::string& objects, const std::string& copies)
    {
        std::string script = "STRINGTABLE\nBEGIN\n";
        script += "  22256, \"No layout\"\n  22348, \"No copies\"\n";
        script += "  900, \"" + TempDir() + "/" + frames + "\"\n";
        script += "  901, \"" + TempDir() + "/" + objects + "\"\n";
        script += "  902, \"" + TempDir() + "/" + copies + "\"\nEND\n";
        // The old library is withdrawn and freed before the new one is loaded. On the first call
        // there is none, hence the test of strings.
        SetResourceLibrary(HINSTANCE());
        if (strings)
            FreeResourceLibrary(strings);
        strings = Load(script);
        SetResourceLibrary(strings);
    }
    static std::vector<std::string> Lines(HWND dlg)
    {
        std::vector<std::string> out;
        HWND list = GetDlgItem(dlg, D::IDC_LAYOUTS);
        for (LRESULT i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
            char text[128] = {};
            // LB_GETTEXT is told no buffer size, so the names in the lists must stay under 128
            // characters.
            SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            out.emplace_back(text);
        }
        return out;
    }
    // The preview's painted (grey) share of a row of its client area, in tenths.
    static std::string GreyRow(HWND preview, int yTenth)
    {
        RECT c{};
        GetClientRect(preview, &c);
        std::string row;
        for (int i = 0; i < 10; ++i) {
            // Takes the middle of ten equal slices, leaving out a one-pixel edge on both sides. In
            // a client area 202 pixels wide the points lie at 11, 31 and so on up to 191. Whatever
            // is not pure white counts as painted.
            const COLORREF p = TestDriver::PixelAt(preview, 1 + (c.right - 2) * (2 * i + 1) / 20, c.bottom * yTenth / 10);
            row += p == RGB(255, 255, 255) ? '.' : 'X';
        }
        return row;
    }
    void Pick(HWND dlg, int line)
    {
        HWND list = GetDlgItem(dlg, D::IDC_LAYOUTS);
        RECT r{};
        SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(&r));
        driver.Click(TestDriver::At(list, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }

    HINSTANCE strings{};
    CPictureDocument pictures;
    // Declared after pictures and so destroyed before it: the picture goes while its database
    // still exists.
    std::unique_ptr<CPictureObject> picture;
    FakeDocument document;
};

TEST_F(LayoutChooserTest, ListsTheLayoutsAndPaintsTheChosenOneInThePage)
{
    D dialog(document, FALSE);
    std::vector<std::string> lines;
    std::string none, three, centred;
    Script({[&](HWND dlg) {
                lines = Lines(dlg);
                // Read before anything is picked, while the list still stands on its first line.
                // The object fills the left half of the page, so the first five of the ten points
                // are painted.
                none = GreyRow(GetDlgItem(dlg, D::IDC_PREVIEW), 2);
                Pick(dlg, 1);
            },
            [&](HWND dlg) {
                // The points lie at 5%, 15% and so on to 95% of the width. The boxes cover 5 to
                // 30, 37.5 to 62.5 and 70 to 95, so the points at 35, 65 and 95 stay white, which
                // gives XXX.XX.XX.
                three = GreyRow(GetDlgItem(dlg, D::IDC_PREVIEW), 2);
                Pick(dlg, 2);
            },
            [&](HWND dlg) {
                // Measured at half the height, because this box begins a quarter of the way down
                // and the row used before would miss it.
                centred = GreyRow(GetDlgItem(dlg, D::IDC_PREVIEW), 5);
                const std::string shot = TempDir() + "/layout_chooser.png";
                EXPECT_TRUE(TestDriver::Screenshot(dlg, shot));
                driver.Key(VK_RETURN);
            }});
    EXPECT_EQ(dialog.RunChooser(), IDOK);
    EXPECT_EQ(lines, (std::vector<std::string>{"No layout", "Three across the top", "Centred"}));
    EXPECT_EQ(document.asked, (std::vector<CLayoutDocument::LayoutList>{CLayoutDocument::kOtherObjects}));
    EXPECT_EQ(none, "XXXXX.....") << "no layout: the object's own place, the panel's left half";
    EXPECT_EQ(three, "XXX.XX.XX.");
    EXPECT_EQ(centred, "..XXXXX...");
    // Entries are counted with "No layout" as 0, so the second layout of the file is 2.
    EXPECT_EQ(dialog.GetChosenEntry(), 2);
    orvtest::ExpectPngMatchesFixture(TempDir() + "/layout_chooser.png",
                                     ORV_SOURCE_DIR "/tests/app/dialogs/fixtures/layout_chooser.png");
}

TEST_F(LayoutChooserTest, TheListFollowsTheSelectionAndTheCopiesFlag)
{
    // The copies flag outweighs the object's type: with it set, a picture and a text frame both
    // get the list of copies. Without it, the type decides.
    struct Case {
        const char* name;
        int16_t type;
        BOOL copies;
        CLayoutDocument::LayoutList list;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"picture", OBJECT_PICTURE, FALSE, CLayoutDocument::kOtherObjects, "No layout", "Three across the top"},
        {"text_frame", D::kTextFrameType, FALSE, CLayoutDocument::kTextFrames, "No layout", "Frame"},
        {"copies_of_a_picture", OBJECT_PICTURE, TRUE, CLayoutDocument::kCopies, "No copies", "Two copies"},
        {"copies_of_a_text_frame", D::kTextFrameType, TRUE, CLayoutDocument::kCopies, "No copies", "Two copies"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Changing the type number is enough to pass for a text frame, so no real one has to be
        // made. The number is put back after the loop.
        picture->m_type = c.type;
        document.asked.clear();
        D dialog(document, c.copies);
        std::vector<std::string> lines;
        Script({[&](HWND dlg) {
            lines = Lines(dlg);
            driver.Key(VK_ESCAPE);
        }});
        EXPECT_EQ(dialog.RunChooser(), IDCANCEL);
        EXPECT_EQ(document.asked, (std::vector<CLayoutDocument::LayoutList>{c.list}));
        // Guards the two lines indexed below.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.first);
        EXPECT_EQ(lines[1], c.second);
    }
    picture->m_type = OBJECT_PICTURE;
}

TEST_F(LayoutChooserTest, NothingShowsWithoutASelectionOrAList)
{
    bool shown = false;
    auto run = [&](CLayoutDocument& doc) {
        shown = false;
        Script({[&](HWND) {
            shown = true;
            driver.Key(VK_ESCAPE);
        }});
        const int result = D(doc, FALSE).RunChooser();
        // When no dialog opens, the queued step is left unused. It is dropped here so that it
        // cannot run on a later dialog.
        SetModalDialogHook(nullptr);
        return result;
    };
    FakeDocument empty;
    EXPECT_EQ(run(empty), D::kNotShown);
    EXPECT_FALSE(shown);
    UseStrings("frames.txt", "unfinished.txt", "copies.txt");
    EXPECT_EQ(run(document), D::kNotShown) << "a layout without its full stop";
    // The same outcome as for the broken list: a file that cannot be found keeps the dialog from
    // opening, and the caller gets kNotShown, not a cancel.
    UseStrings("frames.txt", "missing.txt", "copies.txt");
    EXPECT_EQ(run(document), D::kNotShown) << "no such file";
    EXPECT_FALSE(shown);
}

TEST_F(LayoutChooserTest, TheObjectsOwnLayoutIsChosenToStartWith)
{
    const InsetArea area{0, 250, 250, 750, 750, {0, 0}};
    const LONG record = pictures.Database()->AddLayoutRecordRef("Centred", 0, &area, 1);
    ASSERT_GT(record, 0);
    struct Case {
        const char* name;
        LONG layout;
        BOOL copies;
        LRESULT selected;
    };
    for (const Case& c : {Case{"its_own", record, FALSE, 2}, Case{"copies_start_with_none", record, TRUE, 0},
                          Case{"no_layout", 0, FALSE, 0}, Case{"a_record_that_is_not_there", record + 50, FALSE, 0}}) {
        SCOPED_TRACE(c.name);
        picture->m_common.m_layoutRecord = c.layout;
        D dialog(document, c.copies);
        // Neither a line number nor the list box's error value -1, so a step that did not run
        // shows up in the comparison.
        LRESULT selected = -9;
        Script({[&](HWND dlg) {
            selected = SendDlgItemMessage(dlg, D::IDC_LAYOUTS, LB_GETCURSEL, 0, 0);
            driver.Key(VK_ESCAPE);
        }});
        dialog.RunChooser();
        EXPECT_EQ(selected, c.selected);
    }
    picture->m_common.m_layoutRecord = 0;
}

// Needs no fixture, as FitToPage works on numbers alone. A 2000 by 1000 page in the 100 by 100
// area becomes 100 wide and 50 high. Centred, it runs from 45 to 95 down, and the extra pixel on
// each side makes that 44 to 96. A page of zero width has no shape to keep and gets the whole
// area.
TEST(LayoutChooserPreview, FitsThePageInTheControlKeepingItsShape)
{
    struct Case {
        SIZE page;
        RECT fitted;  // within (10, 20)-(110, 120), one pixel more on every side
    };
    for (const Case& c : {Case{{2000, 1000}, {9, 44, 111, 96}}, Case{{1000, 2000}, {34, 19, 86, 121}},
                          Case{{1000, 1000}, {9, 19, 111, 121}}, Case{{0, 1000}, {9, 19, 111, 121}}}) {
        const RECT r = D::FitToPage(RECT{10, 20, 110, 120}, c.page);
        EXPECT_EQ(r.left, c.fitted.left) << c.page.cx << "x" << c.page.cy;
        EXPECT_EQ(r.top, c.fitted.top) << c.page.cx << "x" << c.page.cy;
        EXPECT_EQ(r.right, c.fitted.right) << c.page.cx << "x" << c.page.cy;
        EXPECT_EQ(r.bottom, c.fitted.bottom) << c.page.cx << "x" << c.page.cy;
    }
}

}  // namespace
