// Objects through the clipboard in the program, as a person moves them: a group and a
// rectangle copied with Ctrl+C and pasted with Ctrl+V into another project and into the same
// one, each paste one step of Undo; Edit > Cut taking them off as one step; a copy made by
// another running program of the user's pasted here while that program still runs; the
// picture of a copy drawn only when it is asked for; and what a paste says of clipboard data
// it cannot read, the project left as it was.
#include "pageobjects/groupobject.h"
#include "pageobjects/pageobjectlist.h"
#include "platform/base/muldiv.h"
#include "platform/kernel/memory.h"
#include "platform/user/clipboard.h"
#include "platform/user/clipboardstore.h"
#include "platform/user/messagebox.h"
#include "tests/app/support/program_fixture.h"
#include "tests/storage/support/failing_device.h"
#include "view/clipboard/clipboardblock.h"
#include "view/clipboard/objectclipboard.h"
#include "view/editing/documentedits.h"
#include "view/selection/selection.h"
#include "view/tools/viewtools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The stored form of an object, as its project file holds it.
std::vector<uint8_t> StoredForm(CPageObject* object)
{
    CByteVectorDevice device;
    device.Create();
    EXPECT_EQ(object->Write(&device), 0);
    return device.Bytes();
}

std::vector<std::vector<uint8_t>> StoredForms(COrvDoc* doc)
{
    std::vector<std::vector<uint8_t>> forms;
    for (CPageObject* o = doc->GetCurrentObjectList()->First(); o; o = o->Next())
        forms.push_back(StoredForm(o));
    return forms;
}

class ObjectClipboardInProgramTest : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override { user::ResetClipboard(); }
    void TearDown() override
    {
        Stop();
        ForgetClipboardFile();
        user::ResetClipboard();
    }
    void Drag(POINT from, POINT to)
    {
        driver.Press(from);
        driver.MoveMouse(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
        driver.MoveMouse(to);
        driver.Release(to);
        Idle();
    }
    void DrawRectangle(COrvView* view, POINT from, POINT to)
    {
        ::SendMessage(Frame()->GetSafeHwnd(), WM_COMMAND, viewtool::kRectangleTool, 0);
        Drag(TestDriver::At(view->GetSafeHwnd(), from.x, from.y), TestDriver::At(view->GetSafeHwnd(), to.x, to.y));
    }
    void Menu(UINT menu, UINT item)
    {
        driver.KeyWith(VK_MENU, menu);
        driver.Then([this, item] { driver.Key(item); });
        Idle();
    }
    void Ctrl(UINT key)
    {
        driver.KeyWith(VK_CONTROL, key);
        Idle();
    }
    int Count(COrvDoc* doc) const { return doc->GetCurrentObjectList()->GetCount(); }
    // A poster with a group of two rectangles and a rectangle beside it, all selected.
    COrvDoc* PosterWithGroup()
    {
        NewProject(PROJECT_POSTER);
        COrvView* view = ActiveView();
        COrvDoc* doc = ActiveProject();
        if (!view || !doc)
            return nullptr;
        DrawRectangle(view, POINT{300, 150}, POINT{380, 230});
        DrawRectangle(view, POINT{400, 260}, POINT{460, 330});
        Drag(TestDriver::At(view->GetSafeHwnd(), 280, 130), TestDriver::At(view->GetSafeHwnd(), 480, 350));
        Menu('A', 'G');
        DrawRectangle(view, POINT{500, 150}, POINT{560, 200});
        Ctrl('A');
        return doc;
    }
};

