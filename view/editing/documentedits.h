// Threads: one thread only, the message loop's.
// What the document does to the objects of its current page, each change handed to its undo
// list as a command: objects entering and leaving the page, deleting, duplicating, grouping,
// flipping, restacking, rotating and aligning the selection, and Undo and Redo themselves.
#pragma once

#include "app/document/orvdoc.h"
#include "view/commands/commandlist.h"

class CObjectCommand;

// ---- the page's object list ----
// On top of the page; the document is modified.
void AppendObject(COrvDoc* document, CPageObject* object);
// Index 0 or below at the back, at or above the count on top, else before the object there.
void InsertObjectAt(COrvDoc* document, CPageObject* object, int index);
// Off the page (not deleted): out of the selection and of every view's pending drawing.
void RemoveObject(COrvDoc* document, CPageObject* object);
// Every view redraws the object's area with its marks.
void RefreshObject(COrvDoc* document, CPageObject* object);

// ---- text wrap ----
// Text frames wrap around the objects in front of them whose wrap mode is not 0. A change
// marks the frames behind an object before (its old place) and after (its new place), then
// lays out the marked ones once. The mark is a state flag of the frame.
constexpr WORD kWrapMarkFlag = 0x10;
// Marks the frame (a page's text frame, not a calendar's day or cell text); TRUE when marked.
BOOL MarkFrameForReflow(CPageObject* frame);
// The text frames behind the object that its bound box overlaps (edges that only touch do not
// count), the object itself when it is a text frame; with none, every text frame of the page.
void MarkTextWrap(COrvDoc* document, CPageObject* object);
void MarkSelectionTextWrap(COrvDoc* document);
// Every marked frame of the page (members of groups too) loses its mark and, with reflow,
// flows again around the objects in front of it.
void ReflowMarkedFrames(COrvDoc* document, BOOL reflow = TRUE);
// The wrap mode given to the selected objects whose mode differs, as one step; nothing is
// recorded when none changes.
BOOL ApplySelectionWrap(COrvDoc* document, LONG mode);
// Arrange > Text Wrap: the dialog on the selection's common mode, then ApplySelectionWrap.
void EditSelectionWrap(COrvDoc* document, CWnd* owner);

// ---- the undo list ----
// With execute the command is done first; a command that fails is not recorded, stays the
// caller's, and the answer is FALSE. Otherwise the list owns it.
BOOL AddCommand(COrvDoc* document, CCommand* command, BOOL execute);
// The selection, just placed, recorded as created under the name; nothing when it is empty.
void AddCreateCommand(COrvDoc* document, UINT nameId);
// Snapshot with positions, then added with execution; a command that fails is deleted.
BOOL RunObjectCommand(COrvDoc* document, CObjectCommand* command);
BOOL UndoEdit(COrvDoc* document);
BOOL RedoEdit(COrvDoc* document);

// ---- the selection's commands ----
// A confirmation names the selected kind ("Delete the selected 2 rectangles?").
BOOL ConfirmDelete(COrvDoc* document);
void DeleteSelection(COrvDoc* document, BOOL confirm, UINT nameId);
void DuplicateSelection(COrvDoc* document);
void GroupSelection(COrvDoc* document);
void UngroupSelection(COrvDoc* document);
void FlipSelection(COrvDoc* document, BOOL horizontal);
void BringObjectsToFront(COrvDoc* document);
void SendObjectsToBack(COrvDoc* document);
void BringObjectsForward(COrvDoc* document);
void SendObjectsBackward(COrvDoc* document);
// Exactly one editable object and one in front of it (behind it, above the background).
BOOL HasObjectInFront(COrvDoc* document);
BOOL HasObjectBehind(COrvDoc* document);
// The first selected object turned to the angle (radians).
void RotateSelection(COrvDoc* document, double radians);
BOOL CanRotateSelection(COrvDoc* document);
// Centring on the panel both ways (kCentre), across (kCentreH), up and down (kCentreV), or
// filling it (kFit).
void AlignObjectsInPanel(COrvDoc* document, UINT nameId);
