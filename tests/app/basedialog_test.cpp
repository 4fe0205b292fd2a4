/*
 * Builds a small dialog from script text at run time, then checks how CBaseDialog opens, scales
 * and finds help ids, and how the optional-number helpers write and read an edit field. SetUp
 * compiles the script, saves the bundle, loads it as a resource library and makes that the current
 * resource handle, so Create can find template 900 there. It also registers a product text for
 * 'T', which has to be in place before a dialog is created because its caption and label contain
 * @@T. TearDown undoes those registrations before it frees the library.
 */
#include "winkit/basedialog.h"

#include "app/core/producttexts.h"
#include "platform/resources/rc.h"
#include "platform/resources/resource.h"
#include "platform/user/winuser.h"
#include "platform/base/muldiv.h"
#include "platform/winframework/ddx.h"
#include "tests/app/core/services_fixture.h"

#include <gtest/gtest.h>

namespace {

// These ids repeat the numbers written in the script text in SetUp; change both together.
constexpr UINT kDialog = 900;
constexpr int kEdit = 901;
constexpr int kLabel = 902;

class BaseDialogTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        std::string script = "900 DIALOG 0, 0, 200, 100\n"
                             "STYLE WS_POPUP | WS_CAPTION\n"
                             "CAPTION \"About @@T\"\n"
                             "FONT 8, \"MS Sans Serif\"\n"
                             "BEGIN\n"
                             "  LTEXT \"Made by @@T\", 902, 10, 10, 80, 10\n"
                             "  LTEXT \"plain\", -1, 10, 30, 80, 10\n"
                             "  EDITTEXT 901, 100, 10, 80, 12\n"
                             "END\n";
        auto compiled = orv::res::CompileScriptText(script, dir.File("dialog.rc"));
        std::string bundle = dir.File("dialog.res");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the bundle is loaded from the same path. Binary mode keeps the bytes unchanged.
        std::ofstream(bundle, std::ios::binary)
            .write(reinterpret_cast<const char*>(compiled.bundle.data()), static_cast<std::streamsize>(compiled.bundle.size()));
        dialogs = LoadResourceBundleFile(bundle);
        ASSERT_TRUE(dialogs) << LastResourceLibraryError();
        previous = AfxGetResourceHandle();
        AfxSetResourceHandle(dialogs);
        texts.SetText('T', "Opal");
        SetProductTexts(&texts);
    }
    void TearDown() override
    {
        // The registered pointer refers to a member of this fixture, so it must be dropped before
        // the fixture goes away.
        SetProductTexts(nullptr);
        AfxSetResourceHandle(previous);
        // The load assertion can end SetUp early, and TearDown still runs then, with no library to
        // free.
        if (dialogs)
            FreeResourceLibrary(dialogs);
        ServicesTest::TearDown();
    }
    // Returns a child's rectangle in the dialog's client coordinates by subtracting the client
    // area's screen origin. With the origin at x 300, a child whose left edge is at 350 on screen
    // gives 50, so results stay comparable if the dialog moves.
    static RECT ChildRect(CWnd& dialog, int id)
    {
        RECT r{};
        ::GetWindowRect(::GetDlgItem(dialog.GetSafeHwnd(), id), &r);
        POINT origin{0, 0};
        ::ClientToScreen(dialog.GetSafeHwnd(), &origin);
        return RECT{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
    }
    HINSTANCE dialogs{}, previous{};
    CProductTexts texts;
};

