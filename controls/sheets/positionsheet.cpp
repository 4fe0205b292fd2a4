/*
 * Lets the user move, resize and align a set of objects through a property sheet with a live
 * preview. The sheet loads the request into one working snapshot that its pages share by plain
 * pointer, and keeps an original for the reset button. A page copies the working snapshot when it
 * becomes active; each choice then restores that copy and applies the chosen buttons afresh, so
 * choices on one page replace each other while those of earlier pages stay. The request is written
 * back only on OK. At the end, DescribeObjects and ApplyPlacements translate between page objects
 * and the request's records, matching the two by order.
 */
#include "controls/sheets/positionsheet.h"

#include "app/core/resourcestring.h"
#include "pageobjects/placedobject.h"
#include "winkit/windowutil.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The order matters: ApplyChoices switches on the index, with 0 for no change and 5 for the typed
// position. The vertical list follows the same order.
constexpr UINT kPositionH[] = {IDC_POS_H_NONE,  IDC_POS_H_LEFT,       IDC_POS_H_CENTRE,
                               IDC_POS_H_RIGHT, IDC_POS_H_DISTRIBUTE, IDC_POS_H_CUSTOM};
constexpr UINT kPositionV[] = {IDC_POS_V_NONE,   IDC_POS_V_TOP,        IDC_POS_V_CENTRE,
                               IDC_POS_V_BOTTOM, IDC_POS_V_DISTRIBUTE, IDC_POS_V_CUSTOM};
// Index 0 changes nothing, 1 to 5 pick from kFractions, 6 is the whole page, 7 is typed inches and
// 8 a typed percent; both size lists must keep this order.
constexpr UINT kSizeW[] = {IDC_SIZE_W_NONE, IDC_SIZE_W_10,   IDC_SIZE_W_25,     IDC_SIZE_W_THIRD,  IDC_SIZE_W_50,
                           IDC_SIZE_W_75,   IDC_SIZE_W_FULL, IDC_SIZE_W_INCHES, IDC_SIZE_W_PERCENT};
constexpr UINT kSizeH[] = {IDC_SIZE_H_NONE, IDC_SIZE_H_10,   IDC_SIZE_H_25,     IDC_SIZE_H_THIRD,  IDC_SIZE_H_50,
                           IDC_SIZE_H_75,   IDC_SIZE_H_FULL, IDC_SIZE_H_INCHES, IDC_SIZE_H_PERCENT};
constexpr UINT kAlignH[] = {IDC_ALIGN_H_NONE, IDC_ALIGN_H_LEFT, IDC_ALIGN_H_CENTRE, IDC_ALIGN_H_RIGHT,
                            IDC_ALIGN_H_DISTRIBUTE};
constexpr UINT kAlignW[] = {IDC_ALIGN_W_NONE, IDC_ALIGN_W_NARROWEST, IDC_ALIGN_W_WIDEST};
constexpr UINT kAlignV[] = {IDC_ALIGN_V_NONE, IDC_ALIGN_V_TOP, IDC_ALIGN_V_CENTRE, IDC_ALIGN_V_BOTTOM,
                            IDC_ALIGN_V_DISTRIBUTE};
constexpr UINT kAlignHt[] = {IDC_ALIGN_HT_NONE, IDC_ALIGN_HT_LOWEST, IDC_ALIGN_HT_TALLEST};

// The counts are written by hand and must match the arrays above. Group 0 works across the page
// and group 1 down it.
constexpr RadioGroup kPositionGroups[] = {{kPositionH, 6}, {kPositionV, 6}};
constexpr RadioGroup kSizeGroups[] = {{kSizeW, 9}, {kSizeH, 9}};
// ApplyAlignGroup and the samples use these positions as group numbers: 0 across, 1 width, 2 down,
// 3 height.
constexpr RadioGroup kAlignGroups[] = {{kAlignH, 5}, {kAlignW, 3}, {kAlignV, 5}, {kAlignHt, 3}};

// The fractions of the page of the size page's buttons 1 to 5.
constexpr double kFractions[] = {0.1, 0.25, 1.0 / 3.0, 0.5, 3 * 0.25};

// The handlers below take the control's id from wParam and compare these codes with the high word
// of lParam.
constexpr WORD kBnClicked = 0, kEnSetFocus = 0x0100, kEnChange = 0x0300;

// Gives the group that holds the button, or null when the id belongs to none; the command handlers
// use it as a yes or no test.
template <size_t N>
const RadioGroup* GroupOf(const RadioGroup (&groups)[N], UINT id)
{
    for (const RadioGroup& group : groups)
        if (group.Holds(id))
            return &group;
    return nullptr;
}

// Puts each group back to its first button, the one that changes nothing.
template <size_t N>
void ResetGroups(CWnd* page, const RadioGroup (&groups)[N])
{
    for (const RadioGroup& group : groups)
        group.Select(page, 0);
}

}  // namespace

// ---- radio groups ----

