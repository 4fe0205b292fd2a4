/*
 * Fits a bitmap in memory into a dialog's control and paints it there. Init comes first and notes
 * the control's room and the screen's resolution. Show checks the header, computes the fitted
 * rectangle, moves the control and asks for a repaint; Draw then paints from the pointer and the
 * bits' offset that Show kept.
 */
#include "app/dialogs/picturepreviewbox.h"

#include "platform/gdi/wingdi.h"
#include "view/palette/apppalette.h"

#include <algorithm>
#include <cstdint>

namespace {

// Dots per inch from a bitmap's pixels per metre; the screen's when the bitmap says none.
int Resolution(LONG perMetre, int screen)
{
    // An inch is 254/10000 of a metre, and adding 5000 rounds to the nearest: 2835 pixels per
    // metre give 725090 / 10000, so 72. A value that rounds to 0 or less falls back to the
    // screen's.
    const int64_t dpi = (int64_t(perMetre) * 254 + 5000) / 10000;
    return dpi > 0 ? static_cast<int>(dpi) : screen;
}

}  // namespace

RECT FitIntoRoom(int64_t w, int64_t h, int width, int height)
{
    // Sides of zero or less become 1, which keeps the divisions below valid.
    w = std::max<int64_t>(1, w);
    h = std::max<int64_t>(1, h);
    const int64_t roomW = std::max(1, width - 2), roomH = std::max(1, height - 2);
    // A 400 by 200 picture in a room of 102 by 102 has 100 by 100 to fill. Full height would need
    // a width of 200, so the width becomes 100 and the height 200 * 100 / 400 = 50, centred at
    // left 1, top 26. Smaller pictures are enlarged by the same rule.
    int64_t fitW = std::max<int64_t>(1, w * roomH / h), fitH = roomH;
    if (fitW > roomW) {
        fitW = roomW;
        fitH = std::max<int64_t>(1, h * roomW / w);
    }
    const int left = static_cast<int>((width - fitW) / 2), top = static_cast<int>((height - fitH) / 2);
    return RECT{left, top, left + static_cast<int>(fitW), top + static_cast<int>(fitH)};
}

