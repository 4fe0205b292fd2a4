// The road from the Text bar's boxes to the text being edited, as the active view takes it:
// when the face box loses the focus its face goes to the selected text, when the size box
// does its size; at idle the boxes show the face and size of the selected text. The view
// wraps each change in its undoable command (the face as 3052, the size as 3051); these
// calls do the change on the editing context and report what they did.
#pragma once

#include "platform/framework/cstring.h"
#include "storage/errorcode.h"

class CTxp;

// The names of the changes for the undo list.
inline constexpr UINT kFaceChangeName = 3052, kSizeChangeName = 3051;
// Sizes from the size box are kept within these, in points.
inline constexpr int kSmallestPointSize = 4, kLargestPointSize = 1000;

// The global font list's index of the face the text names; -1 when no such face is installed.
int ChosenFaceIndex(const char* text);
// The size the text names, in 16.16 points kept within the bounds; 0 for a text that is not a
// number, or is 0.
LONG ChosenPointSize(const char* text);

// The face of the global font list (an index) goes to the selection, or, with nothing
// selected, to the caret's style (what is typed next). ERRORCODE_NotOpen while nothing is
// being edited, ERRORCODE_NotFound for an index the list lacks (or a face the document cannot take); else the change's error.
ERRORCODE ApplyFaceToSelection(CTxp* txp, int fontIndex);
// The size (16.16 points) likewise; a size the selection has already changes nothing.
ERRORCODE ApplySizeToSelection(CTxp* txp, LONG size);

// What the boxes show for the selection: its face name and its size in points ("10",
// "10.5"), each empty when the selection's faces or sizes differ. FALSE while nothing is being
// edited.
BOOL GetSelectionFace(CTxp* txp, CString& name);
BOOL GetSelectionPointSize(CTxp* txp, CString& text);