int RadioGroup::Chosen(CWnd* page) const
{
    // The first checked button wins; -1 means none is checked, which the ApplyChoices methods
    // treat like index 0.
    for (int i = 0; i < count; ++i)
        if (::SendMessage(::GetDlgItem(page->m_hWnd, static_cast<int>(ids[i])), BM_GETCHECK, 0, 0) == 1)
            return i;
    return -1;
}

void RadioGroup::Select(CWnd* page, int index) const
{
    // Setting one button's check does not clear its neighbours, so the whole group is cleared
    // first. An index outside the group leaves it with nothing checked.
    for (int i = 0; i < count; ++i)
        ::SendMessage(::GetDlgItem(page->m_hWnd, static_cast<int>(ids[i])), BM_SETCHECK, 0, 0);
    if (index >= 0 && index < count)
        ::SendMessage(::GetDlgItem(page->m_hWnd, static_cast<int>(ids[index])), BM_SETCHECK, 1, 0);
}

bool RadioGroup::Holds(UINT id) const { return std::find(ids, ids + count, id) != ids + count; }

// ---- the layout page ----

BEGIN_MESSAGE_MAP(CLayoutPage, COrvPropertyPage)
ON_MESSAGE(WM_DRAWITEM, OnDrawItem)
END_MESSAGE_MAP()

BOOL CLayoutPage::OnInitDialog()
{
    // Without a working snapshot there are no page proportions to follow, so the preview keeps its
    // template size.
    COrvPropertyPage::OnInitDialog();
    HWND preview = ::GetDlgItem(m_hWnd, IDC_LAYOUT_PREVIEW);
    if (!m_working || !preview)
        return TRUE;
    // The preview takes the page's proportions, centred where the template put it.
    RECT r{};
    ::GetWindowRect(preview, &r);
    // Window rectangles come in screen coordinates, but moving a child window needs those of its
    // parent's client area.
    ScreenToClient(&r);
    const double width = r.right - r.left, height = r.bottom - r.top;
    // The smaller scale makes the whole page fit. For a control of 100 by 100 and a page of 1 by
    // 1.25 units the scale is min(100, 80) = 80, so the preview becomes 80 by 100 and moves 10
    // pixels to the right.
    const double scale = std::min(width / m_working->m_unitX, height / m_working->m_unitY);
    const int w = static_cast<int>(scale * m_working->m_unitX), h = static_cast<int>(scale * m_working->m_unitY);
    const int left = r.left + (r.right - r.left - w) / 2, top = r.top + (r.bottom - r.top - h) / 2;
    ::MoveWindow(preview, left, top, w, h, TRUE);
    if (HWND caption = ::GetDlgItem(m_hWnd, IDC_LAYOUT_PREVIEW_CAPTION)) {
        RECT c{};
        ::GetWindowRect(caption, &c);
        ScreenToClient(&c);
        // The caption keeps its size and follows the preview, lining up with its left side and
        // ending 2 pixels above it.
        const int ch = c.bottom - c.top;
        ::MoveWindow(caption, left, top - 2 - ch, c.right - c.left, ch, TRUE);
    }
    return TRUE;
}

// The copy taken here is the starting point of each later Apply, and it already contains what the
// other pages have done. Derived pages call this before touching their controls.
BOOL CLayoutPage::OnSetActive()
{
    if (!COrvPropertyPage::OnSetActive())
        return FALSE;
    if (m_working) {
        m_pageCopy = std::make_unique<CLayoutSnapshot>();
        CopySnapshot(*m_working, *m_pageCopy);
    }
    return TRUE;
}

// When the base class refuses, the page stays active and keeps its copy. Once the copy is gone,
// Apply does nothing until the page is activated again.
BOOL CLayoutPage::OnKillActive()
{
    if (!COrvPropertyPage::OnKillActive())
        return FALSE;
    m_pageCopy.reset();
    return TRUE;
}

// Restoring the page copy first keeps choices from piling up: after Left and then Right, the
// objects are placed from where they stood on entering the page, not from the left edge.
void CLayoutPage::Apply()
{
    if (!m_working || !m_pageCopy)
        return;
    CopySnapshot(*m_pageCopy, *m_working);
    ApplyChoices(*m_working);
    InvalidatePreview();
}

void CLayoutPage::InvalidatePreview()
{
    if (HWND preview = ::GetDlgItem(m_hWnd, IDC_LAYOUT_PREVIEW))
        ::InvalidateRect(preview, nullptr, TRUE);
}

CString CLayoutPage::FieldText(UINT id)
{
    CString text;
    GetDialogItemString(this, id, text);
    return text;
}

void CLayoutPage::SetFieldText(UINT id, const CString& text)
{
    if (HWND field = ::GetDlgItem(m_hWnd, static_cast<int>(id)))
        ::SetWindowText(field, text);
}

