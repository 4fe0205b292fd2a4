// Dragging a vertical divider inside a window (the column divider of a list): while the
// button is held an inverted one-pixel line shows the divider's new place, kept between
// limits, with the divider cursor. The owning window feeds the mouse positions from its own
// mouse messages and reads m_pos at the end. A plain object embedded in the owner.
#pragma once

#include "platform/winframework/afxwin.h"

inline constexpr UINT kDividerCursorId = 248;

class CDividerTracker {
public:
    CDividerTracker();
    CDividerTracker(const CDividerTracker&) = delete;
    CDividerTracker& operator=(const CDividerTracker&) = delete;

    void SetTrackCursor();
    void RestoreCursor();
    int BeginTrack(int x, int offset, int minimum, int maximum);
    void Track(int x);
    void EndTrack(int x);
    BOOL IsTracking() const { return m_bTracking; }

    CWnd* m_pWnd = nullptr;
    BOOL m_bCursorSet = FALSE;
    BOOL m_bTracking = FALSE;
    int m_pos = 0;
    int m_offset = 0, m_min = 0, m_max = 0;
    HCURSOR m_hCursor;
    HCURSOR m_hOldCursor;

private:
    void SetPosition(int x);
    void InvertLine();
};
