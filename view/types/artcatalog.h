// Threads: one thread only, the message loop's.
// The art catalog: a contact sheet of picture files. The user picks the files and a grid
// (columns by rows per page) in the catalog's print dialog; each page shows one picture per
// cell, fitted into the cell's upper part with its proportions kept, and under it a two-line
// caption, the picture's description and its file name. The pages are laid out one at a time
// on a scratch document that is never saved, each printed before the next is built.
#pragma once

#include "platform/base/windef.h"
#include "view/printing/printdialog.h"
#include "view/printing/printjob.h"

#include <string>
#include <vector>

// Where the parts of a cell lie (document units) for a page of width by height in a grid of
// columns by rows: the cell, the picture's room in its upper part, the caption's line height,
// and the caption's size in points.
struct CatalogGrid {
    LONG cellWidth = 0, cellHeight = 0;
    LONG pictureWidth = 0, pictureHeight = 0;
    LONG lineHeight = 0;
    LONG captionPoints = 0;
};
CatalogGrid CatalogGridFor(LONG width, LONG height, int columns, int rows);
// A picture of its natural size w by h fitted into the room, proportions kept, centred in it;
// (left, top) is the room's corner.
RECT FitIntoCatalogCell(LONG w, LONG h, LONG left, LONG top, LONG roomWidth, LONG roomHeight);
// The caption's two lines for a picture file: its description (a space when there is none or
// when it is the file's name itself) and the file's name without its folder.
void CatalogCaption(const std::string& file, const char* description, std::string& first, std::string& second);
// The pages n files take on a grid of columns by rows.
int CatalogPageCount(size_t files, int columns, int rows);

// The catalog's print dialog: the print dialog with the grid, one of seven ready ones (the
// columns and rows read from the end of their captions) or one of the user's own.
class CCatalogPrintDialog : public COrvPrintDialog {
public:
    static constexpr UINT IDD = 30727;
    static constexpr int kFirstGrid = 213, kLastGrid = 219, kCustomGrid = 220, kColumns = 221, kRows = 222;

    CCatalogPrintDialog(COrvDoc* document, CWnd* parent);
    BOOL OnInitDialog() override;
    // A grid beyond 1 to 8 either way keeps the dialog open with the range.
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;

    int m_grid = 0;  // 0 to 6 the ready grids, 7 the user's own
    int m_columns = 1;
    int m_rows = 1;

protected:
    // The chosen ready grid's numbers into the two edits (which leaves the choice as it is).
    void TakeGridFromCaption();
    void OnGrid(UINT id);
    void OnCustomGrid();
    // Typing into either edit chooses the user's own grid.
    void SelectCustomGrid();
    DECLARE_MESSAGE_MAP()
};

// Lays out and prints the catalog's pages on the scratch document.
class CCatalogPrinter : public CProjectPrinter {
public:
    CCatalogPrinter(COrvDoc* document, std::vector<std::string> files);
    // 0 when every page printed, -1 when a caption could not be made, else the job's answer.
    int PrintPages() override;

    // The pages printed and the cells each held (for the program's own checks).
    const std::vector<int>& PageCells() const { return m_pageCells; }

protected:
    // One cell at (x, y): its picture, when the file reads as one, and its caption; FALSE when
    // the caption could not be made.
    BOOL LayOutCell(const std::string& file, LONG x, LONG y, const CatalogGrid& grid);
    void ClearPage();

    std::vector<std::string> m_files;
    std::vector<int> m_pageCells;
};

// Runs the catalog's print dialog over the scratch document and prints the files: the job's
// answer, -1 when the dialog was cancelled.
int PrintArtCatalog(COrvDoc* document, const std::vector<std::string>& files, CWnd* parent);
// The last catalog job's pages and their cells (for the program's own checks).
const std::vector<int>& LastCatalogPages();
