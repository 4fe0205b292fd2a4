// The clipboard store: copies of blocks, format order, promises rendered on request and
// at the owner's end, ownership messages, and text shared with the desktop's clipboard.
#include "platform/display/display.h"
#include "platform/gdi/metafile.h"
#include "platform/kernel/memory.h"
#include "platform/user/testdriver.h"
#include "platform/user/winuser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Clipboard messages in the order they arrived, each with the window that got it. OwnerProc
// appends, and tests clear it to look at one step alone.
std::vector<std::pair<HWND, UINT>> g_seen;
UINT g_renderAs = 0;  // a promised format the owner renders as "rendered"

// Allocates one byte more than the text for its closing zero, so "one" takes 4 bytes and Text can
// read it back as a C string. The caller owns the block until SetClipboardData accepts it.
HGLOBAL Block(const std::string& bytes)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size() + 1));
    std::memcpy(GlobalLock(h), bytes.c_str(), bytes.size() + 1);
    GlobalUnlock(h);
    return h;
}

// Reads up to the first zero byte. A block that cannot be locked gives an empty string, so a
// missing format fails a comparison instead of crashing the test.
std::string Text(HGLOBAL h)
{
    const char* p = static_cast<const char*>(GlobalLock(h));
    std::string s = p ? p : "";
    GlobalUnlock(h);
    return s;
}

// Serves both kinds of promise. For WM_RENDERFORMAT the clipboard is already open in the asking
// program, so the data is set directly; for WM_RENDERALLFORMATS nobody holds it open, so the owner
// must open and close it itself.
LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_RENDERFORMAT || msg == WM_DESTROYCLIPBOARD || msg == WM_RENDERALLFORMATS)
        g_seen.emplace_back(hwnd, msg);
    if (msg == WM_RENDERFORMAT)
        SetClipboardData(static_cast<UINT>(wParam), Block("rendered"));
    if (msg == WM_RENDERALLFORMATS && OpenClipboard(hwnd)) {
        SetClipboardData(g_renderAs, Block("rendered at the end"));
        CloseClipboard();
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class ClipboardTest : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASS wc;
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = "ClipOwner";
        RegisterClass(&wc);
        // Cleared before the windows exist, so each test starts with an empty record.
        g_seen.clear();
        a = CreateWindow("ClipOwner", "a", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU(), HINSTANCE(), nullptr);
        b = CreateWindow("ClipOwner", "b", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU(), HINSTANCE(), nullptr);
    }
    void TearDown() override
    {
        // A test may have destroyed its owner window already, as the one about promises does with
        // a.
        if (IsWindow(a))
            DestroyWindow(a);
        if (IsWindow(b))
            DestroyWindow(b);
        UnregisterClass("ClipOwner", HINSTANCE());
    }
    TestDriver driver;
    HWND a, b;
};

TEST_F(ClipboardTest, BlocksAreCopiedAndFormatsComeBackInTheOrderPut)
{
    // Taken before the first block is made and compared after the last emptying, so a block that
    // either side forgot to free shows as a difference.
    size_t blocksBefore = GlobalBlockCount();
    EXPECT_FALSE(EmptyClipboard());  // not open
    HGLOBAL refused = Block("x");
    EXPECT_FALSE(SetClipboardData(CF_TEXT, refused));  // the caller keeps a refused block
    // GlobalFree gives null on success, so this shows that the refused block was still the
    // caller's to free.
    EXPECT_FALSE(GlobalFree(refused));
    ASSERT_TRUE(OpenClipboard(a));
    EXPECT_FALSE(OpenClipboard(b));
    EXPECT_EQ(GetOpenClipboardWindow(), a);
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardOwner(), a);

    UINT mine = RegisterClipboardFormat("ORP clipboard file 4.0");
    EXPECT_GE(mine, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("orp CLIPBOARD file 4.0"), mine);
    char name[8];
    // The 8-byte buffer holds 7 characters and the closing zero, so the name is cut to "ORP cli"
    // and the returned length leaves the zero out.
    EXPECT_EQ(GetClipboardFormatName(mine, name, sizeof name), 7);
    EXPECT_STREQ(name, "ORP cli");
    // CF_TEXT is a predefined format and has no registered name to give.
    EXPECT_EQ(GetClipboardFormatName(CF_TEXT, name, sizeof name), 0);

    HGLOBAL given = Block("private");
    HGLOBAL kept = SetClipboardData(mine, given);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept == given);  // the store's own copy; the caller's block is freed
    EXPECT_EQ(GlobalFlags(given) & GMEM_INVALID_HANDLE, GMEM_INVALID_HANDLE);
    SetClipboardData(CF_TEXT, Block("one"));
    HBITMAP bmp = CreateBitmap(4, 4, 1, 1, nullptr);
    // A bitmap is not copied like a memory block: the store keeps the handle itself, which is why
    // the object is gone once the clipboard is emptied.
    EXPECT_TRUE(SetClipboardData(CF_BITMAP, HGLOBAL(bmp.value)) == HGLOBAL(bmp.value));
    SetClipboardData(CF_TEXT, Block("two"));  // replaces, keeps its place
    ASSERT_TRUE(CloseClipboard());

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(CountClipboardFormats(), 3);
    EXPECT_FALSE(GetClipboardData(CF_TEXT));  // must be open to read
    EXPECT_EQ(EnumClipboardFormats(0), 0u);

    ASSERT_TRUE(OpenClipboard(b));
    std::vector<UINT> order;
    // Zero starts the walk, each format found is passed in to get the next, and zero again ends
    // it.
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
        order.push_back(f);
    EXPECT_EQ(order, (std::vector<UINT>{mine, CF_TEXT, CF_BITMAP}));
    EXPECT_EQ(Text(GetClipboardData(CF_TEXT)), "two");
    EXPECT_EQ(Text(GetClipboardData(mine)), "private");
    EXPECT_TRUE(GetClipboardData(CF_BITMAP) == HGLOBAL(bmp.value));

    // Emptying by another window tells the owner and frees what the store held.
    ASSERT_TRUE(EmptyClipboard());
    // One message in all: when a emptied the clipboard at the start there was no earlier owner to
    // tell.
    EXPECT_EQ(g_seen, (std::vector<std::pair<HWND, UINT>>{{a, WM_DESTROYCLIPBOARD}}));
    EXPECT_EQ(GetClipboardOwner(), b);
    EXPECT_EQ(CountClipboardFormats(), 0);
    CloseClipboard();
    EXPECT_EQ(GlobalBlockCount(), blocksBefore);
    EXPECT_FALSE(DeleteObject(bmp));  // already deleted by the store
}

