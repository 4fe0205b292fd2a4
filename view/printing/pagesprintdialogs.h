// Threads: one thread only, the message loop's.
// The print dialogs of the projects of several pages: the brochure's, which prints both sides,
// the outside or the inside, and the newsletter's, which prints a range of its pages; both offer
// both sides of the paper, remembered for each printer.
#pragma once

#include "view/printing/printdialog.h"

class CBrochurePrintDialog : public COrvPrintDialog {
public:
    static constexpr UINT IDD = 30856;
    static constexpr int kBothSides = 553, kOutside = 554, kInside = 555;

    explicit CBrochurePrintDialog(COrvDoc* document, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    int m_side = 0;  // 0 both sides, 1 the outside, 2 the inside

protected:
    void OnSide(UINT id);
    DECLARE_MESSAGE_MAP()
};

class CNewsletterPrintDialog : public COrvPrintDialog {
public:
    static constexpr UINT IDD = 30847;
    static constexpr UINT kAllPagesText = 334;

    explicit CNewsletterPrintDialog(COrvDoc* document, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// The print dialog of a project: its type's own, or the program's.
COrvPrintDialog* CreateProjectPrintDialog(COrvDoc* document, CWnd* parent);

// The printer's "DoubleSided" choice of the two dialogs (on unless the user took it off).
BOOL ReadDoubleSidedChoice(COrvDoc* document);
void WriteDoubleSidedChoice(COrvDoc* document, BOOL on);
