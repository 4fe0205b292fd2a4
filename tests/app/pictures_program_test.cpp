// Pictures brought in from files as a person does it: Edit > Insert Picture opens the picture
// Open dialog (the chosen file previewed with its description), and the picture lands in the
// middle of the current panel at its natural size, selected, one step of Undo, kept by a save;
// Edit > Replace Picture gives the selected picture another file's graphic in the old box's
// place; a file that is no picture is said so and nothing changes; a project whose picture
// file has moved asks for it when it is drawn, and one that keeps a copy of the file never does.
#include "app/dialogs/picturefiledialog.h"
#include "app/pictureops.h"
#include "controls/dialogs/saveprojectdialog.h"
#include "graphics/pictures/pictureobject.h"
#include "graphics/records/graphicrecord.h"
#include "pageobjects/pageobjectlist.h"
#include "platform/commdlg/dlgs.h"
#include "platform/user/messagebox.h"
#include "tests/app/support/picture_files.h"
#include "tests/app/support/program_fixture.h"
#include "view/selection/selection.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using orvtest::WriteBmp;

class PicturesInProgramTest : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        std::filesystem::create_directories(Pictures(""));
        WriteBmp(Pictures("wide.bmp"), 400, 200);                      // 2 by 1 inch, red and blue
        WriteBmp(Pictures("tall.bmp"), 200, 400, 0x00A000, 0xFFC000);  // 1 by 2 inch, green and yellow
        std::ofstream(Pictures("notes.bmp")) << "a shopping list, not a picture\n";
    }
    // In the user's folders, which the program reaches by a drive.
    std::string Pictures(const std::string& name) const { return DataPath("PICTURES/" + name); }
    static std::string Dos(const std::string& path) { return HostPathToDos(path); }

    // The picture Open dialog from the Edit menu's item, driven by the steps.
    void FromEditMenu(UINT item, std::vector<ModalDialogHook> steps)
    {
        ScriptModalDialogs(std::move(steps));
        Menu('E', item);
        SetModalDialogHook(nullptr);
    }
    // The dialog's steps for a file typed in whole and Enter.
    std::vector<ModalDialogHook> Typed(const std::string& path)
    {
        return {[this, path](HWND h) { Type(h, CDC_EDT1, Dos(path)); }, [this](HWND) { driver.Key(VK_RETURN); }};
    }
    static CPictureObject* PictureOf(CPageObject* object)
    {
        return object && object->GetType() == OBJECT_PICTURE ? dynamic_cast<CPictureObject*>(object) : nullptr;
    }
    // The picture's file as its graphic record names it (the real part of its reference).
    static std::string FileOf(CPictureObject* picture)
    {
        CGraphicRecord* record = picture ? picture->LockGraphicRecord() : nullptr;
        if (!record)
            return "";
        std::string reference = record->GetFileReference() ? record->GetFileReference() : "";
        ReleaseRecordReadOnly(record);
        return reference.substr(reference.rfind('\n') + 1);
    }
    static bool Names(CPictureObject* picture, const char* name)
    {
        std::string file = FileOf(picture);
        for (char& c : file)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return file.size() >= std::strlen(name) && file.compare(file.size() - std::strlen(name), std::string::npos, name) == 0;
    }
    // The current panel's rectangle.
    static RECT Panel(COrvDoc* doc)
    {
        RECT panel{};
        doc->GetPanelBounds(&panel, -1);
        return panel;
    }
    void SaveAs(const std::string& name, bool keepPictures = false)
    {
        ScriptModalDialogs({[this, name, keepPictures](HWND h) {
                                Type(h, CSaveProjectDialog::IDC_FILE_NAME, name);
                                if (keepPictures)
                                    ClickItem(h, CSaveProjectDialog::IDC_KEEP_PICTURES);
                            },
                            [this](HWND) { driver.Key(VK_RETURN); }});
        Menu('F', 'A');
        SetModalDialogHook(nullptr);
    }
    void Close() { Menu('F', 'C'); }
    void Open(const std::string& path, std::vector<ModalDialogHook> more = {})
    {
        std::vector<ModalDialogHook> steps = Typed(path);
        for (ModalDialogHook& step : more)
            steps.push_back(std::move(step));
        ScriptModalDialogs(std::move(steps));
        Menu('F', 'O');
        Idle();
        SetModalDialogHook(nullptr);
    }
    std::string Projects() const { return DataPath("ORV/USER001/PROJECTS/"); }
    // A new poster with the wide picture inserted from the Edit menu.
    CPictureObject* PosterWithWidePicture(COrvDoc** doc)
    {
        NewProject(PROJECT_POSTER);
        *doc = ActiveProject();
        if (!*doc)
            return nullptr;
        FromEditMenu('I', Typed(Pictures("wide.bmp")));
        return PictureOf((*doc)->GetCurrentObjectList()->Last());
    }
};

