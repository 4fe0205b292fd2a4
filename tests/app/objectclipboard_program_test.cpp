// Objects through the clipboard in the program, as a person moves them: a group and a
// rectangle copied with Ctrl+C and pasted with Ctrl+V into another project and into the same
// one, each paste one step of Undo; Edit > Cut taking them off as one step; Edit > Paste
// Special choosing between the objects and a picture of them; a copy made by
// another running program of the user's pasted here while that program still runs; the
// picture of a copy drawn only when it is asked for; and what a paste says of clipboard data
// it cannot read, the project left as it was.
#include "pageobjects/groupobject.h"
#include "pageobjects/pageobjectlist.h"
#include "platform/base/muldiv.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/memory.h"
#include "platform/user/clipboard.h"
#include "platform/user/clipboardstore.h"
#include "platform/user/messagebox.h"
#include "tests/app/support/program_fixture.h"
#include "tests/storage/support/failing_device.h"
#include "tests/support/child_process.h"
#include "view/clipboard/clipboardblock.h"
#include "view/clipboard/objectclipboard.h"
#include "view/clipboard/pastespecial.h"
#include "view/editing/documentedits.h"
#include "view/selection/selection.h"
#include "view/tools/viewtools.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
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
    // Puts bytes on the clipboard under the program's private format, as any program may.
    static void PutPrivate(const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(::OpenClipboard(HWND()));
        ::EmptyClipboard();
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
        std::memcpy(::GlobalLock(block), bytes.data(), bytes.size());
        ::GlobalUnlock(block);
        ::SetClipboardData(clipblock::PrivateFormat(), block);
        ::CloseClipboard();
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

// Edit > Paste Special offers the objects as copied and a picture of them: the picture is one
// picture object of the copy's shape, the objects are the copied ones; each is one step of
// Undo, Cancel pastes nothing, and with nothing on the clipboard no dialog opens.
TEST_F(ObjectClipboardInProgramTest, PasteSpecialPastesTheObjectsOrAPictureOfThem)
{
    ASSERT_TRUE(Start());
    COrvDoc* doc = PosterWithGroup();
    ASSERT_TRUE(doc);
    const auto copied = StoredForms(doc);
    const RECT group = GetSelection(doc).front()->GetBounds(), single = GetSelection(doc).back()->GetBounds();
    Ctrl('C');
    NewProject(PROJECT_POSTER);
    COrvDoc* target = ActiveProject();
    ASSERT_TRUE(target && target != doc);
    // The dialog driven as a person does: the list read, a line chosen by the keys, Enter.
    const auto pasteSpecial = [&](std::vector<UINT> keys, std::vector<std::string>* offered, bool shot = false) {
        int dialogs = 0;
        ScriptModalDialogs({[&, keys](HWND h) {
            ++dialogs;
            HWND list = ::GetDlgItem(h, CPasteSpecialDialog::IDC_FORMS);
            for (LRESULT i = 0; offered && i < ::SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
                char text[128] = {};
                ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                offered->push_back(text);
            }
            for (UINT key : keys)
                driver.Key(key);
            if (shot) {
                Idle();
                const std::string picture = dir.Picture("clipboard_paste_special.png");
                ASSERT_TRUE(TestDriver::Screenshot(h, picture));
                orvtest::ExpectPngMatchesFixture(picture, std::string(ORV_SOURCE_DIR) +
                                                              "/tests/app/fixtures/clipboard_paste_special.png");
            }
        },
                            [&](HWND) { driver.Key(VK_RETURN); }});
        Menu('E', 'S');
        SetModalDialogHook(nullptr);
        return dialogs;
    };
    std::vector<std::string> offered;
    ASSERT_EQ(pasteSpecial({VK_DOWN}, &offered, true), 1);
    EXPECT_EQ(offered, (std::vector<std::string>{"Objects of this program", "Picture (bitmap)"}));
    ASSERT_EQ(Count(target), 1);
    CPageObject* picture = target->GetCurrentObjectList()->First();
    ASSERT_EQ(picture->GetType(), OBJECT_PICTURE);
    SIZE natural{};
    ASSERT_TRUE(picture->GetNaturalSize(&natural));
    const double copyAspect = double(single.right - group.left) / double(std::max(group.bottom, single.bottom) -
                                                                         std::min(group.top, single.top));
    EXPECT_NEAR(double(natural.cx) / natural.cy, copyAspect, 0.05) << "a picture of the whole copy";
    Ctrl('Z');
    EXPECT_EQ(Count(target), 0);

    ASSERT_EQ(pasteSpecial({}, nullptr), 1);
    EXPECT_EQ(StoredForms(target), copied) << "the first form is the objects as copied";
    Ctrl('Z');
    EXPECT_EQ(Count(target), 0);

    // Cancel: nothing.
    int dialogs = 0;
    ScriptModalDialogs({[&](HWND) {
        ++dialogs;
        driver.Key(VK_ESCAPE);
    }});
    Menu('E', 'S');
    SetModalDialogHook(nullptr);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(Count(target), 0);

    // An empty clipboard: the item is off, no dialog opens.
    ForgetClipboardFile();
    user::ResetClipboard();
    EXPECT_EQ(pasteSpecial({}, nullptr), 0);
    EXPECT_EQ(Count(target), 0);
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

TEST_F(ObjectClipboardInProgramTest, ACopyOfAnotherRunningProgramOfTheUserPastesHere)
{
    ASSERT_TRUE(Start());
    COrvDoc* doc = PosterWithGroup();
    ASSERT_TRUE(doc);
    const auto copied = StoredForms(doc);
    // The other program: it copies, says so, and keeps running (its file with it) until told
    // to end.
    CChildProcess other([this](CChildProcess& self) {
        Ctrl('C');
        self.Send(GetPrivateKind() == clipblock::kObjects ? 'y' : 'n');
        self.Expect('e', 60000);
        ForgetClipboardFile();
        return 0;
    });
    ASSERT_TRUE(other.Started());
    ASSERT_TRUE(other.Expect('y'));
    // This program holds no copy of its own; the other's comes through the user's file.
    ForgetClipboardFile();
    DeleteSelection(doc, FALSE, 3000);
    ASSERT_EQ(Count(doc), 0);
    Ctrl('V');
    EXPECT_EQ(StoredForms(doc), copied) << "the other program's objects, stored the same";
    other.Send('e');
    EXPECT_EQ(other.Wait(), 0);

    // The other program has ended and its file with it: nothing is pasted.
    EXPECT_EQ(GetPrivateKind(), 0);
    Ctrl('V');
    EXPECT_EQ(Count(doc), 2);
}

std::vector<uint8_t> Block(WORD kind, LONG record, const std::string& path)
{
    clipblock::Block b;
    b.kind = kind;
    b.record = record;
    b.path = path;
    BYTE bytes[clipblock::kSize];
    EXPECT_TRUE(clipblock::Encode(b, bytes));
    return std::vector<uint8_t>(bytes, bytes + sizeof bytes);
}

// A copy of a file, cut to its first bytes and one byte changed when asked.
void CopyFile(const std::string& from, const std::string& to, size_t keep, int patchAt, char value)
{
    std::ifstream in(DosPathToHost(from), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(std::min(bytes.size(), keep));
    if (patchAt >= 0 && size_t(patchAt) < bytes.size())
        bytes[size_t(patchAt)] = value;
    std::ofstream(DosPathToHost(to), std::ios::binary) << bytes;
    ::chmod(DosPathToHost(to).c_str(), 0600);
}

TEST_F(ObjectClipboardInProgramTest, DataItCannotReadIsSaidSoAndTheProjectStaysAsItWas)
{
    ASSERT_TRUE(Start());
    COrvDoc* doc = PosterWithGroup();
    ASSERT_TRUE(doc);
    Ctrl('C');
    clipblock::Block good;
    {
        ASSERT_TRUE(::OpenClipboard(HWND()));
        HGLOBAL data = ::GetClipboardData(clipblock::PrivateFormat());
        ASSERT_TRUE(data);
        ASSERT_TRUE(clipblock::Decode(::GlobalLock(data), ::GlobalSize(data), &good));
        ::GlobalUnlock(data);
        ::CloseClipboard();
    }
    const std::string folder = good.path.substr(0, good.path.find_last_of("\\/") + 1);
    // Copies of the clipboard's file as another program of the user's would have left them:
    // whole, cut short, of another version (the header's tag), under a name not the clipboard's.
    auto copyOf = [&](const char* name, size_t keep, int patchAt, char value) {
        CopyFile(good.path, folder + name, keep, patchAt, value);
        return folder + name;
    };
    const std::string whole = copyOf("~000Cwhole", size_t(-1), -1, 0);
    const std::string cut = copyOf("~000Ccut", 300, -1, 0);
    const std::string newer = copyOf("~000Cnew", size_t(-1), 31, 0x4F);
    const std::string wrongName = copyOf("~000Xname", size_t(-1), -1, 0);
    std::vector<uint8_t> unterminated = Block(2, good.record, whole);
    std::memset(unterminated.data() + 8, 'a', 260);
    std::vector<uint8_t> shortBlock = Block(2, good.record, whole);
    shortBlock.resize(100);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool message;  // the program's own data that it cannot read is said so
    };
    const std::vector<Case> cases = {
        {"a block cut short", shortBlock, false},
        {"a path without its end", unterminated, false},
        {"a clipboard file cut short", Block(2, good.record, cut), true},
        {"a clipboard file of another version", Block(2, good.record, newer), true},
        {"a record that is no page", Block(2, 2, whole), true},
        // Data that is not the program's leaves Paste off: nothing to say.
        {"a file not named as the clipboard's", Block(2, good.record, wrongName), false},
        {"a file outside the temporary folder", Block(2, good.record, "C:\\~000Cwhole"), false},
        {"a kind it does not know", Block(7, good.record, whole), false},
    };
    const auto before = StoredForms(doc);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutPrivate(c.bytes);
        ScriptedMessageBoxes boxes({IDOK});
        Ctrl('V');
        EXPECT_EQ(StoredForms(doc), before);
        ASSERT_EQ(boxes.Shown().size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_NE(boxes.Shown()[0].text.find("cannot read"), std::string::npos) << boxes.Shown()[0].text;
        }
    }
    // The same block naming the whole copy pastes: what was refused was the damage.
    PutPrivate(Block(2, good.record, whole));
    Ctrl('V');
    EXPECT_EQ(Count(doc), 4);
    for (const std::string& p : {whole, cut, newer, wrongName})
        ::unlink(DosPathToHost(p).c_str());
}

TEST_F(ObjectClipboardInProgramTest, AnotherProgramsPictureBecomesAPictureInTheMiddleOfThePanel)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_POSTER);
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    // 600 by 300 pixels, 24 bits, green, as another program puts it on the clipboard.
    const int w = 600, h = 300, stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> dib(40 + size_t(stride) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dib[at + i] = uint8_t(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, w);
    put32(8, h);
    dib[12] = 1, dib[14] = 24;
    put32(20, uint32_t(stride * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dib[40 + size_t(y) * stride + size_t(x) * 3 + 1] = 200;
    ASSERT_TRUE(::OpenClipboard(HWND()));
    ::EmptyClipboard();
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(dib.size()));
    std::memcpy(::GlobalLock(block), dib.data(), dib.size());
    ::GlobalUnlock(block);
    ::SetClipboardData(CF_DIB, block);
    ::CloseClipboard();
    const int before = Count(doc);
    Ctrl('V');
    ASSERT_EQ(Count(doc), before + 1);
    CPageObject* picture = doc->GetCurrentObjectList()->Last();
    EXPECT_EQ(picture->GetType(), OBJECT_PICTURE);
    EXPECT_EQ(GetSelection(doc).size(), 1u);
    SIZE natural{};
    ASSERT_TRUE(picture->GetNaturalSize(&natural));
    EXPECT_GT(natural.cx, natural.cy) << "its shape kept";
    RECT panel{};
    doc->GetPanelBounds(&panel, -1);
    const RECT r = picture->GetBounds();
    EXPECT_NEAR((r.left + r.right) / 2, (panel.left + panel.right) / 2, 1) << "in the middle";
    EXPECT_NEAR((r.top + r.bottom) / 2, (panel.top + panel.bottom) / 2, 1);
    ExpectLooks("clipboard_picture_pasted.png");
    Ctrl('Z');
    EXPECT_EQ(Count(doc), before);
    // A block that is no bitmap pastes nothing and says so.
    ASSERT_TRUE(::OpenClipboard(HWND()));
    ::EmptyClipboard();
    HGLOBAL junk = ::GlobalAlloc(GMEM_MOVEABLE, 8);
    std::memset(::GlobalLock(junk), 0x7F, 8);
    ::GlobalUnlock(junk);
    ::SetClipboardData(CF_DIB, junk);
    ::CloseClipboard();
    ScriptedMessageBoxes boxes({IDOK});
    Ctrl('V');
    EXPECT_EQ(Count(doc), before);
    EXPECT_EQ(boxes.Shown().size(), 1u);
}

}  // namespace
