// The layout of a sheet of labels (also envelopes and business cards): sheet size, a grid of
// equal cells with their pitches, an optional extra gap before one row, the text margins inside
// a cell and the label's outline shape. Lengths are 16.16 inches unless said otherwise.
// The drawing of sheets and label outlines is in pageobjects/labelsheet.h.
//
// Stored form (also the records of the label data files), little-endian:
//   u16 114, then the 114-byte block:
//     0  u16  (not interpreted)       2  u16  sheet kind (1 continuous form)
//     4  u16  (not interpreted)       6  u16  (not interpreted; 1 after InitGrid)
//     8  u16  margin mode            10  i32  sheet width       14  i32  sheet height
//    18  i32  second width           22  i32  second height     26  u16  label shape
//    28  u16  columns                30  u16  rows              32  i32  origin x
//    36  i32  origin y               40  i32  cell width        44  i32  cell height
//    48  i32  horizontal pitch       52  i32  vertical pitch    56  i32  corner radius
//    60  i32  extra gap              64  u16  gap row (0 none)
//    66  4 x i32 requested margins   82  4 x i32 minimum margins   98  4 x i32 effective margins
//   then the name as a string (u16 length counting the terminating zero, the characters, 0).
// A shorter block reads its missing fields as 0; a longer one's surplus is skipped. The margins
// are recomputed after every read.
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"
#include "storage/errorcode.h"

class CStorageDevice;

class CLabelSheetLayout {
public:
    static constexpr uint16_t kBlockSize = 114;

    enum Shape : WORD {
        Rectangle = 0,
        RoundedRectangle = 1,
        Ellipse = 2,
        Tabbed = 100,
        Keyhole = 101,
        WideKeyhole = 102
    };

    CLabelSheetLayout() = default;

    void InitGrid(LONG sheetWidth, LONG sheetHeight, LONG cellWidth, LONG cellHeight, WORD columns, WORD rows,
                  LONG originX, LONG originY, LONG pitchX, LONG pitchY);
    // One cell as large as the sheet.
    void InitSingleLabel(SIZE cellSize, SIZE secondSize, const LONG* requestedMargins, WORD sheetKind, WORD marginMode);

    // The rectangle of cell index (0-based, row by row); an index outside the grid is cell 0.
    RECT GetCellRect(LONG index) const;
    // The rectangle of the cell in a column and row (0-based), within the grid or not; lengths
    // beyond the 32-bit range are held at its ends.
    RECT GetCellRect(LONG column, LONG row) const;
    void SetMode(WORD mode, BOOL recompute);
    void SetMargins(const LONG* margins, BOOL recompute);
    void RecomputeMargins();

    // ERRORCODE_Full when the name is too long for its 16-bit length; nothing else can fail.
    ERRORCODE CheckStoredForm() const;
    ERRORCODE Read(CStorageDevice* device);
    ERRORCODE Write(CStorageDevice* device) const;
    LONG GetStoredSize(CStorageDevice* device) const;

    CString m_name;
    WORD m_word0 = 0;
    WORD m_sheetKind = 0;
    WORD m_word4 = 0;
    WORD m_word6 = 0;
    WORD m_marginMode = 0;
    LONG m_sheetWidth = 0;
    LONG m_sheetHeight = 0;
    LONG m_secondWidth = 0;
    LONG m_secondHeight = 0;
    WORD m_shape = Rectangle;
    WORD m_columns = 0;
    WORD m_rows = 0;
    LONG m_originX = 0;
    LONG m_originY = 0;
    LONG m_cellWidth = 0;
    LONG m_cellHeight = 0;
    LONG m_pitchX = 0;
    LONG m_pitchY = 0;
    LONG m_cornerRadius = 0;
    LONG m_extraGap = 0;
    WORD m_gapRow = 0;
    LONG m_requested[4] = {};  // left, top, right, bottom
    LONG m_minimum[4] = {};
    LONG m_effective[4] = {};
    LONG m_textWidth = 0;  // document units
    LONG m_textHeight = 0;
    LONG m_effectiveUnits[4] = {};

private:
    void Clear();
    void PackBlock(BYTE* block) const;
    void UnpackBlock(const BYTE* block);
    // Calls visit(offset, field) for every field of the stored block (WORD or LONG), in order:
    // the one list of the block's offsets, for packing and unpacking alike.
    template <class Layout, class Visit>
    static void VisitFields(Layout& l, Visit visit)
    {
        visit(0, l.m_word0), visit(2, l.m_sheetKind), visit(4, l.m_word4), visit(6, l.m_word6);
        visit(8, l.m_marginMode), visit(10, l.m_sheetWidth), visit(14, l.m_sheetHeight);
        visit(18, l.m_secondWidth), visit(22, l.m_secondHeight), visit(26, l.m_shape), visit(28, l.m_columns);
        visit(30, l.m_rows), visit(32, l.m_originX), visit(36, l.m_originY), visit(40, l.m_cellWidth);
        visit(44, l.m_cellHeight), visit(48, l.m_pitchX), visit(52, l.m_pitchY), visit(56, l.m_cornerRadius);
        visit(60, l.m_extraGap), visit(64, l.m_gapRow);
        for (int i = 0; i < 4; ++i)
            visit(66 + 4 * i, l.m_requested[i]), visit(82 + 4 * i, l.m_minimum[i]), visit(98 + 4 * i, l.m_effective[i]);
    }
};
