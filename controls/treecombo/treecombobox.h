// The tree combo box: a combo-box-like control whose choices form a tree. It shows the
// selected path joined by a separator (" / " by default) and drops down cascading lists,
// one window per open level, placed like cascading menus (a level with more items than fit
// on the screen gets several columns). Pointing at an item opens its sub-list after
// 300 ms; clicks, Enter, F4 and Alt+arrows commit; Esc, a click outside and losing the
// focus cancel and select the path shown before. The parent hears WM_COMMAND with code 1
// (CBN_SELCHANGE) whenever the shown path changes.
//
// A tree is at most kTreeComboMaxDepth levels deep: items are not added to a level deeper
// than that (the walks over the open levels recurse once a level).
#pragma once

#include "controls/treecombo/sortablelist.h"
#include "platform/user/dialog.h"
#include "platform/winframework/afxwin.h"

#include <memory>
#include <vector>

inline constexpr const char kTreeComboBoxClass[] = "QuellmoorTreeComboBox";
inline constexpr const char kTreeComboListClass[] = "QuellmoorTreeComboList";
inline constexpr UINT kTreeComboOpenTimer = 1000, kTreeComboCloseTimer = 1001;
inline constexpr UINT kTreeComboDelay = 300;
inline constexpr int kTreeComboMaxDepth = 32;
inline constexpr DWORD kTreeComboSortStyle = 0x0100;  // CBS_SORT

class CTreeComboLevel;
class CTreeComboList;
class CTreeComboBox;

class CTreeComboItem {
public:
    CTreeComboItem(const char* text, DWORD data1, DWORD data2, CTreeComboLevel* owner);
    ~CTreeComboItem();
    CTreeComboItem(const CTreeComboItem&) = delete;
    CTreeComboItem& operator=(const CTreeComboItem&) = delete;

    // The level of its children, made on first use.
    CTreeComboLevel* SubLevel();
    // Whether it has children.
    bool HasItems() const;

    CString m_text;
    DWORD m_data1, m_data2;
    CTreeComboLevel* m_pOwner;
    std::unique_ptr<CTreeComboLevel> m_pSubLevel;
};

class CTreeComboLevel : public CSortableList {
public:
    // A level of the item `owner` (none for the root), `depth` 0 for the root.
    CTreeComboLevel(CTreeComboLevel* parent, CTreeComboItem* owner, int depth);
    ~CTreeComboLevel() override;
    CTreeComboLevel(const CTreeComboLevel&) = delete;
    CTreeComboLevel& operator=(const CTreeComboLevel&) = delete;

    int32_t Count() const override { return static_cast<int32_t>(m_items.size()); }
    int CompareKey(const char* key, int32_t index) const override;
    int Compare(int32_t a, int32_t b) const override;
    void Swap(int32_t a, int32_t b) override;

    CTreeComboItem* At(int32_t index) const
    {
        return index >= 0 && index < Count() ? m_items[static_cast<size_t>(index)].get() : nullptr;
    }
    CTreeComboItem* Selected() const { return At(m_nSel); }
    // The selected item's sub-level when it has items.
    CTreeComboLevel* SelectedSubLevel() const;
    void DeleteAll();

    std::vector<std::unique_ptr<CTreeComboItem>> m_items;
    CTreeComboLevel* m_pParent;
    CTreeComboItem* m_pOwnerItem;
    int m_depth;
    CTreeComboList* m_pListWnd = nullptr;
    int32_t m_nSel = -1;
    int32_t m_nTop = 0;
    RECT m_rect{};
    int m_nRows = 1, m_nCols = 1;
    std::vector<int> m_colWidths;
    bool m_bNeedSort = false;
};

// The window of one open level.
class CTreeComboList : public CWnd {
    DECLARE_DYNAMIC(CTreeComboList)
public:
    CTreeComboList(CTreeComboBox* combo, CTreeComboLevel* level);
    ~CTreeComboList() override;
    BOOL CreateList(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    CTreeComboBox* m_pCombo;
    CTreeComboLevel* m_pLevel;

protected:
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnPaint();
    DECLARE_MESSAGE_MAP()
};

class CTreeComboBox : public CWnd {
    DECLARE_DYNAMIC(CTreeComboBox)
public:
    CTreeComboBox();
    ~CTreeComboBox() override;

    virtual BOOL ReplaceDlgItem(DWORD style, CWnd* dialog, UINT id);
    using CWnd::Create;
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    BOOL SetButtonBitmap(UINT id);
    BOOL SetArrowBitmap(UINT id);
    BOOL SetSelectedArrowBitmap(UINT id);

