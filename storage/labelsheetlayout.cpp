/*
 * Works out where the cells of a label sheet lie and how much room their text has, and moves the
 * layout to and from a storage device. The Init methods, the setters and Read fill the stored
 * fields, from which RecomputeMargins derives the effective margins and the text size. GetCellRect
 * reads origin, pitch and cell size directly and does not depend on that step. After a field is
 * changed directly, or a setter is called without recompute, the derived values stay stale until
 * RecomputeMargins runs.
 */
#include "storage/labelsheetlayout.h"

#include <algorithm>
#include <cstdint>

#include "storage/byteorder.h"
#include "storage/fixed.h"
#include "storage/storagedevice.h"

namespace {

constexpr LONG kUnitsPerInch = 1800;

}  // namespace

void CLabelSheetLayout::Clear() { *this = CLabelSheetLayout(); }

void CLabelSheetLayout::InitGrid(LONG sheetWidth, LONG sheetHeight, LONG cellWidth, LONG cellHeight, WORD columns,
                                 WORD rows, LONG originX, LONG originY, LONG pitchX, LONG pitchY)
{
    // Also drops the name, the extra gap and both the requested and minimum margins, so margins
    // have to be set after this call, not before.
    Clear();
    m_word6 = 1;
    m_marginMode = 1;
    m_shape = Rectangle;
    m_sheetWidth = sheetWidth, m_sheetHeight = sheetHeight;
    m_cellWidth = cellWidth, m_cellHeight = cellHeight;
    m_columns = columns, m_rows = rows;
    m_originX = originX, m_originY = originY;
    m_pitchX = pitchX, m_pitchY = pitchY;
    RecomputeMargins();
}

void CLabelSheetLayout::InitSingleLabel(SIZE cellSize, SIZE secondSize, const LONG* requestedMargins, WORD sheetKind,
                                        WORD marginMode)
{
    // Runs before the margins are copied, so requestedMargins must not point into this object: its
    // values would already be zero.
    Clear();
    m_columns = m_rows = 1;
    m_cellWidth = m_sheetWidth = cellSize.cx;
    m_cellHeight = m_sheetHeight = cellSize.cy;
    m_secondWidth = secondSize.cx;
    m_secondHeight = secondSize.cy;
    if (requestedMargins)
        std::copy(requestedMargins, requestedMargins + 4, m_requested);
    m_sheetKind = sheetKind;
    m_marginMode = marginMode;
    RecomputeMargins();
}

RECT CLabelSheetLayout::GetCellRect(LONG index) const
{
    const int64_t count = static_cast<int64_t>(m_columns) * m_rows;
    // An empty grid has no column count to divide by; it answers with one cell at the sheet's
    // corner.
    if (count == 0)
        return RECT{0, 0, m_cellWidth, m_cellHeight};
    if (index < 0 || index >= count)
        index = 0;
    // Cells are counted along a row first: with 3 columns, index 7 is column 1, row 2.
    return GetCellRect(index % m_columns, index / m_columns);
}

RECT CLabelSheetLayout::GetCellRect(LONG column, LONG row) const
{
    // In 64 bits, and held to the 32-bit range: damaged pitches and origins must not wrap.
    auto held = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const int64_t left = static_cast<int64_t>(m_originX) + static_cast<int64_t>(column) * m_pitchX;
    int64_t top = static_cast<int64_t>(m_originY) + static_cast<int64_t>(row) * m_pitchY;
    // The gap moves its row and all rows below it. With origin 100, pitch 50, gap row 2 and extra
    // gap 10, row 1 starts at 150 and row 2 at 210.
    if (m_gapRow != 0 && row >= m_gapRow)
        top += m_extraGap;
    return RECT{held(left), held(top), held(left + m_cellWidth), held(top + m_cellHeight)};
}

void CLabelSheetLayout::SetMode(WORD mode, BOOL recompute)
{
    m_marginMode = mode;
    if (recompute)
        RecomputeMargins();
}

void CLabelSheetLayout::SetMargins(const LONG* margins, BOOL recompute)
{
    std::copy(margins, margins + 4, m_requested);
    if (recompute)
        RecomputeMargins();
}

