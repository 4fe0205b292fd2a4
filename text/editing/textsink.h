// The editing calls through which the Rich Text reader and the spelling checker change a text:
// insert at the caret in a style, format the paragraphs of the selection, replace a range,
// select and reflow. The text editing context implements them for the text being edited;
// CTextRecordSink implements them over a text record directly, CTxpSink (text/editing/txpsink.h) over
// the editing context.
#pragma once

#include "platform/base/windef.h"
#include "storage/errorcode.h"
#include "text/model/textstyle.h"

class CDocumentDatabase;
class CTextRecord;

// Leaves only the style's simple character attributes set: the composite opcodes stand for
// several attributes at once and would restate what the simple ones already carry, so a
// style whose simple attributes were changed one by one is applied through them alone.
void KeepSimpleCharacterAttributes(CTextStyle& style);

class CTextSink {
public:
    virtual ~CTextSink() = default;

    virtual CDocumentDatabase* GetDocument() = 0;
    // The style that inserted characters take; the caller may change it in place.
    virtual CTextStyle& GetStyle() = 0;
    // The style returns to the document's default style.
    virtual void SetDefaultStyle() = 0;
    // Inserts at the caret in the current style; the caret follows the new characters and the
    // selection collapses to it.
    virtual ERRORCODE InsertText(const WORD* codes, LONG count) = 0;
    // The paragraph attributes that are set in the style go to the paragraphs of the selection.
    virtual ERRORCODE SetParagraphStyle(const CTextStyle& style) = 0;
    // The tab stops of the paragraphs of the selection: replaced, or merged into what they have.
    virtual ERRORCODE SetParagraphTabs(const CTabStopList& tabs, BOOL merge) = 0;
    // Replaces the characters from start to end by the codes, which keep the formatting of the
    // first replaced character; the caret ends after them.
    virtual ERRORCODE ReplaceRange(LONG start, LONG end, const WORD* codes, LONG count) = 0;
    virtual void Select(LONG start, LONG end) = 0;
    virtual void GetSelection(LONG* start, LONG* end) = 0;
    // Lays the characters from start to end out again and shows them.
    virtual ERRORCODE Reflow(LONG start, LONG end) = 0;
};

// The editing calls on a locked text record without a view: no layout but the record's own
// flow function (when one is installed), no display.
class CTextRecordSink : public CTextSink {
public:
    // The caret at the position; the style is the one in force there.
    explicit CTextRecordSink(CTextRecord* text, LONG caret = 0);

    CDocumentDatabase* GetDocument() override;
    CTextStyle& GetStyle() override { return m_style; }
    void SetDefaultStyle() override;
    ERRORCODE InsertText(const WORD* codes, LONG count) override;
    ERRORCODE SetParagraphStyle(const CTextStyle& style) override;
    ERRORCODE SetParagraphTabs(const CTabStopList& tabs, BOOL merge) override;
    ERRORCODE ReplaceRange(LONG start, LONG end, const WORD* codes, LONG count) override;
    void Select(LONG start, LONG end) override;
    void GetSelection(LONG* start, LONG* end) override;
    ERRORCODE Reflow(LONG start, LONG end) override;

    CTextRecord* GetText() const { return m_text; }
    // The range asked to be reflowed so far (-1, -1 when none).
    LONG m_reflowStart = -1;
    LONG m_reflowEnd = -1;

private:
    // The first and last paragraph the selection touches.
    void SelectedParagraphs(LONG* first, LONG* last);

    CTextRecord* m_text;
    CTextStyle m_style;
    LONG m_start;
    LONG m_end;
};
