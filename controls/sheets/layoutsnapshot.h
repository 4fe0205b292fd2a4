// The model behind the object position sheet: a request describing the selected objects relative
// to the page, and a snapshot of them in layout units (one unit is the page's width on both
// axes), with the geometry of each object's rotated box that placing and aligning use.
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

#include <vector>

// One selected object, in document units (1/1800 inch) relative to the reference rectangle.
struct PlacementRecord {
    static constexpr DWORD kLine = 1, kFlipH = 2, kFlipV = 4;

    LONG left = 0, top = 0, right = 0, bottom = 0;  // the unrotated rectangle
    LONG naturalWidth = 0, naturalHeight = 0;       // the caller's; not used by the sheet
    DWORD flags = 0;
    LONG angle = 0;  // degrees in 16.16
};

struct PositionRequest {
    RECT reference{};  // the page panel; its left and top are 0
    std::vector<PlacementRecord> records;
};

struct CLayoutItem {
    double m_x = 0, m_y = 0;           // the unrotated top-left corner from the page's
    double m_width = 0, m_height = 0;  // the unrotated size
    BOOL m_visited = FALSE;            // while distributing
    DWORD m_flags = 0;
    double m_angle = 0;  // radians; 0 for a line
};

struct LayoutRect {
    double left = 0, top = 0, width = 0, height = 0;
};

class CLayoutSnapshot {
public:
    double m_unitX = 1.0;
    double m_unitY = 1.0;  // the page's height / width
    double m_refLeft = 0, m_refTop = 0, m_refWidth = 1, m_refHeight = 1;
    std::vector<CLayoutItem> m_items;

    // The request in layout units; FALSE (and an empty snapshot) for a reference rectangle
    // without width or height.
    BOOL Load(const PositionRequest& request);
    // Each record's rectangle from its item, rounded to the nearest unit (halves upward);
    // flags, natural size and angle stay as they are, since the sheet never turns objects.
    void WriteBack(PositionRequest& request) const;

    // Document units to layout units and back; lengths shown in inches.
    double DocToLayoutX(double units) const { return m_unitX * (units - m_refLeft) / m_refWidth; }
    double DocToLayoutY(double units) const { return m_unitX * (units - m_refTop) / m_refWidth; }
    double LayoutToInchesX(double x) const { return (x * m_refWidth / m_unitX + m_refLeft) / 1800.0; }
    double LayoutToInchesY(double y) const { return (y * m_refHeight / m_unitY + m_refTop) / 1800.0; }
};

// The copy keeps units, reference and items; the visited marks are cleared.
void CopySnapshot(const CLayoutSnapshot& source, CLayoutSnapshot& destination);

// The corner k (0 to 3) of the item's rotated box, in the order that makes corner 0 the leftmost,
// 1 the topmost, 2 the rightmost and 3 the lowest for every angle.
void ItemCorner(const CLayoutItem& item, int k, double* x, double* y);
double ItemLeft(const CLayoutItem& item);
double ItemTop(const CLayoutItem& item);
double ItemRight(const CLayoutItem& item);
double ItemBottom(const CLayoutItem& item);
// A point of the unrotated rectangle (dx, dy from its centre) turned about the centre.
void RotatedPoint(const CLayoutItem& item, double dx, double dy, double* x, double* y);
void SetItemCentreX(CLayoutItem& item, double x);
void SetItemCentreY(CLayoutItem& item, double y);

LayoutRect SelectionBounds(const CLayoutSnapshot& snapshot);
LayoutRect PageBounds(const CLayoutSnapshot& snapshot);
// Spreads the items over the span, left to right by their left sides (one item is centred),
// with equal gaps between them (negative when they are wider than the span).
void DistributeHorizontally(CLayoutSnapshot& snapshot, double left, double width);
void DistributeVertically(CLayoutSnapshot& snapshot, double top, double height);
double SmallestWidth(const CLayoutSnapshot& snapshot);
double LargestWidth(const CLayoutSnapshot& snapshot);
double SmallestHeight(const CLayoutSnapshot& snapshot);
double LargestHeight(const CLayoutSnapshot& snapshot);

// A length typed in a field: any real number, at most 10000 (inches or percent). Positions are
// held within -10000 to 10000; sizes and percents of 0 or less count as not typed. FALSE when
// the text is not such a number.
BOOL ReadTypedPosition(const char* text, double* value);
BOOL ReadTypedSize(const char* text, double* value);
// Up to three decimals, trailing zeros dropped.
CString FormatLength(double value);
