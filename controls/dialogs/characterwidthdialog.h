// The character width dialog: makes the selected text's characters narrower or wider than their
// normal shape without changing the type size, as a percentage of the normal width: five presets
// and a custom field from 50% to 200%, with the word "Sample" drawn by the text engine in the
// text's face at 18 points and the chosen width. The dialog changes nothing in the document;
// after OK its style's width ratio is the width chosen.
#pragma once

#include "controls/dialogs/percentstyledialog.h"

enum : UINT {
    IDD_CHARACTER_WIDTH = 327,
    IDC_WIDTH_SAMPLE = 343,
    IDC_WIDTH_FIELD = 496,
    IDC_WIDTH_110 = 578,
    IDC_WIDTH_105 = 579,
    IDC_WIDTH_100 = 580,
    IDC_WIDTH_96 = 581,
    IDC_WIDTH_92 = 582,
    IDC_WIDTH_CUSTOM = 583,
};

using WidthPreset = PercentPreset;
// The presets in the order of their buttons.
const WidthPreset* WidthPresets(int* count);

class CCharacterWidthDialog : public CPercentStyleDialog {
public:
    // The style is copied (its database and face kept); its width ratio 0 counts as normal.
    explicit CCharacterWidthDialog(const CTextStyle& style, CWnd* parent = nullptr);

    LONG ReadWidth() { return ReadValue(); }
    LONG ChosenWidth() const { return ChosenValue(); }
    LONG InitialWidth() const { return InitialValue(); }
};

// Runs the dialog over the style of the selected text; TRUE (and the new width in the style)
// when OK chose a width other than the style's.
BOOL AskCharacterWidth(CTextStyle& style, CWnd* parent);
