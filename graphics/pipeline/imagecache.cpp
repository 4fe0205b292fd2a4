/*
 * Keeps the finished device raster of a page object in a temporary file and paints it again from
 * there. Build fixes the geometry and creates the file, StoreRows or StoreBitmap fills it, and
 * Close ends the filling; Draw refuses until then, and also while a row is missing. Both Build and
 * Draw set up the same band renderer, so their row layouts can be compared. Pixel and mask rows
 * lie bottom row first, which StoreRows, Draw and HitTest each allow for. An optional one-bit mask
 * stays in memory, or follows the pixels in the file if memory is short.
 */
#include "graphics/pipeline/imagecache.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <filesystem>

#include "pageobjects/bmpfile.h"
#include "pageobjects/patternbrush.h"
#include "pageobjects/rendercontext.h"
#include "platform/kernel/memory.h"
#include "storage/fileutil.h"
#include "storage/geometry.h"
#include "storage/tempstoragefile.h"

namespace {

// Program-wide: Build reads the disk reserve and Draw the scale limits, so a change also affects
// caches already built.
ImageCacheLimits g_limits;

// Rounds up to whole bytes, then to a multiple of 4: 5 pixels of 24 bits take 15 bytes, padded to
// 16.
int32_t DibRowBytes(int32_t bits, int32_t width) { return ((width * bits + 7) / 8 + 3) & ~3; }

// A band renderer whose source is the cached raster.
class CImageCacheRenderer : public CBandRenderer {
public:
    CImageCacheRenderer(int32_t width, int32_t height) : m_width(width), m_height(height) {}
    void GetSourceSize(int32_t* width, int32_t* height) override
    {
        // Build passes a width of 0 and gets the base class's size; Draw passes the raster's own
        // size, so that the cached pixels become the source.
        if (m_width > 0) {
            *width = m_width;
            *height = m_height;
        } else {
            CBandRenderer::GetSourceSize(width, height);
        }
    }

private:
    int32_t m_width, m_height;
};

// The raster description of a context: types 1 to 3 draw through 8 bits.
void DescribeRaster(const CRenderContext* context, CBandRenderer* r)
{
    r->m_raster_type = context->m_rasterType;
    r->m_planes = 1;
    switch (context->m_rasterType) {
    case RASTER_MONO:
        r->m_bits = 1;
        r->m_channels = 1;
        break;
    case RASTER_24BIT:
        r->m_bits = 24;
        r->m_channels = 3;
        break;
    default:
        r->m_bits = 8;
        r->m_channels = 3;
        break;
    }
}

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// Turns an allocation failure into null, so no exception reaches the caller of the factory. The
// caller owns the object.
CObjectImageCache* MakeImageCache()
{
    try {
        return new CImageCache;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Null stands for success in the drawing interface; an error code travels as the low word of a
// render error.
CRenderResult* Answer(ERRORCODE e)
{
    return e == ERRORCODE_None ? nullptr : SetRenderError(nullptr, RENDER_ERROR, static_cast<WORD>(e));
}

// Within the scale limit: a raster of cached pixels may show over now pixels.
bool WithinScale(int32_t cached, int32_t now)
{
    // A limit of 0 means none. The 4 gives a little slack for rounding: with a limit of 2, 100
    // cached pixels may cover up to 204.
    if (now > cached)
        return g_limits.maxScaleUp == 0 || static_cast<int64_t>(cached) * g_limits.maxScaleUp + 4 >= now;
    // The slack counts in cached pixels here: with a limit of 2, 100 cached pixels may shrink to
    // 48 (48 * 2 + 4 = 100), but not to 47.
    if (now < cached)
        return g_limits.maxScaleDown == 0 || static_cast<int64_t>(now) * g_limits.maxScaleDown + 4 >= cached;
    return true;
}

}  // namespace

void SetImageCacheLimits(const ImageCacheLimits& limits) { g_limits = limits; }
const ImageCacheLimits& GetImageCacheLimits() { return g_limits; }
void InstallImageCaches() { SetImageCacheFactory(&MakeImageCache); }

CImageCache::CImageCache() = default;

CImageCache::~CImageCache()  // the temporary file goes with its object
{
    // The block stays locked from SetUpMask until here, which keeps m_mask valid for the life of
    // the object.
    if (m_mask_block) {
        GlobalUnlock(m_mask_block);
        GlobalFree(m_mask_block);
    }
}

ERRORCODE CImageCache::Build(const RECT& bounds, const RECT* area, CRenderContext* context)
{
    if (!context)
        return ERRORCODE_OutOfRange;
    m_bounds = bounds;
    RECT cached = bounds;
    if (area && !IntersectRect32(cached, bounds, *area))
        return ERRORCODE_OutOfRange;
    CImageCacheRenderer r(0, 0);
    r.m_destination = cached;
    r.m_context = context;
    r.m_image_cache = TRUE;
    DescribeRaster(context, &r);
    if (!r.SetupGeometry())
        return ERRORCODE_OutOfRange;
    // Relative to the object's corner, so that the raster still fits after the object has moved:
    // bounds from 100 and a cached part from 130 to 180 give 30 to 80.
    m_area = RECT{cached.left - bounds.left, cached.top - bounds.top, cached.right - bounds.left,
                  cached.bottom - bounds.top};
    m_device = r.m_device;
    m_raster_type = r.m_raster_type;
    m_bits = r.m_bits;
    m_planes = r.m_planes;
    m_row_bytes = DibRowBytes(m_bits, r.m_visible_width);
    m_mask_row_bytes = DibRowBytes(1, r.m_visible_width);
    try {
        m_file = std::make_unique<CTempStorageFile>("~xxxI");
        // One flag per device row; RowsComplete needs them all set before Draw may use the file.
        m_rows_stored.assign(static_cast<size_t>(Height(m_device)), false);
    } catch (const std::bad_alloc&) {
        m_file.reset();
        return ERRORCODE_OutOfMemory;
    }
    // Counts 3 bytes a pixel whatever the real depth, plus the mask, so 8-bit and one-bit rasters
    // are overestimated. 1000 x 800 pixels need (3000 + 128) * 800 = 2502400 bytes.
    const int64_t needed = (3LL * Width(m_device) + m_mask_row_bytes) * Height(m_device);
    const char* name = m_file->GetName();
    int64_t free = name ? GetDiskFreeBytes(name) : -1;
    if (free < 0 && name) {
        // A name of the host's own (the temporary directory outside the drive table): the
        // file is not made yet, so its directory's free space.
        std::error_code ec;
        const std::filesystem::space_info space = std::filesystem::space(std::filesystem::path(name).parent_path(), ec);
        if (!ec)
            free = static_cast<int64_t>(space.available);
    }
    // A negative value means the free space is unknown; the cache is then attempted anyway, and
    // Create reports any failure.
    if (free >= 0 && free < needed + static_cast<int64_t>(g_limits.minDiskSpaceK) * 1024) {
        m_file.reset();
        return ERRORCODE_Full;
    }
    if (const ERRORCODE e = m_file->Create()) {
        m_file.reset();
        return e;
    }
    m_open = TRUE;
    return ERRORCODE_None;
}

BOOL CImageCache::RowsComplete() const
{
    // all_of is true for an empty list, so m_has_data is needed to keep a cache without rows from
    // counting as complete.
    return m_has_data && std::all_of(m_rows_stored.begin(), m_rows_stored.end(), [](bool b) { return b; });
}

ERRORCODE CImageCache::Close()
{
    if (!m_file)
        return ERRORCODE_NotOpen;
    m_open = FALSE;
    // The file is closed even if rows are missing; the result then tells the caller that the cache
    // can't be drawn.
    m_file->Close();
    return RowsComplete() ? ERRORCODE_None : ERRORCODE_OutOfRange;
}

ERRORCODE CImageCache::StoreRows(int32_t first, int32_t count, int32_t left, const uint8_t* pixels, int32_t rowBytes,
                                 const uint8_t* mask)
{
    if (!m_file)
        return ERRORCODE_NotOpen;
    const int32_t height = Height(m_device);
    // Rows must span the full raster width in the exact stride, since they go to the file as one
    // block.
    if (!m_open || left != m_device.left || rowBytes != m_row_bytes || first < 0 || count <= 0 || first + count > height)
        return ERRORCODE_OutOfRange;
    // first counts from the top but the file starts with the bottom row: of 100 rows, the top 10
    // go to file row 90. The rows within pixels must be bottom first too.
    const int32_t at = height - first - count;
    if (ERRORCODE e = m_file->Seek(at * m_row_bytes, 0))
        return e;
    if (ERRORCODE e = m_file->WriteHuge(pixels, static_cast<uint32_t>(count) * static_cast<uint32_t>(m_row_bytes)))
        return e;
    if (mask) {
        if (!m_mask_set_up) {
            // Default colours, set at the first mask only; StoreBitmap replaces them with the
            // bitmap's own afterwards.
            m_mask_colors[0] = RGBQUAD{0, 0, 0, 0};
            m_mask_colors[1] = RGBQUAD{255, 255, 255, 0};
            SetUpMask();
        }
        if (ERRORCODE e = MaskRows(TRUE, at, count, const_cast<uint8_t*>(mask)))
            return e;
    }
    // Marked only once pixels and mask are both written, so a failed write can't complete the
    // cache.
    std::fill(m_rows_stored.begin() + first, m_rows_stored.begin() + first + count, true);
    m_has_data = TRUE;
    return ERRORCODE_None;
}

void CImageCache::SetUpMask()
{
    const DWORD bytes = static_cast<DWORD>(Height(m_device)) * static_cast<DWORD>(m_mask_row_bytes);
    // Zeroed, so rows stored without a mask read as 0 bits, which HitTest takes as part of the
    // picture.
    m_mask_block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    m_mask = m_mask_block ? static_cast<uint8_t*>(GlobalLock(m_mask_block)) : nullptr;
    // Without memory the mask goes into the file right behind the pixel rows: 100 rows of 400
    // bytes put it at offset 40000. m_mask stays null, which is how MaskRows and HitTest tell the
    // two cases apart.
    if (!m_mask) {
        if (m_mask_block)
            GlobalFree(m_mask_block);
        m_mask_block = HGLOBAL{};
        m_mask_offset = static_cast<int64_t>(Height(m_device)) * m_row_bytes;
    }
    m_mask_set_up = TRUE;
}

// Mask rows at .. at + count - 1 counted from the bottom, written from or read into rows.
ERRORCODE CImageCache::MaskRows(BOOL write, int32_t at, int32_t count, uint8_t* rows)
{
    const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(m_mask_row_bytes);
    const size_t start = static_cast<size_t>(at) * static_cast<size_t>(m_mask_row_bytes);
    if (m_mask) {
        if (write)
            std::memcpy(m_mask + start, rows, bytes);
        else
            std::memcpy(rows, m_mask + start, bytes);
        return ERRORCODE_None;
    }
    // The file must already be open here. This moves its position, so callers seek again before
    // the next pixel rows.
    if (ERRORCODE e = m_file->Seek(static_cast<int32_t>(m_mask_offset + static_cast<int64_t>(start)), 0))
        return e;
    return write ? m_file->WriteHuge(rows, static_cast<uint32_t>(bytes)) : m_file->ReadHuge(rows, static_cast<uint32_t>(bytes));
}

ERRORCODE CImageCache::StoreBitmap(HBITMAP bitmap, HBITMAP maskBitmap, BOOL hasMask)
{
    HGLOBAL pixels{}, mask{};
    // Stands if a conversion fails or the bitmap doesn't match the raster in size or depth.
    ERRORCODE result = ERRORCODE_Unexpected;
    HPALETTE palette = m_raster_type == RASTER_24BIT ? HPALETTE{} : CreateAppPalette();
    if (DibFromBitmap(bitmap, palette, &pixels) == ERRORCODE_None && pixels &&
        (!hasMask || (DibFromBitmap(maskBitmap, HPALETTE{}, &mask) == ERRORCODE_None && mask))) {
        auto* dib = static_cast<BITMAPINFOHEADER*>(GlobalLock(pixels));
        auto* maskDib = mask ? static_cast<BITMAPINFOHEADER*>(GlobalLock(mask)) : nullptr;
        const int32_t height = Height(m_device);
        // StoreRows takes the bits as they are, without converting, so the match must be exact. A
        // positive biHeight also means rows run bottom first, as the file wants them.
        if (dib && dib->biWidth == Width(m_device) && dib->biHeight == height && dib->biBitCount == m_bits &&
            (!maskDib || (maskDib->biBitCount == 1 && maskDib->biWidth == dib->biWidth &&
                          maskDib->biHeight == height))) {
            result = StoreRows(0, height, m_device.left, DibBits(dib), m_row_bytes, maskDib ? DibBits(maskDib) : nullptr);
            if (result == ERRORCODE_None && maskDib) {
                // The colour table follows the 40-byte header. It is copied after StoreRows,
                // because the first mask stored there sets the default colours and would overwrite
                // it.
                const auto* colours = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(maskDib) + 40);
                m_mask_colors[0] = colours[0];
                m_mask_colors[1] = colours[1];
            }
        }
        if (dib)
            GlobalUnlock(pixels);
        if (maskDib)
            GlobalUnlock(mask);
    }
    // Freed separately, as the first conversion may have succeeded when the second failed.
    if (pixels)
        GlobalFree(pixels);
    if (mask)
        GlobalFree(mask);
    if (palette)
        DeleteObject(palette);
    return result;
}

CRenderResult* CImageCache::Draw(const RECT& area, CRenderContext* context, CPageObject* object)
{
    if (!m_file)
        return Answer(ERRORCODE_NotOpen);
    const RECT now = object->GetBounds();
    const RECT relative{area.left - now.left, area.top - now.top, area.right - now.left, area.bottom - now.top};
    // The object may have moved since Build but not changed size, and the area asked for must lie
    // within the cached part.
    if (m_open || !RowsComplete() || Width(now) != Width(m_bounds) || Height(now) != Height(m_bounds) ||
        relative.left < m_area.left || relative.top < m_area.top || relative.right > m_area.right ||
        relative.bottom > m_area.bottom || context->m_rasterType != m_raster_type)
        return Answer(ERRORCODE_OutOfRange);
    const int32_t width = Width(m_device), height = Height(m_device);
    CImageCacheRenderer r(width, height);
    r.m_destination = RECT{now.left + m_area.left, now.top + m_area.top, now.left + m_area.right, now.top + m_area.bottom};
    r.m_context = context;
    r.m_source_kind = BAND_SOURCE_OTHER;
    DescribeRaster(context, &r);
    if (!r.SetupGeometry())
        return Answer(ERRORCODE_OutOfRange);
    r.SetDitherMode(0);
    if (!WithinScale(width, r.m_device_width) || !WithinScale(height, r.m_device_height))
        return Answer(ERRORCODE_OutOfRange);
    // The band buffer must have the file's stride, since whole bands are read straight into it.
    if (!r.SetupBands(width, FALSE, FALSE, m_mask_set_up) || r.m_band_row_bytes != m_row_bytes)
        return Answer(ERRORCODE_OutOfRange);
    if (m_mask_set_up) {
        r.m_mask_info.colors[0] = m_mask_colors[0];
        r.m_mask_info.colors[1] = m_mask_colors[1];
    }
    ERRORCODE result = m_file->Open();
    const int clip = result == ERRORCODE_None ? object->SelectClip(context, 0) : 0;
    int32_t drawn = 0;
    // A clip of -1 skips the bands without an error, so the call still reports success.
    for (int32_t band = 0; result == ERRORCODE_None && clip != -1 && band < r.m_band_count; ++band) {
        r.PositionBand(band);
        const int32_t rows = band >= r.m_band_count - 1 ? r.m_rows_in_last_band : r.m_rows_per_band;
        // Bands run from the top down, the file from the bottom up. With 100 rows in bands of 30
        // from row 0, h is 70, 40, 10 and, for the last 10 rows, 0.
        const int32_t h = height - rows - (r.m_first_row + drawn);
        result = m_file->Seek(h * m_row_bytes, 0);
        if (result == ERRORCODE_None)
            result = m_file->ReadHuge(r.m_band, static_cast<uint32_t>(rows) * static_cast<uint32_t>(m_row_bytes));
        if (result != ERRORCODE_None)
            break;
        if (m_mask_set_up && (result = MaskRows(FALSE, h, rows, r.m_mask_band)) != ERRORCODE_None)
            break;
        r.DrawBand(r.m_band_rect, 0, rows);
        drawn += rows;
    }
    object->EndClip(context, clip);
    r.EndBands();
    m_file->Close();
    return Answer(result);
}

BOOL CImageCache::HitTest(CPageObject* object, POINT point, CRenderContext*)
{
    if (!m_mask || m_open)
        return TRUE;  // no mask, or not in memory: the geometry decides
    const RECT now = object->GetBounds();
    const int64_t bw = std::max<LONG>(1, Width(m_bounds)), bh = std::max<LONG>(1, Height(m_bounds));
    // Unlike Draw, this allows for a changed size: a cached part starting at 50 in bounds 200 wide
    // starts at 25 when the object is now 100 wide. The minimum of 1 avoids dividing by zero.
    const int64_t left = now.left + m_area.left * Width(now) / bw, right = now.left + m_area.right * Width(now) / bw;
    const int64_t top = now.top + m_area.top * Height(now) / bh, bottom = now.top + m_area.bottom * Height(now) / bh;
    if (right <= left || bottom <= top)
        return FALSE;
    const int64_t width = Width(m_device), height = Height(m_device);
    const int64_t dx = point.x - left, dy = point.y - top;
    // Tested before scaling, because division truncates towards zero and would turn a point just
    // outside into column or row 0.
    if (dx < 0 || dy < 0)
        return FALSE;
    const int64_t x = dx * width / (right - left), y = dy * height / (bottom - top);
    if (x >= width || y >= height)
        return FALSE;
    // Bottom row first, leftmost pixel in the highest bit: x = 10 is in byte 1 under 0x80 >> 2 =
    // 0x20. A set bit means the point misses the picture.
    const uint8_t byte = m_mask[static_cast<size_t>(height - y - 1) * static_cast<size_t>(m_mask_row_bytes) +
                                static_cast<size_t>(x / 8)];
    return (byte & (0x80 >> (x & 7))) ? FALSE : TRUE;
}
