/*
 * Prints picture files as a catalog, a grid of pictures with captions under them. PrintArtCatalog
 * runs the print dialog, where the grid is chosen, and hands the files to a CCatalogPrinter. Its
 * PrintPages fills the document's current object list with one page of cells, prints it, and
 * empties the list before the next. The document serves as a scratch page, so whatever its current
 * list holds is deleted. The number of cells on each page is kept for LastCatalogPages.
 */
#include "view/types/artcatalog.h"

#include "app/core/resourcestring.h"
#include "app/document/orvdoc.h"
#include "graphics/pictures/pictureobject.h"
#include "pageobjects/graphicimportinfo.h"
#include "pageobjects/pageobjectlist.h"
#include "platform/kernel/memory.h"
#include "platform/user/winuser.h"
#include "platform/winframework/afxprint.h"
#include "platform/winframework/ddx.h"
#include "storage/documentdatabase.h"
#include "view/printing/printpages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr UINT kCatalogTitle = 22264, kLayingOut = 22265;
constexpr LONG kMaxCaptionPoints = 12;

// Replaced as a whole after each print run; a dialog that is cancelled leaves the earlier counts
// in place.
std::vector<int> g_lastPages;

}  // namespace

CatalogGrid CatalogGridFor(LONG width, LONG height, int columns, int rows)
{
    CatalogGrid g;
    columns = std::clamp(columns, 1, 8);
    rows = std::clamp(rows, 1, 8);
    g.cellWidth = width / columns;
    g.cellHeight = height / rows;
    g.pictureWidth = g.cellWidth * 9 / 10;
    g.pictureHeight = g.cellHeight * 7 / 10;
    g.lineHeight = (g.cellHeight - g.pictureHeight) / 2;
    // A line's height in points (1800 units an inch, 72 points), a little under it.
    g.captionPoints = std::min<LONG>(kMaxCaptionPoints, g.lineHeight * 43 / 1800);
    return g;
}

// Fits the picture into the room with its proportions kept, and centres it. In a room of 4320 by
// 3150, a picture of 4000 by 3000 becomes 4200 by 3150, moved 60 to the right; one of 6000 by 3000
// would be 6300 wide at full height, so it becomes 4320 by 2160, moved 495 down.
RECT FitIntoCatalogCell(LONG w, LONG h, LONG left, LONG top, LONG roomWidth, LONG roomHeight)
{
    if (w <= 0 || h <= 0)
        return RECT{left, top, left, top};
    // The full height first; a picture too wide for it takes the full width.
    const int64_t atFullHeight = int64_t(roomHeight) * w / h;
    LONG width = roomWidth, height = static_cast<LONG>(int64_t(roomWidth) * h / w);
    if (roomWidth >= atFullHeight) {
        width = static_cast<LONG>(atFullHeight);
        height = roomHeight;
    }
    const LONG x = left + (roomWidth - width) / 2, y = top + (roomHeight - height) / 2;
    return RECT{x, y, x + width, y + height};
}

void CatalogCaption(const std::string& file, const char* description, std::string& first, std::string& second)
{
    const size_t cut = file.find_last_of("\\/");
    // The second line is the file's name without its folders; both kinds of slash count as
    // separators.
    second = cut == std::string::npos ? file : file.substr(cut + 1);
    first = description ? std::string(description).substr(0, 63) : std::string();
    // assign(count, char) rather than = " ": g++ 12 at -O3 warns falsely of an overlapping copy.
    if (first.empty() || first == second)
        first.assign(1, ' ');
}

// Rounds up, so a part-filled page counts: 25 files in 3 by 4 cells make (25 + 11) / 12 = 3 pages.
// The limits match CatalogGridFor's, and no files make no pages.
int CatalogPageCount(size_t files, int columns, int rows)
{
    const size_t cells = size_t(std::clamp(columns, 1, 8)) * size_t(std::clamp(rows, 1, 8));
    return static_cast<int>((files + cells - 1) / cells);
}

// ---- the print dialog -------------------------------------------------------------------------

CCatalogPrintDialog::CCatalogPrintDialog(COrvDoc* document, CWnd* parent) : COrvPrintDialog(document, IDD, parent) {}

// The grid buttons and the number boxes follow each other: a ready grid writes its numbers into
// the boxes, and typing in a box picks the custom grid. The focus test in SelectCustomGrid keeps
// the first from setting off the second.
BEGIN_MESSAGE_MAP(CCatalogPrintDialog, COrvPrintDialog)
ON_CONTROL_RANGE(BN_CLICKED, CCatalogPrintDialog::kFirstGrid, CCatalogPrintDialog::kLastGrid, OnGrid)
ON_BN_CLICKED(CCatalogPrintDialog::kCustomGrid, OnCustomGrid)
ON_EN_CHANGE(CCatalogPrintDialog::kColumns, SelectCustomGrid)
ON_EN_CHANGE(CCatalogPrintDialog::kRows, SelectCustomGrid)
END_MESSAGE_MAP()

