/*
 * Fills an owner-drawn combo box with line widths and asks for others in a dialog. FillWidths
 * comes first; it stores a CLineWidthItem pointer as each row's data, which SelectWidth and
 * GetSelectedWidth read back. ChooseCustomWidth hands the selected width to the dialog and, after
 * OK, passes the answer to SelectWidth, which picks a matching row or appends a custom one. In the
 * dialog, typed text goes through ValidateWidth and arrow clicks through OnVScroll; both end in
 * SetWidthText, which sets m_width and the edit text together. In both classes -1 stands for no
 * line and 0 for a hairline.
 */
#include "controls/pickers/linewidthpicker.h"

#include "app/core/resourcestring.h"
#include "platform/base/format.h"
#include "platform/base/muldiv.h"
#include "platform/winframework/ddx.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

constexpr LRESULT kNoData = static_cast<LRESULT>(CB_ERR);

// Turns a row's data back into its item. CB_GETITEMDATA answers CB_ERR, which is -1, on failure;
// without the test that would be used as an address.
CLineWidthItem* WidthItemOf(LRESULT data)
{
    return data == 0 || data == kNoData ? nullptr : reinterpret_cast<CLineWidthItem*>(data);
}

// The typed text is the start of the text, letters in either case; an empty text is the start of
// every text.
bool StartsText(const CString& typed, const CString& text)
{
    return typed.GetLength() <= text.GetLength() && text.Left(typed.GetLength()).CompareNoCase(typed) == 0;
}

// An unsigned decimal number from 1 to the maximum, blanks and tabs allowed around it.
bool IsUnsignedInRange(const char* text, long maximum)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    long value = 0;
    int digits = 0;
    for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
        value = value * 10 + (*text - '0');
        // Tested after each digit, so a long row of digits stops before value can overflow: with a
        // maximum of 20, "250" gives 2, then 25, and is refused there.
        if (value > maximum)
            return false;
    }
    while (*text == ' ' || *text == '\t')
        ++text;
    // Refuses a blank text, anything left over as in "1.5", and the number 0.
    return digits > 0 && *text == 0 && value >= 1;
}

}  // namespace

CString FormatLineWidth(int16_t width, BOOL custom)
{
    char text[32];
    if (width == 0)
        std::snprintf(text, sizeof text, "Hairline");
    else
        std::snprintf(text, sizeof text, "%d pt", width);
    // The CString comes first so that + joins strings: width 3 with the flag gives "Custom: 3 pt".
    return CString(custom ? "Custom: " : "") + text;
}

void DrawWidthBar(CDC* dc, const RECT& rect, int points, const TEXTMETRIC& tm)
{
    dc->SelectStockObject(BLACK_BRUSH);
    dc->SelectStockObject(BLACK_PEN);
    const int height = rect.bottom - rect.top;
    // A point is 1/72 inch: at 96 dots per inch 3 points make 4 pixels, and 12 make 16, which a
    // text 13 pixels high cuts to 13. A hairline comes out as 0 and is raised to 1.
    int thickness = MulDiv(points, dc->GetDeviceCaps(LOGPIXELSY), 72);
    thickness = std::max(thickness, 1);
    thickness = std::min({thickness, static_cast<int>(tm.tmHeight), height});
    const int top = rect.top + (height - thickness) / 2;
    dc->Rectangle(rect.left + 1, top, rect.left + 1 + 4 * tm.tmAveCharWidth, top + thickness);
}

// ---- the width item ----

void CLineWidthItem::DrawContent(COwnerDrawComboBox* combo, CDC* dc, DRAWITEMSTRUCT* item, const RECT& rect,
                                 COLORREF text, COLORREF)
{
    // The bar and the text change the context's pen, brush, colours and alignment; the saved state
    // gives the caller its own back.
    const int saved = dc->SaveDC();
    if (!saved)
        return;
    TEXTMETRIC tm{};
    if (combo->GetFontMetrics(&tm)) {
        if (m_entry)
            DrawWidthBar(dc, rect, m_entry->m_width, tm);
        dc->SetTextColor(text);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextAlign(TA_LEFT | TA_TOP);
        const CString shown = m_entry ? m_entry->m_name : static_cast<CLineWidthPicker*>(combo)->GetNoneText();
        // Half a character past the bar: with an average width of 6 the bar ends at 25 and the
        // text starts at 27. Without an entry there is no bar to clear.
        const int x = m_entry ? rect.left + (9 * tm.tmAveCharWidth) / 2 : rect.left + 2;
        dc->ExtTextOut(x, rect.top, ETO_CLIPPED, &item->rcItem, shown, static_cast<UINT>(shown.GetLength()), nullptr);
    }
    dc->RestoreDC(saved);
}

// ---- the width picker ----

