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
#include <vector>

class CTextFrameObject;
struct FrameAttributes;
class CTabStopList;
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
// The Text bar's face and size boxes, and the dialogs of the Text menu: font, character width,
// paragraph.
constexpr UINT kFaceBox = 268, kSizeBox = 269;
// The text's place in its frame: top, middle, bottom.
constexpr UINT kTextTop = 32859, kTextMiddle = 32860, kTextBottom = 32861;
// The fit-text switch of the edited frame, and the text frame dialog.
constexpr UINT kFitText = 33134, kFrameSettings = 33135, kTabStops = 33136;
// The character spacing dialog, and the insert-field dialog.
constexpr UINT kCharacterSpacing = 33137, kInsertField = 32786;
// (The Text bar's 33046 is the warp shape palette.)
constexpr UINT kFontDialog = 171, kCharacterWidth = 33079, kParagraph = 32787;
// The Text menu, and what the face box shows for a face it does not know.
constexpr UINT kTextMenu = 122, kUnknownFace = 22295;
// The names of the steps the dialogs and boxes take on the undo list.
constexpr UINT kParagraphName = 3065, kTabsName = 3066, kSpacingName = 3074, kWidthName = 3075;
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
// One character (a merge field's, or any other) put at the caret as typed text: it joins the
// typing step before it, so a whole block of fields undoes at once.
void InsertFieldCharacter(COrvView* view, WORD code);
// `set` gives the selection's characters (a style in which every other attribute is mixed)
// their new attributes; with nothing selected the caret's style takes them.
void ApplyTextStyle(COrvView* view, const std::function<void(CTextStyle&)>& set, UINT nameId);
// The style the text commands start from: the selection's while text is selected, else the
// caret's (what is typed next); null while nothing is edited.
const CTextStyle* GetWorkingTextStyle(COrvView* view);
// The character attributes in which `chosen` differs from `original` given to the selection
// (or the caret), as one undoable step of the name; FALSE when nothing differs or nothing is
// edited.
BOOL ApplyChangedAttributes(COrvView* view, const CTextStyle& chosen, const CTextStyle& original, UINT nameId);
// The text frames selected on the page while no text is edited (null members of groups left
// out), in selection order.
std::vector<CTextFrameObject*> GetSelectedTextFrames(COrvView* view);
// The character style the selected frames' whole stories share (what differs mixed); FALSE when
// no text frame is selected.
BOOL GetSelectedFramesStyle(COrvView* view, CTextStyle& style);
// The style `set` changes given to the whole text of each selected frame's story, as one
// undoable step of the name; FALSE when no frame is selected or nothing changed.
BOOL ApplyStyleToSelectedFrames(COrvView* view, const std::function<void(CTextStyle&)>& set, UINT nameId);
// What the Text bar's boxes typed: a face installed (by name) goes to the selection; a name no
// face has, a size of 0 or that is not a number change nothing; a size is kept within 4 and 1000
// points and taken in whole points. TRUE when the text changed.
BOOL ApplyTextFaceName(COrvView* view, const char* name);
BOOL ApplyTextSizeText(COrvView* view, const char* text);
// What the boxes show: the working face's name (string 150 when it has none or it is not
// installed), the working size in whole points (nothing when the selection mixes sizes).
BOOL GetTextFaceText(COrvView* view, CString& text);
BOOL GetTextSizeText(COrvView* view, CString& text);
// The paragraph dialog on the paragraphs of the selection, its result one undoable step.
BOOL EditTextParagraphs(COrvView* view, CWnd* owner);
// How wide the edited story's characters are drawn (16.16, 0x10000 their normal width), and
// the story's characters made that wide as one undoable step. The width belongs to the whole
// story, as a fitted text's scale does.
LONG GetTextWidthScale(COrvView* view);
BOOL SetTextWidthScale(COrvView* view, LONG ratio);
// The tab stops of the selection's paragraphs; *mixed when they differ between them (tabs then
// gets the first paragraph's interval only).
BOOL GetSelectionTabs(COrvView* view, CTabStopList& tabs, BOOL* mixed);
// The tabs given to the selection's paragraphs as one undoable step; merged, the tabs (and the
// removal marks among them) change only the positions they name.
BOOL SetSelectionTabs(COrvView* view, const CTabStopList& tabs, BOOL merge);
// The Text menu joins a project window's menus before its Window menu (at the end without one).
void InsertTextMenu(HMENU menu);
// The bold, italic and underline switches; state 0 clear, 1 set, 2 mixed.
void ToggleTextStyle(COrvView* view, UINT command);
int GetTextStyleState(COrvView* view, UINT command);
// The paragraphs of the selection aligned (0 left, 1 centred, 2 right, 3 justified), undoably;
// the state is whether the caret's paragraph has the alignment.
void AlignText(COrvView* view, int16_t alignment);
BOOL IsTextAligned(COrvView* view, int16_t alignment);
// The text put at the top (0), middle (1) or bottom (2) of the frames that hold the selection,
// undoably; the state is the caret's frame's.
BOOL AlignTextVertically(COrvView* view, int16_t alignment);
int16_t GetTextVerticalAlignment(COrvView* view);
// The edited frame's fit-text switch turned over, undoably; only a frame of its own (no chain,
// not a project's fixed line) takes it. The state: 0 off, 1 on, -1 a frame that cannot fit.
BOOL ToggleFitText(COrvView* view);
// The settings (margins, columns, spacing, warp shape) given to the frames that hold the
// selection, as one undoable step; what is mixed in them stays each frame's own.
BOOL SetTextFrameAttributes(COrvView* view, FrameAttributes&& settings);
int GetFitTextState(COrvView* view);
BOOL UndoText(COrvView* view);
BOOL RedoText(COrvView* view);

// After a command gave the text back: the page drawn again, the edited selection set.
void AfterTextRestored(COrvView* view, COrvDoc* doc, LONG frame, LONG start, LONG end);
// The caret and selection drawn again where they now are.
void RefreshTextHighlight(COrvView* view);