// The preview is drawn here for all pages; other ids are offered to DrawOwnItem, and those it
// declines get the default handling.
LRESULT CLayoutPage::OnDrawItem(WPARAM id, LPARAM lParam)
{
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    if (!item)
        return Default();
    if (id == IDC_LAYOUT_PREVIEW) {
        DrawPreview(*item);
        return TRUE;
    }
    return DrawOwnItem(static_cast<UINT>(id), *item) ? TRUE : Default();
}

void DrawLayoutOutlines(CDC* dc, const CLayoutSnapshot& snapshot, const RECT& area, int penWidth)
{
    const double W = area.right - area.left, H = area.bottom - area.top;
    // Maps layout units to pixels by the fraction of the page, so the area should have the page's
    // proportions. Adding 0.5 before the cut to a whole number rounds to the nearest pixel: 0.33
    // of a 200 pixel width gives 66.5, then 66.
    auto pixel = [&](double x, double y) {
        return POINT{static_cast<int16_t>(static_cast<LONG>((x / snapshot.m_unitX) * W + 0.5) + area.left),
                     static_cast<int16_t>(static_cast<LONG>((y / snapshot.m_unitY) * H + 0.5) + area.top)};
    };
    CPen pen(PS_SOLID, penWidth, RGB(0, 0, 0));
    for (const CLayoutItem& layout : snapshot.m_items) {
        CPen* old = dc->SelectObject(&pen);
        // A line runs along one diagonal of its rectangle. One flip selects the diagonal from top
        // right to bottom left; two flips cancel out and give the same diagonal as none.
        if (layout.m_flags & PlacementRecord::kLine) {
            const bool oneFlip = ((layout.m_flags & PlacementRecord::kFlipH) != 0) !=
                                 ((layout.m_flags & PlacementRecord::kFlipV) != 0);
            const POINT a = oneFlip ? pixel(layout.m_x + layout.m_width, layout.m_y) : pixel(layout.m_x, layout.m_y);
            const POINT b = oneFlip ? pixel(layout.m_x, layout.m_y + layout.m_height)
                                    : pixel(layout.m_x + layout.m_width, layout.m_y + layout.m_height);
            dc->MoveTo(a.x, a.y);
            dc->LineTo(b.x, b.y);
        } else {
            // The corners go round the unrotated box as offsets from its centre, so that the
            // polygon does not cross itself, and RotatedPoint then turns each one.
            const double w = layout.m_width / 2, h = layout.m_height / 2;
            const double offsets[4][2] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
            POINT corners[4];
            for (int k = 0; k < 4; ++k) {
                double x = 0, y = 0;
                RotatedPoint(layout, offsets[k][0], offsets[k][1], &x, &y);
                corners[k] = pixel(x, y);
            }
            // With no fill, objects drawn earlier stay visible through later ones.
            dc->SelectStockObject(NULL_BRUSH);
            dc->Polygon(corners, 4);
        }
        // The pen is destroyed when the function returns, so it must not remain selected in the
        // device context.
        dc->SelectObject(old);
    }
}

void CLayoutPage::DrawPreview(const DRAWITEMSTRUCT& item)
{
    CDC* dc = CDC::FromHandle(item.hDC);
    if (!dc)
        return;
    CBrush white(RGB(255, 255, 255));
    dc->FillRect(&item.rcItem, &white);
    // The preview's own left and top are not added: it draws in its own client area.
    if (m_working)
        DrawLayoutOutlines(dc, *m_working,
                           RECT{0, 0, item.rcItem.right - item.rcItem.left, item.rcItem.bottom - item.rcItem.top}, 2);
    // The frame comes last and unfilled, so it borders the outlines without covering them.
    dc->SelectStockObject(NULL_BRUSH);
    dc->SelectStockObject(BLACK_PEN);
    dc->Rectangle(item.rcItem.left, item.rcItem.top, item.rcItem.right, item.rcItem.bottom);
}

// ---- the position page ----

BOOL CPositionPage::OnInitDialog()
{
    CLayoutPage::OnInitDialog();
    for (UINT field : {IDC_POS_H_FIELD, IDC_POS_V_FIELD})
        ::SendMessage(::GetDlgItem(m_hWnd, static_cast<int>(field)), EM_LIMITTEXT, 10, 0);
    return TRUE;
}

// The groups are reset before the fields are filled, because setting a field's text can send a
// change notice that runs Apply. With a typed position still chosen, that would move the objects.
BOOL CPositionPage::OnSetActive()
{
    if (!CLayoutPage::OnSetActive())
        return FALSE;
    ResetGroups(this, kPositionGroups);
    ShowPosition();
    return TRUE;
}

