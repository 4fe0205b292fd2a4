/*
 * Docks, paints and updates the bars along a frame window's edges. Two messages drive a bar:
 * WM_SIZEPARENT makes it cut its strip off a shared rectangle by way of CalcFixedLayout, and
 * WM_IDLEUPDATECMDUI makes it ask command handlers for item states by way of OnUpdateCmdUI; a
 * hidden bar ignores both. The answers are collected in a CBarCmdUI, and tool and status bars
 * repaint an item only when its state differs. The base DoPaint lays down the face and border
 * lines before a derived class draws its items. Clicks on buttons and panes leave as WM_COMMAND
 * messages posted to the parent.
 */
#include "platform/winframework/afxbars.h"

#include "platform/gdi/text.h"
#include "platform/resources/resource.h"
#include "platform/user/dialog.h"
#include "platform/winframework/afxsyscolors.h"

#include <algorithm>
#include <cstring>

namespace {

// The brush belongs to the system, so nobody deletes it.
void Fill(HDC dc, const RECT& r, int sysColor) { ::FillRect(dc, &r, ::GetSysColorBrush(sysColor)); }

void FillFace(HDC dc, const RECT& r) { ::FillRect(dc, &r, AfxGetSysColors().hbrBtnFace); }

// A line with the pen, its last point not drawn.
void Line(HDC dc, HPEN pen, int x1, int y1, int x2, int y2)
{
    // The previous pen goes back afterwards, so a shared pen does not stay selected in the
    // caller's context.
    HGDIOBJ old = ::SelectObject(dc, pen);
    ::MoveTo(dc, x1, y1);
    ::LineTo(dc, x2, y2);
    ::SelectObject(dc, old);
}

// A raised (or, sunk, pressed) 3-D edge inside the rectangle, in the framework's shared pens.
void Edge(HDC dc, const RECT& r, bool sunk)
{
    const AFX_SYSCOLORS& colors = AfxGetSysColors();
    HPEN tl = sunk ? colors.hpenBtnShadow : colors.hpenBtnHilite;
    HPEN br = sunk ? colors.hpenBtnHilite : colors.hpenBtnShadow;
    // Line leaves out its last point, so these two strokes stop short of the top-right and
    // bottom-left corners. In a rectangle 0,0,10,10 the top line covers x 0 to 8, and pixel (9,0)
    // falls to the right-hand line below.
    Line(dc, tl, r.left, r.top, r.right - 1, r.top);
    Line(dc, tl, r.left, r.top, r.left, r.bottom - 1);
    // These run to the exclusive right and bottom, so they own both shared corners as well as the
    // bottom-right one.
    Line(dc, br, r.left, r.bottom - 1, r.right, r.bottom - 1);
    Line(dc, br, r.right - 1, r.top, r.right - 1, r.bottom);
}

// The bytes of a bitmap resource (a packed DIB); empty when it is missing.
std::vector<uint8_t> BitmapResourceBytes(HINSTANCE instance, LPCSTR name)
{
    std::vector<uint8_t> out;
    // A null instance skips the lookup and ends in the same empty result as a missing resource.
    HRSRC res = instance ? ::FindResource(instance, name, RT_BITMAP) : HRSRC();
    if (!res)
        return out;
    HGLOBAL loaded = ::LoadResource(instance, res);
    // The bytes are copied out, so the vector stays valid after the resource is released below.
    if (const auto* bytes = static_cast<const uint8_t*>(::LockResource(loaded)))
        out.assign(bytes, bytes + ::SizeofResource(instance, res));
    if (loaded) {
        ::UnlockResource(loaded);
        ::FreeResource(loaded);
    }
    return out;
}

// The update state of one bar item: what the handlers say lands on the item.
class CBarCmdUI : public CCmdUI {
public:
    // Starts enabled, so an item whose handler never calls Enable is not greyed by this class
    // itself.
    BOOL enabled = TRUE;
    int check = 0;
    // Tells a handler that set an empty text from one that set none; only the former may clear a
    // pane or control.
    bool textSet = false;
    CString text;
    void Enable(BOOL on) override
    {
        enabled = on;
        // Records that the enabled state was set explicitly and is not just the default.
        m_bEnableChanged = TRUE;
    }
    // 0 is unchecked, 1 checked and 2 indeterminate, as CToolBar::UpdateButtonStates reads it.
    void SetCheck(int c) override { check = c; }
    void SetRadio(BOOL on) override { check = on ? 1 : 0; }
    void SetText(LPCSTR t) override
    {
        textSet = true;
        text = t;
    }
};

}  // namespace

