// The standard item of the owner-drawn list boxes of the pickers (the list-box counterpart of
// CPickerComboItem): its background in the selection colours, its content, its focus frame. The
// shape lists build their items on it.
#pragma once

#include "controls/lists/ownerdrawlistbox.h"
#include "platform/winframework/afxwin.h"

class CPickerListItem : public COwnerDrawItem {
public:
    void Draw(COwnerDrawListBox* list, DRAWITEMSTRUCT* item) override;
    // The list's client width and its font's height.
    void Measure(COwnerDrawListBox* list, MEASUREITEMSTRUCT* item) override;
    // The list owns its items.
    void OnDelete(COwnerDrawListBox*, DELETEITEMSTRUCT*) override { delete this; }

protected:
    virtual void DrawItem(COwnerDrawListBox* list, DRAWITEMSTRUCT* item);
    virtual void GetColors(COwnerDrawListBox* list, CDC* dc, DRAWITEMSTRUCT* item, COLORREF& text,
                           COLORREF& background);
    virtual void GetItemRect(COwnerDrawListBox* list, CDC* dc, DRAWITEMSTRUCT* item, RECT& rect);
    virtual void FillBackground(COwnerDrawListBox* list, CDC* dc, DRAWITEMSTRUCT* item, COLORREF background);
    virtual void DrawContent(COwnerDrawListBox* list, CDC* dc, DRAWITEMSTRUCT* item, const RECT& rect,
                             COLORREF text, COLORREF background)
    {}
    virtual void DrawFocus(COwnerDrawListBox* list, CDC* dc, DRAWITEMSTRUCT* item);
    virtual void OnFocusDrawn(COwnerDrawListBox*, DRAWITEMSTRUCT*) {}
    static BOOL IsSelected(const DRAWITEMSTRUCT* item) { return (item->itemState & ODS_SELECTED) != 0; }
    static BOOL HasFocus(const DRAWITEMSTRUCT* item) { return (item->itemState & ODS_FOCUS) != 0; }
};
