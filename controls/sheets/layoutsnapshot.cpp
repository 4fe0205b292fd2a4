/*
 * Turns placement rectangles into coordinates relative to a reference rectangle, measures and
 * spreads the items there, and turns them back. Load has to come first, because it stores the
 * reference and the units that WriteBack uses to reverse the conversion. In between, the measuring
 * functions work on the upright box around each rotated item, and the distributing functions move
 * items through them. WriteBack matches items to records by index, so the order of m_items must
 * not change; it writes positions only, not angles or flags. The last functions read typed numbers
 * and format lengths.
 */
#include "controls/sheets/layoutsnapshot.h"

#include "storage/textutil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr double kRadianDegrees = 57.29577951308232;
constexpr double kPi = 3.14159265358979323846;
constexpr double kLargest = 10000.0;

// Rounds to the nearest whole unit, halves upward also below zero, held to 32 bits.
LONG RoundUnit(double value)
{
    const double rounded = std::floor(value + 0.5);
    // Only NaN differs from itself. It would pass through the clamp, and converting it to an
    // integer is undefined.
    if (!(rounded == rounded))
        return 0;
    // Held to the range before the cast, as converting a double that does not fit is undefined.
    return static_cast<LONG>(std::clamp(rounded, static_cast<double>(std::numeric_limits<LONG>::min()),
                                        static_cast<double>(std::numeric_limits<LONG>::max())));
}

BOOL ReadReal(const char* text, double* value)
{
    // Only the upper limit of 10000 is applied here; the callers set their own lower one. On
    // failure *value is left alone.
    if (!text || !IsRealInRange(text, -1e308, 1e308))
        return FALSE;
    *value = std::min(std::atof(text), kLargest);
    return TRUE;
}

}  // namespace

BOOL CLayoutSnapshot::Load(const PositionRequest& request)
{
    m_items.clear();
    const RECT& r = request.reference;
    // Widened before subtracting, so that far-apart edges cannot overflow a LONG.
    const double width = static_cast<double>(r.right) - r.left, height = static_cast<double>(r.bottom) - r.top;
    m_unitX = 1.0;
    m_refLeft = r.left, m_refTop = r.top, m_refWidth = width, m_refHeight = height;
    // An empty or inverted reference would mean dividing by zero or a negative scale; the snapshot
    // is left without items.
    if (width <= 0 || height <= 0) {
        m_unitY = 1.0;
        return FALSE;
    }
    // Both axes get the same scale, so rotation does not distort. For a reference of 800 by 600 at
    // the origin the unit is 0.75, and a top of 300 becomes 300 / 600 * 0.75 = 0.375, the same as
    // 300 / 800.
    m_unitY = height / width;
    for (const PlacementRecord& p : request.records) {
        CLayoutItem item;
        item.m_x = (p.left - m_refLeft) / m_refWidth * m_unitX;
        item.m_y = (p.top - m_refTop) / m_refHeight * m_unitY;
        item.m_width = m_unitX * (static_cast<double>(p.right) - p.left) / m_refWidth;
        item.m_height = m_unitY * (static_cast<double>(p.bottom) - p.top) / m_refHeight;
        item.m_flags = p.flags;
        // Record angles are degrees in 16.16 fixed point: 90 degrees is 5898240 and becomes about
        // 1.5708 radians. For lines the angle is taken as 0.
        item.m_angle = (p.flags & PlacementRecord::kLine)
                           ? 0.0
                           : static_cast<double>(static_cast<DWORD>(p.angle)) / kRadianDegrees / 65536.0;
        m_items.push_back(item);
    }
    return TRUE;
}

void CLayoutSnapshot::WriteBack(PositionRequest& request) const
{
    // Records beyond the items stay as they are. After a failed Load there are no items, so
    // nothing is written.
    const size_t count = std::min(request.records.size(), m_items.size());
    for (size_t i = 0; i < count; ++i) {
        const CLayoutItem& item = m_items[i];
        PlacementRecord& p = request.records[i];
        // Each edge is rounded from its exact position, not as a rounded left plus a rounded
        // width, so rounding errors do not add up.
        p.left = RoundUnit(item.m_x * m_refWidth / m_unitX + m_refLeft);
        p.right = RoundUnit((item.m_x + item.m_width) * m_refWidth / m_unitX + m_refLeft);
        p.top = RoundUnit(item.m_y * m_refHeight / m_unitY + m_refTop);
        p.bottom = RoundUnit((item.m_y + item.m_height) * m_refHeight / m_unitY + m_refTop);
    }
}

