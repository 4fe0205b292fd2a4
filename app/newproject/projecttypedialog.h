// The first step of File New: a guided page that lists the project types, one line per
// document template with the template's icon and its new-file name. It is preset from the
// new-project settings (the type chosen last time) and writes the choice back into them:
// the type, its template, and the layout variant and paper index the type implies.
#pragma once

#include "controls/sheets/backdropdialog.h"

#include <vector>

class CDocTemplate;
class CNewProjectSettings;
class CWinApp;

// The colour of the File New dialogs' band.
constexpr COLORREF kNewProjectBackdrop = PALETTERGB(0x66, 0x33, 0x99);
// The main window's first-use tip (wParam the topic, lParam the dialog's colour).
constexpr UINT WM_ORV_FIRSTUSETIP = 0x2401;
constexpr WPARAM kTipProjectType = 2;

// The project type of a template (the program's own knows it; another is known by its
// resource id), 0 for one that is not a project's.
INT16 GetTemplateProjectType(const CDocTemplate* docTemplate);
// The application's templates in the order of its list.
std::vector<CDocTemplate*> GetTemplateList(const CWinApp* app);

// An owner-drawn list box of templates (item data: the template): each line the template's
// icon and its new-file name, at least as high as the icon.
class CProjectTypeList : public CWnd {
public:
    static constexpr int kIconSize = 32;
    static constexpr int kIconSpace = 36;

    // No icons while the list is being filled.
    void SetIconsShown(BOOL shown) { m_icons = shown ? 1 : 0; }
    void TakeFontMetrics();

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void DrawItem(DRAWITEMSTRUCT* item);
    void MeasureItem(MEASUREITEMSTRUCT* item);

private:
    WORD m_icons = 0;
    TEXTMETRIC m_metrics{};
};

class CProjectTypeDialog : public CBackdropDialog {
public:
    static constexpr UINT IDD = 101;
    static constexpr int IDC_TYPES = 161;
    static constexpr UINT IDC_CHOOSE = 140;

    CProjectTypeDialog(std::vector<CDocTemplate*> templates, const CNewProjectSettings& settings, UINT id = 0,
                       CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    // Writes the choice into the settings; called by the flow after OK.
    void ApplyTo(CNewProjectSettings& settings) const;

    CDocTemplate* GetChosenTemplate() const { return m_pChosenTemplate; }
    INT16 GetChosenType() const { return m_chosenType; }

protected:
    void UpdateButtons();
    CDocTemplate* SelectedTemplate();

    std::vector<CDocTemplate*> m_templates;
    int m_selectedIndex = 0;
    INT16 m_secondLayout;
    INT16 m_paperIndex;
    INT16 m_brochureChoice;
    CDocTemplate* m_pChosenTemplate = nullptr;
    INT16 m_chosenType;
    INT16 m_firstRunDone = 0;
    CProjectTypeList m_list;

    DECLARE_MESSAGE_MAP()
};
