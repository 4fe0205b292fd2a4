/*
 * Keeps a working copy of the text's and frame's effects, lets eight pickers edit it and shows
 * each change in a preview object. SetChosen fills the copy, and OnInitDialog attaches the pickers
 * and shows the values in them. A selection then runs through OnColorChange or OnWidthChange,
 * which store the value, and ends in UpdatePreview, which writes a width-limited version into the
 * preview. The edited object itself is not touched here: the sheet reads the result through the
 * Chosen and Changes accessors.
 */
#include "controls/shapedtext/warpcolorpage.h"

#include "app/core/resourcestring.h"
#include "controls/shapedtext/shapedtextids.h"
#include "text/flow/textframeobject.h"

#include <algorithm>

// Both handlers cover id ranges, so the pickers must stay within 316 to 323 and their buttons
// within 326 to 335. The button range also takes in 327 and 328, which belong to no picker;
// OnCustomColor ignores them.
BEGIN_MESSAGE_MAP(CWarpColorPage, COrvPropertyPage)
ON_CONTROL_RANGE(CBN_SELCHANGE, IDC_TEXT_FILL, IDC_FRAME_SHADOW, OnColorChange)
ON_CONTROL_RANGE(BN_CLICKED, IDC_TEXT_FILL_MORE, IDC_FRAME_SHADOW_MORE, OnCustomColor)
END_MESSAGE_MAP()

CWarpColorPage::CWarpColorPage() : COrvPropertyPage(IDD_WARP_COLOR_PAGE) {}

// Clears the change marks, so the starting values don't count as the user's choice. Neither the
// pickers nor the preview are refreshed here; call it before SetObject or before the page's window
// is created.
void CWarpColorPage::SetChosen(const TextEffects& text, const FrameEffects& frame)
{
    m_text = text;
    m_frame = frame;
    m_textChanges = 0;
    m_frameWidthChanged = FALSE;
}

void CWarpColorPage::SetObject(CTextFrameObject* preview)
{
    m_preview = preview;
    if (m_hWnd)
        ShowValues();
}

// Works on a copy: 10 points come back as 4, while 3 stay 3. An outline that OutlinePoints reports
// as -1 (none, mixed or relative) passes through unchanged.
OutlineStyle CWarpColorPage::Limited(const OutlineStyle& outline)
{
    OutlineStyle shown = outline;
    const int16_t points = OutlinePoints(outline);
    if (points > kPreviewOutline)
        SetOutlinePoints(shown, kPreviewOutline);
    return shown;
}

CColorPicker* CWarpColorPage::PickerOf(UINT id)
{
    switch (id) {
    case IDC_TEXT_FILL: return &m_textFill;
    case IDC_TEXT_OUTLINE_COLOR: return &m_textOutlineColor;
    case IDC_TEXT_SHADOW: return &m_textShadow;
    case IDC_FRAME_FILL: return &m_frameFill;
    case IDC_FRAME_OUTLINE_COLOR: return &m_frameOutlineColor;
    case IDC_FRAME_SHADOW: return &m_frameShadow;
    // The two width pickers are of another class and end here too, so callers must test for null.
    default: return nullptr;
    }
}

BOOL CWarpColorPage::OnInitDialog()
{
    CString noColor, noLine, noFill;
    LoadResourceString(IDS_PICKER_NO_COLOR, noColor);
    LoadResourceString(IDS_PICKER_NO_LINE, noLine);
    LoadResourceString(IDS_PICKER_NO_FILL, noFill);
    struct Colour {
        CColorPicker& picker;
        UINT id;
        // Points into the strings above, which live until this function returns. The shadow
        // pickers get no such text, and PickedColor relies on that.
        const char* none;
    } colours[] = {
        {m_textFill, IDC_TEXT_FILL, noColor},        {m_textOutlineColor, IDC_TEXT_OUTLINE_COLOR, noColor},
        {m_textShadow, IDC_TEXT_SHADOW, nullptr},    {m_frameFill, IDC_FRAME_FILL, noFill},
        {m_frameOutlineColor, IDC_FRAME_OUTLINE_COLOR, noColor}, {m_frameShadow, IDC_FRAME_SHADOW, nullptr},
    };
    for (const Colour& c : colours) {
        c.picker.SubclassDlgItem(c.id, this);
        // The controls were created with the dialog, before these classes were attached, so their
        // items have to be measured again.
        c.picker.RemeasureItems();
        c.picker.FillColors(nullptr, c.none);
    }
    for (auto [picker, id] : {std::pair<CLineWidthPicker*, UINT>{&m_textWidth, IDC_TEXT_OUTLINE_WIDTH},
                              std::pair<CLineWidthPicker*, UINT>{&m_frameWidth, IDC_FRAME_OUTLINE_WIDTH}}) {
        picker->SubclassDlgItem(id, this);
        picker->RemeasureItems();
        picker->FillWidths(noLine);
    }
    ShowValues();
    return COrvPropertyPage::OnInitDialog();
}

void CWarpColorPage::ShowValues()
{
    // The page's window can exist before its pickers are attached; the values are then shown at
    // the end of OnInitDialog.
    if (!m_textFill.m_hWnd)
        return;
    // The markers pass through the cast as large unsigned values: -1 becomes 0xFFFFFFFF and -2
    // becomes 0xFFFFFFFE.
    auto show = [](CColorPicker& picker, LONG color) { picker.SelectColor(static_cast<DWORD>(color), TRUE); };
    show(m_textFill, FillColor(m_text.m_fill));
    show(m_textOutlineColor, m_text.m_outline.m_color);
    show(m_textShadow, m_text.m_shadow.m_color);
    show(m_frameFill, FillColor(m_frame.m_fill));
    show(m_frameOutlineColor, m_frame.m_outline.m_color);
    show(m_frameShadow, m_frame.m_shadow.m_color);
    m_textWidth.SelectWidth(OutlinePoints(m_text.m_outline));
    m_frameWidth.SelectWidth(OutlinePoints(m_frame.m_outline));
}