// ---- CControlBar ----

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SYSCOLORCHANGE()
END_MESSAGE_MAP()

BOOL CControlBar::CreateBar(CWnd* parent, DWORD style, UINT id)
{
    // The CBRS border and alignment bits live in 0xFF00 and are kept apart from the real window
    // style. CBRS_TOP, for example, leaves 0x2800 here (align top 0x2000, border bottom 0x0800).
    m_dwStyle = style & 0xFF00;
    DWORD windowStyle = (style & ~0xFF00u) | WS_CHILD | WS_CLIPSIBLINGS;
    // CS_DBLCLKS is what delivers the double-click messages that CToolBar treats as a second
    // press. The redraw flags repaint the whole bar on a size change, since borders and panes
    // depend on the client size.
    LPCSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, ::LoadCursor(HINSTANCE(), IDC_ARROW),
                                     HBRUSH(static_cast<uint16_t>(COLOR_BTNFACE + 1)));
    // Created with an empty rectangle; the bar gets its place when OnSizeParent answers the
    // frame's layout.
    return Create(cls, nullptr, windowStyle, RECT{0, 0, 0, 0}, parent, id);
}

// Takes this bar's strip from the rectangle in lParam and shrinks that rectangle in place, so the
// next bar asked sees only what is left. With the rectangle's top at 0, a top bar 28 high occupies
// 0 to 28 and moves the top to 28. The order in which bars are asked therefore decides which one
// lies outermost.
LRESULT CControlBar::OnSizeParent(WPARAM, LPARAM lParam)
{
    auto* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    if (!(GetStyle() & WS_VISIBLE))
        return 0;
    RECT& r = layout->rect;
    bool horz = (m_dwStyle & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) != 0;
    // Only the thickness is used below: cy for a top or bottom bar, cx for a left or right one.
    // The other extent comes from the rectangle.
    CSize size = CalcFixedLayout(layout->bStretch, horz);
    RECT place = r;
    if (m_dwStyle & CBRS_ALIGN_TOP) {
        place.bottom = place.top + size.cy;
        r.top = place.bottom;
    } else if (m_dwStyle & CBRS_ALIGN_BOTTOM) {
        place.top = place.bottom - size.cy;
        r.bottom = place.top;
    } else if (m_dwStyle & CBRS_ALIGN_LEFT) {
        place.right = place.left + size.cx;
        r.left = place.right;
    } else if (m_dwStyle & CBRS_ALIGN_RIGHT) {
        place.left = place.right - size.cx;
        r.right = place.left;
    } else {
        // A bar with no alignment bit takes no room and is not moved.
        return 0;
    }
    MoveWindow(&place, TRUE);
    return 0;
}

// wParam carries the flag that says whether items without a handler are to be disabled; it is
// passed on unchanged to OnUpdateCmdUI.
LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM)
{
    if (!(GetStyle() & WS_VISIBLE))
        return 0;
    CWnd* owner = FromHandle(::GetParent(m_hWnd));
    // The direct parent is the target when it is a frame; a bar nested in another window falls
    // back to the enclosing frame. With neither, no update happens.
    CFrameWnd* target = owner && owner->IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? static_cast<CFrameWnd*>(owner)
                                                                          : GetParentFrame();
    if (target)
        OnUpdateCmdUI(target, static_cast<BOOL>(wParam));
    return 0;
}

// Resends the command to the parent with both parameters intact. A reply of 0 from the parent
// counts as handled; without a parent the command is reported as not handled.
BOOL CControlBar::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CWnd* owner = FromHandle(::GetParent(m_hWnd)))
        return static_cast<BOOL>(owner->SendMessage(WM_COMMAND, wParam, lParam) == 0);
    return FALSE;
}

void CControlBar::OnPaint()
{
    CPaintDC dc(this);
    // DoPaint is virtual, so derived bars draw their items in this same paint context.
    DoPaint(&dc);
}

// The base painting fetches its brushes on each pass, so a repaint is enough here; CToolBar must
// first rebuild its strip.
void CControlBar::OnSysColorChange() { Invalidate(); }

