// Threads: one thread only, the message loop's.
// Text through the clipboard while a text is edited (Control+C, X and V, or Edit Copy, Cut
// and Paste): the selection goes on as the program's own styled text (the private format
// "ORP clipboard file 4.0", whose text waits in a database of the program's, "~xxxC" in the
// temporary folder) and as plain 8-bit text, which the screen shares with the desktop's
// clipboard. Paste takes the program's own text with its character and paragraph styles,
// else Rich Text, else plain text (carriage returns dropped, at most 32766 bytes), at the
// caret in place of the selection; Cut and Paste are each one undoable command.
#pragma once

#include "storage/errorcode.h"
#include "view/core/orvview.h"

#include <string>

class CTextRecord;
class CTxp;

namespace textclip {
constexpr const char kPrivateFormat[] = "ORP clipboard file 4.0";
constexpr const char kRichTextFormat[] = "Rich Text Format";
constexpr LONG kPlainLimit = 32766;
}  // namespace textclip

// -2 when nothing is selected (or nothing edited); else the clipboard's or the copy's error.
ERRORCODE CopyText(COrvView* view);
ERRORCODE CutText(COrvView* view);
// -2 when nothing is edited, -20 when the clipboard has nothing to paste, -24 when it cannot
// be opened; -19 when the text could not take it all (the view says so).
ERRORCODE PasteText(COrvView* view);
BOOL CanPasteText();

// The selection as the clipboard's plain text: a paragraph end as CR LF, a character below
// 32 or from 128 up as "*", a merge field as its text (or "?" without one).
std::string PlainTextOf(CTxp* txp);
// Plain text (as the clipboard holds it) at the caret in place of the selection, which then
// covers it: carriage returns dropped, bytes widened as they are, at most 32766 of them.
ERRORCODE InsertPlainText(CTxp* txp, const char* bytes, size_t size);
// Rich Text at the caret; what was read before an error stays.
ERRORCODE InsertRichTextBlock(CTxp* txp, const char* bytes, size_t size);
// The whole source text with its styles at the caret (faces taken by name), then selected.
ERRORCODE InsertStyledText(CTxp* txp, CTextRecord* source);
