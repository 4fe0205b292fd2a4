/*
 * Lays out, paints and answers clicks for the status bar that shares its row with the gadgets.
 * Creation sets the font and loads the pictures before the panes are measured, since their widths
 * depend on both. In a layout pass the bar reads the zoom gadget's finished rectangle, so it must
 * come after the gadgets. Painting is split: the framework draws the frame and message, then
 * DrawGadgetPane adds each picture and text.
 */
#include "controls/status/statuspane.h"

#include "controls/status/statusgadgets.h"
#include "platform/base/muldiv.h"
#include "platform/gdi/text.h"

#include <algorithm>
#include <cstring>

BEGIN_MESSAGE_MAP(CStatusPane, CStatusBar)
ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnPaneClick)
AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnPaneClick)
ON_MESSAGE(WM_GETFONT, OnGetFont)
END_MESSAGE_MAP()

namespace {
// One font shared by all status panes, made on first request and kept until FreeStatusFont.
HFONT g_statusFont;
}  // namespace

HFONT CStatusPane::GetStatusFont()
{
    if (!g_statusFont) {
        // On double-byte systems no font is made, and each call returns the system font.
        if (!::GetSystemMetrics(SM_DBCSENABLED)) {
            HDC dc = ::GetDC(HWND());
            LOGFONT lf;
            // A negative height asks for character height without internal leading: at 96 dots per
            // inch, 8 points give 8 * 96 / 72, rounded to 11, so -11.
            lf.lfHeight = static_cast<int16_t>(-MulDiv(8, ::GetDeviceCaps(dc, LOGPIXELSY), 72));
            lf.lfWeight = FW_NORMAL;
            lf.lfPitchAndFamily = FF_SWISS | VARIABLE_PITCH;
            std::strcpy(lf.lfFaceName, "MS Sans Serif");
            ::ReleaseDC(HWND(), dc);
            g_statusFont = ::CreateFontIndirect(&lf);
        }
        // The stock font is not stored in g_statusFont, so FreeStatusFont does not try to delete
        // it.
        if (!g_statusFont)
            return HFONT(::GetStockObject(SYSTEM_FONT));
    }
    return g_statusFont;
}

void CStatusPane::FreeStatusFont()
{
    if (g_statusFont)
        ::DeleteObject(g_statusFont);
    // Cleared so that a later GetStatusFont makes a new font. Bars keep the old handle in m_hFont,
    // so free it only when none will paint again.
    g_statusFont = HFONT();
}

CStatusPane::CStatusPane() = default;

CStatusPane::~CStatusPane() = default;

BOOL CStatusPane::Create(CWnd* frame)
{
    if (!CStatusBar::Create(frame, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM | CBRS_BORDER_TOP, AFX_IDW_STATUS_BAR))
        return FALSE;
    m_hFont = GetStatusFont();
    for (int i = 0; i < 3; ++i)
        LoadPaneBitmap(i, kPictures[i]);
    SetNormalPanes();
    return TRUE;
}

BOOL CStatusPane::LoadPaneBitmap(int record, UINT bitmapId)
{
    PaneRecord& r = m_records[record];
    // Cleared first, so a failed load leaves the record without a picture. The old width and
    // height remain; check m_picture before using them.
    r.m_picture = 0;
    r.m_bitmap.DeleteObject();
    if (!r.m_bitmap.Attach(::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(static_cast<WORD>(bitmapId)))))
        return FALSE;
    BITMAP info{};
    if (r.m_bitmap.GetObject(sizeof info, &info) > 0) {
        r.m_width = info.bmWidth;
        r.m_height = info.bmHeight;
        r.m_picture = 1;
    }
    return r.m_picture;
}

void CStatusPane::SetNormalPanes()
{
    const UINT indicators[] = {ID_SEPARATOR, ID_POSITION_PANE, ID_SIZE_PANE, ID_ANGLE_PANE};
    SetIndicators(indicators, 4);
    UINT id = 0, style = 0;
    int width = 0;
    // The style is read back and kept, so the message pane still stretches; 1 is merely its
    // smallest width.
    GetPaneInfo(0, id, style, width);
    SetPaneInfo(0, id, style, 1);
    for (int i = 1; i < 4; ++i) {
        GetPaneInfo(i, id, style, width);
        const PaneRecord& r = m_records[i - 1];
        // A string 60 wide with a picture 16 wide gives 78, or 62 without the picture.
        // SetIndicators measures the strings afresh, so repeated calls do not add up.
        SetPaneInfo(i, id, style, width + (r.m_picture ? r.m_width : 0) + 2);
    }
}

void CStatusPane::SetMessageOnly()
{
    const UINT indicators[] = {ID_SEPARATOR};
    // With a count of 1, the loops for painting and clicks find no gadget panes.
    SetIndicators(indicators, 1);
    UINT id = 0, style = 0;
    int width = 0;
    GetPaneInfo(0, id, style, width);
    SetPaneInfo(0, id, style, 1);
}