void CControlBar::DoPaint(CDC* dc)
{
    RECT r;
    GetClientRect(&r);
    // OnEraseBkgnd claims the erase without drawing, so this fill has to cover the whole client
    // area. It comes before the border lines, which it would otherwise wipe out.
    FillFace(dc->m_hDC, r);
    // The border lines the style asks for.
    if (m_dwStyle & CBRS_BORDER_TOP)
        Fill(dc->m_hDC, RECT{r.left, r.top, r.right, r.top + 1}, COLOR_WINDOWFRAME);
    if (m_dwStyle & CBRS_BORDER_BOTTOM)
        Fill(dc->m_hDC, RECT{r.left, r.bottom - 1, r.right, r.bottom}, COLOR_WINDOWFRAME);
    if (m_dwStyle & CBRS_BORDER_LEFT)
        Fill(dc->m_hDC, RECT{r.left, r.top, r.left + 1, r.bottom}, COLOR_WINDOWFRAME);
    if (m_dwStyle & CBRS_BORDER_RIGHT)
        Fill(dc->m_hDC, RECT{r.right - 1, r.top, r.right, r.bottom}, COLOR_WINDOWFRAME);
}

// ---- CToolBar ----

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_LBUTTONUP()
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
ON_WM_SYSCOLORCHANGE()
END_MESSAGE_MAP()

CToolBar::~CToolBar()
{
    // The bar owns its strip from SetBitmap on, so it goes with the bar.
    if (m_hbmImageWell)
        ::DeleteObject(m_hbmImageWell);
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id)
{
    // With the default 22-pixel buttons these borders make the bar 28 pixels thick (see
    // CalcFixedLayout).
    m_cyTopBorder = 3;
    m_cyBottomBorder = 3;
    return CreateBar(parent, style, id);
}

// Takes ownership of the strip and deletes the one before it; the caller must not delete the
// handle afterwards.
void CToolBar::SetBitmap(HBITMAP strip)
{
    if (m_hbmImageWell)
        ::DeleteObject(m_hbmImageWell);
    m_hbmImageWell = strip;
    m_dibImages.clear();  // a strip of the caller's is shown as it is
    if (m_hWnd)
        Invalidate();
}

// Reads the system colours at the moment of the call, so the result is fixed to them and has to be
// made anew after a colour change. The new bitmap passes to SetBitmap, which owns it from then on.
HBITMAP CToolBar::MapImages(const std::vector<uint8_t>& dib)
{
    const COLORMAP maps[] = {
        {RGB(0, 0, 0), ::GetSysColor(COLOR_BTNTEXT)},
        {RGB(128, 128, 128), ::GetSysColor(COLOR_BTNSHADOW)},
        {RGB(192, 192, 192), ::GetSysColor(COLOR_BTNFACE)},
        {RGB(255, 255, 255), ::GetSysColor(COLOR_BTNHIGHLIGHT)},
    };
    return ::CreateMappedBitmapFromDib(dib.data(), dib.size(), maps, 4);
}

BOOL CToolBar::LoadBitmap(LPCSTR name)
{
    std::vector<uint8_t> dib = BitmapResourceBytes(AfxGetResourceHandle(), name);
    // The new strip is built before the old one is touched, so a failure leaves the bar as it was.
    HBITMAP strip = dib.empty() ? HBITMAP() : MapImages(dib);
    if (!strip)
        return FALSE;
    // SetBitmap clears m_dibImages, so the bytes may be stored only after this call.
    SetBitmap(strip);
    // Kept, so the strip can be mapped again to new button colours.
    m_dibImages = std::move(dib);
    return TRUE;
}

void CToolBar::OnSysColorChange()
{
    if (!m_dibImages.empty())
        if (HBITMAP strip = MapImages(m_dibImages)) {
            // The bytes are moved aside because SetBitmap would clear them, then put back;
            // otherwise the next colour change would find nothing to map. If mapping fails, the
            // old strip and the bytes both stay.
            std::vector<uint8_t> dib = std::move(m_dibImages);
            SetBitmap(strip);
            m_dibImages = std::move(dib);
        }
    // Repaints even when the strip is the caller's own, since faces and edges change colour too.
    CControlBar::OnSysColorChange();
}

// Stores the sizes without a repaint or a new layout; they count from the next paint, hit test and
// CalcFixedLayout.
void CToolBar::SetSizes(SIZE button, SIZE image)
{
    m_sizeButton = button;
    m_sizeImage = image;
}

// Replaces all items. A separator uses up no image, so the ids 10, ID_SEPARATOR, 11 give the
// buttons images 0 and 1. With null ids every item is a button with id 0, to be filled in later
// through SetButtonInfo.
BOOL CToolBar::SetButtons(const UINT* ids, int count)
{
    m_items.clear();
    int image = 0;
    for (int i = 0; i < count; ++i) {
        Item item;
        item.id = ids ? ids[i] : 0;
        if (ids && ids[i] == ID_SEPARATOR) {
            item.style = TBBS_SEPARATOR;
            item.width = 8;
        } else {
            item.image = image++;
        }
        m_items.push_back(item);
    }
    // Kept equal to the item count, for GetCount and for the maximum index given to update
    // handlers.
    m_nCount = static_cast<UINT>(m_items.size());
    if (m_hWnd)
        Invalidate();
    return TRUE;
}