void CCatalogPrintDialog::DoDataExchange(CDataExchange* dx)
{
    COrvPrintDialog::DoDataExchange(dx);
    DDX_Radio(dx, kFirstGrid, m_grid);
    DDX_Text(dx, kColumns, m_columns);
    // The range check must directly follow the exchange of its own box, because a failed check
    // puts the focus back on the control exchanged last.
    DDV_MinMaxInt(dx, m_columns, 1, 8);
    DDX_Text(dx, kRows, m_rows);
    DDV_MinMaxInt(dx, m_rows, 1, 8);
}

BOOL CCatalogPrintDialog::OnInitDialog()
{
    // The base class comes first, so that the grid button is already checked when
    // TakeGridFromCaption looks for it.
    const BOOL result = COrvPrintDialog::OnInitDialog();
    ::SendDlgItemMessage(m_hWnd, kColumns, EM_LIMITTEXT, 1, 0);
    ::SendDlgItemMessage(m_hWnd, kRows, EM_LIMITTEXT, 1, 0);
    TakeGridFromCaption();
    return result;
}

void CCatalogPrintDialog::OnOK()
{
    // A number outside the limits keeps the dialog open.
    if (!UpdateData(TRUE))
        return;
    COrvPrintDialog::OnOK();
}

// The ready grids are defined by their captions alone: "(3x4)" in a button's text puts 3 columns
// and 4 rows into the boxes. A changed or translated caption must keep that form, or the boxes
// keep their old numbers.
void CCatalogPrintDialog::TakeGridFromCaption()
{
    int chosen = 0;
    for (int id = kFirstGrid; id <= kCustomGrid && !chosen; ++id)
        if (::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED)
            chosen = id;
    if (!chosen)
        return;
    char caption[64] = {};
    ::GetDlgItemText(m_hWnd, chosen, caption, sizeof caption);
    const char* open = std::strchr(caption, '(');
    int columns = 0, rows = 0;
    if (!open || std::sscanf(open, "(%dx%d)", &columns, &rows) != 2)
        return;
    ::SetDlgItemInt(m_hWnd, kColumns, static_cast<UINT>(columns), TRUE);
    ::SetDlgItemInt(m_hWnd, kRows, static_cast<UINT>(rows), TRUE);
}

void CCatalogPrintDialog::OnGrid(UINT) { TakeGridFromCaption(); }

void CCatalogPrintDialog::OnCustomGrid()
{
    if (HWND columns = ::GetDlgItem(m_hWnd, kColumns))
        ::SetFocus(columns);
}

void CCatalogPrintDialog::SelectCustomGrid()
{
    // Only what the user types: the numbers a ready grid puts in come while it has the focus.
    if (!m_hWnd || ::IsDlgButtonChecked(m_hWnd, kCustomGrid) == BST_CHECKED)
        return;
    const HWND focus = ::GetFocus();
    if (focus && (focus == ::GetDlgItem(m_hWnd, kColumns) || focus == ::GetDlgItem(m_hWnd, kRows)))
        ::CheckRadioButton(m_hWnd, kFirstGrid, kCustomGrid, kCustomGrid);
}

// ---- laying out and printing ------------------------------------------------------------------

CCatalogPrinter::CCatalogPrinter(COrvDoc* document, std::vector<std::string> files)
    : CProjectPrinter(nullptr, document), m_files(std::move(files))
{
}

// Each object is unlinked before it is deleted, so First() always gives a live one and the loop
// ends with the list empty.
void CCatalogPrinter::ClearPage()
{
    CPageObjectList* list = m_document->GetCurrentObjectList();
    if (!list)
        return;
    while (CPageObject* object = list->First()) {
        list->RemoveNode(object);
        object->ReleaseReferences();
        delete object;
    }
}

// Lays out one file's picture and caption with the cell's corner at x, y. FALSE, which ends the
// whole catalog, comes from a missing database or list or a failed caption, not from a file that
// cannot be read as a picture.
BOOL CCatalogPrinter::LayOutCell(const std::string& file, LONG x, LONG y, const CatalogGrid& grid)
{
    CDocumentDatabase* database = m_document->GetDatabase();
    CPageObjectList* list = m_document->GetCurrentObjectList();
    if (!database || !list)
        return FALSE;
    CGraphicImportInfo import;
    import.m_fileName = file.c_str();
    import.m_flags = 0;
    // Cleared so that an error from an earlier file is not taken for this one's.
    database->m_lastError = 0;
    auto* picture =
        dynamic_cast<CPictureObject*>(database->CreateObjectOfType(OBJECT_PICTURE, reinterpret_cast<LPARAM>(&import)));
    SIZE natural{};
    char description[65] = {};
    BOOL described = FALSE;
    if (picture && picture->GetNaturalSize(&natural) && natural.cx > 0 && natural.cy > 0) {
        // From here the picture belongs to the list, and ClearPage deletes it.
        list->AddTail(picture);
        const RECT r = FitIntoCatalogCell(natural.cx, natural.cy, x, y, grid.pictureWidth, grid.pictureHeight);
        picture->SetUnrotatedRect(r.left, r.top, r.right, r.bottom);
        picture->PlaceInRect(nullptr, 0);
        described = picture->GetDescription(description, sizeof description);
    } else if (picture) {
        // A file that is no picture still gets its caption.
        picture->ReleaseReferences();
        // This picture never reached the list, so ClearPage would not find it.
        delete picture;
        picture = nullptr;
    }
    std::string first, second;
    CatalogCaption(file, picture && described ? description : nullptr, first, second);
    // Sizes are in 16.16 points. The description has the full size and the file name about eight
    // tenths of it, so 12 points go with about 9.6.
    const LONG size = grid.captionPoints << 16;
    const RECT caption{x, y + grid.pictureHeight, x + grid.pictureWidth, y + grid.pictureHeight + 2 * grid.lineHeight};
    return AddPrintTextFrame(m_document, caption, {TextRun{first + "\n", FALSE, size}, TextRun{second, FALSE, size / 10 * 8}},
                             1, static_cast<int>(grid.captionPoints));
}

