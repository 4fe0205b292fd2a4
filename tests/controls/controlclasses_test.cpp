// The registration of the controls' window classes as the program's start-up and exit make
// it, and one dialog of every control, looked at whole and with the tree combo box open.
#include "controls/controlclasses.h"

#include "controls/buttons/imagebutton.h"
#include "controls/buttons/labelbutton.h"
#include "controls/labels/colorlabel.h"
#include "controls/labels/framedlabel.h"
#include "controls/lists/entrycombobox.h"
#include "controls/lists/ownerdrawlistbox.h"
#include "controls/progress/progressmeter.h"
#include "tests/controls/common/control_dialog.h"
#include "tests/graphics/support/vectorwriters.h"

namespace {

// Checks which window classes exist after start-up and after exit, and compares a dialog full of
// controls with two stored pictures. The registration tests open an empty dialog first, because
// OpenDialog makes the script's instance the resource instance, under which the progress bar class
// is registered. The picture test hands the registration to the fixture through `classes` instead:
// it then runs after the resources are set and before the dialog is created, when the classes
// named in the script must already exist, and TearDown undoes it.
LRESULT OtherProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) { return DefWindowProc(hwnd, msg, w, l); }

bool ClassExists(HINSTANCE instance, const char* name)
{
    WNDCLASS wc;
    return GetClassInfo(instance, name, &wc) != 0;
}

class ControlClassesTest : public ctltest::ControlDialogTest {};

}  // namespace

TEST_F(ControlClassesTest, StartUpRegistersAndExitUnregistersTheirClasses)
{
    ASSERT_TRUE(OpenDialog("100 DIALOG 0, 0, 40, 40\nSTYLE WS_POPUP\nBEGIN\nEND\n"));
    EXPECT_TRUE(RegisterControlClasses());
    for (const char* name :
         {kSpinButtonClass, kWmfControlClass, kTreeComboBoxClass, kTreeComboListClass, kFrameEditClass})
        EXPECT_TRUE(ClassExists(AfxGetInstanceHandle(), name)) << name;
    // This class is looked up under the resource handle, the five above under the program's
    // instance.
    EXPECT_TRUE(ClassExists(AfxGetResourceHandle(), kProgressBarClass));
    // The first-message classes find themselves again; the tree combo classes are not
    // asked for and fail a second registration.
    EXPECT_TRUE(RegisterSpinButtonClass());
    EXPECT_TRUE(RegisterWmfControlClass());
    EXPECT_TRUE(RegisterProgressBarClass());
    EXPECT_FALSE(RegisterTreeComboClasses());
    UnregisterControlClasses();
    EXPECT_FALSE(ClassExists(AfxGetInstanceHandle(), kTreeComboBoxClass));
    EXPECT_FALSE(ClassExists(AfxGetInstanceHandle(), kTreeComboListClass));
    EXPECT_FALSE(ClassExists(AfxGetResourceHandle(), kProgressBarClass));
    // The spin button, picture control and frame text editor stay until the program ends.
    EXPECT_TRUE(ClassExists(AfxGetInstanceHandle(), kSpinButtonClass));
    EXPECT_TRUE(ClassExists(AfxGetInstanceHandle(), kFrameEditClass));
    EXPECT_TRUE(ClassExists(AfxGetInstanceHandle(), kWmfControlClass));
}

TEST_F(ControlClassesTest, AClassOfTheNameWithAnotherProcedureIsLeftAlone)
{
    ASSERT_TRUE(OpenDialog("100 DIALOG 0, 0, 40, 40\nSTYLE WS_POPUP\nBEGIN\nEND\n"));
    WNDCLASS wc;
    wc.lpfnWndProc = &OtherProc;
    wc.hInstance = AfxGetResourceHandle();
    wc.lpszClassName = kProgressBarClass;
    ASSERT_TRUE(RegisterClass(&wc));
    // The name is taken by a class with a different procedure, so registration must fail and not
    // adopt it.
    EXPECT_FALSE(RegisterProgressBarClass());
    WNDCLASS now;
    ASSERT_TRUE(GetClassInfo(AfxGetResourceHandle(), kProgressBarClass, &now));
    EXPECT_EQ(now.lpfnWndProc, &OtherProc);
    // The test registered this class itself and `classes` is empty, so TearDown would not remove
    // it.
    UnregisterClass(kProgressBarClass, AfxGetResourceHandle());
}

