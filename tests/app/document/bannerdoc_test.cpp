// Banners: the text made with a new strip, its point size from the strip's height, and the
// strip lengthened to the text, to objects past it and never below one sheet.
#include "app/document/projectdocs.h"
#include "pageobjects/pageobjectlist.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "tests/app/document/support/document_fixture.h"
#include "text/flow/textframeobject.h"

#include <gtest/gtest.h>

namespace {

class BannerTest : public DocumentTest {
protected:
    std::unique_ptr<CBannerDoc> NewBanner()
    {
        std::unique_ptr<COrvDoc> doc = NewDocument(PROJECT_BANNER, 1);
        return std::unique_ptr<CBannerDoc>(static_cast<CBannerDoc*>(doc.release()));
    }
    static CPlacedObject* Text(CBannerDoc* banner) { return dynamic_cast<CPlacedObject*>(banner->GetMainObject()); }
    static void SetWidth(CPlacedObject* text, LONG width)
    {
        const RECT r = text->GetRect();
        text->SetUnrotatedRect(r.left, r.top, r.left + width, r.bottom);
    }
    static constexpr LONG kInch = 1800;
};

TEST_F(BannerTest, TextSizeFollowsTheStripHeight)
{
    struct Case {
        LONG height, points;
    };
    for (const Case& c : {Case{15300, 400}, Case{kInch * 11, 540}, Case{kInch * 2, 50}, Case{kInch / 2, 10}})
        EXPECT_EQ(CBannerDoc::TextPointSize(c.height), c.points) << c.height;
}

TEST_F(BannerTest, NewBannerHoldsItsTextTwoInchesFromTheStart)
{
    std::unique_ptr<CBannerDoc> banner = NewBanner();
    ASSERT_TRUE(banner);
    CPlacedObject* text = Text(banner.get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetType(), 14);
    EXPECT_EQ(text->m_common.m_memberNumber, 100);
    EXPECT_EQ(text->GetRect().left, 2 * kInch);
    EXPECT_EQ(banner->GetCurrentObjectList()->First(), text);
}

TEST_F(BannerTest, StripLengthensToItsTextAndObjectsButNotBelowOneSheet)
{
    std::unique_ptr<CBannerDoc> banner = NewBanner();
    ASSERT_TRUE(banner);
    CPlacedObject* text = Text(banner.get());
    ASSERT_TRUE(text);
    const LONG sheet = ProgramPaper(banner->GetPrinterIndex()).m_textHeight;
    // Ten inches of text: 2 + 10 + 2 inches.
    SetWidth(text, 10 * kInch);
    EXPECT_EQ(banner->FitToMainObject(), 1);
    EXPECT_EQ(banner->GetDirectory()->m_pageWidth, 14 * kInch);
    EXPECT_EQ(text->GetRect().left, 2 * kInch);
    // Placed again, the empty text fits itself to what it holds: the strip follows once and
    // then stays, one sheet long as the text is short.
    const LONG fitted = text->GetBounds().right - text->GetBounds().left;
    ASSERT_LT(fitted, kInch);
    EXPECT_EQ(banner->FitToMainObject(), 1);
    EXPECT_EQ(banner->FitToMainObject(), 0);
    EXPECT_EQ(banner->GetDirectory()->m_pageWidth, std::max(sheet, 4 * kInch + fitted));
    EXPECT_EQ(banner->GetDirectory()->m_pageWidth, sheet);
    // An object further right asks for two inches past it.
    auto* box = static_cast<CPlacedObject*>(banner->GetDatabase()->CreateObjectOfType(OBJECT_RECTANGLE, 0));
    box->SetRect(20 * kInch, 0, 30 * kInch, kInch);
    banner->GetCurrentObjectList()->AddTail(box);
    EXPECT_EQ(banner->FitToMainObject(), 1);
    EXPECT_EQ(banner->GetDirectory()->m_pageWidth, 32 * kInch);
    const RECT placed = text->GetRect();

    // Saved and reopened: the same strip and its text found again.
    const std::string path = "P:\\USER001\\PROJECTS\\BANNER.ORV";
    ASSERT_TRUE(banner->DoSave(path.c_str(), TRUE));
    banner.reset();
    std::unique_ptr<COrvDoc> doc = OpenDocument(DosPathToHost(path), PROJECT_BANNER);
    ASSERT_TRUE(doc);
    auto* reopened = static_cast<CBannerDoc*>(doc.get());
    ASSERT_TRUE(Text(reopened));
    EXPECT_EQ(Text(reopened)->GetRect().left, placed.left);
    EXPECT_EQ(Text(reopened)->GetRect().right, placed.right);
    EXPECT_EQ(reopened->GetDirectory()->m_pageWidth, 32 * kInch);
    EXPECT_EQ(reopened->FitToMainObject(), 0);
}

TEST_F(BannerTest, ABannerFileWithoutItsTextOpensAndFitsNothing)
{
    std::unique_ptr<CBannerDoc> banner = NewBanner();
    ASSERT_TRUE(banner);
    Text(banner.get())->m_common.m_memberNumber = 0;
    banner->SetModifiedFlag(TRUE);
    const std::string path = "P:\\USER001\\PROJECTS\\NOTEXT.ORV";
    ASSERT_TRUE(banner->DoSave(path.c_str(), TRUE));
    banner.reset();
    std::unique_ptr<COrvDoc> doc = OpenDocument(DosPathToHost(path), PROJECT_BANNER);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetMainObject(), nullptr);
    EXPECT_EQ(doc->FitToMainObject(), 0);
}

}  // namespace
