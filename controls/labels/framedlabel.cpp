/*
 * Shows centred, word-wrapped text on the button face, with an edge style each for top and bottom.
 * ReplaceDlgItem puts the label in a dialog item's place, and OnCreate reads the edge letters out
 * of the window text. From then on the label answers the text and font messages from its own
 * members, and a change of text, font or enabled state invalidates it. Painting is composed in a
 * memory picture and copied to the window in one go.
 */
#include "controls/labels/framedlabel.h"

#include "controls/common/dialogitem.h"
#include "controls/common/drawing.h"
#include "winkit/windowutil.h"

#include <algorithm>
#include <cstring>

BEGIN_MESSAGE_MAP(CFramedLabel, CWnd)
ON_WM_CREATE()
ON_MESSAGE(WM_SETTEXT, OnSetText)
ON_MESSAGE(WM_GETTEXT, OnGetText)
ON_MESSAGE(WM_GETTEXTLENGTH, OnGetTextLength)
ON_MESSAGE(WM_SETFONT, OnSetFont)
ON_MESSAGE(WM_GETFONT, OnGetFont)
ON_WM_PAINT()
ON_WM_ENABLE()
END_MESSAGE_MAP()

CFramedLabel::~CFramedLabel()
{
    // The label deletes this font because it is its own copy, made by OnSetFont from the
    // description of the font it was given.
    if (m_hFont)
        ::DeleteObject(m_hFont);
}

// Only these capitals are recognised; a small letter or any other character means no edge.
int CFramedLabel::EdgeOfLetter(char letter)
{
    switch (letter) {
    case 'F': return kFrame;
    case 'S': return kSunken;
    case 'R': return kRaised;
    case 'B': return kRaisedLine;
    case 'D': return kEtchedLine;
    default: return kNone;
    }
}

// The text travels as the window name, so OnCreate finds the edge letters in it whether it comes
// from the caption or, when that is null, from the old item. If Create fails, the old item has not
// been touched.
BOOL CFramedLabel::ReplaceDlgItem(UINT id, CWnd* dialog, LPCSTR caption)
{
    DialogItemPlace place;
    if (!FindDialogItemPlace(dialog, id, &place))
        return FALSE;
    CString text;
    if (caption)
        text = caption;
    else
        CWnd::FromHandle(place.item)->GetWindowText(text);
    if (!CWnd::Create(nullptr, text, place.style, place.rect, dialog, id))
        return FALSE;
    // The old item's font is read before TakeDialogItemPlace gets hold of the item.
    SendMessage(WM_SETFONT, ::SendMessage(place.item, WM_GETFONT, 0, 0), TRUE);
    TakeDialogItemPlace(this, place.item);
    return TRUE;
}

int CFramedLabel::OnCreate(CREATESTRUCT* cs)
{
    if (Default() == -1)
        return -1;
    m_text = cs->lpszName ? cs->lpszName : "";
    m_options.SplitText(m_text);
    CString edges;
    m_options.GetString(0, edges, nullptr, TRUE);
    // The first letter is the top edge and the second the bottom one. "BD" gives a raised line
    // above and an etched line below; "F" alone gives a frame and no bottom edge.
    m_topEdge = edges.GetLength() > 0 ? EdgeOfLetter(edges[0]) : kNone;
    m_bottomEdge = edges.GetLength() > 1 ? EdgeOfLetter(edges[1]) : kNone;
    return 0;
}

// An equal text returns early and saves a repaint. The edges stay as OnCreate set them, because no
// options are split off here.
LRESULT CFramedLabel::OnSetText(WPARAM, LPARAM text)
{
    const char* given = reinterpret_cast<const char*>(text);
    const CString next = given ? given : "";
    if (next == m_text)
        return TRUE;
    TRY
    {
        m_text = next;
    }
    CATCH_ALL(e)
    {
        return FALSE;
    }
    END_CATCH_ALL
    Invalidate(TRUE);
    return TRUE;
}

LRESULT CFramedLabel::OnGetText(WPARAM size, LPARAM buffer)
{
    const int limit = static_cast<int16_t>(size);
    char* out = reinterpret_cast<char*>(buffer);
    if (limit <= 0 || !out)
        return 0;
    // The size includes the terminating null: with a size of 5 and a text of 7 characters, 4 are
    // copied, the null follows, and 4 is returned.
    const int n = std::min(limit - 1, m_text.GetLength());
    std::memcpy(out, static_cast<LPCSTR>(m_text), static_cast<size_t>(n));
    out[n] = '\0';
    return n;
}

LRESULT CFramedLabel::OnGetTextLength(WPARAM, LPARAM) { return m_text.GetLength(); }

