// The view's text commands that need no more of the view than its editing context, its
// selected objects and an owner window: inserting a file at the caret, the paragraph dialog
// and the text-wrap dialog. The view routes its commands here and wraps each change in its
// undoable command (recorded before the change is made).
#pragma once

#include <vector>

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"
#include "storage/errorcode.h"
#include "text/rtf/rtfreader.h"

class CPageObject;
class CTextStyle;
class CTxp;
class CWnd;

// ---- insert a file ------------------------------------------------------------------------

// The file to insert: the open dialog over the owner with the text files' filter (resource
// string 123). FALSE when cancelled.
BOOL ChooseFileToInsert(CWnd* owner, CString& path);

// The file takes the selection's place at the caret: Rich Text through the reader (an error
// ends the parse, keeping what came in; *rtfError gets its code, 0 when none), any other file
// as 8-bit text without carriage returns. The layout is held back while the file goes in and
// made once over what came in; the selection then collapses to the caret after it. *start and *end get the range that came in. Answers
// ERRORCODE_NotOpen when the context is not active, the file's error when it cannot be
// opened (nothing changed), else the reader's or the editing calls' error.
ERRORCODE InsertFileAtCaret(CTxp* txp, LPCSTR path, int* rtfError = nullptr,
                            CRTFTextConsumer::FaceTest installed = nullptr, LONG* start = nullptr,
                            LONG* end = nullptr);

// ---- paragraph attributes -----------------------------------------------------------------

// While the context is active: the paragraph dialog over the owner, on the paragraph
// attributes of the selection. On OK *chosen gets the dialog's result (every paragraph
// attribute mixed but those the dialog stores) and the answer is TRUE; FALSE, *chosen
// untouched, when not editing, when the styles cannot be read or on Cancel.
BOOL AskParagraphStyle(CTxp* txp, CWnd* owner, CTextStyle& chosen);
// The paragraph attributes the style sets go to the paragraphs of the selection, which are
// laid out again.
ERRORCODE ApplyParagraphStyle(CTxp* txp, const CTextStyle& style);

// ---- text wrap ----------------------------------------------------------------------------

// The wrap mode the objects share; -1 when they differ or there are none.
LONG CommonWrapMode(const std::vector<CPageObject*>& objects);
// The text-wrap dialog over the owner on the objects' common mode: the mode chosen, or -1 on
// Cancel and when the mode was left mixed.
LONG AskWrapMode(const std::vector<CPageObject*>& objects, CWnd* owner);
// The objects whose mode is not the mode, in order: what the command records and changes.
std::vector<CPageObject*> ObjectsWithOtherWrapMode(const std::vector<CPageObject*>& objects, LONG mode);
// Gives each of the objects the mode.
void SetWrapMode(const std::vector<CPageObject*>& objects, LONG mode);
