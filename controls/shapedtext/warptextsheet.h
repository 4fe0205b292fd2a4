// The shaped-text sheet: three pages (the text, the envelope, the colours and outlines) over a
// shaped text, with a preview beside them. The sheet leaves the edited object alone while the
// user works: a private copy outside the document shows the sample "ABC" in the chosen envelope
// and colours, repainted at every change; OK writes the envelope, the colours and the edited text
// into the object, Cancel leaves it as it was.
//
// A shaped text is a text frame whose frame record names a warp record; its text fills the frame
// (fit text), and the fill, outline and shadow of its characters belong to the text's styles.
#pragma once

#include "controls/shapedtext/warpcolorpage.h"
#include "controls/shapedtext/warpshapepage.h"
#include "controls/shapedtext/warptextpage.h"
#include "pageobjects/rendercontext.h"

class CCommandList;
class CTextFrameObject;

// The preview: clicks on it do nothing.
class CWarpPreviewWnd : public CWnd {
protected:
    void OnLButtonDown(UINT, CPoint) {}
    void OnLButtonDblClk(UINT, CPoint) {}
    DECLARE_MESSAGE_MAP()
};

class CWarpTextSheet : public COrvPropertySheet {
    DECLARE_DYNAMIC(CWarpTextSheet)
public:
    // view: the window the sheet is opened from (its owner), or none.
    CWarpTextSheet(CTextFrameObject* object, CWnd* view);
    ~CWarpTextSheet() override;

    CTextFrameObject* GetPreview() const { return m_pPreview; }
    CTextFrameObject* GetObject() const { return m_pObject; }
    CWarpTextPage& GetTextPage() { return m_textPage; }
    CWarpShapePage& GetShapePage() { return m_shapePage; }
    CWarpColorPage& GetColorPage() { return m_colorPage; }
    HWND GetPreviewWindow() const { return m_previewWnd.m_hWnd; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL PreTranslateModalMessage(MSG* msg) override;
    LRESULT OnDrawItem(WPARAM id, LPARAM item);

    DECLARE_MESSAGE_MAP()

private:
    // The private copy with the sample text; none when it cannot be made.
    void MakePreview();
    // The preview control and its caption move from the text page onto the sheet, where every
    // page shows them, with a black frame round the preview.
    void RaisePreview();

    CTextFrameObject* m_pObject;
    CTextFrameObject* m_pPreview = nullptr;
    CWarpTextPage m_textPage;
    CWarpShapePage m_shapePage;
    CWarpColorPage m_colorPage;
    CWarpPreviewWnd m_previewWnd;
    CRenderContext m_rc;
    RECT m_previewRect{};
    TextEffects m_objectText;
    FrameEffects m_objectFrame;
};

// What the program calls to edit a shaped text (the object command of the view): runs the sheet
// for the object, owned by the view, and on OK records the whole edit as one undoable step in
// the document's command list (none: nothing recorded). Answers the sheet's result (IDOK when
// the object changed).
int EditShapedText(CTextFrameObject* object, CWnd* view, CCommandList* commands);
