/*
 * Checks copying, cutting and pasting of text by keys, from both ends: what lands on the
 * clipboard, and what the text records hold afterwards. A test types into the frame or fills the
 * clipboard as another program would, sends the shortcut, and reads back characters, paragraphs
 * and styles. The clipboard is shared by the tests, so the fixture resets it before and after each
 * one. Pasting between projects uses a second document with its own window and view, which the
 * fixture closes before the first.
 */
#include "tests/view/text/text_fixture.h"

#include "platform/kernel/memory.h"
#include "platform/user/clipboard.h"
#include "view/text/textclipboard.h"

#include <cstring>
#include <string>

namespace {

// The members for the second project stay empty until OpenOther runs, so TearDown tests them
// first. It ends that project before the base class stops the fonts and takes the text hooks away.
class TextClipboardTest : public TextViewTest {
protected:
    void SetUp() override
    {
        TextViewTest::SetUp();
        user::ResetClipboard();
    }
    void TearDown() override
    {
        if (otherFrame && ::IsWindow(otherFrame))
            ::DestroyWindow(otherFrame);
        driver.RunUntilIdle();
        if (other) {
            other->OnCloseDocument();
            other.reset();
        }
        user::ResetClipboard();
        TextViewTest::TearDown();
    }
    // What another program put on the clipboard.
    void PutOnClipboard(UINT format, const std::string& bytes)
    {
        ASSERT_TRUE(::OpenClipboard(frameWindow));
        ::EmptyClipboard();
        // One byte more than the text, for the closing zero that CF_TEXT needs and c_str()
        // supplies. The clipboard takes movable memory, and after SetClipboardData the block
        // belongs to the system, so it is not freed here.
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size() + 1));
        std::memcpy(::GlobalLock(block), bytes.c_str(), bytes.size() + 1);
        ::GlobalUnlock(block);
        ::SetClipboardData(format, block);
        ::CloseClipboard();
    }
    // Unlike PutOnClipboard this does not empty the clipboard first, so the formats already there
    // stay and a paste has a choice between them.
    void AddToClipboard(UINT format, const std::string& bytes)
    {
        ASSERT_TRUE(::OpenClipboard(frameWindow));
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size() + 1));
        std::memcpy(::GlobalLock(block), bytes.c_str(), bytes.size() + 1);
        ::GlobalUnlock(block);
        ::SetClipboardData(format, block);
        ::CloseClipboard();
    }
    std::string ClipboardText()
    {
        std::string out;
        if (!::OpenClipboard(frameWindow))
            return out;
        if (HGLOBAL data = ::GetClipboardData(CF_TEXT)) {
            const char* bytes = static_cast<const char*>(::GlobalLock(data));
            // The block may be larger than its text, so the length comes from the closing zero,
            // with the block's size as the bound if there is none. The handle still belongs to the
            // clipboard and is just unlocked.
            out.assign(bytes, ::strnlen(bytes, ::GlobalSize(data)));
            ::GlobalUnlock(data);
        }
        ::CloseClipboard();
        return out;
    }
    // Ctrl+Home puts the caret at the start. Shift is then held around the whole of Ctrl+End, so
    // that the move to the end extends the selection from there.
    void SelectAll()
    {
        Control(VK_HOME);
        Key(VK_SHIFT);
        Control(VK_END);
        KeyUp(VK_SHIFT);
    }
    // A second project with a frame in a view of its own.
    void OpenOther()
    {
        other = NewDocument(1);
        ASSERT_TRUE(other);
        TextFrameParams params;
        params.m_rect = RECT{1800, 1800, 1800 * 6, 1800 * 4};
        CDocumentObject* made = nullptr;
        ASSERT_EQ(other->GetDatabase()->CallObjectCreator(OBJECT_TEXT_FRAME, reinterpret_cast<LPARAM>(&params), &made), 0);
        otherObject = dynamic_cast<CTextFrameObject*>(made);
        other->GetCurrentObjectList()->AddTail(otherObject);
        otherObject->PlaceInRect(nullptr, 0);
        auto* window = new CFrameWnd;
        window->Create(nullptr, "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 640, 480));
        // Kept so that TearDown can destroy this window through its handle, as the base class does
        // with its own.
        otherFrame = window->GetSafeHwnd();
        CCreateContext context;
        context.m_pCurrentDoc = other.get();
        otherView = new COrvView;
        RECT client;
        ::GetClientRect(otherFrame, &client);
        ASSERT_TRUE(otherView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, window, 0xE900, &context));
        otherView->OnInitialUpdate();
        otherView->SetZoom(zoom::k100, TRUE);
        Settle();
        // Starts the editing by a direct call, since the mouse helpers send their messages to the
        // first view.
        ASSERT_TRUE(BeginViewTextEditing(otherView, otherObject, nullptr));
    }

    std::unique_ptr<COrvDoc> other;
    HWND otherFrame{};
    COrvView* otherView = nullptr;
    CTextFrameObject* otherObject = nullptr;
};