void CopySnapshot(const CLayoutSnapshot& source, CLayoutSnapshot& destination)
{
    if (&source == &destination)
        return;
    destination = source;
    // The marks belong to a run of Distribute and mean nothing in the copy.
    for (CLayoutItem& item : destination.m_items)
        item.m_visited = FALSE;
}

// Turns an offset from the item's centre by the item's angle. As y grows downward, a positive
// angle turns counter-clockwise on the screen: at 90 degrees the offset (1, 0) becomes (0, -1),
// straight up.
void RotatedPoint(const CLayoutItem& item, double dx, double dy, double* x, double* y)
{
    const double cx = item.m_x + item.m_width / 2, cy = item.m_y + item.m_height / 2;
    const double c = std::cos(item.m_angle), s = std::sin(item.m_angle);
    *x = cx + dx * c + dy * s;
    *y = cy + dy * c - dx * s;
}

// Gives the corner that lies furthest left, up, right or down for k = 0, 1, 2 or 3. Which corner
// that is changes with each quarter turn, so k is shifted by the quadrant: at 100 degrees the
// quadrant is 1, and k = 0 picks the unrotated top right corner, now the leftmost.
void ItemCorner(const CLayoutItem& item, int k, double* x, double* y)
{
    double a = item.m_angle;
    // Brings the angle into one turn for choosing the quadrant only; the rotation itself uses the
    // stored angle.
    while (a < 0)
        a += 2 * kPi;
    while (a > 2 * kPi)
        a -= 2 * kPi;
    const int quadrant = a < 0.5 * kPi * 1 ? 0 : a < 0.5 * kPi * 2 ? 1 : a < 0.5 * kPi * 3 ? 2 : 3;
    const double w = item.m_width / 2, h = item.m_height / 2;
    static constexpr int kSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const int q = (k + quadrant) % 4;
    RotatedPoint(item, kSigns[q][0] * w, kSigns[q][1] * h, x, y);
}

double ItemLeft(const CLayoutItem& item)
{
    double x, y;
    ItemCorner(item, 0, &x, &y);
    return x;
}

double ItemTop(const CLayoutItem& item)
{
    double x, y;
    ItemCorner(item, 1, &x, &y);
    return y;
}

double ItemRight(const CLayoutItem& item)
{
    double x, y;
    ItemCorner(item, 2, &x, &y);
    return x;
}

double ItemBottom(const CLayoutItem& item)
{
    double x, y;
    ItemCorner(item, 3, &x, &y);
    return y;
}

// Rotation is about the centre, so moving m_x moves the upright box by the same amount. A box from
// 0.2 to 0.4 centred on 0.5 moves by 0.2.
void SetItemCentreX(CLayoutItem& item, double x) { item.m_x += x - (ItemLeft(item) + ItemRight(item)) * 0.5; }

void SetItemCentreY(CLayoutItem& item, double y) { item.m_y += y - (ItemTop(item) + ItemBottom(item)) * 0.5; }

LayoutRect SelectionBounds(const CLayoutSnapshot& snapshot)
{
    if (snapshot.m_items.empty())
        return {};
    double left = ItemLeft(snapshot.m_items[0]), top = ItemTop(snapshot.m_items[0]);
    double right = ItemRight(snapshot.m_items[0]), bottom = ItemBottom(snapshot.m_items[0]);
    for (const CLayoutItem& item : snapshot.m_items) {
        left = std::min(left, ItemLeft(item));
        top = std::min(top, ItemTop(item));
        right = std::max(right, ItemRight(item));
        bottom = std::max(bottom, ItemBottom(item));
    }
    // Left, top, width and height, not four edges; an empty snapshot gives zeros.
    return {left, top, right - left, bottom - top};
}

