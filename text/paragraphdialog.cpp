/*
 * Moves paragraph measurements between a text style and a dialog, and handles the choice of
 * text-wrap mode. The style keeps lengths as 16.16 numbers, the dialog as doubles with a flag; a
 * measurement that is mixed shows as an empty field, and an empty field comes back as mixed. The
 * constructor takes the values from the style, DoDataExchange passes them to and from the
 * controls, and GetParagraphStyle builds the resulting style.
 */
#include "text/paragraphdialog.h"

#include <cmath>

#include "platform/winframework/ddx.h"
#include "storage/textutil.h"

// Works only from control to variable; SetOptionalDoubleText does the other direction.
void DDX_OptionalDouble(CDataExchange* dx, int id, double& value, BOOL& hasValue, double minimum, double maximum)
{
    if (!dx->m_bSaveAndValidate)
        return;
    HWND control = dx->PrepareEditCtrl(id);
    char text[64] = {};
    ::GetWindowText(control, text, sizeof text);
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '\0') {
        hasValue = FALSE;
        return;
    }
    // Read into a local first, so value and hasValue change only when the number has passed both
    // checks.
    double number = 0;
    DDX_Text(dx, id, number);
    DDV_MinMaxDouble(dx, number, minimum, maximum);
    value = number;
    hasValue = TRUE;
}

void SetOptionalDoubleText(CWnd* dialog, int id, double value, int decimals, BOOL hasValue)
{
    CString text;
    if (hasValue)
        FormatReal(value, decimals, text);
    ::SetDlgItemText(dialog->m_hWnd, id, text);
}

// ---- paragraph dialog ---------------------------------------------------------------------

const int CParagraphDialog::kControls[kMeasurements] = {496, 497, 498, 499, 495, 500};

namespace {

struct Range {
    double minimum, maximum;
};
// Matched by index with kControls and kFields, so the three must keep one order. Only the
// first-line indent may be negative.
constexpr Range kRanges[CParagraphDialog::kMeasurements] = {{0, 99}, {0, 99}, {-99, 99}, {0, 99}, {0, 99}, {0, 99}};

LONG CTextStyle::*const kFields[CParagraphDialog::kMeasurements] = {
    &CTextStyle::m_leftIndent,   &CTextStyle::m_rightIndent, &CTextStyle::m_firstIndent,
    &CTextStyle::m_lineSpacing,  &CTextStyle::m_spaceBefore, &CTextStyle::m_spaceAfter,
};

}  // namespace

CParagraphDialog::CParagraphDialog(const CTextStyle& style, CWnd* owner) : CDialog(IDD, owner)
{
    m_nIDHelp = kHelpContext;
    for (int i = 0; i < kMeasurements; ++i) {
        const LONG v = style.*kFields[i];
        m_hasValue[i] = v != kMixedLong;
        // 98304 / 65536 shows as 1.5.
        m_values[i] = m_hasValue[i] ? v / 65536.0 : 0.0;
    }
    m_alignment = style.m_alignment;
    m_spacingMode = style.m_spacingMode;
}

void CParagraphDialog::GetParagraphStyle(CTextStyle& style) const
{
    // Must come first: fields left empty are not written below and so stay mixed.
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
    // Added before the base call, which fills the controls and selects the alignment by its index
    // in this list.
    for (const char* name : kAlignments)
        SendDlgItemMessage(kAlignment, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    return CDialog::OnInitDialog();
}

void CParagraphDialog::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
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

CTextWrapDialog::CTextWrapDialog(int mode, CWnd* owner) : CDialog(IDD, owner), m_mode(mode) { m_nIDHelp = kHelpContext; }

void CTextWrapDialog::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Radio(dx, kFirstMode, m_mode);
}
