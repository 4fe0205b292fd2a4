// Threads: one thread only, the message loop's.
// The object dialogs of a project's window: the position sheet of the Arrange menu (its position
// page, or its size page) over the document's selection, the change recorded as one step on the
// document's undo list.
#pragma once

#include "view/core/orvview.h"

namespace objectdlgcmd {
constexpr UINT kPosition = 0x8051, kSize = 0x810A;
}

// Installs these commands in every document view, beside those installed before; the program
// calls it once at start-up, after the view's tools.
void RegisterObjectDialogs();
// The Arrange menu's items of these commands, after the items of a project window's Arrange
// menu, and the Edit menu's Picture Options... (the program's), after its Edit menu's items
// (nothing where the window has no such menu).
void InsertObjectDialogMenus(HMENU menu);
// What a command does (ui null) or shows; FALSE for a command it does not know.
BOOL ObjectDialogCommand(COrvView* view, UINT id, CCmdUI* ui);
// Runs the position sheet on the page (0 position, 1 size) for the selection; answers the
// sheet's result (IDOK when the objects were placed anew, also without a change).
int EditSelectionPosition(COrvDoc* document, CWnd* parent, UINT page);
