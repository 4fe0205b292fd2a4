#include "app/dialogs/layoutchooser.h"

#include "app/core/resourcestring.h"
#include "pageobjects/pageobject.h"
#include "platform/kernel/debugtrace.h"
#include "platform/winframework/ddx.h"
#include "storage/documentdatabase.h"

#include <cstdint>

namespace {

struct PaintContext {
    HDC dc;
};

void PaintPlaced(const RECT* rect, LPARAM context)
{
    // The context is the PaintContext passed by DrawPreview, alive for the length of that call.
    // PATCOPY fills with the brush selected in the DC, so the caller chooses the colour.
    const auto* paint = reinterpret_cast<const PaintContext*>(context);
    ::PatBlt(paint->dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
}

// x' = (x - from.left) * width(to) / width(from) + to.left, and so for y.
RECT MapInto(const RECT& r, const RECT& from, const RECT& to)
{
    auto map = [](LONG v, LONG fromLow, LONG fromHigh, LONG toLow, LONG toHigh) {
        const int64_t span = int64_t{fromHigh} - fromLow;
        // An empty source range would divide by zero, so it maps to the low edge. Otherwise 150 in
        // 100..300 mapped to 0..50 gives 50 * 50 / 200 = 12, the fraction dropped.
        if (span == 0)
            return toLow;
        return static_cast<LONG>((int64_t{v} - fromLow) * (int64_t{toHigh} - toLow) / span + toLow);
    };
    return RECT{map(r.left, from.left, from.right, to.left, to.right), map(r.top, from.top, from.bottom, to.top, to.bottom),
                map(r.right, from.left, from.right, to.left, to.right),
                map(r.bottom, from.top, from.bottom, to.top, to.bottom)};
}

}  // namespace

BEGIN_MESSAGE_MAP(CLayoutChooserDialog, CBaseDialog)
ON_LBN_DBLCLK(CLayoutChooserDialog::IDC_LAYOUTS, OnDoubleClick)
ON_LBN_SELCHANGE(CLayoutChooserDialog::IDC_LAYOUTS, OnSelectionChange)
END_MESSAGE_MAP()

CLayoutChooserDialog::CLayoutChooserDialog(CLayoutDocument& document, BOOL copies, CWnd* parent)
    : CBaseDialog(IDD, parent), m_document(document), m_copies(copies ? 1 : 0)
{}

BOOL CLayoutChooserDialog::CPreview::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result)
{
    if (message != WM_DRAWITEM)
        return FALSE;
    m_owner.DrawPreview(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    *result = TRUE;
    return TRUE;
}

ERRORCODE CLayoutChooserDialog::LoadListForSelection()
{
    if (!m_object)
        return ERRORCODE_Unexpected;
    // The copies mode wins over the object's type; only without it do text frames and other
    // objects get separate lists.
    const CLayoutDocument::LayoutList which = m_copies                                     ? CLayoutDocument::kCopies
                                              : m_object->GetType() == kTextFrameType ? CLayoutDocument::kTextFrames
                                                                                      : CLayoutDocument::kOtherObjects;
    return LoadLayoutList(m_document.GetLayoutListString(which), m_layouts);
}

int CLayoutChooserDialog::RunChooser()
{
    // The object comes first because its type decides which list is loaded. With no selection or a
    // failed load no window appears, and kNotShown tells the caller so.
    m_object = m_document.GetFirstSelectedObject();
    if (!m_object || LoadListForSelection() != ERRORCODE_None)
        return kNotShown;
    return DoModal();
}

RECT CLayoutChooserDialog::FitToPage(const RECT& control, SIZE page)
{
    const LONG W = control.right - control.left, H = control.bottom - control.top;
    LONG w = W, h = H;
    if (page.cx > 0 && page.cy > 0) {
        // Full width is tried first. A 100 by 100 control at the origin with page proportions 8 to
        // 10 would need a height of 125, so the height stays 100 and the width becomes 80.
        // Centred, that is 10..90 across, and the extra pixel on each side for the frame makes it
        // 9..91 by -1..101.
        const int64_t fitted = int64_t{W} * page.cy / page.cx;
        if (fitted <= H)
            h = static_cast<LONG>(fitted);
        else
            w = static_cast<LONG>(int64_t{H} * page.cx / page.cy);
    }
    const LONG left = control.left + (W - w) / 2, top = control.top + (H - h) / 2;
    return RECT{left - 1, top - 1, left + w + 1, top + h + 1};
}

BOOL CLayoutChooserDialog::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches m_preview and m_list; neither can be used
    // before it.
    CBaseDialog::OnInitDialog();
    m_pageSize = m_document.GetPageSize();
    RECT control{};
    m_preview.GetWindowRect(&control);
    // SetWindowPos takes a child's position in the parent's client coordinates, while
    // GetWindowRect answers in screen coordinates.
    ScreenToClient(&control);
    const RECT fitted = FitToPage(control, m_pageSize);
    m_preview.SetWindowPos(nullptr, fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top,
                           SWP_NOREDRAW | SWP_NOZORDER);

    CString first;
    LoadResourceString(m_copies ? IDS_NO_COPIES : IDS_NO_LAYOUT, first);
    m_list.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(first)));
    m_list.SendMessage(WM_SETREDRAW, FALSE);
    for (int entry = 1; const CObjectLayout* layout = m_layouts.Layout(entry); ++entry)
        m_list.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(layout->m_name)));
    m_list.SendMessage(WM_SETREDRAW, TRUE);
    m_list.Invalidate();

    const LONG old = m_object ? m_object->m_common.m_layoutRecord : 0;
    DebugTrace("old layout: %d\r\n", static_cast<int>(old));
    // No layout unless the object's own is found among the list's.
    m_list.SendMessage(LB_SETCURSEL, 0);
    if (m_copies || old <= 0 || !m_object->GetDatabase())
        return TRUE;
    ERRORCODE error = ERRORCODE_None;
    CDatabaseRecord* locked = m_object->GetDatabase()->LockRecord(old, &error, RECORD_INSET_LAYOUT);
    if (auto* record = dynamic_cast<CInsetLayoutRecord*>(locked)) {
        const char* name = record->m_name.Get() ? record->m_name.Get() : "";
        m_list.SendMessage(LB_SELECTSTRING, 0, reinterpret_cast<LPARAM>(name));
        DebugTrace("old name: %s\r\n", name);
    }
    // Tests the locked record, not the cast one, so a record of another type is released too.
    if (locked)
        ReleaseRecordReadOnly(locked);
    return TRUE;
}

