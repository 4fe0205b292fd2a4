// The owner-drawn lists of shapes: the warp-shape list (each envelope's outline before its name,
// an optional item for no warp first) and the shape list of the gallery's drawn shapes, and the
// shape choice dialog made of the latter. The shapes belong to the caller's lists, which must
// outlive the list boxes.
#pragma once

#include "controls/definitions/galleryshapefile.h"
#include "controls/definitions/warpshapefile.h"
#include "controls/pickers/pickerlistitem.h"
#include "winkit/basedialog.h"

enum : UINT { IDD_SHAPE_CHOICE = 165, IDC_SHAPE_CHOICE_LIST = 345 };

class CWarpShapeListBox : public COwnerDrawListBox {
public:
    // The list's non-null shapes in order, after an item for no warp when a text for it is given.
    void FillWarpShapes(const CWarpShapeList& shapes, LPCSTR noneText);
    // The item whose shape has exactly the name (letter case counts); a null name the item for
    // no warp. Nothing is selected when none matches. Answers LB_SETCURSEL's result.
    int SelectWarpShape(const CString* name);
    // Null for no selection and for the item for no warp.
    CWarpShape* GetSelectedWarpShape();
    const CString& GetNoneText() const { return m_noneText; }

private:
    CString m_noneText;
};

class CWarpShapeItem : public CPickerListItem {
public:
    explicit CWarpShapeItem(CWarpShape* entry) : m_entry(entry) {}
    CWarpShape* GetEntry() const { return m_entry; }
    // Twice the standard height.
    void Measure(COwnerDrawListBox* list, MEASUREITEMSTRUCT* item) override;

protected:
    void DrawContent(COwnerDrawListBox* list, CDC* dc, DRAWITEMSTRUCT* item, const RECT& rect, COLORREF text,
                     COLORREF background) override;

    CWarpShape* m_entry;  // not owned; none for the item for no warp
};

class CShapeList : public COwnerDrawListBox {
public:
    // One item for each non-null shape of the list, in order.
    void FillShapes(const CGalleryShapeList& shapes);
};

class CShapeListItem : public CPickerListItem {
public:
    explicit CShapeListItem(const CGalleryShape* entry) : m_entry(entry) {}
    const CGalleryShape* GetEntry() const { return m_entry; }
    void Measure(COwnerDrawListBox* list, MEASUREITEMSTRUCT* item) override;

protected:
    void DrawContent(COwnerDrawListBox* list, CDC* dc, DRAWITEMSTRUCT* item, const RECT& rect, COLORREF text,
                     COLORREF background) override;

    const CGalleryShape* m_entry;  // not owned
};

// The gallery's shapes in a list; after IDOK m_index is the chosen shape's index.
class CShapeChoiceDialog : public CBaseDialog {
public:
    CShapeChoiceDialog(const CGalleryShapeList& shapes, CWnd* parent = nullptr);

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

    CShapeList m_shapeList;
    int m_index = 0;
    const CGalleryShapeList& m_shapes;

protected:
    void OnListDoubleClick();

    DECLARE_MESSAGE_MAP()
};
