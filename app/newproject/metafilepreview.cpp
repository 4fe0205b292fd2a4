/*
 * Loads a metafile resource by name and paints it, fitted and framed, when the parent passes on an
 * owner-draw request. SetMetafileName only swaps the picture; the caller must invalidate the
 * window for the new one to appear.
 */
#include "app/newproject/metafilepreview.h"

#include "controls/pictures/metafilepicture.h"
#include "platform/base/muldiv.h"
#include "winkit/windowutil.h"

#include <new>

BEGIN_MESSAGE_MAP(CMetafilePreview, CWnd)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CMetafilePreview::CMetafilePreview() = default;

// Defined here and not in the header, where CMetafilePicture is only declared: the unique_ptr
// needs the full type to delete it.
CMetafilePreview::~CMetafilePreview() = default;

void CMetafilePreview::SetMetafileName(LPCSTR name)
{
    // The name alone is not enough to skip the load: after a failed one m_name is set but there is
    // no picture, so the same name is tried again.
    if (m_picture && m_name == name)
        return;
    m_picture.reset();
    m_name = name;
    if (m_name.IsEmpty())
        return;
    std::unique_ptr<CMetafilePicture> picture(new (std::nothrow) CMetafilePicture);
    if (picture && picture->SetResource(AfxGetResourceHandle(), m_name, kResourceType))
        m_picture = std::move(picture);
}

BOOL CMetafilePreview::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result)
{
    // The framework reflects the parent's WM_DRAWITEM to the control here; TRUE marks it as
    // handled, so the parent does not process it too.
    if (message != WM_DRAWITEM)
        return FALSE;
    DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    *result = TRUE;
    return TRUE;
}

void CMetafilePreview::DrawItem(const DRAWITEMSTRUCT* item)
{
    // Changes of focus or selection alone do not alter the picture, so they need no painting.
    if (!(item->itemAction & ODA_DRAWENTIRE))
        return;
    CDC* dc = CDC::FromHandle(item->hDC);
    const int saved = dc->SaveDC();
    const PlaceableHeader* header = m_picture ? m_picture->GetPlaceableHeader() : nullptr;
    const int pw = header ? header->right - header->left : 0;
    const int ph = header ? header->bottom - header->top : 0;
    if (pw > 0 && ph > 0) {
        const RECT& r = item->rcItem;
        const int rw = r.right - r.left, rh = r.bottom - r.top;
        int w, h;
        // Cross-multiplying compares the two shapes without rounding. A picture of 200 by 100 in a
        // 90 by 90 item gives 18000 > 9000, so the width fills the item and the height becomes 100
        // * 90 / 200 = 45.
        if (static_cast<int32_t>(rh) * pw > static_cast<int32_t>(rw) * ph)
            w = rw, h = MulDiv(ph, rw, pw);
        else
            w = MulDiv(pw, rh, ph), h = rh;
        RECT fitted{r.left + (rw - w) / 2, r.top + (rh - h) / 2, 0, 0};
        fitted.right = fitted.left + w;
        fitted.bottom = fitted.top + h;
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        // The side margins take the full height and the other two just the width between them, so
        // none overlap. They must be painted because the background is never erased.
        const RECT margins[4] = {{r.left, r.top, fitted.left, r.bottom},
                                 {fitted.right, r.top, r.right, r.bottom},
                                 {fitted.left, r.top, fitted.right, fitted.top},
                                 {fitted.left, fitted.bottom, fitted.right, r.bottom}};
        for (const RECT& m : margins)
            if (m.right > m.left && m.bottom > m.top)
                FillSolidRect(dc, &m, face);
        const BOOL monochrome = dc->GetDeviceCaps(BITSPIXEL) * dc->GetDeviceCaps(PLANES) < 2;
        Draw3DBox(dc, &fitted, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW), face,
                  GetSysColor(COLOR_BTNTEXT), RGB(255, 255, 255), 2, FALSE, TRUE, monochrome);
        InflateRect(&fitted, -3, -3);
        // The mapping mode must be set before the extents, which Windows ignores in the fixed
        // modes. RestoreDC undoes both for the owner of the device context.
        dc->SetMapMode(MM_ANISOTROPIC);
        dc->SetViewportOrg(fitted.left, fitted.top);
        dc->SetViewportExt(fitted.right - fitted.left, fitted.bottom - fitted.top);
        m_picture->Play(dc, FALSE, 0);
    }
    dc->RestoreDC(saved);
}
