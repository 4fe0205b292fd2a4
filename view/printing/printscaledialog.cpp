/*
 * Links the five ways of stating a print scale and lets the user edit any one of them.
 * CPrintScaleModel takes the paper and page size, works out the limits in its constructor, and
 * turns a percentage into the other four values or one of those back into a percentage. The dialog
 * fills its fields from the model, finds the field whose text differs from what was last shown,
 * converts it to a percentage and fills the others from that. The percentage is thus the one value
 * the rest derive from.
 */
#include "view/printing/printscaledialog.h"

#include "app/core/projecttypes.h"
#include "app/core/resourcestring.h"
#include "app/document/orvdoc.h"
#include "platform/base/format.h"
#include "platform/user/winuser.h"
#include "platform/winframework/afxwin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Document units per inch, so a page 15300 units wide is 8.5 inches.
constexpr double kUnits = 1800.0;
constexpr UINT kRealRange = 22351, kSheetRange = 22352;

// Used for lower limits, and Down for upper ones, so that a rounded limit stays within the true
// range: 5.882 becomes 5.9 at one decimal. The 1e-7 keeps a value that is already round from
// moving a step through floating-point error.
double Up(double v, int decimals)
{
    const double f = std::pow(10.0, decimals);
    return std::ceil(v * f - 1e-7) / f;
}
double Down(double v, int decimals)
{
    const double f = std::pow(10.0, decimals);
    return std::floor(v * f + 1e-7) / f;
}
// 16.16 fixed point: 65536 is one inch.
double Inches(LONG fixed) { return fixed / 65536.0; }

std::string Format(double v, int decimals)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// The whole sheets of a printed length: at least one.
int WholeSheets(double printed, double overlap, double printable, double margins)
{
    // An overlap of 0 marks the direction of continuous paper, where the margins count as part of
    // the length.
    double c = printed - overlap + (overlap == 0 ? margins : 0);
    const double step = printable - overlap;
    if (step <= 0)
        return 1;
    // Rounds down where CPrintScaleModel::Sheets rounds up: 20 inches on 8-inch sheets with 0.25
    // overlap give 19.75 / 7.75 = 2.55, so 2 here and 3 there.
    return std::max(1, static_cast<int>(std::floor(c / step + 1e-9)));
}

}  // namespace

CPrintScaleModel::CPrintScaleModel(const PosterPaper& paper, LONG pageWidth, LONG pageHeight, BOOL landscape,
                                   BOOL banner)
    : m_width(std::max<LONG>(1, pageWidth)), m_height(std::max<LONG>(1, pageHeight))
{
    m_printableX = Inches(paper.width - paper.margins[0] - paper.margins[2]);
    m_marginsX = Inches(paper.margins[0] + paper.margins[2]);
    m_overlapX = 0.25;
    if (paper.continuous) {
        m_printableY = Inches(paper.height);
        m_overlapY = 0;
        m_marginsY = Inches(paper.margins[1] + paper.margins[3]);
    } else {
        m_printableY = Inches(paper.height - paper.margins[1] - paper.margins[3]);
        m_overlapY = 0.25;
        m_marginsY = Inches(paper.margins[1] + paper.margins[3]);
    }
    // The three pairs change axis together, and before FromScale is called below, as it reads
    // these members.
    if (landscape) {
        std::swap(m_printableX, m_printableY);
        std::swap(m_overlapX, m_overlapY);
        std::swap(m_marginsX, m_marginsY);
    }
    // The shorter side may print no smaller than 0.5 inch and the longer no larger than 340. An
    // 8.5 x 11 inch page gets 50 / 8.5 = 5.88 percent and 34000 / 11 = 3090.9. A banner is limited
    // by its height alone.
    const LONG s = banner ? m_height : std::min(m_width, m_height), l = banner ? m_height : std::max(m_width, m_height);
    const double low = 50.0 / (s / kUnits), high = 34000.0 / (l / kUnits);
    minimum = FromScale(low);
    maximum = FromScale(high);
    minimum.width = Up(minimum.width, 3), minimum.height = Up(minimum.height, 3);
    maximum.width = Down(maximum.width, 3), maximum.height = Down(maximum.height, 3);
    // Replaces the counts from FromScale, which include a partly used last sheet, with whole
    // sheets at the unrounded limits.
    minimum.across = WholeSheets(low * 0.01 * m_width / kUnits, m_overlapX, m_printableX, m_marginsX);
    minimum.down = WholeSheets(low * 0.01 * m_height / kUnits, m_overlapY, m_printableY, m_marginsY);
    maximum.across = WholeSheets(high * 0.01 * m_width / kUnits, m_overlapX, m_printableX, m_marginsX);
    maximum.down = WholeSheets(high * 0.01 * m_height / kUnits, m_overlapY, m_printableY, m_marginsY);
    minimum.percent = Up(low, 1);
    maximum.percent = Down(high, 1);
}