    int AddItem(const char* text, DWORD data1, DWORD data2, CTreeComboLevel* level = nullptr);
    int InsertItem(int index, const char* text, DWORD data1, DWORD data2, CTreeComboLevel* level = nullptr);
    void ResetContent(CTreeComboLevel* level = nullptr);
    int GetCount(CTreeComboLevel* level = nullptr) const;
    int GetCurSel(CTreeComboLevel* level = nullptr) const;
    DWORD GetItemData(int index, CTreeComboLevel* level = nullptr) const;
    int GetItemText(int index, CString& text, CTreeComboLevel* level = nullptr) const;
    CTreeComboLevel* GetSubList(int index, CTreeComboLevel* level = nullptr);
    int SetCurSel(int index, CTreeComboLevel* level = nullptr, BOOL update = TRUE);
    int SelectPath(const char* path);
    int GetSelectedPath(CString& path) const;
    void SetSeparatorChar(char c);
    char GetSeparatorChar() const { return m_sepChar; }
    int FindString(int start, const char* text, CTreeComboLevel* level = nullptr) const;
    int FindStringExact(int start, const char* text, CTreeComboLevel* level = nullptr) const;

    void ShowDropDown(BOOL show);
    void CloseUp();
    BOOL GetDroppedState() const { return m_bDropped; }
    const CString& ShownText() const { return m_text; }
    CTreeComboLevel* Root() { return &m_root; }
    int ItemHeight() const { return m_itemHeight; }

    // Public colours, in this order, and the palette (none by default).
    enum { kTextArea, kSubList, kText, kHighlight, kHighlightText, kShadow, kLight, kWhite, kBlack, kFace, kFrame,
           kColorCount };
    COLORREF m_colors[kColorCount];
    CPalette* m_pPalette = nullptr;

    // Drawing of one list (its window calls it).
    void DrawList(CTreeComboList* list, CDC* dc, const RECT& update);

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    LRESULT OnSetFont(WPARAM font, LPARAM redraw);
    LRESULT OnGetFont(WPARAM, LPARAM);
    LRESULT OnGetText(WPARAM size, LPARAM buffer);
    LRESULT OnGetTextLength(WPARAM, LPARAM);
    LRESULT OnSetText(WPARAM, LPARAM) { return -1; }
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnTimer(UINT id);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnChar(UINT ch, UINT repeat, UINT flags);
    void OnSysKeyDown(UINT key, UINT repeat, UINT flags);
    LRESULT OnGetDlgCode(WPARAM, LPARAM);
    void OnSetFocus(CWnd* old);
    void OnKillFocus(CWnd* next);
    void OnCancelMode();
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    friend class CTreeComboList;
    struct Bitmap {
        CBitmap bitmap;
        SIZE size{};
        bool valid = false;
    };
    BOOL LoadBitmapInto(Bitmap& b, UINT id);
    CTreeComboLevel* LevelOf(CTreeComboLevel* level) { return level ? level : &m_root; }
    const CTreeComboLevel* LevelOf(CTreeComboLevel* level) const { return level ? level : &m_root; }

    // Selection (keyboard: at once; mouse: through the timers).
    void SelectInLevel(CTreeComboLevel* level, int32_t index, bool atOnce);
    void SelectParentChain(CTreeComboLevel* level);
    void RebuildText(BOOL notify);
    void Commit();
    void Notify();
    CTreeComboLevel* DeepestSelectedLevel();
    bool IsOnPath(const CTreeComboLevel* level) const;

    // The drop-down lists.
    void LayoutChain(CTreeComboLevel* level);
    void LayoutLevel(CDC* dc, CTreeComboLevel* level, const RECT& anchor);
    void OpenLevel(CTreeComboLevel* level);
    void OpenChain(CTreeComboLevel* level);
    void CloseLevel(CTreeComboLevel* level);
    void CloseStaleLists();
    void DestroyList(CTreeComboList* list);
    RECT ItemRect(const CTreeComboLevel* level, int32_t index) const;
    int32_t ItemAtPoint(const CTreeComboLevel* level, POINT screen) const;
    CTreeComboList* ListAtPoint(POINT screen) const;
    void StartTimer(UINT id);
    void StopTimer(UINT id);
    void RepaintItem(CTreeComboLevel* level, int32_t index);

    // Drawing of the control.
    void DrawButton(CDC* dc);
    void SetButtonPressed(bool pressed);
    void ComputeAreas();

    CTreeComboLevel m_root;
    CString m_text;
    char m_sepChar = '/';
    CString m_sepText = " / ";
    BOOL m_bSorted = FALSE;
    CTreeComboLevel* m_pSavedLevel;
    int32_t m_nSavedSel = -1;
    BOOL m_bDropped = FALSE;

    CFont m_font;
    bool m_bFontSet = false;
    int m_itemHeight = 0;
    Bitmap m_button, m_arrow, m_selectedArrow;

    RECT m_client{}, m_textArea{}, m_buttonRect{}, m_textRect{};

    std::vector<CTreeComboList*> m_lists;  // every open list window, owned
    CTreeComboList* m_pHoverList = nullptr;
    CTreeComboLevel* m_pPendingLevel = nullptr;
    bool m_openTimer = false, m_closeTimer = false;
    bool m_bButtonPressed = false, m_bButtonTracking = false;
    POINT m_lastPoint{};
    bool m_bLastPointValid = false;
};

BOOL RegisterTreeComboClasses();
void UnregisterTreeComboClasses();
