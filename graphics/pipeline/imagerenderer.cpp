/*
 * Draws a picture from a source of pixel rows onto a device, band by band. RenderImage wraps the
 * source in an adapter, chooses raster type, flips and colours, and runs the renderer. Run then
 * reads source rows, adjusts, smooths and converts them into a band buffer, and hands each full
 * band to FlushBand, which sends it to the device and to an open cache. The row counters and the
 * diffusion errors are shared by these steps, so their order matters. An interrupted drawing
 * returns a resume record that a later call takes up, and rewinds the errors when a band was not
 * sent.
 */
#include "graphics/pipeline/imagerenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "graphics/pipeline/imagecache.h"
#include "graphics/records/imagerowreader.h"
#include "graphics/pipeline/rotatedsource.h"
#include "graphics/records/graphicrecord.h"
#include "pageobjects/rasterops.h"
#include "pageobjects/rendercontext.h"
#include "platform/kernel/debugtrace.h"

// ---- Adapter ----

ERRORCODE CImageSourceAdapter::GetInfo(CImageInfo* info)
{
    // The adapter keeps its own copy, while the caller's info is written only on success.
    const ERRORCODE e = m_source->QueryInfo(&m_info);
    if (e == ERRORCODE_None)
        *info = m_info;
    return e;
}

// Answers from the info GetInfo stored, so GetInfo has to succeed first.
void CImageSourceAdapter::GetSize(int32_t* width, int32_t* height)
{
    *width = m_info.m_width;
    *height = m_info.m_height;
}

// ---- Renderer ----

CImageRenderer::CImageRenderer(CImageSourceAdapter* adapter) : m_adapter(adapter) { adapter->m_renderer = this; }

