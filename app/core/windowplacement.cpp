/*
 * Saves a window's rectangle together with the screen size and puts the window back later, also on
 * a screen of another size. Both restore functions go through Restore, which settles the cases
 * that need no rectangle first, then reads the saved values, has FitPlacement scale and clamp
 * them, and moves the window. SaveWindowPlacement writes the same keys that Restore reads.
 */
#include "app/core/windowplacement.h"

#include "platform/base/muldiv.h"
#include "platform/user/winuser.h"
#include "platform/winframework/afxwin.h"
#include "winkit/windowutil.h"

RECT FitPlacement(const CSavedPlacement& saved, int screenWidth, int screenHeight, const SIZE* keep)
{
    int x = saved.x0, y = saved.y0, w = saved.width, h = saved.height;
    if (saved.screenWidth > 0 && saved.screenWidth != screenWidth) {
        // Place and size are scaled alike: from a 640 to a 1280 pixel screen, x 100 becomes 200
        // and width 320 becomes 640. A saved screen size of 0 means no scaling.
        x = MulDiv(x, screenWidth, saved.screenWidth);
        w = MulDiv(w, screenWidth, saved.screenWidth);
    }
    if (saved.screenHeight > 0 && saved.screenHeight != screenHeight) {
        y = MulDiv(y, screenHeight, saved.screenHeight);
        h = MulDiv(h, screenHeight, saved.screenHeight);
    }
    // Only the size is replaced; the origin is still the scaled one.
    if (keep) {
        w = keep->cx;
        h = keep->cy;
    }
    // The size is limited before the origin, so that moving the window back cannot push it past
    // the left or top edge. On an 800 pixel screen, x 700 with width 200 becomes x 600.
    if (w > screenWidth)
        w = screenWidth;
    if (h > screenHeight)
        h = screenHeight;
    if (w < 0)
        w = 0;
    if (h < 0)
        h = 0;
    if (x + w > screenWidth)
        x = screenWidth - w;
    if (y + h > screenHeight)
        y = screenHeight - h;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    return RECT{x, y, x + w, y + h};
}

namespace {

BOOL Restore(const CIniFile& ini, HWND window, LPCSTR section, int show, BOOL keepSize, BOOL requireValid,
             BOOL dialog, BOOL recenter)
{
    if (!section) {
        ShowWindow(window, SW_SHOW);
        return FALSE;
    }
    // Without requireValid an unmarked section is still used, with the defaults below for missing
    // keys.
    if (ini.ReadInt(section, "Valid", 0) == 0 && requireValid) {
        ShowWindow(window, SW_SHOW);
        return FALSE;
    }
    if (show != SW_SHOWNORMAL) {
        ShowWindow(window, show);
        return TRUE;
    }
    // A missing key counts as maximized. A window without a maximize box is shown where it is.
    if (ini.ReadInt(section, "Maximized", 1) != 0) {
        bool canMaximize = (static_cast<DWORD>(GetWindowLong(window, GWL_STYLE)) & WS_MAXIMIZEBOX) != 0;
        ShowWindow(window, canMaximize ? SW_SHOWMAXIMIZED : SW_SHOW);
        return TRUE;
    }
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    CSavedPlacement saved;
    // The default is the present screen, which makes the scaling do nothing.
    saved.screenWidth = ini.ReadInt(section, "ScreenWidth", static_cast<INT16>(screenWidth));
    saved.screenHeight = ini.ReadInt(section, "ScreenHeight", static_cast<INT16>(screenHeight));
    saved.width = ini.ReadInt(section, "Width", 640);
    saved.height = ini.ReadInt(section, "Height", 480);
    // A missing origin is centred on the saved screen, not the present one, because it is scaled
    // afterwards: 1024 wide with width 640 gives 192.
    saved.x0 = ini.ReadInt(section, "X0", static_cast<INT16>((saved.screenWidth - saved.width) / 2));
    saved.y0 = ini.ReadInt(section, "Y0", static_cast<INT16>((saved.screenHeight - saved.height) / 2));
    RECT current{};
    GetWindowRect(window, &current);
    SIZE size{current.right - current.left, current.bottom - current.top};
    RECT r = FitPlacement(saved, screenWidth, screenHeight, keepSize ? &size : nullptr);
    // Moved before it is shown, so the window does not appear at its old place first.
    MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    // Centring overrides the restored origin but keeps the size; this path leaves without calling
    // ShowWindow.
    if (dialog && recenter) {
        CenterWindow(CWnd::FromHandle(window), nullptr);
        return TRUE;
    }
    ShowWindow(window, SW_SHOW);
    return TRUE;
}

}  // namespace

BOOL RestoreWindowPlacement(const CIniFile& ini, HWND window, LPCSTR section, int show, BOOL keepSize,
                            BOOL requireValid)
{
    return Restore(ini, window, section, show, keepSize, requireValid, FALSE, FALSE);
}

BOOL RestoreDialogPlacement(const CIniFile& ini, HWND window, LPCSTR section, int show, BOOL keepSize,
                            BOOL requireValid, BOOL recenter)
{
    return Restore(ini, window, section, show, keepSize, requireValid, TRUE, recenter);
}

void SaveWindowPlacement(const CIniFile& ini, HWND window, LPCSTR section)
{
    // A minimized window has no useful rectangle, so the values saved earlier are kept.
    if (!section || IsIconic(window))
        return;
    RECT r{};
    GetWindowRect(window, &r);
    ini.WriteInt(section, "Maximized", IsZoomed(window) ? 1 : 0);
    ini.WriteInt(section, "X0", static_cast<INT16>(r.left));
    ini.WriteInt(section, "Y0", static_cast<INT16>(r.top));
    ini.WriteInt(section, "Width", static_cast<INT16>(r.right - r.left));
    ini.WriteInt(section, "Height", static_cast<INT16>(r.bottom - r.top));
    ini.WriteInt(section, "ScreenWidth", static_cast<INT16>(GetSystemMetrics(SM_CXSCREEN)));
    ini.WriteInt(section, "ScreenHeight", static_cast<INT16>(GetSystemMetrics(SM_CYSCREEN)));
    // Written last: a first save that breaks off leaves no mark, and requireValid then rejects the
    // section.
    ini.WriteInt(section, "Valid", 1);
}