// On FALSE the colour is left as it was and the caller must drop the change.
BOOL CWarpColorPage::PickedColor(CColorPicker& picker, LONG& color)
{
    DWORD picked = 0;
    if (picker.GetSelectedColor(picked)) {
        color = static_cast<LONG>(picked);
        return TRUE;
    }
    // No colour is the none item; nothing selected changes nothing.
    if (picker.SendMessage(CB_GETCURSEL) < 0 || picker.GetNoneText().IsEmpty())
        return FALSE;
    color = -2;
    return TRUE;
}

void CWarpColorPage::OnColorChange(UINT id)
{

    // The width pickers' ids lie between those of the colour pickers, so their messages arrive
    // here as well and are passed on.
    if (id == IDC_TEXT_OUTLINE_WIDTH || id == IDC_FRAME_OUTLINE_WIDTH) {
        OnWidthChange(id);
        return;
    }
    CColorPicker* picker = PickerOf(id);
    LONG color = 0;
    if (!picker || !PickedColor(*picker, color))
        return;

    // A text colour also sets its bit in m_textChanges, without which the choice would show in the
    // preview but not be reported as changed. Frame colours have no such mark.
    switch (id) {
    case IDC_TEXT_FILL:
        SetFillColor(m_text.m_fill, color);
        m_textChanges |= kTextFill;
        break;
    case IDC_TEXT_OUTLINE_COLOR:
        m_text.m_outline.m_color = color;
        m_textChanges |= kTextOutline;
        break;
    case IDC_TEXT_SHADOW:
        m_text.m_shadow.m_color = color;
        m_textChanges |= kTextShadow;
        break;
    case IDC_FRAME_FILL: SetFillColor(m_frame.m_fill, color); break;
    case IDC_FRAME_OUTLINE_COLOR: m_frame.m_outline.m_color = color; break;
    case IDC_FRAME_SHADOW: m_frame.m_shadow.m_color = color; break;
    default: return;
    }
    UpdatePreview();
}

void CWarpColorPage::OnWidthChange(UINT id)
{
    if (id == IDC_TEXT_OUTLINE_WIDTH) {
        SetOutlinePoints(m_text.m_outline, m_textWidth.GetSelectedWidth());
        m_textChanges |= kTextOutline;
    } else {
        SetOutlinePoints(m_frame.m_outline, m_frameWidth.GetSelectedWidth());
        m_frameWidthChanged = TRUE;
        // The text keeps clear of the preview's border: a point of margin per point of width.
        if (m_preview) {
            // The margin follows the width the preview draws, not the one chosen: 10 points are
            // limited to 4 and give 25 * 4 = 100 units on each side. No outline reads as -1, which
            // max turns into a margin of 0.
            const LONG margin = kMarginPerPoint * std::max<int16_t>(0, OutlinePoints(Limited(m_frame.m_outline)));
            m_preview->SetMargins(RECT{margin, margin, margin, margin});
        }
    }
    UpdatePreview();
}

void CWarpColorPage::OnCustomColor(UINT id)
{
    switch (id) {
    case IDC_TEXT_OUTLINE_WIDTH_MORE:
        // A dialog that yields no width leaves values and change marks alone.
        if (m_textWidth.ChooseCustomWidth(24))
            OnWidthChange(IDC_TEXT_OUTLINE_WIDTH);
        return;
    case IDC_FRAME_OUTLINE_WIDTH_MORE:
        if (m_frameWidth.ChooseCustomWidth(36))
            OnWidthChange(IDC_FRAME_OUTLINE_WIDTH);
        return;
    default: break;
    }
    // The buttons' ids don't run in the pickers' order, so they are paired one by one instead of
    // by an offset. Any other id gives 0, for which PickerOf returns null.
    const UINT picker = id == IDC_TEXT_FILL_MORE             ? IDC_TEXT_FILL
                        : id == IDC_TEXT_OUTLINE_COLOR_MORE  ? IDC_TEXT_OUTLINE_COLOR
                        : id == IDC_TEXT_SHADOW_MORE         ? IDC_TEXT_SHADOW
                        : id == IDC_FRAME_FILL_MORE          ? IDC_FRAME_FILL
                        : id == IDC_FRAME_OUTLINE_COLOR_MORE ? IDC_FRAME_OUTLINE_COLOR
                        : id == IDC_FRAME_SHADOW_MORE        ? IDC_FRAME_SHADOW
                                                             : 0;
    // OnColorChange reads the colour back from the picker, so a custom colour takes the same path
    // as one picked from the list.
    if (CColorPicker* p = PickerOf(picker); p && p->ChooseCustomColor())
        OnColorChange(picker);
}

// Limits copies only, so m_text and m_frame keep the full widths for the edited object. Both
// writes come before PlaceInRect, which then lays the preview out with the new values.
void CWarpColorPage::UpdatePreview()
{
    if (!m_preview)
        return;
    TextEffects shown = m_text;
    shown.m_outline = Limited(m_text.m_outline);
    // All three effects are written whatever m_textChanges holds, as that mark concerns the edited
    // object and not the preview.
    ApplyTextEffects(m_preview, shown, kTextFill | kTextOutline | kTextShadow);
    FrameEffects frame = m_frame;
    frame.m_outline = Limited(m_frame.m_outline);
    WriteFrameEffects(m_preview, frame);
    m_preview->PlaceInRect(nullptr, 0);
    if (m_previewWnd)
        ::InvalidateRect(m_previewWnd, nullptr, TRUE);
}