void CPositionPage::ShowPosition()
{
    if (!m_working)
        return;
    // Reads one coordinate shared by the whole selection. It fails for an empty selection or when
    // any item differs, even slightly, and the field is then left blank.
    auto common = [&](double CLayoutItem::*member, double* value) {
        const std::vector<CLayoutItem>& items = m_working->m_items;
        if (items.empty())
            return false;
        *value = items[0].*member;
        return std::all_of(items.begin(), items.end(), [&](const CLayoutItem& i) { return i.*member == *value; });
    };
    double x = 0, y = 0;
    SetFieldText(IDC_POS_H_FIELD, common(&CLayoutItem::m_x, &x) ? FormatLength(m_working->LayoutToInchesX(x)) : "");
    SetFieldText(IDC_POS_V_FIELD, common(&CLayoutItem::m_y, &y) ? FormatLength(m_working->LayoutToInchesY(y)) : "");
}

BOOL CPositionPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = static_cast<UINT>(wParam);
    const WORD code = HIWORD(static_cast<DWORD>(lParam));
    if (code == kBnClicked && GroupOf(kPositionGroups, id)) {
        // Moving the focus to the field also runs the focus branch below, which checks the custom
        // button if it is not checked yet.
        if (id == IDC_POS_H_CUSTOM || id == IDC_POS_V_CUSTOM)
            ::SetFocus(::GetDlgItem(m_hWnd, static_cast<int>(id == IDC_POS_H_CUSTOM ? IDC_POS_H_FIELD : IDC_POS_V_FIELD)));
        Apply();
        return TRUE;
    }
    if ((id == IDC_POS_H_FIELD || id == IDC_POS_V_FIELD) && (code == kEnSetFocus || code == kEnChange)) {
        const RadioGroup& group = kPositionGroups[id == IDC_POS_H_FIELD ? 0 : 1];
        // Entering the field only selects the custom button; the objects move when the text
        // changes or a button is clicked.
        if (code == kEnSetFocus) {
            if (group.Chosen(this) != 5)
                group.Select(this, 5);
        } else {
            Apply();
        }
        return TRUE;
    }
    return CLayoutPage::OnCommand(wParam, lParam);
}

// Handles the two directions independently, on a snapshot that Apply has just restored. With
// nothing checked, the items stay put.
void CPositionPage::ApplyChoices(CLayoutSnapshot& s)
{
    switch (kPositionGroups[0].Chosen(this)) {
    // Items are shifted by the distance between their rotated box and the target, since m_x
    // belongs to the unrotated corner. A box whose left side is at 0.3 gets 0.3 taken from m_x,
    // whatever its angle.
    case 1:
        for (CLayoutItem& item : s.m_items)
            item.m_x += 0 - ItemLeft(item);
        break;
    case 2:
        for (CLayoutItem& item : s.m_items)
            SetItemCentreX(item, s.m_unitX / 2);
        break;
    case 3:
        for (CLayoutItem& item : s.m_items)
            item.m_x += s.m_unitX - ItemRight(item);
        break;
    case 4: DistributeHorizontally(s, 0, s.m_unitX); break;
    case 5: {
        double inches = 0;
        // Text that is not a valid number leaves the items where the page copy had them, for
        // instance while the field is still empty.
        if (ReadTypedPosition(FieldText(IDC_POS_H_FIELD), &inches)) {
            // On a page 14400 units wide with m_unitX at 1, 2 inches are 3600 units and give a
            // target of 0.25.
            const double target = s.DocToLayoutX(inches * 1800);
            for (CLayoutItem& item : s.m_items)
                item.m_x += target - ItemLeft(item);
        }
        break;
    }
    default: break;
    }
    switch (kPositionGroups[1].Chosen(this)) {
    case 1:
        for (CLayoutItem& item : s.m_items)
            item.m_y += 0 - ItemTop(item);
        break;
    case 2:
        for (CLayoutItem& item : s.m_items)
            SetItemCentreY(item, s.m_unitY / 2);
        break;
    case 3:
        for (CLayoutItem& item : s.m_items)
            item.m_y += s.m_unitY - ItemBottom(item);
        break;
    case 4: DistributeVertically(s, 0, s.m_unitY); break;
    case 5: {
        double inches = 0;
        if (ReadTypedPosition(FieldText(IDC_POS_V_FIELD), &inches)) {
            // The vertical conversion divides by the page's width too, as layout units are the
            // same on both axes. On a page of 8 by 10 inches, 5 inches give 9000 / 14400 = 0.625,
            // half of the height of 1.25.
            const double target = s.DocToLayoutY(inches * 1800);
            for (CLayoutItem& item : s.m_items)
                item.m_y += target - ItemTop(item);
        }
        break;
    }
    default: break;
    }
}

// ---- the size page ----

BOOL CSizePage::OnInitDialog()
{
    CLayoutPage::OnInitDialog();
    for (UINT field :
         {IDC_SIZE_W_INCHES_FIELD, IDC_SIZE_W_PERCENT_FIELD, IDC_SIZE_H_INCHES_FIELD, IDC_SIZE_H_PERCENT_FIELD})
        ::SendMessage(::GetDlgItem(m_hWnd, static_cast<int>(field)), EM_LIMITTEXT, 10, 0);
    return TRUE;
}

