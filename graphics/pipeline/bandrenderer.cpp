/*
 * Draws a picture to the device in horizontal bands: it works out which source rows and columns
 * the visible part needs, allocates a DIB band with an optional one-bit mask, and sends filled
 * bands out through GDI. SetupGeometry comes first, since SetupBands sizes its buffers from the
 * visible rectangle and row span found there. Bands are then positioned in rising order, filled
 * through BandRow and MaskRow, mirrored where wanted and drawn by DrawBand. EndBands releases the
 * buffers and notes in the diffusion state where writing stopped, so that a later drawing can
 * carry on. A vertical flip runs the same steps from the bottom edge upwards.
 */
#include "graphics/pipeline/bandrenderer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/records/imagerowreader.h"
#include "pageobjects/patternbrush.h"
#include "pageobjects/rasterops.h"
#include "pageobjects/rendercontext.h"
#include "platform/kernel/debugtrace.h"

namespace {

CBandRenderer::BandAllocator g_allocator = nullptr;

// FreeBands gives this memory back with std::free, so an installed allocator must return blocks
// that std::free accepts, or null to report failure.
void* AllocateBand(size_t size) { return g_allocator ? g_allocator(size) : std::malloc(size); }

// A DIB row is rounded up to whole bytes and then to a multiple of four: 33 one-bit pixels need 5
// bytes and are stored in 8.
int32_t RowBytes(int32_t bits, int32_t width) { return ((bits * width + 7) / 8 + 3) & ~3; }

// The source element of target element k (see CRowStepper).
int32_t SourceOf(int64_t k, int64_t source, int64_t target) { return static_cast<int32_t>(((k + 1) * source + target - 1) / target - 1); }

// The source window [first, end) that target elements [from, to) need.
void Window(int32_t from, int32_t to, int32_t source, int32_t target, int32_t* first, int32_t* end)
{
    *first = SourceOf(from, source, target);
    *end = to > from ? SourceOf(to - 1, source, target) + 1 : *first;
}

}  // namespace

// The setting is shared by all band renderers; null goes back to std::malloc.
void CBandRenderer::SetBandAllocator(BandAllocator allocator) { g_allocator = allocator; }

// ---- Row stepping ----

void CRowStepper::Start(int32_t first, int32_t sourceSize, int32_t targetSize)
{
    // Sizes of zero or less count as 1: with a target of 0 the accumulator in Next would not grow.
    m_source = std::max(1, sourceSize);
    m_target = std::max(1, targetSize);
    const StepStart start = StartStepping(first, m_source, m_target);
    m_row = start.source;
    m_accumulator = start.accumulator;
    m_added = false;
}

// A source row adds the target size to the accumulator once, and each return takes the source size
// off. From row 0 with an accumulator of 0, 2 source rows for 5 target rows give 0, 0, 1, 1, 1,
// and 5 for 2 give 2 and 4. When the rows run out the result is the source size, which is not a
// valid row.
int32_t CRowStepper::Next()
{
    while (m_row < m_source) {
        // The flag outlives the call, because an enlarged row is returned several times but may
        // add its share just once.
        if (!m_added) {
            m_accumulator += m_target;
            m_added = true;
        }
        if (m_accumulator >= m_source) {
            m_accumulator -= m_source;
            return m_row;
        }
        ++m_row;
        m_added = false;
    }
    return m_source;
}

// ---- Geometry ----

CBandRenderer::~CBandRenderer() { FreeBands(); }

// Answers with the device size, which makes the stepping one to one. It reads the sizes
// SetupGeometry has just set, so it must not be asked before them.
void CBandRenderer::GetSourceSize(int32_t* width, int32_t* height)
{
    *width = m_device_width;
    *height = m_device_height;
}

