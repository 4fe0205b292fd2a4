/*
 * Measures a list item from the list's client area and font, leaving the sizes passed in when the
 * font metrics fail.
 */
#include "controls/pickers/pickerlistitem.h"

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
