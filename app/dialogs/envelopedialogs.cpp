/*
 * Draws envelope feeds as clickable pictures and runs the dialog that picks one of six. A feed is
 * a word of flags: the low three bits tell the six pictures apart, while 0x10 and 0x20 are options
 * that apply to all six. The dialog keeps these apart as m_selected and m_options, and Apply joins
 * them into m_current. ReadPrinter fills the dialog's state before it is shown, and WritePrinters
 * copies the choice back. Clicks on a preview reach the dialog as WM_COMMAND and are caught in
 * OnCommand.
 */
#include "app/dialogs/envelopedialogs.h"

#include "app/core/printerinfo.h"
#include "platform/user/winuser.h"
#include "view/types/sheetviews.h"
#include "winkit/windowutil.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

// Both tables are indexed by PictureIndex, so their entries must stay in its order.
constexpr UINT kNormalPictures[24] = {180, 179, 181, 183, 184, 182, 188, 190, 186, 187, 189, 185,
                                      194, 192, 193, 196, 195, 197, 199, 198, 200, 201, 203, 202};
constexpr UINT kTractorPictures[24] = {204, 205, 206, 208, 209, 207, 211, 210, 212, 214, 215, 213,
                                       216, 217, 218, 220, 221, 219, 223, 222, 224, 226, 227, 225};
constexpr int kIconSize = 32;

}  // namespace

// ---- the envelope preview ----

BEGIN_MESSAGE_MAP(CEnvelopePreview, CFirstMessageWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_MESSAGE(kSetEnvelopeFeed, OnSetFeed)
END_MESSAGE_MAP()

BOOL RegisterEnvelopePreviewClass()
{
    return RegisterFirstMessageClass(kEnvelopePreviewClass, CS_DBLCLKS | CS_GLOBALCLASS,
                                     &FirstMessageProc<CEnvelopePreview>,
                                     HBRUSH(static_cast<uintptr_t>(COLOR_BACKGROUND + 1)), AfxGetResourceHandle());
}

BOOL UnregisterEnvelopePreviewClass() { return ::UnregisterClass(kEnvelopePreviewClass, AfxGetResourceHandle()); }

// Gives null when the control is missing, has no attached object or is of another class; callers
// test for that.
CEnvelopePreview* GetEnvelopePreview(CWnd* dialog, int id)
{
    HWND item = dialog ? ::GetDlgItem(dialog->GetSafeHwnd(), id) : HWND();
    return item ? dynamic_cast<CEnvelopePreview*>(CWnd::FromHandlePermanent(item)) : nullptr;
}

// Adds 12 for bit 0, 1 or 2 for the place across, 6 when 0x10 is clear and 3 when 0x20 is set, so
// the largest index is 23. Flags 0x23 give 12 + 1 + 6 + 3 = 22, which is picture 203, or 227 for a
// tractor feed. A place value of 3 counts as 0.
int CEnvelopePreview::PictureIndex(WORD flags)
{
    int index = (flags & 1) ? 12 : 0;
    const int across = (flags >> 1) & 3;
    if (across == 1)
        index += 1;
    else if (across == 2)
        index += 2;
    if (!(flags & 0x10))
        index += 6;
    if (flags & 0x20)
        index += 3;
    return index;
}

UINT CEnvelopePreview::PictureId(WORD flags, BOOL tractor)
{
    return (tractor ? kTractorPictures : kNormalPictures)[PictureIndex(flags)];
}

void CEnvelopePreview::SetFeed(WORD flags, BOOL tractor)
{
    // Brought to TRUE or FALSE first, so that two different nonzero values compare equal and cause
    // no repaint.
    tractor = tractor ? TRUE : FALSE;
    if (flags == m_flags && tractor == m_tractor)
        return;
    m_flags = flags;
    m_tractor = tractor;
    Invalidate();
}

LRESULT CEnvelopePreview::OnSetFeed(WPARAM flags, LPARAM tractor)
{
    SetFeed(static_cast<WORD>(flags), tractor != 0);
    return 0;
}

void CEnvelopePreview::SetHighlight(BOOL on)
{
    on = on ? TRUE : FALSE;
    if (on == m_highlight)
        return;
    m_highlight = on;
    Invalidate();
}

void CEnvelopePreview::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    Draw3DBox(&dc, &client, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNFACE),
              GetSysColor(COLOR_BTNTEXT), RGB(255, 255, 255), 2, TRUE, TRUE, FALSE);
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (m_highlight) {
        // The frame lies a quarter of the way from the edge to the icon, but at least 3 pixels in:
        // a 72 by 72 client area gives (72 - 32) / 4 = 10.
        const int d = std::max(3, std::min((width - kIconSize) / 4, (height - kIconSize) / 4));
        CPen pen(PS_SOLID, 2, GetSysColor(COLOR_HIGHLIGHT));
        const int saved = dc.SaveDC();
        dc.SelectObject(&pen);
        dc.SelectStockObject(NULL_BRUSH);
        dc.Rectangle(client.left + d, client.top + d, client.right - d, client.bottom - d);
        // Takes the pen out of the device context before its destructor deletes it.
        dc.RestoreDC(saved);
    }
    if (HICON icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(PictureId(m_flags, m_tractor))))
        ::DrawIcon(dc.GetSafeHdc(), client.left + (width - kIconSize) / 2, client.top + (height - kIconSize) / 2, icon);
}

