// Threads: one thread only, the message loop's.
// Text edited in place in a document view. A click of the text tool into a text frame, a new
// text frame, or a double click of the selection tool on one, gives the view's input to the
// text handler: the view's editing context is attached to the frame, a caret blinks at the
// point (inverted on the window, taken off while the view draws beneath it and put back
// after), the mouse selects (dragging past the window's edge scrolls a character at a time),
// the keys move and select (Shift extends), characters are typed and deleted, Control+B, I and
// U and the Text bar's buttons switch bold, italic and underline, Control+Z and Control+Y undo
// and redo. Escape, or a click outside the text, ends the editing; the click then goes to the
// selection tool. Each change is an undoable command (textundo.h); typing and deleting at one
// place merge into one.
#pragma once

#include "view/core/orvview.h"

#include <functional>

class CTextFrameObject;
class CTextStyle;
class CTxp;

namespace viewtext {
// The view's caret timer and the message shown when the text cannot take another character.
constexpr UINT kCaretTimer = 157;
constexpr UINT kTextFull = 22219;
// The Text bar's style buttons.
constexpr UINT kBold = 32871, kItalic = 32872, kUnderline = 32873;
// Its alignment buttons: left, centred, right and justified.
constexpr UINT kAlignLeft = 32856, kAlignCentre = 32857, kAlignRight = 32858, kAlignJustify = 32961;
}  // namespace viewtext

// Installs the hooks and commands in every document view; the program calls it once at
// start-up, after RegisterViewTools.
void RegisterViewText();

// The view's editing context while it edits text, else none.
CTxp* GetViewTxp(COrvView* view);
CTextFrameObject* GetEditedFrame(COrvView* view);

WORD TextEventHandler(CViewEvent* event, COrvView* view);
// Attaches the view's editing to the text frame, with the caret at the point (document
// units) or at the start; FALSE for an object that is not a text frame of the view's page.
BOOL BeginViewTextEditing(COrvView* view, CPageObject* frame, const POINT* point);
// Ends the editing; with installDefault the selection tool takes the view's input again.
void EndViewTextEditing(COrvView* view, BOOL installDefault);

// The caret into view, moving the editing to the frame of the chain that shows it.
void EnsureCaretVisible(COrvView* view);
// The editing moves to the frame object that shows the frame record (on the current page),
// with the caret at the position unless it is -1. FALSE when no object shows it.
BOOL SwitchEditFrame(COrvView* view, LONG frame, LONG position);

// The editing commands (each recorded for Undo).
void TypeText(COrvView* view, WORD character, LONG count);
void DeleteText(COrvView* view, BOOL backward, LONG count);
// `set` gives the selection's characters (a style in which every other attribute is mixed)
// their new attributes; with nothing selected the caret's style takes them.
void ApplyTextStyle(COrvView* view, const std::function<void(CTextStyle&)>& set, UINT nameId);
// The bold, italic and underline switches; state 0 clear, 1 set, 2 mixed.
void ToggleTextStyle(COrvView* view, UINT command);
int GetTextStyleState(COrvView* view, UINT command);
// The paragraphs of the selection aligned (0 left, 1 centred, 2 right, 3 justified), undoably;
// the state is whether the caret's paragraph has the alignment.
void AlignText(COrvView* view, int16_t alignment);
BOOL IsTextAligned(COrvView* view, int16_t alignment);
BOOL UndoText(COrvView* view);
BOOL RedoText(COrvView* view);

// After a command gave the text back: the page drawn again, the edited selection set.
void AfterTextRestored(COrvView* view, COrvDoc* doc, LONG frame, LONG start, LONG end);
// The caret and selection drawn again where they now are.
void RefreshTextHighlight(COrvView* view);
