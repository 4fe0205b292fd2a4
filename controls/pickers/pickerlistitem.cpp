#include "controls/pickers/pickerlistitem.h"

void CPickerListItem::Draw(COwnerDrawListBox* list, DRAWITEMSTRUCT* item)
{
    DrawItem(list, item);
    if (HasFocus(item))
        OnFocusDrawn(list, item);
}

void CPickerListItem::Measure(COwnerDrawListBox* list, MEASUREITEMSTRUCT* item)
{
    TEXTMETRIC tm{};
    if (!GetWindowFontMetrics(list, &tm))
        return;
    RECT client{};
    list->GetClientRect(&client);
    item->itemWidth = static_cast<UINT>(client.right - client.left);
    item->itemHeight = static_cast<UINT>(tm.tmHeight);
}

void CPickerListItem::DrawItem(COwnerDrawListBox* list, DRAWITEMSTRUCT* item)
{
    CDC* dc = CDC::FromHandle(item->hDC);
    if (!dc)
        return;
    if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
        COLORREF text = 0, background = 0;
        GetColors(list, dc, item, text, background);
        RECT rect{};
        GetItemRect(list, dc, item, rect);
        FillBackground(list, dc, item, background);
        DrawContent(list, dc, item, rect, text, background);
        if (HasFocus(item))
            DrawFocus(list, dc, item);
    } else if (item->itemAction & ODA_FOCUS) {
        DrawFocus(list, dc, item);
    }
}

void CPickerListItem::GetColors(COwnerDrawListBox*, CDC*, DRAWITEMSTRUCT* item, COLORREF& text, COLORREF& background)
{
    const bool selected = IsSelected(item);
    text = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    background = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
}

void CPickerListItem::GetItemRect(COwnerDrawListBox*, CDC*, DRAWITEMSTRUCT* item, RECT& rect) { rect = item->rcItem; }

void CPickerListItem::FillBackground(COwnerDrawListBox*, CDC* dc, DRAWITEMSTRUCT* item, COLORREF background)
{
    CBrush brush(background);
    dc->FillRect(&item->rcItem, &brush);
}

void CPickerListItem::DrawFocus(COwnerDrawListBox*, CDC* dc, DRAWITEMSTRUCT* item) { dc->DrawFocusRect(&item->rcItem); }
