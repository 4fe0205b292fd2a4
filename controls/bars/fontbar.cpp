#include "controls/bars/fontbar.h"

#include "text/fonts/fontlist.h"

#include <algorithm>

namespace {

// The commands in the order of the strip's images.
constexpr UINT kImages[] = {
    32871, 32872, 32873, 32856, 32857, 32858, 32961, 32859, 32860, 32861, 171,   32777, 32776, 32849, 32855,
    32826, 32788, 32787, 32774, 32775, 57643, 57644, 57635, 57634, 57637, 32993, 32852, 32851, 32850, 32853,
};

constexpr UINT kDefaultLayout[] = {
    IDC_FONT_BAR_FACE, ID_SEPARATOR, ID_TEXT_BOLD, ID_TEXT_ITALIC, ID_SEPARATOR, ID_ALIGN_LEFT, ID_ALIGN_CENTER,
    ID_ALIGN_RIGHT, ID_SEPARATOR, ID_EDIT_UNDO, ID_EDIT_REDO, ID_SEPARATOR, ID_EDIT_CUT, ID_EDIT_COPY,
    ID_EDIT_PASTE,
};

class CButtonUpdate : public CCmdUI {
public:
    void Enable(BOOL on) override
    {
        m_enabled = on;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int check) override { m_check = check; }
    void SetRadio(BOOL on) override { m_check = on ? 1 : 0; }
    void SetText(LPCSTR) override {}
    BOOL m_enabled = TRUE;
    int m_check = 0;
};

}  // namespace

int FontBarImage(UINT command)
{
    const auto at = std::find(std::begin(kImages), std::end(kImages), command);
    return at == std::end(kImages) ? 0 : static_cast<int>(at - std::begin(kImages));
}

CFontBar::~CFontBar() = default;

BOOL CFontBar::Create(CWnd* parent, DWORD style, UINT id)
{
    if (!CToolBar::Create(parent, style, id))
        return FALSE;
    m_cxLeftBorder = m_cxRightBorder = 4;
    LoadBitmap(IDB_FONT_BAR);
    SetSizes(SIZE{23, 22}, SIZE{16, 15});
    const RECT box{0, 3, 150, 153};
    if (!m_face.Create(CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT | WS_VSCROLL | WS_CLIPSIBLINGS | WS_CHILD, box, this,
                       IDC_FONT_BAR_FACE))
        return FALSE;
    m_face.SendMessage(CB_LIMITTEXT, 100);
    // The boxes' font and the width unit of the slots.
    m_boxFont.CreateFont(-10, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
    m_unit = 8;
    if (m_boxFont.GetSafeHandle()) {
        LOGFONT lf{};
        ::GetObject(m_boxFont.GetSafeHandle(), sizeof lf, &lf);
        m_unit = std::max(4, std::abs(static_cast<int>(lf.lfHeight)) * 3 / 4);
        m_face.SendMessage(WM_SETFONT, static_cast<WPARAM>(HFONT(m_boxFont).value), TRUE);
    }
    m_face.SendMessage(WM_SETREDRAW, FALSE);
    m_face.SendMessage(CB_RESETCONTENT);
    for (int i = 0; i < g_fontList.GetCount(); ++i) {
        const CFontFamily* family = g_fontList.GetAt(i);
        if (!family || !CFontList::FontFamilyIsUsable(family))
            continue;
        const int index = m_face.AddString(family->m_name.c_str());
        if (index >= 0)
            m_face.SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(i));
    }
    m_face.SendMessage(WM_SETREDRAW, TRUE);
    return TRUE;
}

BOOL CFontBar::SetDefaultLayout()
{
    const int count = static_cast<int>(std::size(kDefaultLayout));
    if (!SetButtons(nullptr, count))
        return FALSE;
    for (int i = 0; i < count; ++i) {
        const UINT id = kDefaultLayout[i];
        if (id == ID_SEPARATOR) {
            SetButtonInfo(i, ID_SEPARATOR, TBBS_SEPARATOR, 8);
        } else if (id == IDC_FONT_BAR_FACE) {
            const int width = m_unit * 18;
            SetButtonInfo(i, ID_SEPARATOR, TBBS_SEPARATOR, width + ::GetSystemMetrics(SM_CXVSCROLL) + 8);
            RECT slot{};
            GetItemRect(i, &slot);
            m_face.SetWindowPos(nullptr, slot.left, 3, slot.right - slot.left - 8, 150,
                                SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
        } else {
            SetButtonInfo(i, id, TBBS_BUTTON, FontBarImage(id));
        }
    }
    Invalidate(TRUE);
    return TRUE;
}

int CFontBar::GetBarHeight() const { return m_sizeButton.cy + m_cyTopBorder + m_cyBottomBorder + 4; }

void CFontBar::UpdateButtons(CCmdTarget* target)
{
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        const Item& item = m_items[static_cast<size_t>(i)];
        if (item.style & TBBS_SEPARATOR)
            continue;
        CButtonUpdate state;
        state.m_nID = item.id;
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nIndexMax = static_cast<UINT>(m_items.size());
        state.m_pOther = this;
        state.DoUpdate(target, TRUE);
        UINT style = item.style & ~(TBBS_DISABLED | TBBS_CHECKED | TBBS_INDETERMINATE);
        if (!state.m_enabled)
            style |= TBBS_DISABLED;
        if (state.m_check == 1)
            style |= TBBS_CHECKED;
        else if (state.m_check == 2)
            style |= TBBS_INDETERMINATE;
        if (style != item.style)
            SetButtonStyle(i, style);
    }
}
