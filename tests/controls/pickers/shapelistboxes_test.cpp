// The lists of shapes in a dialog of the test's own: the warp-shape list's items, its selection
// by exact name and what it answers; the shape list's previews of each kind, drawn in their
// proportions; and the shape choice dialog of the program's resources, ended by a double click.
#include "controls/pickers/shapelistboxes.h"

#include "app/core/resourcestring.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kList = 315;

constexpr const char kScript[] = R"(
800 DIALOG 0, 0, 200, 160
STYLE WS_POPUP | WS_CAPTION
CAPTION "Shapes"
FONT 8, "MS Sans Serif"
BEGIN
    LISTBOX 315, 6, 6, 188, 148, LBS_OWNERDRAWFIXED | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP
END
)";

CWarpShape* NewWarp(const char* name)
{
    auto* shape = new CWarpShape();
    shape->m_name = name;
    auto at = [](LONG x, LONG y) { return POINT{x << 16, y << 16}; };
    shape->m_envelope.m_direction = WARP_VERTICAL;
    shape->m_envelope.m_sides[0].SetQuadratic(at(0, 300), at(500, -300), at(1000, 300));
    shape->m_envelope.m_sides[1].SetLine(at(1000, 300), at(1000, 1000));
    shape->m_envelope.m_sides[2].SetLine(at(1000, 1000), at(0, 1000));
    shape->m_envelope.m_sides[3].SetLine(at(0, 1000), at(0, 300));
    return shape;
}

// A gallery shape of a kind; outlines are a unit square with bounds of the proportions given.
CGalleryShape* NewShape(const char* name, int16_t kind, LONG width = 1, LONG height = 1)
{
    auto* shape = new CGalleryShape;
    shape->m_name = name;
    shape->m_kind = kind;
    shape->m_bounds = RECT{0, 0, width << 16, height << 16};
    shape->m_path.MoveTo(0, 0);
    shape->m_path.LineTo(FIXED_ONE, 0);
    shape->m_path.LineTo(FIXED_ONE, FIXED_ONE);
    shape->m_path.LineTo(0, FIXED_ONE);
    shape->m_path.AddClose();
    shape->m_path.AddEnd();
    return shape;
}

class ShapeListTest : public dlgtest::FrameworkDialogFixture {
protected:
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        module = Load(kScript);
        ASSERT_TRUE(module);
        UseResources(module);
        ASSERT_TRUE(dialog.Create(800));
    }
    void TearDown() override
    {
        dialog.DestroyWindow();
        FrameworkDialogFixture::TearDown();
        if (module)
            FreeResourceLibrary(module);
    }
    void Show()
    {
        dialog.ShowWindow(SW_SHOW);
        ::SetFocus(dialog.m_hWnd);
        driver.RunUntilIdle();
    }
    // The box of the pixels of the colour within an item's preview area.
    RECT Drawn(HWND list, const RECT& area, COLORREF colour)
    {
        RECT box{area.right, area.bottom, area.left, area.top};
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (TestDriver::PixelAt(list, x, y) == colour) {
                    box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }

    HINSTANCE module{};
    CDialog dialog;
};

TEST_F(ShapeListTest, WarpListSelectsByExactNameAndAnswersItsShape)
{
    CWarpShapeListBox list;
    list.SubclassDlgItem(kList, &dialog);
    CWarpShapeList shapes;
    shapes.Add(NewWarp("Arch"));
    shapes.Add(nullptr);  // skipped
    shapes.Add(NewWarp("Wave"));
    list.FillWarpShapes(shapes, "Rectangle");
    list.RemeasureItems();
    ASSERT_EQ(list.GetCount(), 3);
    const CString wave("Wave"), upper("WAVE"), missing("Flag");
    struct Case {
        const char* name;
        const CString* selected;
        int index;
        CWarpShape* answered;
    } cases[] = {
        {"by name", &wave, 2, shapes.GetShape(2)},
        {"the none item", nullptr, 0, nullptr},
        {"another letter case", &upper, -1, nullptr},
        {"no such shape", &missing, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list.SelectWarpShape(c.selected), c.index);
        EXPECT_EQ(list.GetCurSel(), c.index);
        EXPECT_EQ(list.GetSelectedWarpShape(), c.answered);
    }
    // Items are twice the font's height.
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetWindowFontMetrics(&list, &tm));
    RECT item{};
    list.GetItemRect(0, &item);
    EXPECT_EQ(item.bottom - item.top, 2 * tm.tmHeight);
    // Without a shape list, only the none item: a grey box with a black frame.
    CWarpShapeList none;
    list.FillWarpShapes(none, "Rectangle");
    ASSERT_EQ(list.GetCount(), 1);
    Show();
    list.GetItemRect(0, &item);
    const RECT grey = Drawn(list.m_hWnd, item, RGB(128, 128, 128));
    EXPECT_EQ(grey.left, item.left + 2);
    EXPECT_EQ(grey.right, item.left + 1 + 8 * tm.tmAveCharWidth - 1);
    EXPECT_EQ(TestDriver::PixelAt(list.m_hWnd, item.left + 1, (item.top + item.bottom) / 2), RGB(0, 0, 0));
    shapes.RemoveAllShapes();
}