// The buttons are reset first because ShowSizes skips the field of a chosen button, and an earlier
// choice would leave old text there.
BOOL CSizePage::OnSetActive()
{
    if (!CLayoutPage::OnSetActive())
        return FALSE;
    ResetGroups(this, kSizeGroups);
    ShowSizes();
    return TRUE;
}

// Refreshes the fields the user is not working in. m_updating stops the change notices caused by
// filling them from starting another Apply and ShowSizes.
void CSizePage::ShowSizes()
{
    if (m_updating || !m_working)
        return;
    m_updating = TRUE;
    const int width = kSizeGroups[0].Chosen(this), height = kSizeGroups[1].Chosen(this);
    // Figures are shown for a single object only; with several, the fields that are not chosen are
    // emptied.
    const bool one = m_working->m_items.size() == 1 && m_pageCopy && m_pageCopy->m_items.size() == 1;
    const CLayoutItem* item = one ? &m_working->m_items[0] : nullptr;
    const CLayoutItem* copy = one ? &m_pageCopy->m_items[0] : nullptr;
    // Compares with the size on entering the page: 0.3 now against 0.2 before shows 150. A former
    // size of zero is replaced by a tiny one to avoid dividing by zero.
    auto percent = [](double now, double before) { return now / (before == 0 ? 1.0 / 65536 : before) * 100; };
    struct Field {
        UINT id;
        bool chosen;
        double value;
    };
    // The position conversions also serve for lengths here, which holds because the reference
    // rectangle starts at 0, 0.
    const Field fields[] = {
        {IDC_SIZE_W_INCHES_FIELD, width == 7, item ? m_working->LayoutToInchesX(item->m_width) : 0},
        {IDC_SIZE_W_PERCENT_FIELD, width == 8, item ? percent(item->m_width, copy->m_width) : 0},
        {IDC_SIZE_H_INCHES_FIELD, height == 7, item ? m_working->LayoutToInchesY(item->m_height) : 0},
        {IDC_SIZE_H_PERCENT_FIELD, height == 8, item ? percent(item->m_height, copy->m_height) : 0},
    };
    // The chosen field is left alone, so that the text being typed is not reformatted under the
    // cursor.
    for (const Field& f : fields)
        if (!f.chosen)
            SetFieldText(f.id, item ? FormatLength(f.value) : CString());
    m_updating = FALSE;
}

BOOL CSizePage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = static_cast<UINT>(wParam);
    const WORD code = HIWORD(static_cast<DWORD>(lParam));
    struct Custom {
        UINT button, field;
        int group, index;
    };
    // Ties each custom button to its field, its group and its index in that group; the indexes
    // must agree with kSizeW and kSizeH.
    static constexpr Custom kCustom[] = {{IDC_SIZE_W_INCHES, IDC_SIZE_W_INCHES_FIELD, 0, 7},
                                         {IDC_SIZE_W_PERCENT, IDC_SIZE_W_PERCENT_FIELD, 0, 8},
                                         {IDC_SIZE_H_INCHES, IDC_SIZE_H_INCHES_FIELD, 1, 7},
                                         {IDC_SIZE_H_PERCENT, IDC_SIZE_H_PERCENT_FIELD, 1, 8}};
    if (code == kBnClicked && GroupOf(kSizeGroups, id)) {
        for (const Custom& c : kCustom)
            if (c.button == id) {
                ::SetFocus(::GetDlgItem(m_hWnd, static_cast<int>(c.field)));
                Apply();
                return TRUE;
            }
        Apply();
        ShowSizes();
        return TRUE;
    }
    for (const Custom& c : kCustom) {
        // While ShowSizes is filling the fields, their notices are passed on to the base class
        // instead of being taken for typing.
        if (c.field != id || m_updating)
            continue;
        // Selecting the button before the refresh makes ShowSizes skip this field, so it keeps the
        // number it was showing as a starting point for editing.
        if (code == kEnSetFocus) {
            if (kSizeGroups[c.group].Chosen(this) != c.index)
                kSizeGroups[c.group].Select(this, c.index);
            ShowSizes();
            return TRUE;
        }
        // After the new size is applied, the other fields follow: typing 50 as a percent also
        // updates the inches shown for a single object.
        if (code == kEnChange) {
            Apply();
            ShowSizes();
            return TRUE;
        }
    }
    return CLayoutPage::OnCommand(wParam, lParam);
}

