// The character width dialog: makes the selected text's characters narrower or wider than their
// normal shape without changing the type size, as a percentage of the normal width: five presets
// and a custom field from 50% to 200%, with the word "Sample" drawn by the text engine in the
// text's face at 18 points and the chosen width. The dialog changes nothing in the document;
// after OK its style's width ratio is the width chosen.
#pragma once

#include "text/model/textstyle.h"
#include "winkit/basedialog.h"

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

struct WidthPreset {
    UINT id;
    LONG ratio;  // 16.16, 0x10000 the normal width
};
// The presets in the order of their buttons.
const WidthPreset* WidthPresets(int* count);

class CCharacterWidthDialog : public CBaseDialog {
public:
    // The style is copied (its database and face kept); its width ratio 0 counts as normal.
    CCharacterWidthDialog(const CTextStyle& style, CWnd* parent = nullptr);
    ~CCharacterWidthDialog() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange*) override {}

    // The typed percent as a 16.16 ratio: not a number, 0 or nothing is the width the dialog
    // opened with; held within 50% and 200%.
    LONG ReadWidth();
    void SetWidthText(LONG ratio);
    LONG ChosenWidth() const { return m_style.m_widthRatio ? m_style.m_widthRatio : 0x10000; }
    LONG InitialWidth() const { return m_initialWidth; }

    CTextStyle m_style;

protected:
    LRESULT OnDrawItem(WPARAM id, LPARAM item);
    void OnWidthChanged();
    void OnWidthKillFocus();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void InvalidateSample();

    RECT m_sampleRect{};
    RECT m_innerRect{};
    LONG m_initialWidth;
    BOOL m_updating = FALSE;

    DECLARE_MESSAGE_MAP()
};

// Runs the dialog over the style of the selected text; TRUE (and the new width in the style)
// when OK chose a width other than the style's.
BOOL AskCharacterWidth(CTextStyle& style, CWnd* parent);
