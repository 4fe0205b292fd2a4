// The drawing shared by the standard items of the pickers' drop-down lists and list boxes:
// the background in the selection colours, the content, the focus frame. Control is the
// owner-drawn control, Base the item interface it calls.
#pragma once

#include "platform/winframework/afxwin.h"

// Draws one row of an owner-drawn control in fixed steps that derived items can override singly:
// colours, rectangle, background, content, focus frame. Draw runs DrawItem and then, for a row
// with the focus, OnFocusDrawn. An item must come from new, since OnDelete deletes the object
// itself, and nothing may touch it after that call.
template <class Control, class Base>
class TPickerItem : public Base {
public:
    void Draw(Control* control, DRAWITEMSTRUCT* item) override
    {
        DrawItem(control, item);
        if (HasFocus(item))
            OnFocusDrawn(control, item);
    }
    // The control owns its items.
    void OnDelete(Control*, DELETEITEMSTRUCT*) override { delete this; }

protected:
    virtual void DrawItem(Control* control, DRAWITEMSTRUCT* item)
    {
        CDC* dc = CDC::FromHandle(item->hDC);
        if (!dc)
            return;
        // The background covers an old focus frame, so a full draw or a change of selection needs
        // a frame only when the row has the focus now.
        if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
            COLORREF text = 0, background = 0;
            GetColors(control, dc, item, text, background);
            RECT rect{};
            GetItemRect(control, dc, item, rect);
            FillBackground(control, dc, item, background);
            DrawContent(control, dc, item, rect, text, background);
            if (HasFocus(item))
                DrawFocus(control, dc, item);
        } else if (item->itemAction & ODA_FOCUS) {
            // DrawFocusRect inverts pixels, so the same call puts the frame on when the focus
            // comes and takes it off when it goes; that is why the state is not tested here.
            DrawFocus(control, dc, item);
        }
    }
    virtual void GetColors(Control*, CDC*, DRAWITEMSTRUCT* item, COLORREF& text, COLORREF& background)
    {
        const bool selected = IsSelected(item);
        text = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        background = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    }
    virtual void GetItemRect(Control*, CDC*, DRAWITEMSTRUCT* item, RECT& rect) { rect = item->rcItem; }
    virtual void FillBackground(Control*, CDC* dc, DRAWITEMSTRUCT* item, COLORREF background)
    {
        CBrush brush(background);
        dc->FillRect(&item->rcItem, &brush);
    }
    virtual void DrawContent(Control*, CDC*, DRAWITEMSTRUCT*, const RECT&, COLORREF, COLORREF) {}
    virtual void DrawFocus(Control*, CDC* dc, DRAWITEMSTRUCT* item) { dc->DrawFocusRect(&item->rcItem); }
    virtual void OnFocusDrawn(Control*, DRAWITEMSTRUCT*) {}
    static BOOL IsSelected(const DRAWITEMSTRUCT* item) { return (item->itemState & ODS_SELECTED) != 0; }
    static BOOL HasFocus(const DRAWITEMSTRUCT* item) { return (item->itemState & ODS_FOCUS) != 0; }
};