namespace {

// A list item that paints itself. The list box holds only a pointer to it as item data, so a
// swatch must live as long as its entry.
class CSwatch : public COwnerDrawItem {
public:
    CSwatch(const char* name, COLORREF color) : m_name(name), m_color(color) {}
    // Paints the ground first, then the colour patch and the text over it. For an item from (0,
    // 16) to (100, 32) the patch covers (2, 18) to (22, 30) and the text starts at x = 26, four
    // pixels after the patch.
    void Draw(COwnerDrawListBox*, DRAWITEMSTRUCT* item) override
    {
        CDC* dc = CDC::FromHandle(item->hDC);
        const bool selected = item->itemState & ODS_SELECTED;
        CBrush ground(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        dc->FillRect(&item->rcItem, &ground);
        RECT swatch{item->rcItem.left + 2, item->rcItem.top + 2, item->rcItem.left + 22, item->rcItem.bottom - 2};
        CBrush brush(m_color);
        dc->FillRect(&swatch, &brush);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT text = item->rcItem;
        text.left += 26;
        dc->DrawText(m_name, -1, &text, DT_SINGLELINE | DT_VCENTER);
    }
    void Measure(COwnerDrawListBox*, MEASUREITEMSTRUCT* item) override { item->itemHeight = 16; }
    // Only the pointer is kept, so the text must outlive the item; the test passes string
    // literals.
    const char* m_name;
    COLORREF m_color;
};

}  // namespace

TEST_F(ControlClassesTest, EveryControlInOneDialog)
{
    classes = {{&RegisterControlClasses, &UnregisterControlClasses}};
    // A disc of radius 5 about (6, 6): (1, 6) gives 25 and is red, (0, 6) gives 36 and is magenta.
    ctltest::WriteBmp(TempDir() + "/disk.bmp", 12, 12, [](int x, int y) {
        const int dx = x - 6, dy = y - 6;
        return dx * dx + dy * dy <= 25 ? RGB(200, 0, 0) : RGB(255, 0, 255);
    });
    // A triangle pointing down: rows 1 to 4 hold 7, 5, 3 and 1 black pixels, and rows 0 and 5
    // none.
    ctltest::WriteBmp(TempDir() + "/button.bmp", 9, 6, [](int x, int y) {
        return y >= 1 && x >= y && x < 9 - y ? RGB(0, 0, 0) : RGB(192, 192, 192);
    });
    // A triangle pointing right from column 1, with rows 1, 2, 3, 4, 3, 2 and 1 pixels wide.
    ctltest::WriteBmp(TempDir() + "/arrow.bmp", 5, 7, [](int x, int y) {
        return x >= 1 && x - 1 <= (y < 4 ? y : 6 - y) ? RGB(0, 0, 0) : RGB(255, 0, 255);
    });
    // A letter B: a stem three pixels wide, bars in rows 2, 6 and 11, and the right side in
    // columns 10 and 11 between them. The rest has the button face colour, so it merges with the
    // button.
    ctltest::WriteBmp(TempDir() + "/bold.bmp", 16, 14, [](int x, int y) {
        const bool stem = x >= 4 && x <= 6 && y >= 2 && y <= 11;
        const bool bowl = x >= 4 && x <= 11 && (y == 2 || y == 6 || y == 11 || ((x == 10 || x == 11) && y > 2 && y < 11 && y != 6));
        return stem || bowl ? RGB(0, 0, 0) : GetSysColor(COLOR_BTNFACE);
    });
    // The order of drawing matters: the roof reaches down to y = 12 and covers the top edge of the
    // walls, which begin at y = 10, and the door comes last so that the walls do not hide it.
    const auto wmf = vectortest::PlaceableFile(RECT{0, 0, 40, 30}, 96, [](HDC dc) {
        SetWindowOrgEx(dc, 0, 0, nullptr);
        SetWindowExtEx(dc, 40, 30, nullptr);
        vectortest::Shape(dc, RGB(0, 128, 255), RGB(0, 0, 128), 1);
        Rectangle(dc, 0, 10, 40, 30);
        vectortest::Shape(dc, RGB(200, 40, 0), RGB(120, 0, 0), 1);
        const POINT roof[3] = {{0, 12}, {20, 0}, {40, 12}};
        Polygon(dc, roof, 3);
        vectortest::Shape(dc, RGB(255, 255, 160), RGB(0, 0, 0), 1);
        Rectangle(dc, 16, 18, 24, 30);
    });
    // The temporary stream closes at the end of the statement, so the file is complete before
    // OpenDialog loads the script that names it.
    std::ofstream(TempDir() + "/house.wmf", std::ios::binary)
        .write(reinterpret_cast<const char*>(wmf.data()), static_cast<std::streamsize>(wmf.size()));
    const std::string t = TempDir();
    const std::string script = "DISK BITMAP \"" + t + "/disk.bmp\"\n710 BITMAP \"" + t + "/button.bmp\"\n711 BITMAP \"" +
                               t + "/arrow.bmp\"\n30 BITMAP \"" + t + "/bold.bmp\"\nHOUSE METAFILE \"" + t +
                               "/house.wmf\"\n" R"(
100 DIALOG 20, 20, 250, 170
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE
CAPTION "Every control"
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT "Category|RB", 10, 5, 5, 240, 12
    COMBOBOX 11, 5, 20, 140, 60, CBS_DROPDOWNLIST | WS_TABSTOP
    LTEXT "Copies:", 12, 155, 22, 30, 8
    EDITTEXT 13, 185, 20, 30, 12
    CONTROL "1,99,3", 14, "TrbSpinButton", WS_CHILD | WS_VISIBLE | 0x0009, 215, 20, 8, 12
    CONTROL "PCM;SHAPE;CIRCLE;$00C000;BTNSHADOW", 15, "TrbWmfControl", WS_CHILD | WS_VISIBLE, 5, 38, 30, 30
    CONTROL "PCM;WMF;HOUSE", 16, "TrbWmfControl", WS_CHILD | WS_VISIBLE, 40, 38, 40, 30
    CONTROL "SLT;SHAPE;TRIANGLERIGHT;$0000FF", 17, "TrbWmfControl", WS_CHILD | WS_VISIBLE, 85, 38, 20, 30
    LISTBOX 18, 110, 38, 80, 50, LBS_OWNERDRAWFIXED | WS_VSCROLL | WS_BORDER
    LTEXT "", 19, 195, 38, 50, 12
    PUSHBUTTON "", 20, 195, 56, 14, 12
    LTEXT "Heading in colour", 21, 5, 74, 100, 10
    LTEXT "%d%%", 22, 5, 92, 100, 10
    CONTROL "%d%% copied;0,200,150", 23, "TrbProgressBar", WS_CHILD | WS_VISIBLE | 0x0001, 110, 92, 80, 10
    PUSHBUTTON "Save|DISK|R2", 24, 5, 110, 60, 20
    PUSHBUTTON "Open|DISK|L", 25, 70, 110, 60, 20, WS_DISABLED
    LTEXT "Framed note|FS", 26, 140, 110, 60, 20
    DEFPUSHBUTTON "OK", 1, 140, 145, 50, 14
    PUSHBUTTON "Cancel", 2, 195, 145, 50, 14
END
)";
    ASSERT_TRUE(OpenDialog(script));
    CFramedLabel heading, note;
    ASSERT_TRUE(heading.ReplaceDlgItem(10, &dialog));
    ASSERT_TRUE(note.ReplaceDlgItem(26, &dialog));
    CTreeComboBox tree;
    ASSERT_TRUE(tree.ReplaceDlgItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP, &dialog, 11));
    tree.SetButtonBitmap(710);
    tree.SetArrowBitmap(711);
    tree.SetSelectedArrowBitmap(711);
    // Parents come before children: GetSubList(0) belongs to "Greeting cards", the first entry,
    // and SelectPath can find "Birthday" only once it has been added.
    tree.AddItem("Greeting cards", 0, 0);
    tree.AddItem("Birthday", 0, 0, tree.GetSubList(0));
    tree.AddItem("Thank you", 0, 0, tree.GetSubList(0));
    tree.AddItem("Banners", 0, 0);
    tree.AddItem("Calendars", 0, 0);
    tree.SelectPath("Greeting cards/Birthday");
    COwnerDrawListBox colours;
    ASSERT_TRUE(colours.SubclassDlgItem(18, &dialog));
    CSwatch red("Red", RGB(255, 0, 0)), green("Green", RGB(0, 160, 0)), blue("Blue", RGB(0, 0, 255));
    for (CSwatch* s : {&red, &green, &blue})
        colours.AddItemData(reinterpret_cast<LPARAM>(s));
    // The dialog made the list box before it was subclassed, and a fixed-height list is measured
    // at its creation, so the height is set here to match Measure.
    colours.SetItemHeight(0, 16);
    // Selects "Green", so the picture shows the highlighted branch of Draw beside the plain one.
    colours.SetCurSel(1);
    CImageButton bold;
    ASSERT_TRUE(bold.ReplaceDlgItem(20, &dialog));
    CBitmap* face = new CBitmap;
    ASSERT_TRUE(face->Attach(LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(30))));
    bold.SetBitmap(face, TRUE, TRUE);
    CColorLabel colour;
    ASSERT_TRUE(colour.SubclassDlgItem(21, &dialog));
    colour.m_backColor = RGB(0, 0, 128);
    colour.m_textColor = RGB(255, 255, 0);
    CProgressMeter meter;
    ASSERT_TRUE(meter.ReplaceDlgItem(22, &dialog));
    // 3 of 8 is 37.5 percent, so the picture also fixes which whole number the "%d%%" text shows.
    meter.SetRange(0, 8);
    meter.SetPos(3);
    CEntryComboBox size;
    RECT place;
    // Label 19 only marks a place. Its screen rectangle is turned into the dialog's client
    // coordinates, and the label is destroyed so that the combo box can take over its ID.
    GetWindowRect(Item(19), &place);
    dialog.ScreenToClient(&place);
    DestroyWindow(Item(19));
    // A drop-down combo box's height includes its open list; without the extra 60 pixels the list
    // would have almost no room.
    place.bottom += 60;
    ASSERT_TRUE(size.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN, place, &dialog, 19));
    // A dialog gives its font to the items of its template; this combo box was made afterwards and
    // must be given it.
    size.SendMessage(WM_SETFONT, dialog.SendMessage(WM_GETFONT), TRUE);
    for (const char* points : {"10", "12", "24"})
        size.AddString(points);
    size.SetWindowText("12");
    CLabelButton save, open;
    ASSERT_TRUE(save.SubclassDlgItem(24, &dialog));
    ASSERT_TRUE(open.SubclassDlgItem(25, &dialog));
    ShowWindow(Item(23), SW_SHOW);
    SetDlgItemText(dialog.m_hWnd, 13, "3");
    // OpenDialog has already painted once, and plain assignments such as m_backColor invalidate
    // nothing, so everything is redrawn before the picture is taken.
    RedrawWindow(dialog.m_hWnd, nullptr, HRGN(), RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    driver.RunUntilIdle();
    ExpectLook(dialog.m_hWnd, "all_controls");

    // Open, into the first category's list.
    tree.SetFocus();
    Key(dialog.m_hWnd, VK_F4);
    driver.RunUntilIdle();
    // The copied area starts at the dialog's top left corner. It reaches at least 120 pixels past
    // the right edge of the root list, to take in the sublist opened beside it.
    RECT d, l;
    dialog.GetWindowRect(&d);
    ::GetWindowRect(tree.Root()->m_pListWnd->m_hWnd, &l);
    // The dialog and the lists over it, copied from the screen.
    const int width = std::max(d.right, l.right + 120) - d.left, height = std::max(d.bottom, l.bottom) - d.top;
    HDC screen = GetDC(HWND());
    HDC copy = CreateCompatibleDC(screen);
    HBITMAP bits = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(copy, bits);
    BitBlt(copy, 0, 0, width, height, screen, d.left, d.top, SRCCOPY);
    // The bitmap must leave the memory context before that is deleted and before its pixels are
    // read for the PNG.
    SelectObject(copy, old);
    DeleteDC(copy);
    ReleaseDC(HWND(), screen);
    const std::string area = TempDir() + "/all_controls_open.png";
    ASSERT_TRUE(WriteBitmapPng(bits, area.c_str()));
    DeleteObject(bits);
    orvtest::ExpectPngMatchesFixture(area, std::string(ORV_SOURCE_DIR) + "/tests/controls/fixtures/all_controls_open.png");
    Key(dialog.m_hWnd, VK_ESCAPE);
    // The swatches were declared after the list box and are destroyed before it, so the list is
    // emptied while its pointers are still valid.
    colours.ResetContent();
}
