// Threads: one thread only, the message loop's.
// The print scale dialog: the scale of a project in five linked ways, as a percentage, as the
// printed width or height in inches, or as the sheets across or down a poster covers. A field
// the user changed is checked against its limits when the user applies it (the Apply button,
// Enter or OK), and the other four follow it; a value out of range names the range and keeps
// the dialog open on that field.
#pragma once

#include "view/printing/postertiles.h"
#include "winkit/basedialog.h"

#include <string>

class COrvDoc;

// The five values for one scale.
struct PrintScaleValues {
    double percent = 100.0;
    double width = 0, height = 0;  // inches
    int across = 1, down = 1;
};

// The arithmetic of the dialog, on a page of width x height document units and its paper.
class CPrintScaleModel {
public:
    CPrintScaleModel(const PosterPaper& paper, LONG pageWidth, LONG pageHeight, BOOL landscape, BOOL banner);

    PrintScaleValues FromScale(double percent) const;
    // The scale that prints the page this wide or high (inches), or across so many sheets.
    double ScaleForWidth(double inches) const;
    double ScaleForHeight(double inches) const;
    double ScaleForAcross(int sheets) const;
    double ScaleForDown(int sheets) const;

    PrintScaleValues minimum, maximum;

private:
    int Sheets(double printed, double overlap, double printable, double margins) const;

    LONG m_width, m_height;
    // Inches: the printable size of one sheet, the overlap and the paper's side margins.
    double m_printableX = 8, m_printableY = 10.5, m_overlapX = 0.25, m_overlapY = 0.25, m_marginsX = 0,
           m_marginsY = 0;
};

class CPrintScaleDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 128;
    static constexpr int kWidth = 194, kHeight = 195, kAcross = 196, kDown = 197, kScale = 198, kApply = 200,
                         kPreview = 199;

    CPrintScaleDialog(COrvDoc* document, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    double m_scale = 100.0;  // in and out, percent

protected:
    // Checks the field the user changed and makes the others follow; FALSE when its value was
    // refused (the message was shown and the focus is back on it).
    BOOL ApplyChangedField();
    void Fill(int except = 0);
    void OnApply() { ApplyChangedField(); }
    DECLARE_MESSAGE_MAP()

    COrvDoc* m_document;
    CPrintScaleModel m_model;
    PrintScaleValues m_values;
    std::string m_shown[5];  // the texts last written, by field
};
