// The font sheet of the program's resources over a style of a document with a real font: what it
// opens with for a plain and for a mixed style, the size field's corrections, the effects page's
// automatic colours and the two fill colour pickers kept in step, a face that is no longer
// installed, OK handing back only a change and Cancel leaving the style's bytes as they were.
#include "controls/objectdialogs/fontsheet.h"

#include "app/core/resourcestring.h"
#include "pageobjects/objecttypes.h"
#include "storage/documentdatabase.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/storage/support/blob_record.h"
#include "tests/support/png_fixture.h"
#include "tests/text/support/real_fonts.h"
#include "text/flow/textframeobject.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/fontserver.h"
#include "text/model/textstyle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// As a LONG, 0xFF000000 is negative, so a colour cannot be told from the special values -1 and -2
// by its sign; it has to be compared with them.
constexpr LONG kBlack = static_cast<LONG>(0xFF000000), kRed = 0x0000FFFF;

class FontSheetTest : public dlgtest::FrameworkDialogFixture {
protected:
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        // Skipping returns from here with fonts.started still false and no document or style made;
        // TearDown has to cope with that state.
        if (!RealFontSession::Installed())
            GTEST_SKIP() << "Liberation Sans is not installed";
        fonts.Start();
        UseProgramResources();
        SetResourceLibrary(AfxGetResourceHandle());
        RegisterPageObjectTypes();
        RegisterTextFrameObjectTypes();
        // The system list is kept for TearDown and replaced by two known colours, which fixes the
        // pickers' indices used below: 1 is black and 2 is red. In the shadow picker, 0 is no
        // colour.
        colors = GetSystemColorList();
        GetSystemColorList() = {{static_cast<DWORD>(kBlack), "Black"}, {static_cast<DWORD>(kRed), "Red"}};
        doc = std::make_unique<RealFontDatabase>(&CreateRecordOf<CBlobRecord>);
        style = std::make_unique<CTextStyle>(doc->db.get());
        style->SetDefault();
        const LONG face = doc->server.GetDocumentFontId(g_fontList.FindFontByName("Liberation Sans", TRUE));
        // The style takes the face before the use is released below, so the face is not given up
        // while the style still needs it.
        style->SetFont(face);
        if (face > 0)
            doc->db->ReleaseFontFace(face, 1);
        // Sizes are fixed point with 16 fraction bits: 12 points are 12 << 16 = 786432. Both sizes
        // start equal so that a test can see which one the sheet writes.
        style->m_size = style->m_nominalSize = 12 << 16;
        style->m_widthRatio = 0x10000;
        style->m_fill = FillStyle{0, kBlack};
        // Kind 0 is no outline, and the colour -2 is the value a picker also leaves when no colour
        // is chosen. The shadow starts the same way.
        style->m_outline = OutlineStyle{0, 0, 0, 0, -2};
        style->m_shadow = ShadowStyle{0, 0, 0, 0, 0, -2};
        style->UpdateMetrics();
    }
    void TearDown() override
    {
        // The style was built on the document's database, so it goes first.
        style.reset();
        doc.reset();
        // After a skipped SetUp nothing was saved in colors, and restoring it would replace the
        // system colours with an empty list.
        if (fonts.started) {
            GetSystemColorList() = colors;
            SetResourceLibrary(HINSTANCE());
            fonts.Stop();
        }
        FrameworkDialogFixture::TearDown();
    }
    // The written form of the style, so that a comparison covers all that is stored and not just a
    // few chosen fields.
    std::vector<uint8_t> Bytes(const CTextStyle& s)
    {
        CByteVectorDevice out;
        s.Write(&out);
        return out.Bytes();
    }
    // Runs the sheet with the steps (each given the sheet); answers RunFontPropertySheet's result.
    int Run(std::vector<std::function<void(CFontPropertySheet&, HWND)>> steps)
    {
        // The scripted steps hold a reference to this local. That works because
        // RunFontPropertySheet does not return before the sheet is closed, so the steps run while
        // this function is still active.
        CFontPropertySheet* running = nullptr;
        std::vector<std::function<void(HWND)>> script;
        // Each step is copied into its wrapper, which finds the sheet object from the window
        // handle first; the sheet does not exist yet when the script is built.
        for (auto& step : steps)
            script.push_back([&running, step](HWND dlg) {
                running = dynamic_cast<CFontPropertySheet*>(CWnd::FromHandle(dlg));
                ASSERT_TRUE(running);
                step(*running, dlg);
            });
        Script(std::move(script));
        return RunFontPropertySheet(doc->db.get(), *style, nullptr);
    }
    // Ask again after each SetActivePage: a handle kept from before still names the page that was
    // left.
    static HWND Page(CFontPropertySheet& sheet) { return sheet.GetActivePage()->m_hWnd; }
    // Selecting by message sends no notification, so the page would not hear of it; the WM_COMMAND
    // a user's choice causes is sent by hand. The tests pass 1, which is both LBN_SELCHANGE and
    // CBN_SELCHANGE.
    void Choose(HWND page, int id, LRESULT index, UINT message, WORD notification)
    {
        HWND control = GetDlgItem(page, id);
        SendMessage(control, message, static_cast<WPARAM>(index), 0);
        SendMessage(page, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(control.value, notification));
        driver.RunUntilIdle();
    }
    std::string SizeText(CFontPropertySheet& sheet)
    {
        char text[32] = {};
        GetWindowText(GetDlgItem(Page(sheet), IDC_FONT_SIZE), text, sizeof text);
        return text;
    }
    void Shot(HWND dlg, const std::string& name)
    {
        // Pending paint messages are handled first, or the picture could show a half-drawn page.
        driver.RunUntilIdle();
        const std::string shot = TempDir() + "/" + name + ".png";
        ASSERT_TRUE(TestDriver::Screenshot(dlg, shot));
        orvtest::ExpectPngMatchesFixture(shot, ORV_SOURCE_DIR "/tests/controls/objectdialogs/fixtures/" + name + ".png");
    }

    RealFontSession fonts;
    CSystemColorList colors;
    std::unique_ptr<RealFontDatabase> doc;
    std::unique_ptr<CTextStyle> style;
};