// Fills in the rectangles, source window, magnification and row stepper that the band methods rely
// on. FALSE means that nothing is visible or the sizes cannot be handled, and the band set-up must
// then not be run.
BOOL CBandRenderer::SetupGeometry()
{
    if (!m_context)
        return FALSE;
    RECT mapped = m_destination;
    m_context->MapRectToDevice(mapped, TRUE);
    // The subtraction is done in 64 bits so that extreme coordinates cannot overflow and slip past
    // the limit.
    if (static_cast<int64_t>(mapped.right) - mapped.left > 32766 || static_cast<int64_t>(mapped.bottom) - mapped.top > 32766)
        return FALSE;
    if (!CRenderContext::ClipRectToDevice(mapped, m_device))
        return FALSE;
    m_device_width = m_device.right - m_device.left;
    m_device_height = m_device.bottom - m_device.top;
    m_visible = m_device;
    m_first_write = m_visible.top;
    m_last_write = m_visible.bottom;
    GetSourceSize(&m_source_width, &m_source_height);
    if (m_device_width <= 0 || m_device_height <= 0 || m_source_width <= 0 || m_source_height <= 0)
        return FALSE;

    // Both sizes are halved together, which roughly keeps their ratio: a target of 20000 for a
    // source of 300 becomes 10000 for 150, still 66 times. A side that halves to zero has no ratio
    // left, so the drawing is refused.
    m_scaled_target_width = m_device_width, m_scaled_source_width = m_source_width;
    while (m_scaled_target_width >= 16384 || m_scaled_source_width >= 16384) {
        m_scaled_target_width /= 2, m_scaled_source_width /= 2;
        if (m_scaled_target_width == 0 || m_scaled_source_width == 0)
            return FALSE;
    }
    m_scaled_target_height = m_device_height, m_scaled_source_height = m_source_height;
    while (m_scaled_target_height >= 16384 || m_scaled_source_height >= 16384) {
        m_scaled_target_height /= 2, m_scaled_source_height /= 2;
        if (m_scaled_target_height == 0 || m_scaled_source_height == 0)
            return FALSE;
    }
    // Whole-number magnification, rounded down: 500 device columns for 200 source columns give 2,
    // and a reduced picture gives 0.
    m_mag_x = m_scaled_target_width / m_scaled_source_width;
    m_mag_y = m_scaled_target_height / m_scaled_source_height;
    // Smoothing 2 asks for interpolation outright, smoothing 1 only together with option bit 2. It
    // is then used only where both directions are enlarged at least twice, since smaller steps
    // leave no room for a ramp.
    const bool asks = m_smoothing == 2 || (m_smoothing == 1 && (m_options & 2));
    m_interpolate = asks && m_source_kind != BAND_SOURCE_OTHER && m_dither_mode != -1 && m_mag_x >= 2 && m_mag_y >= 2;

    const bool diffusing = m_dither_mode == 1;
    // The rows to write shrink to the update, while the visible rectangle may grow past it to give
    // the neighbouring pixels needed for the computation. With an image cache the rectangle is not
    // widened.
    if (m_update) {
        m_first_write = std::max<int32_t>(m_first_write, m_update->top);
        m_last_write = std::min<int32_t>(m_last_write, m_update->bottom);
        RECT wide = *m_update;
        if (!m_image_cache) {
            // Dithering state and ramps must see their neighbours.
            if (diffusing) {
                wide.left -= 2 * m_mag_x;
                wide.right += 2 * m_mag_x;
            } else if (m_interpolate) {
                wide.left -= 2 * m_mag_x;
                wide.right += 1;
            }
            // Diffusion needs no rows beyond the update: its state carries on from where the
            // drawing before stopped, in either direction.
            if (m_interpolate) {
                if (m_flip_y) {
                    wide.top -= 1;
                    wide.bottom += 2 * m_mag_y;
                } else {
                    wide.top -= 2 * m_mag_y;
                    wide.bottom += 1;
                }
            }
        }
        // The widening can reach past the picture, so the result is cut back to the device
        // rectangle.
        m_visible.left = std::max(m_device.left, wide.left);
        m_visible.top = std::max(m_device.top, wide.top);
        m_visible.right = std::min(m_device.right, wide.right);
        m_visible.bottom = std::min(m_device.bottom, wide.bottom);
    }
    if (m_visible.right <= m_visible.left || m_visible.bottom <= m_visible.top)
        return FALSE;

    // The source window the visible part needs, by the same stepping the rows and columns use.
    Window(m_visible.left - m_device.left, m_visible.right - m_device.left, m_source_width, m_device_width,
           &m_first_column, &m_end_column);
    // Distances are counted from the edge where drawing starts. In a device rectangle from 0 to
    // 100 with rows 0 to 30 visible, they run from 0 to 30 upright and from 70 to 100 when
    // flipped.
    int32_t fromEdge = m_flip_y ? m_device.bottom - m_visible.bottom : m_visible.top - m_device.top;
    int32_t toEdge = m_flip_y ? m_device.bottom - m_visible.top : m_visible.bottom - m_device.top;
    Window(fromEdge, toEdge, m_source_height, m_device_height, &m_first_row, &m_end_row);
    if (m_flip_x) {
        // Device columns from the left show the source from the right.
        Window(m_device.right - m_visible.right, m_device.right - m_visible.left, m_source_width, m_device_width,
               &m_first_column, &m_end_column);
    }
    // Rows step from the edge where drawing starts: the top, or the bottom when flipped, whose
    // first device row shows source row 0; so the window counted from that edge is the
    // flipped picture's mirrored window.
    m_current_row = m_flip_y ? m_visible.bottom : m_visible.top;
    // Exact 64-bit stepping on the real sizes: the halved sizes serve the ramps only.
    m_rows.Start(fromEdge, m_source_height, m_device_height);
    m_visible_width = m_visible.right - m_visible.left;
    m_visible_height = m_visible.bottom - m_visible.top;
    m_rows_spanned = m_end_row - m_first_row;
    // Makes the write range inclusive at both ends. Upright rows are numbered by their top edge,
    // flipped rows by their bottom edge, as m_current_row starts at the bottom: device rows from
    // 10 up to 20 become 10 to 19 upright and 11 to 20 flipped.
    if (m_flip_y)
        m_first_write += 1;
    else
        m_last_write -= 1;
    return m_visible_height > 0 && m_rows_spanned > 0;
}

