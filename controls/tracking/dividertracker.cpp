/*
 * Draws one divider drag as an inverted line, which drawing again at the same place removes.
 * BeginTrack captures the mouse and draws the line, Track erases and redraws it, and EndTrack
 * erases it and leaves the final place in m_pos. The offset and limits given to BeginTrack hold
 * for the whole drag.
 */
#include "controls/tracking/dividertracker.h"

CDividerTracker::CDividerTracker()
    : m_hCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(static_cast<WORD>(kDividerCursorId))))
{}

void CDividerTracker::SetTrackCursor()
{
    if (!m_hCursor)
        return;
    HCURSOR previous = ::SetCursor(m_hCursor);
    // Only the first call saves the old cursor; a later one would save the divider cursor itself.
    if (!m_bCursorSet) {
        m_hOldCursor = previous;
        m_bCursorSet = TRUE;
    }
}

void CDividerTracker::RestoreCursor()
{
    if (!m_bCursorSet)
        return;
    ::SetCursor(m_hOldCursor);
    m_bCursorSet = FALSE;
}

void CDividerTracker::SetPosition(int x)
{
    // The maximum wins when the limits cross.
    m_pos = x + m_offset;
    if (m_pos < m_min)
        m_pos = m_min;
    if (m_pos > m_max)
        m_pos = m_max;
}

void CDividerTracker::InvertLine()
{
    if (!m_pWnd || !m_pWnd->m_hWnd)
        return;
    RECT r;
    m_pWnd->GetClientRect(&r);
    HDC dc = ::GetDC(m_pWnd->m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(LTGRAY_BRUSH));
    ::PatBlt(dc, m_pos - 1, 0, 1, r.bottom, PATINVERT);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_pWnd->m_hWnd, dc);
}

int CDividerTracker::BeginTrack(int x, int offset, int minimum, int maximum)
{
    if (m_bTracking || !m_pWnd)
        return 0;
    m_pWnd->SetCapture();
    m_bTracking = TRUE;
    m_offset = offset;
    m_min = minimum;
    m_max = maximum;
    SetPosition(x);
    InvertLine();
    return 1;
}

void CDividerTracker::Track(int x)
{
    if (!m_bTracking)
        return;
    // Must run before SetPosition changes m_pos, or the old line stays on the screen.
    InvertLine();
    SetPosition(x);
    InvertLine();
}

void CDividerTracker::EndTrack(int x)
{
    if (!m_bTracking)
        return;
    InvertLine();
    SetPosition(x);
    ::ReleaseCapture();
    m_bTracking = FALSE;
}