int CPrintScaleModel::Sheets(double printed, double overlap, double printable, double margins) const
{
    const double c = printed - overlap + (overlap == 0 ? margins : 0);
    const double step = printable - overlap;
    if (step <= 0)
        return 1;
    const double q = std::max(0.0, c / step);
    // The small tolerance keeps a length that fits a whole number of sheets from spilling onto one
    // more through rounding error.
    const int whole = static_cast<int>(std::floor(q + 1e-9));
    const bool fraction = q - whole > 1e-9;
    if (whole > 32766)
        return 1;
    return std::max(1, fraction ? whole + 1 : whole);
}

PrintScaleValues CPrintScaleModel::FromScale(double percent) const
{
    PrintScaleValues v;
    v.percent = percent;
    v.width = percent * 0.01 * m_width / kUnits;
    v.height = percent * 0.01 * m_height / kUnits;
    v.across = Sheets(v.width, m_overlapX, m_printableX, m_marginsX);
    v.down = Sheets(v.height, m_overlapY, m_printableY, m_marginsY);
    return v;
}

double CPrintScaleModel::ScaleForWidth(double inches) const { return inches / (m_width / kUnits) * 100.0; }
double CPrintScaleModel::ScaleForHeight(double inches) const { return inches / (m_height / kUnits) * 100.0; }

// The reverse of Sheets: 3 sheets of 8 inches with two overlaps of 0.25 print 23.5 inches, and
// Sheets gets (23.5 - 0.25) / 7.75 = 3 back. Without overlap the margins come off here, as Sheets
// adds them.
double CPrintScaleModel::ScaleForAcross(int n) const
{
    const double printed = n * m_printableX - (n - 1) * m_overlapX - (m_overlapX == 0 ? m_marginsX : 0);
    return ScaleForWidth(printed);
}

double CPrintScaleModel::ScaleForDown(int n) const
{
    const double printed = n * m_printableY - (n - 1) * m_overlapY - (m_overlapY == 0 ? m_marginsY : 0);
    return ScaleForHeight(printed);
}

// ---- the dialog -------------------------------------------------------------------------------

namespace {

RECT PageOf(COrvDoc* document)
{
    RECT page{0, 0, 1, 1};
    if (document)
        document->GetPageBounds(&page);
    return page;
}

}  // namespace

CPrintScaleDialog::CPrintScaleDialog(COrvDoc* document, CWnd* parent)
    : CBaseDialog(IDD, parent), m_document(document),
      m_model(DocumentPaper(document), PageOf(document).right, PageOf(document).bottom,
              document && document->GetPrinterIndex() == 1,
              document && document->GetProjectInfo().m_type == PROJECT_BANNER)
{
}

BEGIN_MESSAGE_MAP(CPrintScaleDialog, CBaseDialog)
ON_BN_CLICKED(CPrintScaleDialog::kApply, OnApply)
END_MESSAGE_MAP()

