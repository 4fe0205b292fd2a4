// The program's step-by-step dialogs (the double-sided printing set-up, the address book's
// name import) run on this wizard sheet: a modal window of its own that shows one page at a
// time above a row of Back, Next (Finish on the last step) and Cancel, parted from the page
// by an etched line. It has its own modal loop, its own keyboard interface over its two
// levels of controls (its buttons and the page's controls: Tab across both, Ctrl+Tab and
// Ctrl+Shift+Tab for Next and Back, mnemonics, Enter and Escape) and its own layout, from the
// first page's size. Pages are modeless child dialogs made from their templates when they are
// first shown. A page may refuse to be left (its OnWizardNext or OnWizardBack answer non-zero)
// and may refuse to finish (OnWizardFinish answers 0); a button its flags disable does
// nothing, whether clicked or reached from the keyboard.
//
// The preview variant gives pages of its own page kind a picture, drawn in a sunken control
// that takes the place of the page template's item 516.
#pragma once

#include "platform/winframework/afxdlg.h"

#include <vector>

class COrvWizardPropertyPage;

class COrvWizardPropertySheet : public CWnd {
    DECLARE_DYNAMIC(COrvWizardPropertySheet)
public:
    static constexpr UINT ID_BACK = 12323, ID_NEXT = 12324;
    // DoModal's answers.
    static constexpr int kFinished = 12325, kCancelled = IDCANCEL, kNoWindow = 3;
    // The button flags.
    static constexpr WORD WIZB_BACK = 0x1, WIZB_NEXT = 0x2, WIZB_FINISH = 0x4, WIZB_DISABLEDFINISH = 0x8;
    // The buttons' texts.
    static constexpr UINT IDS_BACK = 97, IDS_NEXT = 98, IDS_FINISH = 99, IDS_CANCEL = 107;

    COrvWizardPropertySheet(UINT captionId, CWnd* parent = nullptr, int startPage = 0);
    COrvWizardPropertySheet(LPCSTR caption, CWnd* parent = nullptr, int startPage = 0);
    ~COrvWizardPropertySheet() override;

    // The page joins the wizard, in order; the sheet becomes its parent (the page stays the
    // caller's).
    void AddPage(COrvWizardPropertyPage* page);
    // Kept for the calling order of wizards; does nothing.
    void SetWizardMode() {}
    // Which buttons are enabled and whether the second one reads Finish; the layout follows.
    void SetWizardButtons(WORD flags);
    // kFinished, kCancelled (also closed, or ended by a quit message, which is posted again),
    // or kNoWindow when the sheet cannot be made.
    virtual int DoModal();
    void EndWizard(int result);
    // Makes the page current (its window made when first shown); FALSE when it refuses.
    BOOL SetActivePage(int index);
    BOOL DestroyWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void RecalcLayout();

    int GetActiveIndex() const { return m_current; }
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    COrvWizardPropertyPage* GetPage(int index) const;
    COrvWizardPropertyPage* GetActivePage() const { return GetPage(m_current); }
    WORD GetWizardButtons() const { return m_buttons; }
    HWND GetFocusedPushButton() const { return m_focusedPushButton; }
    // The sheet takes a keyboard message that reached a page (the page's own handling first).
    BOOL PreTranslateFromPage(MSG* msg);
    // The default button moves with the focus from window a to b: a push button with the focus
    // is the default, Next / Finish otherwise.
    void UpdateDefaultButton(HWND from, HWND to);
    // The focus to the window, its text all selected when it has text to select.
    static void FocusWithSelection(HWND window);

protected:
    int OnCreate(CREATESTRUCT* cs);
    void OnPaint();
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    void OnClose() { OnCancelButton(); }
    void OnSetFocus(CWnd* old);
    void OnCancelButton();
    void OnBack();
    void OnNextOrFinish();
    LRESULT OnGetFont(WPARAM, LPARAM) { return m_font.value; }
    LRESULT OnGetDefId(WPARAM, LPARAM);
    LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

