/*
 * Fills the outline and shadow lists from two constant tables, finds the entry that fits a value
 * and draws a small sample before its name. Both pickers share the same templates and supply the
 * item class, the comparison and the naming. An item holds its own copy of a choice; a value that
 * matches none is appended as the one custom entry, and m_customIndex remembers where until it is
 * replaced or the list is refilled.
 */
#include "controls/pickers/effectpickers.h"

#include "app/core/resourcestring.h"
#include "controls/pickers/linewidthpicker.h"
#include "platform/base/format.h"
#include "platform/base/muldiv.h"
#include "storage/fixed.h"
#include "winkit/windowutil.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

namespace {

constexpr LRESULT kNoData = static_cast<LRESULT>(CB_ERR);
constexpr LONG kPoint = 0x10000;
constexpr LONG kOffset = 1280;

constexpr OutlineChoice kOutlines[] = {
    {IDS_OUTLINE_NONE, 0, 0, 0},
    {IDS_WIDTH_HAIRLINE, 1, 0, 0},
    {22350, -1, 1, 491},
    {22363, -1, 1, 786},
    {22383, -1, 1, 1146},
    {262, 5, 1, 0},
    {263, 6, 1, 0},
    {264, 4, 1, 0},
    {22384, -1, 0, 1 * kPoint},
    {22384, -1, 0, 2 * kPoint},
    {22384, -1, 0, 4 * kPoint},
    {22384, -1, 0, 8 * kPoint},
};

// The two drawn kinds list their corners in the same order: below right, below left, above right,
// above left.
constexpr ShadowChoice kShadows[] = {
    {IDS_SHADOW_NONE, 0, 0, 0, 0},
    {266, 1, 1, kOffset, -kOffset},
    {267, 1, 1, -kOffset, -kOffset},
    {271, 1, 1, kOffset, kOffset},
    {272, 1, 1, -kOffset, kOffset},
    {273, 2, 1, kOffset, -kOffset},
    {274, 2, 1, -kOffset, -kOffset},
    {275, 2, 1, kOffset, kOffset},
    {276, 2, 1, -kOffset, kOffset},
};

// The cast is unchecked, so a list has to hold a single item class. Each picker keeps to that by
// naming the same Item in its fill, select and read calls.
template <class Item>
Item* ItemAt(COwnerDrawComboBox* combo, LRESULT index)
{
    const LRESULT data = combo->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index));
    return data == 0 || data == kNoData ? nullptr : reinterpret_cast<Item*>(data);
}

// Appends an item made of the name and the choice; its index, or -1 when it could not be added.
template <class Item, class Choice>
LRESULT Append(COwnerDrawComboBox* combo, const CString& name, const Choice& choice)
{
    auto* item = new (std::nothrow) Item(name, choice);
    if (!item)
        return -1;
    const LRESULT index = combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    if (index < 0) {
        delete item;
        return -1;
    }
    return index;
}

// Walks the items for the first whose choice matches; then, failing that, replaces the custom
// item by one for the value. Answers CB_SETCURSEL's result.
template <class Item, class Choice, class Same, class Name>
int SelectChoice(COwnerDrawComboBox* combo, INT16& customIndex, const Choice& value, Same same, Name name)
{
    if (value.m_kind == kMixedEffectKind)
        return static_cast<int>(combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(-1)));
    for (LRESULT i = 0;; ++i) {
        const LRESULT count = combo->SendMessage(CB_GETCOUNT);
        if (count == CB_ERR || i >= count)
            break;
        const Item* item = ItemAt<Item>(combo, i);
        // The custom item is searched too, so the same custom value is not added twice. A value
        // that refers to a choice inside the list also returns here, before the deletion below
        // could destroy it.
        if (item && same(item->GetChoice(), value))
            return static_cast<int>(combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i)));
    }
    if (customIndex != -1) {
        combo->SendMessage(CB_DELETESTRING, static_cast<WPARAM>(customIndex));
        customIndex = -1;
    }
    const LRESULT index = Append<Item>(combo, name(value), value);
    if (index >= 0)
        customIndex = static_cast<INT16>(index);
    // If the new item could not be added the index is -1 and the selection is cleared.
    return static_cast<int>(combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(customIndex)));
}

