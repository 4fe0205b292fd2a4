// The shape the character width and character spacing dialogs share: one 16.16 value of a text
// style chosen as a percentage, from preset buttons or typed into a custom field held within a
// range, with the word "Sample" drawn by the text engine in the text's face at 18 points with
// the value chosen. A value the selection mixes opens with the field empty and no button on,
// and stays mixed unless the user chooses one. The dialog changes nothing in the document.
#pragma once

#include "text/model/textstyle.h"
#include "winkit/basedialog.h"

struct PercentPreset {
    UINT id;
    LONG value;  // 16.16, 0x10000 100%
};

// What one dialog of this shape is made of.
struct PercentDialogLayout {
    UINT dialog;
    UINT sample;  // the owner-drawn sample box
    UINT field;   // the custom percent
    UINT first;   // the first preset button ...
    UINT custom;  // ... and the custom choice, the last of the group
    const PercentPreset* presets;
    int presetCount;
    LONG least, most;     // the field's range
    LONG CTextStyle::*value;  // the attribute chosen (0 in it counts as 100%)
};

class CPercentStyleDialog : public CBaseDialog {
public:
    // The style is copied (its database and face kept).
    CPercentStyleDialog(const PercentDialogLayout& layout, const CTextStyle& style, CWnd* parent = nullptr);
    ~CPercentStyleDialog() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange*) override {}

    // The typed percent as a 16.16 value held within the range: not a number, 0 or nothing is
    // the value the dialog opened with (kMixedLong when it opened mixed).
    LONG ReadValue();
    void SetValueText(LONG value);
    // What OK hands back: the value chosen, kMixedLong while a mixed value was left alone.
    LONG ChosenValue() const { return m_chosen; }
    LONG InitialValue() const { return m_initial; }

    CTextStyle m_style;

protected:
    LRESULT OnDrawItem(WPARAM id, LPARAM item);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnValueChanged();
    void InvalidateSample();

    const PercentDialogLayout& m_layout;
    RECT m_sampleRect{};
    RECT m_innerRect{};
    LONG m_initial;
    LONG m_chosen;
    BOOL m_updating = FALSE;

    DECLARE_MESSAGE_MAP()
};

// 0 in a style's attribute is 100%.
inline LONG PercentOrNormal(LONG value) { return value ? value : 0x10000; }
