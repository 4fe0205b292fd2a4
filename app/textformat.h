// Threads: one thread only, the message loop's.
// The Text menu's font sheet and character width dialog over the text being edited, and the
// Text bar's face and size boxes reaching it: each change is one step on the document's undo
// list (through the view's text commands).
#pragma once

#include "view/core/orvview.h"

#include <vector>

// Installs the two dialogs' commands in every document view, beside those installed before;
// the program calls it once at start-up, after the view's text.
void RegisterTextFormatCommands();
// What a command does (ui null) or shows; FALSE for a command it does not know.
BOOL TextFormatCommand(COrvView* view, UINT id, CCmdUI* ui);

// The font sheet on the working style of the view's edited text; TRUE when it changed the text.
BOOL EditTextFont(COrvView* view, CWnd* parent);
// The character width dialog on the edited story; TRUE when its width changed.
BOOL EditTextWidth(COrvView* view, CWnd* parent);

// The character spacing dialog on the working style of the edited text, or, while nothing is
// edited, on the whole text of the selected frames; TRUE when their spacing changed.
BOOL EditTextSpacing(COrvView* view, CWnd* parent);

// The insert-field dialog at the caret of the edited text; TRUE when it ended with OK.
BOOL InsertTextField(COrvView* view, CWnd* parent);
// Every text that shows merge fields laid out again (after their names or values changed).
void ReflowAllText(COrvDoc* doc);
// The merge characters the document's texts use, each once, in the order first met.
void CollectUsedFieldCodes(COrvDoc* doc, std::vector<WORD>& codes);

// The tab stops dialog on the selection's paragraphs; TRUE when their tabs changed.
BOOL EditTextTabs(COrvView* view, CWnd* parent);
// The text frame dialog on the frames that hold the selection; TRUE when they changed.
BOOL EditTextFrame(COrvView* view, CWnd* parent);

// The Text bar's box (its id) lost the focus with the text: the face or size goes to the text
// being edited in the view. FALSE when it changed nothing.
BOOL ApplyTextBarBox(COrvView* view, UINT box, const char* text);
