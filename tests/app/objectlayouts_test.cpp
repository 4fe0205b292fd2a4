// Layout-list files of the test's own read into layouts and their elements.
#include "app/core/objectlayouts.h"

#include "tests/app/core/app_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Plain copy of an element's area; the defaulted equality lets whole lists be compared in one
// expectation.
struct Element {
    int flags, left, top, right, bottom;
    friend bool operator==(const Element&, const Element&) = default;
};

// Follows the list from its head, so the result also pins the order of the elements. The cast is
// unchecked and relies on m_elements holding nothing but CLayoutElement nodes.
std::vector<Element> ElementsOf(const CObjectLayout* layout)
{
    std::vector<Element> out;
    for (CListNode* n = layout->m_elements.GetHead(); n; n = n->GetNext()) {
        const InsetArea& a = static_cast<CLayoutElement*>(n)->m_area;
        out.push_back({a.m_flags, a.m_left, a.m_top, a.m_right, a.m_bottom});
    }
    return out;
}

class ObjectLayoutsTest : public ::testing::Test {
protected:
    // Goes through a real file, since ReadLayoutFile takes a path; the reader's own result is
    // handed back, so a test can expect a failure as well as a success.
    ERRORCODE Read(const std::string& text, CObjectLayoutList& list)
    {
        return ReadLayoutFile(WriteText(dir, "layouts.txt", text).c_str(), list);
    }
    CTestDirectory dir{"orv-layouts"};
};

TEST_F(ObjectLayoutsTest, LayoutsAreNamedLinesFollowedByElementsUpToAFullStop)
{
    CObjectLayoutList list;
    // The full stop directly after the last number ends a layout, as in "950."; blank lines and #
    // lines are skipped only between layouts. The second layout has CR LF line ends, and its name
    // must come out without the CR.
    ASSERT_EQ(Read("# Layouts for text frames\n"
                   "\n"
                   "Three in a column\n"
                   "32 100 50 900 300\n"
                   "32 100 350 900 600\n"
                   "32 100 650 900 950.\n"
                   "\n"
                   "# the next one\n"
                   "Centred third\r\n"
                   "96 333 333 667 667.\r\n",
                   list),
              ERRORCODE_None);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_STREQ(list.Layout(1)->m_name, "Three in a column");
    EXPECT_EQ(ElementsOf(list.Layout(1)),
              (std::vector<Element>{{32, 100, 50, 900, 300}, {32, 100, 350, 900, 600}, {32, 100, 650, 900, 950}}));
    EXPECT_STREQ(list.Layout(2)->m_name, "Centred third");
    EXPECT_EQ(ElementsOf(list.Layout(2)), (std::vector<Element>{{96, 333, 333, 667, 667}}));
    EXPECT_EQ(list.Layout(3), nullptr);
    EXPECT_EQ(list.Layout(0), nullptr) << "entry 1 is the first layout";
}

TEST_F(ObjectLayoutsTest, InsideALayoutNoLineIsSkippedAndMissingNumbersCountZero)
{
    CObjectLayoutList list;
    ASSERT_EQ(Read("Odd\n# not a comment here\n\n4 10\n70000 -5 1 2 3 99.\n", list), ERRORCODE_None);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(ElementsOf(list.Layout(1)), (std::vector<Element>{{0, 0, 0, 0, 0},
                                                                {0, 0, 0, 0, 0},
                                                                {4, 10, 0, 0, 0},
                                                                {65535, -5, 1, 2, 3}}));
    // A name longer than a line holds is cut.
    CObjectLayoutList longNames;
    // An overlong name is no error. Just its length is checked here, not the elements read after
    // it.
    ASSERT_EQ(Read(std::string(200, 'N') + "\n1 2 3 4 5.\n", longNames), ERRORCODE_None);
    EXPECT_EQ(longNames.Layout(1)->m_name.GetLength(), kLayoutLineSize - 1);
}

TEST_F(ObjectLayoutsTest, TheEndOfTheFileEndsTheListButNotALayout)
{
    struct Case {
        const char* name;
        const char* text;
        ERRORCODE result;
        int layouts;
    };
    // A layout is counted once its name is read, so a short read still leaves the unfinished one
    // in the list: "second_unfinished" gives ERRORCODE_ShortRead with 2 layouts. Callers must go
    // by the result, not the count.
    const Case cases[] = {
        {"empty", "", ERRORCODE_None, 0},
        {"comments_only", "# nothing\n\n# more\n", ERRORCODE_None, 0},
        {"no_full_stop", "One\n1 2 3 4 5\n", ERRORCODE_ShortRead, 1},
        {"name_only", "One\n", ERRORCODE_ShortRead, 1},
        {"second_unfinished", "One\n1 2 3 4 5.\nTwo\n1 1 1 1 1\n", ERRORCODE_ShortRead, 2},
        {"last_line_without_line_end", "One\n1 2 3 4 5.", ERRORCODE_None, 1},
        {"last_name_without_line_end", "One\n1 2 3 4 5.\nTwo", ERRORCODE_ShortRead, 2},
        {"last_comment_without_line_end", "One\n1 2 3 4 5.\n# end", ERRORCODE_None, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case, so that the count comes from this text alone.
        CObjectLayoutList list;
        EXPECT_EQ(Read(c.text, list), c.result);
        EXPECT_EQ(list.Count(), c.layouts);
    }
    CObjectLayoutList list;
    // A file that can't be opened must be told apart from one that ends too early.
    const ERRORCODE missing = ReadLayoutFile(dir.File("none.txt").c_str(), list);
    EXPECT_NE(missing, ERRORCODE_None);
    EXPECT_NE(missing, ERRORCODE_ShortRead);
    EXPECT_EQ(LoadLayoutList(65000, list), ERRORCODE_NotFound) << "no such string";
}

}  // namespace
