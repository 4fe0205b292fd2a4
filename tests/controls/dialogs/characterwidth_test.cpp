// The character width and character spacing dialogs of the program's resources over a style of a
// document with a real font: the button and field they open with (empty over mixed spacings),
// typing and clicking the presets, the value held within its range, what OK and Cancel hand
// back, and their samples as a person sees them.
#include "controls/dialogs/characterwidthdialog.h"
#include "controls/dialogs/spacingdialog.h"

#include "app/core/resourcestring.h"
#include "pageobjects/objecttypes.h"
#include "tests/storage/support/blob_record.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"
#include "tests/text/support/real_fonts.h"
#include "text/flow/textframeobject.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/fontserver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The samples are measured by their pixels, so the style sits on a document database with an
// installed font and not on a made-up one.
class CharacterWidthTest : public dlgtest::FrameworkDialogFixture {
protected:
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        // Skipping leaves SetUp with doc and style still empty, yet gtest runs TearDown all the
        // same, which is why that looks at fonts.started first.
        if (!RealFontSession::Installed())
            GTEST_SKIP() << "Liberation Sans is not installed";
        fonts.Start();
        UseProgramResources();
        SetResourceLibrary(AfxGetResourceHandle());
        RegisterPageObjectTypes();
        RegisterTextFrameObjectTypes();
        doc = std::make_unique<RealFontDatabase>(&CreateRecordOf<CBlobRecord>);
        style = std::make_unique<CTextStyle>(doc->db.get());
        style->SetDefault();
        const LONG face = doc->server.GetDocumentFontId(g_fontList.FindFontByName("Liberation Sans", TRUE));
        style->SetFont(face);
        // One use of the face is given back after SetFont has handed the face to the style; an id
        // of 0 or less has nothing to release.
        if (face > 0)
            doc->db->ReleaseFontFace(face, 1);
        // Sizes are 16.16 fixed point, so this is 12 points. The metrics are updated last, when
        // both font and size are set.
        style->m_size = style->m_nominalSize = 12 << 16;
        style->UpdateMetrics();
    }
    void TearDown() override
    {
        // The style was built on a plain pointer to doc's database, so it has to go before doc.
        style.reset();
        doc.reset();
        if (fonts.started) {
            SetResourceLibrary(HINSTANCE());
            fonts.Stop();
        }
        FrameworkDialogFixture::TearDown();
    }
    static std::string Text(HWND dlg)
    {
        char text[32] = {};
        GetDlgItemText(dlg, IDC_WIDTH_FIELD, text, sizeof text);
        return text;
    }
    static int Checked(HWND dlg)
    {
        // Walks the ids as numbers, so the preset buttons must lie between the 110 button and the
        // custom one. The 0 below means that no button is on.
        for (int id = IDC_WIDTH_110; id <= IDC_WIDTH_CUSTOM; ++id)
            if (IsDlgButtonChecked(dlg, id) == 1)
                return id;
        return 0;
    }
    // The ink of the sample: its dark pixels, left to right.
    int InkWidth(HWND dlg)
    {
        HWND sample = GetDlgItem(dlg, IDC_WIDTH_SAMPLE);
        RECT r{};
        GetClientRect(sample, &r);
        // Both ends start outside the picture, so a sample without dark pixels gives -1 - r.right,
        // less than any ink would. Ink from column 10 to column 60 gives 50.
        int left = r.right, right = -1;
        for (int y = 3; y < r.bottom - 3; ++y)
            for (int x = 3; x < r.right - 3; ++x)
                if (GetRValue(TestDriver::PixelAt(sample, x, y)) < 128)
                    left = std::min(left, x), right = std::max(right, x);
        return right - left;
    }

    // Declared first and so destroyed last, after the document and the style that use the fonts.
    RealFontSession fonts;
    std::unique_ptr<RealFontDatabase> doc;
    std::unique_ptr<CTextStyle> style;
};

