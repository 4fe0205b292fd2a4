/*
 * Fills owner-drawn list boxes with one item per shape, each drawing a preview and then the name,
 * and runs a dialog to choose from such a list. The fill methods store an item pointer as each
 * row's data, and the warp list's lookups read the shape back through it. Items only point at
 * shapes, so deleting an item leaves its shape alone. In the dialog the data exchange attaches the
 * list, OnInitDialog fills it and selects m_index, and accepting stores the chosen row back in
 * m_index.
 */
#include "controls/pickers/shapelistboxes.h"

#include "controls/definitions/shapedrawing.h"
#include "platform/base/muldiv.h"
#include "platform/winframework/ddx.h"

#include <new>

namespace {

// Draws a name after its preview, centred in the item's height and clipped to it.
void DrawName(CDC* dc, DRAWITEMSTRUCT* item, const RECT& rect, int x, const TEXTMETRIC& tm, COLORREF text,
              const CString& name)
{
    dc->SetTextColor(text);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    // In a row 26 pixels high a text of 13 starts 6 pixels down.
    const int y = rect.top + (rect.bottom - rect.top - tm.tmHeight) / 2;
    dc->ExtTextOut(x, y, ETO_CLIPPED, &item->rcItem, name, static_cast<UINT>(name.GetLength()), nullptr);
}

// The qualified call bypasses the virtual Measure, which for both item classes here leads back to
// this function and would never end. A font 13 pixels high gives rows of 26.
void DoubleHeight(CPickerListItem* item, COwnerDrawListBox* list, MEASUREITEMSTRUCT* measure)
{
    item->CPickerListItem::Measure(list, measure);
    measure->itemHeight *= 2;
}

void GreyBox(CDC* dc, const RECT& box, bool round)
{
    CBrush grey(RGB(128, 128, 128));
    dc->SelectStockObject(BLACK_PEN);
    dc->SelectObject(&grey);
    if (round)
        dc->Ellipse(box.left, box.top, box.right, box.bottom);
    else
        dc->Rectangle(box.left, box.top, box.right, box.bottom);
    // Takes the grey brush out of the context before its destructor deletes it; a brush must not
    // be deleted while selected.
    dc->SelectStockObject(NULL_BRUSH);
}

}  // namespace

// ---- the warp-shape list ----

void CWarpShapeListBox::FillWarpShapes(const CWarpShapeList& shapes, LPCSTR noneText)
{
    SendMessage(WM_SETREDRAW, FALSE);
    ResetContent();
    m_noneText.Empty();
    // A refused item is deleted, but not its shape, which belongs to the caller's list. A null
    // shape makes the row for no warp.
    auto add = [this](CWarpShape* shape) {
        auto* item = new (std::nothrow) CWarpShapeItem(shape);
        if (item && AddItemData(reinterpret_cast<LPARAM>(item)) < 0)
            delete item;
    };
    if (noneText) {
        m_noneText = noneText;
        add(nullptr);
    }
    for (int i = 0; i < shapes.GetSize(); ++i)
        if (CWarpShape* shape = shapes.GetShape(i))
            add(shape);
    SendMessage(WM_SETREDRAW, TRUE);
    Invalidate(TRUE);
}

int CWarpShapeListBox::SelectWarpShape(const CString* name)
{
    const int count = GetCount();
    for (int i = 0; count != LB_ERR && i < count; ++i) {
        auto* item = static_cast<CWarpShapeItem*>(ItemOf(GetItemData(i)));
        if (!item)
            continue;
        const CWarpShape* shape = item->GetEntry();
        if ((shape && name && shape->m_name == name->str()) || (!shape && !name))
            return SetCurSel(i);
    }
    // Clears the selection, for which LB_SETCURSEL answers LB_ERR.
    return SetCurSel(-1);
}

CWarpShape* CWarpShapeListBox::GetSelectedWarpShape()
{
    const int index = GetCurSel();
    if (index < 0)
        return nullptr;
    const LPARAM data = GetItemData(index);
    if (data == LB_ERR || data == 0)
        return nullptr;
    return static_cast<CWarpShapeItem*>(ItemOf(data))->GetEntry();
}

void CWarpShapeItem::Measure(COwnerDrawListBox* list, MEASUREITEMSTRUCT* item) { DoubleHeight(this, list, item); }

