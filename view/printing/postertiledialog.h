// Threads: one thread only, the message loop's.
// The poster sheets dialog: the page divided into the sheets of the current scale, where a
// click or a drag over sheets marks those to print (to print one damaged sheet again, say).
// The result is the print dialog's sheet mask: every sheet chosen, or none, prints them all.
#pragma once

#include "view/printing/postertiles.h"
#include "winkit/basedialog.h"

#include <vector>

class COrvDoc;
class CPosterTileDialog;

// Where the sheet boundaries fall on the page at a scale in percent, page document units: the
// first column's width and the step to the next, the same down.
struct PreviewTileLines {
    LONG columnStep = 0, rowStep = 0, firstColumn = 0, firstRow = 0;
};
PreviewTileLines ComputePreviewTileLines(const PosterPaper& paper, LONG pageWidth, LONG pageHeight, double percent,
                                         BOOL landscape);

// The page picture of the print scale and poster sheets dialogs: the page in a white box and
// the sheet boundaries in grey. Positions are in tenths of a pixel from the inside's corner.
struct TilePreviewGeometry {
    RECT inside{};
    LONG firstColumn = 0, columnStep = 1, firstRow = 0, rowStep = 1;  // tenths of a pixel
    int columns = 1, rows = 1;

    // The column and row under a point of the picture; FALSE outside it.
    BOOL HitTest(POINT point, int& column, int& row) const;
    // The cell of a sheet: from a pixel inside its left boundary line to its right one.
    RECT CellRect(int column, int row) const;
};
TilePreviewGeometry MakeTilePreview(const RECT& box, const PreviewTileLines& lines, LONG pageWidth, LONG pageHeight,
                                    int columns, int rows);
void DrawTilePreview(HDC dc, const TilePreviewGeometry& preview);

class CTilePreview : public CWnd {
public:
    explicit CTilePreview(CPosterTileDialog* owner) : m_owner(owner) {}

protected:
    // The picture takes the mouse itself (a plain static lets it through to the dialog).
    UINT OnNcHitTest(CPoint) { return HTCLIENT; }
    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

    CPosterTileDialog* m_owner;
    BOOL m_dragging = FALSE;
};

class CPosterTileDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 30725;
    static constexpr int kPreview = 199, kSelectAll = 205, kClearAll = 206;

    CPosterTileDialog(COrvDoc* document, double percent, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    // In: the print dialog's mask (empty: none chosen). Out after OK: the mask to print by,
    // empty when every sheet or none is chosen.
    std::vector<BYTE> m_mask;
    int m_selected = 0;

    // ---- what the picture asks ----
    void OnPress(POINT point);
    void OnDrag(POINT point);
    void Paint(HDC dc);
    LONG TileIndex(int column, int row) const;

protected:
    void OnSelectAll() { SetAll(1); }
    void OnClearAll() { SetAll(0); }
    void SetAll(BYTE value);
    void SetTile(int column, int row, BYTE value);
    DECLARE_MESSAGE_MAP()

    COrvDoc* m_document;
    double m_percent;
    PosterTileGeometry m_geometry;
    std::vector<BYTE> m_working;
    BYTE m_dragValue = 1;
    int m_lastColumn = -1, m_lastRow = -1;  // the sheet the drag was over last
    TilePreviewGeometry m_preview;
    CTilePreview m_picture{this};
};
