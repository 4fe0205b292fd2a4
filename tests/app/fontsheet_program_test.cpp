// The font sheet's preview in the program: Text > Font... on selected text of a card shows the
// sample as the text engine draws it at the zoom of the project window, on one line exactly as
// high as the box (small type stands on the baseline at three quarters of the box, type too big
// for it shows its lower part), and a symbol face picked from the face list shows characters
// of its own instead of the word. Over letters that are partly bold the sheet shows no style,
// and OK without a change records nothing. On the effects page, reached by Ctrl+Tab, the
// outline picker driven by keys switches on an outline that takes a colour standing out from
// the black letters, as one step. A frame gone while the sheet is open takes nothing, and text
// whose face was uninstalled keeps it unless another is chosen. In the character width dialog
// a typed width outside 50 to 200 percent is held at the nearest limit, and letters change
// nothing.
#include "app/textformat.h"
#include "controls/common/textsample.h"
#include "controls/dialogs/characterwidthdialog.h"
#include "controls/objectdialogs/fontsheet.h"
#include "platform/user/dialog.h"
#include "tests/app/support/program_fixture.h"
#include "tests/support/png_fixture.h"
#include "storage/documentdatabase.h"
#include "tests/view/text/text_bytes.h"
#include "text/editing/txp.h"
#include "text/flow/textframeobject.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/fontserver.h"
#include "text/model/stylerecord.h"
#include "text/model/textrecord.h"
#include "text/model/textstyle.h"
#include "view/commands/commandlist.h"
#include "view/editing/editcommands.h"
#include "view/editing/objectcommands.h"
#include "view/selection/selection.h"
#include "view/text/textundo.h"
#include "view/text/viewtext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kSymbolFamily = "Dingbat Sample";

// Where a picture has ink (pixels darker than light grey), inside its two-pixel frame.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
    int Height() const { return bottom < top ? 0 : bottom - top + 1; }
};

