// Threads: one thread only, the message loop's.
// The program's print dialog: the common print dialog with the program's own template, which
// adds the print scale, how the project tiles into a poster at that scale, and the printer's
// fast-bitmaps choice, and for projects of several pages both sides of the paper with the
// printer's instruction pages. Choosing another printer in its setup resets the scale to 100 percent.
#pragma once

#include "platform/winframework/afxdlgs.h"

#include <vector>

class COrvDoc;

class COrvPrintDialog : public CPrintDialog {
public:
    static constexpr UINT IDD = 1559;
    static constexpr int kScaleButton = 190, kScaleText = 191, kPosterButton = 192, kPosterText = 193,
                         kFastBitmaps = 459, kDoubleSided = 536, kInstructions = 537,
                         kSetup = 1024, kGamma = 1025, kPrinterLine = 1088;

    COrvPrintDialog(COrvDoc* document, UINT templateId = IDD, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The scale text (item 191) and the poster text (item 193) for the current scale.
    void UpdateScaleText();
    void UpdatePosterText();
    void SetDefaultScale();
    // The scale in percent; the poster text follows.
    void SetScale(double percent);

    double m_scale = 100.0;          // percent
    // Both sides of the paper (offered for projects of several pages).
    BOOL m_doubleSided = FALSE;
    std::vector<BYTE> m_tileMask;    // empty: every tile prints
    int m_selectedTiles = 0;
    COrvDoc* m_document;

protected:
    void OnScale();
    void OnPosterSheets();
    void OnFastBitmaps();
    void OnDoubleSided();
    // The printer's setup: another printer chosen there puts the scale back to 100 percent.
    void OnSetup();
    void OnGamma();
    void OnInstructions();
    // The instruction pages' box follows the double-sided one.
    void UpdateInstructionsBox();
    DECLARE_MESSAGE_MAP()
};
