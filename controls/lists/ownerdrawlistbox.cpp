/*
 * Passes a list box's owner-draw requests on to the item objects stored as item data, with neutral
 * answers where there is no object. The draw, measure, compare and delete structures arrive at the
 * list box, which casts the item data and calls the item. RemeasureItems starts the measuring
 * again through the parent window, and ItemFromPoint works from the item rectangles that result.
 */
#include "controls/lists/ownerdrawlistbox.h"

void COwnerDrawItem::Draw(COwnerDrawListBox*, DRAWITEMSTRUCT*) {}
void COwnerDrawItem::Measure(COwnerDrawListBox*, MEASUREITEMSTRUCT*) {}
int COwnerDrawItem::Compare(COwnerDrawListBox*, COMPAREITEMSTRUCT*) { return 0; }
void COwnerDrawItem::OnDelete(COwnerDrawListBox*, DELETEITEMSTRUCT*) {}

BEGIN_MESSAGE_MAP(COwnerDrawListBox, CListBox)
END_MESSAGE_MAP()

void COwnerDrawListBox::DrawItem(DRAWITEMSTRUCT* item)
{
    if (COwnerDrawItem* entry = ItemOf(item->itemData))
        entry->Draw(this, item);
}

void COwnerDrawListBox::MeasureItem(MEASUREITEMSTRUCT* item)
{
    item->itemWidth = 0;
    item->itemHeight = 0;
    // A fixed-height list takes its one height from the first entry. An empty list gives LB_ERR
    // here and falls through to the font's height and the client width.
    const LPARAM data = (GetStyle() & LBS_OWNERDRAWVARIABLE) ? item->itemData : GetItemData(0);
    if (data != LB_ERR && data != 0) {
        ItemOf(data)->Measure(this, item);
        return;
    }
    TEXTMETRIC tm;
    if (GetWindowFontMetrics(this, &tm)) {
        RECT r;
        GetClientRect(&r);
        item->itemWidth = static_cast<UINT>(r.right);
        item->itemHeight = static_cast<UINT>(tm.tmHeight);
    }
}

int COwnerDrawListBox::CompareItem(COMPAREITEMSTRUCT* item)
{
    // The first entry's object decides the order; without one the two entries count as equal.
    COwnerDrawItem* first = ItemOf(item->itemData1);
    return first ? first->Compare(this, item) : 0;
}

void COwnerDrawListBox::DeleteItem(DELETEITEMSTRUCT* item)
{
    if (COwnerDrawItem* entry = ItemOf(item->itemData))
        entry->OnDelete(this, item);
}

int COwnerDrawListBox::ItemFromPoint(POINT point) const
{
    const int count = GetCount();
    RECT client;
    GetClientRect(&client);
    int i = GetTopIndex();
    for (; i < count; ++i) {
        RECT r;
        if (GetItemRect(i, &r) == LB_ERR)
            continue;
        if (r.top >= client.bottom)
            return i;
        // Above the top visible entry the answer is the entry before it: with entry 5 on top it is
        // 4, with entry 0 on top it stays 0.
        if (point.y < r.top)
            return i > 0 ? i - 1 : 0;
        if (point.y < r.bottom)
            return i;
    }
    return -1;
}

void COwnerDrawListBox::RemeasureItems()
{
    const DWORD style = GetStyle();
    MEASUREITEMSTRUCT mi;
    mi.CtlType = ODT_LISTBOX;
    mi.CtlID = static_cast<UINT>(GetDlgCtrlID());
    HWND parent = ::GetParent(m_hWnd);
    if (style & LBS_OWNERDRAWFIXED) {
        mi.itemID = 0;
        mi.itemData = 0;
        // In a fixed-height list, setting the height at index 0 sets it for the whole list.
        if (::SendMessage(parent, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi)))
            SetItemHeight(0, mi.itemHeight);
    } else if (style & LBS_OWNERDRAWVARIABLE) {
        // The sizes carry over from one entry to the next; each item sets its own.
        for (int i = 0; i < GetCount(); ++i) {
            mi.itemID = static_cast<UINT>(i);
            mi.itemData = GetItemData(i);
            if (::SendMessage(parent, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi)))
                SetItemHeight(i, mi.itemHeight);
        }
    }
}

BOOL GetWindowFontMetrics(CWnd* wnd, TEXTMETRIC* metrics)
{
    if (!wnd || !wnd->m_hWnd)
        return 0;
    HFONT font(static_cast<uint16_t>(wnd->SendMessage(WM_GETFONT)));
    if (!font)
        return 0;
    // A new DC holds the system font, so the window's font is selected for measuring and the old
    // one put back before the release.
    HDC dc = ::GetDC(wnd->m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, font);
    const BOOL ok = ::GetTextMetrics(dc, metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(wnd->m_hWnd, dc);
    return ok;
}
