/*
 * Lets the user pick a drawn shape or a warp shape from grids whose cell numbers are indexes into
 * the shared shape lists. In both pickers m_current is the cell under selection and m_chosen the
 * index that Choose settles on, which the getters report after the command. The drawn-shape picker
 * also pushes its choice straight to the owner window through TellOwner, and its more row leads to
 * a dialog for the whole list.
 */
#include "controls/gallery/shapepickers.h"

#include "controls/definitions/shapedrawing.h"
#include "controls/definitions/shapelists.h"
#include "controls/pickers/shapelistboxes.h"

#include <strings.h>

// ---- the drawn shapes ----

void CShapePicker::Setup(CWnd*)
{
    m_columns = m_rows = 6;
    m_cellWidth = m_cellHeight = 30;
    m_hasNoneCell = FALSE;
    m_hasMoreCell = TRUE;
    m_moreChosen = FALSE;
    // The file is loaded before TellOwner reads the list. With nothing chosen yet, index 0 is
    // taken, so the owner starts with the first shape and not with none.
    LoadShapeFile();
    if (m_chosen == -1)
        m_chosen = 0;
    TellOwner();
}

// An index outside the list gives the owner a null shape. An owner window that is not a
// CGalleryShapeOwner fails the dynamic_cast and is told nothing.
void CShapePicker::TellOwner()
{
    const CGalleryShapeList& shapes = GetGalleryShapeList();
    const CGalleryShape* shape = m_chosen >= 0 && m_chosen < shapes.GetSize() ? shapes.GetShape(m_chosen) : nullptr;
    if (auto* owner = dynamic_cast<CGalleryShapeOwner*>(CWnd::FromHandlePermanent(Owner())))
        owner->SetCurrentGalleryShape(shape);
}

void CShapePicker::DrawBackground(CDC* dc) { DrawSunkenBox(dc, m_gridRect, TRUE, TRUE); }

// The more row is drawn as a raised button, with a selection frame that reaches one pixel further
// left and up. A grid cell beyond the end of the list is only cleared and framed.
void CShapePicker::DrawCell(CDC* dc, int cell, const RECT& cellRect, BOOL selected)
{
    RECT r = cellRect;
    InflateRect(&r, -1, -1);
    if (cell == kMoreCell) {
        RECT frame = r;
        frame.left -= 1, frame.top -= 1;
        DrawButtonBox(dc, r);
        InflateRect(&r, -2, -2);
        DrawRowText(dc, IDS_GALLERY_MORE, r);
        DrawSelectionFrame(dc, frame, selected, COLOR_BTNFACE);
        return;
    }
    RECT frame = r;
    InflateRect(&frame, -2, -2);
    // A cell's old selection frame goes with the cell's drawing.
    CBrush window(::GetSysColor(COLOR_WINDOW));
    dc->FillRect(&frame, &window);
    const CGalleryShapeList& shapes = GetGalleryShapeList();
    if (cell >= 0 && cell < shapes.GetSize() && shapes.GetShape(cell)) {
        RECT box = r;
        InflateRect(&box, -3, -3);
        DrawGalleryShape(dc->GetSafeHdc(), *shapes.GetShape(cell), box);
    }
    DrawSelectionFrame(dc, frame, selected, COLOR_WINDOW);
}

// A grid cell is told to the owner before the command goes out, so the owner already holds the
// shape when it handles the command. For the more row, More has done the telling, and m_moreChosen
// says whether the dialog was confirmed.
void CShapePicker::Choose()
{
    if (m_current == kNoCell) {
        Close();
        return;
    }
    if (m_current == kMoreCell) {
        More();
        if (!m_moreChosen) {
            Close();
            return;
        }
    } else {
        m_chosen = m_current;
        TellOwner();
    }
    Notify();
}

// The popup closes before the modal dialog opens, and Choose then closes it again, directly or
// through Notify. A cancelled dialog leaves m_chosen alone. The dialog's index may exceed 35, the
// last cell of the grid.
void CShapePicker::More()
{
    m_moreChosen = FALSE;
    Close();
    CShapeChoiceDialog dialog(GetGalleryShapeList());
    dialog.m_index = m_chosen;
    if (dialog.DoModal() != IDOK)
        return;
    m_chosen = dialog.m_index;
    m_moreChosen = TRUE;
    TellOwner();
}

// ---- the warp shapes ----

void CWarpShapePicker::Setup(CWnd*)
{
    const TEXTMETRIC tm = PopupMetrics(GetPopupFont());
    m_columns = 4;
    m_rows = 8;
    // The cell follows the popup font: with an average width of 7 and a height of 16 it is 62 x
    // 32, which makes the none row 36 high through GetNoneRowHeight.
    m_cellWidth = static_cast<int16_t>(8 * tm.tmAveCharWidth + 6);
    m_cellHeight = static_cast<int16_t>(2 * tm.tmHeight);
    m_hasNoneCell = TRUE;
    m_hasMoreCell = FALSE;
    LoadWarpShapeFile();
}

// The search stops at the 32 cells of the grid, as a shape further down the list has no cell to
// mark. A null name leaves no cell current. m_chosen is not changed.
void CWarpShapePicker::SelectByName(const char* name)
{
    m_current = kNoCell;
    const CWarpShapeList& shapes = GetWarpShapeList();
    for (int i = 0; name && i < shapes.GetSize() && i < m_columns * m_rows; ++i)
        if (shapes.GetShape(i) && strcasecmp(shapes.GetShape(i)->m_name.c_str(), name) == 0) {
            m_current = i;
            return;
        }
}

// Null stands for no warp as well as for an index outside the list.
CWarpShape* CWarpShapePicker::GetChosenShape() const
{
    const CWarpShapeList& shapes = GetWarpShapeList();
    return m_chosen >= 0 && m_chosen < shapes.GetSize() ? shapes.GetShape(m_chosen) : nullptr;
}

void CWarpShapePicker::DrawBackground(CDC* dc) { DrawSunkenBox(dc, m_gridRect, TRUE, TRUE); }

void CWarpShapePicker::DrawCell(CDC* dc, int cell, const RECT& cellRect, BOOL selected)
{
    RECT r = cellRect;
    InflateRect(&r, -1, -1);
    if (cell == kNoneCell) {
        RECT frame = r;
        frame.left -= 1, frame.top -= 1;
        DrawSunkenBox(dc, r, TRUE, TRUE);
        InflateRect(&r, -2, -2);
        DrawRowText(dc, IDS_GALLERY_NONE, r);
        DrawSelectionFrame(dc, frame, selected, COLOR_BTNFACE);
        return;
    }
    RECT frame = r;
    InflateRect(&frame, -2, -2);
    CBrush window(::GetSysColor(COLOR_WINDOW));
    dc->FillRect(&frame, &window);
    const CWarpShapeList& shapes = GetWarpShapeList();
    if (cell >= 0 && cell < shapes.GetSize() && shapes.GetShape(cell)) {
        RECT box = r;
        InflateRect(&box, -3, -3);
        box.right -= 1, box.bottom -= 1;
        DrawWarpShape(dc->GetSafeHdc(), *shapes.GetShape(cell), box);
    }
    DrawSelectionFrame(dc, frame, selected, COLOR_WINDOW);
}

void CWarpShapePicker::Choose()
{
    if (m_current == kNoCell)
        return;
    // The none row is stored as -1, the value IsNone tests for and GetChosenShape turns into null.
    m_chosen = m_current == kNoneCell ? -1 : m_current;
    Notify();
}
