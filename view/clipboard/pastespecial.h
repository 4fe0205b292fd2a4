// Threads: one thread only, the message loop's.
// Edit > Paste Special: the forms the clipboard holds that a project takes, one chosen in a
// dialog: the program's own objects as they were copied, or a picture of what was copied (a
// device-independent bitmap, as another program or this one's promise gives it), placed as a
// picture object in the middle of the panel. Either is one step of Undo.
#pragma once

#include "view/core/orvview.h"
#include "winkit/basedialog.h"

#include <vector>

namespace pastespecial {
// The forms offered, in the dialog's order.
enum Form : int { kObjects = 1, kPicture = 2 };
}  // namespace pastespecial

// The forms the clipboard holds now that can be pasted.
std::vector<int> PasteSpecialForms();

class CPasteSpecialDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 1600;
    static constexpr int IDC_FORMS = 1601, IDC_RESULT = 1602;
    // The first string of the forms' names and of what each does.
    static constexpr UINT IDS_FORM_NAMES = 22250, IDS_FORM_RESULTS = 22252;

    CPasteSpecialDialog(std::vector<int> forms, CWnd* parent = nullptr)
        : CBaseDialog(IDD, parent), m_forms(std::move(forms))
    {}
    BOOL OnInitDialog() override;
    void OnOK() override;
    // After OK: the form chosen.
    int m_chosen = 0;

protected:
    void ShowResult();

    std::vector<int> m_forms;

    DECLARE_MESSAGE_MAP()
};

// The dialog over the view's clipboard, and the chosen form pasted; the paste's error (-20
// when nothing was chosen or there was nothing to paste).
ERRORCODE PasteSpecial(COrvView* view);
