// The document client driven by its own messages, as a frame of the program sends them.
#include "platform/user/mdi.h"
#include "platform/user/testdriver.h"
#include "platform/user/winuser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Kept outside the fixture because FrameProc, a plain function, must hand it to DefFrameProc. It
// is still null while the frame is being created, since the client needs the frame as its parent.
HWND g_client;

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefFrameProc(hwnd, g_client, msg, wParam, lParam);
}

// WM_CLOSE goes through here to the default handling, which the "window closed" step relies on to
// destroy the document.
LRESULT DocumentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}

class MdiClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASS frame;
        frame.lpfnWndProc = FrameProc;
        frame.lpszClassName = "MdiTestFrame";
        RegisterClass(&frame);
        WNDCLASS document;
        document.lpfnWndProc = DocumentProc;
        document.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_WINDOW + 1));
        document.lpszClassName = "MdiTestDocument";
        RegisterClass(&document);
        m_frame = CreateWindow("MdiTestFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, HWND(),
                               HMENU(), HINSTANCE(), nullptr);
        // The client takes this struct through the last argument of CreateWindow; documents get
        // their ids from idFirstChild upwards.
        CLIENTCREATESTRUCT ccs;
        ccs.idFirstChild = 0xFF00;
        g_client = CreateWindow(kMdiClientClassName, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 600, 380,
                                m_frame, HMENU(), HINSTANCE(), &ccs);
        ASSERT_TRUE(g_client);
    }
    void TearDown() override
    {
        // The client and any documents left go down with the frame. This comes first because a
        // class can't be unregistered while windows of it exist.
        DestroyWindow(m_frame);
        g_client = HWND();
        UnregisterClass("MdiTestFrame", HINSTANCE());
        UnregisterClass("MdiTestDocument", HINSTANCE());
    }
    HWND NewDocument(const char* title)
    {
        MDICREATESTRUCT mcs;
        mcs.szClass = "MdiTestDocument";
        mcs.szTitle = title;
        mcs.x = mcs.y = mcs.cx = mcs.cy = CW_USEDEFAULT;
        mcs.style = WS_VISIBLE;
        // SendMessage returns only after the client has handled the message, so the local struct
        // may be passed by address. The new window's handle comes back as the result.
        return HWND(static_cast<uint16_t>(SendMessage(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs))));
    }
    HWND Active() const { return HWND(LOWORD(static_cast<DWORD>(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0)))); }
    // An invalid window gives an empty string, as the buffer starts zeroed. Titles longer than 63
    // characters are cut.
    static std::string Title(HWND hwnd)
    {
        char text[64] = {};
        GetWindowText(hwnd, text, sizeof text);
        return text;
    }

    TestDriver driver;
    HWND m_frame;
};

// After the activations the order from most recent is B, C, A, D. Closing B must therefore bring
// up C, then A, then D, the document that was made last but left longest.
TEST_F(MdiClientTest, ClosingTheActiveDocumentActivatesTheMostRecentlyActiveOfTheOthers)
{
    HWND a = NewDocument("A"), b = NewDocument("B"), c = NewDocument("C"), d = NewDocument("D");
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(Active(), d);
    // Worked on in the order D (the last made), A, C, B: not the order they were made in.
    for (HWND h : {a, c, b})
        SendMessage(g_client, WM_MDIACTIVATE, h.value, 0);
    driver.RunUntilIdle();
    ASSERT_EQ(Active(), b);
    struct Step {
        const char* how;
        HWND closed;
        HWND next;
    };
    // Closed by the client's message, then as the window's own close (Ctrl+F4, its box).
    const Step steps[] = {{"destroy message", b, c}, {"window closed", c, a}, {"destroy message", a, d}};
    for (const Step& s : steps) {
        // The title is read now, while the window still exists.
        SCOPED_TRACE(s.how + std::string(" ") + Title(s.closed));
        if (std::string(s.how) == "destroy message")
            SendMessage(g_client, WM_MDIDESTROY, s.closed.value, 0);
        else
            SendMessage(s.closed, WM_CLOSE, 0, 0);
        driver.RunUntilIdle();
        EXPECT_FALSE(IsWindow(s.closed));
        // Comparing titles instead of handles makes a failure print the letters of the documents.
        EXPECT_EQ(Title(Active()), Title(s.next));
    }
    // With no document left, the active one is null.
    SendMessage(g_client, WM_MDIDESTROY, d.value, 0);
    EXPECT_EQ(Active(), HWND());
}

}  // namespace