// ---- Bands ----

void CBandRenderer::FreeBands()
{
    // Freeing null does nothing, and the pointers are cleared afterwards, so SetupBands, EndBands
    // and the destructor can all call this in any order.
    std::free(m_band);
    std::free(m_mask_band);
    m_band = m_mask_band = nullptr;
}

// Needs the results of SetupGeometry. With scaledOutput the band holds device pixels and the width
// passed in is replaced; otherwise it holds source rows of the given width, which are stretched
// when drawn. On FALSE no band is held.
BOOL CBandRenderer::SetupBands(int32_t width, BOOL scaledOutput, BOOL clipToVisible, BOOL mask)
{
    FreeBands();
    m_scaled_output = scaledOutput;
    m_mask = mask;
    m_band_rect.left = clipToVisible ? m_visible.left : m_device.left;
    m_band_rect.right = clipToVisible ? m_visible.right : m_device.right;
    int32_t rowsNeeded;
    if (scaledOutput) {
        width = m_band_rect.right - m_band_rect.left;
        rowsNeeded = m_visible_height;
    } else {
        rowsNeeded = m_rows_spanned;
    }
    if (width <= 0 || rowsNeeded <= 0)
        return FALSE;
    m_band_row_bytes = RowBytes(m_bits, width);

    if (m_dither_mode == 1 && m_raster_type != RASTER_SOURCE_DEPTH && m_error_slot) {
        // The edge of the rows to write where drawing starts: the top, or the bottom when flipped.
        const int16_t firstRow = static_cast<int16_t>(m_flip_y ? std::min(m_visible.bottom, m_last_write)
                                                               : std::max(m_visible.top, m_first_write));
        DiffusionState* state = m_error_slot->get();
        // The errors carried over fit only the row after the one that left them and the same
        // columns and layout. If rows 0 to 49 were drawn before, an upright drawing starting at
        // row 50 goes on with the state; one starting at row 20 gets a fresh one.
        const bool reuse = state && state->nextRow == firstRow && state->left == m_visible.left &&
                           state->right == m_visible.right && state->planes == m_planes &&
                           state->channels == m_channels && state->width >= width;
        if (!reuse) {
            try {
                // The state covers the band's width, which can differ from the device width, so
                // the device columns are stored separately below for the next reuse test.
                m_error_slot->reset(new DiffusionState(static_cast<int16_t>(m_visible.left),
                                                       static_cast<int16_t>(m_visible.left + width), m_planes,
                                                       m_channels, firstRow));
                (*m_error_slot)->left = static_cast<int16_t>(m_visible.left);
                (*m_error_slot)->right = static_cast<int16_t>(m_visible.right);
            } catch (const std::bad_alloc&) {
                // When the allocation throws, the slot still holds the earlier state, which does
                // not fit this drawing and must not be picked up later.
                m_error_slot->reset();
                m_dither_mode = 0;  // ordered dither when the state cannot be had
            }
        }
    }

    // A band aims at 60000 bytes but holds at least one row. Rows of 3000 bytes give 20 to a band,
    // so 45 rows make three bands of 20, 20 and 5.
    const int64_t perRow = static_cast<int64_t>(m_planes) * m_band_row_bytes;
    m_rows_per_band = static_cast<int32_t>(std::max<int64_t>(1, 60000 / perRow));
    const bool screen = m_context && m_context->m_noOverlay == 0;
    if (screen && m_source_kind != BAND_SOURCE_OTHER)
        m_rows_per_band = std::min(m_rows_per_band, 80);
    m_rows_per_band = std::min(m_rows_per_band, rowsNeeded);
    // Short memory costs more bands rather than the picture: the row count is halved until a block
    // is granted or no row is left.
    while (m_rows_per_band > 0) {
        m_band = static_cast<uint8_t*>(AllocateBand(static_cast<size_t>(perRow * m_rows_per_band + 4)));
        if (m_band)
            break;
        m_rows_per_band /= 2;
    }
    if (!m_band)
        return FALSE;
    if (mask) {
        m_mask_row_bytes = RowBytes(1, width);
        m_mask_band = static_cast<uint8_t*>(AllocateBand(static_cast<size_t>(m_mask_row_bytes) * m_rows_per_band + 4));
        // The mask must have as many rows as the band, so it is not retried with fewer; both
        // buffers go instead.
        if (!m_mask_band) {
            FreeBands();
            return FALSE;
        }
    }
    m_band_count = (rowsNeeded + m_rows_per_band - 1) / m_rows_per_band;
    m_rows_in_last_band = rowsNeeded - (m_band_count - 1) * m_rows_per_band;
    if (m_rows_in_last_band == 0)
        m_rows_in_last_band = m_rows_per_band;
    InitBitmapInfo(width);
    // Only the edge where drawing starts is set here. PositionBand takes it as the start of band 0
    // and works out the other edge. The sign of the strides tells BandRow and MaskRow which way
    // the rows run.
    if (m_flip_y) {
        m_band_rect.top = m_visible.bottom;
        m_band_stride = -m_band_row_bytes;
        m_mask_stride = -m_mask_row_bytes;
    } else {
        m_band_rect.bottom = m_visible.top;
        m_band_stride = m_band_row_bytes;
        m_mask_stride = m_mask_row_bytes;
    }
    m_current_band = 0;
    return TRUE;
}