void CWarpShapeItem::DrawContent(COwnerDrawListBox* list, CDC* dc, DRAWITEMSTRUCT* item, const RECT& rect,
                                 COLORREF text, COLORREF)
{
    const int saved = dc->SaveDC();
    if (!saved)
        return;
    TEXTMETRIC tm{};
    if (GetWindowFontMetrics(list, &tm)) {
        // The preview is 8 average characters wide and the name starts at 9, which leaves a gap:
        // with a width of 6, from 49 to 54.
        const RECT box{rect.left + 1, rect.top + 2, rect.left + 1 + 8 * tm.tmAveCharWidth, rect.bottom - 3};
        if (m_entry)
            DrawWarpShape(dc->GetSafeHdc(), *m_entry, box);
        else
            GreyBox(dc, box, false);
        const CString name = m_entry ? CString(m_entry->m_name.c_str())
                                     : static_cast<CWarpShapeListBox*>(list)->GetNoneText();
        DrawName(dc, item, rect, rect.left + 9 * tm.tmAveCharWidth, tm, text, name);
    }
    dc->RestoreDC(saved);
}

// ---- the shape list ----

void CShapeList::FillShapes(const CGalleryShapeList& shapes)
{
    SendMessage(WM_SETREDRAW, FALSE);
    ResetContent();
    for (int i = 0; i < shapes.GetSize(); ++i) {
        const CGalleryShape* shape = shapes.GetShape(i);
        if (!shape)
            continue;
        auto* item = new (std::nothrow) CShapeListItem(shape);
        if (item && AddItemData(reinterpret_cast<LPARAM>(item)) < 0)
            delete item;
    }
    SendMessage(WM_SETREDRAW, TRUE);
    Invalidate(TRUE);
}

void CShapeListItem::Measure(COwnerDrawListBox* list, MEASUREITEMSTRUCT* item) { DoubleHeight(this, list, item); }

void CShapeListItem::DrawContent(COwnerDrawListBox* list, CDC* dc, DRAWITEMSTRUCT* item, const RECT& rect,
                                 COLORREF text, COLORREF)
{
    const int saved = dc->SaveDC();
    if (!saved)
        return;
    TEXTMETRIC tm{};
    if (GetWindowFontMetrics(list, &tm)) {
        // The right edge waits for the height: a row of 26 gives a box 21 high, and so 42 wide
        // when both resolutions are equal.
        RECT box{rect.left + 1, rect.top + 2, 0, rect.bottom - 3};
        // Twice as wide as high in physical length.
        box.right = box.left + MulDiv(box.bottom - box.top, 2 * dc->GetDeviceCaps(LOGPIXELSX),
                                      dc->GetDeviceCaps(LOGPIXELSY));
        RECT inset = box;
        InflateRect(&inset, -4, -2);
        switch (m_entry->m_kind) {
        case GALLERY_RECTANGLE: GreyBox(dc, inset, false); break;
        case GALLERY_ELLIPSE: GreyBox(dc, inset, true); break;
        case GALLERY_LINE: {
            CPen pen(PS_SOLID, 3, RGB(0, 0, 0));
            CPen* old = dc->SelectObject(&pen);
            dc->MoveTo(inset.left, inset.top);
            dc->LineTo(inset.right, inset.bottom);
            // The old pen goes back before the local one is destroyed at the end of this block.
            dc->SelectObject(old);
            break;
        }
        case GALLERY_PATH: DrawGalleryShape(dc->GetSafeHdc(), *m_entry, box); break;
        default: break;
        }
        DrawName(dc, item, rect, box.right + tm.tmAveCharWidth, tm, text, m_entry->m_name);
    }
    dc->RestoreDC(saved);
}

// ---- the shape choice dialog ----

BEGIN_MESSAGE_MAP(CShapeChoiceDialog, CBaseDialog)
ON_LBN_DBLCLK(IDC_SHAPE_CHOICE_LIST, OnListDoubleClick)
END_MESSAGE_MAP()

CShapeChoiceDialog::CShapeChoiceDialog(const CGalleryShapeList& shapes, CWnd* parent)
    : CBaseDialog(IDD_SHAPE_CHOICE, parent), m_shapes(shapes)
{
}

void CShapeChoiceDialog::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SHAPE_CHOICE_LIST, m_shapeList);
    DDX_LBIndex(dx, IDC_SHAPE_CHOICE_LIST, m_index);
}

BOOL CShapeChoiceDialog::OnInitDialog()
{
    // The data exchange run by the base class applies m_index while the list is still empty, so
    // the selection is made again after the fill.
    CBaseDialog::OnInitDialog();
    m_shapeList.FillShapes(m_shapes);
    m_shapeList.RemeasureItems();
    m_shapeList.SetCurSel(m_index);
    return TRUE;
}

// Goes the way of the OK button, so the exchange stores the selected row before the dialog closes.
void CShapeChoiceDialog::OnListDoubleClick() { OnOK(); }