TEST_F(FontSheetTest, OkWithoutAChangeAndCancelLeaveTheStyleAlone)
{
    const std::vector<uint8_t> before = Bytes(*style);
    // -2 is neither an index nor LB_ERR, so a step that never ran cannot pass for a result.
    int styleSelected = -2;
    std::string size;
    EXPECT_EQ(Run({[&](CFontPropertySheet& sheet, HWND dlg) {
                  styleSelected = static_cast<int>(SendDlgItemMessage(Page(sheet), IDC_FONT_STYLES, LB_GETCURSEL, 0, 0));
                  size = SizeText(sheet);
                  Shot(dlg, "font_page");
                  // Posted and not sent, so that the step has returned before the sheet begins to
                  // close.
                  PostMessage(dlg, WM_COMMAND, IDOK, 0);
              }}),
              2);
    // Entry 0 is the style neither bold nor italic; other tests here use 1 for bold and 2 for
    // italic.
    EXPECT_EQ(styleSelected, 0);
    EXPECT_EQ(size, "12");
    EXPECT_EQ(Bytes(*style), before);
    // A change, then Cancel.
    EXPECT_EQ(Run({[&](CFontPropertySheet& sheet, HWND dlg) {
                  Choose(Page(sheet), IDC_FONT_STYLES, 3, LB_SETCURSEL, 1);
                  // The choice goes into the sheet's own copy, m_edited. The caller's style is
                  // untouched until OK, so Cancel has nothing to undo.
                  EXPECT_EQ(sheet.m_edited.m_bold, 1);
                  PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
              }}),
              2);
    EXPECT_EQ(Bytes(*style), before);
}

