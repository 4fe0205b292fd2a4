/*
 * Describes the spacing dialog to its base class as a table and applies its result to a style.
 * AskCharacterSpacing writes to the style only after OK with a real change.
 */
#include "controls/dialogs/spacingdialog.h"

#include <iterator>

namespace {

// Fractions of 0x10000: 0xCCCC is 52428 / 65536, about 80%, and 0x11999 about 110%.
constexpr PercentPreset kPresets[] = {
    {IDC_SPACING_VERY_TIGHT, 0xCCCC}, {IDC_SPACING_TIGHT, 0xE666},       {IDC_SPACING_NORMAL, 0x10000},
    {IDC_SPACING_LOOSE, 0x11999},     {IDC_SPACING_VERY_LOOSE, 0x13333},
};

// Has static lifetime because the base class keeps a reference to it.
const PercentDialogLayout kLayout{IDD_CHARACTER_SPACING,
                                  IDC_SPACING_SAMPLE,
                                  IDC_SPACING_FIELD,
                                  IDC_SPACING_VERY_TIGHT,
                                  IDC_SPACING_CUSTOM,
                                  kPresets,
                                  static_cast<int>(std::size(kPresets)),
                                  0x8000,
                                  0x20000,
                                  &CTextStyle::m_spacing};

}  // namespace

CSpacingDialog::CSpacingDialog(const CTextStyle& style, CWnd* parent) : CPercentStyleDialog(kLayout, style, parent) {}

BOOL AskCharacterSpacing(CTextStyle& style, CWnd* parent)
{
    CSpacingDialog dialog(style, parent);
    if (dialog.DoModal() != IDOK || dialog.ChosenValue() == kMixedLong)
        return FALSE;
    // A stored 0 equals a chosen 0x10000 here, so picking normal over it changes nothing.
    if (style.m_spacing != kMixedLong && dialog.ChosenValue() == PercentOrNormal(style.m_spacing))
        return FALSE;
    style.m_spacing = dialog.ChosenValue();
    return TRUE;
}
