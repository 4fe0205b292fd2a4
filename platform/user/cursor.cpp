// Cursors, icons and the caret.
#include "platform/display/display.h"
#include "platform/kernel/ticks.h"
#include "platform/resources/bundle.h"
#include "platform/user/desktop.h"
#include "platform/user/wm.h"

#include <map>
#include <optional>

namespace user {

namespace {

// Keeps the cursors, icons and the single caret of the program and passes the cursor and the
// desktop icon on to the display. Handles are plain numbers that lead to entries in the maps of
// CursorState; images are decoded from resources by LoadImageResource, and ToCursorImage converts
// them for the display. The caret is drawn by inverting pixels, so the code has to track whether
// it is on the screen and erase it before it moves or goes away. A new caret stays hidden until
// ShowCaret brings its hide count to zero.
struct Cursor {
    display::CursorShape shape = display::CursorShape::Arrow;
    bool stock = false;
    std::optional<display::CursorImage> image;  // a cursor of the program's resources
};

struct CursorState {
    std::map<uint16_t, Cursor> cursors;
    // Resource cursors and icons draw from this one counter. It starts above the stock cursors,
    // numbered from 0x1000, and the stock icons, numbered from 0x1800.
    uint16_t next = 0x2000;
    HCURSOR current;
    int showCount = 0;
    // By the bundle's opening and the resource: a freed bundle's handles go to the next.
    std::map<std::pair<DWORD, uint16_t>, HICON> icons;
    // Only icons from resources have an entry here; DrawIcon takes a missing one as a stock icon.
    std::map<uint16_t, orv::res::IconImage> iconImages;
};

CursorState& C()
{
    static CursorState* s = new CursorState;
    return *s;
}

struct Caret {
    HWND hwnd;
    int width = 0;
    int height = 0;
    POINT pos;
    int hideCount = 1;  // a new caret is hidden
    bool drawn = false;
    uint64_t lastBlink = 0;
    UINT blink = 530;
};

Caret& K()
{
    static Caret* c = new Caret;
    return *c;
}

// The image of a group icon or cursor resource: the 32-pixel one, else the first.
std::optional<orv::res::IconImage> LoadImageResource(HINSTANCE instance, HRSRC group, bool cursor)
{
    auto bytes = [&](HRSRC res) {
        const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(instance, res)));
        // A resource that can't be locked becomes an empty span, which is left to the decoder.
        return p ? std::span<const BYTE>(p, SizeofResource(instance, res)) : std::span<const BYTE>();
    };
    bool isCursor = false;
    std::vector<orv::res::IconGroupEntry> entries;
    // A group of the other kind is refused, so an icon can't be loaded as a cursor or the reverse.
    if (!orv::res::DecodeIconGroup(bytes(group), isCursor, entries) || entries.empty() || isCursor != cursor)
        return std::nullopt;
    const orv::res::IconGroupEntry* pick = &entries.front();
    // The loop runs on after a match, so the last of several 32-pixel entries is taken.
    for (const auto& e : entries)
        if (e.width == 32)
            pick = &e;
    // The group only lists its images; the pixels are in a resource of their own, found by the id
    // of the entry.
    HRSRC image = FindResource(instance, MAKEINTRESOURCE(pick->imageId), cursor ? RT_CURSOR : RT_ICON);
    orv::res::IconImage out;
    if (!image || !orv::res::DecodeIconImage(bytes(image), cursor, out))
        return std::nullopt;
    return out;
}

// Transparent where the mask lets the screen through; the inverting pixels show black.
display::CursorImage ToCursorImage(const orv::res::IconImage& image)
{
    display::CursorImage c;
    c.width = image.width;
    c.height = image.height;
    c.hotSpot = image.hotSpot;
    c.argb.resize(image.colors.size());
    for (size_t i = 0; i < c.argb.size(); ++i) {
        COLORREF v = image.colors[i];
        if (image.mask[i])
            c.argb[i] = v ? 0xFF000000u : 0;
        else
            c.argb[i] = 0xFF000000u | (GetRValue(v) << 16) | (GetGValue(v) << 8) | GetBValue(v);
    }
    return c;
}

void InvertCaret()
{
    Caret& k = K();
    if (!IsWindow(k.hwnd))
        return;
    HDC dc = GetDC(k.hwnd);
    // Inverting the same rectangle twice restores the pixels, so this one call both draws and
    // erases. That holds only if position and size stay the same between the two calls.
    PatBlt(dc, k.pos.x, k.pos.y, k.width, k.height, DSTINVERT);
    ReleaseDC(k.hwnd, dc);
    k.drawn = !k.drawn;
}

