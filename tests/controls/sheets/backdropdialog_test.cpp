// The backdrop dialog base on dialogs of the test's own: the button row and its flags, the
// band around the controls, the side picture taken in turn, dragging by the band while modal
// and the click sounds.
#include "controls/sheets/backdropdialog.h"

#include "platform/resources/rc.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"
#include "view/palette/apppalette.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

// These ids must stay in step with the literal numbers in kScript, which is plain text and can't
// use the constants.
constexpr UINT kCaptionless = 900;
constexpr UINT kNarrow = 901;
constexpr UINT kCaptioned = 902;
constexpr int kLabel = 10, kCheck = 11, kDisabled = 12;
// PALETTERGB sets a 2 in the top byte of the COLORREF, so the pixel checks compare with plain
// RGB(0x66, 0x33, 0x99) and not with this constant.
constexpr COLORREF kPurple = PALETTERGB(0x66, 0x33, 0x99);

// Five pictures of 10 by 8 pixels side by side, each a solid colour inside a ring of magenta,
// the colour of the bitmap's bottom-left pixel that stays transparent.
constexpr int kPictureWidth = 10, kPictureHeight = 8;
// The order matters: a dialog's style index is used directly as an index here, so entry i has to
// be the colour of the i-th picture from the left.
constexpr COLORREF kPictureColors[5] = {RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255), RGB(255, 160, 0),
                                        RGB(0, 160, 160)};
constexpr COLORREF kTransparent = RGB(255, 0, 255);

// Builds the whole bitmap file in memory: a 54-byte header, then eight rows of 24-bit pixels.
std::vector<uint8_t> PicturesBmp()
{
    // BMP rows are padded to a multiple of four bytes: 50 pixels take 150 bytes, and (150 + 3) &
    // ~3 gives 152.
    const int w = 5 * kPictureWidth, h = kPictureHeight, stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> b(54 + static_cast<size_t>(stride) * h);
    // Both helpers write little-endian. put16 takes 32 bits and its casts drop the upper half, so
    // put32 can pass the same value on for the low word.
    auto put16 = [&](size_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v), put16(at + 2, v >> 16); };
    b[0] = 'B', b[1] = 'M';
    // File size, offset of the pixels (54), size of the info header (40), then width and height. A
    // positive height means the rows are stored from the bottom up.
    put32(2, static_cast<uint32_t>(b.size())), put32(10, 54), put32(14, 40), put32(18, w), put32(22, h);
    // One plane, 24 bits a pixel. The fields not written stay zero, which for the compression
    // field means uncompressed.
    put16(26, 1), put16(28, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int px = x % kPictureWidth;
            // The outermost pixels of each picture form the ring, so the bottom-left pixel of the
            // whole bitmap is magenta too.
            const bool ring = px == 0 || px == kPictureWidth - 1 || y == 0 || y == h - 1;
            const COLORREF c = ring ? kTransparent : kPictureColors[x / kPictureWidth];
            // Flips y for the bottom-up order: y = 7, the lowest row, starts at offset 54, and y =
            // 0 comes last.
            uint8_t* p = &b[54 + static_cast<size_t>(h - 1 - y) * stride + static_cast<size_t>(x) * 3];
            // 24-bit BMP pixels are stored blue, green, red.
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        }
    return b;
}

// 900 and 902 are the same size and differ in the caption. 901 is only 120 units wide, too narrow
// for four buttons of 50 units, so it forces the row to shrink. The bitmap is named without a
// path, so its file has to lie beside the script.
constexpr const char kScript[] = R"(
900 DIALOG 0, 0, 220, 120
STYLE WS_POPUP
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT "Choose one:", 10, 20, 20, 60, 10
    AUTOCHECKBOX "&Option", 11, 20, 40, 80, 10, WS_TABSTOP
    PUSHBUTTON "Disabled", 12, 20, 60, 50, 14, WS_DISABLED
