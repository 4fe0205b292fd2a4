// A few characters drawn by the text engine itself in a style, centred in a box of a control:
// the samples of the character width dialog and the font sheet, so that what the user sees is
// what the page will show.
#pragma once

#include "platform/user/dialog.h"
#include "platform/winframework/afxwin.h"

class CDocumentDatabase;
class CTextStyle;

// Draws the characters in a text frame made for the moment over the box (device pixels of the
// item's DC), outside the document, at the zoom given; nothing but the white box when no frame
// can be made. TRUE when the drawing finished (FALSE: it stopped early and the box was
// invalidated for another try). With `boxHighLine` the paragraph's line is exactly as high as
// the box, whatever the type size, so that the baseline stays at three quarters of the box and
// type too big for it shows its lower part rather than nothing.
BOOL DrawTextSample(const DRAWITEMSTRUCT& item, const RECT& box, CDocumentDatabase* database,
                    const CTextStyle& style, const WORD* characters, int count, WORD zoomNumerator = 1,
                    WORD zoomDenominator = 1, BOOL boxHighLine = FALSE);
