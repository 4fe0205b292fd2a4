/*
 * Reads a progress bar's format and numbers when the window is created and paints the bar from the
 * members set then. ProgressProportion serves twice, for the bar's width in pixels and for the
 * percentage. The text is drawn once into a monochrome bitmap, which is copied in two pieces with
 * different colours, so the text changes colour exactly at the bar's edge.
 */
#include "controls/progress/progressbar.h"

#include "app/core/configformat.h"

#include <cstring>

// Resets the output first and fills it after the whole text has been checked, so a failure midway
// leaves complete defaults. OnCreate relies on this and ignores the result.
BOOL ParseProgressText(const char* text, ProgressSetup* setup)
{
    *setup = ProgressSetup();
    if (!text)
        return FALSE;
    const char* semi = std::strchr(text, ';');
    if (!semi || semi == text)
        return FALSE;
    CString format(text, static_cast<int>(std::min<ptrdiff_t>(semi - text, kProgressFormatLimit)));
    CString probe;
    if (!FormatConfigNumber(format, 0, probe))
        return FALSE;
    DWORD numbers[3] = {};
    const char* p = semi + 1;
    if (!*p)
        return FALSE;
    for (int i = 0; i < 3; ++i) {
        DWORD value = 0;
        for (; *p && *p != ','; ++p) {
            if (*p < '0' || *p > '9')
                return FALSE;
            value = value * 10 + static_cast<DWORD>(*p - '0');
        }
        numbers[i] = value;
        if (i < 2) {
            // A comma must have something after it, so "0,100," fails, yet an empty number before
            // another comma counts as 0.
            if (*p != ',' || !p[1])
                return FALSE;
            ++p;
        }
    }
    setup->format = format;
    setup->min = numbers[0];
    setup->max = numbers[1];
    // A position outside the range becomes 0 and is not clamped to the nearer limit: "10,20,25"
    // gives 0, which paints an empty bar.
    setup->pos = numbers[2] < numbers[0] || numbers[2] > numbers[1] ? 0 : numbers[2];
    return TRUE;
}

DWORD ProgressProportion(DWORD min, DWORD max, DWORD pos, DWORD s)
{
    if (min >= max || pos <= min)
        return 0;
    if (pos >= max)
        return s;
    // The tests above guarantee min < pos < max, so neither unsigned difference wraps and the
    // divisor is not zero. With 0, 200, 50 and s = 98 the result is 0.25 * 98 = 24.5, cut to 24.
    return static_cast<DWORD>(double(pos - min) / double(max - min) * double(s));
}

BEGIN_MESSAGE_MAP(CProgressBar, CFirstMessageWnd)
ON_WM_CREATE()
ON_WM_PAINT()
END_MESSAGE_MAP()

int CProgressBar::OnCreate(CREATESTRUCT* cs)
{
    if (Default() == -1)
        return -1;
    m_style = static_cast<DWORD>(cs->style);
    m_barColor = RGB(0, 0, 255);
    ProgressSetup setup;
    if (m_style & PBS_FROMTEXT)
        ParseProgressText(cs->lpszName, &setup);
    m_format = setup.format;
    m_min = setup.min;
    m_max = setup.max;
    m_pos = setup.pos;
    ShowWindow(SW_HIDE);
    return 0;
}

void CProgressBar::OnPaint()
{
    PAINTSTRUCT ps;
    CDC* dc = CDC::FromHandle(::BeginPaint(m_hWnd, &ps));
    RECT client;
    GetClientRect(&client);
    dc->FrameRect(&client, CBrush::FromHandle(HBRUSH(::GetStockObject(BLACK_BRUSH).value)));
    const int innerWidth = client.right - 2, innerHeight = client.bottom - 2;
    if (innerWidth > 0 && innerHeight > 0) {
        const int bar = static_cast<int>(ProgressProportion(m_min, m_max, m_pos, static_cast<DWORD>(innerWidth)));
        CString text;
        FormatConfigNumber(m_format, static_cast<LONG>(ProgressProportion(m_min, m_max, m_pos, 100)), text);
        CDC memory;
        memory.CreateCompatibleDC(dc);
        CBitmap mono;
        mono.CreateBitmap(innerWidth, innerHeight, 1, 1, nullptr);
        CBitmap* old = memory.SelectObject(&mono);
        memory.PatBlt(0, 0, innerWidth, innerHeight, WHITENESS);
        memory.SetBkMode(TRANSPARENT);
        memory.SetTextColor(RGB(0, 0, 0));
        memory.SetTextAlign(TA_CENTER);
        memory.TextOut(innerWidth / 2, 1, text, text.GetLength());

        const COLORREF oldBack = dc->GetBkColor(), oldText = dc->GetTextColor();
        const bool monochrome = dc->GetDeviceCaps(PLANES) * dc->GetDeviceCaps(BITSPIXEL) == 1;
        // Copying a monochrome bitmap to a colour device gives 0 bits (the text) the text colour
        // and 1 bits the background colour of the target. These two settings therefore paint the
        // bar itself along with its text.
        dc->SetBkColor(m_barColor);
        dc->SetTextColor(oldBack);
        // A monochrome target does no such colour conversion, so the covered part is inverted to
        // set it off.
        dc->BitBlt(1, 1, bar, innerHeight, &memory, 0, 0, monochrome ? NOTSRCCOPY : SRCCOPY);
        dc->SetBkColor(oldBack);
        dc->SetTextColor(m_barColor);
        dc->BitBlt(1 + bar, 1, innerWidth - bar, innerHeight, &memory, bar, 0, SRCCOPY);
        dc->SetBkColor(oldBack);
        dc->SetTextColor(oldText);
        // The bitmap has to leave the memory context here, because mono is destroyed before
        // memory.
        memory.SelectObject(old);
    }
    ::EndPaint(m_hWnd, &ps);
}

BOOL RegisterProgressBarClass()
{
    return RegisterFirstMessageClass(kProgressBarClass, 0, &FirstMessageProc<CProgressBar>, HBRUSH(),
                                     AfxGetResourceHandle());
}

// The instance must be the one used for registering, or the class is not found.
BOOL UnregisterProgressBarClass() { return ::UnregisterClass(kProgressBarClass, AfxGetResourceHandle()); }