TEST_F(ClipboardTest, PromisesAreRenderedWhenAskedAndWhenTheOwnerEnds)
{
    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    // A null handle is accepted as a promise though the call returns null; the format counts as
    // available below, before anything is rendered.
    EXPECT_FALSE(SetClipboardData(CF_DIB, HGLOBAL()));  // a promise keeps no handle
    g_renderAs = RegisterClipboardFormat("Rich Text Format");
    SetClipboardData(g_renderAs, HGLOBAL());
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));

    ASSERT_TRUE(OpenClipboard(b));
    EXPECT_EQ(Text(GetClipboardData(CF_DIB)), "rendered");
    EXPECT_EQ(Text(GetClipboardData(CF_DIB)), "rendered");  // rendered once
    CloseClipboard();
    // A single request for two reads, so the second read came from what the store had kept.
    EXPECT_EQ(g_seen, (std::vector<std::pair<HWND, UINT>>{{a, WM_RENDERFORMAT}}));

    g_seen.clear();
    DestroyWindow(a);
    // The dying owner is asked to render what is still promised and is not told that the clipboard
    // was emptied. The contents outlive it, while the clipboard is left without an owner.
    EXPECT_EQ(g_seen, (std::vector<std::pair<HWND, UINT>>{{a, WM_RENDERALLFORMATS}}));
    EXPECT_FALSE(GetClipboardOwner());
    ASSERT_TRUE(OpenClipboard(b));
    EXPECT_EQ(Text(GetClipboardData(g_renderAs)), "rendered at the end");
    EXPECT_EQ(Text(GetClipboardData(CF_DIB)), "rendered");
    CloseClipboard();
}

TEST_F(ClipboardTest, MetafilePicturesTakeTheirMetafileAlong)
{
    HDC rec = CreateMetaFile(nullptr);
    Rectangle(rec, 0, 0, 10, 10);
    HMETAFILE mf = CloseMetaFile(rec);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    auto* pict = static_cast<METAFILEPICT*>(GlobalLock(block));
    pict->mm = MM_ANISOTROPIC;
    pict->xExt = 100;
    pict->yExt = 50;
    pict->hMF = mf;
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    HGLOBAL kept = SetClipboardData(CF_METAFILEPICT, block);
    ASSERT_TRUE(kept);
    auto* got = static_cast<METAFILEPICT*>(GlobalLock(kept));
    EXPECT_EQ(got->xExt, 100);
    // The picture handed back names the very metafile that was put in, so the metafile passes to
    // the store together with its block.
    EXPECT_TRUE(got->hMF == mf);
    GlobalUnlock(kept);
    EmptyClipboard();
    CloseClipboard();
    EXPECT_FALSE(DeleteMetaFile(mf));  // the store deleted it with its picture
}

TEST_F(ClipboardTest, TextGoesToTheDesktopAsUtf8AndComesBackFromIt)
{
    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, Block("caf\xE9\r\nline"));
    CloseClipboard();
    // The single byte E9 becomes the two bytes C3 A9, and the CR LF pair becomes a lone LF.
    EXPECT_EQ(display::Current().ClipboardText(), "caf\xC3\xA9\nline");

    // Another program copies: the store now holds its text and the owner hears of it.
    display::Current().SetClipboardText("\xE2\x82\xAC 5\nnext");
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(g_seen, (std::vector<std::pair<HWND, UINT>>{{a, WM_DESTROYCLIPBOARD}}));
    EXPECT_FALSE(GetClipboardOwner());
    ASSERT_TRUE(OpenClipboard(b));
    // The way back reverses both changes: the three bytes E2 82 AC become the single byte 80, and
    // LF becomes CR LF.
    EXPECT_EQ(Text(GetClipboardData(CF_TEXT)), "\x80 5\r\nnext");
    // Nothing follows CF_TEXT, so the desktop's text stands alone in the store.
    EXPECT_EQ(EnumClipboardFormats(CF_TEXT), 0u);
    CloseClipboard();

    // A promised text is rendered when the clipboard closes, so the desktop has it.
    g_seen.clear();
    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, HGLOBAL());
    CloseClipboard();
    EXPECT_EQ(display::Current().ClipboardText(), "rendered");
    // No WM_DESTROYCLIPBOARD here, because the desktop's copy had left the clipboard without an
    // owner before a emptied it again.
    EXPECT_EQ(g_seen, (std::vector<std::pair<HWND, UINT>>{{a, WM_RENDERFORMAT}}));
}

}  // namespace