TEST_F(FontSheetTest, AMixedStyleStaysMixedUnlessSet)
{
    // In the on/off fields 0xFF stands for a mixed value, neither 0 nor 1; size and effects have
    // mixed values of their own. Controls for such fields must open with nothing selected, and
    // fields left alone must come back still mixed.
    style->m_bold = 0xFF;
    style->m_nominalSize = CFontSettings::kMixed;
    style->m_underline = 0xFF;
    style->m_outline.m_kind = kMixedEffectKind;
    style->m_fill = FillStyle{kMixedEffectKind, -1};
    // These start at 0, while an empty selection reads as -1, so the expected LB_ERR and CB_ERR
    // must really come from the controls.
    LRESULT styleSelected = 0, outline = 0, fillKind = 0, color = 0;
    LRESULT check = 0, afterClick = 0;
    std::string size;
    EXPECT_EQ(Run({[&](CFontPropertySheet& sheet, HWND dlg) {
                  HWND page = Page(sheet);
                  styleSelected = SendDlgItemMessage(page, IDC_FONT_STYLES, LB_GETCURSEL, 0, 0);
                  size = SizeText(sheet);
                  color = SendDlgItemMessage(page, IDC_FONT_COLOR, CB_GETCURSEL, 0, 0);
                  check = SendDlgItemMessage(page, IDC_FONT_OPTION_A, BM_GETCHECK, 0, 0);
                  driver.Click(TestDriver::At(GetDlgItem(page, IDC_FONT_OPTION_A), 4, 4));
                  driver.RunUntilIdle();
                  afterClick = SendDlgItemMessage(page, IDC_FONT_OPTION_A, BM_GETCHECK, 0, 0);
                  // The effects page is just visited: showing mixed values there and going back
                  // must not turn them into real ones.
                  sheet.SetActivePage(1);
                  driver.RunUntilIdle();
                  outline = SendDlgItemMessage(Page(sheet), IDC_EFFECT_OUTLINE, CB_GETCURSEL, 0, 0);
                  fillKind = SendDlgItemMessage(Page(sheet), IDC_EFFECT_FILL_KIND, CB_GETCURSEL, 0, 0);
                  sheet.SetActivePage(0);
                  driver.RunUntilIdle();
                  // The third style: italic, not bold.
                  Choose(Page(sheet), IDC_FONT_STYLES, 2, LB_SETCURSEL, 1);
                  PostMessage(dlg, WM_COMMAND, IDOK, 0);
              }}),
              1);
    EXPECT_EQ(styleSelected, LB_ERR);
    EXPECT_EQ(size, "");
    EXPECT_EQ(color, CB_ERR);
    EXPECT_EQ(check, 2) << "grey";
    EXPECT_EQ(afterClick, 0) << "a click on a grey box clears it";
    EXPECT_EQ(outline, CB_ERR);
    EXPECT_EQ(fillKind, CB_ERR);
    // One choice in the style list settles both fields: entry 2 turns the mixed bold into 0 and
    // sets italic to 1.
    EXPECT_EQ(style->m_bold, 0);
    EXPECT_EQ(style->m_italic, 1);
    // The click on the grey box is what settled this one, from 0xFF to 0.
    EXPECT_EQ(style->m_underline, 0);
    EXPECT_EQ(style->m_nominalSize, CFontSettings::kMixed) << "the size stays mixed";
    EXPECT_EQ(style->m_outline.m_kind, kMixedEffectKind);
    EXPECT_EQ(style->m_fill.m_kind, kMixedEffectKind);
}

