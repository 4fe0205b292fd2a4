// Fitting text and frames to each other around the flow: fit text scales a text in size and
// width until it fills its frame; auto-size moves the frame's right edge to its longest line
// and its bottom edge to the text's height. Both work on the frame record's rectangle (the
// text frame object's rectangle follows it when the object places the frame).
#pragma once

#include "platform/base/windef.h"
#include "text/flow/textflow.h"

class CDocumentDatabase;

// The largest line width (indents and text up to the last text entry) and the height from
// the highest line top to the lowest line bottom of a whole-text flow of the frame in the mode.
ERRORCODE MeasureFrameLayout(CDocumentDatabase* database, LONG frame, int16_t mode, LONG fixedWidth, BOOL merge,
                             LONG fieldCount, const WORD* fields, LONG* width, LONG* height);

// Up to six measurements: the text scale of the frame's text is adjusted until the text
// fills the frame within 1/128 of its width and height.
ERRORCODE FitFrameText(CDocumentDatabase* database, LONG frame, BOOL merge, LONG fieldCount, const WORD* fields);

// For frames with auto width (0x02) and/or auto height (0x20): the frame rectangle's right
// and bottom edges follow the laid-out lines; the text is flowed again in the new rectangle
// and an area the frame gave back is reported with code 1.
ERRORCODE AutoSizeFrame(CDocumentDatabase* database, LONG frame, std::vector<FlowChange>* changes);
