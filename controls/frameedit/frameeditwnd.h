// The frame text editor: a control ("TrbFrameEdit") that holds one text frame in a private
// temporary document ("~FE" in the temporary folder), draws it at 1:1 and turns mouse and keys
// into calls of the text-editing context. Dialog templates place it by its class name; it makes
// its framework object on its first message. The shaped-text sheet's text page types into it.
//
// Each edit is a step on the editor's own undo list: a run of typing, of forward deletes or of
// backspaces at one place is one step, a cut or a paste one of its own.
//
// What it does not do yet: scroll a frame larger than the window (the text wraps in the
// window's width and what falls below the window is not shown).
// Characters above 255 (merge fields, symbols) do not go onto the clipboard.
#pragma once

#include "app/core/documentstorage.h"
#include "controls/common/firstmessage.h"
#include "pageobjects/rendercontext.h"
#include "text/editing/txp.h"
#include "view/commands/commandlist.h"

#include <memory>

class CDocumentObject;
class CMergeFieldSource;
class CTextFrameObject;

inline constexpr const char kFrameEditClass[] = "TrbFrameEdit";
// The message shown when the text cannot take another character.
enum : UINT { IDS_TEXT_FULL = 22219 };
enum : UINT { kCaretTimer = 101 };

BOOL RegisterFrameEditClass();

class CFrameEditWnd : public CFirstMessageWnd {
public:
    // The input state and the input event.
    enum : WORD { kStart = 0, kReady = 1, kWaitForUp = 2, kDragging = 120 };
    enum : WORD { kMove = 0, kDown = 1, kUp = 2, kDoubleClick = 3, kKeyDown = 7, kKeyUp = 8, kRepeat = 9, kChar = 10 };
    enum : WORD { kLeftButton = 1, kShift = 4, kControl = 8 };
    struct Event {
        WORD m_kind = 0;
        UINT m_code = 0;
        UINT m_count = 0;
        WORD m_flags = 0;
        POINT m_point{};
        POINT m_previous{};
        BOOL m_moved = FALSE;
    };

    CFrameEditWnd();
    ~CFrameEditWnd() override;

    // Makes the private document and the frame over the window; the field engine resolves the
    // merge fields of the text, and the value (unless -1) goes into the document record's
    // first word. TRUE when the editor is ready.
    BOOL Init(CMergeFieldSource* fields, int16_t value);
    // The text of a text frame into the editor (without its fitted scale).
    BOOL LoadText(CTextFrameObject* object);
    // The editor's text into the object, whose chain is laid out again.
    BOOL StoreText(CTextFrameObject* object);
    // A character typed from outside (the field insertion): one character event.
    void TypeCharacter(UINT character);
    // The clipboard, in plain text (CF_TEXT, paragraph ends as CR LF): the selection copied or
    // cut, the clipboard's text typed in over the selection. FALSE when nothing was done.
    BOOL HasSelection();
    BOOL CopySelection();
    BOOL CutSelection();
    BOOL PasteText();
    static BOOL CanPaste();

    BOOL IsReady() const { return m_ready; }
    CTxp* GetTxp() { return m_txp.get(); }
    CTextFrameObject* GetFrame() const { return m_frame; }
    CDocumentDatabase* GetDatabase() const { return m_storage.GetDatabase(); }
    CCommandList& GetCommands() { return m_commands; }
    WORD GetState() const { return m_state; }

    // The render context's display callback: the caret or selection changed.
    void OnDisplayChanged();

    // The kinds of edits, for the undo list: keystrokes of one kind at one place make one step.
    enum EditKind : WORD { kTypingEdit, kDeleteEdit, kBackspaceEdit, kCutEdit, kPasteEdit };
    // Called before an edit of the kind: joins the step it continues, or records a new one.
    void BeforeEdit(EditKind kind);
    // Called after it: the step knows where the next keystroke continues it.
    void AfterEdit();
    // The text as a step left it: the whole text copied back, the selection set, drawn again.
    BOOL RestoreText(LONG copy, LONG start, LONG end);

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSize(UINT type, int cx, int cy);
    void OnSetFocus(CWnd* old);
    void OnKillFocus(CWnd* next);
    void OnTimer(UINT id);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    LRESULT OnGetDlgCode(WPARAM wParam, LPARAM lParam);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKeyUp(UINT key, UINT repeat, UINT flags);
    void OnChar(UINT character, UINT repeat, UINT flags);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);

    DECLARE_MESSAGE_MAP()

private:
    void Layout();
    void Run(const Event& event);
    void Ready(const Event& event);
    void Drag(const Event& event);
    void EditKey(const Event& event);
    void Type(const Event& event);
    // After a change: the frame placed again, the window drawn again.
    void Changed();
    WORD KeyFlags() const;
    void DocPoint(POINT device, LONG out[2]) const;
    // The caret and the selection inverted over the drawn frame.
    void DrawDisplay(CDC* dc);
    static LONG OnRefresh(LPARAM argument, const RECT* area, int16_t code, CDocumentObject* object, LPARAM value);

    BOOL m_ready = FALSE;
    CDocumentStorage m_storage;
    CTextFrameObject* m_frame = nullptr;
    CRenderContext m_rc;
    RECT m_viewRect{};
    RECT m_clientRect{};
    std::unique_ptr<CTxp> m_txp;
    CCommandList m_commands;
    WORD m_state = kStart;
    Event m_event;
    BOOL m_caretShown = FALSE;
    BOOL m_hasFocus = FALSE;
    CMergeFieldSource* m_fields = nullptr;
};
