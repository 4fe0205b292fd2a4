// A card's faces in the program as a person meets them: what is drawn on a face belongs to that
// face, a click beside every object picks nothing, the View menu steps between the faces and
// the whole sheet, on which nothing can be made, and a saved card keeps each face's objects.
#include "app/document/projectdocs.h"
#include "pageobjects/groupobject.h"
#include "pageobjects/pageobjectlist.h"
#include "platform/user/messagebox.h"
#include "tests/app/support/program_fixture.h"
#include "view/core/typeviews.h"
#include "view/selection/selection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CardPanelsInProgramTest : public ::testing::Test, public ProgramFixture {
protected:
    static int Members(CCardDoc* card, int16_t panel)
    {
        CGroupObject* group = card->GetPanelGroup(panel);
        return group ? group->m_members.GetCount() : -1;
    }
    // What the sheet itself holds, seen the way saving sees it.
    static int OnTheSheet(CCardDoc* card)
    {
        CCardPanelScope sheet(card, -2);
        return card->GetCurrentObjectList()->GetCount();
    }
};

TEST_F(CardPanelsInProgramTest, WhatIsDrawnOnAFaceIsTheFacesAndTheWholeSheetTakesNothing)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    auto* card = dynamic_cast<CCardDoc*>(ActiveProject());
    COrvView* view = ActiveView();
    ASSERT_TRUE(card && view);
    ASSERT_EQ(OnTheSheet(card), 3) << "the three faces' groups";

    // A rectangle on the front goes into the front's group, not beside the groups.
    DrawRectangle(view, POINT{220, 80}, POINT{300, 160});
    EXPECT_EQ(Members(card, 0), 1);
    EXPECT_EQ(OnTheSheet(card), 3);
    EXPECT_EQ(GetSelection(card).size(), 1u);

    // A click on an empty place picks nothing, so Delete asks nothing and deletes nothing.
    driver.Click(TestDriver::At(view->GetSafeHwnd(), 400, 350));
    Idle();
    EXPECT_TRUE(GetSelection(card).empty());
    {
        ScriptedMessageBoxes boxes({IDYES});
        driver.Key(VK_DELETE);
        Idle();
        EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown()[0].text;
    }
    EXPECT_EQ(Members(card, 0), 1);

    // View > Inside: what is drawn now is the inside's.
    Menu('V', 'I');
    EXPECT_EQ(card->m_currentPanel, 1);
    DrawRectangle(view, POINT{220, 80}, POINT{300, 160});
    EXPECT_EQ(Members(card, 1), 1);
    EXPECT_EQ(Members(card, 0), 1);

    // View > Whole Sheet shows the sheet as it prints; a drag of the rectangle tool there
    // makes nothing, and nothing can be pasted.
    Menu('V', 'W');
    EXPECT_EQ(card->m_currentPanel, -2);
    EXPECT_FALSE(view->IsPageEditable());
    DrawRectangle(view, POINT{220, 80}, POINT{300, 160});
    EXPECT_EQ(card->GetCurrentObjectList()->GetCount(), 3);
    struct Seen : CCmdUI {
        int enabled = -1;
        void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    } paste;
    paste.m_nID = 57637;
    EXPECT_TRUE(view->OnCmdMsg(paste.m_nID, CN_UPDATE_COMMAND_UI, &paste, nullptr));
    EXPECT_EQ(paste.enabled, 0);

    // View > Front again, then saved and opened: each face keeps its own rectangle.
    Menu('V', 'O');
    EXPECT_EQ(card->m_currentPanel, 0);
    const std::string path = dir.File("home/faces.orv");
    ASSERT_TRUE(card->DoSave(path.c_str(), TRUE));
    EXPECT_EQ(card->m_currentPanel, 0) << "saving passes through the sheet and comes back";
    EXPECT_EQ(card->GetCurrentObjectList(), &card->GetPanelGroup(0)->m_members);
    app->CloseAllDocuments(FALSE);
    Idle();
    ASSERT_TRUE(app->OpenDocumentFile(path.c_str()));
    Idle();
    auto* again = dynamic_cast<CCardDoc*>(ActiveProject());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->m_currentPanel, 0);
    EXPECT_EQ(Members(again, 0), 1);
    EXPECT_EQ(Members(again, 1), 1);
    EXPECT_EQ(OnTheSheet(again), 3);
}

}  // namespace