Ink InkOf(const orvtest::Picture& p)
{
    Ink ink;
    for (int y = 2; y < p.height - 2; ++y)
        for (int x = 2; x < p.width - 2; ++x) {
            const uint8_t* px = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
            if (px[0] + px[1] + px[2] >= 3 * 160)
                continue;
            ++ink.count;
            ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

// The pixels of two pictures of one size that differ, inside the frame.
int Differing(const orvtest::Picture& a, const orvtest::Picture& b)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    int n = 0;
    for (int y = 2; y < a.height - 2; ++y)
        for (int x = 2; x < a.width - 2; ++x) {
            const size_t i = (static_cast<size_t>(y) * a.width + x) * 3;
            n += !std::equal(a.rgb.begin() + i, a.rgb.begin() + i + 3, b.rgb.begin() + i);
        }
    return n;
}

class FontSheetInProgramTest : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        // A face of the program's own font files that is a symbol font: the dingbats the build
        // makes, listed under a name of their own.
        const std::string dingbats = std::string(ORV_BINARY_DIR) + "/app/TRBZA.TT";
        if (!fs::exists(dingbats))
            GTEST_SKIP() << "the build made no symbol fonts (python3-fonttools and fonts-urw-base35)";
        fs::create_directories(dir.File("install/FONTS"));
        fs::copy_file(dingbats, dir.File("install/FONTS/TRBAA.TTF"));
        std::ofstream(dir.File("install/ORV.FFL")) << "Tarrowbend Font File List\r\n"
                                                   << "P:\\FONTS\r\n"
                                                   << "0 -1 -1 -1 Dingbat|Sample\r\n";
        ASSERT_TRUE(Start());
        NewProject(PROJECT_CARD);
        view = ActiveView();
        ASSERT_TRUE(view);
        frame = DrawTextFrame(view, {280, 120}, {470, 220});
        ASSERT_TRUE(frame);
        TypeText(view, "Hello there");
        SelectThere();
    }
    void TearDown() override { SetModalDialogHook(nullptr); }

    // The last word selected, by Shift and the arrow keys.
    void SelectThere()
    {
        driver.Key(VK_END);
        for (int i = 0; i < 5; ++i)
            driver.KeyWith(VK_SHIFT, VK_LEFT);
        Idle();
        CTxp* txp = GetViewTxp(view);
        ASSERT_TRUE(txp) << "the text is still edited";
        ASSERT_EQ(txp->m_selectionEnd - txp->m_selectionStart, 5);
    }
    // View > Zoom > the item of the key, as a person picks it.
    void ZoomBy(UINT key)
    {
        driver.KeyWith(VK_MENU, 'V');
        driver.Then([this] { driver.Key('Z'); });
        driver.Then([this, key] { driver.Key(key); });
        Idle();
    }
    // Text > Font... with the step run on the sheet once it is up; the sheet is cancelled
    // unless the step closed it.
    void OnFontSheet(std::function<void(CFontPropertySheet*, HWND)> step)
    {
        bool shown = false;
        ScriptModalDialogs({[&](HWND dlg) {
            shown = true;
            auto* sheet = dynamic_cast<CFontPropertySheet*>(CWnd::FromHandle(dlg));
            ASSERT_TRUE(sheet);
            step(sheet, dlg);
            if (::IsWindow(dlg))
                ::PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
        }});
        driver.KeyWith(VK_MENU, 'X');
        driver.Then([this] { driver.Key('F'); });
        Idle();
        SetModalDialogHook(nullptr);
        ASSERT_TRUE(shown) << "Text > Font... opens the font sheet";
    }
    // Types the size into the font page's field as a person does, and leaves it with Tab.
    void TypeSize(HWND page, const std::string& size)
    {
        HWND combo = ::GetDlgItem(page, IDC_FONT_SIZE);
        HWND edit = ::GetWindow(combo, GW_CHILD);
        ASSERT_TRUE(edit) << "the size box has a field";
        ClickAndType(edit, size);
        driver.Key(VK_TAB);
        driver.RunUntilIdle();
    }
    // The preview box as the screen shows it.
    orvtest::Picture Preview(HWND sheet, const std::string& name)
    {
        orvtest::Picture picture;
        HWND preview = ::GetDlgItem(sheet, IDC_FONT_PREVIEW);
        EXPECT_TRUE(preview) << "the preview belongs to the sheet";
        const std::string shot = dir.Picture(name);
        EXPECT_TRUE(TestDriver::Screenshot(preview, shot));
        EXPECT_TRUE(orvtest::ReadPng(shot, &picture));
        return picture;
    }
    // What the text engine draws of the characters in the style, at the view's zoom, on one
    // line as high as a box of the preview's size: made here on a bitmap of its own.
    orvtest::Picture Engine(HWND sheet, const CTextStyle& style, const std::vector<WORD>& characters)
    {
        orvtest::Picture picture;
        HWND preview = ::GetDlgItem(sheet, IDC_FONT_PREVIEW);
        RECT box{};
        ::GetClientRect(preview, &box);
        HDC screen = ::GetDC(preview);
        HDC memory = ::CreateCompatibleDC(screen);
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, box.right, box.bottom);
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.hDC = memory;
        item.rcItem = box;
        const CRenderContext& rc = view->GetRenderContext();
        DrawTextSample(item, box, ActiveProject()->GetDatabase(), style, characters.data(),
                       static_cast<int>(characters.size()), rc.m_zoomNumerator, rc.m_zoomDenominator, TRUE);
        picture.width = box.right, picture.height = box.bottom;
        picture.rgb.resize(static_cast<size_t>(box.right) * box.bottom * 3);
        for (int y = 0; y < box.bottom; ++y)
            for (int x = 0; x < box.right; ++x) {
                const COLORREF c = ::GetPixel(memory, x, y);
                uint8_t* px = &picture.rgb[(static_cast<size_t>(y) * box.right + x) * 3];
                px[0] = GetRValue(c), px[1] = GetGValue(c), px[2] = GetBValue(c);
            }
        ::SelectObject(memory, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(memory);
        ::ReleaseDC(preview, screen);
        return picture;
    }
    // The style of the selected characters with the point size given, as the sheet previews it.
    CTextStyle SelectionStyle(LONG points, int fontIndex = -1)
    {
        CTextStyle style(ActiveProject()->GetDatabase());
        style.Assign(*GetWorkingTextStyle(view));
        style.m_size = style.m_nominalSize = points << 16;
        if (fontIndex >= 0) {
            const LONG id = ActiveProject()->GetDatabase()->GetFontServer()->GetDocumentFontId(fontIndex);
            style.SetFont(id);
            ActiveProject()->GetDatabase()->ReleaseFontFace(id, 1);
        }
        style.UpdateMetrics();
        return style;
    }
    std::vector<BYTE> Bytes()
    {
        CTextRecord* text = frame->GetTextRecord();
        std::vector<BYTE> out = TextRecordBytes(text);
        if (text)
            ReleaseRecord(text);
        return out;
    }

    // The style of the character at the position, as the text has it.
    CTextStyle StyleAt(LONG position)
    {
        CTextRecord* text = frame->GetTextRecord();
        CStyleIterator it(text);
        it.MoveTo(position);
        CTextStyle style(it.m_style);
        ReleaseRecord(text);
        return style;
    }
    // A click on a control of the sheet's shown page.
    void ClickOn(HWND page, int id)
    {
        HWND control = ::GetDlgItem(page, id);
        ASSERT_TRUE(control) << id;
        RECT r{};
        ::GetWindowRect(control, &r);
        driver.Click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        driver.RunUntilIdle();
    }

    COrvView* view = nullptr;
    CTextFrameObject* frame = nullptr;
};

