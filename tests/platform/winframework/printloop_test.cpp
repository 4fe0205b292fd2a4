// How many pages the framework's print loop prints: the document's length when the view set
// it, one page when nobody did, and never past a page at which the view said to stop.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/gdi/printers.h"
#include "platform/gdi/winprint.h"
#include "platform/user/messagebox.h"
#include "platform/winframework/afxprint.h"
#include "tests/support/test_directory.h"

namespace {

// What a view does about the page count and its preparation of each page.
struct Pages {
    const char* name;
    UINT maxPage;     // 0: never set
    UINT stopAt;      // the page at which the view's preparation says stop; 0: never
    bool ownAnswer;   // the view answers for every page itself instead of the framework
    UINT printed;     // pages the loop prints
};

// Never more than this many pages, whatever the loop does, so that a loop that would go on
// for ever fails instead.
constexpr UINT kEnough = 12;

class CCountingView : public CView {
public:
    explicit CCountingView(const Pages& pages) : m_pages(pages) {}
    std::vector<UINT> printed;
    void OnDraw(CDC*) override {}
    void OnPrepareDC(CDC* dc, CPrintInfo* info) override
    {
        if (m_pages.ownAnswer)
            info->m_bContinuePrinting = TRUE;
        else
            CView::OnPrepareDC(dc, info);
        if (info->m_nCurPage == m_pages.stopAt || info->m_nCurPage > kEnough)
            info->m_bContinuePrinting = FALSE;
    }
    void OnPrint(CDC* dc, CPrintInfo* info) override
    {
        printed.push_back(info->m_nCurPage);
        char text[32];
        std::snprintf(text, sizeof text, "page %u", info->m_nCurPage);
        dc->TextOut(100, 100, text, static_cast<int>(std::string(text).size()));
    }

private:
    Pages m_pages;
};

std::string PdfInfoPages(const std::string& pdf)
{
    std::string out;
    if (FILE* p = popen(("pdfinfo '" + pdf + "' 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, p))
            out.append(buffer, n);
        pclose(p);
    }
    size_t at = out.find("Pages:");
    if (at == std::string::npos)
        return "";
    at = out.find_first_not_of(' ', at + 6);
    return out.substr(at, out.find('\n', at) - at);
}

void PrintTo(const Pages& pages, std::ostream* os) { *os << pages.name; }

class PrintLoop : public ::testing::TestWithParam<Pages> {};

TEST_P(PrintLoop, PrintsThePagesTheViewAndTheDocumentsLengthAllow)
{
    const Pages& pages = GetParam();
    CTestDirectory dir{"orv-printloop"};
    HDC printer = ::CreateDC(gdi::kPdfDriver, gdi::kPdfPrinterName, "FILE:", nullptr);
    ASSERT_TRUE(printer) << gdi::LastPrintError();
    CCountingView view(pages);
    CPrintInfo info;
    if (pages.maxPage)
        info.SetMaxPage(pages.maxPage);
    const std::string pdf = dir.File("printed.pdf");
    info.m_strOutputFile = pdf.c_str();
    ScriptedMessageBoxes boxes;
    EXPECT_TRUE(AfxPrintView(&view, info, printer));
    ::DeleteDC(printer);
    EXPECT_TRUE(boxes.Shown().empty());
    std::vector<UINT> expected;
    for (UINT page = 1; page <= pages.printed; ++page)
        expected.push_back(page);
    EXPECT_EQ(view.printed, expected);
    // The printed document as an independent reader counts it; with nothing to print no
    // file is made (not one blank page).
    if (pages.printed == 0)
        EXPECT_FALSE(std::filesystem::exists(pdf));
    else
        EXPECT_EQ(PdfInfoPages(pdf), std::to_string(pages.printed));
}

INSTANTIATE_TEST_SUITE_P(Views, PrintLoop,
                         ::testing::Values(Pages{"LengthNeverSet", 0, 0, false, 1}, Pages{"ThreePages", 3, 0, false, 3},
                                           Pages{"StopsAtThirdOfFive", 5, 3, false, 2},
                                           Pages{"StopsAtSecondOfUnknown", 0, 2, true, 1},
                                           Pages{"OwnAnswerUntilFourth", 0, 4, true, 3},
                                           Pages{"StopsBeforeItsFirstPage", 0, 1, true, 0}),
                         [](const ::testing::TestParamInfo<Pages>& info) { return std::string(info.param.name); });

}  // namespace
