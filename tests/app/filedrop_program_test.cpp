// Files dropped from the desktop onto a project's page, as a person drops them: a picture file
// becomes a picture object at its natural size where it was dropped, selected, one step of
// Undo; a file that is not a picture, or a huge one, is said so and nothing of it is placed.
#include "graphics/pictures/pictureobject.h"
#include "pageobjects/pageobjectlist.h"
#include "platform/shell/shellapi.h"
#include "platform/user/messagebox.h"
#include "tests/app/support/picture_files.h"
#include "tests/app/support/program_fixture.h"
#include "view/clipboard/filedrops.h"
#include "view/selection/selection.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using orvtest::WriteBmp;

class FileDropInProgramTest : public ::testing::Test, public ProgramFixture {
protected:
    // The files dropped at a point of the view (client pixels), and the queue run.
    bool DropAt(COrvView* view, int x, int y, const std::vector<std::string>& files)
    {
        const bool heard = orv::shell::DeliverDroppedFiles(TestDriver::At(view->GetSafeHwnd(), x, y), files);
        Idle();
        return heard;
    }
};

TEST_F(FileDropInProgramTest, APictureFileBecomesAPictureWhereItWasDropped)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_POSTER);
    COrvView* view = ActiveView();
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(view && doc);
    const std::string picture = dir.File("home/flag.bmp");
    WriteBmp(picture, 400, 200);
    const int before = Count(doc);
    ASSERT_TRUE(DropAt(view, 300, 200, {picture}));
    ASSERT_EQ(Count(doc), before + 1);
    CPageObject* placed = doc->GetCurrentObjectList()->Last();
    ASSERT_EQ(placed->GetType(), OBJECT_PICTURE);
    EXPECT_EQ(GetSelection(doc).size(), 1u);
    EXPECT_EQ(GetSelection(doc).front(), placed);
    // Its top left lies at the drop point; 400 by 200 pixels at 200 dots per inch.
    LONG at[2];
    view->GetRenderContext().DeviceToDocPoint(POINT{300, 200}, at);
    const RECT r = placed->GetBounds();
    EXPECT_EQ(r.left, at[0]);
    EXPECT_EQ(r.top, at[1]);
    EXPECT_NEAR(r.right - r.left, 400 * 1800 / 200, 1);
    EXPECT_NEAR(r.bottom - r.top, 200 * 1800 / 200, 1);
    ExpectLooks("filedrop_picture.png");
    // One step of Undo takes it away again.
    driver.KeyWith(VK_CONTROL, 'Z');
    Idle();
    EXPECT_EQ(Count(doc), before);
}

TEST_F(FileDropInProgramTest, AFileThatIsNotAPictureOrIsHugeIsSaidSoAndNotPlaced)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_POSTER);
    COrvView* view = ActiveView();
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(view && doc);
    const std::string text = dir.File("home/letter.txt"), huge = dir.File("home/huge.bmp"),
                      picture = dir.File("home/flag.bmp");
    std::ofstream(text) << "Dear Ann,\nthis is no picture.\n";
    WriteBmp(huge, 40, 20);
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(filedrop::kMaxDroppedBytes + 1)), 0);
    WriteBmp(picture, 40, 20);
    const int before = Count(doc);
    struct Case {
        const char* what;
        std::vector<std::string> files;
        int placed;
    };
    for (const Case& c : {Case{"a text file", {text}, 0}, Case{"a huge picture file", {huge}, 0},
                          Case{"a text file beside a picture", {text, picture}, 1}}) {
        SCOPED_TRACE(c.what);
        const int had = Count(doc);
        ScriptedMessageBoxes boxes({IDOK});
        DropAt(view, 300, 200, c.files);
        EXPECT_EQ(Count(doc), had + c.placed);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].text, "What was dropped here cannot be placed in the project.");
    }
    EXPECT_EQ(Count(doc), before + 1);
}

}  // namespace
