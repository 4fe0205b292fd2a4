// Threads: one thread only, the message loop's.
// The rulers of a document view: a horizontal one along the top, a vertical one down the left
// and the corner piece where they meet. They count whole inches from the current panel's
// edges at the view's zoom and scroll position, with ticks as fine as the zoom allows, mark
// where the object being drawn lies (or where the pointer is), and hand a right click to the
// view. Their finest tick spacing is the grid that snapping rounds points to. Whether they
// show and whether points snap are the program's settings ([Configuration] ShowRulers and
// SnapToRulers), switched by the view's commands.
#pragma once

#include "view/core/orvview.h"

#include <vector>

namespace rulercmd {
constexpr UINT kShowRulers = 0x8102, kSnapToRulers = 0x8106;
}  // namespace rulercmd

// The three windows' ids, by kind.
enum : UINT { kHorizontalRulerId = 800, kVerticalRulerId = 801, kRulerCornerId = 802 };

// The settings, read once from the program's settings; a switch writes them back.
BOOL RulersShown();
void SetRulersShown(BOOL shown);
BOOL SnapToRulersOn();
void SetSnapToRulers(BOOL on);

// The tick step for an interval when 8 pixels span pixelSpan document units; 0 when the
// interval is too fine for the zoom.
LONG GetRulerTickStep(LONG pixelSpan, LONG interval);
// The label interval and the tick step for the span of 8 pixels.
void ChooseRulerSteps(LONG pixelSpan, LONG* interval, LONG* step);
// v rounded to the nearest multiple of step (halves away from minus infinity); a step of 0
// leaves it alone.
LONG SnapToGrid(LONG v, LONG step);

class CRulerWnd : public CWnd {
public:
    enum Kind : int16_t { kHorizontal = 0, kVertical = 1, kCorner = 2 };
    CRulerWnd(COrvView* view, Kind kind) : m_pView(view), m_nKind(kind) {}

    using CWnd::Create;
    BOOL Create(UINT id);
    // Along the view's edge, then painted again whole.
    void Reposition();
    // The markers follow the dragged object or the pointer, inverting only lines that changed.
    void UpdateMarkers();
    // One line per marker, inverted: drawn twice they leave the window as it was.
    void InvertMarkers(HDC dc, const std::vector<int16_t>& markers) const;

    Kind GetKind() const { return m_nKind; }
    LONG GetGridStep() const { return m_gridStep; }
    const std::vector<int16_t>& GetMarkers() const { return m_markers; }

    // The top ruler's height and the left one's width: the labels' font height and 11.
    static int Thickness();

protected:
    void OnPaint();
    void OnLButtonDown(UINT, CPoint) {}
    void OnRButtonDown(UINT flags, CPoint point);
    LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    // Where the view's client origin lies in the ruler's client coordinates.
    POINT ViewOffset() const;

    COrvView* m_pView;
    Kind m_nKind;
    std::vector<int16_t> m_markers;  // pixel positions along the ruler
    LONG m_gridStep = 0;
};

// The fonts of the labels: across, and turned to run upwards for the left ruler.
HFONT GetRulerFont();
HFONT GetVerticalRulerFont();

// Makes every document view's rulers and adds their commands; the program calls it once at
// start-up.
void RegisterViewRulers();
// The view's ruler of a kind, or none.
CRulerWnd* GetViewRuler(const COrvView* view, CRulerWnd::Kind kind);
