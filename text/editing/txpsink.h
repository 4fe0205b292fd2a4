// The editing calls over the editing context of the text being edited: what the Rich Text
// reader and the spelling checker do to that text goes through the context, so its caret,
// selection, caret style and the frames' layout stay in step, as they do for typing.
#pragma once

#include <memory>
#include <vector>

#include "text/editing/textsink.h"
#include "text/model/recordlock.h"

class CTextRecord;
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

// The editing calls for one large insertion at the context's caret while its layout is held
// (a file going in): the text stays locked and is edited directly, and the context's caret,
// the frames' stored counts and the layout follow once, at Finish. Characters are gathered
// with the style of each run and go in together when the paragraphs are changed, the
// selection is asked for, or at the end: going through the context for every piece, or into
// the text for every run, costs more than the pieces themselves. Frames with typing rules
// that look at each paragraph end typed go through the context as before.
class CTxpInsertionSink : public CTextSink {
public:
    explicit CTxpInsertionSink(CTxp* txp);
    ~CTxpInsertionSink() override;
    CTxpInsertionSink(const CTxpInsertionSink&) = delete;
    CTxpInsertionSink& operator=(const CTxpInsertionSink&) = delete;

    CDocumentDatabase* GetDocument() override;
    CTextStyle& GetStyle() override;
    void SetDefaultStyle() override;
    ERRORCODE InsertText(const WORD* codes, LONG count) override;
    ERRORCODE SetParagraphStyle(const CTextStyle& style) override;
    ERRORCODE SetParagraphTabs(const CTabStopList& tabs, BOOL merge) override;
    ERRORCODE ReplaceRange(LONG start, LONG end, const WORD* codes, LONG count) override;
    void Select(LONG start, LONG end) override;
    void GetSelection(LONG* start, LONG* end) override;
    ERRORCODE Reflow(LONG start, LONG end) override;

    // Releases the text and brings the context up to what went in: the frames' stored line
    // and word counts take the inserted characters and the caret (collapsed) follows them.
    // Does not lay out: the caller flows the range the insertion reached. Runs once; the
    // destructor runs it when the caller has not.
    ERRORCODE Finish();

private:
    // Puts the gathered characters in and gives each run its style.
    ERRORCODE PutGathered();

    struct Run {
        size_t m_start;  // in m_gathered
        CTextStyle m_style;
    };

    CTxp* m_txp;
    LONG m_from = 0;
    std::vector<WORD> m_gathered;
    std::vector<Run> m_runs;
    ERRORCODE m_error = 0;  // the text's lock failed
    std::unique_ptr<Locked<CTextRecord>> m_text;
    std::unique_ptr<CTextRecordSink> m_direct;
    std::unique_ptr<CTxpSink> m_context;  // for frames with typing rules
    bool m_finished = false;
};