    // The pieces of the keyboard interface.
    BOOL HandleMnemonic(MSG* msg);
    BOOL HandleTab(MSG* msg);
    HWND FindMnemonicControl(HWND from, char c);
    HWND SearchDialog(HWND dialog, HWND from, char c);
    void ActivateMnemonic(HWND control, char c);
    BOOL IsInside(HWND window) const { return window && (window == m_hWnd || ::IsChild(m_hWnd, window)); }
    BOOL IsInsidePage(HWND window) const;
    // The wizard's own loop: messages are offered to the windows' objects from the message's
    // window up to the sheet.
    BOOL WalkPreTranslate(MSG* msg);
    void Init(CWnd* parent, int startPage);

    HFONT m_font;
    int m_buttonWidth = 0, m_buttonHeight = 0;
    int m_marginX = 0, m_marginY = 0;
    int m_gap = 0;
    int m_current;
    int m_modalResult = 0;
    std::vector<COrvWizardPropertyPage*> m_pages;
    HWND m_focusedPushButton;
    HWND m_savedFocus;
    HWND m_lastSeenFocus;
    CWnd* m_pParent = nullptr;
    CString m_caption;
    BOOL m_ownerDisabled = FALSE;
    BOOL m_kickPending = FALSE;
    HWND m_owner;
    WORD m_buttons = WIZB_BACK | WIZB_NEXT;

    DECLARE_MESSAGE_MAP()
};

class COrvWizardPropertyPage : public CDialog {
    DECLARE_DYNAMIC(COrvWizardPropertyPage)
public:
    COrvWizardPropertyPage(UINT templateId, UINT captionId = 0);
    COrvWizardPropertyPage(LPCSTR templateName, UINT captionId = 0);
    ~COrvWizardPropertyPage() override;

    // Before the page shows: its window is made on the first call; FALSE when it cannot be.
    virtual BOOL OnSetActive();
    // Takes the page's data (UpdateData); derived pages may call it from OnWizardNext.
    virtual BOOL OnKillActive();
    // 0 lets Back (Next) go on; anything else keeps the page.
    virtual LRESULT OnWizardBack() { return 0; }
    virtual LRESULT OnWizardNext() { return 0; }
    // Non-zero lets Finish end the wizard.
    virtual BOOL OnWizardFinish() { return TRUE; }
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override {}
    // Cancel reaches the page this way first; derived pages react to it here.
    void OnCancel() override {}

    COrvWizardPropertySheet* GetSheet() const { return m_pSheet; }
    // The tab text: the caption string, else the template's caption.
    const CString& GetCaption() const;

protected:
    friend class COrvWizardPropertySheet;
    // A page is a captionless child of the sheet and one of the sheet's tab stops.
    bool LoadTemplate(orv::res::DialogTemplate& t) const override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
    void OnClose();

    COrvWizardPropertySheet* m_pSheet = nullptr;
    UINT m_captionId;
    mutable CString m_caption;
    mutable BOOL m_captionKnown = FALSE;

    DECLARE_MESSAGE_MAP()
};

// The sunken picture of a preview page.
class CWizardPreview : public CWnd {
public:
    // Takes the place of the page's item (same place, style and id); nothing without one.
    void ReplaceDlgItem(CWnd* page, UINT id);
    virtual void DrawPreview(CDC* dc);

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }

    DECLARE_MESSAGE_MAP()
};

class COrvPreviewWizardSheet : public COrvWizardPropertySheet {
public:
    using COrvWizardPropertySheet::COrvWizardPropertySheet;
    ~COrvPreviewWizardSheet() override;
    // The picture the preview pages show; none in the base.
    virtual CBitmap* GetPreviewBitmap() { return nullptr; }
    // Once the sheet's window is made (derived sheets set their title here).
    virtual void OnInitSheet() {}

protected:
    int OnCreate(CREATESTRUCT* cs);

    DECLARE_MESSAGE_MAP()
};

class COrvPreviewWizardPage : public COrvWizardPropertyPage {
public:
    static constexpr UINT IDC_PREVIEW = 516;
    using COrvWizardPropertyPage::COrvWizardPropertyPage;
    ~COrvPreviewWizardPage() override;
    BOOL OnInitDialog() override;

    CWizardPreview m_preview;

protected:
    BOOL OnEraseBkgnd(CDC* dc);

    DECLARE_MESSAGE_MAP()
};
