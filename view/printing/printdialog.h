// Threads: one thread only, the message loop's.
// The program's print dialog: the common print dialog with the program's own template, which
// adds the print scale, how the project tiles into a poster at that scale, and the printer's
// fast-bitmaps choice. Choosing another printer in its setup resets the scale to 100 percent.
#pragma once

#include "platform/winframework/afxdlgs.h"

#include <vector>

class COrvDoc;

class COrvPrintDialog : public CPrintDialog {
public:
    static constexpr UINT IDD = 1559;
    static constexpr int kScaleButton = 190, kScaleText = 191, kPosterButton = 192, kPosterText = 193,
                         kFastBitmaps = 459;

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
    std::vector<BYTE> m_tileMask;    // empty: every tile prints
    int m_selectedTiles = 0;
    COrvDoc* m_document;

protected:
    void OnScale();
    void OnPosterSheets();
    void OnFastBitmaps();
    DECLARE_MESSAGE_MAP()
};
