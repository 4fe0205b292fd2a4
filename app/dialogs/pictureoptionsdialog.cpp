/*
 * Loads a picture's colour and its vector or raster option into the dialog's fields, and takes the
 * choices back on OK. The picture itself is only read here; the graphic record's kind decides
 * which group of controls is disabled.
 */
#include "app/dialogs/pictureoptionsdialog.h"

#include "app/core/resourcestring.h"
#include "graphics/pictures/pictureobject.h"
#include "graphics/records/graphicrecord.h"
#include "platform/winframework/ddx.h"

BEGIN_MESSAGE_MAP(CPictureOptionsDialog, CBaseDialog)
ON_COMMAND(CPictureOptionsDialog::IDC_CUSTOM_COLOR, OnCustomColor)
END_MESSAGE_MAP()

CPictureOptionsDialog::CPictureOptionsDialog(CPictureObject* picture, CWnd* parent)
    : CBaseDialog(IDD, parent), m_picture(picture)
{}

BOOL CPictureOptionsDialog::IsVectorKind(int16_t kind)
{
    return kind == GRAPHIC_CGM || kind == GRAPHIC_WPG || kind == GRAPHIC_WMF;
}

BOOL CPictureOptionsDialog::OnInitDialog()
{
    CGraphicRecord* record = m_picture ? m_picture->LockGraphicRecord() : nullptr;
    if (!record) {
        // Ends with a code of its own, so the caller can tell a missing record from Cancel.
        EndDialog(kPictureMissing);
        return FALSE;
    }
    // The kind is read while the record is locked; the record is released before anything else is
    // done.
    const BOOL vector = IsVectorKind(record->m_graphic_kind);
    ReleaseRecordReadOnly(record);
    if (vector) {
        for (int id : {IDC_RASTER_LABEL, IDC_ORDERED, IDC_DIFFUSION})
            EnableControl(id, FALSE);
        m_vectorOption = m_picture->m_picture.m_option1 & 1;
    } else {
        // For a vector picture m_rasterOption stays -1, which selects neither radio button.
        EnableControl(IDC_VECTOR_OPTION, FALSE);
        m_rasterOption = m_picture->m_picture.m_option2 ? 1 : 0;
    }
    m_color = static_cast<DWORD>(m_picture->m_picture.m_color);
    m_colorPicker.SubclassDlgItem(IDC_COLOR, this);
    m_colorPicker.RemeasureItems();
    CString none;
    m_colorPicker.FillColors(nullptr, LoadResourceString(IDS_NO_COLOR, none));
    m_colorPicker.SelectColor(m_color, m_color != kNoColor);
    return CBaseDialog::OnInitDialog();
}

void CPictureOptionsDialog::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Check(dx, IDC_VECTOR_OPTION, m_vectorOption);
    DDX_Radio(dx, IDC_ORDERED, m_rasterOption);
    // With no colour selected in the picker, the field takes the no-colour value.
    if (dx->m_bSaveAndValidate && !m_colorPicker.GetSelectedColor(m_color))
        m_color = kNoColor;
}
