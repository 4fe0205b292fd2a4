// Pictures of bitmaps and surfaces as PNG files, for tests and for looking at output.
#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/gdi/dc_internal.h"

namespace {

// Writes 8-bit RGB, one row at a time; false for a null path, an empty surface or a failure to
// open, encode or close.
bool WriteSurfacePng(const gdi::Surface& s, const char* path)
{
    if (!path || s.Width() <= 0 || s.Height() <= 0)
        return false;
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // Three bytes a pixel: pixel 2 fills bytes 6 to 8. Built before setjmp, so a longjmp skips no
    // destructor.
    std::vector<png_byte> row(static_cast<size_t>(s.Width()) * 3);
    // A libpng error jumps back here with a nonzero value: ok stays false and the cleanup below
    // still runs.
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(s.Width()), static_cast<png_uint_32>(s.Height()), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int32_t y = 0; y < s.Height(); ++y) {
            for (int32_t x = 0; x < s.Width(); ++x) {
                COLORREF c = s.ToColor(s.Get(x, y));
                row[static_cast<size_t>(x) * 3] = GetRValue(c);
                row[static_cast<size_t>(x) * 3 + 1] = GetGValue(c);
                row[static_cast<size_t>(x) * 3 + 2] = GetBValue(c);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // fclose stands first so the file closes after a failure too; its flush may be where a full
    // disk first shows.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

BOOL WriteBitmapPng(HBITMAP bitmap, const char* path)
{
    // Also finds a bitmap whose deletion waits for its deselection; a handle of another kind gives
    // null.
    auto* b = gdi::Lookup<gdi::BitmapObject>(bitmap.value, gdi::ObjKind::Bitmap);
    return (b && WriteSurfacePng(b->surface, path)) ? TRUE : FALSE;
}

BOOL WriteBitmapPng(HDC hdc, const char* path)
{
    gdi::DeviceContext* dc = gdi::LookupDC(hdc);
    gdi::Surface* s = dc ? dc->Target() : nullptr;
    return (s && WriteSurfacePng(*s, path)) ? TRUE : FALSE;
}