// FALSE means the picture cannot be drawn. Only the smoothing buffers at the end are optional:
// without them the drawing goes on unsmoothed.
BOOL CImageRenderer::AllocBuffers()
{
    if (m_adapter->Prepare() != ERRORCODE_None)
        return FALSE;
    // Prepare comes first because this copy replaces the info RenderImage set, and every buffer
    // below is sized from it.
    m_info = m_adapter->m_info;
    if (m_info.m_width <= 0 || m_info.m_row_bytes <= 0)
        return FALSE;
    try {
        // Row bytes are rounded up to a multiple of 4, so 10 bytes take 12.
        m_row.assign(static_cast<size_t>((m_info.m_row_bytes + 3) & ~3), 0);
        // The mask row holds at least one sample per source pixel, since ScaleMask reads m_width
        // samples whatever mask width the source reports.
        if (m_info.m_has_mask)
            m_mask_row.assign(static_cast<size_t>(std::max<int>(m_info.m_mask_row_width, m_info.m_width)), 0);
        if (m_info.m_kind != BAND_SOURCE_RGB && m_info.m_palette_entries > 0) {
            // Three bytes per entry. m_palette points into this vector, so resizing it later would
            // leave that pointer dangling.
            m_palette_bytes.assign(static_cast<size_t>(m_info.m_palette_entries) * 3, 0);
            m_palette.m_entries = m_palette_bytes.data();
            m_palette.m_count = m_info.m_palette_entries;
        }
        // Only colour sources need the grey row here; for palette sources ConvertRow sizes it when
        // the one-bit row dither needs it.
        if (m_raster_type == RASTER_MONO && m_info.m_kind == BAND_SOURCE_RGB)
            m_grey_row.assign(static_cast<size_t>(m_info.m_width), 0);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    if (m_interpolate && m_raster_type != RASTER_SOURCE_DEPTH) {
        // Grey levels on monochrome devices, red, green and blue on colour ones.
        const size_t values = static_cast<size_t>(m_info.m_width) * (m_raster_type == RASTER_MONO ? 1 : 3);
        try {
            m_smooth_current.assign(values, 0);
            m_smooth_target.assign(values, 0);
            m_smooth_magnitude.assign(values, 0);
            m_smooth_accumulator.assign(values, 0);
            m_smooth_sign.assign(values, 1);
        } catch (const std::bad_alloc&) {
            // All five are emptied together because an empty m_smooth_current is how the other
            // methods know that rows are not smoothed. Interpolation along the row is given up
            // too.
            m_smooth_current.clear(), m_smooth_target.clear(), m_smooth_magnitude.clear();
            m_smooth_accumulator.clear(), m_smooth_sign.clear();
            m_interpolate = FALSE;
        }
    }
    return TRUE;
}

// Starts a ramp from the values now shown to those of the source row just read. Run calls it once
// per new source row, after PrepareRow, and StepSmoothRow then moves along the ramp once per
// device row.
void CImageRenderer::LoadSmoothTargets()
{
    const bool mono = m_raster_type == RASTER_MONO, rgb = m_info.m_kind == BAND_SOURCE_RGB;
    const size_t width = static_cast<size_t>(m_info.m_width);
    uint8_t* target = m_smooth_target.data();
    for (size_t i = 0; i < width; ++i) {
        if (mono) {
            target[i] = rgb ? m_grey_row[i] : m_grey_lookup[m_row[i]];
        } else if (rgb) {
            std::memcpy(target + 3 * i, m_row.data() + 3 * i, 3);
        } else if (m_palette_bytes.size() >= 3) {
            // An index beyond the palette takes the last entry, which keeps the copy inside the
            // palette bytes.
            const size_t entry = std::min<size_t>(m_row[i], m_palette_bytes.size() / 3 - 1);
            std::memcpy(target + 3 * i, m_palette_bytes.data() + 3 * entry, 3);
        } else {
            // Without a palette the pixel value itself serves as a grey level for all three
            // channels.
            std::memset(target + 3 * i, m_row[i], 3);
        }
    }
    // The first row has nothing to ramp from, so it starts at its own target: every difference is
    // 0 and the row shows unchanged.
    if (!m_smooth_started) {
        m_smooth_current = m_smooth_target;
        m_smooth_started = true;
    }
    for (size_t i = 0; i < m_smooth_target.size(); ++i) {
        const int difference = int(m_smooth_target[i]) - int(m_smooth_current[i]);
        m_smooth_sign[i] = static_cast<int8_t>(difference < 0 ? -1 : 1);
        m_smooth_magnitude[i] = std::abs(difference);
        m_smooth_accumulator[i] = 0;
    }
}

// Moves each value toward its target in whole-number steps, carrying the remainder in the
// accumulator. From 10 to 20 with m_mag_y 4, the accumulator gains 10 per row and pays 4 per
// level, which gives 12, 15, 17 and 20: the target is met exactly on the fourth row.
void CImageRenderer::StepSmoothRow()
{
    // With a divisor of 1 the whole difference is covered in a single row.
    const int32_t divisor = std::max<int32_t>(1, m_mag_y);
    for (size_t i = 0; i < m_smooth_current.size(); ++i) {
        if (m_smooth_magnitude[i] == 0)
            continue;
        m_smooth_accumulator[i] += m_smooth_magnitude[i];
        int value = m_smooth_current[i];
        while (m_smooth_accumulator[i] >= divisor && value != m_smooth_target[i]) {
            value += m_smooth_sign[i];
            m_smooth_accumulator[i] -= divisor;
        }
        m_smooth_current[i] = static_cast<uint8_t>(value);
        // A magnitude of 0 marks the value as arrived, so it is skipped until the next targets are
        // loaded.
        if (value == m_smooth_target[i])
            m_smooth_magnitude[i] = 0;
    }
}

// Applies the colour adjustment to the palette once, so that palette rows need none of their own.
// It must follow BeginRead, which is handed the palette, and come before the first row is
// converted.
void CImageRenderer::PreparePalette()
{
    // The table starts as the identity: without a palette, or for indices past its end, a pixel
    // value is its own grey level.
    for (int i = 0; i < 256; ++i)
        m_grey_lookup[i] = static_cast<uint8_t>(i);
    if (!m_palette.m_entries)
        return;
    if (!m_palette.m_filled)
        MakeDefaultPalette(m_info, &m_palette);
    if (m_raster_type == RASTER_MONO) {
        // The adjustment works on a copy, so the palette bytes stay as read and only the grey
        // table carries the result.
        std::vector<uint8_t> copy(m_palette_bytes);
        uint8_t grey[256];
        AdjustColors(m_adjust, copy.data(), m_palette.m_count, 0, FALSE, grey);
        std::memcpy(m_grey_lookup, grey, static_cast<size_t>(std::min<int>(m_palette.m_count, 256)));
    } else {
        AdjustColors(m_adjust, m_palette_bytes.data(), m_palette.m_count, 0, FALSE, nullptr);
    }
}

// Null unless dither mode 1 is set and the slot holds a state; callers take null as no error
// diffusion.
DiffusionState* CImageRenderer::Diffusion() const
{
    return m_dither_mode == 1 && m_error_slot ? m_error_slot->get() : nullptr;
}

void CImageRenderer::ResetBand()
{
    PositionBand(m_current_band);
    m_rows_done = 0;
    // A cancelled band is drawn again: its rows must meet the errors they met the first time.
    if (const DiffusionState* state = Diffusion()) {
        try {
            m_band_errors = state->errors;
            m_band_row_counter = state->rowCounter;
            m_band_errors_kept = true;
        } catch (const std::bad_alloc&) {
            // Without a saved copy the drawing still goes on; RewindDiffusion sees the flag and
            // does not try to restore.
            m_band_errors_kept = false;
        }
    }
}

// Puts the diffusion state back to where the current band began. RenderImage calls it for outcome
// 6, when the band's rows were converted but not sent and will be converted again.
void CImageRenderer::RewindDiffusion()
{
    DiffusionState* state = Diffusion();
    if (!state)
        return;
    // With no copy, or one of another size, the old errors cannot be put back, so nextRow gets -1
    // in place of a row.
    if (!m_band_errors_kept || m_band_errors.size() != state->errors.size()) {
        state->nextRow = -1;
        return;
    }
    state->errors.swap(m_band_errors);
    state->rowCounter = m_band_row_counter;
    // The rows of the band not sent are where the next drawing begins.
    const int32_t next = m_flip_y ? std::min(m_current_row + m_rows_done, WriteEnd())
                                  : std::max(m_current_row - m_rows_done, WriteTop());
    // nextRow only moves back toward the start of the drawing. Drawing downward with m_current_row
    // 140 and 12 rows done, the band began at 140 - 12 = 128, and nextRow becomes 128 only if it
    // was greater; drawing upward the signs turn round.
    if (m_flip_y ? next > state->nextRow : next < state->nextRow)
        state->nextRow = static_cast<int16_t>(next);
}

// Adjusts a colour row once, right after it is read, so a source row repeated over several device
// rows is not adjusted again. Palette rows are skipped because PreparePalette has adjusted their
// colours. On monochrome devices the result goes to m_grey_row, otherwise it replaces the row in
// place.
void CImageRenderer::PrepareRow()
{
    if (m_info.m_kind != BAND_SOURCE_RGB)
        return;
    if (m_raster_type == RASTER_MONO)
        AdjustColors(m_adjust, m_row.data(), m_info.m_width, m_info.m_red_offset, FALSE, m_grey_row.data());
    else if (m_raster_type == RASTER_SOURCE_DEPTH)
        AdjustColors(m_adjust, m_row.data(), m_info.m_width, m_info.m_red_offset, TRUE, nullptr);
    else
        AdjustColors(m_adjust, m_row.data(), m_info.m_width, m_info.m_red_offset, FALSE, nullptr);
}

// Turns the buffered row into device pixels for the visible columns only. It advances the
// diffusion state, so it must run exactly once for each device row to be written, in drawing
// order.
void CImageRenderer::ConvertRow(uint8_t* dest, int32_t deviceRow)
{
    // A mirrored picture is converted unmirrored and FlushBand turns the band round, so the start
    // is measured from the right edge. With the device at 0 to 100 and 10 to 40 visible, the start
    // is 10 unflipped and 60 flipped, with 30 columns either way.
    const int start = m_flip_x ? m_device.right - m_visible.right : m_visible.left - m_device.left;
    const int count = m_visible_width;
    // Smoothed between rows, the row converted is the interpolated one: grey levels or RGB.
    const bool smooth = !m_smooth_current.empty();
    // Smoothed values have already been through the palette or grey table in LoadSmoothTargets, so
    // they must not be looked up a second time.
    const bool rgb = m_info.m_kind == BAND_SOURCE_RGB || smooth;
    DiffusionState* state = Diffusion();
    if (m_raster_type == RASTER_MONO) {
        const uint8_t* grey = smooth ? m_smooth_current.data() : rgb ? m_grey_row.data() : m_row.data();
        if (state) {
            DiffuseRowMono(state, 0, grey, dest, m_source_width, m_device_width, start, count,
                           rgb ? nullptr : m_grey_lookup, m_interpolate, m_mag_x);
            ++state->rowCounter;
            return;
        }
        if (!rgb) {
            // The one-bit row dither takes grey levels.
            if (m_grey_row.size() < static_cast<size_t>(m_info.m_width))
                m_grey_row.resize(static_cast<size_t>(m_info.m_width));
            for (int i = 0; i < m_info.m_width; ++i)
                m_grey_row[static_cast<size_t>(i)] = m_grey_lookup[m_row[static_cast<size_t>(i)]];
            grey = m_grey_row.data();
        }
        std::memset(dest, 0, static_cast<size_t>((count + 7) / 8));
        StretchRow8(grey, dest, m_source_width, m_device_width, 8, deviceRow, start, count, m_interpolate);
        return;
    }
    RowConversion conversion;
    conversion.output = m_raster_type == RASTER_24BIT  ? OUTPUT_TRUE_COLOR
                        : m_raster_type == RASTER_PLANAR ? OUTPUT_EIGHT_COLORS
                                                         : OUTPUT_CUBE;
    conversion.palette = rgb ? nullptr : m_palette_bytes.data();
    conversion.interpolate = m_interpolate;
    conversion.magnification = m_mag_x;
    const uint8_t* row = smooth ? m_smooth_current.data() : m_row.data();
    // 24-bit output takes no diffusion even when a state exists.
    if (state && m_raster_type != RASTER_24BIT) {
        DiffuseRowColor(state, 0, row, dest, m_source_width, m_device_width, start, count, conversion);
        ++state->rowCounter;
        return;
    }
    // A row whose pixels outside a run are transparent 0s (a turned picture's box corners),
    // shown pixel for pixel: only the run is converted; black stands for the rest, as
    // converting their 0s would give.
    int32_t first = 0, last = 0;
    if (conversion.output == OUTPUT_TRUE_COLOR && rgb && !smooth && !m_interpolate && !m_flip_x &&
        m_source_width == m_device_width && m_adapter->CoveredColumns(&first, &last)) {
        // Both ends are clamped to the visible columns. With start 10, count 30 and a run of 15 to
        // 35, 5 black pixels, 20 converted ones and 5 black ones follow; a run wholly outside
        // leaves last equal to first and the row all black.
        first = std::clamp(first, start, start + count);
        last = std::clamp(last, first, start + count);
        std::memset(dest, 0, static_cast<size_t>(first - start) * 3);
        ConvertRowColor(conversion, last - first, first, deviceRow, m_device_width, m_source_width,
                        dest + static_cast<size_t>(first - start) * 3, row);
        std::memset(dest + static_cast<size_t>(last - start) * 3, 0, static_cast<size_t>(start + count - last) * 3);
        return;
    }
    ConvertRowColor(conversion, count, start, deviceRow, m_device_width, m_source_width, dest, row);
}

// TRUE lets Run have the adapter write rows directly into the band, passing over PrepareRow and
// ConvertRow. Any setting that would change a pixel or its place therefore has to rule it out:
// gamma, light other than 255, dark other than 0, smoothing, a horizontal flip or scaling.
bool CImageRenderer::DeviceRowsStraight()
{
    const ColorAdjustment& a = m_adjust;
    const bool plain = !a.gamma && a.light[0] == 255 && a.light[1] == 255 && a.light[2] == 255 && a.dark[0] == 0 &&
                       a.dark[1] == 0 && a.dark[2] == 0;
    // The rows ConvertRow would only turn round: nearest pixels, one to one both ways.
    return plain && m_scaled_output && m_raster_type == RASTER_24BIT && m_info.m_kind == BAND_SOURCE_RGB &&
           m_smooth_current.empty() && !m_interpolate && !m_flip_x && m_source_width == m_device_width &&
           m_source_height == m_device_height && m_adapter->GivesDeviceRows(m_info.m_red_offset != 2);
}

// Packs the buffered mask row into bits, first pixel in the high bit. Scaled output takes the
// visible device columns, measured as in ConvertRow; source-depth output takes every source
// column, because the device does the stretching.
void CImageRenderer::ScaleMask(uint8_t* dest)
{
    const int32_t count = m_scaled_output ? m_visible_width : m_info.m_width;
    const int32_t start = !m_scaled_output ? 0 : m_flip_x ? m_device.right - m_visible.right : m_visible.left - m_device.left;
    if (m_mask_samples.size() < static_cast<size_t>(count))
        m_mask_samples.resize(static_cast<size_t>(count));
    uint8_t* samples = m_mask_samples.data();
    if (m_scaled_output)
        ScaleRow(m_mask_row.data(), m_info.m_width, samples, m_device_width, 1, start, count);
    else
        std::memcpy(samples, m_mask_row.data(), static_cast<size_t>(count));
    // A set sample (non-zero of a 1-bit mask, 128 and up of an 8-bit one) covers the
    // background unless the polarity turns it round; mask bits of 1 leave the background.
    const int threshold = m_info.m_mask_bits == 8 ? 128 : 1;
    const uint8_t flip = m_info.m_mask_polarity ? 0xFF : 0x00;
    // For the last n pixels the flip covers only the n high bits: with n = 3, 0xFF00 >> 3 leaves
    // 0xE0 in the low byte. Samples 200, 10, 130 at threshold 128 give 0xA0, or 0x40 when the
    // polarity turns them.
    const auto pack = [&](int32_t i, int32_t n) {
        uint8_t bits = 0;
        for (int32_t k = 0; k < n; ++k)
            bits = static_cast<uint8_t>(bits | ((samples[i + k] >= threshold ? 0x80 : 0) >> k));
        // Only the bits of the pixels turn with the polarity; the rest of the byte stays 0.
        return static_cast<uint8_t>(bits ^ (flip & static_cast<uint8_t>(0xFF00 >> n)));
    };
    int32_t i = 0;
    if (threshold == 128) {
        // Eight samples at a time: their high bits, gathered first to last by one product.
        for (; i + 8 <= count; i += 8) {
            uint64_t v;
            std::memcpy(&v, samples + i, 8);
            // Keeps bit 7 of each sample, which is set exactly for values of 128 and up. The
            // product moves the lowest byte's bit to the top, so with little-endian loading the
            // first sample lands in 0x80: samples 200, six zeros and 130 give 0x81.
            v = (v >> 7) & 0x0101010101010101u;
            dest[i >> 3] = static_cast<uint8_t>(((v * 0x8040201008040201u) >> 56) ^ flip);
        }
    }
    // Handles whole bytes of 1-bit masks; after the fast loop above fewer than eight samples
    // remain.
    for (; i + 8 <= count; i += 8)
        dest[i >> 3] = pack(i, 8);
    if (i < count)
        dest[i >> 3] = pack(i, count - i);
}

// Sends the rows gathered in the band to the device and then to the cache. A partial flush covers
// only the m_rows_done rows converted so far.
void CImageRenderer::FlushBand(bool partial)
{
    RECT rect = m_band_rect;
    const int32_t bandRows = RowsInBand();
    // m_current_row has already moved past the last row done, so it is the open end of the
    // finished part: the exclusive bottom when drawing downward, the top when drawing upward.
    if (partial) {
        if (m_flip_y)
            rect.top = m_current_row;
        else
            rect.bottom = m_current_row;
    }
    if (!m_scaled_output) {
        // Source-depth bands cover source rows that the device stretches.
        if (partial)
            rect = m_band_rect;
    }
    int32_t first = 0, count = bandRows;
    // Scans are stored bottom-up. In a band from 100 to 116 with 6 rows done, drawing downward
    // fills 100 to 106, which are scans 10 to 15; drawing upward fills from scan 0.
    if (partial) {
        count = m_rows_done;
        first = m_flip_y ? 0 : bandRows - m_rows_done;
    }
    if (count <= 0 || rect.bottom <= rect.top)
        return;
    // Mirroring comes before both the sending and the cache store, so both get the pixels the
    // right way round.
    if (m_flip_x)
        MirrorBand();
    // Rows outside the rows to write (those that only lead smoothing up to them) are not
    // sent: they would cover rows drawn before with values of a ramp begun afresh.
    RECT sentRect = rect;
    int32_t sentFirst = first, sentCount = count;
    if (m_scaled_output) {
        const int32_t writeTop = WriteTop(), writeEnd = WriteEnd();
        const int32_t top = std::max<int32_t>(rect.top, writeTop), end = std::min<int32_t>(rect.bottom, writeEnd);
        if (end <= top)
            sentCount = 0;
        else {
            // Scans count from the band's bottom row: the rows sent are scans [first, first + count).
            sentFirst = first + (rect.bottom - end);
            sentCount = end - top;
            sentRect.top = top;
            sentRect.bottom = end;
        }
    }
    const bool clipped = sentCount != count;
    const bool screen = m_context->m_noOverlay == 0;
    bool sent = sentCount <= 0;
    // The direct route takes only a whole, unclipped, maskless monochrome band; if it reports
    // failure, DrawBand sends the band instead.
    if (!sent && !clipped && !partial && !m_mask_band && !screen && m_raster_type == RASTER_MONO && m_scaled_output) {
        const POINT origin{0, 0};
        sent = BlitMonoBand(m_context->m_hDC, rect, origin, &m_band_info.header, m_band, m_context, SRCCOPY);
    }
    if (!sent)
        DrawBand(sentRect, sentFirst, sentCount);
    // The cache counts rows from the top of its raster, which RenderImage put in
    // m_first_device_row. It takes the band's own rectangle, not the one clipped for sending.
    if (m_cache && m_scaled_output)
        m_cache->StoreRows(rect.top - m_first_device_row, rect.bottom - rect.top, m_band_rect.left,
                           m_band + static_cast<size_t>(first) * static_cast<size_t>(m_band_row_bytes),
                           m_band_row_bytes,
                           m_mask_band ? m_mask_band + static_cast<size_t>(first) * static_cast<size_t>(m_mask_row_bytes)
                                       : nullptr);
}

// Produces device rows until the bands are full or the source rows run out. Returns 0 when
// finished, 3 for a read error (kept in m_read_error), 4 when the source is gone, or the
// CheckAbort answer that stopped it, where 1 means carry on.
int CImageRenderer::Run()
{
    m_current_band = 0;
    ResetBand();
    // Source-depth bands carry palette indices, so the adjusted palette has to travel in the
    // band's colour table.
    if (m_raster_type == RASTER_SOURCE_DEPTH && m_palette.m_entries) {
        for (int i = 0; i < m_palette.m_count && i < 256; ++i) {
            m_band_info.colors[i].rgbRed = m_palette_bytes[static_cast<size_t>(i) * 3];
            m_band_info.colors[i].rgbGreen = m_palette_bytes[static_cast<size_t>(i) * 3 + 1];
            m_band_info.colors[i].rgbBlue = m_palette_bytes[static_cast<size_t>(i) * 3 + 2];
        }
    }
    // The source row now held in m_row. When the picture is enlarged, successive device rows ask
    // for the same one and it is not read again; -1 matches no row.
    int32_t buffered = -1;
    int32_t sourceRow = m_first_row;
    const bool straight = DeviceRowsStraight();
    const int32_t start = m_visible.left - m_device.left;
    for (;;) {
        int32_t row;
        if (m_scaled_output) {
            row = std::min(m_rows.Next(), m_source_height - 1);
        } else {
            if (sourceRow >= m_end_row)
                return 0;
            row = sourceRow++;
        }
        // Straight rows are read even when repeated, because each read fills a different row of
        // the band.
        if (straight || row != buffered) {
            uint8_t* mask = m_mask_row.empty() ? nullptr : m_mask_row.data();
            const ERRORCODE e = straight ? m_adapter->ReadDeviceRow(row, BandRow(m_rows_done), start, m_visible_width, mask)
                                         : m_adapter->ReadRows(row, m_row.data(), 1, mask);
            if (e == ERRORCODE_NotFound || e == ERRORCODE_NoName)
                return 4;
            if (e != ERRORCODE_None) {
                DebugTrace(">>> Got error %d reading source. <<<\r\n", static_cast<int>(e));
                m_read_error = e;
                return 3;
            }
            if (!straight)
                PrepareRow();
            // New targets are set only for a new source row, while StepSmoothRow further down runs
            // for every device row, including repeats.
            if (!m_smooth_current.empty())
                LoadSmoothTargets();
            buffered = row;
        }
        // Drawing upward, m_current_row is the exclusive end of what is left, so the row to draw
        // is the one above it.
        const int32_t deviceRow = m_flip_y ? m_current_row - 1 : m_current_row;
        if (m_mask_band && !m_mask_row.empty())
            ScaleMask(MaskRow(m_rows_done));
        if (!m_smooth_current.empty())
            StepSmoothRow();
        uint8_t* dest = BandRow(m_rows_done);
        if (m_scaled_output) {
            // A lead row is not converted: it only steps the ramps, and leaves the diffusion
            // errors as the rows before the rows to write left them.
            if (!LeadRow(deviceRow) && !straight)
                ConvertRow(dest, deviceRow);
        } else {
            // The shorter length is copied, which keeps the copy inside both the source row and
            // the band row.
            const int32_t bytes = std::min<int32_t>(m_band_row_bytes, static_cast<int32_t>(m_row.size()));
            std::memcpy(dest, m_row.data(), static_cast<size_t>(bytes));
        }
        m_current_row += m_flip_y ? -1 : 1;
        ++m_rows_done;
        // Rows that only lead smoothing up to the rows to write are no place to stop: a
        // drawing resumed there would begin with them again and never get further.
        const int abort = LeadRow(deviceRow) ? 1 : CheckAbort();
        // A full band is sent before the abort answer is acted on. ResetBand then sets m_rows_done
        // to 0, so stopping just after a full band does not send anything twice.
        if (m_rows_done == RowsInBand()) {
            FlushBand(false);
            if (++m_current_band >= m_band_count)
                return 0;
            ResetBand();
        }
        if (abort != 1) {
            // Answer 2 sends the rows done so far. Other stops leave them unsent, and for 6
            // RenderImage rewinds the errors and the resume position.
            if (abort == 2 && m_rows_done > 0 && m_scaled_output)
                FlushBand(true);
            return abort;
        }
    }
}

// ---- RenderImage ----

namespace {

// An angle that turns the picture: not a whole number of turns, and near enough to zero
// that its turn can be told (a million turns out the remainder has lost its precision).
bool Turns(double angle)
{
    if (!std::isfinite(angle) || std::fabs(angle) > 2e6 * M_PI)
        return false;
    const double turns = std::fmod(angle, 2 * M_PI);
    // The remainder of an angle just short of a full turn is close to 2 pi rather than 0, so both
    // ends are tested.
    return std::fabs(turns) > 1e-9 && std::fabs(std::fabs(turns) - 2 * M_PI) > 1e-9;
}

}  // namespace

// Returns null when the picture is drawn, otherwise an error record, a resume record or what the
// missing-graphic handling gives. The resume argument is used up: it is deleted, reused or passed
// on, so the caller must go on with the returned pointer only.
CRenderResult* RenderImage(const PictureRenderSettings& picture, const RECT& update, CGraphicRecord* record,
                           CImageSource* source, CRenderContext* context, CRenderResult* resume)
{
    auto* resumed = dynamic_cast<CImageResume*>(resume);
    // A record of another kind cannot be continued and is deleted; an error record is kept so that
    // it can be handed to SetRenderError.
    if (resume && !resumed && !IsRenderErrorRecord(resume)) {
        DeleteRenderResult(resume);
        resume = nullptr;
    }
    if (!source || !context)
        return SetRenderError(resume, RENDER_ERROR, static_cast<WORD>(ERRORCODE_NoName));
    SelectDitherMatrix(*context);

    // Declared before the renderer, which holds a plain pointer to it, so on an early return the
    // renderer is destroyed first.
    std::unique_ptr<CImageSourceAdapter> adapter;
    const bool rotated = Turns(picture.angle);
    try {
        if (rotated)
            adapter = std::make_unique<CRotatedImageRenderer>(source, picture);
        else
            adapter = std::make_unique<CImageSourceAdapter>(source);
    } catch (const std::bad_alloc&) {
        return SetRenderError(resume, RENDER_ERROR, static_cast<WORD>(ERRORCODE_OutOfMemory));
    }
    CImageInfo info;
    if (const ERRORCODE e = adapter->GetInfo(&info)) {
        // A file that is gone gets the record's missing-graphic handling, as when reading fails.
        if ((e == ERRORCODE_NotFound || e == ERRORCODE_NoName) && record) {
            DeleteRenderResult(resume);
            return record->LocateMissingGraphic(picture.object);
        }
        return SetRenderError(resume, RENDER_ERROR, static_cast<WORD>(e));
    }

    int16_t rasterType = context->m_rasterType, bits = context->m_bitsPerPixel, planes = context->m_planes;
    int16_t dither = picture.dither;
    // Here the device stretches the source pixels itself: bands keep the source's depth, 24 bits
    // for colour and 8 otherwise, and dithering is switched off.
    if (picture.fastBitmaps && context->m_noOverlay) {
        rasterType = RASTER_SOURCE_DEPTH;
        planes = 1;
        bits = info.m_kind == BAND_SOURCE_RGB ? 24 : 8;
        dither = -1;
    } else if (rasterType >= RASTER_PLANAR && rasterType <= RASTER_8BIT) {
        bits = 8;
        planes = 1;
    } else if (rasterType == RASTER_24BIT) {
        bits = 24;
        planes = 1;
    } else if (rasterType == RASTER_MONO) {
        bits = 1;
        planes = 1;
        if (info.m_kind > BAND_SOURCE_RGB)
            return SetRenderError(resume, RENDER_ERROR, 0);
    }

    std::unique_ptr<CImageRenderer> renderer;
    try {
        renderer = std::make_unique<CImageRenderer>(adapter.get());
    } catch (const std::bad_alloc&) {
        return SetRenderError(resume, RENDER_ERROR, 0);
    }
    CImageRenderer& r = *renderer;
    r.m_raster_type = rasterType;
    r.m_bits = bits;
    r.m_planes = planes;
    r.m_channels = rasterType == RASTER_MONO || rasterType == RASTER_SOURCE_DEPTH ? 1 : 3;
    // A copy is needed because the resume record's m_remaining is rewritten below while the
    // original rectangle is still being read.
    const RECT used = resumed ? resumed->m_remaining : update;
    r.m_update = &used;
    r.m_info = info;
    r.m_source_kind = info.m_kind;
    r.m_destination = picture.bounds;
    r.m_context = context;
    r.m_smoothing = static_cast<int16_t>(context->m_imageMode1);
    // Rows are stored only while the cache is open and this drawing was asked to fill it.
    if (picture.cache && picture.fillCache && picture.cache->IsOpen()) {
        r.m_cache = picture.cache;
        r.m_image_cache = TRUE;
    }
    r.m_flip_x = (picture.flags & PICTURE_FLIP_H) != 0;
    r.m_flip_y = (picture.flags & PICTURE_FLIP_V) != 0;
    if (rotated) {
        // The rotated source turns the flipped picture itself.
        r.m_flip_x = r.m_flip_y = FALSE;
    }
    // Rows stored bottom-up are read in the opposite order, so a vertical flip and a bottom-up
    // source cancel each other.
    if (info.m_bottom_up)
        r.m_flip_y = !r.m_flip_y;
    r.m_error_slot = picture.errorSlot;
    r.m_options = picture.options;
    r.SetDitherMode(dither);
    if (context->m_pBitmapGammaTable)
        r.m_adjust.gamma = context->m_pBitmapGammaTable;
    r.m_adjust.light[0] = GetRValue(picture.light), r.m_adjust.light[1] = GetGValue(picture.light);
    r.m_adjust.light[2] = GetBValue(picture.light);
    r.m_adjust.dark[0] = GetRValue(picture.dark), r.m_adjust.dark[1] = GetGValue(picture.dark);
    r.m_adjust.dark[2] = GetBValue(picture.dark);

    if (!r.SetupGeometry() || !r.AllocBuffers())
        return SetRenderError(resume, RENDER_ERROR, 0);
    // A resumed drawing keeps the first row of the drawing it continues, not the top of what
    // remains.
    if (r.m_cache)
        r.m_first_device_row = r.m_cache->DeviceRect().top;
    else
        r.m_first_device_row = resumed ? resumed->m_first_row : r.m_visible.top;

    int outcome = 0;
    ERRORCODE code = 0;
    // Reading fills the palette if the source has one, so PreparePalette has to wait until this
    // has succeeded. EndRead is called only on that path.
    const ERRORCODE begun = adapter->BeginRead(&r.m_palette);
    if (begun == ERRORCODE_None) {
        r.PreparePalette();
        const BOOL scaled = rasterType != RASTER_SOURCE_DEPTH;
        // The adapter's width after Prepare: a rotated source delivers rows of its box.
        if (r.SetupBands(r.m_info.m_width, scaled, scaled, r.m_info.m_has_mask)) {
            const int clip = picture.object ? picture.object->SelectClip(context, 0) : 0;
            if (clip == -1) {
                outcome = 3;
            } else {
                outcome = r.Run();
            }
            if (picture.object)
                picture.object->EndClip(context, clip);
            r.EndBands();
            if (outcome == 6)
                r.RewindDiffusion();
        } else {
            outcome = 3;
        }
        adapter->EndRead();
    } else if (begun == -30) {
        // This one code is reported to the caller as it is; any other failure to begin counts as a
        // missing graphic.
        outcome = 3;
        code = begun;
    } else {
        outcome = 4;
    }

    if (outcome == 0 || outcome == 1) {
        DeleteRenderResult(resume);
        return nullptr;
    }
    if (outcome == 2 || outcome == 6) {
        if (!picture.resumable)
            return SetRenderError(resume, RENDER_STOPPED, 0);
        CImageResume* record = resumed;
        if (!record) {
            if (resume)
                DeleteRenderResult(resume);
            try {
                record = new CImageResume;
            } catch (const std::bad_alloc&) {
                return SetRenderError(nullptr, RENDER_ERROR, static_cast<WORD>(ERRORCODE_OutOfMemory));
            }
        }
        record->m_code = 0;
        record->m_kind = RENDER_INTERRUPTED;
        record->m_remaining = used;
        record->m_first_row = r.m_first_device_row;
        // After outcome 6 the last band was not sent, so its rows go back into the remainder: at
        // row 140 with 12 unsent, drawing downward resumes at 128. After outcome 2 the rows were
        // flushed and nothing is taken back.
        const int32_t unsent = outcome == 6 ? r.m_rows_done : 0;
        if (!r.m_flip_y)
            record->m_remaining.top = std::max<LONG>(used.top, r.m_current_row - unsent);
        else
            record->m_remaining.bottom = std::min<LONG>(used.bottom, r.m_current_row + unsent);
        return record;
    }
    // The renderer goes first because it points to the adapter, and both are gone before the
    // missing-graphic handling runs.
    renderer.reset();
    adapter.reset();
    if (outcome == 4) {
        if (record)
            return record->LocateMissingGraphic(picture.object);
        return SetRenderError(resume, RENDER_ERROR, static_cast<WORD>(ERRORCODE_NoName));
    }
    return SetRenderError(resume, RENDER_ERROR, static_cast<WORD>(code));
}
