// The cancel box of long work: messages are handled between the steps, its Cancel and a quit
// message both stop the work, and the quit is left for the main loop.
#include "tests/view/printing/print_fixture.h"

#include "platform/user/testdriver.h"
#include "platform/user/winuser.h"
#include "view/printing/canceldialog.h"

namespace {

class CancelBox : public PrintTest {
protected:
    TestDriver driver;
};

TEST_F(CancelBox, TheWorkGoesOnUntilCancelOrQuit)
{
    struct Case {
        const char* name;
        bool cancel, quit;
        int expected;
    };
    for (const Case& c : {Case{"nothing", false, false, 0}, Case{"cancel", true, false, 1}, Case{"quit", false, true, 1}}) {
        SCOPED_TRACE(c.name);
        CCancelDialog box(CCancelDialog::kRenderingTemplate, nullptr);
        ASSERT_TRUE(box.m_hWnd) << "the box is made from its template";
        EXPECT_FALSE(CancelRequested()) << "a new box clears the flag";
        // A message for the box waits: it is handled while the work goes on.
        ::PostMessage(box.m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Working"));
        if (c.cancel)
            ::PostMessage(box.m_hWnd, WM_COMMAND, IDCANCEL, 0);
        if (c.quit)
            ::PostQuitMessage(7);
        EXPECT_EQ(PumpCancelDialogMessages(), c.expected);
        EXPECT_EQ(CancelRequested(), c.cancel);
        MSG msg;
        EXPECT_EQ(::PeekMessage(&msg, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE, c.quit) << "the quit stays queued";
        if (!c.cancel) {
            char text[32] = {};
            ::GetWindowText(box.m_hWnd, text, sizeof text);
            EXPECT_STREQ(text, "Working") << "the waiting message was handled first";
        }
        EXPECT_EQ(::IsWindow(box.m_hWnd), !c.cancel) << "Cancel ends the box";
    }
}

}  // namespace
