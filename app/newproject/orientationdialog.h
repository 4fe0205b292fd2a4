// The step of File New after the type picker for most project types: portrait or landscape
// (tall or wide), for cards the fold, for brochures the number of panels, with a picture
// beside the choices of what the result will look like. Preset from the new-project
// settings; the flow stores the choices back after OK (StoreChoices).
#pragma once

#include "app/newproject/metafilepreview.h"
#include "controls/sheets/backdropdialog.h"

class CNewProjectSettings;

class COrientationDialog : public CBackdropDialog {
public:
    static constexpr UINT IDD = 352;
    static constexpr int IDC_PREVIEW = 367;
    static constexpr int IDC_ORIENTATION_LABEL = 435, IDC_FIRST_ORIENTATION = 162, IDC_SECOND_ORIENTATION = 163;
    static constexpr int IDC_FOLD_LABEL = 436, IDC_FIRST_FOLD = 164, IDC_SECOND_FOLD = 165;
    static constexpr int IDC_PANELS_LABEL = 560, IDC_TWO_PANELS = 561, IDC_THREE_PANELS = 562, IDC_FOUR_PANELS = 563;
    static constexpr UINT IDC_CHOOSE = 140;

    // templateId and helpId 0 mean 352.
    COrientationDialog(const CNewProjectSettings& settings, UINT templateId = 0, UINT helpId = 0,
                       CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    // The settings after OK: the paper index from the orientation, and what the type takes
    // of the fold and panel choices.
    void StoreChoices(CNewProjectSettings& settings) const;

    // The preview's resource name for the buttons now checked: the type's base, one letter
    // for the orientation, one for the fold, one for the panels and "WMF"; empty for a type
    // without a row.
    CString PreviewName() const;
    const CMetafilePreview& GetPreview() const { return m_preview; }

    int m_fold;         // 1: the second fold variant
    int m_orientation;  // 0: the first button (162)
    int m_panels;       // 0 to 2: two to four panels
    INT16 m_type;

protected:
    void ShowGroups();
    void NameChoices();
    void RefreshPreview();
    void OnBack() { EndDialog(IDC_BACK); }

    CMetafilePreview m_preview;

    DECLARE_MESSAGE_MAP()
};
