// A poster with one empty text frame in a document view of its own on the headless screen,
// driven by the messages a person's mouse and keys send; and what the tests read back: the
// text's characters and styles, its records as bytes, and the page drawn straight by the text
// engine to compare with the window.
#pragma once

#include "storage/documentdatabase.h"
#include "tests/text/support/real_fonts.h"
#include "tests/view/core/view_fixture.h"
#include "tests/view/text/text_bytes.h"
#include "text/editing/txp.h"
#include "text/flow/textframeobject.h"
#include "text/model/stylerecord.h"
#include "text/model/textrecord.h"
#include "view/selection/selection.h"
#include "view/text/textundo.h"
#include "view/text/viewtext.h"
#include "view/tools/viewtools.h"

#include <string>
#include <vector>

// SetUp builds the project, the frame's object, the window and the view in that order, because
// each step uses the one before. TearDown goes the other way: the window, with the view in it, is
// destroyed while its document still exists, and the fonts stop after the document is closed. The
// helpers work on view and frameObject; those with an object parameter fall back to frameObject
// when it is null.
class TextViewTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // The skip leaves SetUp here, and GoogleTest still calls TearDown. That is why TearDown
        // tests frameWindow and doc before it uses them.
        if (!RealFontSession::Installed())
            GTEST_SKIP() << RealFontSession::kLiberation << " is not installed (scripts/setup.sh installs it)";
        fonts.Start();
        RegisterViewTools();
        RegisterViewText();
        doc = NewDocument(1);
        ASSERT_TRUE(doc);
        frameObject = AddFrame(RECT{1800, 1800, 1800 * 6, 1800 * 4});
        ASSERT_TRUE(frameObject);
        frame->Create(nullptr, "view", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 640, 480));
        frameWindow = frame->GetSafeHwnd();
        // The context is how an MFC view learns its document while it is being created.
        CCreateContext context;
        context.m_pCurrentDoc = doc.get();
        view = new COrvView;
        RECT client;
        ::GetClientRect(frame->GetSafeHwnd(), &client);
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, frame, 0xE900, &context));
        // There is no document template here to send the first update, so it is called by hand,
        // before the zoom is set.
        view->OnInitialUpdate();
        view->SetZoom(zoom::k100, TRUE);
        Settle();
    }
    void TearDown() override
    {
        if (::IsWindow(frameWindow))
            ::DestroyWindow(frameWindow);
        // Runs the messages left by the destroyed window while the document is still there for
        // them.
        driver.RunUntilIdle();
        if (doc) {
            doc->OnCloseDocument();
            doc.reset();
        }
        fonts.Stop();
        // The other views' tests run without text editing.
        COrvView::SetTextHooks(COrvView::TextHooks{});
        RegisterViewTools();
        DocumentTest::TearDown();
    }

    // A nonzero result of the creator means failure and gives null. Otherwise the object gets the
    // current panel as its member number and joins the current list before it is placed.
    CTextFrameObject* AddFrame(RECT r)
    {
        TextFrameParams params;
        params.m_rect = r;
        CDocumentObject* made = nullptr;
        if (doc->GetDatabase()->CallObjectCreator(OBJECT_TEXT_FRAME, reinterpret_cast<LPARAM>(&params), &made) != 0)
            return nullptr;
        auto* object = dynamic_cast<CTextFrameObject*>(made);
        object->m_common.m_memberNumber = doc->m_currentPanel;
        doc->GetCurrentObjectList()->AddTail(object);
        object->PlaceInRect(nullptr, 0);
        return object;
    }

    // Messages and idle steps take turns, since one can give work to the other. The loop ends when
    // OnIdleStep reports nothing left, and 400 rounds bound it so that a document that stays busy
    // cannot hang the test. The last run handles what the final step posted.
    void Settle()
    {
        for (int i = 0; i < 400; ++i) {
            driver.RunUntilIdle();
            if (!doc->OnIdleStep())
                break;
        }
        driver.RunUntilIdle();
    }

    // ---- a person's input ----
    POINT Device(LONG x, LONG y) const
    {
        // Going through the view's own context keeps the point right under the view's current
        // mapping.
        const CRenderContext& rc = view->GetRenderContext();
        return POINT{rc.DocToDeviceX(x), rc.DocToDeviceY(y)};
    }
    void Mouse(UINT message, POINT p, WPARAM keys)
    {
        ::SendMessage(view->GetSafeHwnd(), message, keys, MAKELPARAM(p.x, p.y));
    }
    void Click(POINT p, WPARAM keys = 0)
    {
        // The press carries MK_LBUTTON and the release does not, since Windows reports the buttons
        // as they stand after the event.
        Mouse(WM_LBUTTONDOWN, p, keys | MK_LBUTTON);
        Mouse(WM_LBUTTONUP, p, keys);
    }
    // Windows sends the second press of a double click as WM_LBUTTONDBLCLK in place of another
    // WM_LBUTTONDOWN, so the sequence is down, up, double click, up.
    void DoubleClick(POINT p)
    {
        Click(p);
        Mouse(WM_LBUTTONDBLCLK, p, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, p, 0);
    }
    // The repeat lands in the low word of lParam, so Key(VK_DELETE, 3) is one message that stands
    // for three presses. No release follows: after a modifier the caller must send KeyUp, or it
    // stays held.
    void Key(UINT key, UINT repeat = 1) { ::SendMessage(view->GetSafeHwnd(), WM_KEYDOWN, key, repeat); }
    void KeyUp(UINT key) { ::SendMessage(view->GetSafeHwnd(), WM_KEYUP, key, 1); }
    void Shortcut(UINT modifier, UINT key)
    {
        Key(modifier);
        Key(key);
        KeyUp(key);
        KeyUp(modifier);
    }
    void Control(UINT key) { Shortcut(VK_CONTROL, key); }
    void Type(const std::string& text)
    {
        // The Enter key arrives as a carriage return, so '\n' is sent as '\r'. The unsigned type
        // keeps bytes above 127 from being sign extended.
        for (unsigned char c : text)
            ::SendMessage(view->GetSafeHwnd(), WM_CHAR, c == '\n' ? '\r' : c, 1);
    }
    // Into the frame with a double click near its top left corner.
    void OpenFrame(CTextFrameObject* object = nullptr)
    {
        const RECT b = (object ? object : frameObject)->GetBounds();
        DoubleClick(Device(b.left + 200, b.top + 200));
        ASSERT_TRUE(GetViewTxp(view));
    }

    // ---- what the text holds ----
    CTextRecord* LockText(CTextFrameObject* object = nullptr)
    {
        // The caller gives the record back with ReleaseRecord once it has read what it needs.
        // Characters and TextBytes allow for a null record.
        return (object ? object : frameObject)->GetTextRecord();
    }
    std::u16string Characters(CTextFrameObject* object = nullptr)
    {
        CTextRecord* text = LockText(object);
        std::u16string out;
        if (!text)
            return out;
        for (LONG i = 0; i < text->GetLength(); ++i)
            out += static_cast<char16_t>(text->GetCharAt(i));
        ReleaseRecord(text);
        return out;
    }
    // Bold, italic and underline of the character at the position, as "biu" letters.
    std::string StyleAt(LONG position)
    {
        CTextRecord* text = LockText();
        CStyleIterator it(text);
        it.MoveTo(position);
        std::string out;
        out += it.m_style.m_bold ? 'b' : '-';
        out += it.m_style.m_italic ? 'i' : '-';
        out += it.m_style.m_underline ? 'u' : '-';
        // The iterator reads from the record, so the release waits until the style has been read.
        ReleaseRecord(text);
        return out;
    }
    // The stored bytes of the text (text_bytes.h).
    std::vector<BYTE> TextBytes(CTextFrameObject* object = nullptr)
    {
        CTextRecord* text = LockText(object);
        std::vector<BYTE> out = TextRecordBytes(text);
        if (text)
            ReleaseRecord(text);
        return out;
    }
    CCommandList* Commands() { return GetTextCommandList(doc.get()); }

    // ---- pixels ----
    static std::vector<COLORREF> Pixels(HDC dc, const RECT& r) { return ReadPixels(dc, r); }
    RECT Client()
    {
        RECT client;
        ::GetClientRect(view->GetSafeHwnd(), &client);
        return client;
    }
    std::vector<COLORREF> Screen()
    {
        // Reads what is already painted and asks for no repaint, so a test calls Settle first when
        // changes may still be waiting.
        HDC dc = ::GetDC(view->GetSafeHwnd());
        std::vector<COLORREF> out = Pixels(dc, Client());
        ::ReleaseDC(view->GetSafeHwnd(), dc);
        return out;
    }
    // The page drawn by the text engine straight into a bitmap at the view's mapping.
    std::vector<COLORREF> Direct()
    {
        const RECT client = Client();
        HDC screen = ::GetDC(view->GetSafeHwnd());
        HDC memory = ::CreateCompatibleDC(screen);
        // Made to match the window's DC: a new memory DC holds a monochrome bitmap, and one made
        // to match that would lose the colours.
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
        // The old bitmap is kept to be selected back, as a bitmap should not be deleted while a DC
        // still holds it.
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        DrawPageAsTheViewMapsIt(doc.get(), view, memory, client);
        std::vector<COLORREF> out = Pixels(memory, client);
        ::SelectObject(memory, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(memory);
        ::ReleaseDC(view->GetSafeHwnd(), screen);
        return out;
    }

    RealFontSession fonts;
    TestDriver driver{800, 600};
    std::unique_ptr<COrvDoc> doc;
    // An MFC frame window deletes its own object when the window is destroyed, so TearDown ends it
    // through the handle and does not delete this pointer.
    CFrameWnd* frame = new CFrameWnd;
    COrvView* view = nullptr;
    // Null until the window is created. It can be asked about with IsWindow without touching the
    // frame's object.
    HWND frameWindow{};
    CTextFrameObject* frameObject = nullptr;
};