void CSizePage::ApplyChoices(CLayoutSnapshot& s)
{
    // Width, then height: a fraction of the page, the page, inches typed, or a percent of each
    // object's own size when the page was entered.
    auto apply = [&](int group, double unit, UINT inchesField, UINT percentField, double CLayoutItem::*member,
                     double (CLayoutSnapshot::*toLayout)(double) const) {
        // With index 0 or -1, or with typed text that ReadTypedSize rejects, no branch assigns
        // anything and the size stays as it was.
        const int chosen = kSizeGroups[group].Chosen(this);
        double typed = 0;
        // The index is needed to find the same object in the page copy. Percentages are taken from
        // that copy, so typing 5 and then 50 ends at half of the size on entry, not half of 5
        // percent.
        for (size_t i = 0; i < s.m_items.size(); ++i) {
            CLayoutItem& item = s.m_items[i];
            if (chosen >= 1 && chosen <= 5)
                item.*member = unit * kFractions[chosen - 1];
            else if (chosen == 6)
                item.*member = unit;
            else if (chosen == 7 && ReadTypedSize(FieldText(inchesField), &typed))
                item.*member = (s.*toLayout)(typed * 1800);
            else if (chosen == 8 && ReadTypedSize(FieldText(percentField), &typed) && m_pageCopy &&
                     i < m_pageCopy->m_items.size())
                item.*member = m_pageCopy->m_items[i].*member * typed * 0.01;
        }
    };
    apply(0, s.m_unitX, IDC_SIZE_W_INCHES_FIELD, IDC_SIZE_W_PERCENT_FIELD, &CLayoutItem::m_width,
          &CLayoutSnapshot::DocToLayoutX);
    apply(1, s.m_unitY, IDC_SIZE_H_INCHES_FIELD, IDC_SIZE_H_PERCENT_FIELD, &CLayoutItem::m_height,
          &CLayoutSnapshot::DocToLayoutY);
}

// ---- the align page ----

namespace {

// In the order of kAlignGroups: a sample's position here is the number of the group it
// illustrates.
constexpr UINT kAlignSamples[] = {IDC_ALIGN_SAMPLE_H, IDC_ALIGN_SAMPLE_W, IDC_ALIGN_SAMPLE_V, IDC_ALIGN_SAMPLE_HT};

// One group's choice (an index into its buttons) applied to the snapshot: the sizes to the
// unrotated sizes, the sides and centres to the selection's bounds as they are by then.
void ApplyAlignGroup(CLayoutSnapshot& s, int group, int chosen)
{
    // Covers both the first button and a group with nothing checked.
    if (chosen <= 0)
        return;
    if (group == 1 || group == 3) {
        const bool width = group == 1;
        const double size = width ? (chosen == 1 ? SmallestWidth(s) : LargestWidth(s))
                                  : (chosen == 1 ? SmallestHeight(s) : LargestHeight(s));
        for (CLayoutItem& item : s.m_items)
            (width ? item.m_width : item.m_height) = size;
        return;
    }
    // Measured once, before any item moves, so that they all aim at the same lines. With the
    // bounds starting at 0.1, an item whose left side is at 0.52 moves by -0.42.
    const LayoutRect b = SelectionBounds(s);
    if (group == 2) {
        switch (chosen) {
        case 1:
            for (CLayoutItem& item : s.m_items)
                item.m_y += b.top - ItemTop(item);
            break;
        case 2:
            for (CLayoutItem& item : s.m_items)
                SetItemCentreY(item, b.top + b.height / 2);
            break;
        case 3:
            for (CLayoutItem& item : s.m_items)
                item.m_y += b.top + b.height - ItemBottom(item);
            break;
        case 4: DistributeVertically(s, b.top, b.height); break;
        default: break;
        }
        return;
    }
    switch (chosen) {
    case 1:
        for (CLayoutItem& item : s.m_items)
            item.m_x += b.left - ItemLeft(item);
        break;
    case 2:
        for (CLayoutItem& item : s.m_items)
            SetItemCentreX(item, b.left + b.width / 2);
        break;
    case 3:
        for (CLayoutItem& item : s.m_items)
            item.m_x += b.left + b.width - ItemRight(item);
        break;
    case 4: DistributeHorizontally(s, b.left, b.width); break;
    default: break;
    }
}

}  // namespace

// The samples read the buttons when they are drawn, so the groups are reset before the samples are
// invalidated.
BOOL CAlignPage::OnSetActive()
{
    if (!CLayoutPage::OnSetActive())
        return FALSE;
    ResetGroups(this, kAlignGroups);
    InvalidateSamples();
    return TRUE;
}

// A click on a sample applies the current choices again without changing them.
BOOL CAlignPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = static_cast<UINT>(wParam);
    const bool sample = std::find(std::begin(kAlignSamples), std::end(kAlignSamples), id) != std::end(kAlignSamples);
    if (HIWORD(static_cast<DWORD>(lParam)) == kBnClicked && (sample || GroupOf(kAlignGroups, id))) {
        Apply();
        InvalidateSamples();
        return TRUE;
    }
    return CLayoutPage::OnCommand(wParam, lParam);
}

// Each step measures the selection as the previous ones left it, so changing the order of the
// groups changes the result.
void CAlignPage::ApplyChoices(CLayoutSnapshot& s)
{
    // Sizes first, so that the sides line up with the resized objects; then down, then across.
    for (int group : {1, 3, 2, 0})
        ApplyAlignGroup(s, group, kAlignGroups[group].Chosen(this));
}