// Finds the first button with the id; separators never match, and -1 means none.
int CToolBar::CommandToIndex(UINT id) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].id == id && !(m_items[i].style & TBBS_SEPARATOR))
            return static_cast<int>(i);
    return -1;
}

UINT CToolBar::GetItemID(int index) const
{
    return index >= 0 && index < static_cast<int>(m_items.size()) ? m_items[static_cast<size_t>(index)].id : 0;
}

void CToolBar::GetItemRect(int index, RECT* rect) const
{
    // Buttons overlap by one pixel, so neighbours share a border line.
    int x = m_cxLeftBorder;
    // Walks from the left border, adding up widths. With the default sizes button 0 spans 6 to 30
    // and button 1 spans 29 to 53; an 8-pixel separator after them spans 52 to 60, and the next
    // button starts at 60. An index outside the items falls through to an empty rectangle.
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        const Item& it = m_items[static_cast<size_t>(i)];
        int w = (it.style & TBBS_SEPARATOR) ? it.width : m_sizeButton.cx;
        if (i == index) {
            *rect = RECT{x, m_cyTopBorder, x + w, m_cyTopBorder + m_sizeButton.cy};
            return;
        }
        // Only a button gives back the shared pixel; a separator advances by its full width.
        x += w - ((it.style & TBBS_SEPARATOR) ? 0 : 1);
    }
    *rect = RECT{0, 0, 0, 0};
}

// Replaces the whole style, state bits included. The last argument is the width for a separator
// and the strip index for a button, and GetButtonInfo returns it the same way.
void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int image)
{
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return;
    Item& it = m_items[static_cast<size_t>(index)];
    it.id = id;
    it.style = style;
    if (style & TBBS_SEPARATOR)
        it.width = image;  // a separator's width
    else
        it.image = image;
    // The whole bar is repainted, since a new separator width shifts every item after it.
    if (m_hWnd)
        Invalidate();
}

void CToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& image) const
{
    id = 0, style = 0, image = 0;
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return;
    const Item& it = m_items[static_cast<size_t>(index)];
    id = it.id;
    style = it.style;
    image = (it.style & TBBS_SEPARATOR) ? it.width : it.image;
}

UINT CToolBar::GetButtonStyle(int index) const
{
    return index >= 0 && index < static_cast<int>(m_items.size()) ? m_items[static_cast<size_t>(index)].style : 0;
}

void CToolBar::SetButtonStyle(int index, UINT style)
{
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return;
    Item& it = m_items[static_cast<size_t>(index)];
    // An unchanged style causes no repaint, which lets UpdateButtonStates call this for each
    // button at every idle pass without flicker.
    if (it.style == style)
        return;
    it.style = style;
    if (m_hWnd) {
        RECT r;
        // The virtual call gives the right area in a bar with its own layout too.
        GetItemRect(index, &r);
        InvalidateRect(&r);
    }
}

// Neighbours share a pixel column, and the lower index wins it: x = 29 lies in both 6 to 30 and 29
// to 53 and answers button 0. Separators are skipped, so a click on a gap gives -1.
int CToolBar::HitTest(POINT point) const
{
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        if (m_items[static_cast<size_t>(i)].style & TBBS_SEPARATOR)
            continue;
        RECT r;
        GetItemRect(i, &r);
        if (::PtInRect(&r, point))
            return i;
    }
    return -1;
}

CSize CToolBar::CalcFixedLayout(BOOL, BOOL horz)
{
    // By default 22 + 3 + 3 = 28 for a horizontal bar; a vertical one takes 24 + 6 + 6 = 36. The
    // 32767 stands for the long side, which OnSizeParent ignores.
    int thickness = m_sizeButton.cy + m_cyTopBorder + m_cyBottomBorder;
    return horz ? CSize(32767, thickness) : CSize(m_sizeButton.cx + m_cxLeftBorder + m_cxRightBorder, 32767);
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL bDisableIfNoHndler)
{
    UpdateButtonStates(target, bDisableIfNoHndler);
}