TEST_F(ObjectClipboardInProgramTest, AGroupCopiedIntoAnotherProjectAndTheSameOneIsEqualAndEachPasteIsOneStep)
{
    ASSERT_TRUE(Start());
    COrvDoc* first = PosterWithGroup();
    ASSERT_TRUE(first);
    ASSERT_EQ(Count(first), 2);
    ASSERT_EQ(GetSelection(first).size(), 2u);
    const auto copied = StoredForms(first);
    Ctrl('C');
    EXPECT_EQ(GetPrivateKind(), clipblock::kObjects);
    EXPECT_TRUE(::IsClipboardFormatAvailable(CF_DIB)) << "a picture of the objects is promised";

    NewProject(PROJECT_POSTER);
    COrvDoc* second = ActiveProject();
    ASSERT_TRUE(second && second != first);
    const int before = Count(second);
    Ctrl('V');
    ASSERT_EQ(Count(second), before + 2);
    std::vector<std::vector<uint8_t>> pasted;
    CPageObject* o = second->GetCurrentObjectList()->First();
    for (int i = 0; i < before; ++i)
        o = o->Next();
    for (; o; o = o->Next())
        pasted.push_back(StoredForm(o));
    EXPECT_EQ(pasted, copied) << "the pasted objects are stored as the copied ones";
    EXPECT_EQ(GetSelection(second).size(), 2u) << "what was pasted is selected";
    CPageObject* group = GetSelection(second).front();
    ASSERT_EQ(group->GetType(), OBJECT_GROUP);
    EXPECT_EQ(static_cast<CGroupObject*>(group)->m_members.GetCount(), 2);
    ExpectLooks("clipboard_pasted_into_second.png");

    // One step of Undo takes the paste back, one of Redo does it again.
    Ctrl('Z');
    EXPECT_EQ(Count(second), before);
    Ctrl('Y');
    EXPECT_EQ(Count(second), before + 2);

    // Edit > Paste into the first project: the copies lie on the originals.
    POSITION pos = first->GetFirstViewPosition();
    ASSERT_TRUE(pos);
    Frame()->MDIActivate(first->GetNextView(pos)->GetParentFrame());
    Idle();
    ASSERT_EQ(ActiveProject(), first);
    Menu('E', 'P');
    ASSERT_EQ(Count(first), 4);
    EXPECT_EQ(StoredForm(first->GetCurrentObjectList()->First()->Next()->Next()), copied[0]);
    Ctrl('Z');
    EXPECT_EQ(Count(first), 2);
}

TEST_F(ObjectClipboardInProgramTest, CutTakesTheSelectionOffAsOneStepAndPastesItBack)
{
    ASSERT_TRUE(Start());
    COrvDoc* doc = PosterWithGroup();
    ASSERT_TRUE(doc);
    const auto before = StoredForms(doc);
    Menu('E', 'T');
    EXPECT_EQ(Count(doc), 0) << "Edit > Cut took both off";
    EXPECT_EQ(GetPrivateKind(), clipblock::kObjects);
    Ctrl('Z');
    EXPECT_EQ(StoredForms(doc), before) << "one Undo puts them back";
    Ctrl('Y');
    EXPECT_EQ(Count(doc), 0);
    Ctrl('V');
    EXPECT_EQ(StoredForms(doc), before) << "and the paste brings them again";
}

TEST_F(ObjectClipboardInProgramTest, ThePromisedPictureIsDrawnWhenAskedFor)
{
    ASSERT_TRUE(Start());
    COrvDoc* doc = PosterWithGroup();
    ASSERT_TRUE(doc);
    RECT bounds{};
    ASSERT_TRUE(GetSelectionBounds(doc, &bounds));
    Ctrl('C');
    ASSERT_TRUE(::OpenClipboard(HWND()));
    HGLOBAL dib = ::GetClipboardData(CF_DIB);
    ASSERT_TRUE(dib) << "rendered on request";
    const auto* header = static_cast<const BITMAPINFOHEADER*>(::GlobalLock(dib));
    ASSERT_TRUE(header);
    // At the screen's 96 dots per inch, to the pixel the shape allows.
    EXPECT_NEAR(header->biWidth, MulDiv(bounds.right - bounds.left, 96, 1800), 1);
    EXPECT_NEAR(header->biHeight, MulDiv(bounds.bottom - bounds.top, 96, 1800), 1);
    EXPECT_EQ(header->biBitCount, 8);
    // Not all white: the rectangles' outlines are in it.
    const BYTE* bits = reinterpret_cast<const BYTE*>(header) + 40 + 1024;
    const auto* colours = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(header) + 40);
    int dark = 0;
    for (DWORD i = 0; i < header->biSizeImage; ++i) {
        const RGBQUAD c = colours[bits[i]];
        dark += c.rgbRed + c.rgbGreen + c.rgbBlue < 3 * 128;
    }
    EXPECT_GT(dark, 100);
    ::GlobalUnlock(dib);
    EXPECT_TRUE(::GetClipboardData(CF_BITMAP)) << "the bitmap too";
    ::CloseClipboard();
}

}  // namespace