// The positive height makes the DIB bottom-up, which BandRow and MaskRow count on. The height is
// that of a full band; PositionBand shortens it for the last one.
void CBandRenderer::InitBitmapInfo(int32_t width)
{
    m_band_info = BandBitmapInfo{};
    BITMAPINFOHEADER& h = m_band_info.header;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = m_rows_per_band;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(m_bits * m_planes);
    RGBQUAD* table = m_band_info.colors;
    switch (m_raster_type) {
    case RASTER_MONO:
        table[1].rgbRed = table[1].rgbGreen = table[1].rgbBlue = 255;
        break;
    case RASTER_PLANAR:
        // The index bits stand for red (4), green (2) and blue (1), so entry 5 is red and blue
        // together.
        for (int i = 0; i < 8; ++i) {
            table[i].rgbRed = (i & 4) ? 255 : 0;
            table[i].rgbGreen = (i & 2) ? 255 : 0;
            table[i].rgbBlue = (i & 1) ? 255 : 0;
        }
        break;
    case RASTER_PALETTE: {
        // Palette indexes: bands go out with DIB_PAL_COLORS.
        auto* indexes = reinterpret_cast<uint8_t*>(table);
        // Each index is a 16-bit value, low byte first, so the 256 of them fill half of the space
        // of the colour table.
        for (int i = 0; i < 256; ++i) {
            indexes[2 * i] = static_cast<uint8_t>(i);
            indexes[2 * i + 1] = 0;
        }
        break;
    }
    case RASTER_8BIT: {
        // The palette is made just to read its colours and is deleted again below. If it cannot be
        // made, the table keeps what the reset above gave it.
        HPALETTE palette = CreateAppPalette();
        PALETTEENTRY entries[256];
        const UINT got = palette ? GetPaletteEntries(palette, 0, 256, entries) : 0;
        for (UINT i = 0; i < got && i < 256; ++i) {
            table[i].rgbRed = entries[i].peRed;
            table[i].rgbGreen = entries[i].peGreen;
            table[i].rgbBlue = entries[i].peBlue;
        }
        if (palette)
            DeleteObject(palette);
        break;
    }
    default:
        break;  // true colour and source depth: the owner fills what it needs
    }
    if (m_mask) {
        m_mask_info = decltype(m_mask_info){};
        m_mask_info.header.biSize = 40;
        m_mask_info.header.biWidth = width;
        m_mask_info.header.biHeight = m_rows_per_band;
        m_mask_info.header.biPlanes = 1;
        m_mask_info.header.biBitCount = 1;
        m_mask_info.colors[1].rgbRed = m_mask_info.colors[1].rgbGreen = m_mask_info.colors[1].rgbBlue = 255;
    }
}