END
901 DIALOG 0, 0, 120, 80
STYLE WS_POPUP | WS_CAPTION
CAPTION "Narrow"
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT "Narrow", 10, 10, 10, 60, 10
END
902 DIALOG 0, 0, 220, 120
STYLE WS_POPUP | WS_CAPTION
CAPTION "Captioned"
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT "Choose one:", 10, 20, 20, 60, 10
END
355 BITMAP "pictures.bmp"
)";

// A guided dialog as the program's are made: the base first, then the row and its flags;
// Back ends it with 482.
class TestDialog : public CBackdropDialog {
public:
    // The id is kept in m_template as well, because Open needs it again for the modeless Create.
    TestDialog(UINT id, COLORREF color, WORD flags, BOOL picture = FALSE)
        : CBackdropDialog(id, nullptr, color, picture), m_template(id), m_flags(flags)
    {}
    // The order is fixed: the flags act on buttons that CreateWizardButtons has to have made
    // first.
    BOOL OnInitDialog() override
    {
        CBackdropDialog::OnInitDialog();
        CreateWizardButtons();
        SetWizardButtons(m_flags);
        return TRUE;
    }
    // Only Back is handled here. Next, Cancel and the rest go on to the base class, and the modal
    // test relies on it to end the dialog with IDOK or IDCANCEL.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (LOWORD(static_cast<DWORD>(wParam)) == IDC_BACK) {
            EndDialog(IDC_BACK);
            return TRUE;
        }
        return CBackdropDialog::OnCommand(wParam, lParam);
    }
    UINT m_template;
    WORD m_flags;
};

// The arguments of one PlayButtonSound call, kept in the order the calls came.
struct Heard {
    DWORD id;
    UINT code;
    BOOL useDefault;
};

// Records sounds instead of playing them. A test flips the on member to act as the user's sound
// setting.
class FakeSounds : public CClickSounds {
public:
    BOOL SoundEffectsOn() const override { return on; }
    void PlayButtonSound(DWORD id, UINT code, BOOL useDefault) override { heard.push_back({id, code, useDefault}); }
    BOOL on = TRUE;
    std::vector<Heard> heard;
};

class BackdropDialogTest : public dlgtest::FrameworkDialogFixture {
protected:
    // Each step feeds the next: the picture must be on disk before the script that names it is
    // compiled, and the compiled bundle before it can be loaded as a module.
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        const std::string dir = TempDir();
        std::vector<uint8_t> bmp = PicturesBmp();
        // The stream is a temporary, destroyed at the end of the statement, so the file is flushed
        // and closed before the next step reads it.
        std::ofstream(dir + "/pictures.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
        auto compiled = orv::res::CompileScriptText(kScript, dir + "/backdrop.rc");
        std::ofstream(dir + "/backdrop.res", std::ios::binary)
            .write(reinterpret_cast<const char*>(compiled.bundle.data()),
                   static_cast<std::streamsize>(compiled.bundle.size()));
        module = LoadResourceBundleFile(dir + "/backdrop.res");
        // A failed load stops here, so no test body runs without its dialog templates.
        ASSERT_TRUE(module) << LastResourceLibraryError();
        UseResources(module);
        SetClickSounds(&sounds);
    }
    // The sounds pointer is withdrawn first because it points at a member of this fixture. The
    // module is freed last, after the base fixture has finished, and only if it was loaded.
    void TearDown() override
    {
        SetClickSounds(nullptr);
        FrameworkDialogFixture::TearDown();
        if (module)
            FreeResourceLibrary(module);
    }
    // A modeless copy, shown and painted.
    void Open(TestDialog& dialog)
    {
        ASSERT_TRUE(dialog.Create(dialog.m_template));
        dialog.ShowWindow(SW_SHOW);
        driver.RunUntilIdle();
    }
    // GetWindowRect answers in screen coordinates. Converting both corners makes the result
    // comparable with the dialog's client rectangle wherever the window stands.
    static RECT ClientRectOf(CWnd& parent, HWND child)
    {
        RECT r{};
        ::GetWindowRect(child, &r);
        parent.ScreenToClient(&r);
        return r;
    }
    static std::string TextOf(HWND hwnd)
    {
        // Room for 63 characters and the terminator. Longer text would be cut, and a window
        // without text gives an empty string.
        char text[64] = {};
        ::GetWindowText(hwnd, text, sizeof text);
        return text;
    }

