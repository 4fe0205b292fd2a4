// The shaped-text sheet's text page: the frame text editor with the object's text, a font bar for
// the face, bold, italic and the alignment of what is selected, and the page's keys. The editor
// works on a copy of the text; ApplyText writes it into the object.
//
// Cut, copy and paste move plain text between the editor and the clipboard. Not built yet: the
// insert-field and smart-fields commands (their dialogs belong to the address books), whose
// commands stay disabled, and the object following the text while it is typed.
#pragma once

#include "controls/bars/fontbar.h"
#include "controls/frameedit/frameeditwnd.h"
#include "controls/sheets/propertysheet.h"

class CTextFrameObject;

class CWarpTextPage : public COrvPropertyPage {
public:
    explicit CWarpTextPage(CTextFrameObject* object);

    // The editor's text into the object, without the empty lines at its end.
    void ApplyText();
    BOOL PreTranslateMessage(MSG* msg) override;
    CFrameEditWnd* GetEditor() const { return m_editor; }
    CFontBar& GetFontBar() { return m_fontBar; }

protected:
    BOOL OnInitDialog() override;
    void OnDestroy();
    LRESULT OnKickIdle(WPARAM, LPARAM);
    void OnFaceKillFocus();
    void OnBold();
    void OnItalic();
    void OnAlign(UINT id);
    void OnUpdateFace(CCmdUI* ui);
    void OnUpdateBold(CCmdUI* ui);
    void OnUpdateItalic(CCmdUI* ui);
    void OnUpdateAlign(CCmdUI* ui);
    void OnUpdateUndo(CCmdUI* ui);
    void OnUpdateRedo(CCmdUI* ui);
    void OnUndo();
    void OnRedo();
    void OnUpdateDisabled(CCmdUI* ui);
    void OnUpdateCopy(CCmdUI* ui);
    void OnUpdatePaste(CCmdUI* ui);
    void OnCut();
    void OnCopy();
    void OnPaste();
    void OnNothing() {}

    DECLARE_MESSAGE_MAP()

private:
    // The editing context while the editor is active.
    CTxp* ActiveTxp() const;
    // The style the change starts from: typing's when nothing is selected, else the selection's.
    CTextStyle CurrentStyle() const;
    // Changes the selection's characters (or the typing style) by the function.
    template <class Change>
    void ChangeCharacters(Change&& change);

    CTextFrameObject* m_object;
    CFrameEditWnd* m_editor = nullptr;
    CFontBar m_fontBar;
    HACCEL m_accelerators{};
};
