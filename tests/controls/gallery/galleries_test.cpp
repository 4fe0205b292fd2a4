// The gallery popups on the headless screen, owned by a window that writes down the commands it
// hears: each kind's layout, the arrow keys, the mouse, the values behind the cells and what a
// mixed value leaves alone, the "more" dialogs, the drawn shapes and warp shapes of the program's
// files; and each popup as a person sees it, against its expected picture.
#include "controls/gallery/galleries.h"

#include "app/core/pathmanager.h"
#include "app/core/resourcestring.h"
#include "controls/buttons/spinbutton.h"
#include "controls/definitions/shapelists.h"
#include "controls/pickers/linewidthpicker.h"
#include "controls/pickers/shapelistboxes.h"
#include "platform/user/messagebox.h"
#include "storage/color.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the shared gallery popups, which accessor functions hand out and which keep their values
// from one opening to the next, over an owner window that records what reaches it. A test puts a
// value into a popup, opens it, moves the highlight by key, mouse or SetCurrent, and ends it with
// Enter or a click. It then reads the value back from the closed popup and compares the owner's
// list of commands. The value has to be set before opening wherever the first highlight matters.
// Since popups and shape lists outlive a test, the teardown closes and empties them.
constexpr UINT kCommand = 704;

// The window that opens the popups: it hears their commands and keeps the current gallery shape.
class COwnerWnd : public CWnd, public CGalleryShapeOwner {
public:
    // Keeps wParam with its high word, so a comparison with kCommand also shows that no
    // notification code came along. The message still goes on to CWnd.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND)
            commands.push_back(static_cast<UINT>(wParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // Keeps the bare pointer. The shape belongs to the gallery list, so tests compare addresses
    // and do not read through it.
    void SetCurrentGalleryShape(const CGalleryShape* shape) override
    {
        current = shape;
        ++shapesSet;
    }
    std::vector<UINT> commands;
    // Starts as an address that is no shape, so that a null told by a popup differs from not
    // having been told at all.
    const CGalleryShape* current = reinterpret_cast<const CGalleryShape*>(1);
    int shapesSet = 0;
};

class GalleryTest : public dlgtest::FrameworkDialogFixture {
protected:
    // The popups need the program's resources, the spin button class, an owner window and the
    // definition files, so all of these stand before a test opens anything.
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        UseProgramResources();
        SetResourceLibrary(AfxGetResourceHandle());
        ASSERT_TRUE(RegisterSpinButtonClass());
        // The class name returned lies in a buffer that MFC reuses, so it goes straight into
        // CreateEx.
        LPCSTR cls = AfxRegisterWndClass(0, ::LoadCursor(HINSTANCE(), IDC_ARROW));
        ASSERT_TRUE(owner.CreateEx(0, cls, "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, HWND(), HMENU()));
        // The program's definition files, in a program folder of the test's own.
        for (const char* name : {"ORV.WRP", "ORVSHAPE.DAT"})
            fs::copy_file(std::string(ORV_SOURCE_DIR "/resources/definitions/") + name, files.File(name));
        // The path manager is shared by the whole process, so the old directory is kept for
        // TearDown. Working on copies lets a test delete a definition file without touching the
        // source tree.
        savedProgram = GetPathManager().GetProgramDirectory();
        GetPathManager().SetProgramDirectory((files.Path() + "/").c_str());
    }
    void TearDown() override
    {
        // A popup opened twice stands here twice, and one that ended by itself has no window any
        // more, so the handle decides. The popups go before the window that owns them.
        for (CGalleryPopup* popup : opened)
            if (popup->m_hWnd)
                popup->Close();
        owner.DestroyWindow();
        // One test trims the shape list to 30 and another empties the warp list; clearing both
        // keeps such changes out of the next test.
        GetGalleryShapeList().RemoveAllShapes();
        GetWarpShapeList().RemoveAllShapes();
        GetPathManager().SetProgramDirectory(savedProgram);
        SetResourceLibrary(HINSTANCE());
        FrameworkDialogFixture::TearDown();
    }
    // Creates, places and shows the popup as a palette does, with the focus in it.
    void Open(CGalleryPopup& popup)
    {
        // Filled in before Create, so the handle is there for whatever the popup does while it is
        // being created.
        popup.m_owner = owner.m_hWnd;
        // A failure here leaves Open but not the test that called it, and the popup does not enter
        // the teardown list.
        ASSERT_TRUE(popup.Create(&owner, kCommand));
        // The zero width and height are ignored under SWP_NOSIZE: the popup sizes itself, and the
        // layout test measures that size.
        popup.SetWindowPos(nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        popup.ShowWindow(SW_SHOW);
        // The focus is needed for the arrow keys to arrive, and losing it closes the popup.
        popup.SetFocus();
        driver.RunUntilIdle();
        opened.push_back(&popup);
    }
    void Press(UINT key)
    {
        driver.Key(key);
        driver.RunUntilIdle();
    }
    // The middle of the cell keeps clear of its edges. The none row has a rectangle too, so
    // kNoneCell works here like a grid index.
    POINT CellPoint(CGalleryPopup& popup, int cell)
    {
        const RECT r = popup.CellRect(cell);
        return TestDriver::At(popup.m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The picture taken and the expected one share a file name; the first lies in the test's own
    // directory, the second among the fixtures.
    void Shot(CGalleryPopup& popup, const std::string& name)
    {
        const std::string shot = files.Picture(name);
        ASSERT_TRUE(TestDriver::Screenshot(popup.m_hWnd, shot));
        orvtest::ExpectPngMatchesFixture(shot, ORV_SOURCE_DIR "/tests/controls/gallery/fixtures/" + name);
    }

    CTestDirectory files;
    COwnerWnd owner;
    CString savedProgram;
    // Borrowed pointers to the shared popups, nothing to delete.
    std::vector<CGalleryPopup*> opened;
};

TEST_F(GalleryTest, EachKindLaysOutItsGridAndRows)
{
    TEXTMETRIC tm{};
    {
        // The metrics must come from the popups' own font, since row heights and label widths
        // follow from it. The old font goes back in before the DC is released.
        HDC screen = ::GetDC(HWND());
        HGDIOBJ old = ::SelectObject(screen, GetColorPalette(0).GetPopupFont()->GetSafeHandle());
        ::GetTextMetrics(screen, &tm);
        ::SelectObject(screen, old);
        ::ReleaseDC(HWND(), screen);
    }
    const int row = tm.tmHeight + 8;
    struct Case {
        const char* name;
        CGalleryPopup* popup;
        int columns, rows, cellWidth, cellHeight, none, more;  // cell width -1: set by the labels
    } cases[] = {
        {"colours", &GetColorPalette(1), 5, 5, 18, 18, row, row},
        {"lines", &GetLineGallery(), 1, 5, -1, tm.tmHeight + 8, row, row},
        {"text outlines", &GetTextOutlineGallery(), 1, 11, -1, tm.tmHeight + 8, row, row},
        {"shadows", &GetShadowGallery(), 1, 4, -1, tm.tmHeight + 8, row, 0},
        {"text shadows", &GetTextShadowGallery(), 1, 8, -1, tm.tmHeight + 8, row, 0},
        {"shapes", &GetShapePicker(), 6, 6, 30, 30, 0, row},
        {"warp shapes", &GetWarpShapePicker(), 4, 8, 8 * tm.tmAveCharWidth + 6, 2 * tm.tmHeight,
         2 * tm.tmHeight + 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(*c.popup);
        RECT window{};
        c.popup->GetWindowRect(&window);
        const RECT grid = c.popup->GetGridRect();
        // For a gallery sized by its labels the width is taken from the grid itself, so its real
        // test is the lower bound further down.
        const int cellWidth = c.cellWidth >= 0 ? c.cellWidth : (grid.right - grid.left) / c.columns;
        EXPECT_EQ(grid.right - grid.left, c.columns * cellWidth);
        EXPECT_EQ(grid.bottom - grid.top, c.rows * c.cellHeight);
        // The 8 is a margin of 4 on each side. For the colours, with a text height of 16, a row is
        // 24, the window is 5 * 18 + 8 = 98 wide and 90 + 24 + 24 + 8 = 146 high, and the grid
        // starts at 24 + 4 = 28.
        EXPECT_EQ(window.right - window.left, c.columns * cellWidth + 8);
        EXPECT_EQ(window.bottom - window.top, c.rows * c.cellHeight + c.more + c.none + 8);
        EXPECT_EQ(grid.top, c.none + 4);
        if (c.cellWidth < 0) {
            EXPECT_GT(cellWidth, 10 * tm.tmAveCharWidth) << "room for the sample and the widest label";
        }
        c.popup->Close();
    }
}

TEST_F(GalleryTest, ArrowKeysWalkTheGridAndTheRows)
{
    CColorPaletteWnd& palette = GetColorPalette(0);
    // Cells count row by row, 0 to 24 in five columns. Down from 22 would be 27, past the grid, so
    // it reaches the more row; up from there lands on 20, the start of the last row. Left from 10
    // and right from 14 stay put, as the ends of a row do not wrap. With nothing highlighted, Down
    // enters at the top, Up at the bottom, Left at 4 and Right at 0.
    struct Case {
        int from;
        UINT key;
        int to;
    } cases[] = {
        {kNoneCell, VK_DOWN, 0},       {2, VK_UP, kNoneCell},       {22, VK_DOWN, kMoreCell},
        {kMoreCell, VK_DOWN, kMoreCell}, {kNoneCell, VK_UP, kNoneCell}, {kNoCell, VK_DOWN, kNoneCell},
        {kNoCell, VK_UP, kMoreCell},   {kMoreCell, VK_UP, 20},      {12, VK_LEFT, 11},
        {10, VK_LEFT, 10},             {14, VK_RIGHT, 14},          {12, VK_RIGHT, 13},
        {kNoCell, VK_LEFT, 4},         {kNoCell, VK_RIGHT, 0},      {kNoneCell, VK_LEFT, kNoneCell},
        {kMoreCell, VK_RIGHT, kMoreCell}, {7, VK_DOWN, 12},         {7, VK_UP, 2},
    };
    Open(palette);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " key " << c.key);
        // Each case sets its own start, so a wrong step does not spoil the cases after it.
        palette.SetCurrent(c.from);
        Press(c.key);
        EXPECT_EQ(palette.GetCurrent(), c.to);
    }
    // A grid without rows above and below: the shape gallery has only "more".
    Open(GetShapePicker());
    GetShapePicker().SetCurrent(3);
    Press(VK_UP);
    EXPECT_EQ(GetShapePicker().GetCurrent(), 3) << "no none row above the first row";
    GetShapePicker().SetCurrent(kNoCell);
    Press(VK_DOWN);
    EXPECT_EQ(GetShapePicker().GetCurrent(), 0);
    // Walking about with the arrows moves the highlight and sends nothing.
    EXPECT_TRUE(owner.commands.empty());
}

TEST_F(GalleryTest, MouseHighlightsAndChooses)
{
    CColorPaletteWnd& palette = GetColorPalette(0);
    palette.SetColor(0xFF000000);
    Open(palette);
    EXPECT_EQ(palette.GetCurrent(), 1) << "black is the second cell";
    driver.MoveMouse(CellPoint(palette, kNoneCell));
    driver.RunUntilIdle();
    EXPECT_EQ(palette.GetCurrent(), kNoneCell);
    driver.MoveMouse(CellPoint(palette, 13));
    driver.RunUntilIdle();
    EXPECT_EQ(palette.GetCurrent(), 13);
    // Pressed on a cell, released outside everything: closed without a command.
    driver.Press(CellPoint(palette, 13));
    // This point is inside the popup's window but in the margin around the cells, so the release
    // hits no cell.
    driver.Release(TestDriver::At(palette.m_hWnd, 1, 1));
    driver.RunUntilIdle();
    EXPECT_EQ(palette.m_hWnd, HWND()) << "closed";
    EXPECT_TRUE(owner.commands.empty());
    EXPECT_EQ(::GetCapture(), HWND()) << "the mouse is free again";
    // Clicked on yellow: the command, the colour, and the popup gone.
    Open(palette);
    driver.Click(CellPoint(palette, 13));
    driver.RunUntilIdle();
    EXPECT_EQ(owner.commands, std::vector<UINT>{kCommand});
    // The stored colour is not a COLORREF: black was 0xFF000000 above and yellow is 0x000000FF,
    // where a COLORREF would have 0 and 0x0000FFFF.
    EXPECT_EQ(static_cast<DWORD>(palette.GetColor()), 0x000000FFu);
    EXPECT_EQ(palette.m_hWnd, HWND());
    // Losing the focus closes it.
    Open(palette);
    owner.SetFocus();
    driver.RunUntilIdle();
    EXPECT_EQ(palette.m_hWnd, HWND());
    // Still the one command from the click, so closing on lost focus sends none.
    EXPECT_EQ(owner.commands.size(), 1u);
}

TEST_F(GalleryTest, ValuesComeFromTheCellsAndAMixedValueIsLeftAlone)
{
    struct Case {
        const char* name;
        std::function<void()> set;       // the value the palette starts with
        int cell;                        // the cell chosen (kNoCell: Enter with none highlighted)
        bool command;
        std::function<bool()> holds;     // the value afterwards
        CGalleryPopup* popup;
    };
    CColorPaletteWnd& colors = GetColorPalette(2);
    CLineGalleryPopup& lines = GetLineGallery();
    CShadowGalleryPopup& shadows = GetTextShadowGallery();
    const Case cases[] = {
        {"colour cell", [&] { colors.SetColor(0x00FF0000); }, 3, true,
         [&] { return colors.GetColor() == 0x00FFFF00; }, &colors},
        {"no colour", [&] { colors.SetColor(0x00FF0000); }, kNoneCell, true, [&] { return colors.IsNoColor(); },
         &colors},
        // A colour the table lacks (as a mixed one) highlights nothing; Enter keeps it and tells
        // nobody.
        {"colour not in the table", [&] { colors.SetColor(0x00123456); }, kNoCell, false,
         [&] { return colors.GetColor() == 0x00123456; }, &colors},
        {"mixed colour", [&] { colors.SetColor(-1); }, kNoCell, false, [&] { return colors.GetColor() == -1; },
         &colors},
        {"line cell", [&] { lines.SetLine(1, 0, 0); }, 3, true,
         [&] {
             // Cell 3 is the fourth width, 4 points, held as a Fixed. The style goes from 1 to -1
             // together with it.
             int16_t s, v;
             Fixed w;
             lines.GetLine(&s, &v, &w);
             return s == -1 && v == 0 && w == 4 * FIXED_ONE;
         },
         &lines},
        {"no line", [&] { lines.SetLine(-1, 0, 2 * FIXED_ONE); }, kNoneCell, true,
         [&] {
             int16_t s, v;
             Fixed w;
             lines.GetLine(&s, &v, &w);
             return s == 0 && v == 0 && w == 0;
         },
         &lines},
        {"mixed line", [&] { lines.SetLine(-1, 0, static_cast<Fixed>(0x80000000)); }, kNoCell, false,
         [&] {
             // Style -1 does not tell a mixed line, because the 4 point line above has it as well;
             // the width 0x80000000 does.
             int16_t s, v;
             Fixed w;
             lines.GetLine(&s, &v, &w);
             return s == -1 && w == static_cast<Fixed>(0x80000000);
         },
         &lines},
        {"block shadow", [&] { shadows.SetShadow(0, 0, 0, 0); }, 6, true,
         [&] {
             // All four values started at zero, so each number found here was put in by the cell.
             int16_t s, v;
             Fixed x, y;
             shadows.GetShadow(&s, &v, &x, &y);
             return s == 2 && v == 1 && x == 1280 && y == 1280;
         },
         &shadows},
        {"mixed shadow", [&] { shadows.SetShadow(-1, 1, 7, 7); }, kNoCell, false,
         [&] {
             // The 7 is the offset set before opening; finding it again shows that Enter wrote
             // nothing over it.
             int16_t s, v;
             Fixed x, y;
             shadows.GetShadow(&s, &v, &x, &y);
             return s == -1 && x == 7;
         },
         &shadows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.commands.clear();
        c.set();
        Open(*c.popup);
        // Without a cell to choose, the highlight stays as opening left it, and the next check
        // then proves that the value matched no cell.
        if (c.cell != kNoCell)
            c.popup->SetCurrent(c.cell);
        EXPECT_EQ(c.popup->GetCurrent(), c.cell);
        Press(VK_RETURN);
        EXPECT_EQ(owner.commands.size(), c.command ? 1u : 0u);
        EXPECT_EQ(c.popup->m_hWnd, HWND()) << "the popup ends either way";
        EXPECT_TRUE(c.holds());
    }
    // No colour is asked for with -2 and shown as the none row.
    colors.SetColor(-2);
    // No popup is open here: setting a value moves the highlight even without a window.
    EXPECT_EQ(colors.GetCurrent(), kNoneCell);
    EXPECT_TRUE(colors.IsNoColor());
    lines.SetLine(-1, 1, 0x312);
    EXPECT_EQ(lines.GetCurrent(), -1) << "the line gallery has no relative widths";
    GetTextOutlineGallery().SetLine(-1, 1, 0x312);
    // The same three arguments match the third row here and nothing in the line gallery, as each
    // gallery searches its own rows.
    EXPECT_EQ(GetTextOutlineGallery().GetCurrent(), 2);
}

TEST_F(GalleryTest, MoreOpensTheDialogsBehindThePopups)
{
    // Colour: Cancel tells nobody; OK tells at once and again as the popup ends.
    CColorPaletteWnd& colors = GetColorPalette(0);
    colors.SetColor(0x00FF0000);
    Open(colors);
    colors.SetCurrent(kMoreCell);
    // The answer is laid down before Enter, because the dialog opens and has to end while Press is
    // still running.
    Script({[&](HWND) { driver.Key(VK_ESCAPE); }});
    Press(VK_RETURN);
    EXPECT_TRUE(owner.commands.empty());
    EXPECT_EQ(colors.GetColor(), 0x00FF0000);
    EXPECT_EQ(colors.m_hWnd, HWND());
    Open(colors);
    colors.SetCurrent(kMoreCell);
    Script({[&](HWND) { driver.Key(VK_RETURN); }});
    Press(VK_RETURN);
    EXPECT_EQ(owner.commands, (std::vector<UINT>{kCommand, kCommand}));
    // Compared as RGB, since a colour that has been through the dialog need not come back in the
    // same stored form.
    EXPECT_EQ(ColorToRgb(static_cast<DWORD>(colors.GetColor())), ColorToRgb(0x00FF0000));
    // Line: the custom width dialog, from the current width in points.
    owner.commands.clear();
    CLineGalleryPopup& lines = GetLineGallery();
    lines.SetLine(-1, 0, 3 * FIXED_ONE);
    Open(lines);
    lines.SetCurrent(kMoreCell);
    std::string start;
    Script({[&](HWND dlg) {
        char text[16] = {};
        GetDlgItemText(dlg, IDC_CUSTOM_WIDTH, text, sizeof text);
        start = text;
        Retype(dlg, IDC_CUSTOM_WIDTH, "12");
        // Posted, so that this function has returned before the dialog handles OK and ends.
        PostMessage(dlg, WM_COMMAND, IDOK, 0);
    }});
    Press(VK_RETURN);
    EXPECT_EQ(start, "3");
    int16_t style, variant;
    Fixed width;
    lines.GetLine(&style, &variant, &width);
    EXPECT_EQ(style, -1);
    EXPECT_EQ(width, 12 * FIXED_ONE);
    EXPECT_EQ(owner.commands.size(), 2u);
    // Shape: the shape choice dialog over the whole gallery, which holds more than the grid.
    owner.commands.clear();
    CShapePicker& shapes = GetShapePicker();
    shapes.SetChosen(2);
    Open(shapes);
    // The grid has 6 by 6 cells, 0 to 35, so shape 40, picked below, has no cell of its own.
    ASSERT_GT(GetGalleryShapeList().GetSize(), 36);
    shapes.SetCurrent(kMoreCell);
    int preselected = -1;
    Script({[&](HWND dlg) {
        HWND list = GetDlgItem(dlg, IDC_SHAPE_CHOICE_LIST);
        preselected = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
        // LB_SETCURSEL sends the dialog no selection notice, so the choice must be picked up when
        // OK arrives.
        SendMessage(list, LB_SETCURSEL, 40, 0);
        PostMessage(dlg, WM_COMMAND, IDOK, 0);
    }});
    Press(VK_RETURN);
    EXPECT_EQ(preselected, 2);
    EXPECT_EQ(shapes.GetChosen(), 40);
    EXPECT_EQ(owner.current, GetGalleryShapeList().GetShape(40));
    // One command here, where the colour and line dialogs gave two.
    EXPECT_EQ(owner.commands.size(), 1u);
}

TEST_F(GalleryTest, ShapeGalleryTellsItsOwnerTheShape)
{
    CShapePicker& shapes = GetShapePicker();
    shapes.SetChosen(-1);
    Open(shapes);
    EXPECT_EQ(shapes.GetChosen(), 0) << "opening without a shape chooses the first";
    // The owner hears of this first shape without a command; the single command counted after the
    // click shows that.
    EXPECT_EQ(owner.current, GetGalleryShapeList().GetShape(0));
    driver.Click(CellPoint(shapes, 7));
    driver.RunUntilIdle();
    EXPECT_EQ(shapes.GetChosen(), 7);
    EXPECT_EQ(owner.current, GetGalleryShapeList().GetShape(7));
    EXPECT_EQ(owner.commands, std::vector<UINT>{kCommand});
    // With fewer shapes than cells, an empty cell is still chosen, and gives no shape.
    while (GetGalleryShapeList().GetSize() > 30) {
        // Taking shapes from the end leaves the lower indices alone, and shape 7, which the owner
        // still points to, stays alive. The shape is deleted before its slot goes, while the list
        // can still give its address.
        const int last = GetGalleryShapeList().GetUpperBound();
        delete GetGalleryShapeList().GetShape(last);
        GetGalleryShapeList().RemoveAt(last);
    }
    Open(shapes);
    // The 30 shapes left fill cells 0 to 29, so 33 is a cell of the grid without a shape.
    shapes.SetCurrent(33);
    Press(VK_RETURN);
    EXPECT_EQ(shapes.GetChosen(), 33);
    EXPECT_EQ(owner.current, nullptr);
}

TEST_F(GalleryTest, WarpGalleryChoosesByCellAndKeepsOpenWithoutOne)
{
    CWarpShapePicker& warps = GetWarpShapePicker();
    Open(warps);
    ASSERT_GT(GetWarpShapeList().GetSize(), 0) << "the program's warp shapes are read";
    warps.SelectByName("wave");
    // Has to hold before going on, as the index is used to fetch the shape in the next line.
    ASSERT_GE(warps.GetCurrent(), 0) << "names match in either case";
    EXPECT_EQ(GetWarpShapeList().GetShape(warps.GetCurrent())->m_name, "Wave");
    warps.SelectByName("No Such Shape");
    // An unknown name clears the highlight that "wave" had set.
    EXPECT_EQ(warps.GetCurrent(), kNoCell);
    Press(VK_RETURN);
    // This differs from the colour, line and shadow popups, which close on Enter even with nothing
    // highlighted.
    EXPECT_NE(warps.m_hWnd, HWND()) << "Enter with no cell does nothing";
    EXPECT_TRUE(owner.commands.empty());
    warps.SetCurrent(5);
    Press(VK_RETURN);
    EXPECT_EQ(warps.GetChosen(), 5);
    EXPECT_EQ(warps.GetChosenShape(), GetWarpShapeList().GetShape(5));
    EXPECT_EQ(owner.commands.size(), 1u);
    Open(warps);
    warps.SetCurrent(kNoneCell);
    Press(VK_RETURN);
    EXPECT_TRUE(warps.IsNone());
    EXPECT_EQ(warps.GetChosenShape(), nullptr);
    // A missing "ORV.WRP" leaves the gallery empty but working.
    GetWarpShapeList().RemoveAllShapes();
    // The list was emptied first, since shapes already read would otherwise still be there. The
    // file removed is the test's copy.
    fs::remove(files.File("ORV.WRP"));
    Open(warps);
    EXPECT_EQ(GetWarpShapeList().GetSize(), 0);
    warps.SetCurrent(0);
    Press(VK_RETURN);
    // Cell 0 can still be chosen in the empty gallery, but there is no shape behind it.
    EXPECT_EQ(warps.GetChosenShape(), nullptr);
}

TEST_F(GalleryTest, PopupsAsTheyLook)
{
    struct Case {
        const char* name;
        CGalleryPopup* popup;
        int current;
    } cases[] = {
        {"gallery_colors.png", &GetColorPalette(0), 12},
        {"gallery_lines.png", &GetLineGallery(), 2},
        {"gallery_outlines.png", &GetTextOutlineGallery(), 5},
        {"gallery_shadows.png", &GetShadowGallery(), kNoneCell},
        {"gallery_text_shadows.png", &GetTextShadowGallery(), 6},
        {"gallery_shapes.png", &GetShapePicker(), 10},
        {"gallery_warps.png", &GetWarpShapePicker(), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(*c.popup);
        // Set after opening, because opening may put the highlight where the popup's value is.
        c.popup->SetCurrent(c.current);
        // The new highlight must be painted before the picture is taken, hence the repaint and the
        // idle run.
        c.popup->Invalidate(TRUE);
        driver.RunUntilIdle();
        Shot(*c.popup, c.name);
        c.popup->Close();
    }
}

}  // namespace