void CLineWidthPicker::FillWidths(LPCSTR noneText)
{
    SendMessage(WM_SETREDRAW, FALSE);
    SendMessage(CB_RESETCONTENT);
    // The reset removed the custom row too; a kept index would make SelectWidth delete some other
    // row.
    m_customIndex = -1;
    m_customEntry = nullptr;
    m_noneText.Empty();
    // Takes over the entry: once the item is made, deleting the item frees both. A null entry
    // makes the row for no line. CB_ADDSTRING answers a negative number on failure, and then no
    // row refers to the item.
    auto add = [this](CLineWidthEntry* entry) {
        auto* item = new (std::nothrow) CLineWidthItem(entry);
        if (!item) {
            delete entry;
            return;
        }
        if (SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item)) < 0)
            delete item;
    };
    if (noneText) {
        m_noneText = noneText;
        add(nullptr);
    } else {
        m_allowNone = FALSE;
    }
    for (int16_t width : kStandardLineWidths) {
        auto* entry = new (std::nothrow) CLineWidthEntry;
        if (!entry)
            continue;
        entry->m_name = FormatLineWidth(width, FALSE);
        entry->m_width = width;
        add(entry);
    }
    SendMessage(WM_SETREDRAW, TRUE);
    Invalidate(TRUE);
}

// Searches all rows first, the custom one included, so asking for the same custom width twice
// keeps its row. After FillWidths with a none text, 3 is found at row 4; 12 is not found and
// becomes row 10, and a later 15 replaces it there.
int CLineWidthPicker::SelectWidth(int16_t width)
{
    for (LRESULT i = 0;; ++i) {
        const LRESULT count = SendMessage(CB_GETCOUNT);
        if (count == CB_ERR || i >= count)
            break;
        const CLineWidthItem* item = WidthItemOf(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i)));
        if (!item)
            continue;
        const CLineWidthEntry* entry = item->GetEntry();
        if (width < 0 ? entry == nullptr : entry && entry->m_width == width)
            return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i)));
    }
    // The old custom row goes before the new one is made, and its index is cleared at once, so no
    // stale index is left if an allocation below fails.
    if (m_customIndex != -1) {
        SendMessage(CB_DELETESTRING, static_cast<WPARAM>(m_customIndex));
        m_customIndex = -1;
        m_customEntry = nullptr;
    }
    auto* entry = new (std::nothrow) CLineWidthEntry;
    CLineWidthItem* item = entry ? new (std::nothrow) CLineWidthItem(entry) : nullptr;
    // The item is null when either allocation failed; deleting a null entry does nothing.
    if (!item) {
        delete entry;
        // Clears the selection. CB_SETCURSEL answers CB_ERR for -1 even though it worked, so the
        // caller gets -1.
        return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(-1)));
    }
    entry->m_name = FormatLineWidth(width, TRUE);
    entry->m_width = width;
    const LRESULT index = SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    if (index < 0) {
        delete item;
        return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(-1)));
    }
    m_customIndex = static_cast<INT16>(index);
    m_customEntry = entry;
    return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(m_customIndex)));
}

int16_t CLineWidthPicker::GetSelectedWidth()
{
    const LRESULT index = SendMessage(CB_GETCURSEL);
    if (index == CB_ERR || index < 0)
        return -1;
    const CLineWidthItem* item = WidthItemOf(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
    return item && item->GetEntry() ? item->GetEntry()->m_width : -1;
}

BOOL CLineWidthPicker::ChooseCustomWidth(int16_t maximum)
{
    CCustomLineWidthDialog dialog(GetSelectedWidth(), maximum, m_allowNone, nullptr);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    // OK closes the dialog only after ValidateWidth has accepted the text. A typed 3 selects the
    // listed "3 pt", not a custom row.
    SelectWidth(dialog.m_width);
    return TRUE;
}

// ---- the custom width dialog ----

BEGIN_MESSAGE_MAP(CCustomLineWidthDialog, CBaseDialog)
ON_EN_CHANGE(IDC_CUSTOM_WIDTH, OnEditChange)
ON_EN_SETFOCUS(IDC_CUSTOM_WIDTH, OnEditSetFocus)
ON_EN_KILLFOCUS(IDC_CUSTOM_WIDTH, OnEditKillFocus)
ON_MESSAGE(CCustomLineWidthDialog::kValidate, OnValidate)
ON_WM_VSCROLL()
ON_WM_PARENTNOTIFY()
ON_WM_ACTIVATE()
END_MESSAGE_MAP()

CCustomLineWidthDialog::CCustomLineWidthDialog(int16_t width, int16_t maximum, BOOL allowNone, CWnd* parent)
    : CBaseDialog(IDD_CUSTOM_LINE_WIDTH, parent), m_width(width), m_maxWidth(maximum), m_allowNone(allowNone)
{
}

void CCustomLineWidthDialog::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_CUSTOM_WIDTH, m_edit);
}

BOOL CCustomLineWidthDialog::OnInitDialog()
{
    // The base class runs the data exchange that attaches m_edit, so the edit control can be used
    // only after it.
    CBaseDialog::OnInitDialog();
    // Eight characters keep a typed number within 99999999, which fits the long that ValidateWidth
    // gets from atol.
    m_edit.SendMessage(EM_LIMITTEXT, 8);
    SetWidthText(m_width);
    return TRUE;
}

