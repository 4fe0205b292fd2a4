/*
 * Carries a dialog from opening to closing and moves optional numbers between edit controls and
 * variables. When the dialog opens it is centred and given its texts first, then initialised by
 * the base class, and last its client size and child rectangles are recorded. Each later size
 * message scales from that record, and a size message that comes before it exists changes no
 * layout. The optional number functions stand apart from the class and work on the exchange object
 * or dialog window they are given.
 */
#include "winkit/basedialog.h"

#include "platform/base/format.h"
#include "platform/base/muldiv.h"
#include "platform/gdi/wingdi.h"
#include "platform/kernel/debugtrace.h"
#include "platform/user/dialog.h"
#include "platform/user/winuser.h"
#include "platform/winframework/ddx.h"
#include "storage/textutil.h"
#include "winkit/dialogtexts.h"
#include "winkit/windowutil.h"

namespace {

// Borrowed, not owned: nothing here deletes it, so the installed object must outlive its use by
// opening dialogs.
const CDialogTexts* g_dialogTexts = nullptr;

// These are the bits of LBS_OWNERDRAWFIXED and LBS_OWNERDRAWVARIABLE. Other control classes give
// the same bits other meanings, so the class name is checked before they are tested.
constexpr DWORD kOwnerDrawFixed = 0x0010;
constexpr DWORD kOwnerDrawVariable = 0x0020;

// An edit control holding only blanks has no value: hasValue is cleared, nothing validated.
bool IsEmptyField(CDataExchange* dx, int id, BOOL& hasValue)
{
    char buffer[256] = {};
    // PrepareEditCtrl also makes this the control that gets the focus if a later validation fails.
    GetWindowText(dx->PrepareEditCtrl(id), buffer, sizeof buffer);
    CString text = buffer;
    text.TrimLeft();
    text.TrimRight();
    if (!text.IsEmpty())
        return false;
    hasValue = FALSE;
    return true;
}

}  // namespace

const CDialogTexts* GetDialogTexts() { return g_dialogTexts; }

void SetDialogTexts(const CDialogTexts* texts) { g_dialogTexts = texts; }

void DialogManager::DialogOpened(CWnd* dialog, int)
{
    if (!dialog)
        return;
    CenterWindow(dialog, nullptr);
    if (const CDialogTexts* texts = GetDialogTexts())
        texts->SubstituteWindowTree(dialog->GetSafeHwnd());
}

void DialogManager::DialogActivated(CWnd*, int, UINT, CWnd*, BOOL) {}

void DialogManager::DialogResized(CWnd*, int) {}

void DialogManager::DialogClosed(CWnd*, int) {}

BEGIN_MESSAGE_MAP(CBaseDialog, CDialog)
ON_WM_SIZE()
ON_WM_ACTIVATE()
ON_WM_DESTROY()
ON_MESSAGE(CBaseDialog::kHelpHitTest, OnHelpHitTest)
END_MESSAGE_MAP()

CBaseDialog::CBaseDialog(UINT id, CWnd* parent) : CDialog(id, parent), m_id(id) {}

// The scaled font belongs to the dialog. GetScaledFont only lends the handle, which the next
// resize replaces.
CBaseDialog::~CBaseDialog()
{
    if (m_scaledFont)
        ::DeleteObject(m_scaledFont);
}

BOOL CBaseDialog::OnInitDialog()
{
    // This runs before the base class fills the controls by data exchange, so the text
    // substitution sees the template's texts and not the exchanged values.
    DialogManager::DialogOpened(this, static_cast<int>(m_id));
    BOOL result = CDialog::OnInitDialog();
    RECT client{};
    GetClientRect(&client);
    // A size of zero means that no layout has been recorded yet; OnSize tests for it.
    m_initialWidth = m_scaledWidth = client.right - client.left;
    m_initialHeight = m_scaledHeight = client.bottom - client.top;
    // Window rectangles come in screen coordinates, while child windows are placed in client
    // coordinates. With the client origin at (200, 150), a child at (210, 170) is kept as (10,
    // 20).
    POINT origin{0, 0};
    ::ClientToScreen(m_hWnd, &origin);
    // Only direct children are visited. A control created after this point is not in the map and
    // is not scaled.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        ::GetWindowRect(child, &r);
        m_controls[child.value] = RECT{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
    }
    return result;
}