// Builds a small example of its own, independent of the user's objects, and applies just one
// group's choice to it. The snapshot's default units of 1 by 1 make the box figures fractions of
// the sample. Choosing the narrowest width, for example, gives all three boxes a width of 0.16.
CLayoutSnapshot CAlignPage::Sample(int group)
{
    CLayoutSnapshot s;
    struct Box {
        double x, y, w, h;
    };
    // Three boxes of different sizes, scattered over a square.
    static constexpr Box kBoxes[] = {{0.10, 0.10, 0.30, 0.20}, {0.52, 0.32, 0.16, 0.40}, {0.24, 0.66, 0.42, 0.16}};
    for (const Box& b : kBoxes) {
        CLayoutItem item;
        item.m_x = b.x, item.m_y = b.y, item.m_width = b.w, item.m_height = b.h;
        s.m_items.push_back(item);
    }
    // The buttons can be asked only once the page has a window; before that the boxes stay
    // scattered.
    if (group >= 0 && group < 4 && m_hWnd)
        ApplyAlignGroup(s, group, kAlignGroups[group].Chosen(this));
    return s;
}

BOOL CAlignPage::DrawOwnItem(UINT id, const DRAWITEMSTRUCT& item)
{
    // FALSE for an id that is not a sample lets OnDrawItem fall back to the default handling.
    const UINT* at = std::find(std::begin(kAlignSamples), std::end(kAlignSamples), id);
    if (at == std::end(kAlignSamples))
        return FALSE;
    CDC* dc = CDC::FromHandle(item.hDC);
    if (!dc)
        return TRUE;
    CBrush white(RGB(255, 255, 255));
    dc->FillRect(&item.rcItem, &white);
    // The margin of 3 pixels keeps the outlines off the frame drawn afterwards.
    RECT inside = item.rcItem;
    ::InflateRect(&inside, -3, -3);
    const CLayoutSnapshot sample = Sample(static_cast<int>(at - std::begin(kAlignSamples)));
    DrawLayoutOutlines(dc, sample, inside, 1);
    dc->SelectStockObject(NULL_BRUSH);
    dc->SelectStockObject(BLACK_PEN);
    dc->Rectangle(item.rcItem.left, item.rcItem.top, item.rcItem.right, item.rcItem.bottom);
    return TRUE;
}

void CAlignPage::InvalidateSamples()
{
    for (UINT id : kAlignSamples)
        if (HWND sample = ::GetDlgItem(m_hWnd, static_cast<int>(id)))
            ::InvalidateRect(sample, nullptr, TRUE);
}

// ---- the sheet ----

IMPLEMENT_DYNAMIC(CPositionObjectDialog, COrvPropertySheet)

BEGIN_MESSAGE_MAP(CPositionObjectDialog, COrvPropertySheet)
END_MESSAGE_MAP()

CPositionObjectDialog::CPositionObjectDialog(UINT captionId, CWnd* parent, UINT firstPage)
    : COrvPropertySheet(captionId, parent, firstPage)
{
}

CPositionObjectDialog::~CPositionObjectDialog() = default;

BOOL CPositionObjectDialog::OnInitDialog()
{
    const BOOL result = COrvPropertySheet::OnInitDialog();
    // Apply Now becomes the reset button, enabled from the start.
    CString reset;
    LoadResourceString(IDS_POSITION_RESET, reset);
    if (HWND button = ::GetDlgItem(m_hWnd, static_cast<int>(ID_APPLY_NOW)))
        ::SetWindowText(button, reset);
    // Marking one page as modified is enough to enable the button for the whole sheet.
    if (GetPageCount() > 0)
        GetPage(0)->SetModified(TRUE);
    return result;
}

// The button is caught before the base class can treat it as Apply Now.
BOOL CPositionObjectDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (static_cast<UINT>(wParam) == ID_APPLY_NOW) {
        OnReset();
        return TRUE;
    }
    return COrvPropertySheet::OnCommand(wParam, lParam);
}

// Undoes the changes of all pages, not just the active one. Activating the page again clears its
// choices and takes a new page copy; with the old copy, the next Apply would bring back the state
// before the reset.
void CPositionObjectDialog::OnReset()
{
    if (m_working && m_original)
        CopySnapshot(*m_original, *m_working);
    if (CPropertyPage* page = GetActivePage()) {
        page->OnSetActive();
        if (HWND preview = ::GetDlgItem(page->m_hWnd, IDC_LAYOUT_PREVIEW))
            ::InvalidateRect(preview, nullptr, TRUE);
    }
}

