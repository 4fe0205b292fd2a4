// Threads: one thread only, the message loop's.
// The picture commands of a project's window that the program's own dialogs serve: Picture
// Options... of the selected picture (its colour, and the black-and-white drawing of a vector
// picture or the dithering of a photo), the change one step on the document's undo list.
#pragma once

#include "view/core/orvview.h"

class CPictureObject;

namespace picturecmd {
constexpr UINT kPictureOptions = 0x804A;
// The name of the change, as Undo shows it.
constexpr UINT kOptionsChange = 3012;
}  // namespace picturecmd

// Installs the commands in every document view, beside those installed before; the program
// calls it once at start-up.
void RegisterPictureCommands();
// What a command does (ui null) or shows; FALSE for a command it does not know.
BOOL PictureCommand(COrvView* view, UINT id, CCmdUI* ui);
// Runs the picture options dialog for the picture and applies what changed as one undo step;
// answers the dialog's result.
int EditPictureOptions(COrvDoc* document, CPictureObject* picture, CWnd* parent);
