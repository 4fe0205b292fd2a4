// The shape galleries: the drawn shapes of the shape gallery in a 6 x 6 grid with a row that
// opens the shape choice dialog, and the warp shapes in a 4 x 8 grid with a row for no warp.
#pragma once

#include "controls/definitions/galleryshapefile.h"
#include "controls/definitions/warpshapefile.h"
#include "controls/gallery/popupwnd.h"

// What the shape gallery's owner window keeps: the drawn shape its shape tool makes next.
class CGalleryShapeOwner {
public:
    virtual ~CGalleryShapeOwner() = default;
    // None when the chosen cell holds no shape.
    virtual void SetCurrentGalleryShape(const CGalleryShape* shape) = 0;
};

class CShapePicker : public CGalleryPopup {
public:
    void Setup(CWnd* parent) override;
    void DrawBackground(CDC* dc) override;
    void DrawCell(CDC* dc, int cell, const RECT& rect, BOOL selected) override;
    void Choose() override;
    // The shape choice dialog over the whole gallery, the chosen shape preselected.
    void More() override;

    int GetChosen() const { return m_chosen; }
    void SetChosen(int index) { m_chosen = index; }

private:
    // The owner window's current gallery shape becomes the chosen one.
    void TellOwner();

    int m_chosen = -1;
    BOOL m_moreChosen = FALSE;
};

class CWarpShapePicker : public CGalleryPopup {
public:
    void Setup(CWnd* parent) override;
    void DrawBackground(CDC* dc) override;
    void DrawCell(CDC* dc, int cell, const RECT& rect, BOOL selected) override;
    // Without a current cell nothing happens: the popup stays open.
    void Choose() override;
    int GetNoneRowHeight(int) override { return m_cellHeight + 4; }

    // The first cell whose shape has the name, letters in either case; else none.
    void SelectByName(const char* name);
    CWarpShape* GetChosenShape() const;
    BOOL IsNone() const { return m_chosen == -1; }
    void SetNone() { m_chosen = -1; }
    int GetChosen() const { return m_chosen; }

private:
    int m_chosen = -1;
};
