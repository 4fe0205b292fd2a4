#include "controls/objectdialogs/textframedialog.h"

#include "app/core/pathmanager.h"
#include "platform/winframework/ddx.h"

namespace {

constexpr LONG kMixed = static_cast<LONG>(0x80000000);

LONG* Measure(FrameAttributes& a, int i)
{
    // Left, top, right, bottom are the stored insets' order; then the gutter.
    return i < 4 ? &a.m_insets[i] : &a.m_gutter;
}

}  // namespace

const int CTextFrameDialog::kControls[kMeasures] = {IDC_FRAME_LEFT, IDC_FRAME_TOP, IDC_FRAME_RIGHT, IDC_FRAME_BOTTOM,
                                                    IDC_FRAME_SPACING};

CTextFrameDialog::CTextFrameDialog(const FrameAttributes& attributes, CWnd* parent)
    : CBaseDialog(IDD_TEXT_FRAME, parent)
{
    auto& a = const_cast<FrameAttributes&>(attributes);
    for (int i = 0; i < kMeasures; ++i) {
        const LONG v = *Measure(a, i);
        m_hasValue[i] = v != kMixed;
        m_values[i] = m_hasValue[i] ? v / 65536.0 : 0.0;
    }
    m_hasColumns = attributes.m_columns != -1;
    m_columns = m_hasColumns ? attributes.m_columns : 1;
    m_warped = attributes.m_warp != nullptr;
    if (m_warped)
        m_warpName = attributes.m_warp->m_name.c_str();
}

BOOL CTextFrameDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_FRAME_SHAPES, this);
    char path[CPathManager::kPath];
    GetPathManager().ResolvePath(kWarpShapeFileName, path, FALSE, FALSE, nullptr);
    m_shapesRead = m_shapes.ReadWarpShapes(path);
    if (m_shapesRead)
        m_list.FillWarpShapes(m_shapes, "Rectangle");
    m_list.RemeasureItems();
    m_list.SelectWarpShape(m_warped ? &m_warpName : nullptr);
    return TRUE;
}

void CTextFrameDialog::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    for (int i = 0; i < kMeasures; ++i) {
        if (dx->m_bSaveAndValidate)
            DDX_OptionalDouble(dx, kControls[i], m_values[i], m_hasValue[i], 0.0, 99.0);
        else
            SetOptionalDoubleText(this, kControls[i], m_values[i], -4, m_hasValue[i]);
    }
    DDX_OptionalInt(dx, IDC_FRAME_COLUMNS, m_columns, m_hasColumns, 1, 20);
    if (dx->m_bSaveAndValidate && m_list.m_hWnd) {
        m_chosen.reset();
        // No line chosen (the frames' shape is not in the file): the shape stays.
        m_keepShape = m_list.GetCurSel() < 0;
        if (CWarpShape* shape = m_list.GetSelectedWarpShape())
            m_chosen = std::make_unique<CWarpShape>(*shape);
    }
}

void CTextFrameDialog::GetAttributes(FrameAttributes& a) const
{
    for (int i = 0; i < kMeasures; ++i)
        *Measure(a, i) = m_hasValue[i] ? static_cast<LONG>(m_values[i] * 65536.0) : kMixed;
    a.m_columns = m_hasColumns ? m_columns : -1;
    // Without the shape file the frames keep the shape they have.
    if (m_shapesRead && !m_keepShape)
        a.m_warp = m_chosen ? std::make_unique<CWarpShape>(*m_chosen) : nullptr;
}

BOOL AskTextFrameAttributes(FrameAttributes& attributes, CWnd* parent)
{
    CTextFrameDialog dialog(attributes, parent);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    dialog.GetAttributes(attributes);
    return TRUE;
}
