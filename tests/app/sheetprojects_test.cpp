// Label, business-card and envelope projects in the program: File > Label Type and File >
// Envelope Size choose another sheet or size by keys as a person does, the page follows the
// choice, Cancel changes nothing, and the project saved and opened again keeps its sheet.
#include "tests/app/support/program_fixture.h"

#include "app/document/projectdocs.h"
#include "storage/directoryrecord.h"

#include <string>

namespace {

class SheetProjectTest : public ::testing::Test, public ProgramFixture {
protected:
    // The File menu's item by its letter, then in the chooser Home, Down `line` times and
    // Enter (or Escape with line -1). Answers the chooser's kind and its sheets' count.
    std::string ChooseFromFileMenu(UINT letter, int line, int* count = nullptr, std::string* offered = nullptr)
    {
        std::string kind;
        ScriptModalDialogs({[&, line](HWND h) {
            kind = DialogKind(h);
            const int list = ::GetDlgItem(h, CLabelTypeDialog::IDC_LIST) ? CLabelTypeDialog::IDC_LIST
                                                                          : CEnvelopeSizeDialog::IDC_LIST;
            if (count)
                *count = static_cast<int>(::SendDlgItemMessage(h, list, LB_GETCOUNT, 0, 0));
            if (offered) {
                char text[128] = {};
                ::SendDlgItemMessage(h, list, LB_GETTEXT, WPARAM(::SendDlgItemMessage(h, list, LB_GETCURSEL, 0, 0)),
                                     reinterpret_cast<LPARAM>(text));
                *offered = text;
            }
            ::SetFocus(::GetDlgItem(h, list));
            if (line < 0) {
                driver.Key(VK_ESCAPE);
                return;
            }
            driver.Key(VK_HOME);
            for (int i = 0; i < line; ++i)
                driver.Key(VK_DOWN);
            driver.Key(VK_RETURN);
        }});
        driver.KeyWith(VK_MENU, 'F');
        driver.Then([this, letter] { driver.Key(letter); });
        Idle();
        SetModalDialogHook(nullptr);
        return kind;
    }
    static std::string SheetName(COrvDoc* doc)
    {
        return static_cast<LPCSTR>(doc->GetDirectory()->GetLabelSheetLayout()->m_name);
    }
    static SIZE Page(COrvDoc* doc)
    {
        RECT page;
        doc->GetPageBounds(&page);
        return SIZE{page.right - page.left, page.bottom - page.top};
    }
};

TEST_F(SheetProjectTest, LabelTypeChangesTheSheetAndThePageFollows)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_LABELS);
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    EXPECT_EQ(SheetName(doc), "Address labels, 30 a sheet");

    // The fifth sheet: shipping labels of 4 by 2 inches, all inside what the PDF printer
    // prints, so the page is the whole label.
    int count = 0;
    EXPECT_EQ(ChooseFromFileMenu('T', 4, &count), "label sheet");
    EXPECT_EQ(count, 16) << "the sheets, not the continuous forms";
    EXPECT_EQ(SheetName(doc), "Shipping labels, 10 a sheet");
    EXPECT_EQ(Page(doc).cx, 1800 * 4);
    EXPECT_EQ(Page(doc).cy, 1800 * 2);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetDefaultTextSize(36), 8) << "a label 2 inches high: 144 points / 25 is under the least";

    // Cancel keeps the sheet.
    EXPECT_EQ(ChooseFromFileMenu('T', -1), "label sheet");
    EXPECT_EQ(SheetName(doc), "Shipping labels, 10 a sheet");
}

TEST_F(SheetProjectTest, BusinessCardsChooseAmongTheLabelSheetsToo)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_BUSINESS_CARDS);
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    // The new project's sheet of ten is the program's own, and offered first; the last
    // sheet has room to cut around the cards.
    std::string offered;
    EXPECT_EQ(ChooseFromFileMenu('T', 15, nullptr, &offered), "label sheet");
    EXPECT_EQ(offered, "Business cards, 10 a sheet");
    EXPECT_EQ(SheetName(doc), "Business cards, 8 a sheet, cut apart");
    EXPECT_EQ(doc->GetDirectory()->GetLabelSheetLayout()->m_rows, 4);
    EXPECT_EQ(Page(doc).cx, 1800 * 7 / 2);
}

TEST_F(SheetProjectTest, EnvelopeSizeChangesTheEnvelopeAndThePageFollows)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_ENVELOPE);
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    EXPECT_EQ(SheetName(doc), "Business envelope (#10)");
    // The catalog envelope, 9 inches across the 8.5-inch path: fed centred (the printer's
    // default position) a quarter inch of it lies past each edge of the path. So 12 inches
    // by 9 less two quarters.
    EXPECT_EQ(ChooseFromFileMenu('Z', 8), "envelope size");
    EXPECT_EQ(SheetName(doc), "Catalog envelope");
    EXPECT_EQ(Page(doc).cx, 1800 * 12);
    EXPECT_EQ(Page(doc).cy, 1800 * 17 / 2);

    // Saved and opened again through File > Open's road: the same envelope and page.
    const std::string path = dir.File("home/catalog.orv");
    COrvDoc* again = SaveCloseAndReopen(doc, path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetProjectInfo().m_type, PROJECT_ENVELOPE);
    EXPECT_EQ(SheetName(again), "Catalog envelope");
    EXPECT_EQ(Page(again).cx, 1800 * 12);
    EXPECT_EQ(Page(again).cy, 1800 * 17 / 2);
}

}  // namespace