// The shown percentage is rounded: 0x10CCC / 65536 = 1.04999 must read as 105 and still find its
// preset. 0xF852 / 65536 is 0.97, which has no button, so custom is on.
TEST_F(CharacterWidthTest, OpensOnTheStylesWidthWithItsButton)
{
    struct Case {
        const char* name;
        LONG ratio;
        const char* shown;
        int checked;
    } cases[] = {
        {"no ratio is normal", 0, "100", IDC_WIDTH_100},
        {"a preset", 0x10CCC, "105", IDC_WIDTH_105},
        {"96 percent", 0xF5C2, "96", IDC_WIDTH_96},
        {"not a preset", 0xF852, "97", IDC_WIDTH_CUSTOM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        style->m_widthRatio = c.ratio;
        std::string shown;
        int checked = 0;
        // DoModal does not return while the dialog is open, so the steps are handed over first.
        // They copy what they see into locals, which are checked after it closes.
        Script({[&](HWND dlg) {
            shown = Text(dlg);
            checked = Checked(dlg);
            driver.Key(VK_ESCAPE);
        }});
        CCharacterWidthDialog dialog(*style);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(checked, c.checked);
    }
}

// Text that is no number counts as 100%, numbers outside 50 to 200 go to the nearer end, and
// fractions are kept: 87.5% is 0.875 × 65536 = 0xE000.
TEST_F(CharacterWidthTest, TypedWidthsAreHeldAndShownAsUsedOnLeaving)
{
    struct Case {
        const char* name;
        const char* typed;
        LONG used;
        const char* shown;
    } cases[] = {
        {"too wide", "300", 0x20000, "200"},
        {"too narrow", "10", 0x8000, "50"},
        {"not a number", "wide", 0x10000, "100"},
        {"nothing", "", 0x10000, "100"},
        {"negative", "-80", 0x8000, "50"},
        {"a fraction", "87.5", 0xE000, "87.5"},
        {"far too many digits", "9999999", 0x20000, "200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        style->m_widthRatio = 0;
        std::string shown;
        int checked = 0;
        LONG used = 0;
        // Made before the script, because the step asks this very dialog for its ChosenWidth.
        CCharacterWidthDialog dialog(*style);
        Script({[&](HWND dlg) {
            Retype(dlg, IDC_WIDTH_FIELD, c.typed);
            // Read before the focus moves, so the limits must hold even while the field has not
            // been rewritten.
            used = dialog.ChosenWidth();
            // For "wide" and the empty text the value equals the 100 preset, and still the custom
            // button must be the one that is on.
            checked = Checked(dlg);
            // Leaving the field rewrites it.
            SetFocus(GetDlgItem(dlg, IDC_WIDTH_100));
            driver.RunUntilIdle();
            shown = Text(dlg);
            driver.Key(VK_ESCAPE);
        }});
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(checked, IDC_WIDTH_CUSTOM) << "typing chooses the custom width";
    }
}

TEST_F(CharacterWidthTest, PresetsWriteTheFieldAndOkHandsBackOnlyAChange)
{
    style->m_widthRatio = 0;
    int narrow = 0, normal = 0, wide = 0;
    std::string shown;
    int checked = 0;
    Script({[&](HWND dlg) {
        // The sample has to be painted before its pixels are read; the same wait follows each
        // click below.
        driver.RunUntilIdle();
        normal = InkWidth(dlg);
        driver.Click(TestDriver::At(GetDlgItem(dlg, IDC_WIDTH_92), 4, 4));
        driver.RunUntilIdle();
        narrow = InkWidth(dlg);
        driver.Click(TestDriver::At(GetDlgItem(dlg, IDC_WIDTH_110), 4, 4));
        driver.RunUntilIdle();
        wide = InkWidth(dlg);
        driver.Click(TestDriver::At(GetDlgItem(dlg, IDC_WIDTH_96), 4, 4));
        driver.RunUntilIdle();
        shown = Text(dlg);
        checked = Checked(dlg);
        const std::string shot = TempDir() + "/character_width.png";
        ASSERT_TRUE(TestDriver::Screenshot(dlg, shot));
        orvtest::ExpectPngMatchesFixture(shot, ORV_SOURCE_DIR "/tests/controls/dialogs/fixtures/character_width.png");
        driver.Key(VK_RETURN);
    }});
    ASSERT_TRUE(AskCharacterWidth(*style, nullptr));
    // 0.96 × 65536 = 62914.56, cut to 62914 = 0xF5C2, the ratio that the opening test shows as 96.
    EXPECT_EQ(style->m_widthRatio, 0xF5C2);
    EXPECT_EQ(shown, "96");
    EXPECT_EQ(checked, IDC_WIDTH_96) << "the clicked preset stays on";
    EXPECT_LT(narrow, normal);
    EXPECT_GT(wide, normal) << "the sample is drawn at the chosen width";
    // OK on the width it opened with, and Cancel after a change, hand back nothing.
    Script({[&](HWND) { driver.Key(VK_RETURN); }});
    // The style holds 96% from the run above, so the dialog opens on that and Enter changes
    // nothing.
    EXPECT_FALSE(AskCharacterWidth(*style, nullptr));
    Script({[&](HWND dlg) {
        driver.Click(TestDriver::At(GetDlgItem(dlg, IDC_WIDTH_110), 4, 4));
        driver.Key(VK_ESCAPE);
    }});
    EXPECT_FALSE(AskCharacterWidth(*style, nullptr));
    EXPECT_EQ(style->m_widthRatio, 0xF5C2);
    EXPECT_EQ(style->m_size, 12 << 16) << "the sample's 18 points are the dialog's own";
}

TEST_F(CharacterWidthTest, SpacingOpensEmptyOverMixedSpacingsAndLoosensTheSample)
{
    // The spacing dialog's counterpart of Checked: it walks the ids from very tight to custom and
    // gives 0 when none is on.
    auto checked = [](HWND dlg) {
        for (int id = IDC_SPACING_VERY_TIGHT; id <= IDC_SPACING_CUSTOM; ++id)
            if (IsDlgButtonChecked(dlg, id) == 1)
                return id;
        return 0;
    };
    auto field = [](HWND dlg) {
        char text[32] = {};
        GetDlgItemText(dlg, IDC_SPACING_FIELD, text, sizeof text);
        return std::string(text);
    };
    // Mixed: nothing shown, nothing on; OK leaves the spacings as they are.
    style->m_spacing = kMixedLong;
    // Start values that the checks below would refuse, so the empty field and the 0 must really
    // have been read from the dialog.
    std::string shown = "?";
    int on = -1;
    Script({[&](HWND dlg) {
        shown = field(dlg);
        on = checked(dlg);
        driver.Key(VK_RETURN);
    }});
    EXPECT_FALSE(AskCharacterSpacing(*style, nullptr));
    EXPECT_EQ(shown, "");
    EXPECT_EQ(on, 0);
    EXPECT_EQ(style->m_spacing, kMixedLong);

    // Normal (0), then very loose: the sample's letters move apart.
    style->m_spacing = 0;
    int normal = 0, loose = 0, tight = 0;
    Script({[&](HWND dlg) {
        shown = field(dlg);
        on = checked(dlg);
        driver.RunUntilIdle();
        // InkWidth looks for IDC_WIDTH_SAMPLE, so the spacing dialog's sample must carry that same
        // id.
        normal = InkWidth(dlg);
        driver.Click(TestDriver::At(GetDlgItem(dlg, IDC_SPACING_VERY_TIGHT), 4, 4));
        driver.RunUntilIdle();
        tight = InkWidth(dlg);
        driver.Click(TestDriver::At(GetDlgItem(dlg, IDC_SPACING_VERY_LOOSE), 4, 4));
        driver.RunUntilIdle();
        loose = InkWidth(dlg);
        const std::string shot = TempDir() + "/character_spacing.png";
        ASSERT_TRUE(TestDriver::Screenshot(dlg, shot));
        orvtest::ExpectPngMatchesFixture(shot, ORV_SOURCE_DIR "/tests/controls/dialogs/fixtures/character_spacing.png");
        driver.Key(VK_RETURN);
    }});
    ASSERT_TRUE(AskCharacterSpacing(*style, nullptr));
    EXPECT_EQ(shown, "100");
    EXPECT_EQ(on, IDC_SPACING_NORMAL);
    // The last click decides: very loose is 120%, and 1.2 × 65536 = 78643.2 is cut to 0x13333.
    EXPECT_EQ(style->m_spacing, 0x13333);
    EXPECT_LT(tight, normal);
    EXPECT_GT(loose, normal);
    // A typed spacing is held within 50% and 200%.
    Script({[&](HWND dlg) {
        // No step moves the focus before Enter, so OK itself has to bring 400 down to 200%, which
        // is 0x20000.
        Retype(dlg, IDC_SPACING_FIELD, "400");
        driver.Key(VK_RETURN);
    }});
    ASSERT_TRUE(AskCharacterSpacing(*style, nullptr));
    EXPECT_EQ(style->m_spacing, 0x20000);
}

}  // namespace