// Gives 0 when every page was printed, -1 when a cell could not be laid out, or else the first
// result of PrintSheet that is not 0.
int CCatalogPrinter::PrintPages()
{
    auto* dialog = dynamic_cast<CCatalogPrintDialog*>(m_job.dialog);
    const int columns = dialog ? std::clamp(dialog->m_columns, 1, 8) : 1,
              rows = dialog ? std::clamp(dialog->m_rows, 1, 8) : 1;
    RECT page{};
    m_document->GetPageBounds(&page);
    m_job.tile = page;
    const CatalogGrid grid = CatalogGridFor(page.right - page.left, page.bottom - page.top, columns, rows);
    const LONG total = CatalogPageCount(m_files.size(), columns, rows);
    m_pageCells.clear();
    CString detail;
    LoadResourceString(kLayingOut, detail);
    size_t next = 0;
    LONG n = 0;
    int result = 0;
    while (next < m_files.size()) {
        m_job.SetStatusDetail(detail);
        ClearPage();
        int cells = 0;
        {
            CWinApp* app = AfxGetApp();
            if (app)
                app->BeginWaitCursor();
            // Cells fill from left to right and then down. Both loops watch next, so the last page
            // may stop in the middle of a row.
            for (int r = 0; r < rows && next < m_files.size(); ++r)
                for (int c = 0; c < columns && next < m_files.size(); ++c, ++cells)
                    if (!LayOutCell(m_files[next++], page.left + c * grid.cellWidth, page.top + r * grid.cellHeight, grid)) {
                        // This return skips the clean-up below, so it clears the page and ends the
                        // wait cursor itself.
                        ClearPage();
                        if (app)
                            app->EndWaitCursor();
                        return -1;
                    }
            if (app)
                app->EndWaitCursor();
        }
        if (!m_document->GetCurrentObjectList() || !m_document->GetCurrentObjectList()->First())
            continue;
        // Counted before printing, so a page whose printing fails or is cancelled is still in the
        // list.
        m_pageCells.push_back(cells);
        result = PrintSheet(++n, total, 0, 0);
        if (result != 0)
            break;
    }
    ClearPage();
    return result;
}

int PrintArtCatalog(COrvDoc* document, const std::vector<std::string>& files, CWnd* parent)
{
    if (!document)
        return -1;
    CString title;
    LoadResourceString(kCatalogTitle, title);
    document->SetTitle(title);
    CPrintInfo info;
    // CPrintInfo comes with a dialog of its own and deletes m_pPD when it goes. The old one is
    // freed here, and the new one must not be deleted by hand on any return below.
    delete info.m_pPD;
    auto* dialog = new CCatalogPrintDialog(document, parent);
    info.m_pPD = dialog;
    info.SetMinPage(1);
    info.SetMaxPage(1);
    // The program's printer, asked for the portrait page the catalog lays out.
    if (CWinApp* app = AfxGetApp(); app && app->m_hDevNames) {
        dialog->m_pd.hDevMode = app->m_hDevMode;
        dialog->m_pd.hDevNames = app->m_hDevNames;
        if (auto* mode = static_cast<DEVMODE*>(GlobalLock(app->m_hDevMode))) {
            // This writes into the program's own printer settings, not a copy, and dmFields must
            // name the orientation for the driver to heed it.
            mode->dmOrientation = DMORIENT_PORTRAIT;
            mode->dmFields |= DM_ORIENTATION;
            GlobalUnlock(app->m_hDevMode);
        }
    }
    if (dialog->DoModal() != IDOK)
        return -1;
    // The printer chosen in the dialog becomes the program's.
    if (CWinApp* app = AfxGetApp())
        app->SelectPrinter(dialog->m_pd.hDevNames, dialog->m_pd.hDevMode);
    if (!dialog->m_pd.hDC && !dialog->CreatePrinterDC())
        return -1;
    // Comes after the printer is settled and before printing, because PrintPages takes the grid's
    // size from the document's page.
    document->UpdatePaperInfo();
    CCatalogPrinter printer(document, files);
    const int result = printer.PrintDocument(&info);
    // Taken whatever the result, so a run that was stopped reports the pages it reached.
    g_lastPages = printer.PageCells();
    return result;
}

const std::vector<int>& LastCatalogPages() { return g_lastPages; }