void CToolBar::UpdateButtonStates(CCmdTarget* target, BOOL bDisableIfNoHndler)
{
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        Item& it = m_items[static_cast<size_t>(i)];
        if (it.style & TBBS_SEPARATOR)
            continue;
        // A fresh state for each button, so one handler's answer cannot carry over to the next.
        CBarCmdUI state;
        state.m_nID = it.id;
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nIndexMax = m_nCount;
        state.m_pOther = this;
        state.DoUpdate(target, bDisableIfNoHndler);
        // Only the bits a handler decides are cleared. TBBS_PRESSED survives, so an idle pass in
        // the middle of a click does not release the button on screen.
        UINT style = it.style & ~(TBBS_DISABLED | TBBS_CHECKED | TBBS_INDETERMINATE);
        if (!state.enabled)
            style |= TBBS_DISABLED;
        if (state.check == 1)
            style |= TBBS_CHECKED;
        else if (state.check == 2)
            style |= TBBS_INDETERMINATE;
        SetButtonStyle(i, style);
    }
}

void CToolBar::DoPaint(CDC* dc)
{
    CControlBar::DoPaint(dc);
    DrawState ds{};
    BOOL images = PrepareDrawButton(dc, ds);
    // DrawButton has no parameter for the strip's context, so it travels in this member. It is
    // null outside a paint pass, and null during one means faces without images.
    m_hdcImages = images ? ds.images : HDC();
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        const Item& it = m_items[static_cast<size_t>(i)];
        if (it.style & TBBS_SEPARATOR)
            continue;
        RECT r;
        GetItemRect(i, &r);
        DrawButton(dc, r.left, r.top, it.image, it.style);
    }
    m_hdcImages = HDC();
    // Runs only after a successful prepare, as a failed one leaves nothing to release.
    if (images)
        EndDrawButton(ds);
}

BOOL CToolBar::PrepareDrawButton(CDC* dc, DrawState& ds)
{
    if (!m_hbmImageWell)
        return FALSE;
    ds.images = ::CreateCompatibleDC(dc->m_hDC);
    if (!ds.images)
        return FALSE;
    // The former object is kept because the strip must be out of the context before the context is
    // deleted.
    ds.oldImages = ::SelectObject(ds.images, m_hbmImageWell);
    return TRUE;
}

void CToolBar::EndDrawButton(DrawState& ds)
{
    ::SelectObject(ds.images, ds.oldImages);
    ::DeleteDC(ds.images);
    ds.images = HDC();
}

BOOL CToolBar::DrawButton(CDC* dc, int x, int y, int image, UINT style)
{
    HDC hdc = dc->m_hDC;
    RECT r{x, y, x + m_sizeButton.cx, y + m_sizeButton.cy};
    // Checked and pressed buttons look alike: sunk edge, image shifted by one pixel.
    bool down = (style & (TBBS_PRESSED | TBBS_CHECKED)) != 0;
    Fill(hdc, r, COLOR_WINDOWFRAME);
    // The frame fill above shows only as a one-pixel outline around this smaller face.
    RECT face{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    FillFace(hdc, face);
    Edge(hdc, face, down);
    // Without a strip the face alone is a finished button.
    if (!m_hdcImages)
        return TRUE;
    // Centres the image in the face. For a 24 by 22 button the face is 22 by 20, so a 16 by 15
    // image sits 3 pixels in and 2 down, or 4 and 3 when pressed. Its source column in the strip
    // is the index times the image width: image 2 starts at 32.
    int ix = face.left + (face.right - face.left - m_sizeImage.cx) / 2 + (down ? 1 : 0);
    int iy = face.top + (face.bottom - face.top - m_sizeImage.cy) / 2 + (down ? 1 : 0);
    if (style & TBBS_DISABLED) {
        // A disabled button shows its image embossed in the shadow colour.
        HBRUSH shadow = ::GetSysColorBrush(COLOR_BTNSHADOW);
        HGDIOBJ oldBrush = ::SelectObject(hdc, shadow);
        // Where the image is not the face colour (the mask), paint the shadow.
        ::BitBlt(hdc, ix, iy, m_sizeImage.cx, m_sizeImage.cy, m_hdcImages, image * m_sizeImage.cx, 0, 0x00B8074A);
        ::SelectObject(hdc, oldBrush);
    } else {
        ::BitBlt(hdc, ix, iy, m_sizeImage.cx, m_sizeImage.cy, m_hdcImages, image * m_sizeImage.cx, 0, SRCCOPY);
    }
    return TRUE;
}

// Begins a click: marks the button and takes the mouse capture, so the release reaches this bar
// even outside its window. Gaps and disabled buttons start nothing.
void CToolBar::OnLButtonDown(UINT, CPoint point)
{
    int i = HitTest(point);
    if (i < 0 || (m_items[static_cast<size_t>(i)].style & TBBS_DISABLED))
        return;
    m_iButtonCapture = i;
    SetButtonStyle(i, m_items[static_cast<size_t>(i)].style | TBBS_PRESSED);
    SetCapture();
}

void CToolBar::OnLButtonUp(UINT, CPoint point)
{
    // A release with no press begun on a button of this bar is ignored.
    if (m_iButtonCapture < 0)
        return;
    int i = m_iButtonCapture;
    m_iButtonCapture = -1;
    ::ReleaseCapture();
    SetButtonStyle(i, m_items[static_cast<size_t>(i)].style & ~TBBS_PRESSED);
    if (HitTest(point) != i)
        return;  // let go elsewhere: no command
    // The command is posted, not sent, so it runs only after this handler has finished with the
    // bar's items.
    UINT id = m_items[static_cast<size_t>(i)].id;
    if (CWnd* owner = FromHandle(::GetParent(m_hWnd)))
        owner->PostMessage(WM_COMMAND, id, 0);
}

// lParam packs the client point; the answer is the id of the button there, or 0 for none.
LRESULT CToolBar::OnHelpHitTest(WPARAM, LPARAM lParam)
{
    int i = HitTest(CPoint(static_cast<DWORD>(lParam)));
    return i < 0 ? 0 : static_cast<LRESULT>(m_items[static_cast<size_t>(i)].id);
}

// ---- CStatusBar ----

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
ON_MESSAGE(WM_SETTEXT, OnSetText)
ON_WM_LBUTTONDOWN()
ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    // A stock font, so the bar never deletes it. SetIndicators and CalcFixedLayout measure with
    // it, so Create has to come before them.
    m_hFont = HFONT(::GetStockObject(ANSI_VAR_FONT));
    m_cyTopBorder = 2;
    m_cyBottomBorder = 1;
    m_cxLeftBorder = 6;
    return CreateBar(parent, style, id);
}

