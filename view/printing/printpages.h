// Threads: one thread only, the message loop's.
// Pages the printing makes for itself: temporary pages of a document (the instruction and feed
// pages of double-sided printing, the test pages of the printer set-ups), and the text frames
// and fills they hold.
#pragma once

#include "app/document/orvdoc.h"

#include <string>
#include <vector>

// A temporary page at the end of the document, current while it lives; the page that was
// current comes back and the document's modified state stays as it was.
class CTemporaryPage {
public:
    explicit CTemporaryPage(COrvDoc* document);
    ~CTemporaryPage();
    CTemporaryPage(const CTemporaryPage&) = delete;
    CTemporaryPage& operator=(const CTemporaryPage&) = delete;
    BOOL IsMade() const { return m_record != 0; }

private:
    COrvDoc* m_document;
    LONG m_record = 0;
    LONG m_saved = 0;
    BOOL m_modified = FALSE;
};

// A run of text in a text frame: the text, whether it is set in bold, and its size (16.16
// points; 0: the frame's).
struct TextRun {
    std::string text;
    BOOL bold = FALSE;
    LONG size = 0;
};

// A text frame at the rectangle (document units) on the current page, with the runs in the
// document's standard face at the size in points, the paragraphs aligned (0 left, 1 centred,
// 2 right). FALSE when the frame could not be made.
BOOL AddPrintTextFrame(COrvDoc* document, const RECT& rect, const std::vector<TextRun>& runs, int16_t alignment,
                       int points);
// A black fill at the rectangle on the current page.
BOOL AddPrintFill(COrvDoc* document, const RECT& rect);