void CLayoutChooserDialog::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PREVIEW, m_preview);
    DDX_Control(dx, IDC_LAYOUTS, m_list);
    // On OK this stores the selected line in m_chosen, 0 being no layout.
    DDX_LBIndex(dx, IDC_LAYOUTS, m_chosen);
}

void CLayoutChooserDialog::DrawPreview(const DRAWITEMSTRUCT* item)
{
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
    ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    ::SelectObject(dc, ::GetStockObject(GRAY_BRUSH));
    // Steps inside the black frame, the pixel that FitToPage added on each side, so what follows
    // is placed in the page itself.
    InflateRect(&r, -1, -1);
    const LRESULT s = m_list.SendMessage(LB_GETCURSEL);
    if (m_object && s > 0) {
        SIZE natural{0, 0};
        if (!m_object->GetNaturalSize(&natural))
            natural = SIZE{0, 0};
        if (const CObjectLayout* layout = m_layouts.Layout(static_cast<int>(s))) {
            PaintContext paint{dc};
            for (CListNode* n = layout->m_elements.GetHead(); n; n = n->GetNext())
                ComputeInsetPlacement(r, natural.cx, natural.cy, static_cast<CLayoutElement*>(n)->m_area, 0, PaintPlaced,
                                      reinterpret_cast<LPARAM>(&paint));
        }
    } else if (m_object) {
        // Scales the object's bounds from the current panel to the miniature page, so its position
        // and proportions relative to the panel are kept.
        const RECT placed = MapInto(m_object->GetBounds(), m_document.GetCurrentPanelBounds(), r);
        ::PatBlt(dc, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top, PATCOPY);
    }
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
}
