// A rotated picture as an upright image source of its device bounding box: the renderer
// draws the box at one source pixel per device pixel, and this adapter gives the box's rows,
// each pixel taken from the upright picture (read at its device size through the scaled row
// reader) by turning it back about the box centre. Box pixels that no picture pixel reaches
// are 0 and transparent in the mask rows the adapter gives, so that the box's corners leave
// the background also where no clip region is selected (off-screen bitmaps, exports). The
// picture's flips apply to the upright picture before it turns.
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
    // Box rows and their coverage (255 covered, 0 not); a row outside the renderer's source
    // window gives -2.
    ERRORCODE ReadRows(int32_t row, uint8_t* dest, int32_t count, uint8_t* maskDest) override;
    void EndRead() override;

    int32_t BoxWidth() const { return m_box_width; }
    int32_t BoxHeight() const { return m_box_height; }
    int32_t RowsPerWindow() const { return m_rows_per_window; }

private:
    ERRORCODE FillWindow(int32_t row);

    PictureRenderSettings m_picture;
    CImageInfo m_source_info;
    std::unique_ptr<CImageRowReader> m_reader;
    double m_cos = 1.0, m_sin = 0.0;
    int32_t m_upright_width = 0, m_upright_height = 0;
    int32_t m_box_width = 0, m_box_height = 0;
    int32_t m_first_row = 0, m_end_row = 0;
    int32_t m_bpp = 1;
    int32_t m_box_row_bytes = 0;
    std::vector<uint8_t> m_window;
    std::vector<uint8_t> m_coverage;  // one byte a box pixel of the window
    int32_t m_window_first = -1, m_window_end = -1;
    int32_t m_rows_per_window = 1;
    // The upright rows the current window reaches.
    std::vector<uint8_t> m_upright;
};