TEST_F(FontSheetInProgramTest, ThePreviewIsTheTextEngineSampleAtTheZoomOfTheProject)
{
    const std::vector<WORD> type{'T', 'y', 'p', 'e'};
    Ink inks[2];
    // 100 % and 200 %, each from View > Zoom while the text stays selected.
    const UINT zooms[2] = {'1', '0'};
    for (int z = 0; z < 2; ++z) {
        ZoomBy(zooms[z]);
        ASSERT_EQ(view->GetRenderContext().m_zoomNumerator, z == 0 ? 1 : 2);
        ASSERT_EQ(view->GetRenderContext().m_zoomDenominator, 1);
        SelectThere();
        OnFontSheet([&](CFontPropertySheet* sheet, HWND dlg) {
            TypeSize(sheet->GetActivePage()->m_hWnd, "12");
            const orvtest::Picture shown = Preview(dlg, z == 0 ? "preview_100.png" : "preview_200.png");
            const orvtest::Picture engine = Engine(dlg, SelectionStyle(12), type);
            EXPECT_EQ(Differing(shown, engine), 0) << "the preview is the text engine's drawing at zoom " << z + 1;
            inks[z] = InkOf(shown);
            if (z == 1) {
                const std::string shot = dir.Picture("font_sheet_preview.png");
                ASSERT_TRUE(TestDriver::Screenshot(dlg, shot));
                orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) +
                                                           "/tests/app/fixtures/font_sheet_preview.png");
            }
        });
    }
    ASSERT_GT(inks[0].count, 0) << "the word is drawn";
    EXPECT_NEAR(static_cast<double>(inks[1].Height()) / inks[0].Height(), 2.0, 0.2)
        << "at 200 % the letters are twice as high";
    EXPECT_NEAR(static_cast<double>(inks[1].right - inks[1].left) / (inks[0].right - inks[0].left), 2.0, 0.2);
}