TEST_F(PicturesInProgramTest, AChosenPictureLandsInTheMiddleOfThePanelAndIsKeptBySave)
{
    NewProject(PROJECT_POSTER);
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    const int before = Count(doc);
    bool atFirst = true, shown = false;
    RECT preview{};
    std::string description;
    // The folder typed and Enter, the picture clicked in the list and looked at, then OK.
    FromEditMenu('I', {[this](HWND h) { Type(h, CDC_EDT1, Dos(DataPath("PICTURES"))); },
                       [this](HWND) { driver.Key(VK_RETURN); },
                       [&](HWND h) {
                           atFirst = ::IsWindowVisible(::GetDlgItem(h, CPictureFileDialog::IDC_PREVIEW));
                           HWND list = ::GetDlgItem(h, CDC_LST1);
                           const LRESULT at = ::SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                            reinterpret_cast<LPARAM>("wide.bmp"));
                           ASSERT_NE(at, LB_ERR);
                           ClickListRow(list, at);
                       },
                       [&](HWND h) {
                           HWND box = ::GetDlgItem(h, CPictureFileDialog::IDC_PREVIEW);
                           shown = ::IsWindowVisible(box);
                           ::GetWindowRect(box, &preview);
                           description = ItemText(h, CPictureFileDialog::IDC_DESCRIPTION);
                           const std::string shot = dir.Picture("pictures_open_dialog.png");
                           ASSERT_TRUE(TestDriver::Screenshot(h, shot));
                           orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) +
                                                                      "/tests/app/fixtures/pictures_open_dialog.png");
                           driver.Key(VK_RETURN);
                       }});
    EXPECT_FALSE(atFirst) << "nothing is previewed before a picture is chosen";
    EXPECT_TRUE(shown);
    EXPECT_NEAR(double(preview.right - preview.left - 2) / (preview.bottom - preview.top - 2), 2.0, 0.1);
    EXPECT_FALSE(description.empty());
    ASSERT_EQ(Count(doc), before + 1);
    CPictureObject* picture = PictureOf(doc->GetCurrentObjectList()->Last());
    ASSERT_TRUE(picture);
    EXPECT_TRUE(Names(picture, "WIDE.BMP")) << FileOf(picture);
    ASSERT_EQ(GetSelection(doc).size(), 1u);
    EXPECT_EQ(GetSelection(doc).front(), picture);
    // Its natural size, 2 by 1 inches, centred in the panel.
    const RECT panel = Panel(doc), r = picture->GetBounds();
    EXPECT_EQ(r.right - r.left, 3600);
    EXPECT_EQ(r.bottom - r.top, 1800);
    EXPECT_NEAR((r.left + r.right) / 2, (panel.left + panel.right) / 2, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, (panel.top + panel.bottom) / 2, 1);
    ExpectLooks("pictures_inserted.png");
    // One step each way.
    Ctrl('Z');
    EXPECT_EQ(Count(doc), before);
    Ctrl('Y');
    ASSERT_EQ(Count(doc), before + 1);
    // A picture is picked by a click and moved by the mouse like any object: a picture's wish
    // for an image cache once left it out of every click.
    {
        COrvView* view = ActiveView();
        ASSERT_TRUE(view);
        const CRenderContext& rc = view->GetRenderContext();
        const RECT at = picture->GetBounds();
        const POINT middle{rc.DocToDeviceX((at.left + at.right) / 2), rc.DocToDeviceY((at.top + at.bottom) / 2)};
        driver.Click(TestDriver::At(view->GetSafeHwnd(), rc.DocToDeviceX(panel.left + 900), rc.DocToDeviceY(panel.top + 900)));
        Idle();
        ASSERT_TRUE(GetSelection(doc).empty());
        driver.Click(TestDriver::At(view->GetSafeHwnd(), middle.x, middle.y));
        Idle();
        ASSERT_EQ(GetSelection(doc).size(), 1u);
        EXPECT_EQ(GetSelection(doc).front(), picture);
        DragIn(view, middle, POINT{middle.x + 40, middle.y});
        EXPECT_GT(picture->GetBounds().left, at.left);
        EXPECT_EQ(picture->GetBounds().top, at.top);
        Ctrl('Z');
        EXPECT_EQ(picture->GetBounds().left, at.left);
    }

    SaveAs("PICTURE");
    Close();
    ASSERT_EQ(app->CountOpenDocuments(), 0);
    Open(Projects() + "PICTURE.orv");
    COrvDoc* reopened = ActiveProject();
    ASSERT_TRUE(reopened);
    ASSERT_EQ(Count(reopened), before + 1);
    CPictureObject* kept = PictureOf(reopened->GetCurrentObjectList()->Last());
    ASSERT_TRUE(kept);
    EXPECT_TRUE(Names(kept, "WIDE.BMP")) << FileOf(kept);
    EXPECT_EQ(kept->GetBounds().left, r.left);
    EXPECT_EQ(kept->GetBounds().top, r.top);
    EXPECT_EQ(kept->GetBounds().right, r.right);
    EXPECT_EQ(kept->GetBounds().bottom, r.bottom);
}