void CBaseDialog::OnSetFont(CFont* font)
{
    CDialog::OnSetFont(font);
    if (font && font->GetObject(sizeof m_logFont, &m_logFont) > 0)
        m_haveLogFont = true;
}

void CBaseDialog::SetScaledFont(int w, int h)
{
    if (m_scaledFont) {
        ::DeleteObject(m_scaledFont);
        // Cleared so that the destructor cannot delete the same handle again if the function
        // returns early below.
        m_scaledFont = HFONT();
    }
    int w0 = m_initialWidth, h0 = m_initialHeight;
    if (w0 <= 0 || h0 <= 0)
        return;
    // Cross-multiplying compares the aspect ratios without fractions. For a 400 by 300 layout in
    // 1000 by 600, 240000 is less than 300000, so the height limits and the width becomes 800.
    if (static_cast<int32_t>(w0) * h < static_cast<int32_t>(h0) * w)
        w = MulDiv(h, w0, h0);
    else
        h = MulDiv(w, h0, w0);
    m_scaledWidth = w;
    m_scaledHeight = h;
    LOGFONT font = m_logFont;
    // The sign of the height survives the scaling: -12 at double size becomes -24.
    font.lfHeight = static_cast<int16_t>(MulDiv(font.lfHeight, h, h0));
    m_scaledFont = ::CreateFontIndirect(&font);
    if (!m_scaledFont)
        return;
    for (const auto& [handle, first] : m_controls) {
        HWND child(handle);
        // A control may have been destroyed since its rectangle was recorded.
        if (!::IsWindow(child))
            continue;
        // Edges are scaled rather than widths, so two controls that shared an edge still share it
        // after rounding.
        int left = MulDiv(first.left, w, w0), right = MulDiv(first.right, w, w0);
        int top = MulDiv(first.top, h, h0), bottom = MulDiv(first.bottom, h, h0);
        ::SetWindowPos(child, HWND(), left, top, right - left, bottom - top, SWP_NOZORDER);
        ::SendMessage(child, WM_SETFONT, static_cast<WPARAM>(m_scaledFont.value), TRUE);
        char className[32] = {};
        ::GetClassName(child, className, sizeof className);
        if (CString(className).CompareNoCase("LISTBOX") != 0)
            continue;
        DWORD style = static_cast<DWORD>(::GetWindowLong(child, GWL_STYLE));
        UINT controlId = static_cast<UINT>(::GetDlgCtrlID(child));
        // Items of a fixed list box share one height, so the dialog is asked once, for item 0.
        if (style & kOwnerDrawFixed) {
            MEASUREITEMSTRUCT measure{ODT_LISTBOX, controlId, 0, 0, 0, 0};
            if (::SendMessage(m_hWnd, WM_MEASUREITEM, controlId, reinterpret_cast<LPARAM>(&measure)))
                ::SendMessage(child, LB_SETITEMHEIGHT, 0, static_cast<LPARAM>(measure.itemHeight));
            ::SendMessage(child, LB_SETHORIZONTALEXTENT, 0, 0);
        } else if (style & kOwnerDrawVariable) {
            // Here each item has its own height, so the dialog is asked item by item and is given
            // the item's data to measure by.
            int count = static_cast<int>(::SendMessage(child, LB_GETCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) {
                LPARAM data = ::SendMessage(child, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
                MEASUREITEMSTRUCT measure{ODT_LISTBOX, controlId, static_cast<UINT>(i), 0, 0, data};
                ::SendMessage(m_hWnd, WM_MEASUREITEM, controlId, reinterpret_cast<LPARAM>(&measure));
                ::SendMessage(child, LB_SETITEMHEIGHT, static_cast<WPARAM>(i), static_cast<LPARAM>(measure.itemHeight));
            }
        }
    }
}

void CBaseDialog::EnableControl(int id, BOOL enable)
{
    if (HWND control = ::GetDlgItem(m_hWnd, id))
        ::EnableWindow(control, enable);
}

DWORD CBaseDialog::GetDialogHelpId(POINT point)
{
    CWnd* child = FindVisibleChildAtPoint(this, point);
    if (!child)
        return 0;
    int id = ::GetDlgCtrlID(child->GetSafeHwnd());
    // A child without a usable id of its own answers with the dialog's help id; a point over no
    // visible child has already answered 0.
    if (child != this && id != 0 && id != 0xFFFF && id != -1) {
        DebugTrace("child id is %d\r\n", id);
        return static_cast<DWORD>(id);
    }
    DebugTrace("Dialog\r\n");
    return kResourceHelpBase + m_id;
}

void CBaseDialog::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    if (m_initialWidth != 0 && m_initialHeight != 0)
        SetScaledFont(cx, cy);
    DialogManager::DialogResized(this, static_cast<int>(m_id));
}

void CBaseDialog::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    DialogManager::DialogActivated(this, static_cast<int>(m_id), state, other, minimized);
    CDialog::OnActivate(state, other, minimized);
}