TEST_F(TextClipboardTest, CopyPutsPlainTextWithLineEndsAndStarsForWhatItCannotShow)
{
    OpenFrame();
    Type("Hello\nWor\tld");
    ::SendMessage(view->GetSafeHwnd(), WM_CHAR, 0x2022, 1);
    SelectAll();
    Control('C');
    // The paragraph end becomes \r\n. The tab and the bullet (0x2022, sent by itself because Type
    // sends single bytes) have no plain form here and become a star each.
    EXPECT_EQ(ClipboardText(), "Hello\r\nWor*ld*");
    EXPECT_EQ(Characters(), u"Hello\nWor\tld\u2022") << "copy leaves the text";
    // Nothing selected: nothing is copied.
    Key(VK_END);
    // Called directly, because Ctrl+C would not hand back the result. The End key has dropped the
    // selection, and -2 is the answer for a bare caret.
    EXPECT_EQ(CopyText(view), -2);
}

TEST_F(TextClipboardTest, PlainTextPastesAsParagraphsWithoutCarriageReturnsUpToItsLimit)
{
    OpenFrame();
    PutOnClipboard(CF_TEXT, "one\r\ntwo\r\nthree");
    Control('V');
    // The carriage returns are dropped and each of the two line feeds ends a paragraph, which
    // makes three.
    EXPECT_EQ(Characters(), u"one\ntwo\nthree");
    CTextRecord* text = LockText();
    EXPECT_EQ(text->GetParagraphCount(), 3);
    ReleaseRecord(text);
    // Pasting again over the whole text is one command Undo takes back.
    const std::vector<BYTE> before = TextBytes();
    SelectAll();
    // One word longer than the limit: cut to it, and laid out line by line.
    PutOnClipboard(CF_TEXT, std::string(40000, 'x'));
    Control('V');
    EXPECT_EQ(Characters().size(), size_t(textclip::kPlainLimit));
    // One Ctrl+Z has to take back both halves of the paste, the inserted text and the removal of
    // the selected text. The bytes are compared so that paragraphs and styles must return too, not
    // just characters.
    Control('Z');
    EXPECT_EQ(TextBytes(), before);
}

TEST_F(TextClipboardTest, StyledTextCopiedInOneProjectPastesWithItsStylesInAnother)
{
    OpenFrame();
    Type("Plain ");
    Control('B');
    Type("bold");
    Control('B');
    Type("\nline");
    SelectAll();
    // The cut has to carry the styles along, because the text it came from is empty by the time of
    // the paste.
    Control('X');
    EXPECT_EQ(Characters(), u"");
    OpenOther();
    ::SendMessage(otherView->GetSafeHwnd(), WM_KEYDOWN, VK_CONTROL, 1);
    ::SendMessage(otherView->GetSafeHwnd(), WM_KEYDOWN, 'V', 1);
    ::SendMessage(otherView->GetSafeHwnd(), WM_KEYUP, VK_CONTROL, 1);
    // The shortcut was sent message by message, because Control would have reached the first view.
    EXPECT_EQ(Characters(otherObject), u"Plain bold\nline");
    CTextRecord* text = otherObject->GetTextRecord();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetParagraphCount(), 2);
    CStyleIterator it(text);
    // Positions in "Plain bold\nline": 2 is in "Plain", 7 is the o of "bold", and 12 is in "line"
    // after the paragraph end at 10.
    it.MoveTo(2);
    EXPECT_FALSE(it.m_style.m_bold);
    it.MoveTo(7);
    EXPECT_TRUE(it.m_style.m_bold);
    it.MoveTo(12);
    EXPECT_FALSE(it.m_style.m_bold);
    ReleaseRecord(text);
    // Undo in the first project gives its text back.
    OpenFrame();
    // The paste was made in the other document, so the last command of this one is still the cut.
    Control('Z');
    EXPECT_EQ(Characters(), u"Plain bold\nline");
}

TEST_F(TextClipboardTest, RichTextGoesBeforePlainTextAndNothingToPasteChangesNothing)
{
    OpenFrame();
    // SetUp has emptied the clipboard. The paste reports that it found nothing and must not leave
    // an empty command for Undo.
    EXPECT_EQ(PasteText(view), ERRORCODE_NotFound);
    EXPECT_EQ(Commands()->GetCount(), 0);
    PutOnClipboard(CF_TEXT, "plain");
    // Added beside the plain text, so both formats are on offer and the result shows which one the
    // paste took.
    AddToClipboard(::RegisterClipboardFormat(textclip::kRichTextFormat), "{\\rtf1\\ansi rich {\\b bold}\\par}");
    Control('V');
    const std::u16string got = Characters();
    // Just the nine letters are compared, because the closing \par may leave a paragraph end after
    // them. Position 6 below is the o of "bold".
    EXPECT_EQ(got.substr(0, 9), u"rich bold");
    CTextRecord* text = LockText();
    CStyleIterator it(text);
    it.MoveTo(6);
    EXPECT_TRUE(it.m_style.m_bold);
    ReleaseRecord(text);
    // Damaged Rich Text keeps what was read and leaves the rest of the text alone.
    Control(VK_END);
    PutOnClipboard(::RegisterClipboardFormat(textclip::kRichTextFormat), "{\\rtf1 ok{\\b\\fonttbl{{{{");
    Control('V');
    // The damaged text was pasted at the end, so the first nine characters must be untouched. How
    // much of it is kept is left open.
    EXPECT_EQ(Characters().substr(0, 9), u"rich bold");
}

}  // namespace
