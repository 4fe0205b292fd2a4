/*
 * Lets the user edit the paragraph attributes of a text style, and in a second, smaller dialog one
 * wrap mode. The constructor turns the style's fixed-point measurements into doubles,
 * DoDataExchange moves them between members and controls, and GetParagraphStyle turns them back.
 * The control, range and field tables are read with the same index, so their entries must stay in
 * step.
 */
#include "text/dialogs/paragraphdialog.h"

#include "platform/winframework/ddx.h"

// ---- paragraph dialog ---------------------------------------------------------------------

const int CParagraphDialog::kControls[kMeasurements] = {496, 497, 498, 499, 495, 500};

namespace {

struct Range {
    double minimum, maximum;
};
// In Measurement order; the first-line indent alone may go below zero, which lets the first line
// hang out to the left.
constexpr Range kRanges[CParagraphDialog::kMeasurements] = {{0, 99}, {0, 99}, {-99, 99}, {0, 99}, {0, 99}, {0, 99}};

LONG CTextStyle::*const kFields[CParagraphDialog::kMeasurements] = {
    &CTextStyle::m_leftIndent,   &CTextStyle::m_rightIndent, &CTextStyle::m_firstIndent,
    &CTextStyle::m_lineSpacing,  &CTextStyle::m_spaceBefore, &CTextStyle::m_spaceAfter,
};

}  // namespace

CParagraphDialog::CParagraphDialog(const CTextStyle& style, CWnd* owner) : CBaseDialog(IDD, owner)
{
    m_nIDHelp = kHelpContext;
    for (int i = 0; i < kMeasurements; ++i) {
        const LONG v = style.*kFields[i];
        m_hasValue[i] = v != kMixedLong;
        // Measurements are 16.16 fixed point: 98304 becomes 1.5. The 0.0 of a mixed value is a
        // filler that m_hasValue keeps from being used.
        m_values[i] = m_hasValue[i] ? v / 65536.0 : 0.0;
    }
    m_alignment = style.m_alignment;
    m_spacingMode = style.m_spacingMode;
}

void CParagraphDialog::GetParagraphStyle(CTextStyle& style) const
{
    // Must come before the loop, which skips empty fields and so leaves them mixed.
    style.SetParagraphMixed();
    for (int i = 0; i < kMeasurements; ++i)
        if (m_hasValue[i])
            style.*kFields[i] = static_cast<LONG>(m_values[i] * 65536.0);
    style.m_alignment = static_cast<int16_t>(m_alignment);
    style.m_spacingMode = static_cast<int16_t>(m_spacingMode);
}

BOOL CParagraphDialog::OnInitDialog()
{
    static const char* const kAlignments[] = {"Left", "Centre", "Right", "Justified"};
    for (const char* name : kAlignments)
        SendDlgItemMessage(kAlignment, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // The alignment names are added first because the base call exchanges data, and an index can
    // only be selected in a filled list.
    return CBaseDialog::OnInitDialog();
}

void CParagraphDialog::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    for (int i = 0; i < kMeasurements; ++i) {
        if (dx->m_bSaveAndValidate)
            DDX_OptionalDouble(dx, kControls[i], m_values[i], m_hasValue[i], kRanges[i].minimum, kRanges[i].maximum);
        else
            SetOptionalDoubleText(this, kControls[i], m_values[i], -4, m_hasValue[i]);
    }
    DDX_CBIndex(dx, kAlignment, m_alignment);
    DDX_Radio(dx, kSpacingMode, m_spacingMode);
}

// ---- text-wrap dialog ---------------------------------------------------------------------

CTextWrapDialog::CTextWrapDialog(int mode, CWnd* owner) : CBaseDialog(IDD, owner), m_mode(mode) { m_nIDHelp = kHelpContext; }

void CTextWrapDialog::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    // Mode -1 leaves every radio button unchecked, and comes back if none is chosen.
    DDX_Radio(dx, kFirstMode, m_mode);
}