// Runs the sheet modally and changes the request only when OK closes it. If the request cannot be
// loaded, the sheet still opens, but its pages have no snapshot to work on and the request stays
// as it was.
int CPositionObjectDialog::RunPositionSheet(PositionRequest& request)
{
    m_working = std::make_unique<CLayoutSnapshot>();
    const BOOL loaded = m_working->Load(request);
    if (!loaded)
        m_working.reset();
    if (m_working) {
        m_original = std::make_unique<CLayoutSnapshot>();
        CopySnapshot(*m_working, *m_original);
    }
    AddPage(&m_positionPage);
    AddPage(&m_sizePage);
    // Aligning needs at least two objects to line up with each other.
    if (request.records.size() > 1)
        AddPage(&m_alignPage);
    // The pages borrow the pointer while the sheet keeps ownership. The align page gets it even
    // when it was not added, which does no harm as it is cleared below as well.
    for (CLayoutPage* page : {static_cast<CLayoutPage*>(&m_positionPage), static_cast<CLayoutPage*>(&m_sizePage),
                              static_cast<CLayoutPage*>(&m_alignPage)})
        page->m_working = m_working.get();
    const int result = DoModal();
    // The pages are members that outlive the dialog, so they are taken out again; otherwise a
    // second run would add them twice.
    while (GetPageCount() > 0)
        RemovePage(0);
    if (result == IDOK && m_working)
        m_working->WriteBack(request);
    // The borrowed pointers are cleared before the snapshot they point to is destroyed.
    for (CLayoutPage* page : {static_cast<CLayoutPage*>(&m_positionPage), static_cast<CLayoutPage*>(&m_sizePage),
                              static_cast<CLayoutPage*>(&m_alignPage)}) {
        page->m_working = nullptr;
        page->m_pageCopy.reset();
    }
    m_working.reset();
    m_original.reset();
    return result;
}

// ---- the sheet over page objects ----

PositionRequest DescribeObjects(const std::vector<CPageObject*>& objects, const RECT& reference)
{
    // Records are made relative to the reference's corner. Objects that are not placed objects get
    // no record, so a record's index can differ from the object's index in the list.
    PositionRequest request;
    request.reference = RECT{0, 0, reference.right - reference.left, reference.bottom - reference.top};
    for (CPageObject* object : objects) {
        auto* placed = dynamic_cast<CPlacedObject*>(object);
        if (!placed)
            continue;
        PlacementRecord record;
        const RECT& r = placed->GetRect();
        record.left = r.left - reference.left, record.top = r.top - reference.top;
        record.right = r.right - reference.left, record.bottom = r.bottom - reference.top;
        SIZE natural{};
        // The natural size stays 0 by 0 when the object cannot give one.
        if (placed->GetNaturalSize(&natural))
            record.naturalWidth = natural.cx, record.naturalHeight = natural.cy;
        record.flags = (object->m_type == OBJECT_LINE ? PlacementRecord::kLine : 0) |
                       (placed->IsFlippedH() ? PlacementRecord::kFlipH : 0) |
                       (placed->IsFlippedV() ? PlacementRecord::kFlipV : 0);
        // Turns radians into whole degrees from 0 to 359, held in the upper 16 bits. An angle of
        // -1.6 is about -91.67 degrees, becomes 268.33 and is stored as 268 << 16 = 17563648.
        double degrees = std::fmod(placed->m_common.m_angle * 57.29577951308232, 360.0);
        if (degrees < 0)
            degrees += 360.0;
        record.angle = static_cast<LONG>(degrees) << 16;
        request.records.push_back(record);
    }
    return request;
}

// Expects the same objects, in the same order, and the same reference as the DescribeObjects call
// that made the records. Returns TRUE if at least one rectangle changed.
BOOL ApplyPlacements(const std::vector<CPageObject*>& objects, const RECT& reference, const PositionRequest& before,
                     const PositionRequest& after, const std::function<void(CPageObject*)>& changing)
{
    BOOL changed = FALSE;
    // Counts placed objects only, skipping the others just as DescribeObjects does, to keep
    // objects and records in step.
    size_t i = 0;
    for (CPageObject* object : objects) {
        auto* placed = dynamic_cast<CPlacedObject*>(object);
        if (!placed)
            continue;
        if (i >= before.records.size() || i >= after.records.size())
            break;
        const PlacementRecord& was = before.records[i];
        // The index advances before the comparison, so an unchanged object still uses up its
        // record.
        const PlacementRecord& now = after.records[i++];
        // An object that did not move is left entirely alone: no callback, and its layout record
        // is kept.
        if (was.left == now.left && was.top == now.top && was.right == now.right && was.bottom == now.bottom)
            continue;
        // The callback runs twice for each changed object, first while it still has its old
        // rectangle and again once it is in its new place, so it must accept both calls.
        if (changing)
            changing(placed);
        // Placed by hand now: an inset layout would put it back where the layout says.
        placed->SetLayoutRecord(-2);
        // Adds the reference's corner back: with a reference left of 100, a record moved to 0 puts
        // the object's left side at 100.
        placed->m_geometry.m_rect = RECT{now.left + reference.left, now.top + reference.top,
                                         now.right + reference.left, now.bottom + reference.top};
        placed->PlaceInRect(nullptr, 0);
        placed->Invalidate();
        if (changing)
            changing(placed);
        changed = TRUE;
    }
    return changed;
}