struct LineCase {
    const char* name;
    const char* size;
    // Where the ink's top may be, as a share of the box's height.
    double topFrom, topTo;
    // Where its bottom may be.
    double bottomFrom, bottomTo;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class PreviewLine : public FontSheetInProgramTest, public ::testing::WithParamInterface<LineCase> {};

// The box is about 94 pixels high at 100 %: the line's baseline is at three quarters of it.
TEST_P(PreviewLine, TheSampleLineIsAsHighAsTheBox)
{
    const LineCase& c = GetParam();
    ZoomBy('1');
    SelectThere();
    OnFontSheet([&](CFontPropertySheet* sheet, HWND dlg) {
        TypeSize(sheet->GetActivePage()->m_hWnd, c.size);
        const orvtest::Picture shown = Preview(dlg, std::string(c.name) + ".png");
        const Ink ink = InkOf(shown);
        ASSERT_GT(ink.count, 0) << "something of the word is drawn";
        const double h = shown.height;
        EXPECT_GE(ink.top / h, c.topFrom) << "ink from " << ink.top << " to " << ink.bottom << " of " << h;
        EXPECT_LE(ink.top / h, c.topTo) << "ink from " << ink.top << " to " << ink.bottom << " of " << h;
        EXPECT_GE(ink.bottom / h, c.bottomFrom) << "ink from " << ink.top << " to " << ink.bottom << " of " << h;
        EXPECT_LE(ink.bottom / h, c.bottomTo) << "ink from " << ink.top << " to " << ink.bottom << " of " << h;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PreviewLine,
    ::testing::Values(
        // 12 points: the capital's top a cap height above the baseline, the descenders below it.
        LineCase{"small_type_stands_on_the_baseline", "12", 0.55, 0.75, 0.75, 0.9},
        // 200 points: the letters' tops are cut off by the box, their lower part shows.
        LineCase{"big_type_shows_its_lower_part", "200", 0.0, 0.05, 0.9, 1.0}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST_F(FontSheetInProgramTest, ASymbolFacePickedFromTheListShowsCharactersOfItsOwn)
{
    const int symbol = g_fontList.FindFontByName(kSymbolFamily, FALSE);
    ASSERT_GE(symbol, 0) << "the font file list's face is in the font list";
    const std::vector<BYTE> before = Bytes();
    OnFontSheet([&](CFontPropertySheet* sheet, HWND dlg) {
        HWND page = sheet->GetActivePage()->m_hWnd;
        HWND faces = ::GetDlgItem(page, IDC_FONT_FACES);
        const LRESULT item = ::SendMessage(faces, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(kSymbolFamily));
        ASSERT_GE(item, 0) << "the face list offers the symbol face";
        ::SendMessage(faces, LB_SETTOPINDEX, static_cast<WPARAM>(item), 0);
        ClickListRow(faces, item);
        driver.RunUntilIdle();
        ASSERT_EQ(sheet->m_edited.m_fontIndex, symbol) << "the click picked the face";
        TypeSize(page, "24");
        const orvtest::Picture shown = Preview(dlg, "symbol_preview.png");
        const CTextStyle style = SelectionStyle(24, symbol);
        EXPECT_EQ(Differing(shown, Engine(dlg, style, {33, 34, 35, 36})), 0)
            << "the symbol face shows the first four characters of its symbol page";
        EXPECT_GT(Differing(shown, Engine(dlg, style, {'T', 'y', 'p', 'e'})), 0) << "not the word";
        const std::string shot = dir.Picture("font_sheet_symbol.png");
        ASSERT_TRUE(TestDriver::Screenshot(dlg, shot));
        orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/font_sheet_symbol.png");
        ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
    });
    // OK gives the selection the face, as one step that Ctrl+Z takes back.
    const CTextStyle* now = GetWorkingTextStyle(view);
    ASSERT_TRUE(now);
    EXPECT_EQ(ActiveProject()->GetDatabase()->GetFontServer()->GetFontIndex(now->GetFace()), symbol);
    driver.KeyWith(VK_CONTROL, 'Z');
    Idle();
    EXPECT_EQ(Bytes(), before);
}

TEST_F(FontSheetInProgramTest, OverPartlyBoldLettersNoStyleIsShownAndOkWithoutAChangeRecordsNothing)
{
    // "there" bold by Ctrl+B, then "o there" selected: bold in one part, regular in the other.
    driver.KeyWith(VK_CONTROL, 'B');
    Idle();
    driver.Key(VK_END);
    for (int i = 0; i < 7; ++i)
        driver.KeyWith(VK_SHIFT, VK_LEFT);
    Idle();
    const std::vector<BYTE> before = Bytes();
    CCommandList* steps = GetTextCommandList(ActiveProject());
    ASSERT_TRUE(steps);
    const CCommand* last = steps->GetUndoCommand();
    LRESULT style = 0;
    OnFontSheet([&](CFontPropertySheet* sheet, HWND dlg) {
        HWND page = sheet->GetActivePage()->m_hWnd;
        style = ::SendMessage(::GetDlgItem(page, IDC_FONT_STYLES), LB_GETCURSEL, 0, 0);
        EXPECT_EQ(sheet->m_edited.m_bold, -1) << "bold is mixed";
        ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(style, -1) << "the style list has no selection";
    EXPECT_EQ(Bytes(), before) << "OK without a change leaves the text alone";
    EXPECT_EQ(steps->GetUndoCommand(), last) << "and records nothing";
}

TEST_F(FontSheetInProgramTest, TheEffectsPagesOutlinePickerByKeysOutlinesTheLettersAsOneStep)
{
    const std::vector<BYTE> before = Bytes();
    ASSERT_EQ(StyleAt(6).m_outline.m_kind, 0) << "the letters start without an outline";
    DWORD outlineColour = 0;
    OnFontSheet([&](CFontPropertySheet* sheet, HWND dlg) {
        driver.KeyWith(VK_CONTROL, VK_TAB);
        driver.RunUntilIdle();
        ASSERT_EQ(sheet->GetActivePage(), &sheet->m_effectsPage) << "Ctrl+Tab shows the effects page";
        HWND page = sheet->m_effectsPage.m_hWnd;
        // A click drops the outline list down; Down twice and Enter choose the second width.
        ClickOn(page, IDC_EFFECT_OUTLINE);
        driver.Key(VK_DOWN);
        driver.Key(VK_DOWN);
        driver.Key(VK_RETURN);
        driver.RunUntilIdle();
        EXPECT_NE(sheet->m_edited.m_outline.m_kind, 0) << "the pick reached the sheet";
        EXPECT_TRUE(sheet->m_effectsPage.m_outlineColor.GetSelectedColor(outlineColour))
            << "the outline colour picker shows the colour it was given";
        // The drop-down list closed over the preview: all of the box is drawn again, none of it
        // left in the page's grey.
        const orvtest::Picture shown = Preview(dlg, "effects_preview.png");
        int grey = 0;
        for (int y = 2; y < shown.height - 2; ++y)
            for (int x = 2; x < shown.width - 2; ++x) {
                const uint8_t* px = &shown.rgb[(static_cast<size_t>(y) * shown.width + x) * 3];
                grey += px[0] == 192 && px[1] == 192 && px[2] == 192;
            }
        EXPECT_EQ(grey, 0) << "pixels of the page's grey in the preview";
        const std::string shot = dir.Picture("font_sheet_effects.png");
        ASSERT_TRUE(TestDriver::Screenshot(dlg, shot));
        orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/font_sheet_effects.png");
        ClickOn(dlg, IDOK);
    });
    EXPECT_EQ(outlineColour, 0x7F000000u) << "half black stands out from black letters";
    const CTextStyle after = StyleAt(6);
    EXPECT_NE(after.m_outline.m_kind, 0) << "OK gave the selected letters the outline";
    EXPECT_EQ(static_cast<DWORD>(after.m_outline.m_color), 0x7F000000u);
    EXPECT_EQ(StyleAt(0).m_outline.m_kind, 0) << "the letters before the selection keep none";
    driver.KeyWith(VK_CONTROL, 'Z');
    Idle();
    EXPECT_EQ(Bytes(), before) << "Ctrl+Z takes the one step back";
}

TEST_F(FontSheetInProgramTest, AFrameGoneWhileTheSheetIsOpenTakesNothing)
{
    COrvDoc* doc = ActiveProject();
    const int objects = doc->GetCurrentObjectList()->GetCount();
    OnFontSheet([&](CFontPropertySheet* sheet, HWND dlg) {
        TypeSize(sheet->GetActivePage()->m_hWnd, "30");
        // Under the sheet the editing ends and the frame is deleted.
        view->EndTextEditing();
        DeselectAll(ActiveProject());
        SelectObject(ActiveProject(), frame);
        ::SendMessage(Frame()->GetSafeHwnd(), WM_COMMAND, editcmd::kDelete, 0);
        ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
    });
    Idle();
    EXPECT_LT(doc->GetCurrentObjectList()->GetCount(), objects) << "the frame went";
    EXPECT_EQ(GetViewTxp(view), nullptr);
    const CCommand* undo = DocumentCommands(doc).GetUndoCommand();
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->m_nameId, cmdname::kDelete) << "the sheet's OK recorded nothing after the delete";
}

TEST_F(FontSheetInProgramTest, TextWhoseFaceWasUninstalledKeepsItUnlessAnotherIsChosen)
{
    const int symbol = g_fontList.FindFontByName(kSymbolFamily, FALSE);
    ASSERT_GE(symbol, 0);
    // The selected word in the symbol face, through the sheet.
    OnFontSheet([&](CFontPropertySheet* sheet, HWND dlg) {
        HWND faces = ::GetDlgItem(sheet->GetActivePage()->m_hWnd, IDC_FONT_FACES);
        const LRESULT item = ::SendMessage(faces, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(kSymbolFamily));
        ASSERT_GE(item, 0);
        ::SendMessage(faces, LB_SETTOPINDEX, static_cast<WPARAM>(item), 0);
        ClickListRow(faces, item);
        driver.RunUntilIdle();
        ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
    });
    const LONG face = StyleAt(8).GetFace();
    ASSERT_NE(face, StyleAt(0).GetFace()) << "the word took the symbol face";
    // The face is uninstalled: the font file list loses it and the system says fonts changed.
    std::ofstream(dir.File("install/ORV.FFL"), std::ios::trunc) << "Tarrowbend Font File List\r\n"
                                                                << "P:\\FONTS\r\n";
    ::SendMessage(Frame()->GetSafeHwnd(), WM_FONTCHANGE, 0, 0);
    Idle();
    ASSERT_LT(g_fontList.FindFontByName(kSymbolFamily, FALSE), 0) << "the face is gone from the font list";
    SelectThere();
    const std::vector<BYTE> before = Bytes();
    LRESULT shownFace = 0;
    OnFontSheet([&](CFontPropertySheet* sheet, HWND dlg) {
        HWND page = sheet->GetActivePage()->m_hWnd;
        shownFace = ::SendMessage(::GetDlgItem(page, IDC_FONT_FACES), LB_GETCURSEL, 0, 0);
        TypeSize(page, "30");
        ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(shownFace, -1) << "no installed face is shown for it";
    EXPECT_NE(Bytes(), before) << "the new size was applied";
    EXPECT_EQ(StyleAt(8).m_nominalSize, 30 << 16);
    EXPECT_EQ(StyleAt(8).GetFace(), face) << "the uninstalled face stays the word's";
}

TEST_F(FontSheetInProgramTest, ACharacterWidthOutOfRangeIsHeldAtItsLimitAndLettersChangeNothing)
{
    struct Typed {
        const char* text;
        LONG width;  // 16.16; 0 for no change
    };
    const std::vector<BYTE> before = Bytes();
    CCommandList* steps = GetTextCommandList(ActiveProject());
    ASSERT_TRUE(steps);
    const CCommand* last = steps->GetUndoCommand();
    for (const Typed& t : {Typed{"300", 0x20000}, Typed{"10", 0x8000}, Typed{"wide", 0}, Typed{"", 0}}) {
        SCOPED_TRACE(std::string("typed \"") + t.text + "\"");
        ScriptModalDialogs({[&](HWND dlg) {
            ClickAndType(::GetDlgItem(dlg, IDC_WIDTH_FIELD), t.text);
            driver.Key(VK_RETURN);
        }});
        driver.KeyWith(VK_MENU, 'X');
        driver.Then([this] { driver.Key('W'); });
        Idle();
        SetModalDialogHook(nullptr);
        if (t.width) {
            EXPECT_EQ(GetTextWidthScale(view), t.width);
            // The step undoes once the editing is left.
            driver.Key(VK_ESCAPE);
            Idle();
            driver.KeyWith(VK_CONTROL, 'Z');
            Idle();
            EXPECT_EQ(Bytes(), before);
            ASSERT_TRUE(BeginViewTextEditing(view, frame, nullptr));
            Idle();
            steps = GetTextCommandList(ActiveProject());
            last = steps->GetUndoCommand();
        } else {
            EXPECT_EQ(Bytes(), before);
            EXPECT_EQ(steps->GetUndoCommand(), last) << "nothing recorded";
            EXPECT_EQ(GetTextWidthScale(view), 0x10000);
        }
        SelectThere();
    }
}

}  // namespace
