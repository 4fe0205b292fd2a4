// The character spacing dialog: opens the selected text's letters out or closes them up, as a
// percentage of their normal spacing (a step of 1% adds 0.75% of the type size between letters):
// five presets from very tight (80%) to very loose (120%) and a custom field from 50% to 200%,
// with "Sample" drawn by the text engine at the spacing chosen. Over a selection that mixes
// spacings it opens empty and leaves them as they are unless the user chooses one.
#pragma once

#include "controls/dialogs/percentstyledialog.h"

enum : UINT {
    IDD_CHARACTER_SPACING = 328,
    IDC_SPACING_SAMPLE = 343,
    IDC_SPACING_FIELD = 496,
    IDC_SPACING_VERY_TIGHT = 584,
    IDC_SPACING_TIGHT = 585,
    IDC_SPACING_NORMAL = 586,
    IDC_SPACING_LOOSE = 587,
    IDC_SPACING_VERY_LOOSE = 588,
    IDC_SPACING_CUSTOM = 589,
};

class CSpacingDialog : public CPercentStyleDialog {
public:
    // The style is copied; its spacing factor 0 counts as normal, kMixedLong as mixed.
    explicit CSpacingDialog(const CTextStyle& style, CWnd* parent = nullptr);
};

// Runs the dialog over the style of the selected text; TRUE (and the new spacing factor in the
// style) when OK chose a spacing other than the style's.
BOOL AskCharacterSpacing(CTextStyle& style, CWnd* parent);
