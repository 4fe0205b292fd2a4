// Owner-drawn list boxes whose entries are item objects: each entry's item data points to a
// COwnerDrawItem that measures, draws, compares and deletes itself, so the list box needs
// no knowledge of the kinds of item it holds. The list box is made owner-drawn (fixed or
// variable) without LBS_HASSTRINGS.
#pragma once

#include "platform/winframework/afxcontrols.h"

class COwnerDrawListBox;

class COwnerDrawItem {
public:
    virtual ~COwnerDrawItem() = default;
    virtual void Draw(COwnerDrawListBox* list, DRAWITEMSTRUCT* item);
    virtual void Measure(COwnerDrawListBox* list, MEASUREITEMSTRUCT* item);
    virtual int Compare(COwnerDrawListBox* list, COMPAREITEMSTRUCT* item);
    virtual void OnDelete(COwnerDrawListBox* list, DELETEITEMSTRUCT* item);
};

class COwnerDrawListBox : public CListBox {
public:
    void DrawItem(DRAWITEMSTRUCT* item) override;
    void MeasureItem(MEASUREITEMSTRUCT* item) override;
    int CompareItem(COMPAREITEMSTRUCT* item) override;
    void DeleteItem(DELETEITEMSTRUCT* item) override;
    // The visible entry under a client point, by its y only; -1 below the last entry.
    int ItemFromPoint(POINT point) const;
    // Has the parent measure the entries again (a new font, new content).
    void RemeasureItems();

    static COwnerDrawItem* ItemOf(LPARAM data) { return reinterpret_cast<COwnerDrawItem*>(data); }

protected:
    DECLARE_MESSAGE_MAP()
};

// The metrics of the font a window answers to WM_GETFONT; 0 (and the structure untouched)
// when it has none.
BOOL GetWindowFontMetrics(CWnd* wnd, TEXTMETRIC* metrics);
