/*
 * Keeps one shared set of pens and a brush in the system's button colours, made on first use.
 * Taking the set compares the remembered colours with the current ones and runs the update when
 * one differs. The update passes each handle with its remembered colour through a helper that
 * replaces just the stale objects.
 */
#include "platform/winframework/afxsyscolors.h"

namespace {

AFX_SYSCOLORS g_colors;
bool g_made = false;

template <class Handle, class Make>
void Remake(Handle& handle, COLORREF& kept, COLORREF now, Make make)
{
    // The handle test matters on the first pass: kept starts at 0, so a black system colour would
    // match before anything was made.
    if (handle && kept == now)
        return;
    // One still selected somewhere goes when it is deselected.
    if (handle)
        ::DeleteObject(handle);
    kept = now;
    handle = make(now);
}

}  // namespace

void AfxUpdateSysColors()
{
    g_made = true;
    g_colors.clrWindowFrame = ::GetSysColor(COLOR_WINDOWFRAME);
    Remake(g_colors.hbrBtnFace, g_colors.clrBtnFace, ::GetSysColor(COLOR_BTNFACE),
           [](COLORREF c) { return ::CreateSolidBrush(c); });
    auto pen = [](COLORREF c) { return ::CreatePen(PS_SOLID, 1, c); };
    Remake(g_colors.hpenBtnShadow, g_colors.clrBtnShadow, ::GetSysColor(COLOR_BTNSHADOW), pen);
    Remake(g_colors.hpenBtnHilite, g_colors.clrBtnHilite, ::GetSysColor(COLOR_BTNHIGHLIGHT), pen);
    Remake(g_colors.hpenBtnText, g_colors.clrBtnText, ::GetSysColor(COLOR_BTNTEXT), pen);
}

const AFX_SYSCOLORS& AfxGetSysColors()
{
    // The colours may also have changed while no frame was there to hear of it.
    if (!g_made || g_colors.clrBtnFace != ::GetSysColor(COLOR_BTNFACE) ||
        g_colors.clrBtnShadow != ::GetSysColor(COLOR_BTNSHADOW) ||
        g_colors.clrBtnHilite != ::GetSysColor(COLOR_BTNHIGHLIGHT) ||
        g_colors.clrBtnText != ::GetSysColor(COLOR_BTNTEXT) ||
        g_colors.clrWindowFrame != ::GetSysColor(COLOR_WINDOWFRAME))
        AfxUpdateSysColors();
    return g_colors;
}
