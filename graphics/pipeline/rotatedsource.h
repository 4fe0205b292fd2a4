// A rotated picture as an upright image source of its device bounding box: the renderer
// draws the box at one source pixel per device pixel, and this adapter gives the box's rows,
// each pixel taken from the upright picture (read at its device size through the scaled row
// reader) by turning it back about the box centre. Box pixels that no picture pixel reaches
// are 0 and transparent in the mask rows the adapter gives, so that the box's corners leave
// the background also where no clip region is selected (off-screen bitmaps, exports). The
// picture's flips apply to the upright picture before it turns.
//
// The upright rows are read once, in the source's own order from the lowest row the drawing
// needs, into the row reader's cache; box pixels are picked straight from the cached rows, so
// that a drawing costs one read of the picture and one step per box pixel at any angle.
#pragma once

#include <memory>
#include <vector>

#include "graphics/pipeline/imagerenderer.h"
#include "graphics/records/imagerowreader.h"

class CRotatedImageRenderer : public CImageSourceAdapter {
public:
    CRotatedImageRenderer(CImageSource* source, const PictureRenderSettings& picture);

    // The description with width, height and row bytes unknown (-1) until Prepare.
    ERRORCODE GetInfo(CImageInfo* info) override;
    // The box: the renderer's device rectangle.
    void GetSize(int32_t* width, int32_t* height) override;
    ERRORCODE Prepare() override;
    ERRORCODE BeginRead(CImagePalette* palette) override;
    // Box rows and their coverage (255 covered, 0 not), turned straight into the caller's rows
    // from the window's upright rows; a row outside the renderer's source window gives -2.
    ERRORCODE ReadRows(int32_t row, uint8_t* dest, int32_t count, uint8_t* maskDest) override;
    void EndRead() override;
    // The last box row's columns that can hold picture pixels.
    bool CoveredColumns(int32_t* first, int32_t* last) const override;
    // 24-bit box rows, turned straight into the band, red and blue swapped on the way when asked.
    bool GivesDeviceRows(bool swap) override;
    ERRORCODE ReadDeviceRow(int32_t row, uint8_t* dest, int32_t start, int32_t count, uint8_t* maskDest) override;

    int32_t BoxWidth() const { return m_box_width; }
    int32_t BoxHeight() const { return m_box_height; }
    int32_t RowsPerWindow() const { return m_rows_per_window; }

private:
    static constexpr int32_t kWindowRows = 32;

    // Makes the window of box rows from row on: the upright rows it reaches, read.
    ERRORCODE FillWindow(int32_t row);
    // Box row y's columns [start, start + count) of the current window into out (red and blue
    // swapped with swap), and the whole row's coverage into covered when given.
    void TurnRow(int32_t y, uint8_t* out, int32_t start, int32_t count, uint8_t* covered, bool swap);
    // The box columns [*first, *last) of a row whose upright coordinates are u = X cos + a,
    // v = X sin + b that can reach the picture's rows [top, bottom); false when none.
    bool ColumnsReached(double a, double b, double top, double bottom, int32_t* first, int32_t* last) const;
    // The upright rows box rows first .. end - 1 reach: [*from, *to), inside the picture.
    void UprightRows(int32_t first, int32_t end, int32_t* from, int32_t* to) const;
    // The row reader's rows (the picture's, flipped vertically when it is) that upright rows
    // [from, to) show.
    void ReaderRows(int32_t from, int32_t to, int32_t* low, int32_t* high) const;
    // Points m_rows at upright rows [from, to): into the reader's cache, which is read up to
    // them first, or, for rows it could not keep, into rows read again for this window.
    ERRORCODE PointAtRows(int32_t from, int32_t to);

    PictureRenderSettings m_picture;
    CImageInfo m_source_info;
    std::unique_ptr<CImageRowReader> m_reader;
    double m_cos = 1.0, m_sin = 0.0;
    int32_t m_upright_width = 0, m_upright_height = 0;
    int32_t m_box_width = 0, m_box_height = 0;
    int32_t m_first_row = 0, m_end_row = 0;
    int32_t m_bpp = 1;
    int32_t m_box_row_bytes = 0;
    bool m_flip_x = false, m_flip_y = false;
    bool m_swap = false;  // device rows: red and blue swapped
    // The window's box rows and the upright rows they reach.
    int32_t m_window_first = -1, m_window_end = -1;
    int32_t m_window_from = 0, m_window_to = 0;
    int32_t m_rows_per_window = 1;
    // Reader rows below m_read_from are not cached; the reader has been read up to m_read_to.
    int32_t m_read_from = -1, m_read_to = -1;
    // Target column to the cached row's column, when the cache keeps source-width rows.
    std::vector<int32_t> m_columns;
    // The window's upright rows, from m_window_from on, whether each is a target row (else a
    // source-width row of the cache, whose columns m_columns picks), and rows read again.
    std::vector<const uint8_t*> m_rows;
    std::vector<uint8_t> m_target_rows;
    bool m_all_target_rows = true;
    int32_t m_covered_first = 0, m_covered_last = 0;  // the last row turned's columns that can be covered
    ptrdiff_t m_row_step = 0;  // from one of m_rows to the next when all are equally spaced, else 0
    std::vector<uint8_t> m_reread;
    std::vector<double> m_xcos, m_xsin;  // X cos and X sin of each box column's centre
};