template <class Item, class Choice, class Name>
void FillChoices(COwnerDrawComboBox* combo, INT16& customIndex, const Choice* table, int count, Name name)
{
    combo->SendMessage(WM_SETREDRAW, FALSE);
    combo->SendMessage(CB_RESETCONTENT);
    // The reset removed the custom entry as well; a stale index would make SelectChoice delete one
    // of the table's entries.
    customIndex = -1;
    for (int i = 0; table && i < count; ++i)
        Append<Item>(combo, name(table[i]), table[i]);
    combo->SendMessage(WM_SETREDRAW, TRUE);
    combo->Invalidate(TRUE);
}

// The choice of the selected item; null when nothing is selected.
template <class Item>
auto SelectedChoice(COwnerDrawComboBox* combo) -> decltype(&std::declval<Item>().GetChoice())
{
    const LRESULT index = combo->SendMessage(CB_GETCURSEL);
    if (index == CB_ERR || index < 0)
        return nullptr;
    const Item* item = ItemAt<Item>(combo, index);
    // The pointer leads into the item. It holds until the list is refilled or, for the custom
    // item, until another custom value replaces it.
    return item ? &item->GetChoice() : nullptr;
}

// The sample area of an item, narrowed by a pixel at top and bottom and made square about its
// centre.
RECT SquareSample(const RECT& sample)
{
    RECT r{sample.left, sample.top + 1, sample.right, sample.bottom - 1};
    const LONG width = r.right - r.left, height = r.bottom - r.top;
    // A sample 24 wide and 16 high is first cut to 14 high; the left edge then moves in by 5 and
    // the right edge is set 14 beyond it. Deriving the second edge keeps the square exact when the
    // difference is odd.
    if (width > height) {
        r.left += (width - height) / 2;
        r.right = r.left + height;
    } else {
        r.top += (height - width) / 2;
        r.bottom = r.top + width;
    }
    return r;
}

void Band(CDC* dc, LONG left, LONG right, LONG top, LONG height, COLORREF colour)
{
    CBrush brush(colour);
    RECT r{left, top, right, top + height};
    dc->FillRect(&r, &brush);
}

// The item's text after its sample (at the left edge for the "none" choice).
void DrawName(CDC* dc, DRAWITEMSTRUCT* item, const RECT& rect, const TEXTMETRIC& tm, const CString& name,
              int16_t kind, COLORREF text)
{
    dc->SetTextColor(text);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    // The offset clears a sample 4 average characters wide: at a width of 6 the name starts 27
    // pixels in.
    const int x = kind != 0 ? rect.left + (9 * tm.tmAveCharWidth) / 2 : rect.left;
    dc->ExtTextOut(x, rect.top, ETO_CLIPPED, &item->rcItem, name, static_cast<UINT>(name.GetLength()), nullptr);
}

}  // namespace

const OutlineChoice* OutlineChoices(int* count)
{
    *count = static_cast<int>(std::size(kOutlines));
    return kOutlines;
}

const ShadowChoice* ShadowChoices(int* count)
{
    *count = static_cast<int>(std::size(kShadows));
    return kShadows;
}

// ---- the items ----

int COutlinePickerItem::BarPoints(const OutlineChoice& choice)
{
    // The shift drops a fraction of a point: 2.5 points give 2, and the hairline's width of 0
    // gives 0.
    return choice.m_relative ? FixedMul(choice.m_width, 400) : choice.m_width >> 16;
}