LayoutRect PageBounds(const CLayoutSnapshot& snapshot) { return {0.0, 0.0, snapshot.m_unitX, snapshot.m_unitY}; }

namespace {

// The one road of both directions: low and high sides of the rotated box, and the position moved.
template <class Low, class High, class Move>
void Distribute(CLayoutSnapshot& snapshot, double start, double span, Low low, High high, Move move)
{
    std::vector<CLayoutItem>& items = snapshot.m_items;
    for (CLayoutItem& item : items)
        item.m_visited = FALSE;
    // A single item is centred in the span; this also keeps the division by size - 1 below away
    // from zero.
    if (items.size() < 2) {
        for (CLayoutItem& item : items)
            move(item, (start + span / 2) - (low(item) + high(item)) / 2);
        return;
    }
    double total = 0;
    for (const CLayoutItem& item : items)
        total += high(item) - low(item);
    // Negative when the items are together longer than the span; they then overlap evenly. Extents
    // of 0.2, 0.3 and 0.2 in a span of 1 give a gap of 0.15 and starts at 0, 0.35 and 0.8.
    const double gap = (span - total) / static_cast<double>(items.size() - 1);
    double p = start;
    for (size_t done = 0; done < items.size(); ++done) {
        // Picks the lowest unplaced item each round instead of sorting, which would break the
        // match by index in WriteBack. Equal positions keep their order, and one item is left for
        // every round, so next is always set.
        CLayoutItem* next = nullptr;
        for (CLayoutItem& item : items)
            if (!item.m_visited && (!next || low(item) < low(*next)))
                next = &item;
        next->m_visited = TRUE;
        const double extent = high(*next) - low(*next);
        move(*next, p - low(*next));
        p += extent + gap;
    }
}

}  // namespace

void DistributeHorizontally(CLayoutSnapshot& snapshot, double left, double width)
{
    Distribute(snapshot, left, width, ItemLeft, ItemRight, [](CLayoutItem& item, double by) { item.m_x += by; });
}

void DistributeVertically(CLayoutSnapshot& snapshot, double top, double height)
{
    Distribute(snapshot, top, height, ItemTop, ItemBottom, [](CLayoutItem& item, double by) { item.m_y += by; });
}

namespace {

template <class Get, class Pick>
double Extreme(const CLayoutSnapshot& snapshot, Get get, Pick pick)
{
    if (snapshot.m_items.empty())
        return 0;
    double value = get(snapshot.m_items[0]);
    for (const CLayoutItem& item : snapshot.m_items)
        value = pick(value, get(item));
    return value;
}

// The item's own width, before rotation, unlike ItemRight less ItemLeft.
double WidthOf(const CLayoutItem& item) { return item.m_width; }
double HeightOf(const CLayoutItem& item) { return item.m_height; }
// Plain functions, since the overloaded std::min cannot be passed where the template has to deduce
// its type.
double Least(double a, double b) { return std::min(a, b); }
double Most(double a, double b) { return std::max(a, b); }

}  // namespace

double SmallestWidth(const CLayoutSnapshot& snapshot) { return Extreme(snapshot, WidthOf, Least); }
double LargestWidth(const CLayoutSnapshot& snapshot) { return Extreme(snapshot, WidthOf, Most); }
double SmallestHeight(const CLayoutSnapshot& snapshot) { return Extreme(snapshot, HeightOf, Least); }
double LargestHeight(const CLayoutSnapshot& snapshot) { return Extreme(snapshot, HeightOf, Most); }

// Holds the number between -10000 and 10000: "25000" gives 10000. Unreadable text answers FALSE
// and leaves *value alone.
BOOL ReadTypedPosition(const char* text, double* value)
{
    double v = 0;
    if (!ReadReal(text, &v))
        return FALSE;
    *value = std::max(v, -kLargest);
    return TRUE;
}

BOOL ReadTypedSize(const char* text, double* value)
{
    double v = 0;
    // Zero and negative sizes are refused, not raised to a minimum.
    if (!ReadReal(text, &v) || !(v > 0))
        return FALSE;
    *value = v;
    return TRUE;
}

CString FormatLength(double value)
{
    CString out;
    FormatReal(value, -3, out);
    return out;
}
