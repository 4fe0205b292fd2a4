// The chooser of an object's layout on its panel: the layouts of the list the project gives
// for the selected object (text frames, other objects, or arrangements of copies), with a
// small picture of the page with the chosen layout painted in.
#pragma once

#include "app/core/objectlayouts.h"
#include "winkit/basedialog.h"

class CPageObject;

// What the chooser needs of a document.
class CLayoutDocument {
public:
    enum LayoutList { kTextFrames = 0, kOtherObjects = 1, kCopies = 2 };
    virtual ~CLayoutDocument() = default;
    // The first object of the selection, or none.
    virtual CPageObject* GetFirstSelectedObject() = 0;
    // The page's width and height (document units).
    virtual SIZE GetPageSize() = 0;
    virtual RECT GetCurrentPanelBounds() = 0;
    // The resource string naming one of the project's layout-list files.
    virtual UINT GetLayoutListString(LayoutList list) = 0;
};

class CLayoutChooserDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 112;
    static constexpr int IDC_PREVIEW = 201, IDC_LAYOUTS = 132;
    static constexpr UINT IDS_NO_LAYOUT = 22256, IDS_NO_COPIES = 22348;
    static constexpr int kNotShown = 3;
    static constexpr int16_t kTextFrameType = 14;

    CLayoutChooserDialog(CLayoutDocument& document, BOOL copies, CWnd* parent = nullptr);

    // IDOK or IDCANCEL; 3 without showing anything when nothing is selected or the list
    // cannot be loaded. After IDOK the chosen entry: 0 no layout, k the list's layout k.
    int RunChooser();
    ERRORCODE LoadListForSelection();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // The preview's rectangle for a page size, inside the control's (dialog client
    // coordinates), centred, keeping the page's shape.
    static RECT FitToPage(const RECT& control, SIZE page);
    void DrawPreview(const DRAWITEMSTRUCT* item);

    const CObjectLayoutList& GetLayouts() const { return m_layouts; }
    int GetChosenEntry() const { return m_chosen; }

protected:
    class CPreview : public CWnd {
    public:
        explicit CPreview(CLayoutChooserDialog& owner) : m_owner(owner) {}
        BOOL OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) override;

    private:
        CLayoutChooserDialog& m_owner;
    };

    void OnSelectionChange() { m_preview.InvalidateRect(nullptr, FALSE); }
    void OnDoubleClick() { OnOK(); }

    CLayoutDocument& m_document;
    CObjectLayoutList m_layouts;
    CPageObject* m_object = nullptr;
    SIZE m_pageSize{0, 0};
    INT16 m_copies;
    CPreview m_preview{*this};
    CWnd m_list;
    int m_chosen = -1;

    DECLARE_MESSAGE_MAP()
};