// A picture wider than the panel is shrunk to its width, the height in proportion; on a
// banner the width is not limited.
TEST_F(PicturesInProgramTest, APictureWiderThanThePanelIsShrunkToItsWidthButNotOnABanner)
{
    WriteBmp(Pictures("strip.bmp"), 4000, 400);  // 20 by 2 inches
    struct Case {
        INT16 type;
        bool limited;
    };
    for (const Case& c : {Case{PROJECT_POSTER, true}, Case{PROJECT_BANNER, false}}) {
        SCOPED_TRACE(c.type);
        NewProject(c.type);
        COrvDoc* doc = ActiveProject();
        ASSERT_TRUE(doc);
        FromEditMenu('I', Typed(Pictures("strip.bmp")));
        CPictureObject* picture = PictureOf(doc->GetCurrentObjectList()->Last());
        ASSERT_TRUE(picture);
        const RECT panel = Panel(doc), r = picture->GetBounds();
        if (c.limited) {
            EXPECT_EQ(r.left, panel.left);
            EXPECT_EQ(r.right, panel.right);
            EXPECT_NEAR(r.bottom - r.top, (panel.right - panel.left) / 10, 1);
        } else {
            EXPECT_EQ(r.right - r.left, 36000);
        }
        doc->SetModifiedFlag(FALSE);
        Close();
    }
}

TEST_F(PicturesInProgramTest, AFileThatIsNoPictureIsSaidSoAndNothingChanges)
{
    COrvDoc* doc = nullptr;
    CPictureObject* picture = PosterWithWidePicture(&doc);
    ASSERT_TRUE(picture);
    const RECT r = picture->GetBounds();
    const int count = Count(doc);
    struct Case {
        const char* what;
        UINT item;
    };
    for (const Case& c : {Case{"insert", 'I'}, Case{"replace", 'E'}}) {
        SCOPED_TRACE(c.what);
        ScriptedMessageBoxes boxes({IDOK});
        FromEditMenu(c.item, Typed(Pictures("notes.bmp")));
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_NE(boxes.Shown()[0].text.find("is not a picture this program can read. Nothing was changed."),
                  std::string::npos)
            << boxes.Shown()[0].text;
        EXPECT_EQ(Count(doc), count);
        EXPECT_TRUE(Names(picture, "WIDE.BMP")) << FileOf(picture);
        EXPECT_EQ(picture->GetBounds().left, r.left);
        EXPECT_EQ(picture->GetBounds().right, r.right);
    }
    // The last step Undo takes is still the insertion.
    Ctrl('Z');
    EXPECT_EQ(Count(doc), count - 1);
}

