// Threads: one thread only, the message loop's.
// Opening a shaped text (a text frame whose frame names a warp) edits it in its sheet, whose
// text, envelope and colours change at once: one step of Undo. The sheet lives above the views;
// the program installs what runs it.
#pragma once

#include "view/core/orvview.h"

class CTextFrameObject;

// Runs the shaped-text sheet over the object, owned by the window; TRUE when the user chose OK
// (the sheet has then written its settings into the object).
using WarpTextSheetRunner = BOOL (*)(CTextFrameObject* object, CWnd* owner);
void SetWarpTextSheetRunner(WarpTextSheetRunner runner);

// The object is a text frame whose frame record names a warp.
BOOL IsWarpedText(CPageObject* object);
// The sheet over the object; OK records the edit. FALSE when nothing changed (no sheet, Cancel).
BOOL EditWarpText(COrvView* view, CTextFrameObject* object);
