/*
 * Builds the tool bar with a face box and a size box, and holds the helpers that fill such boxes
 * and test them for the focus. Create makes the bar, then the boxes, then their font and contents,
 * and lays everything out last. FillFaceBox draws on the global font list, so it has to run again
 * when that list changes; the sizes come from a fixed table.
 */
#include "controls/bars/formatfontbar.h"

#include "controls/common/ctl3d.h"
#include "text/fonts/fontlist.h"

namespace {
constexpr UINT kEnd = CMainToolBar::kEndOfList;
constexpr DWORD kFaceBoxStyle = CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT | WS_VSCROLL | WS_CLIPSIBLINGS;
constexpr DWORD kSizeBoxStyle = CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_CLIPSIBLINGS;
}  // namespace

const char* const CFormatFontBar::kSizes[11] = {"6", "8", "10", "12", "14", "18", "24", "36", "48", "60", "72"};

// Replaces whatever the box held. AddString keeps the order of the texts only in a box without
// CBS_SORT; that is why the size box lacks this style.
void FillListBox(CComboBox& box, const char* const* texts, int count)
{
    box.SendMessage(WM_SETREDRAW, FALSE, 0);
    box.SendMessage(CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < count; ++i)
        box.AddString(texts[i]);
    box.SendMessage(WM_SETREDRAW, TRUE, 0);
    // Nothing was drawn while redraw was off, so a visible box has to be painted again.
    if (box.IsWindowVisible())
        box.Invalidate();
}

void FillFaceBox(CComboBox& box)
{
    box.SendMessage(WM_SETREDRAW, FALSE, 0);
    box.SendMessage(CB_RESETCONTENT, 0, 0);
    // Inserted at the end, not sorted, so the box keeps the font list's order; the item data
    // count the faces left out too.
    for (int i = 0; i < g_fontList.GetCount(); ++i) {
        // If the second of three families is unusable, the box holds two entries whose item data
        // are 0 and 2. Code that needs the family must therefore go by the item data, not by the
        // position in the box.
        const CFontFamily* family = g_fontList.GetAt(i);
        if (!family || !CFontList::FontFamilyIsUsable(family))
            continue;
        const LRESULT at = box.SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(family->m_name.c_str()));
        // A negative result means the insert failed and there is no entry to mark.
        if (at >= 0)
            box.SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(at), i);
    }
    box.SendMessage(WM_SETREDRAW, TRUE, 0);
    if (box.IsWindowVisible())
        box.Invalidate();
}

BOOL IsFocusInBox(const CEntryComboBox& box)
{
    // The focus sits in the edit field inside the combo box, not in the box itself. Both handles
    // are tested first, since two null ones would compare equal.
    HWND focus = ::GetFocus();
    return focus && box.m_edit.m_hWnd && focus == box.m_edit.m_hWnd;
}

const UINT CFormatFontBar::kLayout[] = {IDC_FACE_NAME_BOX, IDC_POINT_SIZE_BOX, 0, 32871, 32872, 32873, 33046,
                                        171, 0, 32856, 32857, 32858, 32961, kEnd};

// The box windows go before the members that wrap them, and so before the base destructor; either
// may be missing after a failed Create.
CFormatFontBar::~CFormatFontBar()
{
    if (m_sizeBox.m_hWnd)
        m_sizeBox.DestroyWindow();
    if (m_faceBox.m_hWnd)
        m_faceBox.DestroyWindow();
}

const UINT* CFormatFontBar::GetButtonList() const
{
    // The same codes as kLayout in the same order, without the two boxes and the zeros.
    static const UINT list[] = {32871, 32872, 32873, 33046, 171, 32856, 32857, 32858, 32961, kEnd};
    return list;
}

BOOL CFormatFontBar::Create(CWnd* parent, DWORD style)
{
    if (!CMainToolBar::Create(parent, style))
        return FALSE;
    const RECT place{0, 3, 150, 153};
    if (!m_faceBox.Create(kFaceBoxStyle, place, this, IDC_FACE_NAME_BOX))
        return FALSE;
    m_faceBox.SendMessage(CB_LIMITTEXT, kFaceTextLimit, 0);
    if (!m_sizeBox.Create(kSizeBoxStyle, place, this, IDC_POINT_SIZE_BOX))
        return FALSE;
    m_sizeBox.SendMessage(CB_LIMITTEXT, kSizeTextLimit, 0);
    GetApplicationCtl3d().SubclassCtl(m_faceBox.m_hWnd);
    GetApplicationCtl3d().SubclassCtl(m_sizeBox.m_hWnd);
    MakeBoxFont(m_boxFont, m_unit);
    m_faceBox.SendMessage(WM_SETFONT, HFONT(m_boxFont).value, TRUE);
    m_sizeBox.SendMessage(WM_SETFONT, HFONT(m_boxFont).value, TRUE);
    FillFontList();
    FillSizeList();
    // The layout comes last because FindSlot hands out the boxes themselves and reckons their
    // widths from m_unit.
    SetLayout(kLayout);
    return TRUE;
}

void CFormatFontBar::FillFontList() { FillFaceBox(m_faceBox); }

void CFormatFontBar::FillSizeList() { FillListBox(m_sizeBox, kSizes, 11); }

BOOL CFormatFontBar::HasFocus() const { return IsFocusInBox(m_faceBox) || IsFocusInBox(m_sizeBox); }

BOOL CFormatFontBar::FindSlot(UINT id, Slot* slot)
{
    // With a unit of 8 and a scroll bar of 17, the face box gets 128 + 17 + 8 = 153 pixels and the
    // size box 40 + 17 + 8 = 65.
    const int scroll = ::GetSystemMetrics(SM_CXVSCROLL);
    if (id == IDC_FACE_NAME_BOX) {
        *slot = Slot{&m_faceBox, m_unit * 16 + scroll + 8};
        return TRUE;
    }
    if (id == IDC_POINT_SIZE_BOX) {
        *slot = Slot{&m_sizeBox, m_unit * 5 + scroll + 8};
        return TRUE;
    }
    return FALSE;
}

void CFormatFontBar::GetOwnControls(CWnd** controls, int* count)
{
    // The caller's array needs room for two pointers.
    controls[0] = &m_faceBox;
    controls[1] = &m_sizeBox;
    *count = 2;
}