void CBaseDialog::OnDestroy()
{
    // The manager is told before the base class handles the destruction.
    DialogManager::DialogClosed(this, static_cast<int>(m_id));
    CDialog::OnDestroy();
}

LRESULT CBaseDialog::OnHelpHitTest(WPARAM, LPARAM lParam)
{
    // The casts through int16_t keep negative coordinates: 0xFFF6 becomes -10, not 65526.
    POINT point{static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam))),
                static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam)))};
    return static_cast<LRESULT>(GetDialogHelpId(point));
}

void DDX_OptionalDouble(CDataExchange* dx, int id, double& value, BOOL& hasValue, double minimum, double maximum)
{
    if (dx->m_bSaveAndValidate) {
        // Blank text must be caught before DDX_Text, which would reject it as a number. The value
        // keeps what it held.
        if (IsEmptyField(dx, id, hasValue))
            return;
        DDX_Text(dx, id, value);
        DDV_MinMaxDouble(dx, value, minimum, maximum);
        // Reached only when conversion and range check succeed, since a failure in either leaves
        // by an exception.
        hasValue = TRUE;
    } else if (hasValue) {
        DDX_Text(dx, id, value);
    } else {
        ::SetDlgItemText(dx->m_pDlgWnd->GetSafeHwnd(), id, "");
    }
}

void SetOptionalDoubleText(CWnd* dialog, int id, double value, int decimals, BOOL hasValue)
{
    // Without a value the string stays empty, which clears the control.
    CString text;
    if (hasValue)
        FormatReal(value, decimals, text);
    ::SetDlgItemText(dialog->GetSafeHwnd(), id, text);
}

void DDX_OptionalInt(CDataExchange* dx, int id, INT16& value, BOOL& hasValue, INT16 minimum, INT16 maximum)
{
    if (dx->m_bSaveAndValidate) {
        if (IsEmptyField(dx, id, hasValue))
            return;
        // The wider variable lets the range check see the number as typed. 70000 is refused, where
        // a direct cast to 16 bits would turn it into 4464. The caller's value changes only after
        // the check has passed.
        int number = value;
        DDX_Text(dx, id, number);
        DDV_MinMaxInt(dx, number, minimum, maximum);
        value = static_cast<INT16>(number);
        hasValue = TRUE;
    } else {
        SetOptionalIntText(dx->m_pDlgWnd, id, value, hasValue);
    }
}

void SetOptionalIntText(CWnd* dialog, int id, INT16 value, BOOL hasValue)
{
    ::SetDlgItemText(dialog->GetSafeHwnd(), id, hasValue ? WinFormat("%d", value).c_str() : "");
}