// A wide picture replaced by a tall one: the box as tall as the old one was wide, centred on
// the old box; Undo and Redo swap the graphic and the box together.
TEST_F(PicturesInProgramTest, ReplacingAPictureKeepsItsPlaceAndTakesTheNewShape)
{
    COrvDoc* doc = nullptr;
    CPictureObject* picture = PosterWithWidePicture(&doc);
    ASSERT_TRUE(picture);
    const RECT wide = picture->GetBounds();
    const int count = Count(doc);
    std::string offered;
    FromEditMenu('E', {[&](HWND h) {
                           offered = ItemText(h, CDC_EDT1);
                           Type(h, CDC_EDT1, Dos(Pictures("tall.bmp")));
                       },
                       [this](HWND) { driver.Key(VK_RETURN); }});
    EXPECT_STRCASEEQ(offered.c_str(), "wide.bmp") << "the dialog starts at the picture being replaced";
    EXPECT_EQ(Count(doc), count);
    EXPECT_TRUE(Names(picture, "TALL.BMP")) << FileOf(picture);
    const RECT tall = picture->GetBounds();
    EXPECT_EQ(tall.right - tall.left, 1800);
    EXPECT_EQ(tall.bottom - tall.top, 3600);
    EXPECT_NEAR((tall.left + tall.right) / 2, (wide.left + wide.right) / 2, 1);
    EXPECT_NEAR((tall.top + tall.bottom) / 2, (wide.top + wide.bottom) / 2, 1);
    ExpectLooks("pictures_replaced.png");
    Ctrl('Z');
    EXPECT_TRUE(Names(picture, "WIDE.BMP")) << FileOf(picture);
    EXPECT_EQ(picture->GetBounds().right - picture->GetBounds().left, 3600);
    Ctrl('Y');
    EXPECT_TRUE(Names(picture, "TALL.BMP")) << FileOf(picture);
    EXPECT_EQ(picture->GetBounds().bottom - picture->GetBounds().top, 3600);
}

// A picture whose file has moved: drawing the reopened project asks for it, and the file chosen
// then is the picture's; a picture whose file the project keeps a copy of (from the picture
// dialog's box or the save dialog's) never asks.
TEST_F(PicturesInProgramTest, AMovedPictureIsAskedForAndAKeptOneIsNot)
{
    struct Case {
        const char* what;
        bool keepCopy;     // the picture dialog's box
        bool keepBySave;   // the save dialog's "Keep pictures"
    };
    for (const Case& c : {Case{"moved", false, false}, Case{"kept", true, false}, Case{"saved", false, true}}) {
        SCOPED_TRACE(c.what);
        const std::string file = Pictures(std::string(c.what) + ".bmp");
        WriteBmp(file, 400, 200);
        NewProject(PROJECT_POSTER);
        FromEditMenu('I', {[this, file](HWND h) { Type(h, CDC_EDT1, Dos(file)); },
                           [this, c](HWND h) {
                               if (c.keepCopy)
                                   ClickItem(h, CPictureFileDialog::IDC_EMBED);
                           },
                           [this](HWND) { driver.Key(VK_RETURN); }});
        ASSERT_TRUE(ActiveProject());
        ASSERT_TRUE(PictureOf(ActiveProject()->GetCurrentObjectList()->Last()));
        SaveAs(c.what, c.keepBySave);
        ASSERT_TRUE(std::filesystem::exists(Projects() + c.what + ".orv"));
        Close();
        ASSERT_EQ(app->CountOpenDocuments(), 0);
        std::filesystem::create_directories(DataPath("ELSEWHERE"));
        const std::string moved = DataPath("ELSEWHERE/" + std::string(c.what) + ".bmp");
        std::filesystem::rename(file, moved);

        ScriptedMessageBoxes boxes({IDYES});
        Open(Projects() + c.what + ".orv", Typed(moved));
        COrvDoc* doc = ActiveProject();
        ASSERT_TRUE(doc);
        CPictureObject* picture = PictureOf(doc->GetCurrentObjectList()->Last());
        ASSERT_TRUE(picture);
        if (c.keepCopy || c.keepBySave) {
            EXPECT_TRUE(boxes.Shown().empty());
            EXPECT_FALSE(doc->IsModified());
            if (c.keepCopy)
                ExpectLooks("pictures_kept_copy.png");
        } else {
            ASSERT_EQ(boxes.Shown().size(), 1u);
            EXPECT_NE(boxes.Shown()[0].text.find("cannot be found"), std::string::npos) << boxes.Shown()[0].text;
            EXPECT_TRUE(Names(picture, "ELSEWHERE\\MOVED.BMP")) << FileOf(picture);
            EXPECT_TRUE(doc->IsModified());
        }
        doc->SetModifiedFlag(FALSE);
        Close();
    }
}