display::CursorShape StockShape(uintptr_t id)
{
    switch (id) {
    case 32513: return display::CursorShape::IBeam;
    case 32514: return display::CursorShape::Wait;
    case 32515: return display::CursorShape::Cross;
    case 32640:
    case 32646: return display::CursorShape::SizeAll;
    case 32642: return display::CursorShape::SizeNWSE;
    case 32643: return display::CursorShape::SizeNESW;
    case 32644: return display::CursorShape::SizeWE;
    case 32645: return display::CursorShape::SizeNS;
    case 32648: return display::CursorShape::No;
    default: return display::CursorShape::Arrow;
    }
}

}  // namespace

void DestroyCaretOf(HWND hwnd)
{
    // The blink time is the user's setting, not the caret's: it outlives the window.
    if (K().hwnd == hwnd) {
        UINT blink = K().blink;
        // The caret is dropped without being inverted off the screen, unlike in DestroyCaret.
        K() = Caret{};
        K().blink = blink;
    }
}

void BlinkCaret()
{
    Caret& k = K();
    if (!k.hwnd || k.hideCount > 0)
        return;
    uint64_t now = GetTickCount64();
    // With a blink time of 530 and the last change at 1000, the caret toggles from 1530 on. A late
    // call toggles it once only, and the next interval counts from that call.
    if (now - k.lastBlink >= k.blink) {
        k.lastBlink = now;
        InvertCaret();
    }
}

uint64_t NextCaretBlink()
{
    const Caret& k = K();
    // The largest value stands for no blink due, as there is no caret or it is hidden.
    if (!k.hwnd || k.hideCount > 0)
        return ~uint64_t(0);
    return k.lastBlink + k.blink;
}

void HideCaretForPaint(HWND hwnd)
{
    Caret& k = K();
    // The hide count is left alone, so painting doesn't disturb the balance of HideCaret and
    // ShowCaret. ShowCaretAfterPaint draws the caret again if that count is zero.
    if (k.hwnd == hwnd && k.drawn)
        InvertCaret();
}

void ShowCaretAfterPaint(HWND hwnd)
{
    Caret& k = K();
    if (k.hwnd == hwnd && k.hideCount == 0 && !k.drawn)
        InvertCaret();
}

}  // namespace user

using namespace user;

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name)
{
    CursorState& s = C();
    if (!instance) {
        if (!IS_INTRESOURCE(name))
            return HCURSOR();
        uintptr_t id = reinterpret_cast<uintptr_t>(name);
        if (id < 32512 || id > 32648)
            return HCURSOR();
        // Stock cursors keep one handle each.
        uint16_t h = static_cast<uint16_t>(0x1000 + (id - 32512));
        if (!s.cursors.count(h)) {
            Cursor c;
            c.shape = StockShape(id);
            c.stock = true;
            s.cursors[h] = c;
        }
        return HCURSOR(h);
    }
    HRSRC res = FindResource(instance, name, RT_GROUP_CURSOR);
    if (!res)
        return HCURSOR();
    std::optional<orv::res::IconImage> image = LoadImageResource(instance, res, true);
    if (!image)
        return HCURSOR();
    Cursor c;
    c.image = ToCursorImage(*image);
    // Each successful load of a resource cursor makes a new handle, even for the same resource;
    // DestroyCursor removes its entry.
    uint16_t h = s.next++;
    s.cursors[h] = c;
    return HCURSOR(h);
}

HICON LoadIcon(HINSTANCE instance, LPCSTR name)
{
    if (!instance) {
        if (!IS_INTRESOURCE(name))
            return HICON();
        uintptr_t id = reinterpret_cast<uintptr_t>(name);
        // Stock icons get a handle only, with no image stored: 32512 becomes 0x1800 and 32516
        // becomes 0x1804.
        return (id >= 32512 && id <= 32516) ? HICON(static_cast<uint16_t>(0x1800 + (id - 32512))) : HICON();
    }
    HRSRC res = FindResource(instance, name, RT_GROUP_ICON);
    if (!res)
        return HICON();
    CursorState& s = C();
    std::pair<DWORD, uint16_t> key{ResourceLibraryOpening(instance), static_cast<uint16_t>(res.value)};
    // Unlike cursors, icons are shared: loading the same resource again from the same opening
    // gives the first handle. A failed decode stores nothing, so a later call tries again.
    if (!s.icons.count(key)) {
        std::optional<orv::res::IconImage> image = LoadImageResource(instance, res, false);
        if (!image)
            return HICON();
        HICON icon(s.next++);
        s.icons[key] = icon;
        s.iconImages[icon.value] = std::move(*image);
    }
    return s.icons[key];
}

HCURSOR SetCursor(HCURSOR cursor)
{
    CursorState& s = C();
    HCURSOR old = s.current;
    s.current = cursor;
    auto it = s.cursors.find(cursor.value);
    // An image of the program's own goes first. Otherwise a null handle hides the cursor, a stock
    // one gives its shape, and an unknown one shows the arrow.
    if (it != s.cursors.end() && it->second.image)
        display::Current().SetCursorImage(*it->second.image);
    else
        display::Current().SetCursor(!cursor                 ? display::CursorShape::Hidden
                                     : it != s.cursors.end() ? it->second.shape
                                                             : display::CursorShape::Arrow);
    return old;
}

