// The standard item of the owner-drawn list boxes of the pickers (the list-box counterpart of
// CPickerComboItem): its background in the selection colours, its content, its focus frame. The
// shape lists build their items on it.
#pragma once

#include "controls/lists/ownerdrawlistbox.h"
#include "controls/pickers/pickeritem.h"
#include "platform/winframework/afxwin.h"

class CPickerListItem : public TPickerItem<COwnerDrawListBox, COwnerDrawItem> {
public:
    // The list's client width and its font's height.
    void Measure(COwnerDrawListBox* list, MEASUREITEMSTRUCT* item) override;
};