// A folder reached by typing its host path (which is no drive's, so not the working
// directory): its pictures are previewed and opened from there, not from the folder the
// dialog showed before, which holds a picture of the same name; the project Open dialog
// opens a project of that folder the same way.
TEST_F(PicturesInProgramTest, AFolderTypedAsAHostPathIsTheOneItsFilesComeFrom)
{
    const std::string host = dir.File("elsewhere");
    std::filesystem::create_directories(host);
    ASSERT_EQ(Dos(host), host) << "the folder must be outside every drive";
    WriteBmp(host + "/wide.bmp", 600, 200, 0x00A000, 0xFFC000);  // 3 by 1 inch, not the user's 2 by 1
    NewProject(PROJECT_POSTER);
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    const int before = Count(doc);
    bool listed = false, shown = false;
    RECT preview{};
    auto enter = [this](HWND) { driver.Key(VK_RETURN); };
    FromEditMenu('I', {[this](HWND h) { Type(h, CDC_EDT1, Dos(DataPath("PICTURES"))); }, enter,
                       [&](HWND h) { Type(h, CDC_EDT1, host); }, enter,
                       [&](HWND h) {
                           HWND list = ::GetDlgItem(h, CDC_LST1);
                           const LRESULT at = ::SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                            reinterpret_cast<LPARAM>("wide.bmp"));
                           listed = at != LB_ERR;
                           ASSERT_TRUE(listed);
                           ClickListRow(list, at);
                       },
                       [&](HWND h) {
                           HWND box = ::GetDlgItem(h, CPictureFileDialog::IDC_PREVIEW);
                           shown = ::IsWindowVisible(box);
                           ::GetWindowRect(box, &preview);
                           Type(h, CDC_EDT1, "wide.bmp");
                       },
                       enter});
    EXPECT_TRUE(listed);
    EXPECT_TRUE(shown);
    EXPECT_NEAR(double(preview.right - preview.left - 2) / (preview.bottom - preview.top - 2), 3.0, 0.15)
        << "the preview is of the typed folder's picture";
    ASSERT_EQ(Count(doc), before + 1);
    CPictureObject* picture = PictureOf(doc->GetCurrentObjectList()->Last());
    ASSERT_TRUE(picture);
    EXPECT_EQ(FileOf(picture), host + "/wide.bmp");
    EXPECT_EQ(picture->GetBounds().right - picture->GetBounds().left, 5400);
    EXPECT_EQ(picture->GetBounds().bottom - picture->GetBounds().top, 1800);

    // Saved with the picture and copied to the host folder, then saved again without it.
    SaveAs("SAME");
    std::filesystem::copy_file(Projects() + "SAME.orv", host + "/SAME.orv");
    SelectObject(doc, picture);
    Menu('E', 'D');
    ASSERT_EQ(Count(doc), before);
    Menu('F', 'S');
    Close();
    ASSERT_EQ(app->CountOpenDocuments(), 0);
    ScriptModalDialogs({[this](HWND h) { Type(h, CDC_EDT1, Dos(Projects())); }, enter,
                        [&](HWND h) { Type(h, CDC_EDT1, host); }, enter,
                        [this](HWND h) { Type(h, CDC_EDT1, "SAME.orv"); }, enter});
    Menu('F', 'O');
    Idle();
    SetModalDialogHook(nullptr);
    COrvDoc* opened = ActiveProject();
    ASSERT_TRUE(opened);
    EXPECT_EQ(Count(opened), before + 1) << "the host folder's project, which has the picture";
}

TEST(SanitizeFileName, ReplacesWhatAFileNameCannotHold)
{
    struct Case {
        const char* in;
        const char* out;
        bool changed;
    };
    for (const Case& c : {Case{"C:\\ART\\MY PIC.BMP", "C:\\ART\\MY_PIC.BMP", true},
                          Case{"[[P]]\\DOG.TIF", "[[P]]\\DOG.TIF", false}, Case{"a&b%c.gif", "a_b_c.gif", true}}) {
        CString text = c.in;
        EXPECT_EQ(SanitizeFileName(text) != FALSE, c.changed) << c.in;
        EXPECT_STREQ(static_cast<LPCSTR>(text), c.out);
    }
}

}  // namespace
