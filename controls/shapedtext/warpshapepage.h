// The shaped-text sheet's shape page: the envelopes of "ORV.WRP" in a list, after an item
// "Rectangle" for no envelope; choosing one bends the preview at once.
#pragma once

#include "controls/definitions/warpshapefile.h"
#include "controls/pickers/shapelistboxes.h"
#include "controls/sheets/propertysheet.h"

class CTextFrameObject;

class CWarpShapePage : public COrvPropertyPage {
public:
    CWarpShapePage();

    // The preview the page changes, and the control that shows it.
    void SetObject(CTextFrameObject* preview);
    void SetPreviewWindow(HWND preview) { m_previewWnd = preview; }

    CWarpShapeListBox m_list;
    CWarpShapeList m_shapes;

protected:
    BOOL OnInitDialog() override;
    void OnSelectionChange();
    void SelectCurrent();

    DECLARE_MESSAGE_MAP()

private:
    CTextFrameObject* m_preview = nullptr;
    HWND m_previewWnd{};
};