// The code travels in the high word of lParam beside the window handle, and OnCommand reads it
// from there; the two must change together.
void CEnvelopePreview::Notify(UINT code)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()), MAKELPARAM(m_hWnd.value, code));
}

void CEnvelopePreview::OnLButtonDown(UINT, CPoint) { Notify(BN_CLICKED); }
void CEnvelopePreview::OnLButtonDblClk(UINT, CPoint) { Notify(BN_DOUBLECLICKED); }

// ---- the envelope position dialog ----

CEnvelopePositionDialog::CEnvelopePositionDialog(CWnd* parent) : CBaseDialog(IDD, parent) {}

BEGIN_MESSAGE_MAP(CEnvelopePositionDialog, CBaseDialog)
ON_BN_CLICKED(CEnvelopePositionDialog::IDC_FACE_UP, OnFaceUp)
ON_BN_CLICKED(CEnvelopePositionDialog::IDC_FACE_DOWN, OnFaceDown)
ON_BN_CLICKED(CEnvelopePositionDialog::IDC_OTHER_END, OnOtherEnd)
ON_BN_CLICKED(CEnvelopePositionDialog::IDC_REVERSE, OnReverse)
ON_BN_CLICKED(CEnvelopePositionDialog::IDC_DEFAULT, OnDefault)
END_MESSAGE_MAP()

void CEnvelopePositionDialog::ReadPrinter(const CPrinterInfo& printer, WORD current)
{
    m_tractor = printer.m_tractor == 1;
    // The starting feed is passed separately; the printer's own default only comes in through the
    // Default button.
    m_current = current;
    m_default = WORD(printer.m_defaultEnvelopePosition);
    m_reverse = printer.m_useReverseLandscape != 0;
    m_reverseDefault = printer.GetReverseLandscapeDefault() != 0;
}

// Either pointer may be null. Both printers get the same values, but SaveSettings is called for
// the portrait one only.
void CEnvelopePositionDialog::WritePrinters(CPrinterInfo* portrait, CPrinterInfo* landscape) const
{
    for (CPrinterInfo* printer : {portrait, landscape}) {
        if (!printer)
            continue;
        printer->m_envelopePosition = static_cast<int16_t>(m_current);
        printer->m_useReverseLandscape = m_reverse ? 1 : 0;
    }
    if (portrait)
        portrait->SaveSettings();
}

