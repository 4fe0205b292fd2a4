// Drop-down lists whose items the program draws itself, and the colour picker made of one:
// a swatch followed by the colour's name, an optional item for no colour first, and a custom
// item appended for a colour that is not in the list.
//
// The items are objects attached as each entry's data (the owner-drawn styles without
// CBS_HASSTRINGS); the combo box owns them and deletes them as its entries go.
#pragma once

#include "app/core/systemcolors.h"
#include "controls/pickers/pickeritem.h"
#include "pageobjects/patternbrush.h"
#include "platform/user/dialog.h"
#include "platform/winframework/afxwin.h"

#include <memory>

class COwnerDrawComboBox;

class COwnerDrawComboItem {
public:
    virtual ~COwnerDrawComboItem() = default;
    virtual void Draw(COwnerDrawComboBox*, DRAWITEMSTRUCT*) {}
    virtual void Measure(COwnerDrawComboBox*, MEASUREITEMSTRUCT*) {}
    virtual int Compare(COwnerDrawComboBox*, COMPAREITEMSTRUCT*) { return 0; }
    virtual void OnDelete(COwnerDrawComboBox*, DELETEITEMSTRUCT*) {}
};

// A combo box that hands measuring, drawing, comparing and deleting to its items.
class COwnerDrawComboBox : public CWnd {
public:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    virtual void MeasureItem(MEASUREITEMSTRUCT* item);
    virtual int CompareItem(COMPAREITEMSTRUCT* item);
    virtual void DeleteItem(DELETEITEMSTRUCT* item);
    // Measures the selection field and the entries again once the object is attached: the
    // template made the control, and measured it, before the object existed.
    void RemeasureItems();
    // The metrics of the control's font; FALSE without one.
    BOOL GetFontMetrics(TEXTMETRIC* metrics);
};

// The standard item: its background in the selection colours, its content, its focus frame.
class CPickerComboItem : public TPickerItem<COwnerDrawComboBox, COwnerDrawComboItem> {
public:
    void Measure(COwnerDrawComboBox* combo, MEASUREITEMSTRUCT* item) override;
};

class CColorPicker : public COwnerDrawComboBox {
public:
    // The name of the item of a colour not in the list.
    static constexpr UINT IDS_CUSTOM_COLOR = 22445;

    CColorPicker();
    ~CColorPicker() override;

    // The list (none: the program's colour list), after an item for no colour when a text
    // for it is given. Once, before the first SelectColor.
    void FillColors(const CSystemColorList* list, LPCSTR noneText);
    // -1: nothing selected; -2 or isColor 0: the item for no colour; a colour not in the list
    // gets the custom item. Answers CB_SETCURSEL's result.
    int SelectColor(DWORD color, BOOL isColor);
    // TRUE and the colour when an item with a colour is selected.
    BOOL GetSelectedColor(DWORD& color);
    // The colour dialog from the selected colour (black when none); TRUE when a colour was
    // chosen, which is then selected.
    BOOL ChooseCustomColor();

    const CString& GetNoneText() const { return m_noneText; }
    CPatternBrush& SwatchBrush() { return m_swatchBrush; }

private:
    CString m_noneText;
    CPatternBrush m_swatchBrush;
    std::unique_ptr<CSystemColor> m_customEntry;
    INT16 m_customIndex = -1;
};

class CColorPickerItem : public CPickerComboItem {
public:
    // entry: not owned; none for the item without a colour.
    explicit CColorPickerItem(const CSystemColor* entry) : m_entry(entry) {}
    const CSystemColor* GetEntry() const { return m_entry; }
    // The part of the name shown: after its first '-', or all of it.
    static CString ShownName(const CString& name);

protected:
    void DrawContent(COwnerDrawComboBox* combo, CDC* dc, DRAWITEMSTRUCT* item, const RECT& rect, COLORREF text,
                     COLORREF background) override;

    const CSystemColor* m_entry;
};