TEST_F(FontSheetTest, SizesAreHeldAtOneDecimalAndLettersBringTheOldSizeBack)
{
    // Typed text, text shown afterwards and the stored size. Sizes are held between 4 and 1000, so
    // 2 becomes 4 and 2000 becomes 1000. 12.25 is rounded to 12.3 before it is stored: 12.3 *
    // 65536 = 806092.8, cut to 806092. Text without a number falls back to 12.
    struct Case {
        const char* typed;
        const char* shown;
        LONG stored;
    } cases[] = {
        {"2", "4", 4 << 16},
        {"2000", "1000", 1000 << 16},
        {"12.25", "12.3", static_cast<LONG>(12.3 * 65536)},
        {"big", "12", 12 << 16},
        {"", "12", 12 << 16},
        {"24", "24", 24 << 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string shown;
        // The result is not checked because it differs between the rows: "big" and "" end at the
        // size the style already had, the others change it.
        Run({[&](CFontPropertySheet& sheet, HWND dlg) {
            HWND page = Page(sheet);
            HWND combo = GetDlgItem(page, IDC_FONT_SIZE);
            // With no list entry selected, the typed text is all the page has to go by.
            SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
            SetWindowText(combo, c.typed);
            // 4 is CBN_KILLFOCUS: the text is checked and corrected when the field is left, not at
            // each key.
            SendMessage(page, WM_COMMAND, IDC_FONT_SIZE, MAKELPARAM(combo.value, 4));
            driver.RunUntilIdle();
            shown = SizeText(sheet);
            EXPECT_EQ(sheet.m_edited.m_pointSize, c.stored);
            PostMessage(dlg, WM_COMMAND, IDOK, 0);
        }});
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(style->m_nominalSize, c.stored);
        EXPECT_EQ(style->m_size, 12 << 16) << "the first size stays";
        // All rows share one style; without this the "big" row would fall back to 12.3 from the
        // row before.
        style->m_nominalSize = 12 << 16;
    }
}

TEST_F(FontSheetTest, OutlinesAndShadowsSwitchedOnGetAColourThatStandsOut)
{
    LRESULT fontPageColor = -2;
    EXPECT_EQ(Run({[&](CFontPropertySheet& sheet, HWND dlg) {
                  sheet.SetActivePage(1);
                  driver.RunUntilIdle();
                  HWND page = Page(sheet);
                  // An outline of 2 points on black characters: half black.
                  Choose(page, IDC_EFFECT_OUTLINE, 9, CB_SETCURSEL, 1);
                  // The style's fill is 0xFF000000 and the outline gets 0x7F000000: the same black
                  // with just the top byte halved. No outline colour was chosen, so the page
                  // supplied one.
                  EXPECT_EQ(sheet.m_edited.m_outline.m_color, 0x7F000000);
                  // A shadow colour while there is no shadow switches one on.
                  Choose(page, IDC_EFFECT_SHADOW_COLOR, 2, CB_SETCURSEL, 1);
                  EXPECT_EQ(sheet.m_edited.m_shadow.m_kind, 1);
                  EXPECT_EQ(sheet.m_edited.m_shadow.m_xOffset, 1280);
                  EXPECT_EQ(sheet.m_edited.m_shadow.m_color, kRed);
                  // No colour afterwards keeps the shadow.
                  Choose(page, IDC_EFFECT_SHADOW_COLOR, 0, CB_SETCURSEL, 1);
                  EXPECT_EQ(sheet.m_edited.m_shadow.m_kind, 1);
                  // Taking the colour away resets the colour alone to -2; the kind stays 1, so the
                  // shadow is not switched off with it.
                  EXPECT_EQ(sheet.m_edited.m_shadow.m_color, -2);
                  // The fill colour red here is the font page's colour too.
                  Choose(page, IDC_FONT_COLOR, 2, CB_SETCURSEL, 1);
                  Shot(dlg, "effects_page");
                  sheet.SetActivePage(0);
                  driver.RunUntilIdle();
                  DWORD chosen = 0;
                  // GetSelectedColor answers false when nothing is selected. That is kept as -1,
                  // apart from the initial -2 of a step that never ran.
                  fontPageColor = sheet.m_fontPage.m_color.GetSelectedColor(chosen) ? static_cast<LRESULT>(chosen) : -1;
                  PostMessage(dlg, WM_COMMAND, IDOK, 0);
              }}),
              1);
    EXPECT_EQ(fontPageColor, kRed);
    EXPECT_EQ(style->m_fill.m_color, kRed);
    // An outline that is switched on has kind -1, where the fixture started with 0.
    EXPECT_EQ(style->m_outline.m_kind, -1);
    EXPECT_EQ(style->m_outline.m_width, 2 << 16);
    EXPECT_EQ(style->m_outline.m_color, 0x7F000000);
    EXPECT_EQ(style->m_shadow.m_kind, 1);
    EXPECT_EQ(style->m_shadow.m_color, -2);
}

TEST_F(FontSheetTest, AnOutlineColourWithoutOutlineSwitchesOnTheMiddleWidth)
{
    EXPECT_EQ(Run({[&](CFontPropertySheet& sheet, HWND dlg) {
                  sheet.SetActivePage(1);
                  driver.RunUntilIdle();
                  Choose(Page(sheet), IDC_EFFECT_OUTLINE_COLOR, 1, CB_SETCURSEL, 1);
                  PostMessage(dlg, WM_COMMAND, IDOK, 0);
              }}),
              1);
    EXPECT_EQ(style->m_outline.m_kind, -1);
    // The width is marked as relative, unlike the 2 points chosen in the test above, so 786 is not
    // to be read as a fixed-point number of points.
    EXPECT_EQ(style->m_outline.m_relative, 1);
    EXPECT_EQ(style->m_outline.m_width, 786);
    // A colour chosen by hand is kept as it is; the half black of the test above comes only when
    // none was chosen.
    EXPECT_EQ(style->m_outline.m_color, kBlack);
}

TEST_F(FontSheetTest, AFaceNoLongerInstalledIsKeptUnlessAnotherIsChosen)
{
    ERRORCODE error = 0;
    // The face is known to the document's database but no font of that name is installed, as in a
    // document brought from another machine.
    const LONG gone = doc->db->AddFontFaceRef("Gone Sans", 1, &error);
    ASSERT_GT(gone, 0);
    style->SetFont(gone);
    // The use made by AddFontFaceRef is given back once the style has the face; the check after
    // the sheet relies on the style still naming it.
    doc->db->ReleaseFontFace(gone, 1);
    LRESULT faceSelected = 0;
    EXPECT_EQ(Run({[&](CFontPropertySheet& sheet, HWND dlg) {
                  faceSelected = SendDlgItemMessage(Page(sheet), IDC_FONT_FACES, LB_GETCURSEL, 0, 0);
                  // Changing just the bold style makes OK write the style back, which must not put
                  // an installed face in place of the missing one.
                  Choose(Page(sheet), IDC_FONT_STYLES, 1, LB_SETCURSEL, 1);
                  PostMessage(dlg, WM_COMMAND, IDOK, 0);
              }}),
              1);
    // The list has installed faces and no entry for "Gone Sans", so nothing is selected. That must
    // count as "no choice made", not as entry 0.
    EXPECT_EQ(faceSelected, LB_ERR);
    EXPECT_EQ(style->GetFace(), gone) << "the text keeps its face";
    EXPECT_EQ(style->m_bold, 1);
    // Choosing an installed face replaces it.
    EXPECT_EQ(Run({[&](CFontPropertySheet& sheet, HWND dlg) {
                  Choose(Page(sheet), IDC_FONT_FACES, 0, LB_SETCURSEL, 1);
                  PostMessage(dlg, WM_COMMAND, IDOK, 0);
              }}),
              1);
    // Which face comes first depends on the installed fonts, so the test asks just for a valid
    // face other than the old one.
    EXPECT_NE(style->GetFace(), gone);
    EXPECT_GT(style->GetFace(), 0);
}

}  // namespace
