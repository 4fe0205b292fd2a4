// The paragraph dialog (template 249: indents, spacing, line spacing and alignment of the
// selected paragraphs) and the text-wrap dialog (template 282: one wrap mode). A value that
// differs across the selection shows as an empty field and stays as it is while the field
// stays empty.
#pragma once

#include "text/model/textstyle.h"
#include "winkit/basedialog.h"

class CParagraphDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 249;
    static constexpr UINT kHelpContext = 9436;
    enum Measurement { LeftIndent, RightIndent, FirstIndent, LineSpacing, SpaceBefore, SpaceAfter, kMeasurements };
    enum : int { kAlignment = 504, kSpacingMode = 503 };
    static const int kControls[kMeasurements];

    // From the paragraph group of the style.
    CParagraphDialog(const CTextStyle& style, CWnd* owner = nullptr);

    // The style's paragraph attributes become mixed; then each measurement that has a value
    // is stored, and the alignment and the line-spacing mode always.
    void GetParagraphStyle(CTextStyle& style) const;

    double m_values[kMeasurements] = {};
    BOOL m_hasValue[kMeasurements] = {};
    int m_alignment = 0;
    int m_spacingMode = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};

class CTextWrapDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 282;
    static constexpr UINT kHelpContext = 9442;
    static constexpr int kFirstMode = 526;

    // mode -1: the selected objects differ.
    explicit CTextWrapDialog(int mode, CWnd* owner = nullptr);

    int m_mode;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};