void CLabelSheetLayout::RecomputeMargins()
{
    LONG m[4];
    // The minimum wins over a smaller request; m_requested itself stays as asked, so a later
    // change of mode starts from it again.
    for (int i = 0; i < 4; ++i)
        m[i] = std::max(m_requested[i], m_minimum[i]);
    // Modes 1 and 2 make opposite sides equal, mode 3 all four, by the larger value, so that no
    // side falls below its minimum.
    if (m_marginMode == 1 || m_marginMode == 2) {
        m[0] = m[2] = std::max(m[0], m[2]);
        m[1] = m[3] = std::max(m[1], m[3]);
    } else if (m_marginMode == 3) {
        const LONG largest = std::max({m[0], m[1], m[2], m[3]});
        std::fill(m, m + 4, largest);
    }
    // Margins that leave no room for text fall back to a quarter of the cell on each side.
    if (WrapAdd(m[0], m[2]) >= m_cellWidth)
        m[0] = m[2] = m_cellWidth >> 2;
    // Each direction is tested by itself, so even mode 3 can end with unequal pairs. In a cell
    // 1000 high, margins of 600 and 400 use it up and become 250 each, leaving 500.
    if (WrapAdd(m[1], m[3]) >= m_cellHeight)
        m[1] = m[3] = m_cellHeight >> 2;
    for (int i = 0; i < 4; ++i) {
        m_effective[i] = m[i];
        m_effectiveUnits[i] = FixedMul(m[i], kUnitsPerInch);
    }
    // Subtracted in 16.16 inches and converted once: a remaining width of 2 inches (131072) gives
    // 3600 units.
    m_textWidth = FixedMul(WrapSub(WrapSub(m_cellWidth, m[0]), m[2]), kUnitsPerInch);
    m_textHeight = FixedMul(WrapSub(WrapSub(m_cellHeight, m[1]), m[3]), kUnitsPerInch);
}

void CLabelSheetLayout::PackBlock(BYTE* b) const
{
    // The field's size picks the stored width. The offsets run from 0 to 114 without a hole, so
    // Write's uninitialized block is filled completely.
    VisitFields(*this, [b](int offset, auto value) {
        if constexpr (sizeof value == 2)
            PutWord(b + offset, value);
        else
            PutLong(b + offset, value);
    });
}

void CLabelSheetLayout::UnpackBlock(const BYTE* b)
{
    VisitFields(*this, [b](int offset, auto& field) {
        if constexpr (sizeof field == 2)
            field = GetWord(b + offset);
        else
            field = GetLong(b + offset);
    });
}

ERRORCODE CLabelSheetLayout::Read(CStorageDevice* device)
{
    BYTE block[kBlockSize];
    if (ERRORCODE error = device->ReadSized(block, kBlockSize))
        return error;
    CString name;
    if (ERRORCODE error = device->ReadCString(name))
        return error;
    // Nothing is assigned until both reads have succeeded, so a failed read leaves the layout as
    // it was.
    UnpackBlock(block);
    m_name = name;
    // Replaces the effective margins just unpacked and fills the text size, which is not stored.
    RecomputeMargins();
    return ERRORCODE_None;
}

ERRORCODE CLabelSheetLayout::CheckStoredForm() const
{
    // The 1 is the terminating zero: 65534 characters still fit, 65535 do not.
    return m_name.GetLength() + 1 > 0xFFFF ? ERRORCODE_Full : ERRORCODE_None;
}

ERRORCODE CLabelSheetLayout::Write(CStorageDevice* device) const
{
    // The name's 16-bit length is checked before anything is written.
    if (ERRORCODE error = CheckStoredForm())
        return error;
    BYTE block[kBlockSize];
    PackBlock(block);
    if (ERRORCODE error = device->WriteSized(block, kBlockSize))
        return error;
    return device->WriteCString(m_name);
}

LONG CLabelSheetLayout::GetStoredSize(CStorageDevice* device) const
{
    // Has to add up the same two parts that Write puts out.
    return device->SizeOfSized(kBlockSize) + device->SizeOfCString(m_name);
}
