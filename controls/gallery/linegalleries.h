// The line galleries: one column of line samples with their labels, a row for no line and a
// row that opens the custom width dialog. The line gallery offers the point widths; the text
// outline gallery adds the widths relative to the text's size and the special outline looks.
//
// A line is a style (0 none, 1 hairline, -1 a width, 4 to 6 the special looks), a variant (1: the
// width is relative to the text size) and a 16.16 width.
#pragma once

#include "controls/gallery/popupwnd.h"
#include "storage/fixed.h"

struct GalleryLine {
    UINT m_label;  // string resource with one integer field for the points
    int16_t m_style;
    int16_t m_variant;
    Fixed m_width;
};

// Labels of the line entries.
enum : UINT {
    IDS_LINE_HAIRLINE = 22306,
    IDS_LINE_THIN = 22350,
    IDS_LINE_MEDIUM = 22363,
    IDS_LINE_THICK = 22383,
    IDS_LINE_POINTS = 22384,
    IDS_LINE_SHADED = 262,
    IDS_LINE_DOUBLE = 263,
    IDS_LINE_DIAGONAL = 264,
};

class CLineGalleryPopup : public CGalleryPopup {
public:
    static constexpr int kMaxWidth = 72;

    void Setup(CWnd* parent) override;
    void DrawBackground(CDC* dc) override;
    void DrawCell(CDC* dc, int cell, const RECT& rect, BOOL selected) override;
    void Choose() override;
    void More() override;

    void GetLine(int16_t* style, int16_t* variant, Fixed* width) const;
    // Style 0 is no line (the none row); otherwise the first entry equal in all three is current.
    void SetLine(int16_t style, int16_t variant, Fixed width);

protected:
    virtual const GalleryLine* Entries(int* count) const;
    // The points a sample stands for.
    static int SamplePoints(const GalleryLine& entry);

    int16_t m_style = 0, m_variant = 0;
    Fixed m_width = 0;
    BOOL m_moreChosen = FALSE;
};

class CTextOutlineGalleryPopup : public CLineGalleryPopup {
protected:
    const GalleryLine* Entries(int* count) const override;
};