void CStatusPane::DoPaint(CDC* dc)
{
    // The framework draws the message pane and every pane's edges; the three gadget panes'
    // texts are drawn here, centred beside their pictures, and never also at the left.
    CString texts[3];
    const int panes = std::min(GetCount() - 1, 3);
    for (int pane = 1; pane <= panes; ++pane) {
        texts[pane - 1] = GetPaneText(pane);
        // FALSE keeps the change from invalidating the pane, which would otherwise ask for another
        // paint from within this one.
        SetPaneText(pane, "", FALSE);
    }
    CStatusBar::DoPaint(dc);
    // Put back before the drawing below, because DrawGadgetPane reads the text from the pane.
    for (int pane = 1; pane <= panes; ++pane)
        SetPaneText(pane, texts[pane - 1], FALSE);
    if (GetCount() < 2)
        return;
    for (int pane = 1; pane < GetCount() && pane <= 3; ++pane) {
        RECT r;
        GetItemRect(pane, &r);
        if (dc->RectVisible(&r))
            DrawGadgetPane(pane, r, dc);
    }
}

void CStatusPane::DrawGadgetPane(int pane, const RECT& rect, CDC* dc)
{
    RECT r = rect;
    const CString text = GetPaneText(pane);
    const PaneRecord& record = m_records[pane - 1];
    if (record.m_picture) {
        CDC memory;
        if (memory.CreateCompatibleDC(dc)) {
            CBitmap* old = memory.SelectObject(const_cast<CBitmap*>(&record.m_bitmap));
            // Centres the picture: in a pane from 2 to 22, one 12 high starts at 6.
            const int y = (r.top + r.bottom - record.m_height) / 2;
            dc->BitBlt(r.left + 2, y, record.m_width, record.m_height, &memory, 0, 0, SRCCOPY);
            memory.SelectObject(old);
        }
        // With the pane's left at 100 and a picture 16 wide, the picture starts at 102 and the
        // text area at 120.
        r.left += 2 + record.m_width + 2;
    }
    HFONT font = HFONT(static_cast<uint16_t>(SendMessage(WM_GETFONT)));
    HGDIOBJ oldFont = font ? ::SelectObject(dc->m_hDC, font) : HGDIOBJ();
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(::GetSysColor(COLOR_BTNTEXT));
    ::DrawText(dc->m_hDC, text, text.GetLength(), &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    if (font)
        ::SelectObject(dc->m_hDC, oldFont);
}

CSize CStatusPane::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    // Positive only while OnSizeParent runs the framework's layout, which gets this height and a
    // width larger than any row, to be cut to the room there is.
    if (m_rowHeight > 0)
        return CSize(32767, m_rowHeight);
    return CStatusBar::CalcFixedLayout(bStretch, bHorz);
}

LRESULT CStatusPane::OnSizeParent(WPARAM wParam, LPARAM lParam)
{
    // A hidden bar takes no room and leaves the rectangle untouched.
    if (!(GetStyle() & WS_VISIBLE))
        return 0;
    auto* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    const LONG begun = layout->rect.left;
    HWND parent = ::GetParent(m_hWnd);
    auto* zoom = dynamic_cast<CStatusGadget*>(FromHandlePermanent(::GetDlgItem(parent, ID_ZOOM_GADGET)));
    if (zoom) {
        const RECT& z = zoom->GetLayoutRect();
        // The gadgets did not reduce the shared rectangle, so their width is cut off here before
        // the framework places the bar.
        layout->rect.left = z.right;
        layout->rect.bottom = z.bottom;
        m_rowHeight = z.bottom - z.top;
    }
    CStatusBar::OnSizeParent(wParam, lParam);
    m_rowHeight = 0;
    // The frame's client keeps the row's whole width: the row began at the separator.
    auto* separator = dynamic_cast<CStatusGadget*>(FromHandlePermanent(::GetDlgItem(parent, ID_SEPARATOR_GADGET)));
    // With gadgets from 0 to 240, left goes back from 240 to 0; otherwise the client area above
    // would also start at 240.
    layout->rect.left = separator ? separator->GetLayoutRect().left : begun;
    return 0;
}

void CStatusPane::OnPaneClick(UINT, CPoint point)
{
    // Starts at 1: a click on the message pane sends nothing.
    for (int pane = 1; pane <= 3 && pane < GetCount(); ++pane) {
        RECT r;
        GetItemRect(pane, &r);
        if (::PtInRect(&r, point)) {
            if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
                main->SendMessage(WM_COMMAND, GetItemID(pane), MAKELPARAM(m_hWnd.value, 0));
            return;
        }
    }
}