    HINSTANCE module{};
    FakeSounds sounds;
};

TEST_F(BackdropDialogTest, TheButtonRowIsCentredTwelvePixelsAboveTheBottomAndShrinksToFit)
{
    for (UINT id : {kCaptionless, kNarrow}) {
        SCOPED_TRACE(id);
        TestDialog dialog(id, kPurple, 0x33);
        Open(dialog);
        RECT client{};
        dialog.GetClientRect(&client);
        // A button is 50 by 14 dialog units. MapDialogRect turns that into pixels for the dialog's
        // own font, so the expected size isn't tied to one font.
        RECT unit{0, 0, 50, 14};
        dialog.MapDialogRect(&unit);
        const struct {
            UINT id;
            const char* text;
        } expected[4] = {{CBackdropDialog::IDC_BACK, "< &Back"}, {IDOK, "&Next >"}, {IDCANCEL, "Cancel"}, {ID_HELP, "Help"}};
        RECT first = ClientRectOf(dialog, dialog.GetButton(0).GetSafeHwnd());
        const int w = first.right - first.left;
        EXPECT_EQ(first.bottom - first.top, unit.bottom);
        EXPECT_EQ(first.bottom, client.bottom - 12);
        if (id == kNarrow) {
            // Four buttons and three gaps of 2 pixels take 4w + 6. The two checks together demand
            // the widest w that stays below the client width: with a client 180 wide, w = 43 gives
            // 178, while 44 would give 182.
            EXPECT_LT(4 * w + 6, client.right);
            EXPECT_GE(4 * (w + 1) + 6, client.right);
        } else {
            EXPECT_EQ(w, unit.right);
        }
        // Half of what the row leaves over: in a client 180 wide with w = 43 that is (180 - 178) /
        // 2 = 1.
        EXPECT_EQ(first.left, (client.right - 4 * w - 6) / 2);
        for (int i = 0; i < 4; ++i) {
            HWND button = dialog.GetButton(i).GetSafeHwnd();
            ASSERT_TRUE(button);
            EXPECT_EQ(::GetDlgCtrlID(button), static_cast<int>(expected[i].id));
            EXPECT_EQ(TextOf(button), expected[i].text);
            EXPECT_EQ(ClientRectOf(dialog, button).left, first.left + i * (w + 2));
            EXPECT_EQ(::SendMessage(button, WM_GETFONT, 0, 0), dialog.SendMessage(WM_GETFONT)) << i;
        }
        if (id == kCaptionless) {  // (in the other a button has the focus, and with it the default)
            EXPECT_TRUE(::GetWindowLong(dialog.GetButton(1).GetSafeHwnd(), GWL_STYLE) & BS_DEFPUSHBUTTON);
        }
        dialog.DestroyWindow();
    }
}

TEST_F(BackdropDialogTest, OneSetOfFlagsShowsHidesEnablesAndRelabelsTheButtons)
{
    // Each button: 0 hidden, 1 shown and disabled, 2 shown and enabled.
    struct Case {
        WORD flags;
        int back, next, cancel, help;
        const char* nextText;
    };
    // All the cases run on one dialog, so each must also undo the one before: 0x40 hides buttons
    // that 0x35 showed, 0x31 brings Back out again, and 0x18 turns "Finish" back into "OK".
    const Case cases[] = {
        {0x13, 2, 2, 2, 1, "&Next >"}, {0x32, 1, 2, 2, 2, "&Next >"}, {0x34, 1, 2, 2, 2, "Finish"},
        {0x35, 2, 2, 2, 2, "Finish"},  {0x40, 0, 2, 0, 0, "OK"},      {0x44, 0, 2, 0, 0, "Finish"},
        {0x18, 0, 2, 2, 1, "OK"},      {0x0A, 0, 2, 1, 1, "OK"},      {0x31, 2, 1, 2, 2, "Finish"},
        {0x00, 1, 1, 1, 1, "Finish"},
    };
    TestDialog dialog(kCaptionless, kPurple, 0);
    Open(dialog);
    for (const Case& c : cases) {
        dialog.SetWizardButtons(c.flags);
        const int want[4] = {c.back, c.next, c.cancel, c.help};
        for (int i = 0; i < 4; ++i) {
            HWND button = dialog.GetButton(i).GetSafeHwnd();
            // Visibility is asked first, since a hidden button counts as 0 whether it is enabled
            // or not.
            const int state = !::IsWindowVisible(button) ? 0 : ::IsWindowEnabled(button) ? 2 : 1;
            EXPECT_EQ(state, want[i]) << "flags 0x" << std::hex << c.flags << " button " << i;
        }
        EXPECT_EQ(TextOf(dialog.GetButton(1).GetSafeHwnd()), c.nextText) << "flags 0x" << std::hex << c.flags;
    }
    dialog.DestroyWindow();
}

