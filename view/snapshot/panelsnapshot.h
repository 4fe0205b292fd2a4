// The current panel of a document drawn into an 8-bit device-independent bitmap that fits a
// pixel size, keeping its shape, in the program's built-in colours (the same on every
// display): what a card sends as its GIF pictures.
//
// The block made (in a CHugeBuffer):
//   0       40     BITMAPINFOHEADER: w by h, 1 plane, 8 bits, no compression, image size
//   40      1024   the built-in colour table (256 RGBQUADs)
//   1064    ...    h rows of (w + 3) & ~3 bytes, bottom-up; the buffer's data pointer
#pragma once

#include "view/snapshot/hugebuffer.h"

class CRenderContext;

// What a snapshot needs of a document: the current panel's rectangle, and drawing an area of
// its page to the end (TRUE when every object was drawn).
class CPanelSnapshotSource {
public:
    virtual ~CPanelSnapshotSource() = default;
    virtual RECT GetCurrentPanelBounds() = 0;
    virtual BOOL DrawPageArea(CRenderContext* context, const RECT& area) = 0;
};

constexpr DWORD kSnapshotHeaderSize = 40 + 256 * 4;

// maxSize: the largest width in the low word and height in the high word. 1 drawn; 0 when
// drawing failed (or the panel is empty); -1 when memory or the bitmap's device context was
// not to be had. The caller frees the buffer in every case.
int RenderPanelSnapshot(CHugeBuffer* buffer, DWORD maxSize, CPanelSnapshotSource& document);