// Builds the panes anew; ids must hold count entries. Any id whose string fails to load turns the
// result FALSE, but its pane is still added with empty text, so pane indexes keep matching the
// ids.
BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    m_panes.clear();
    // The screen's context is enough for measuring text.
    HDC dc = ::GetDC(HWND());
    HGDIOBJ old = ::SelectObject(dc, m_hFont);
    BOOL ok = TRUE;
    for (int i = 0; i < count; ++i) {
        Pane p;
        p.id = ids[i];
        if (p.id == ID_SEPARATOR) {
            p.style = SBPS_NOBORDERS | SBPS_STRETCH;
            // Only a leading separator starts with the idle message; later ones start empty.
            if (i == 0)
                p.text = AfxLoadFrameworkString(AFX_IDS_IDLEMESSAGE);
        } else {
            char text[256] = "";
            if (::LoadString(AfxGetResourceHandle(), p.id, text, sizeof text) <= 0)
                ok = FALSE;  // an indicator without its string
            p.text = text;
            SIZE s{0, 0};
            ::GetTextExtentPoint(dc, text, static_cast<int>(std::strlen(text)), &s);
            p.cxText = s.cx;
        }
        m_panes.push_back(p);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(HWND(), dc);
    m_nCount = static_cast<UINT>(m_panes.size());
    // Gives the new panes their rectangles, which stay empty until then.
    Layout();
    return ok;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    if (index < 0 || index >= static_cast<int>(m_panes.size()))
        return;
    Pane& p = m_panes[static_cast<size_t>(index)];
    p.id = id;
    p.style = style;
    // This is the text's width; Layout adds 8 pixels of padding to it.
    p.cxText = width;
    Layout();
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
    id = 0, style = 0, width = 0;
    if (index < 0 || index >= static_cast<int>(m_panes.size()))
        return;
    const Pane& p = m_panes[static_cast<size_t>(index)];
    id = p.id;
    style = p.style;
    width = p.cxText;
}

BOOL CStatusBar::SetPaneText(int index, LPCSTR text, BOOL bUpdate)
{
    if (index < 0 || index >= static_cast<int>(m_panes.size()))
        return FALSE;
    Pane& p = m_panes[static_cast<size_t>(index)];
    // The same text again succeeds without a repaint, so handlers may set it at every idle pass.
    // Null counts as empty.
    if (p.text == CString(text ? text : ""))
        return TRUE;
    p.text = text ? text : "";
    if (bUpdate && m_hWnd)
        InvalidateRect(&p.rect);
    return TRUE;
}

