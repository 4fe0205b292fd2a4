// The preview of a picture held in memory (a packed device-independent bitmap) in an
// owner-drawn control of a dialog: the control shrinks to the picture fitted into its first
// rectangle, proportions kept, with a one-pixel black frame and a white inside, and the
// picture is drawn at the screen's resolution over the bitmap's own. The file dialogs'
// previews of picture files go through the document's graphic records and come with those
// dialogs.
// Threads: one thread only, the message loop's.
#pragma once

#include "platform/user/dialog.h"
#include "platform/winframework/afxwin.h"

#include <cstdint>

// A picture of w by h pixels fitted into a room of width by height less a 2-pixel border,
// proportions kept (the full height first, the full width when that is too wide): its
// rectangle centred in the room (room coordinates).
RECT FitIntoRoom(int64_t w, int64_t h, int width, int height);
// A dialog control's rectangle in the dialog's client area.
RECT ControlRectInDialog(HWND dialog, HWND control);

class CPicturePreviewBox {
public:
    CPicturePreviewBox() = default;
    ~CPicturePreviewBox() { Release(); }
    CPicturePreviewBox(const CPicturePreviewBox&) = delete;
    CPicturePreviewBox& operator=(const CPicturePreviewBox&) = delete;

    // Binds the box to the dialog's control; the control's rectangle now is the room the
    // picture is fitted into.
    void Init(CWnd* dialog, int controlId);
    // Shows the bitmap (the caller keeps it; it must stay locked until Release or the next
    // Show), or hides the control when there is none or it is no bitmap.
    void Show(const BITMAPINFOHEADER* bitmap, DWORD size);
    // The dialog's WM_DRAWITEM for the control.
    void Draw(const DRAWITEMSTRUCT* item);
    void Release();

    // The picture's size in screen pixels at (dx, dy) screen dots per inch, fitted into a
    // room of width by height less a 2-pixel border; answers the picture's rectangle
    // centred in the room (room coordinates).
    static RECT FitPicture(const BITMAPINFOHEADER& bitmap, int dx, int dy, int width, int height);
    // The bytes of the colour table, and the offset of the bits from the header's start;
    // -1 when the header describes no bitmap this box can draw (or one larger than size).
    static long BitsOffset(const BITMAPINFOHEADER& bitmap, DWORD size);

    const RECT& PictureRect() const { return m_picture; }
    BOOL IsShown() const { return m_bitmap != nullptr; }

private:
    CWnd* m_dialog = nullptr;
    int m_controlId = 0;
    RECT m_control{};  // the first rectangle of the control, in the dialog's client area
    RECT m_picture{};  // in the control's client area
    int m_dx = 96, m_dy = 96;
    const BITMAPINFOHEADER* m_bitmap = nullptr;
    long m_bitsOffset = 0;
};
