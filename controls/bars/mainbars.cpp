/*
 * Builds four bars from constant tables, one pair of lists per bar: GetButtonList gives the order
 * of the images in the strip, kLayout the order of the items on the bar. Each Create first runs
 * the base creation, then makes the picture buttons if the bar has them, and hands kLayout to
 * SetLayout last. SetLayout calls back into FindSlot, so a picture button must have its window by
 * then to get its slot.
 */
#include "controls/bars/mainbars.h"

namespace {

constexpr UINT kEnd = CMainToolBar::kEndOfList;
constexpr UINT kHalf = CMainToolBar::kHalfSeparator;
constexpr UINT kNone = CMainToolBar::kNoSeparator;

// A slot of picture button i when the id is the i-th of the pairs.
template <size_t N>
BOOL FindButtonSlot(const UINT (&pairs)[N][2], CBarImageButton* buttons, UINT id, CMainToolBar::Slot* slot)
{
    // The index of the pair is also the index of the button, so the pairs and the button array
    // must keep the same order and length. On FALSE the slot is left untouched.
    for (size_t i = 0; i < N; ++i)
        if (pairs[i][0] == id) {
            slot->control = &buttons[i];
            // Width 0 asks the layout for a slot as wide as a button, with the control covering
            // it.
            slot->width = 0;
            return TRUE;
        }
    return FALSE;
}

// The bars' picture buttons: command id and bitmap.
constexpr UINT kGlobalButtons[3][2] = {{57601, 343}, {120, 714}, {57600, 713}};
constexpr UINT kAddButtons[3][2] = {{32771, 342}, {33024, 345}, {33025, 344}};
constexpr UINT kModifyButtons[1][2] = {{33047, 346}};

}  // namespace

// ---- Global ----

const UINT CGlobalToolBar::kLayout[] = {57602, 0,     57601, 120,   57600, 0,     57603, 57607, 0, 57608, 32933,
                                        0,     57635, 57634, 57637, 0,     57643, 57644, 0,     33010, 33011, kEnd};

CGlobalToolBar::~CGlobalToolBar() = default;

const UINT* CGlobalToolBar::GetButtonList() const
{
    // The place in this list is the image number. 57601 is shown by a picture button, yet its
    // entry holds place 1: without it 57603 would take image 1 instead of 2, and the later
    // commands would shift too.
    static const UINT list[] = {57602, 57601, 57603, 57607, 57608, 32933, 57635,
                                57634, 57637, 57643, 57644, 33010, 33011, kEnd};
    return list;
}

BOOL CGlobalToolBar::Create(CWnd* parent, DWORD style)
{
    if (!CMainToolBar::Create(parent, style))
        return FALSE;
    // Must come before SetLayout: a code whose control has no window is laid out as an ordinary
    // button instead.
    CreateImageButtons(kGlobalButtons, 3, m_buttons);
    SetLayout(kLayout);
    return TRUE;
}

BOOL CGlobalToolBar::FindSlot(UINT id, Slot* slot) { return FindButtonSlot(kGlobalButtons, m_buttons, id, slot); }

// ---- Add ----

const UINT CAddToolBar::kLayout[] = {32771, kNone, 33024, kNone, 33025, kHalf, 32778,
                                     33013, 33014, 33015, 32881, 33012, kEnd};

CAddToolBar::~CAddToolBar() = default;

const UINT* CAddToolBar::GetButtonList() const
{
    // Ordered by image, not by position on the bar: 32771 comes first in kLayout but has image 5.
    static const UINT list[] = {33012, 33013, 33014, 33015, 32881, 32771, 32778, kEnd};
    return list;
}

BOOL CAddToolBar::Create(CWnd* parent, DWORD style)
{
    if (!CMainToolBar::Create(parent, style))
        return FALSE;
    CreateImageButtons(kAddButtons, 3, m_buttons);
    SetLayout(kLayout);
    return TRUE;
}

BOOL CAddToolBar::FindSlot(UINT id, Slot* slot) { return FindButtonSlot(kAddButtons, m_buttons, id, slot); }

// ---- Place ----

const UINT CPlaceToolBar::kLayout[] = {32846, 32847, 0, 32845, 32848, 0, 32774, 32775, 0, 32776, 32777, 32850, kEnd};

CPlaceToolBar::~CPlaceToolBar() = default;

// The filler 0xFFFE counts as a place, so 32850 gets image 9, not 8.
const UINT* CPlaceToolBar::GetButtonList() const
{
    // The ninth picture belongs to no button.
    static const UINT list[] = {32846, 32847, 32845, 32848, 32774, 32775, 32776, 32777, 0xFFFE, 32850, kEnd};
    return list;
}

BOOL CPlaceToolBar::Create(CWnd* parent, DWORD style)
{
    if (!CMainToolBar::Create(parent, style))
        return FALSE;
    // With no picture buttons here, the base FindSlot answers FALSE and the codes become
    // separators and plain buttons.
    SetLayout(kLayout);
    return TRUE;
}

// ---- Modify ----

const UINT CModifyToolBar::kLayout[] = {33017, 33019, 33020, 33021, 33022, 33023, 0, 33047, kEnd};

CModifyToolBar::~CModifyToolBar() = default;

const UINT* CModifyToolBar::GetButtonList() const
{
    static const UINT list[] = {33017, 33019, 33020, 33021, 33022, 33023, kEnd};
    return list;
}

BOOL CModifyToolBar::Create(CWnd* parent, DWORD style)
{
    if (!CMainToolBar::Create(parent, style))
        return FALSE;
    // The single button is passed as an array of one, so the count must stay 1.
    CreateImageButtons(kModifyButtons, 1, &m_crop);
    SetLayout(kLayout);
    return TRUE;
}

BOOL CModifyToolBar::FindSlot(UINT id, Slot* slot) { return FindButtonSlot(kModifyButtons, &m_crop, id, slot); }
