// The editing calls over the editing context of the text being edited: what the Rich Text
// reader and the spelling checker do to that text goes through the context, so its caret,
// selection, caret style and the frames' layout stay in step, as they do for typing.
#pragma once

#include "text/editing/textsink.h"

class CTxp;

class CTxpSink : public CTextSink {
public:
    explicit CTxpSink(CTxp* txp) : m_txp(txp) {}

    CDocumentDatabase* GetDocument() override;
    // The context's caret style; what the caller changes in it is what the next insertion takes.
    CTextStyle& GetStyle() override;
    void SetDefaultStyle() override;
    ERRORCODE InsertText(const WORD* codes, LONG count) override;
    ERRORCODE SetParagraphStyle(const CTextStyle& style) override;
    ERRORCODE SetParagraphTabs(const CTabStopList& tabs, BOOL merge) override;
    ERRORCODE ReplaceRange(LONG start, LONG end, const WORD* codes, LONG count) override;
    void Select(LONG start, LONG end) override;
    void GetSelection(LONG* start, LONG* end) override;
    ERRORCODE Reflow(LONG start, LONG end) override;

private:
    // Runs the operation on a record sink over the locked text with the context's selection,
    // then lays out again from the start of the selection's first paragraph.
    template <typename Operation>
    ERRORCODE FormatParagraphs(Operation&& operation);

    CTxp* m_txp;
};
