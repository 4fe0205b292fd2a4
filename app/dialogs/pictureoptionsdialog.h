// A picture's options: its colour (or none) and, by its kind, the option of a vector picture
// (a check box) or the dithering of a raster picture (ordered or by error diffusion). The
// document reads the values after OK and applies them.
#pragma once

#include "controls/pickers/colorpicker.h"
#include "winkit/basedialog.h"

class CPictureObject;

class CPictureOptionsDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 136;
    static constexpr int IDC_VECTOR_OPTION = 248;
    static constexpr int IDC_RASTER_LABEL = 246, IDC_ORDERED = 249, IDC_DIFFUSION = 250;
    static constexpr int IDC_COLOR = 556;
    static constexpr UINT IDC_CUSTOM_COLOR = 232;
    static constexpr UINT IDS_NO_COLOR = 22325;
    static constexpr DWORD kNoColor = 0xFF000000;
    static constexpr int kPictureMissing = 3;

    CPictureOptionsDialog(CPictureObject* picture, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // True for the kinds drawn as vectors (CGM, WPG, WMF).
    static BOOL IsVectorKind(int16_t kind);

    int m_vectorOption = 0;   // bit 0 of the picture's option word
    int m_rasterOption = -1;  // the picture's dither: 0 ordered, 1 error diffusion
    CPictureObject* m_picture;
    DWORD m_color = kNoColor;
    CColorPicker m_colorPicker;

protected:
    void OnCustomColor() { m_colorPicker.ChooseCustomColor(); }

    DECLARE_MESSAGE_MAP()
};