CString CStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < static_cast<int>(m_panes.size()) ? m_panes[static_cast<size_t>(index)].text
                                                                  : CString();
}

// Separators match here, unlike in CToolBar; OnSetText relies on that to find the message pane.
int CStatusBar::CommandToIndex(UINT id) const
{
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].id == id)
            return static_cast<int>(i);
    return -1;
}

UINT CStatusBar::GetItemID(int index) const
{
    return index >= 0 && index < static_cast<int>(m_panes.size()) ? m_panes[static_cast<size_t>(index)].id : 0;
}

void CStatusBar::GetItemRect(int index, RECT* rect) const
{
    *rect = index >= 0 && index < static_cast<int>(m_panes.size()) ? m_panes[static_cast<size_t>(index)].rect
                                                                   : RECT{0, 0, 0, 0};
}

CSize CStatusBar::CalcFixedLayout(BOOL, BOOL)
{
    HDC dc = ::GetDC(HWND());
    HGDIOBJ old = ::SelectObject(dc, m_hFont);
    TEXTMETRIC tm;
    ::GetTextMetrics(dc, &tm);
    ::SelectObject(dc, old);
    ::ReleaseDC(HWND(), dc);
    // Layout keeps panes one pixel inside each border, which is the final 2. A font 16 high gives
    // 16 + 4 + 2 + 1 + 2 = 25, and the panes then run from 3 to 23, 20 high.
    return CSize(32767, tm.tmHeight + 4 + m_cyTopBorder + m_cyBottomBorder + 2);
}

void CStatusBar::Layout()
{
    // Without a window there is no client size yet; OnSize lays the panes out later.
    if (!m_hWnd)
        return;
    RECT client;
    GetClientRect(&client);
    // Fixed panes from the right; the stretching pane takes what is left.
    int fixed = 0, stretch = 0;
    // Each fixed pane needs its text, 8 of padding and a 4-pixel gap. In a 400-wide bar with a
    // stretching pane and two of text width 30, fixed is 84 and room is 400 - 12 - 84 = 304. The
    // panes lie at 6 to 310, 314 to 352 and 356 to 394, ending exactly at the right border.
    for (const Pane& p : m_panes) {
        if (p.style & SBPS_STRETCH)
            ++stretch;
        else
            fixed += p.cxText + 8 + 4;
    }
    // In a narrow window the room stops at 0, and the fixed panes run on past the right edge.
    int room = std::max(0, static_cast<int>(client.right) - m_cxLeftBorder - m_cxRightBorder - fixed);
    int x = m_cxLeftBorder;
    for (Pane& p : m_panes) {
        // Several stretching panes share the room equally, a remainder staying unused: 304 among
        // three gives 101 each.
        int w = (p.style & SBPS_STRETCH) ? room / std::max(stretch, 1) : p.cxText + 8;
        p.rect = RECT{x, m_cyTopBorder + 1, x + w, client.bottom - m_cyBottomBorder - 1};
        x += w + 4;
    }
    Invalidate();
}

void CStatusBar::OnSize(UINT type, int cx, int cy)
{
    CControlBar::OnSize(type, cx, cy);
    // The stretching width and the panes' bottom depend on the client size, so each resize
    // computes them again.
    Layout();
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL)
{
    for (size_t i = 0; i < m_panes.size(); ++i) {
        Pane& p = m_panes[i];
        if (p.id == ID_SEPARATOR)
            continue;
        CBarCmdUI state;
        state.m_nID = p.id;
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nIndexMax = m_nCount;
        state.m_pOther = this;
        // A pane nobody updates stays as it is (never disabled for lack of a handler).
        state.DoUpdate(target, FALSE);
        // Disabling is how an indicator goes dark: DoPaint keeps the pane's edge but leaves out
        // its text.
        UINT style = state.enabled ? (p.style & ~SBPS_DISABLED) : (p.style | SBPS_DISABLED);
        if (style != p.style) {
            p.style = style;
            InvalidateRect(&p.rect);
        }
        if (state.textSet)
            SetPaneText(static_cast<int>(i), state.text);
    }
}