RECT ControlRectInDialog(HWND dialog, HWND control)
{
    RECT r{};
    ::GetWindowRect(control, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ::ScreenToClient(dialog, &corners[0]);
    ::ScreenToClient(dialog, &corners[1]);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

long CPicturePreviewBox::BitsOffset(const BITMAPINFOHEADER& b, DWORD size)
{
    // Only uncompressed bitmaps pass. A negative height is allowed and means that the rows are
    // stored from the top down.
    if (b.biSize < sizeof(BITMAPINFOHEADER) || b.biSize > size || b.biWidth <= 0 || b.biHeight == 0 ||
        b.biPlanes != 1 || b.biCompression != 0)
        return -1;
    if (b.biBitCount != 1 && b.biBitCount != 4 && b.biBitCount != 8 && b.biBitCount != 24 && b.biBitCount != 32)
        return -1;
    uint64_t colours = 0;
    // Up to 8 bits a pixel a colour table follows the header, and a count of 0 means the full
    // table: 256 entries at 8 bits, so after a 40-byte header the bits start at 40 + 4 * 256 =
    // 1064.
    if (b.biBitCount <= 8)
        colours = b.biClrUsed ? b.biClrUsed : (1u << b.biBitCount);
    if (colours > 256)
        return -1;
    // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, which take 32 bytes. The
    // 64-bit sums keep a huge width or height from wrapping round to a size that seems to fit.
    const uint64_t stride = ((uint64_t(b.biWidth) * b.biBitCount + 31) / 32) * 4;
    const uint64_t rows = b.biHeight < 0 ? -int64_t(b.biHeight) : b.biHeight;
    const uint64_t offset = b.biSize + 4 * colours;
    if (offset + stride * rows > size)
        return -1;
    return static_cast<long>(offset);
}

RECT CPicturePreviewBox::FitPicture(const BITMAPINFOHEADER& b, int dx, int dy, int width, int height)
{
    const int64_t rows = b.biHeight < 0 ? -int64_t(b.biHeight) : b.biHeight;
    // The picture's size on the screen, at least a pixel each way.
    const int64_t w = std::max<int64_t>(1, int64_t(b.biWidth) * dx / Resolution(b.biXPelsPerMeter, dx));
    // 300 rows at 300 dots per inch are one inch, so 96 pixels on a 96-dot screen.
    const int64_t h = std::max<int64_t>(1, rows * dy / Resolution(b.biYPelsPerMeter, dy));
    return FitIntoRoom(w, h, width, height);
}

void CPicturePreviewBox::Init(CWnd* dialog, int controlId)
{
    m_dialog = dialog;
    m_controlId = controlId;
    HWND control = ::GetDlgItem(dialog->GetSafeHwnd(), controlId);
    if (!control)
        return;
    // Measured once, because Show moves and shrinks the control; measuring again later would make
    // the room smaller with each picture.
    m_control = ControlRectInDialog(dialog->GetSafeHwnd(), control);
    HDC screen = ::GetDC(HWND());
    // Never below 1, as these values can become the divisor in FitPicture.
    m_dx = std::max(1, ::GetDeviceCaps(screen, LOGPIXELSX));
    m_dy = std::max(1, ::GetDeviceCaps(screen, LOGPIXELSY));
    ::ReleaseDC(HWND(), screen);
}

void CPicturePreviewBox::Show(const BITMAPINFOHEADER* bitmap, DWORD size)
{
    // Comes first, so that the old picture's area is erased even when nothing new can be shown.
    Release();
    HWND control = m_dialog ? ::GetDlgItem(m_dialog->GetSafeHwnd(), m_controlId) : HWND();
    if (!control)
        return;
    const long offset = bitmap ? BitsOffset(*bitmap, size) : -1;
    if (offset < 0) {
        ::ShowWindow(control, SW_HIDE);
        return;
    }
    m_bitmap = bitmap;
    m_bitsOffset = offset;
    const int width = m_control.right - m_control.left, height = m_control.bottom - m_control.top;
    const RECT fit = FitPicture(*bitmap, m_dx, m_dy, width, height);
    // The control becomes the picture and its one-pixel frame.
    ::SetWindowPos(control, HWND(), m_control.left + fit.left - 1, m_control.top + fit.top - 1,
                   fit.right - fit.left + 2, fit.bottom - fit.top + 2, SWP_NOZORDER | SWP_NOREDRAW);
    // The picture starts at 1, 1 inside the frame. For a fit of 1, 26, 101, 76 the control is 102
    // by 52 and this rectangle is 1, 1, 101, 51.
    m_picture = RECT{1, 1, fit.right - fit.left + 1, fit.bottom - fit.top + 1};
    ::ShowWindow(control, SW_SHOW);
    ::InvalidateRect(control, nullptr, FALSE);
}

void CPicturePreviewBox::Draw(const DRAWITEMSTRUCT* item)
{
    if (!item || !m_bitmap)
        return;
    HDC dc = item->hDC;
    CPalette* palette = GetAppPalette();
    HPALETTE old{};
    if (palette) {
        old = ::SelectPalette(dc, *palette, FALSE);
        ::RealizePalette(dc);
    }
    // The black frame, then the picture over the white inside.
    const RECT frame{m_picture.left - 1, m_picture.top - 1, m_picture.right + 1, m_picture.bottom + 1};
    ::FillRect(dc, &frame, HBRUSH(::GetStockObject(BLACK_BRUSH).value));
    ::FillRect(dc, &m_picture, HBRUSH(::GetStockObject(WHITE_BRUSH).value));
    // The height's sign gives only the order of the rows; the source height passed below is a
    // count.
    const LONG rows = m_bitmap->biHeight < 0 ? -m_bitmap->biHeight : m_bitmap->biHeight;
    ::SetStretchBltMode(dc, COLORONCOLOR);
    ::StretchDIBits(dc, m_picture.left, m_picture.top, m_picture.right - m_picture.left,
                    m_picture.bottom - m_picture.top, 0, 0, m_bitmap->biWidth, rows,
                    reinterpret_cast<const uint8_t*>(m_bitmap) + m_bitsOffset,
                    reinterpret_cast<const BITMAPINFO*>(m_bitmap), DIB_RGB_COLORS, SRCCOPY);
    if (palette)
        ::SelectPalette(dc, old, FALSE);
}

void CPicturePreviewBox::Release()
{
    // The destructor also comes here, perhaps after the window has gone, hence the IsWindow test.
    // The whole first room is invalidated, not just the shrunken control.
    if (m_bitmap && m_dialog && ::IsWindow(m_dialog->GetSafeHwnd())) {
        const RECT area{m_control.left - 1, m_control.top - 1, m_control.right + 1, m_control.bottom + 1};
        ::InvalidateRect(m_dialog->GetSafeHwnd(), &area, TRUE);
    }
    m_bitmap = nullptr;
    m_bitsOffset = 0;
}