LRESULT CFramedLabel::OnSetFont(WPARAM font, LPARAM redraw)
{
    HFONT made;
    LOGFONT lf;
    HFONT given(static_cast<uint16_t>(font));
    if (given && ::GetObject(given, sizeof lf, &lf))
        made = ::CreateFontIndirect(&lf);
    if (m_hFont)
        ::DeleteObject(m_hFont);
    m_hFont = made;
    if (redraw)
        Invalidate(TRUE);
    return 0;
}

LRESULT CFramedLabel::OnGetFont(WPARAM, LPARAM) { return static_cast<LRESULT>(m_hFont.value); }

void CFramedLabel::OnEnable(BOOL enable)
{
    // Windows changes the enabled state before it sends WM_ENABLE, so the two normally agree. A
    // message that contradicts the real state is ignored, as Draw goes by IsWindowEnabled.
    if ((enable != 0) != (IsWindowEnabled() != 0))
        return;
    Default();
    Invalidate(TRUE);
}

void CFramedLabel::OnPaint()
{
    PAINTSTRUCT ps;
    CDC* dc = CDC::FromHandle(::BeginPaint(m_hWnd, &ps));
    Draw(dc);
    ::EndPaint(m_hWnd, &ps);
}

// Shrinks the rectangle by what it draws, so the next edge falls inside this one. Frame, sunken
// and raised go round all four sides whichever edge asks; with "SR" a raised ring lies within a
// sunken one. Only the two line styles use the top flag.
void CFramedLabel::DrawEdge(CDC* dc, int edge, RECT& e, bool top)
{
    const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT), shadow = ::GetSysColor(COLOR_BTNSHADOW);
    switch (edge) {
    case kFrame:
        FrameSolidRect(dc, &e, ::GetSysColor(COLOR_BTNTEXT), 1);
        InflateRect(&e, -1, -1);
        break;
    case kSunken:
    case kRaised: {
        // Light is taken to come from the upper left: a light top and left look raised, a dark top
        // and left look sunken.
        const COLORREF tl = edge == kSunken ? shadow : light, br = edge == kSunken ? light : shadow;
        DrawLine(dc, tl, e.left, e.top, e.right - 1, e.top);
        DrawLine(dc, tl, e.left, e.top + 1, e.left, e.bottom - 1);
        DrawLine(dc, br, e.left, e.bottom - 1, e.right, e.bottom - 1);
        DrawLine(dc, br, e.right - 1, e.top, e.right - 1, e.bottom - 1);
        InflateRect(&e, -1, -1);
        break;
    }
    case kRaisedLine:
    case kEtchedLine: {
        const COLORREF upper = edge == kRaisedLine ? light : shadow, lower = edge == kRaisedLine ? shadow : light;
        // The line is two pixels high, so at the bottom it starts two rows up: with a bottom of 40
        // it fills rows 38 and 39.
        const int y = top ? e.top : e.bottom - 2;
        DrawLine(dc, upper, e.left, y, e.right, y);
        DrawLine(dc, lower, e.left, y + 1, e.right, y + 1);
        if (top)
            e.top += 2;
        else
            e.bottom -= 2;
        break;
    }
    default:
        break;
    }
}

void CFramedLabel::Draw(CDC* target)
{
    RECT r;
    GetClientRect(&r);
    if (IsRectEmpty(&r))
        return;
    CMemoryPicture picture(target, r.right, r.bottom);
    CDC* dc = picture.DC();
    FillSolidRect(dc, &r, ::GetSysColor(COLOR_BTNFACE));
    if (!m_text.IsEmpty() && m_hFont) {
        HGDIOBJ old = ::SelectObject(dc->m_hDC, m_hFont);
        // DrawText centres vertically only for a single line, so the wrapped text is measured
        // first and placed by hand. In a 100 x 40 client area a text measured as 60 x 16 goes to
        // (20, 12). Clamping to the client size keeps the corner from turning negative.
        RECT measured{0, 0, r.right, 0};
        dc->DrawText(m_text, m_text.GetLength(), &measured, DT_CALCRECT | DT_WORDBREAK);
        const int w = std::min<int>(measured.right, r.right), h = std::min<int>(measured.bottom, r.bottom);
        RECT text{(r.right - w) / 2, (r.bottom - h) / 2, 0, 0};
        text.right = text.left + w;
        text.bottom = text.top + h;
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(::GetSysColor(COLOR_BTNTEXT));
        dc->DrawText(m_text, m_text.GetLength(), &text, DT_CENTER | DT_WORDBREAK);
        ::SelectObject(dc->m_hDC, old);
    }
    // The disabled look is applied to the picture while it holds only face and text. The edges
    // come afterwards and so keep their normal colours.
    if (!IsWindowEnabled())
        DrawEmbossedImage(dc, r, ::GetSysColor(COLOR_BTNFACE), ::GetSysColor(COLOR_BTNHIGHLIGHT),
                          ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
    RECT e = r;
    DrawEdge(dc, m_topEdge, e, true);
    DrawEdge(dc, m_bottomEdge, e, false);
    picture.CopyTo(target, 0, 0);
}