// Bands must be taken in rising order from 0: each starts at the edge where the one before ended,
// and the height shortened for the last band is not restored for an earlier one.
void CBandRenderer::PositionBand(int32_t band)
{
    m_current_band = band;
    if (m_flip_y)
        m_band_rect.bottom = m_band_rect.top;
    else
        m_band_rect.top = m_band_rect.bottom;
    // The last band ends exactly on the visible edge, whatever the division below would have
    // rounded to.
    if (band >= m_band_count - 1) {
        m_band_info.header.biHeight = m_rows_in_last_band;
        m_mask_info.header.biHeight = m_rows_in_last_band;
        if (m_flip_y)
            m_band_rect.top = m_visible.top;
        else
            m_band_rect.bottom = m_visible.bottom;
        return;
    }
    // The end is worked out from the start of the picture, so rounding does not add up from band
    // to band. With 20 source rows a band and a source of 100 rows shown on 250, the bands end 50,
    // 100 and 150 device rows from the start.
    int64_t c = static_cast<int64_t>(m_rows_per_band) * (band + 1);
    if (!m_scaled_output)
        c = c * m_device_height / m_source_height;
    if (m_flip_y)
        m_band_rect.top = static_cast<LONG>(m_visible.bottom - c);
    else
        m_band_rect.bottom = static_cast<LONG>(m_visible.top + c);
}

// The row counts from the first one drawn in the current band and is not checked against the
// band's height. In a band of 20 rows, row 0 is DIB row 19 upright and DIB row 0 flipped. The
// planes of a row lie one after another, hence the step of all planes.
uint8_t* CBandRenderer::BandRow(int32_t row) const
{
    // DIB rows run bottom up: band row 0 (the first drawn) is the DIB's top row unless flipped.
    const int32_t rows = m_current_band >= m_band_count - 1 ? m_rows_in_last_band : m_rows_per_band;
    const int32_t dibRow = m_band_stride > 0 ? rows - 1 - row : row;
    return m_band + static_cast<size_t>(dibRow) * static_cast<size_t>(m_planes * m_band_row_bytes);
}

// Follows the same order as BandRow, so that a mask row belongs to the pixel row of the same
// number. The result is null when the bands were set up without a mask.
uint8_t* CBandRenderer::MaskRow(int32_t row) const
{
    const int32_t rows = m_current_band >= m_band_count - 1 ? m_rows_in_last_band : m_rows_per_band;
    const int32_t dibRow = m_mask_stride > 0 ? rows - 1 - row : row;
    return m_mask_band ? m_mask_band + static_cast<size_t>(dibRow) * static_cast<size_t>(m_mask_row_bytes) : nullptr;
}

namespace {

// How a column of the scans is drawn: nowhere (every mask row leaves it transparent), straight
// (none does) or through the mask.
enum ColumnKind : uint8_t { COLUMN_NONE, COLUMN_STRAIGHT, COLUMN_MASKED };

// The columns' kinds for mask bits of 1 (transparent), runs shorter than a few dozen columns
// taken through the mask so that a band is never cut into many small blits.
std::vector<uint8_t> ColumnKinds(const uint8_t* mask, int32_t rowBytes, int32_t firstScan, int32_t scanCount,
                                 int32_t width)
{
    // A bit in any is set if some row has it set, and a bit in all stays set only if every row has
    // it. Rows of F0 and FF give any FF and all F0, so those eight columns go through the mask.
    const size_t bytes = static_cast<size_t>((width + 7) / 8);
    std::vector<uint8_t> any(bytes, 0), all(bytes, 0xFF);
    for (int32_t r = firstScan; r < firstScan + scanCount; ++r) {
        const uint8_t* row = mask + static_cast<size_t>(r) * static_cast<size_t>(rowBytes);
        for (size_t k = 0; k < bytes; ++k) {
            any[k] = static_cast<uint8_t>(any[k] | row[k]);
            all[k] = static_cast<uint8_t>(all[k] & row[k]);
        }
    }
    // By whole mask bytes, eight columns at a time (a byte of both kinds goes through the mask).
    std::vector<uint8_t> kinds(static_cast<size_t>(width));
    // Padding bits in the last byte can at worst turn it into a masked one, which costs time but
    // draws the same pixels.
    for (size_t k = 0; k < bytes; ++k) {
        const uint8_t kind = all[k] == 0xFF ? COLUMN_NONE : any[k] == 0 ? COLUMN_STRAIGHT : COLUMN_MASKED;
        const size_t x = 8 * k;
        std::fill(kinds.begin() + static_cast<ptrdiff_t>(x),
                  kinds.begin() + static_cast<ptrdiff_t>(std::min<size_t>(x + 8, kinds.size())), kind);
    }
    // Turning a short run into a masked one is harmless, since the mask gives the same pixels
    // there. Sixteen opaque columns between two masked runs join them into one blit instead of
    // three.
    constexpr int32_t kShortest = 32;
    for (int32_t x = 0; x < width;) {
        int32_t end = x;
        while (end < width && kinds[static_cast<size_t>(end)] == kinds[static_cast<size_t>(x)])
            ++end;
        if (kinds[static_cast<size_t>(x)] != COLUMN_MASKED && end - x < kShortest)
            std::fill(kinds.begin() + x, kinds.begin() + end, uint8_t{COLUMN_MASKED});
        x = end;
    }
    return kinds;
}

}  // namespace