void COutlinePickerItem::DrawContent(COwnerDrawComboBox* combo, CDC* dc, DRAWITEMSTRUCT* item, const RECT& rect,
                                     COLORREF text, COLORREF)
{
    const int saved = dc->SaveDC();
    if (!saved)
        return;
    TEXTMETRIC tm{};
    if (combo->GetFontMetrics(&tm)) {
        const RECT sample{rect.left + 1, rect.top, rect.left + 1 + 4 * tm.tmAveCharWidth, rect.bottom};
        const LONG height = rect.bottom - rect.top;
        switch (m_choice.m_kind) {
        case -1:
        case 1: DrawWidthBar(dc, rect, BarPoints(m_choice), tm); break;
        case 4: {
            const RECT square = SquareSample(sample);
            CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
            CPen* old = dc->SelectObject(&pen);
            dc->MoveTo(square.right, square.top);
            dc->LineTo(square.left, square.bottom);
            // The old pen goes back before pen is destroyed at the end of this block.
            dc->SelectObject(old);
            break;
        }
        case 5: {
            const LONG top = rect.top + (height - 7) / 2;
            Band(dc, sample.left, sample.right, top, 2, RGB(0, 0, 0));
            Band(dc, sample.left, sample.right, top + 2, 5, RGB(192, 192, 192));
            break;
        }
        case 6: {
            // Three touching bands of 2, 4 and 2 rows make 8; in an item 16 high they take rows 4
            // to 11.
            const LONG top = rect.top + (height - 8) / 2;
            Band(dc, sample.left, sample.right, top, 2, RGB(0, 0, 0));
            Band(dc, sample.left, sample.right, top + 2, 4, RGB(192, 192, 192));
            Band(dc, sample.left, sample.right, top + 6, 2, RGB(0, 0, 0));
            break;
        }
        default: break;
        }
        DrawName(dc, item, rect, tm, m_name, m_choice.m_kind, text);
    }
    dc->RestoreDC(saved);
}

void CShadowPickerItem::DrawContent(COwnerDrawComboBox* combo, CDC* dc, DRAWITEMSTRUCT* item, const RECT& rect,
                                    COLORREF text, COLORREF)
{
    const int saved = dc->SaveDC();
    if (!saved)
        return;
    TEXTMETRIC tm{};
    if (combo->GetFontMetrics(&tm)) {
        if (m_choice.m_kind == 1 || m_choice.m_kind == 2) {
            const RECT square =
                SquareSample(RECT{rect.left + 1, rect.top, rect.left + 1 + 4 * tm.tmAveCharWidth, rect.bottom});
            const LONG side = square.right - square.left;
            // A square of 14 gives 2 steps and frames 12 wide. For a shadow below right they lie
            // at (2, 2), (1, 1) and (0, 0) from the square's corner, so none leaves it. A side
            // under 4 gives no steps and a single black frame.
            const LONG steps = (side + 3) / 7;
            const LONG size = side - steps;
            // From the shadow's corner toward the characters' corner, one pixel a step.
            LONG x = square.left + (m_choice.m_xOffset < 0 ? 0 : steps);
            LONG y = square.top + (m_choice.m_yOffset <= 0 ? steps : 0);
            // An offset of 0 counts as right in x and below in y. These tests have to agree with
            // those that set the starting corner.
            const LONG dx = m_choice.m_xOffset < 0 ? 1 : -1, dy = m_choice.m_yOffset <= 0 ? -1 : 1;
            for (LONG u = 0; u <= steps; ++u, x += dx, y += dy) {
                // Kind 1 shows the two end frames, kind 2 those between as well. The black frame,
                // for the characters, comes last and so lies over the grey ones.
                if (m_choice.m_kind == 2 || u == 0 || u == steps) {
                    const RECT frame{x, y, x + size, y + size};
                    FrameSolidRect(dc, &frame, u == steps ? RGB(0, 0, 0) : RGB(128, 128, 128), 1);
                }
            }
        }
        DrawName(dc, item, rect, tm, m_name, m_choice.m_kind, text);
    }
    dc->RestoreDC(saved);
}

// ---- the outline picker ----

CString COutlinePicker::FormatOutlineName(const OutlineChoice& choice, BOOL custom)
{
    CString out;
    if (custom)
        LoadResourceString(IDS_OUTLINE_CUSTOM, out);
    // A value handed in without a name (a style's outline) is named by its width in points.
    const bool named = choice.m_nameId != 0;
    CString format;
    LoadResourceString(named ? choice.m_nameId : 22384, format);
    // A named choice passes its whole points, which wsprintf ignores if the string has no number
    // to fill. An unnamed relative width such as 491 would shift down to 0, so BarPoints supplies
    // the number.
    const int points = named || !choice.m_relative ? static_cast<int16_t>(choice.m_width >> 16)
                                                   : COutlinePickerItem::BarPoints(choice);
    char text[256];
    wsprintf(text, format, points);
    return out + text;
}