BOOL CPrintScaleDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_values = m_model.FromScale(m_scale);
    Fill();
    return TRUE;
}

// The field in except keeps the user's own text, yet that text is still recorded, so it no longer
// counts as changed. The texts are read back from the controls so that ApplyChangedField compares
// like with like; the default of 0 matches no field.
void CPrintScaleDialog::Fill(int except)
{
    const std::pair<int, std::string> texts[] = {{kScale, Format(m_values.percent, 1)},
                                                 {kWidth, Format(m_values.width, 3)},
                                                 {kHeight, Format(m_values.height, 3)},
                                                 {kAcross, std::to_string(m_values.across)},
                                                 {kDown, std::to_string(m_values.down)}};
    // Texts are stored by position, so this order has to match kOrder in ApplyChangedField.
    int i = 0;
    for (const auto& [id, text] : texts) {
        if (id != except)
            ::SetDlgItemText(m_hWnd, id, text.c_str());
        char now[64] = {};
        ::GetDlgItemText(m_hWnd, id, now, sizeof now);
        m_shown[i++] = now;
    }
}

// Takes the first field in kOrder whose text has changed and ignores any later one, whose text
// Fill then overwrites. With no change it returns TRUE, so OK can close the dialog.
BOOL CPrintScaleDialog::ApplyChangedField()
{
    static constexpr int kOrder[] = {kScale, kWidth, kHeight, kAcross, kDown};
    for (int i = 0; i < 5; ++i) {
        const int id = kOrder[i];
        char text[64] = {};
        ::GetDlgItemText(m_hWnd, id, text, sizeof text);
        if (m_shown[i] == text)
            continue;
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        // The whole text must be a number: an empty field, 12x and inf are refused.
        const bool number = end != text && *end == 0 && std::isfinite(value);
        double scale = 0;
        bool inRange = false;
        char message[256];
        CString format;
        if (id == kAcross || id == kDown) {
            const int low = id == kAcross ? m_model.minimum.across : m_model.minimum.down,
                      high = id == kAcross ? m_model.maximum.across : m_model.maximum.down;
            const bool whole = number && value == std::floor(value);
            inRange = whole && value >= low && value <= high;
            if (inRange)
                scale = id == kAcross ? m_model.ScaleForAcross(static_cast<int>(value))
                                      : m_model.ScaleForDown(static_cast<int>(value));
            wsnprintf(message, sizeof message, LoadResourceString(kSheetRange, format), low, high);
        } else {
            const int decimals = id == kScale ? 1 : 3;
            const double low = id == kScale ? m_model.minimum.percent : id == kWidth ? m_model.minimum.width : m_model.minimum.height;
            const double high = id == kScale ? m_model.maximum.percent : id == kWidth ? m_model.maximum.width : m_model.maximum.height;
            inRange = number && value >= low - 1e-9 && value <= high + 1e-9;
            if (inRange)
                scale = id == kScale ? value : id == kWidth ? m_model.ScaleForWidth(value) : m_model.ScaleForHeight(value);
            wsnprintf(message, sizeof message, LoadResourceString(kRealRange, format), Format(low, decimals).c_str(),
                      Format(high, decimals).c_str());
        }
        if (!inRange) {
            AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
            HWND field = ::GetDlgItem(m_hWnd, id);
            ::SetFocus(field);
            ::SendMessage(field, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
            return FALSE;
        }
        // A value typed from another field that lands a hair beyond a limit keeps to it.
        scale = std::clamp(scale, m_model.minimum.percent, m_model.maximum.percent);
        m_values = m_model.FromScale(scale);
        Fill(id);
        return TRUE;
    }
    return TRUE;
}

void CPrintScaleDialog::OnOK()
{
    if (!ApplyChangedField())
        return;
    // Written only once the field is accepted, so m_scale keeps its old value while the dialog
    // stays open.
    m_scale = m_values.percent;
    CBaseDialog::OnOK();
}
