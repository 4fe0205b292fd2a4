// Threads: one thread only, the message loop's.
// The printer alignment dialog: the current printer's margins and where the centre lines of a
// test page land, for portrait and landscape apart. The user measures the printed cross and
// types the distances; the dialog turns them into the printer's margins and print offsets and
// keeps them in the printer settings file.
#pragma once

#include "winkit/basedialog.h"

class CPrinterInfo;

// The command that opens the dialog (File > Printer Alignment).
inline constexpr UINT ID_PRINTER_ALIGNMENT = 453;

// Inches, measured from the paper's edges.
struct AlignmentValues {
    double left = 0, top = 0, right = 0, bottom = 0;
    double across = 0;  // where the vertical centre line lands, from the left edge
    double down = 0;    // where the horizontal centre line lands, from the top edge
};

// The values of a printer object (index 0 portrait, 1 landscape: turned into landscape terms).
AlignmentValues LoadAlignment(const CPrinterInfo& printer);
// Margins equal to the printer's unprintable borders and the lines at the paper's middle.
AlignmentValues ResetAlignment(const CPrinterInfo& printer);
// FALSE, changing nothing, when the values do not fit the paper; otherwise the printer
// object's margins and offsets.
BOOL StoreAlignment(CPrinterInfo& printer, const AlignmentValues& values);

class CPrinterAlignDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 202;
    static constexpr int kDown = 451, kAcross = 452, kTop = 453, kBottom = 454, kLeft = 455, kRight = 456,
                         kPortrait = 457, kLandscape = 458, kReset = 449, kTestPage = 448, kPreview = 343;
    static constexpr UINT kDoesNotFit = 22230;

    // The two printer objects, portrait and landscape.
    CPrinterAlignDialog(CPrinterInfo* portrait, CPrinterInfo* landscape, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    int m_orientation = 1;  // 1 portrait, 2 landscape

protected:
    CPrinterInfo* Current() const { return m_orientation == 2 ? m_landscape : m_portrait; }
    void Fill(const AlignmentValues& values);
    BOOL Read(AlignmentValues& values);
    void OnPortrait();
    void OnLandscape();
    void OnReset();
    void OnTestPage();
    LRESULT OnDrawItem(WPARAM id, LPARAM item);
    // A field that takes the focus shows its distance in the picture.
    void OnFieldFocus(UINT) { ::InvalidateRect(::GetDlgItem(m_hWnd, kPreview), nullptr, FALSE); }
    void PlacePreview();
    DECLARE_MESSAGE_MAP()

    RECT m_previewArea{};  // the template's place for the picture

    CPrinterInfo* m_portrait;
    CPrinterInfo* m_landscape;
};

// The dialog's picture of the test page (not to scale): the page, its two centre lines, the
// letters A and B as the test page prints them, and in red the distance of the field with the
// focus (0: none) with an arrow head at each end.
void DrawAlignmentPreview(HDC dc, const RECT& rect, int focusedField);

// The test page for the printer object: hairlines across the middle of the paper, the letter A
// above and right of their crossing and B below and left, printed on the program's printer.
// FALSE when no page could be made or printed.
BOOL PrintAlignmentTestPage(const CPrinterInfo& printer);

// Runs the dialog; after OK both printer objects' settings are saved. TRUE after OK.
BOOL RunPrinterAlignment(CPrinterInfo* portrait, CPrinterInfo* landscape, CWnd* parent);