void CStatusBar::DoPaint(CDC* dc)
{
    CControlBar::DoPaint(dc);
    HDC hdc = dc->m_hDC;
    HGDIOBJ old = ::SelectObject(hdc, m_hFont);
    ::SetBkMode(hdc, TRANSPARENT);
    ::SetTextColor(hdc, ::GetSysColor(COLOR_BTNTEXT));
    for (const Pane& p : m_panes) {
        RECT r = p.rect;
        if (!(p.style & SBPS_NOBORDERS))
            Edge(hdc, r, !(p.style & SBPS_POPOUT));
        // A disabled pane shows no text.
        if (p.style & SBPS_DISABLED)
            continue;
        // The inset takes back the 8 pixels Layout added, leaving a fixed pane exactly its text
        // width.
        RECT t{r.left + 4, r.top, r.right - 4, r.bottom};
        ::DrawText(hdc, p.text, p.text.GetLength(), &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    ::SelectObject(hdc, old);
}

LRESULT CStatusBar::OnSetText(WPARAM, LPARAM lParam)
{
    // The window's text is the message pane's.
    int i = CommandToIndex(ID_SEPARATOR);
    // Without a message pane the text is dropped, yet the message still counts as handled.
    if (i >= 0)
        SetPaneText(i, reinterpret_cast<LPCSTR>(lParam));
    return TRUE;
}

void CStatusBar::OnLButtonDown(UINT, CPoint point)
{
    // A click on a pane is that pane's command to the owner.
    for (const Pane& p : m_panes)
        if (p.id != ID_SEPARATOR && ::PtInRect(&p.rect, point)) {
            // Posted, so the command runs after this loop over the panes has ended.
            if (CWnd* owner = FromHandle(::GetParent(m_hWnd)))
                owner->PostMessage(WM_COMMAND, p.id, 0);
            return;
        }
}

// ---- CDialogBar ----

IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

BEGIN_MESSAGE_MAP(CDialogBar, CControlBar)
END_MESSAGE_MAP()

namespace {
// FALSE for every message leaves it to the dialog's default handling.
BOOL NoDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
}  // namespace

BOOL CDialogBar::Create(CWnd* parent, UINT templateId, DWORD style, UINT id)
{
    orv::res::DialogTemplate t;
    if (!::LoadDialogTemplate(AfxGetResourceHandle(), MAKEINTRESOURCE(static_cast<WORD>(templateId)), t))
        return FALSE;
    return CreateIndirect(parent, std::move(t), style, id);
}

// The template comes by value because its style is rewritten before the window is made.
BOOL CDialogBar::CreateIndirect(CWnd* parent, orv::res::DialogTemplate t, DWORD style, UINT id)
{
    // Only the border and alignment bits are kept here; of the rest, just WS_VISIBLE reaches the
    // window, and the other styles come from the template.
    m_dwStyle = style & 0xFF00;
    // A child of the frame without a frame of its own, shown when the style says so.
    t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE)) |
              WS_CHILD | WS_CLIPSIBLINGS | (style & WS_VISIBLE);
    // The hook ties the window being created to this object. It is removed straight after, so that
    // later windows are not caught by it.
    AfxHookWindowCreate(this);
    HWND h = ::CreateDialogIndirectParam(AfxGetResourceHandle(), &t, parent ? parent->m_hWnd : HWND(), NoDialogProc, 0);
    AfxUnhookWindowCreate();
    // A window that was not attached to this object counts as a failure too.
    if (!h || h != m_hWnd)
        return FALSE;
    ::SetWindowWord(m_hWnd, GWW_ID, static_cast<WORD>(id));
    // The size the template produced in pixels is taken now, before OnSizeParent stretches the
    // bar; CalcFixedLayout answers with it from then on.
    RECT r;
    GetWindowRect(&r);
    m_sizeDefault = SIZE{r.right - r.left, r.bottom - r.top};
    return TRUE;
}

CSize CDialogBar::CalcFixedLayout(BOOL, BOOL horz)
{
    return horz ? CSize(32767, m_sizeDefault.cy) : CSize(m_sizeDefault.cx, 32767);
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* target, BOOL bDisableIfNoHndler)
{
    for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        int id = ::GetDlgCtrlID(c);
        // Controls without a usable id, such as static labels with -1 (0xFFFF as a word), have no
        // command and are left alone.
        if (id <= 0 || id == 0xFFFF)
            continue;
        CBarCmdUI state;
        state.m_nID = static_cast<UINT>(id);
        state.m_pOther = FromHandle(c);
        state.DoUpdate(target, bDisableIfNoHndler);
        // EnableWindow is called only on a real change, which spares the control needless repaints
        // at idle.
        if (static_cast<bool>(::IsWindowEnabled(c)) != static_cast<bool>(state.enabled))
            ::EnableWindow(c, state.enabled);
        if (state.textSet)
            AfxSetWindowText(c, state.text);
    }
}
