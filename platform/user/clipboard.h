// The clipboard: one store of formats for the whole program, owned by the window that
// last emptied it. Global blocks put on it are copied into blocks of the store's own
// (the caller's block is freed, as it then belongs to the system); bitmaps, palettes and
// the metafiles of CF_METAFILEPICT are taken over and deleted when the store is emptied.
// A null handle promises the format: the owner renders it on WM_RENDERFORMAT when a
// reader asks, and renders every promise on WM_RENDERALLFORMATS before it is destroyed.
//
// CF_TEXT is shared with the screen's desktop clipboard as UTF-8 with line feeds: the
// text goes out when the clipboard is closed, and text another program put there
// replaces the store (the owner gets WM_DESTROYCLIPBOARD) when the clipboard is opened or
// its formats are asked about.
//
// The formats that are bytes also pass to the user's other running programs through a
// shared file (clipboardstore.h): written when the clipboard closes after a change, and
// taken, in place of the store, where the desktop's text is taken.
#pragma once

#include "platform/base/windef.h"

inline constexpr UINT CF_TEXT = 1, CF_BITMAP = 2, CF_METAFILEPICT = 3, CF_SYLK = 4, CF_DIF = 5, CF_TIFF = 6,
                      CF_OEMTEXT = 7, CF_DIB = 8, CF_PALETTE = 9, CF_PENDATA = 10, CF_RIFF = 11, CF_WAVE = 12,
                      CF_HDROP = 15, CF_OWNERDISPLAY = 0x0080, CF_DSPTEXT = 0x0081, CF_DSPBITMAP = 0x0082,
                      CF_DSPMETAFILEPICT = 0x0083, CF_PRIVATEFIRST = 0x0200, CF_PRIVATELAST = 0x02FF,
                      CF_GDIOBJFIRST = 0x0300, CF_GDIOBJLAST = 0x03FF;
inline constexpr UINT WM_RENDERFORMAT = 0x0305, WM_RENDERALLFORMATS = 0x0306, WM_DESTROYCLIPBOARD = 0x0307,
                      WM_DRAWCLIPBOARD = 0x0308, WM_CHANGECBCHAIN = 0x030D;

// FALSE while another window has it open.
BOOL OpenClipboard(HWND hwnd);
BOOL CloseClipboard();
// Frees every format and makes the opening window the owner; the previous owner gets
// WM_DESTROYCLIPBOARD. FALSE when the clipboard is not open.
BOOL EmptyClipboard();
// Answers the handle kept (the store's own copy of a global block), or null on failure
// (not open, or a bad block). A null handle promises the format.
HGLOBAL SetClipboardData(UINT format, HGLOBAL data);
// Null when the format is missing or the clipboard is not open; a promised format is
// rendered first. The store keeps the handle: the reader must not free it.
HGLOBAL GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats();
// The format after the given one (0: the first) in the order they were put on; 0 at
// the end or when the clipboard is not open.
UINT EnumClipboardFormats(UINT format);
// Ids from 0xC000, shared with registered window messages; the same for every caller
// whatever the case of the name.
UINT RegisterClipboardFormat(LPCSTR name);
// The registered name (as first registered), cut to maxCount - 1 characters; 0 for a
// format that was not registered.
int GetClipboardFormatName(UINT format, LPSTR buffer, int maxCount);
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();

namespace user {
// The owner is being destroyed: it renders its promises, the rest are dropped.
void ClipboardWindowDestroyed(HWND hwnd);
// Drops every format without messages (tests, between cases).
void ResetClipboard();
}  // namespace user