// The rectangle is in device pixels, the scans are rows of the DIB. PositionBand must have set the
// band's height in the header before this.
void CBandRenderer::DrawBand(const RECT& rect, int32_t firstScan, int32_t scanCount)
{
    DebugTrace("SetDIBitsToDevice %d, %d, %d, %d ", static_cast<int>(rect.left), static_cast<int>(rect.top),
               static_cast<int>(rect.right), static_cast<int>(rect.bottom));
    DebugTrace("biHeight: %ld, lines: %d\r\n", static_cast<long>(m_band_info.header.biHeight),
               static_cast<int>(rect.bottom - rect.top));
    m_band_info.header.biSizeImage = static_cast<DWORD>(scanCount * m_band_row_bytes);
    m_mask_info.header.biSizeImage = static_cast<DWORD>(scanCount * m_mask_row_bytes);
    const int32_t w = rect.right - rect.left, bandWidth = m_band_info.header.biWidth;
    // Drawn one to one, the band goes in runs of columns: those the mask leaves opaque in every
    // row straight, those it leaves transparent in every row not at all, and only the others
    // through the mask. The pixels are the masked band's.
    if (m_mask_band && w == bandWidth && rect.bottom - rect.top == scanCount && scanCount > 0) {
        std::vector<uint8_t> kinds;
        try {
            kinds = ColumnKinds(m_mask_band, m_mask_row_bytes, firstScan, scanCount, bandWidth);
        } catch (const std::bad_alloc&) {
            // Without memory for the kinds, the empty vector leads to the masked drawing of the
            // whole band below.
            kinds.clear();
        }
        if (!kinds.empty()) {
            for (int32_t x = 0; x < w;) {
                const uint8_t kind = kinds[static_cast<size_t>(x)];
                int32_t end = x;
                while (end < w && kinds[static_cast<size_t>(end)] == kind)
                    ++end;
                if (kind != COLUMN_NONE)
                    DrawColumns(rect, firstScan, scanCount, x, end, kind == COLUMN_MASKED);
                x = end;
            }
            return;
        }
    }
    // Reached without a mask, when the band is stretched, or when the kinds could not be had;
    // columns cannot be split under stretching, as their device edges would not fall on whole
    // pixels.
    DrawColumns(rect, firstScan, scanCount, 0, bandWidth, m_mask_band != nullptr);
}