TEST_F(ShapeListTest, ShapePreviewsKeepTheirProportions)
{
    CShapeList list;
    list.SubclassDlgItem(kList, &dialog);
    CGalleryShapeList shapes;
    shapes.Add(NewShape("Tall", GALLERY_PATH, 1, 2));
    shapes.Add(NewShape("Line", GALLERY_LINE));
    shapes.Add(NewShape("Box", GALLERY_RECTANGLE));
    shapes.Add(NewShape("Flat", GALLERY_PATH, 1, 0));  // no height: its name only
    list.FillShapes(shapes);
    list.RemeasureItems();
    ASSERT_EQ(list.GetCount(), 4);
    Show();
    RECT item{};
    // The tall shape: as high as the preview box, half as wide as high, centred in a box twice as
    // wide as high.
    list.GetItemRect(0, &item);
    const RECT box{item.left + 1, item.top + 2, item.left + 1 + 2 * (item.bottom - 3 - item.top - 2), item.bottom - 3};
    const RECT tall = Drawn(list.m_hWnd, RECT{box.left, box.top - 1, box.right, box.bottom + 1}, RGB(0, 0, 0));
    EXPECT_NEAR(tall.top, box.top, 1);
    EXPECT_NEAR(tall.bottom, box.bottom, 1);
    const int height = box.bottom - box.top;
    EXPECT_NEAR(tall.right - tall.left, height / 2, 2);
    EXPECT_NEAR((tall.left + tall.right) / 2, (box.left + box.right) / 2, 1);
    // The line: a 3-pixel black diagonal from the inset box's top left.
    list.GetItemRect(1, &item);
    const RECT inset{item.left + 5, item.top + 4, 0, item.bottom - 5};
    EXPECT_EQ(TestDriver::PixelAt(list.m_hWnd, inset.left + 1, inset.top + 1), RGB(0, 0, 0));
    EXPECT_EQ(TestDriver::PixelAt(list.m_hWnd, inset.left + 4, inset.top), RGB(255, 255, 255));
    // The box: grey inside a black frame.
    list.GetItemRect(2, &item);
    EXPECT_EQ(TestDriver::PixelAt(list.m_hWnd, item.left + 12, (item.top + item.bottom) / 2), RGB(128, 128, 128));
    // The flat shape draws nothing in its box.
    list.GetItemRect(3, &item);
    const RECT flat = Drawn(list.m_hWnd, RECT{item.left, item.top, item.left + 20, item.bottom}, RGB(0, 0, 0));
    EXPECT_GE(flat.left, flat.right) << "no preview";
}

class ShapeChoiceTest : public dlgtest::FrameworkDialogFixture {
protected:
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        UseProgramResources();
    }
};

TEST_F(ShapeChoiceTest, DoubleClickChoosesTheShape)
{
    CGalleryShapeList shapes;
    for (const char* name : {"One", "Two", "Three"})
        shapes.Add(NewShape(name, GALLERY_PATH));
    CShapeChoiceDialog dialog(shapes);
    dialog.m_index = 1;
    int selectedAtStart = -2;
    Script({[&](HWND dlg) {
        HWND list = GetDlgItem(dlg, IDC_SHAPE_CHOICE_LIST);
        selectedAtStart = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
        RECT item{};
        SendMessage(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
        driver.DoubleClick(TestDriver::At(list, item.left + 40, (item.top + item.bottom) / 2));
    }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(selectedAtStart, 1) << "the index given is preselected";
    EXPECT_EQ(dialog.m_index, 2);
}

}  // namespace