void COutlinePicker::FillOutlines(const OutlineChoice* table, int count)
{
    FillChoices<COutlinePickerItem>(this, m_customIndex, table, count,
                                    [](const OutlineChoice& c) { return FormatOutlineName(c, FALSE); });
}

int COutlinePicker::SelectOutline(const OutlineChoice& value)
{
    return SelectChoice<COutlinePickerItem>(
        this, m_customIndex, value,
        [](const OutlineChoice& a, const OutlineChoice& b) {
            // An unnamed value of kind -1, relative 0 and width 2 * kPoint thus finds the 2 point
            // row.
            return a.m_kind == b.m_kind && a.m_relative == b.m_relative && a.m_width == b.m_width;
        },
        [](const OutlineChoice& c) { return FormatOutlineName(c, TRUE); });
}

const OutlineChoice* COutlinePicker::GetSelectedOutline() { return SelectedChoice<COutlinePickerItem>(this); }

BOOL COutlinePicker::ChooseCustomOutlineWidth(int16_t maximum)
{
    static const OutlineChoice none{IDS_WIDTH_NONE, 0, 0, 0}, hairline{IDS_WIDTH_HAIRLINE, 1, 0, 0};
    int16_t start = 0;
    // Other kinds and relative widths start the dialog at 0. The width is copied out because
    // SelectOutline may later delete the item that selected points at.
    if (const OutlineChoice* selected = GetSelectedOutline(); selected && selected->m_kind == -1 && !selected->m_relative)
        start = static_cast<int16_t>(selected->m_width >> 16);
    CCustomLineWidthDialog dialog(start, maximum, TRUE, nullptr);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    // A negative width stands for no outline and 0 for a hairline. A positive one is in points:
    // with the program's list 4 selects its row, while 3 becomes a custom item.
    if (dialog.m_width < 0)
        SelectOutline(none);
    else if (dialog.m_width == 0)
        SelectOutline(hairline);
    else
        SelectOutline(OutlineChoice{22384, -1, 0, static_cast<LONG>(dialog.m_width) << 16});
    return TRUE;
}

// ---- the shadow picker ----

CString CShadowPicker::FormatShadowName(const ShadowChoice& choice, BOOL custom)
{
    CString out;
    if (!custom)
        return LoadResourceString(choice.m_nameId, out);
    CString kind;
    LoadResourceString(IDS_SHADOW_CUSTOM, out);
    // The kind alone picks the word, so a custom value needs no m_nameId. The two strings are
    // joined with nothing between them.
    LoadResourceString(choice.m_kind == 1   ? IDS_SHADOW_CUSTOM_SOFT
                       : choice.m_kind == 2 ? IDS_SHADOW_CUSTOM_SOLID
                                            : IDS_SHADOW_CUSTOM_OTHER,
                       kind);
    return out + kind;
}

void CShadowPicker::FillShadows(const ShadowChoice* table, int count)
{
    FillChoices<CShadowPickerItem>(this, m_customIndex, table, count,
                                   [](const ShadowChoice& c) { return FormatShadowName(c, FALSE); });
}

int CShadowPicker::SelectShadow(const ShadowChoice& value)
{
    return SelectChoice<CShadowPickerItem>(
        this, m_customIndex, value,
        [](const ShadowChoice& a, const ShadowChoice& b) {
            // A value with a row's kind and offsets but another m_on does not match and gets the
            // custom item.
            return a.m_kind == b.m_kind && a.m_on == b.m_on && a.m_xOffset == b.m_xOffset &&
                   a.m_yOffset == b.m_yOffset;
        },
        [](const ShadowChoice& c) { return FormatShadowName(c, TRUE); });
}

const ShadowChoice* CShadowPicker::GetSelectedShadow() { return SelectedChoice<CShadowPickerItem>(this); }
