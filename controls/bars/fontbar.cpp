/*
 * Builds a tool bar holding three combo boxes, for face, size and rotation, beside its buttons.
 * Create makes the bar first, then the boxes as its children, gives them their font and fills
 * them. It places no items: the caller does that afterwards with SetLayout. FindSlot and
 * GetOwnControls then tell the base class which boxes the bar has and how wide each should be.
 */
#include "controls/bars/fontbar.h"

#include "controls/common/ctl3d.h"

BEGIN_MESSAGE_MAP(CFontBar, CMainToolBar)
END_MESSAGE_MAP()

namespace {
constexpr UINT kEnd = CMainToolBar::kEndOfList;
}  // namespace

const char* const CFontBar::kRotations[8] = {"0", "45", "90", "135", "180", "225", "270", "315"};

const UINT CFontBar::kDefaultLayout[15] = {
    IDC_FACE_NAME_BOX, 0, ID_TEXT_BOLD, ID_TEXT_ITALIC, 0, ID_ALIGN_LEFT, ID_ALIGN_CENTER, ID_ALIGN_RIGHT,
    0,                 ID_EDIT_UNDO, ID_EDIT_REDO, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE};

// The boxes are members and are gone before the base destructor runs, so their windows are
// destroyed here. The handle test covers a Create that failed before making them all.
CFontBar::~CFontBar()
{
    for (CEntryComboBox* box : {&m_rotationBox, &m_sizeBox, &m_faceBox})
        if (box->m_hWnd)
            box->DestroyWindow();
}

const UINT* CFontBar::GetButtonList() const
{
    static const UINT list[] = {32871, 32872, 32873, 32856, 32857, 32858, 32961, 32859, 32860, 32861, 171,
                                32777, 32776, 32849, 32855, 32826, 32788, 32787, 32774, 32775, 57643, 57644,
                                57635, 57634, 57637, 32993, 32852, 32851, 32850, 32853, kEnd};
    return list;
}

BOOL CFontBar::Create(CWnd* parent, DWORD style, UINT id)
{
    // The base Create is not passed the id, so it is stored beforehand.
    m_barId = id;
    if (!CMainToolBar::Create(parent, style))
        return FALSE;
    SetSizes(SIZE{23, 22}, SIZE{16, 15});
    // For a drop-down box the height, here 150, includes the opened list.
    const RECT place{0, 3, 150, 153};
    const struct {
        CEntryComboBox* box;
        UINT id;
        DWORD style;
        int limit;
    } boxes[] = {
        {&m_faceBox, IDC_FACE_NAME_BOX, CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT | WS_VSCROLL | WS_CLIPSIBLINGS, 100},
        {&m_sizeBox, IDC_POINT_SIZE_BOX, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_CLIPSIBLINGS, 4},
        {&m_rotationBox, IDC_ROTATION_BOX, CBS_DROPDOWN | WS_VSCROLL | WS_CLIPSIBLINGS, 8},
    };
    for (const auto& b : boxes) {
        if (!b.box->Create(b.style, place, this, b.id))
            return FALSE;
        b.box->SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(b.limit), 0);
    }
    for (const auto& b : boxes)
        GetApplicationCtl3d().SubclassCtl(b.box->m_hWnd);
    MakeBoxFont(m_boxFont, m_unit);
    for (const auto& b : boxes)
        b.box->SendMessage(WM_SETFONT, HFONT(m_boxFont).value, TRUE);
    FillFaceBox(m_faceBox);
    // The counts must match the lengths of the arrays, as FillListBox reads exactly that many
    // texts.
    FillListBox(m_sizeBox, CFormatFontBar::kSizes, 11);
    FillListBox(m_rotationBox, kRotations, 8);
    return TRUE;
}

BOOL CFontBar::SetLayout(const UINT* ids, int count) { return LayoutItems(ids, count, FALSE); }

int CFontBar::GetBarHeight() const
{
    // Insetting an empty rectangle leaves just the margins: a top of 2 and a bottom of -2 add 4 to
    // the button height.
    const RECT in = Inset(RECT{0, 0, 0, 0});
    return m_sizeButton.cy + in.top - in.bottom;
}

BOOL CFontBar::FindSlot(UINT id, Slot* slot)
{
    // Widths are text units plus room for the arrow: with a unit of 8 and a scroll bar of 17, the
    // face box gets 144 + 17 + 8 = 169.
    const int scroll = ::GetSystemMetrics(SM_CXVSCROLL);
    switch (id) {
    case IDC_FACE_NAME_BOX:
        *slot = Slot{&m_faceBox, m_unit * 18 + scroll + 8};
        return TRUE;
    case IDC_POINT_SIZE_BOX:
        *slot = Slot{&m_sizeBox, m_unit * 10 + scroll + 8};
        return TRUE;
    case IDC_ROTATION_BOX:
        *slot = Slot{&m_rotationBox, m_unit * 10 + scroll + 8};
        return TRUE;
    default:
        return FALSE;
    }
}

void CFontBar::GetOwnControls(CWnd** controls, int* count)
{
    // The caller's array needs room for three pointers.
    controls[0] = &m_faceBox;
    controls[1] = &m_sizeBox;
    controls[2] = &m_rotationBox;
    *count = 3;
}