TEST_F(BaseDialogTest, OpensCentredWithProductTextsAndScalesFromItsFirstLayout)
{
    CBaseDialog dialog(kDialog);
    ASSERT_TRUE(dialog.Create(kDialog));
    char text[64];
    ::GetWindowText(dialog.GetSafeHwnd(), text, sizeof text);
    EXPECT_STREQ(text, "About Opal");
    ::GetDlgItemText(dialog.GetSafeHwnd(), kLabel, text, sizeof text);
    EXPECT_STREQ(text, "Made by Opal");
    RECT box{};
    ::GetWindowRect(dialog.GetSafeHwnd(), &box);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Both midpoints come from integer halving, so they may differ by one pixel on a centred
    // dialog.
    EXPECT_LE(std::abs((box.left + box.right) / 2 - sw / 2), 1);
    EXPECT_LE(std::abs((box.top + box.bottom) / 2 - sh / 2), 1);

    int w0 = dialog.GetInitialWidth(), h0 = dialog.GetInitialHeight();
    ASSERT_GT(w0, 0);
    ASSERT_GT(h0, 0);
    RECT first = ChildRect(dialog, kEdit);
    // Twice as wide and one and a half times as high: the height limits the scale.
    dialog.SetScaledFont(2 * w0, 3 * h0 / 2);
    EXPECT_EQ(dialog.GetScaledHeight(), 3 * h0 / 2);
    // The width follows from the height that was reached, keeping the proportions. If the first
    // size were 300 x 200, the request would be 600 x 300 and the result 450 x 300.
    EXPECT_EQ(dialog.GetScaledWidth(), MulDiv(3 * h0 / 2, w0, h0));
    RECT scaled = ChildRect(dialog, kEdit);
    EXPECT_EQ(scaled.left, MulDiv(first.left, dialog.GetScaledWidth(), w0));
    EXPECT_EQ(scaled.bottom, MulDiv(first.bottom, dialog.GetScaledHeight(), h0));
    EXPECT_TRUE(dialog.GetScaledFont());
    EXPECT_EQ(HFONT(static_cast<uint16_t>(::SendDlgItemMessage(dialog.GetSafeHwnd(), kEdit, WM_GETFONT, 0, 0))),
              dialog.GetScaledFont());
    // Returning to the first size must restore the edges exactly, which would fail if each scaling
    // started from the rounded result of the one before.
    dialog.SetScaledFont(w0, h0);
    RECT back = ChildRect(dialog, kEdit);
    EXPECT_EQ(back.left, first.left);
    EXPECT_EQ(back.top, first.top);
    EXPECT_EQ(back.right, first.right);
    EXPECT_EQ(back.bottom, first.bottom);

    // Help by control; a static without an id gives the dialog's context.
    dialog.ShowWindow(SW_SHOW);
    RECT label = ChildRect(dialog, kEdit);
    EXPECT_EQ(dialog.GetDialogHelpId(POINT{(label.left + label.right) / 2, (label.top + label.bottom) / 2}),
              static_cast<DWORD>(kEdit));
    RECT plain{};
    // The plain static has id -1, which it could share with other controls, so it is found by
    // walking the children. Comparing the low 16 bits matches the id whether it is reported as -1
    // or as 65535.
    for (HWND c = ::GetWindow(dialog.GetSafeHwnd(), GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
        if (static_cast<uint16_t>(::GetDlgCtrlID(c)) == 0xFFFF) {
            ::GetWindowRect(c, &plain);
            POINT origin{0, 0};
            ::ClientToScreen(dialog.GetSafeHwnd(), &origin);
            OffsetRect(&plain, -origin.x, -origin.y);
        }
    EXPECT_EQ(dialog.GetDialogHelpId(POINT{plain.left + 2, plain.top + 2}), 0x20000u + kDialog);
    dialog.DestroyWindow();
}

TEST_F(BaseDialogTest, OptionalNumbersAreAbsentWhenEmpty)
{
    CBaseDialog dialog(kDialog);
    ASSERT_TRUE(dialog.Create(kDialog));
    SetOptionalDoubleText(&dialog, kEdit, 2.5, 2, TRUE);
    char text[32];
    ::GetDlgItemText(dialog.GetSafeHwnd(), kEdit, text, sizeof text);
    EXPECT_STREQ(text, "2.50");
    double value = 0;
    BOOL has = FALSE;
    CDataExchange save(&dialog, TRUE);
    DDX_OptionalDouble(&save, kEdit, value, has, 0, 10);
    EXPECT_TRUE(has);
    EXPECT_DOUBLE_EQ(value, 2.5);
    SetOptionalDoubleText(&dialog, kEdit, 2.5, 2, FALSE);
    // The 7 is a marker outside the range 0 to 1 passed below: an empty field must clear the flag
    // and leave the number alone.
    value = 7;
    DDX_OptionalDouble(&save, kEdit, value, has, 0, 1);  // no validation of an empty field
    EXPECT_FALSE(has);
    EXPECT_DOUBLE_EQ(value, 7);
    INT16 number = 0;
    SetOptionalIntText(&dialog, kEdit, -12, TRUE);
    DDX_OptionalInt(&save, kEdit, number, has, -100, 100);
    EXPECT_TRUE(has);
    EXPECT_EQ(number, -12);
    SetOptionalIntText(&dialog, kEdit, 5, FALSE);
    DDX_OptionalInt(&save, kEdit, number, has, 0, 1);
    EXPECT_FALSE(has);
    dialog.DestroyWindow();
}

}  // namespace
