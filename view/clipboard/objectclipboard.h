// Threads: one thread only, the message loop's.
// Page objects through the clipboard: Edit Cut, Copy and Paste (Control+X, C and V) of the
// selected objects, groups among them, within a project, into another one and into another
// running program of the user's. A copy writes duplicates of the objects, with every record
// they use, into a database file of the clipboard's own ("~xxxC" in the temporary folder,
// header "Corvelliant Opal Clipboard") and names it by the private format's block
// (clipboardblock.h); a picture of them (a device-independent bitmap and a bitmap) is
// promised and drawn only when a reader asks. Paste puts duplicates of the clipboard's
// objects on the current page, where they lay on the panel they were copied from, selected,
// as one step of Undo; Cut is a copy and a delete, one step too.
//
// The clipboard is opened for a hidden window of the main frame's, which draws what was
// promised, draws it all before the program ends, and forgets the storage file when another
// copy (of this program, of text, or of another program) takes the clipboard.
#pragma once

#include "storage/errorcode.h"
#include "view/core/orvview.h"

namespace objclip {
// The undo step's name.
constexpr UINT kPasteName = 3054;
// The message when a paste finds data it cannot read.
constexpr UINT kCannotPaste = 22220;
}  // namespace objclip

// -2 with nothing selected (or a reserved text frame first), else the storage's or the
// clipboard's error; on failure the clipboard is left empty and the file deleted.
ERRORCODE CopyObjects(COrvDoc* document);
ERRORCODE CutObjects(COrvDoc* document);
// -20 with nothing of the program's on the clipboard, -14 for data this program cannot read
// (another version's, a cut file, a file that is gone); the document is then unchanged.
ERRORCODE PasteObjects(COrvView* view);
// Only the program's own objects (-20 without them), or only the clipboard's picture (a
// device-independent bitmap, -20 without one) as a picture object.
ERRORCODE PasteOwnObjects(COrvView* view);
ERRORCODE PasteClipboardPicture(COrvView* view);
// The clipboard holds objects of the program's whose file is there.
BOOL CanPasteObjects();
// 0 when the clipboard holds nothing of the program's that it can still read, else its kind.
WORD GetPrivateKind();

// Drops the copy this program holds and its file (at the end, and between tests).
void ForgetClipboardFile();

// Installs the commands in every document view, before the text's (which take them while a
// text is edited); the program calls it once at start-up.
void RegisterObjectClipboard();