// Draws columns from first up to but not including end. A masked draw takes three passes: XOR the
// band, AND the mask, XOR the band again. For a device byte 3C and a band byte 55, the first gives
// 69; a mask of FF then brings back 3C, and a mask of 00 leaves 55.
void CBandRenderer::DrawColumns(const RECT& band, int32_t firstScan, int32_t scanCount, int32_t first, int32_t end,
                                BOOL masked)
{
    HDC hdc = m_context->m_hDC;
    HDC reference = m_context->m_hAttribDC ? m_context->m_hAttribDC : hdc;
    // The whole band's columns fill its rectangle (stretched when printing at source depth);
    // a part of them, drawn one to one, its own columns.
    const bool whole = first == 0 && end == m_band_info.header.biWidth;
    RECT rect = band;
    if (!whole) {
        rect.left = band.left + first;
        rect.right = band.left + end;
    }
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // In palette mode the band's table holds indexes instead of colours. The mask has a real black
    // and white table, so its passes use DIB_RGB_COLORS.
    const UINT usage = m_raster_type == RASTER_PALETTE ? DIB_PAL_COLORS : DIB_RGB_COLORS;
    const auto* bandInfo = reinterpret_cast<const BITMAPINFO*>(&m_band_info);
    const auto* maskInfo = reinterpret_cast<const BITMAPINFO*>(&m_mask_info);
    auto stretch = [&](HDC target, int x, int y, const void* bits, const BITMAPINFO* info, UINT use, DWORD rop) {
        StretchDIBits(target, x, y, w, h, first, firstScan, end - first, scanCount, bits, info, use, rop);
    };
    const bool screen = m_context->m_noOverlay == 0;
    if (screen && masked) {
        // Composed off-screen so that the three passes never show.
        HDC memory = CreateCompatibleDC(reference);
        HBITMAP bitmap = memory ? CreateCompatibleBitmap(reference, w, h) : HBITMAP{};
        HGDIOBJ old = bitmap ? SelectObject(memory, bitmap) : HGDIOBJ{};
        if (memory && bitmap && old) {
            HPALETTE palette = CreateAppPalette();
            HPALETTE oldPalette = palette ? SelectPalette(memory, palette, TRUE) : HPALETTE{};
            SetStretchBltMode(memory, COLORONCOLOR);
            // The hooks bracket the access to the screen: phase 0 runs before the background is
            // read, phase 1 after the result is copied back.
            m_context->CallDrawHooks(0, &rect);
            BitBlt(memory, 0, 0, w, h, hdc, rect.left, rect.top, SRCCOPY);
            stretch(memory, 0, 0, m_band, bandInfo, usage, SRCINVERT);
            stretch(memory, 0, 0, m_mask_band, maskInfo, DIB_RGB_COLORS, SRCAND);
            stretch(memory, 0, 0, m_band, bandInfo, usage, SRCINVERT);
            BitBlt(hdc, rect.left, rect.top, w, h, memory, 0, 0, SRCCOPY);
            m_context->CallDrawHooks(1, &rect);
            if (palette) {
                // GDI objects must be out of the context before they are deleted, so the old
                // palette goes back first, and the old bitmap likewise below.
                SelectPalette(memory, oldPalette, TRUE);
                DeleteObject(palette);
            }
            SelectObject(memory, old);
            DeleteObject(bitmap);
            DeleteDC(memory);
            return;
        }
        // Some part of the off-screen set-up failed. What was made is released, and the passes run
        // straight on the device below.
        if (bitmap)
            DeleteObject(bitmap);
        if (memory)
            DeleteDC(memory);
    }
    m_context->CallDrawHooks(0, &rect);
    const int mode = GetStretchBltMode(hdc);
    // Without a mask a single copy does the work; with one, the last stretch becomes the closing
    // XOR of the three passes.
    DWORD finalRop = SRCCOPY;
    if (masked) {
        SetStretchBltMode(hdc, COLORONCOLOR);
        stretch(hdc, rect.left, rect.top, m_band, bandInfo, usage, SRCINVERT);
        SetStretchBltMode(hdc, mode);
        stretch(hdc, rect.left, rect.top, m_mask_band, maskInfo, DIB_RGB_COLORS, SRCAND);
        finalRop = SRCINVERT;
    }
    // The stretch mode belongs to the caller's context, so it is changed for the call and put back
    // afterwards.
    SetStretchBltMode(hdc, COLORONCOLOR);
    stretch(hdc, rect.left, rect.top, m_band, bandInfo, usage, finalRop);
    SetStretchBltMode(hdc, mode);
    m_context->CallDrawHooks(1, &rect);
}