BOOL CEnvelopePositionDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    ShowState();
    if (HWND ok = ::GetDlgItem(m_hWnd, IDOK))
        ::SetFocus(ok);
    // FALSE keeps the focus on OK; TRUE would let the system set it to the first control.
    return FALSE;
}

// Sets all controls from m_current and m_reverse. For m_current 0x25, m_options becomes 0x20 and
// the picture 3 + 2 = 5, whose feed is 5, so Apply arrives at 0x25 again.
void CEnvelopePositionDialog::ShowState()
{
    // Clears just the three picture bits, so bits the dialog has no control for, such as 0x40, are
    // carried through.
    m_options = m_current & ~WORD(7);
    // No Apply yet: m_selected is still the former picture, and applying it would overwrite the
    // low bits of m_current before they are read below.
    UpdatePictures(FALSE);
    const int across = (m_current >> 1) & 3;
    Select(3 * (m_current & 1) + (across == 1 ? 1 : across == 2 ? 2 : 0), FALSE);
    ::CheckDlgButton(m_hWnd, IDC_FACE_UP, (m_current & 0x10) ? BST_UNCHECKED : BST_CHECKED);
    ::CheckDlgButton(m_hWnd, IDC_FACE_DOWN, (m_current & 0x10) ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_OTHER_END, (m_current & 0x20) ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_REVERSE, m_reverse ? BST_CHECKED : BST_UNCHECKED);
}

void CEnvelopePositionDialog::UpdatePictures(BOOL apply)
{
    for (size_t i = 0; i < std::size(kPictures); ++i)
        if (CEnvelopePreview* picture = GetEnvelopePreview(this, kPictures[i]))
            picture->SetFeed(WORD(m_options | kFeeds[i]), m_tractor);
    if (apply)
        Apply();
}

// Default is enabled only while the feed or the reverse setting differs from the printer's
// default.
void CEnvelopePositionDialog::Apply()
{
    if (m_selected >= 0)
        m_current = WORD(m_options | kFeeds[m_selected]);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_DEFAULT), !(m_current == m_default && m_reverse == m_reverseDefault));
}

void CEnvelopePositionDialog::Select(int picture, BOOL ok)
{
    if (picture != m_selected) {
        if (m_selected >= 0)
            if (CEnvelopePreview* old = GetEnvelopePreview(this, kPictures[m_selected]))
                old->SetHighlight(FALSE);
        m_selected = picture;
        if (CEnvelopePreview* chosen = GetEnvelopePreview(this, kPictures[m_selected]))
            chosen->SetHighlight(TRUE);
    }
    // Runs even when the picture is the same, since m_options may have changed.
    Apply();
    if (ok)
        OnOK();
}

// Handles the six pictures in one loop ahead of the message map. A double click selects the
// picture and closes the dialog through OnOK.
BOOL CEnvelopePositionDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam), code = HIWORD(lParam);
    for (int i = 0; i < static_cast<int>(std::size(kPictures)); ++i) {
        if (kPictures[i] == id && (code == BN_CLICKED || code == BN_DOUBLECLICKED)) {
            Select(i, code == BN_DOUBLECLICKED);
            return TRUE;
        }
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CEnvelopePositionDialog::OnFaceUp()
{
    m_options &= ~WORD(0x10);
    UpdatePictures(TRUE);
}

void CEnvelopePositionDialog::OnFaceDown()
{
    m_options |= 0x10;
    UpdatePictures(TRUE);
}

void CEnvelopePositionDialog::OnOtherEnd()
{
    // Flips the bit without reading the check box; ShowState sets both from the same value.
    m_options ^= 0x20;
    UpdatePictures(TRUE);
}

void CEnvelopePositionDialog::OnReverse()
{
    m_reverse = !m_reverse;
    // The reverse setting is not part of a feed, so no picture changes; the call matters for
    // Apply, which updates the Default button.
    UpdatePictures(TRUE);
}

void CEnvelopePositionDialog::OnDefault()
{
    m_current = m_default;
    m_reverse = m_reverseDefault;
    ShowState();
    Apply();
}
