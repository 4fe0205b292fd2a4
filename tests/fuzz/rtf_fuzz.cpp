// The Rich Text reader on arbitrary bytes: the parser either ends with the consumer's end of
// document or throws one of its codes, never anything else; the text consumer hands every
// character to its sink, with and without a buffer, so both runs insert the same text.
#include "text/editing/textsink.h"
#include "text/rtf/rtfreader.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

class CRecordingSink : public CTextSink {
public:
    CDocumentDatabase* GetDocument() override { return nullptr; }
    CTextStyle& GetStyle() override { return m_style; }
    void SetDefaultStyle() override {}
    ERRORCODE InsertText(const WORD* codes, LONG count) override
    {
        if (count <= 0)
            std::abort();
        m_text.insert(m_text.end(), codes, codes + count);
        return ERRORCODE_None;
    }
    ERRORCODE SetParagraphStyle(const CTextStyle&) override { return ERRORCODE_None; }
    ERRORCODE SetParagraphTabs(const CTabStopList& tabs, BOOL merge) override
    {
        if (!merge && tabs.GetCount() != 0)
            std::abort();
        return ERRORCODE_None;
    }
    ERRORCODE ReplaceRange(LONG, LONG, const WORD*, LONG) override { std::abort(); }
    void Select(LONG, LONG) override {}
    void GetSelection(LONG* start, LONG* end) override { *start = *end = static_cast<LONG>(m_text.size()); }
    ERRORCODE Reflow(LONG, LONG) override { return ERRORCODE_None; }

    std::vector<WORD> m_text;
    CTextStyle m_style;
};

int Run(const uint8_t* data, size_t size, LONG capacity, std::vector<WORD>* text)
{
    CRecordingSink sink;
    CRTFMemorySource source(data, static_cast<LONG>(size));
    ERRORCODE textError = 0;
    const int code = InsertRichText(&source, &sink, capacity, [](const std::string&) { return false; }, &textError);
    if (code < 0 || code > 7 || textError != 0)
        std::abort();
    for (WORD c : sink.m_text)
        if (c > 255)
            std::abort();
    *text = std::move(sink.m_text);
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x100000)
        return 0;
    std::vector<WORD> buffered, single;
    const int a = Run(data, size, 64, &buffered);
    const int b = Run(data, size, 0, &single);
    if (a != b || buffered != single)
        std::abort();
    return 0;
}