TEST_F(BackdropDialogTest, TheBandFollowsTheNearestControlAndIsAtMostEightPixelsWide)
{
    TestDialog dialog(kCaptionless, kPurple, 0x13);
    Open(dialog);
    RECT client{}, frame{};
    dialog.GetClientRect(&client);
    dialog.GetFrameRect(&frame, TRUE);
    // The buttons come within 12 pixels of the bottom: the band is 8 pixels wide everywhere.
    EXPECT_EQ(frame.left, 8);
    EXPECT_EQ(frame.top, 8);
    EXPECT_EQ(frame.right, client.right - 8);
    EXPECT_EQ(frame.bottom, client.bottom - 8);
    // Read across the left edge at mid-height: column 2 is band colour, column 8 is a black line
    // and column 9 is already the ordinary dialog face.
    EXPECT_EQ(TestDriver::PixelAt(dialog.GetSafeHwnd(), 2, client.bottom / 2), RGB(0x66, 0x33, 0x99));
    EXPECT_EQ(TestDriver::PixelAt(dialog.GetSafeHwnd(), 8, client.bottom / 2), RGB(0, 0, 0));
    EXPECT_EQ(TestDriver::PixelAt(dialog.GetSafeHwnd(), client.right - 8, client.bottom / 2), RGB(0, 0, 0));
    EXPECT_EQ(TestDriver::PixelAt(dialog.GetSafeHwnd(), 9, client.bottom / 2), GetSysColor(COLOR_BTNFACE));

    // A control 5 pixels from the left edge: every band 1 pixel wide.
    HWND label = ::GetDlgItem(dialog.GetSafeHwnd(), kLabel);
    // Only the label's left edge changes; its top and size are kept. The margins tried here fit a
    // band 4 pixels narrower than the nearest one: 12 gives 8, and 5 gives 1.
    RECT r = ClientRectOf(dialog, label);
    ::MoveWindow(label, 5, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    dialog.CreateWizardButtons();  // empties the frame, as a new row does
    dialog.GetFrameRect(&frame, TRUE);
    EXPECT_EQ(frame.left, 1);
    EXPECT_EQ(frame.top, 1);
    EXPECT_EQ(frame.right, client.right - 1);
    EXPECT_EQ(frame.bottom, client.bottom - 1);

    // A control beyond the right edge leaves that margin out of the choice.
    ::MoveWindow(label, client.right - 10, 40, 30, 10, TRUE);
    // The label now ends 20 pixels past the client's right edge. The frame has to be emptied again
    // for the move to count, and the buttons' 12 pixels then decide once more.
    dialog.CreateWizardButtons();
    dialog.GetFrameRect(&frame, TRUE);
    EXPECT_EQ(frame.left, 8);
    dialog.DestroyWindow();
}

TEST_F(BackdropDialogTest, WithoutAColourThereIsNoBandAndThePictureSitsByTheRightEdge)
{
    TestDialog dialog(kCaptionless, CBackdropDialog::kNoBackdrop, 0x13, TRUE);
    Open(dialog);
    RECT client{};
    dialog.GetClientRect(&client);
    HWND hwnd = dialog.GetSafeHwnd();
    EXPECT_EQ(TestDriver::PixelAt(hwnd, 2, client.bottom / 2), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(TestDriver::PixelAt(hwnd, 8, client.bottom / 2), GetSysColor(COLOR_BTNFACE));
    // With no band the picture is placed from the client's edge: 10 wide, 16 in from the right,
    // moved back by 10 / 8 = 1, so left is 25 pixels short of the edge.
    const int left = client.right - kPictureWidth - 16 + kPictureWidth / 8;
    const int top = client.bottom / 2 - kPictureHeight / 2;
    // The centre of the picture is inside the ring. Which colour shows depends on how many picture
    // dialogs were made earlier, so the index is asked of the dialog.
    EXPECT_EQ(TestDriver::PixelAt(hwnd, left + kPictureWidth / 2, top + kPictureHeight / 2),
              kPictureColors[dialog.GetStyleIndex()]);
    EXPECT_EQ(TestDriver::PixelAt(hwnd, left, top), GetSysColor(COLOR_BTNFACE)) << "the ring stays transparent";
    dialog.DestroyWindow();
}

TEST_F(BackdropDialogTest, SuccessiveDialogsShowThePicturesInTurn)
{
    // The turn is shared between dialogs and outlives them, so it is reset to make the sequence
    // start at 0 whatever ran before.
    CBackdropDialog::RestartPictureTurns();
    std::vector<WORD> indexes;
    // Six dialogs for five pictures, so that the last shows the wrap back to 0.
    for (int i = 0; i < 6; ++i) {
        TestDialog dialog(kCaptionless, kPurple, 0x13, TRUE);
        // The index is read before a window exists, and the first five dialogs never open one, yet
        // the turn still moves on.
        indexes.push_back(dialog.GetStyleIndex());
        if (i == 5) {
            Open(dialog);
            RECT frame{}, client{};
            dialog.GetClientRect(&client);
            dialog.GetFrameRect(&frame, TRUE);
            // With a band the picture is measured from the frame's right side, not the client's.
            // Its height is still centred on the client.
            const int left = frame.right - kPictureWidth - 16 + kPictureWidth / 8;
            const int top = client.bottom / 2 - kPictureHeight / 2;
            EXPECT_EQ(TestDriver::PixelAt(dialog.GetSafeHwnd(), left + 4, top + 4), kPictureColors[indexes[5]]);
            dialog.DestroyWindow();
        }
    }
    EXPECT_EQ(indexes, (std::vector<WORD>{0, 1, 2, 3, 4, 0}));
}

TEST_F(BackdropDialogTest, LooksAsAGuidedDialogShould)
{
    // No side picture is asked for, so the screenshot doesn't depend on whose turn it is.
    TestDialog dialog(kCaptionless, kPurple, 0x32);
    Open(dialog);
    const std::string shot = files.Picture("backdrop_dialog.png");
    ASSERT_TRUE(TestDriver::Screenshot(dialog.GetSafeHwnd(), shot));
    orvtest::ExpectPngMatchesFixture(shot, ORV_SOURCE_DIR "/tests/controls/sheets/fixtures/backdrop_dialog.png");
    dialog.DestroyWindow();
}

TEST_F(BackdropDialogTest, ButtonsEndTheModalRunAndOnlyACaptionlessModalDialogDragsByItsBand)
{
    struct Case {
        UINT dialog;
        UINT button;
        int result;
        bool moves;
    };
    // The three captionless runs each end with a different button. The last run uses the captioned
    // dialog, where the same drag must leave the window where it was.
    for (const Case& c : {Case{kCaptionless, IDOK, IDOK, true}, Case{kCaptionless, IDCANCEL, IDCANCEL, true},
                          Case{kCaptionless, CBackdropDialog::IDC_BACK, int(CBackdropDialog::IDC_BACK), true},
                          Case{kCaptioned, IDOK, IDOK, false}}) {
        SCOPED_TRACE(c.button);
        TestDialog dialog(c.dialog, kPurple, 0x33);
        RECT before{}, after{};
        BOOL inModal = FALSE;
        // The steps are queued before RunModal, which doesn't return until the dialog has ended.
        // They capture the locals by reference, which works because those outlive the run.
        Script({[&](HWND dlg) {
                    inModal = dialog.IsInModal();
                    ::GetWindowRect(dlg, &before);
                    // Press on the band (3 pixels inside the client's top-left), drag, let go.
                    POINT start = TestDriver::At(dlg, 3, 3);
                    driver.Press(start);
                    driver.MoveMouse(POINT{start.x + 20, start.y + 10});
                    driver.MoveMouse(POINT{start.x + 40, start.y + 25});
                    driver.Release(POINT{start.x + 40, start.y + 25});
                },
                [&](HWND dlg) {
                    ::GetWindowRect(dlg, &after);
                    // The button is located only now, because the drag has moved the window and
                    // screen coordinates taken earlier would miss it.
                    RECT button{};
                    ::GetWindowRect(::GetDlgItem(dlg, static_cast<int>(c.button)), &button);
                    driver.Click(POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});
                }});
        EXPECT_EQ(dialog.RunModal(), c.result);
        EXPECT_TRUE(inModal);
        EXPECT_FALSE(dialog.IsInModal());
        // The window must follow the pointer's whole path, from the press to the last move: 40
        // across and 25 down.
        EXPECT_EQ(after.left - before.left, c.moves ? 40 : 0);
        EXPECT_EQ(after.top - before.top, c.moves ? 25 : 0);
    }
    // Run again, the row is made anew.
    TestDialog again(kCaptionless, kPurple, 0x13);
    for (int run = 0; run < 2; ++run) {
        // Enter presses the default button, so the run ends with IDOK without the mouse.
        Script({[&](HWND dlg) { driver.Key(VK_RETURN); }});
        EXPECT_EQ(again.RunModal(), IDOK) << run;
    }
}

TEST_F(BackdropDialogTest, AClickOnAnEnabledControlClicksWhileSoundEffectsAreOn)
{
    TestDialog dialog(kCaptionless, kPurple, 0x13);
    Open(dialog);
    HWND hwnd = dialog.GetSafeHwnd();
    // Clicks the middle of a control and lets the messages drain, so that any sound is recorded
    // before the next step.
    auto clickOn = [&](int id) {
        RECT r = ClientRectOf(dialog, ::GetDlgItem(hwnd, id));
        driver.Click(TestDriver::At(hwnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
        driver.RunUntilIdle();
    };
    clickOn(kCheck);
    clickOn(kDisabled);
    clickOn(ID_HELP);  // disabled by the flags
    // The screen gives a disabled control's clicks to the dialog; a notice for one is ignored.
    RECT off = ClientRectOf(dialog, ::GetDlgItem(hwnd, kDisabled));
    // Sends by hand what Windows tells a parent when a child is clicked. The position is in the
    // parent's client coordinates, 3 pixels inside the disabled button.
    dialog.SendMessage(WM_PARENTNOTIFY, WM_LBUTTONDOWN,
                       MAKELPARAM(static_cast<WORD>(off.left + 3), static_cast<WORD>(off.top + 3)));
    driver.Click(TestDriver::At(hwnd, 3, 3));  // the band
    driver.RunUntilIdle();
    sounds.on = FALSE;
    clickOn(kCheck);
    sounds.on = TRUE;
    clickOn(IDCANCEL);
    // Of the seven clicks and notices only the first on the check box and the one on Cancel may
    // sound. The assertion also guards the indexing below.
    ASSERT_EQ(sounds.heard.size(), 2u);
    EXPECT_EQ(sounds.heard[0].id, static_cast<DWORD>(kCheck));
    EXPECT_EQ(sounds.heard[0].code, CBackdropDialog::kClickCode);
    EXPECT_TRUE(sounds.heard[0].useDefault);
    EXPECT_EQ(sounds.heard[1].id, static_cast<DWORD>(IDCANCEL));
    // Cancel may already have destroyed the window, so it is destroyed here only if it still
    // exists.
    if (::IsWindow(hwnd))
        dialog.DestroyWindow();
}

}  // namespace
