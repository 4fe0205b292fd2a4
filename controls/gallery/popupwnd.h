// The gallery popups: small borderless windows that a palette opens beside its button, a grid of
// cells from which the user picks a value with the mouse or the arrow keys, with optional full-width
// rows for "none" above the grid and "more" below it. A chosen cell is told to the owner as a
// WM_COMMAND with the popup's command id, and the popup destroys itself; losing the focus,
// Escape or a click outside the cells close it without a command.
//
// Cells: 0 to columns x rows - 1 in row-major order, kNoneCell, kMoreCell, kNoCell.
#pragma once

#include "platform/winframework/afxwin.h"

enum : int16_t { kNoCell = -1, kNoneCell = 1000, kMoreCell = 1001 };
// Resource strings of the none and more rows.
enum : UINT { IDS_GALLERY_NONE = 132, IDS_GALLERY_MORE = 133 };

class CPopupWnd : public CWnd {
public:
    // Destroys the window, releasing the mouse when this window holds it.
    virtual void Close();
    virtual CFont* GetPopupFont();

protected:
    void OnKillFocus(CWnd* next);
    BOOL OnEraseBkgnd(CDC* dc);

    BOOL m_closing = FALSE;

    DECLARE_MESSAGE_MAP()
};

class CGalleryPopup : public CPopupWnd {
public:
    // Lays the popup out for its kind and makes the window at (0, 0), owned by the parent; the
    // caller places and shows it.
    using CPopupWnd::Create;
    virtual BOOL Create(CWnd* parent, UINT commandId);
    // Grid and cell sizes and the two flags.
    virtual void Setup(CWnd* parent) = 0;
    virtual void DrawBackground(CDC* dc) = 0;
    virtual void DrawCell(CDC* dc, int cell, const RECT& rect, BOOL selected) = 0;
    // Takes the value of the current cell and ends the popup; without a current cell it only
    // closes.
    virtual void Choose();
    virtual void More() {}
    virtual int GetNoneRowHeight(int textHeight) { return textHeight; }
    virtual int GetMoreRowHeight(int textHeight) { return textHeight; }

    int GetCurrent() const { return m_current; }
    void SetCurrent(int cell);
    UINT GetCommandId() const { return m_commandId; }
    // The window the command goes to; 0: the parent.
    HWND m_owner{};
    // The cell's rectangle in client coordinates; empty for kNoCell.
    RECT CellRect(int cell) const;
    // The cell under a client point.
    int CellAt(POINT point) const;
    const RECT& GetGridRect() const { return m_gridRect; }

protected:
    // The popup font's metrics.
    static TEXTMETRIC PopupMetrics(CFont* font);
    // Sends the command to the owner, then closes.
    void Notify();
    void NotifyOwner();
    HWND Owner() const;
    // The text of a row's string, centred in the rectangle in the popup font.
    void DrawRowText(CDC* dc, UINT stringId, const RECT& rect);
    // The 1-pixel frame of every cell: the highlight when selected, else the colour given.
    static void DrawSelectionFrame(CDC* dc, const RECT& rect, BOOL selected, int unselectedColour);
    // A field sunk into the face: shadow and highlight outside, text colour and face inside,
    // filled with the window colour when asked; a raised button face.
    static void DrawSunkenBox(CDC* dc, const RECT& rect, BOOL inner, BOOL fill);
    static void DrawButtonBox(CDC* dc, const RECT& rect);

    void OnPaint();
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void MoveBy(UINT key);

    int16_t m_columns = 1, m_rows = 1;
    int16_t m_cellWidth = 10, m_cellHeight = 10;
    BOOL m_hasNoneCell = FALSE, m_hasMoreCell = FALSE;
    RECT m_gridRect{}, m_noneRect{}, m_moreRect{};
    int m_current = kNoCell;
    UINT m_commandId = 0;
    HWND m_parent{};

    DECLARE_MESSAGE_MAP()
};