void CCustomLineWidthDialog::SetWidthText(int16_t width)
{
    m_width = width;
    CString text;
    if (width > 0) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", width);
        text = number;
    } else {
        LoadResourceString(width == 0 ? IDS_WIDTH_HAIRLINE : IDS_WIDTH_NONE, text);
    }
    m_edit.SetWindowText(text);
    m_edit.Invalidate(TRUE);
}

// Tries the none text, then the hairline text, then a number. An empty text therefore means none
// where that is allowed and a hairline elsewhere. A text that is only the start of a word is
// replaced by the whole word.
BOOL CCustomLineWidthDialog::ValidateWidth()
{
    BOOL valid = FALSE;
    TRY
    {
        CString typed, none, hairline;
        m_edit.GetWindowText(typed);
        LoadResourceString(IDS_WIDTH_NONE, none);
        LoadResourceString(IDS_WIDTH_HAIRLINE, hairline);
        int16_t width;
        if (m_allowNone && StartsText(typed, none)) {
            width = -1;
            valid = TRUE;
        } else if (StartsText(typed, hairline)) {
            width = 0;
            valid = TRUE;
        } else {
            valid = IsUnsignedInRange(typed, m_maxWidth);
            const long number = std::atol(typed);
            // A refused text still gives a width: with a maximum of 20, "25" becomes 20 and "-4"
            // becomes 1. The answer stays FALSE, so OK must be pressed again on the corrected
            // text.
            width = static_cast<int16_t>(number < 1 ? 1 : number > m_maxWidth ? m_maxWidth : number);
            if (!valid) {
                CString format;
                LoadResourceString(m_allowNone ? IDS_WIDTH_RANGE_OR_NONE : IDS_WIDTH_RANGE, format);
                char message[256];
                wsprintf(message, format, static_cast<int>(m_maxWidth));
                MessageBox(message, nullptr, MB_OK | MB_ICONEXCLAMATION);
            }
        }
        SetWidthText(width);
    }
    // The flag may already be TRUE when SetWidthText throws, so it is cleared here.
    CATCH_ALL(e) { valid = FALSE; }
    END_CATCH_ALL
    return valid;
}

void CCustomLineWidthDialog::OnOK()
{
    m_changed = FALSE;
    if (ValidateWidth())
        EndDialog(IDOK);
}

void CCustomLineWidthDialog::OnEditChange() { m_changed = TRUE; }

void CCustomLineWidthDialog::OnEditSetFocus() { m_edit.SetSel(0, -1); }

void CCustomLineWidthDialog::OnEditKillFocus()
{
    // Posted, not sent: the check may open a message box, and this way it runs after the focus
    // change is done.
    if (m_changed)
        PostMessage(kValidate);
}

LRESULT CCustomLineWidthDialog::OnValidate(WPARAM, LPARAM)
{
    ValidateWidth();
    return 0;
}

void CCustomLineWidthDialog::OnVScroll(UINT code, UINT position, CWnd* bar)
{
    // An int, so that a step past the int16_t range cannot wrap before the limits are applied.
    int width = m_width;
    if (code == SB_LINEUP)
        ++width;
    else if (code == SB_LINEDOWN)
        --width;
    // At 0 a step down gives -1 where none is allowed and stays at 0 otherwise.
    width = std::max(width, m_allowNone ? -1 : 0);
    width = std::min(width, static_cast<int>(m_maxWidth));
    if (width != m_width) {
        SetWidthText(static_cast<int16_t>(width));
        if (::GetFocus() == m_edit.m_hWnd)
            m_edit.SetSel(0, -1);
    }
    CBaseDialog::OnVScroll(code, position, bar);
}

// The parent hears of a press on a child before the child handles it, so m_changed is cleared
// before Cancel takes the focus, and OnEditKillFocus then posts no check.
void CCustomLineWidthDialog::OnParentNotify(UINT message, LPARAM lParam)
{
    CBaseDialog::OnParentNotify(message, lParam);
    if (LOWORD(message) != WM_LBUTTONDOWN)
        return;
    CWnd* cancel = GetDlgItem(IDCANCEL);
    if (!cancel)
        return;
    // The halves are signed: 0xFFFB is -5, not 65531.
    POINT point{static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam))),
                static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam)))};
    // GetWindowRect answers in screen coordinates, so the point must be in them too.
    ClientToScreen(&point);
    RECT window{};
    cancel->GetWindowRect(&window);
    // Cancel pressed right after typing does not first complain about the text.
    if (PtInRect(&window, point))
        m_changed = FALSE;
}

// Not the base dialog's: the dialog manager is not told; the dialog keeps its focus handling.
void CCustomLineWidthDialog::OnActivate(UINT, CWnd*, BOOL) { Default(); }
