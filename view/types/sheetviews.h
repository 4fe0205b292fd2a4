// Threads: one thread only, the message loop's.
// The views of the sheet projects and how they print. A label or business-card project's page
// is one label; printing puts the design into every cell of each sheet of labels, from the
// start label the user picked on the first sheet, as many copies as asked. An envelope's page
// is the envelope; printing moves it to where the printer takes envelopes in (left, centre or
// right of the paper path, fed turned or not).
#pragma once

#include "app/document/labelprinting.h"
#include "platform/user/winuser.h"
#include "view/core/orvview.h"
#include "view/printing/printdialog.h"
#include "view/printing/printjob.h"

#include <vector>

class CLabelSheetLayout;
class CDataExchange;
class CPrinterInfo;

class CLabelView : public COrvView {
    DECLARE_DYNCREATE(CLabelView)
public:
    // The label in its own shape.
    CPageBackground* CreatePageBackground() override;
    // The print dialog's template.
    virtual UINT PrintDialogTemplate() const;
};

class CBizCardView : public CLabelView {
    DECLARE_DYNCREATE(CBizCardView)
public:
    UINT PrintDialogTemplate() const override;
};

class CEnvelopeView : public COrvView {
    DECLARE_DYNCREATE(CEnvelopeView)
};

// The label print dialog: the print dialog with how many copies of each label, whether they
// are collated, whether each set starts a sheet, and the label of the first sheet printing
// starts at.
class CLabelPrintDialog : public COrvPrintDialog {
public:
    static constexpr UINT IDD = 30794, IDD_CARDS = 30819;
    static constexpr int kNewSheetPerSet = 402, kStartButton = 403, kStartText = 196, kCopies = 1155,
                         kCollate = 3900;

    // records: the merge records each label prints one after the other (0: none).
    CLabelPrintDialog(COrvDoc* document, UINT templateId, CWnd* parent, int records = 0);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;

    // The job the choices make, with its total labels and sheets filled in.
    CLabelJob Job() const;
    void ComputeSheetCount();
    // The start label (0-based) and its number in the dialog.
    void SetStartCell(int cell);

    // The program's start-label dialog: TRUE with the chosen cell. None: the button is hidden.
    using StartLabelChooser = BOOL (*)(CWnd* parent, const CLabelSheetLayout& sheet, BOOL cards, int* cell);
    static void SetStartLabelChooser(StartLabelChooser chooser);

    int m_collate = 0;
    int m_newSheetPerSet = 0;
    int m_copies = 1;
    int m_startCell = 0;
    int m_records = 0;
    int m_total = 0;
    int m_sheets = 0;

protected:
    const CLabelSheetLayout* Sheet() const;
    int Cells() const;
    void UpdateEnabled();
    void OnCopiesChanged();
    void OnStartLabel();
    UINT m_template;
    DECLARE_MESSAGE_MAP()
};

// The envelope preview control's feed: wParam the envelope position word, lParam non-zero for
// a tractor-feed printer's pictures.
inline constexpr UINT kSetEnvelopeFeed = WM_USER + 0x241;

// The envelope print dialog: the print dialog with how the printer takes envelopes in, as a
// picture and in words; its Position button (or a click on the picture) changes it.
class CEnvelopePrintDialog : public COrvPrintDialog {
public:
    static constexpr UINT IDD = 30796;
    static constexpr int kPreview = 416, kPositionButton = 414, kPosition = 415;
    static constexpr UINT kFeedTexts = 22495;  // the six feeds, short side first then turned

    explicit CEnvelopePrintDialog(COrvDoc* document, CWnd* parent);
    BOOL OnInitDialog() override;
    // The printer's envelope position in words.
    static CString PositionText(WORD position);
    // Shows the first printer's feed.
    void ShowPosition();

    // The program's envelope position dialog: TRUE when the printers' feed was changed. None:
    // the button is hidden.
    using PositionChooser = BOOL (*)(CWnd* parent, WORD current);
    static void SetPositionChooser(PositionChooser chooser);

protected:
    void OnPosition();
    DECLARE_MESSAGE_MAP()
};

// Printing a sheet of labels: each sheet of the job in turn, the design drawn into each of its
// cells from the first one printed.
class CLabelPrinter : public CProjectPrinter {
public:
    using CProjectPrinter::CProjectPrinter;
    COrvPrintDialog* CreatePrintDialog() override;
    int PrintPages() override;
    void DrawPrintPage() override;
    void GetPageOrigin(LONG* x, LONG* y) override;

    // The cells each printed sheet held, in order (for the program's own checks).
    const std::vector<CLabelSheetRun>& Sheets() const { return m_sheets; }

protected:
    std::vector<CLabelSheetRun> m_sheets;
    const CLabelSheetRun* m_run = nullptr;
    LONG m_cell = -1;
};

// Printing an envelope where the printer takes it in. A printer that turns its landscape pages
// upside down gets the envelope's objects turned halfway round, so that the envelope comes out
// the right way up.
class CEnvelopePrinter : public CProjectPrinter {
public:
    using CProjectPrinter::CProjectPrinter;
    COrvPrintDialog* CreatePrintDialog() override;
    void GetPageOrigin(LONG* x, LONG* y) override;
    void DrawPrintPage() override;

protected:
    const CPrinterInfo* Printer() const;
    // Every object of the current page turned halfway round in the current panel; again puts
    // them back.
    void TurnObjects();
};

// The envelope's place on the printed page (16.16 inches from the printable origin): its
// insets, moved across by the feed position and along for a printer that turns the other way,
// back by the paper's margins.
POINT EnvelopeFeedOffset(const CLabelSheetLayout& envelope, const CLabelSheetLayout& paper,
                         const CPrinterInfo& printer);
// Which way the printer turns a page it takes envelopes on: 0 for envelopes fed turned (a
// portrait page), else its landscape angle, 90 or 270.
int EnvelopeRotation(const CPrinterInfo& printer);

// File > Print of the label, business-card and envelope views prints through their jobs.
void RegisterSheetPrinting();