HCURSOR GetCursor() { return C().current; }

int ShowCursor(BOOL show)
{
    CursorState& s = C();
    s.showCount += show ? 1 : -1;
    display::Current().SetCursor(s.showCount < 0 ? display::CursorShape::Hidden : display::CursorShape::Arrow);
    return s.showCount;
}

BOOL DestroyCursor(HCURSOR cursor)
{
    auto& m = C().cursors;
    auto it = m.find(cursor.value);
    // Stock cursors are refused because their handles are shared by all who load them.
    if (it == m.end() || it->second.stock)
        return FALSE;
    m.erase(it);
    return TRUE;
}

BOOL DestroyIcon(HICON icon) { return icon ? TRUE : FALSE; }  // icons of resources live as long as the program

BOOL SetDesktopIcon(HICON icon)
{
    auto it = C().iconImages.find(icon.value);
    if (it == C().iconImages.end())
        return FALSE;
    display::Current().SetIcon(ToCursorImage(it->second));
    return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon)
{
    if (!hdc || !icon)
        return FALSE;
    auto it = C().iconImages.find(icon.value);
    if (it == C().iconImages.end()) {
        // The stock icons have no image: a framed square in the icon size.
        RECT r{x, y, x + 32, y + 32};
        FrameRect(hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        return TRUE;
    }
    // The screen is ANDed with the mask, then XORed with the colours.
    const orv::res::IconImage& image = it->second;
    for (int py = 0; py < image.height; ++py)
        for (int px = 0; px < image.width; ++px) {
            size_t i = static_cast<size_t>(py) * image.width + px;
            COLORREF colour = image.colors[i];
            // Where the mask is clear the colour replaces the pixel. Where it is set, black leaves
            // the screen alone and other colours are XORed in: white over 0x00FF00 gives 0xFF00FF.
            if (!image.mask[i])
                SetPixel(hdc, x + px, y + py, colour);
            else if (colour)
                SetPixel(hdc, x + px, y + py, (GetPixel(hdc, x + px, y + py) ^ colour) & 0xFFFFFF);
        }
    return TRUE;
}

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height)
{
    if (!IsWindow(hwnd))
        return FALSE;
    // The old caret has to be erased while its window, position and size are still known; this
    // also resets the position but keeps the blink time.
    DestroyCaret();
    Caret& k = K();
    k.hwnd = hwnd;
    // A width or height of zero or less falls back to the thickness of a window border.
    k.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
    k.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
    k.hideCount = 1;
    k.drawn = false;
    return TRUE;
}

BOOL DestroyCaret()
{
    Caret& k = K();
    if (!k.hwnd)
        return FALSE;
    // Must come before the reset below, which loses the rectangle to invert.
    if (k.drawn)
        InvertCaret();
    UINT blink = k.blink;
    k = Caret{};
    k.blink = blink;
    return TRUE;
}

BOOL ShowCaret(HWND hwnd)
{
    Caret& k = K();
    if (!k.hwnd || (hwnd && hwnd != k.hwnd) || k.hideCount == 0)
        return FALSE;
    // Hides add up: after two calls of HideCaret it takes two of ShowCaret before the caret is
    // drawn. The blink interval starts afresh then, so the caret is first seen for a full
    // interval.
    if (--k.hideCount == 0) {
        InvertCaret();
        k.lastBlink = GetTickCount64();
    }
    return TRUE;
}

BOOL HideCaret(HWND hwnd)
{
    Caret& k = K();
    if (!k.hwnd || (hwnd && hwnd != k.hwnd))
        return FALSE;
    // Only the step from 0 to 1 can erase the caret; further calls just raise the count.
    if (k.hideCount++ == 0 && k.drawn)
        InvertCaret();
    return TRUE;
}

BOOL SetCaretPos(int x, int y)
{
    Caret& k = K();
    if (!k.hwnd)
        return FALSE;
    bool wasDrawn = k.drawn;
    // Erased at the old place and drawn at the new one; changing the position first would leave
    // the old image behind. A caret in the off phase of its blink just gets the new position.
    if (wasDrawn)
        InvertCaret();
    k.pos = POINT{x, y};
    if (wasDrawn)
        InvertCaret();
    return TRUE;
}

BOOL GetCaretPos(POINT* p)
{
    if (!p)
        return FALSE;
    *p = K().pos;
    return TRUE;
}

UINT GetCaretBlinkTime() { return K().blink; }
BOOL SetCaretBlinkTime(UINT ms)
{
    // Zero selects the default, since an interval of 0 would make BlinkCaret toggle on every call.
    K().blink = ms ? ms : 530;
    return TRUE;
}
