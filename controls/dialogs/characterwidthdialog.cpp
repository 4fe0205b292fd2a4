/*
 * Supplies the control ids, presets and limits that make the shared percent dialog edit a style's
 * width ratio. AskCharacterWidth runs the dialog on a copy of the style and writes the ratio back
 * only when OK brings a different one.
 */
#include "controls/dialogs/characterwidthdialog.h"

#include <iterator>

namespace {

// The ratios are 16.16 values cut off, not rounded: 110% is 1.1 * 65536 = 72089.6, kept as 0x11999
// (72089), which is also what ReadValue makes of a typed 110.
constexpr WidthPreset kPresets[] = {
    {IDC_WIDTH_110, 0x11999}, {IDC_WIDTH_105, 0x10CCC}, {IDC_WIDTH_100, 0x10000},
    {IDC_WIDTH_96, 0xF5C2},   {IDC_WIDTH_92, 0xEB85},
};

const PercentDialogLayout kLayout{IDD_CHARACTER_WIDTH,
                                  IDC_WIDTH_SAMPLE,
                                  IDC_WIDTH_FIELD,
                                  IDC_WIDTH_110,
                                  IDC_WIDTH_CUSTOM,
                                  kPresets,
                                  static_cast<int>(std::size(kPresets)),
                                  0x8000,
                                  0x20000,
                                  &CTextStyle::m_widthRatio};

}  // namespace

const WidthPreset* WidthPresets(int* count)
{
    *count = static_cast<int>(std::size(kPresets));
    return kPresets;
}

CCharacterWidthDialog::CCharacterWidthDialog(const CTextStyle& style, CWnd* parent)
    : CPercentStyleDialog(kLayout, style, parent)
{
}

BOOL AskCharacterWidth(CTextStyle& style, CWnd* parent)
{
    CCharacterWidthDialog dialog(style, parent);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    // A ratio of 0 counts as normal, so choosing 100% for such a style is no change.
    if (dialog.ChosenWidth() == PercentOrNormal(style.m_widthRatio))
        return FALSE;
    style.m_widthRatio = dialog.ChosenWidth();
    return TRUE;
}