// Draws a one-bit band through a monochrome device bitmap, one to one. The header's colour table
// is not used: on a colour device GDI shows 0 bits in the text colour and 1 bits in the background
// colour of hdc. FALSE means that nothing was copied.
BOOL CBandRenderer::BlitMonoBand(HDC hdc, const RECT& rect, POINT sourceOrigin, const BITMAPINFOHEADER* header,
                                 const uint8_t* bits, CRenderContext* context, DWORD rop)
{
    const int width = header->biWidth, height = std::abs(header->biHeight);
    // DIB rows are padded to four bytes, device bitmap rows to two: a width of 33 gives 8 and 6.
    // The device row is never the longer one, so copying its length stays inside the DIB row.
    const int dibRow = ((width + 7) / 8 + 3) & ~3, deviceRow = ((width + 7) / 8 + 1) & ~1;
    std::vector<uint8_t> rows;
    try {
        rows.resize(static_cast<size_t>(height) * static_cast<size_t>(deviceRow));
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    // Device bitmaps run top down; the DIB's last row is the top one.
    for (int y = 0; y < height; ++y)
        std::memcpy(&rows[static_cast<size_t>(y) * static_cast<size_t>(deviceRow)],
                    bits + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(dibRow),
                    static_cast<size_t>(deviceRow));
    HBITMAP bitmap = CreateBitmap(width, height, 1, 1, rows.data());
    if (!bitmap)
        return FALSE;
    HDC memory = CreateCompatibleDC(context && context->m_hAttribDC ? context->m_hAttribDC : hdc);
    HGDIOBJ old = memory ? SelectObject(memory, bitmap) : HGDIOBJ{};
    BOOL done = FALSE;
    if (memory && old)
        done = BitBlt(hdc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory,
                      sourceOrigin.x, sourceOrigin.y, rop);
    // The bitmap has to leave the memory context before it can be deleted.
    if (old)
        SelectObject(memory, old);
    if (memory)
        DeleteDC(memory);
    DeleteObject(bitmap);
    return done;
}

// Turns the abort procedure's answer into the renderer's own code: 1 becomes 2, -1 becomes 6, and
// anything else, or having no procedure, gives 1.
int CBandRenderer::CheckAbort()
{
    if (!m_context || !m_context->m_abortProc)
        return 1;
    const int answer = m_context->m_abortProc(m_context->m_abortData);
    return answer == 1 ? 2 : answer == -1 ? 6 : 1;
}

// Ends a drawing, whether complete or stopped early. The bands are freed, but the diffusion state
// stays in its slot with the row where the next drawing must start to reuse it.
void CBandRenderer::EndBands()
{
    FreeBands();
    if (m_dither_mode == 1 && m_error_slot && *m_error_slot && m_context) {
        // Where the rows written stopped (the context's device clip and the rows to write
        // bound them): a drawing that starts there continues this one.
        const RECT& clip = m_context->m_updateRect;
        const bool clipped = clip.bottom > clip.top;
        // The nearest of the three limits counts. Upright, with the current row at 60, the last
        // row to write 49 and no clip, the next row is 50. SetupBands compares its first row with
        // this number, flipped rows again counting by their bottom edge.
        int32_t next = m_current_row;
        if (m_flip_y)
            next = std::max({next, m_first_write - 1, clipped ? clip.top : next});
        else
            next = std::min({next, m_last_write + 1, clipped ? clip.bottom : next});
        (*m_error_slot)->nextRow = static_cast<int16_t>(next);
    }
}

// Reverses the pixels of each row in place, so it must run once per filled band: a second call
// would undo the first. It takes the row count from the current band, which must already be
// positioned.
void CBandRenderer::MirrorBand()
{
    if (!m_band)
        return;
    const int32_t rows = m_current_band >= m_band_count - 1 ? m_rows_in_last_band : m_rows_per_band;
    const int32_t width = m_band_info.header.biWidth;
    const int32_t stride = m_planes * m_band_row_bytes;
    const int bits = m_band_info.header.biBitCount;
    if (bits == 1) {
        MirrorMonoRows(m_band, width, rows, stride);
    } else {
        // 8-bit rows of indexes, or 24-bit pixels (true colour and RGB source-depth bands).
        const int bpp = bits / 8;
        // Pixels are swapped from both ends towards the middle, byte by byte, so the order of
        // colours inside a pixel is kept. A width of 5 swaps columns 0 and 4, then 1 and 3, and
        // leaves 2.
        for (int32_t y = 0; y < rows; ++y) {
            uint8_t* row = m_band + static_cast<size_t>(y) * static_cast<size_t>(stride);
            for (int32_t a = 0, b = width - 1; a < b; ++a, --b)
                for (int c = 0; c < bpp; ++c)
                    std::swap(row[a * bpp + c], row[b * bpp + c]);
        }
    }
    // The mask turns with the pixels; otherwise the transparent places would stay on the old side.
    if (m_mask_band)
        MirrorMonoRows(m_mask_band, width, rows, m_mask_row_bytes);
}
