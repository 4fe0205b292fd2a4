// The shaped-text sheet on the headless screen over a shaped text of a document with real fonts:
// its preview of the sample text, the shape page bending it, the colour page colouring it, the
// text page typing into the editor with the font bar; OK writing the object, Cancel leaving every
// record of it as it was, and the edit as one undoable step; each page as a person sees it.
#include "controls/shapedtext/warptextsheet.h"

#include "app/core/pathmanager.h"
#include "app/core/resourcestring.h"
#include "app/core/systemcolors.h"
#include "controls/controlclasses.h"
#include "controls/definitions/shapelists.h"
#include "controls/shapedtext/shapedtextids.h"
#include "platform/kernel/memory.h"
#include "platform/user/clipboard.h"
#include "platform/user/messagebox.h"
#include "pageobjects/shapeobject.h"
#include "pageobjects/warprecord.h"
#include "storage/color.h"
#include "storage/storagefile.h"
#include "tests/pageobjects/objectdoc.h"
#include "tests/platform/user/window_pixels.h"
#include "tests/storage/support/record_bytes.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"
#include "tests/text/support/frame_document.h"
#include "tests/text/support/real_fonts.h"
#include "tests/text/support/text_inspect.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/fontserver.h"
#include "text/model/framerecord.h"
#include "text/model/stylerecord.h"
#include "text/model/textrecord.h"
#include "view/commands/commandlist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Drives the shaped-text sheet through its modal loop with scripted steps and compares the object
// before, during and after. SetUp builds one text frame, "Hello" in the first envelope of the
// shape file, in a private document with real fonts. A test opens a sheet on it, acts on the pages
// from inside a step, and posts OK or Cancel; the sheet's preview and editor show changes at once,
// while the object may change only on OK. Program-wide state such as the colour list, the program
// folder and the fonts is replaced in SetUp and put back in TearDown, in an order that lets the
// object and document go first.
constexpr DWORD kRed = 0x0000FFFF, kBlue = 0x00FFFF00, kBlack = 0xFF000000, kGreen = 0x00FF00FF;



// The characters of a text record, line ends as '\n'.
std::string Shown(CTextRecord* text)
{
    // The text is read one character at a time and the caller keeps its hold on the record, so
    // each caller here releases it after this returns.
    std::string s;
    for (LONG i = 0; i < text->GetLength(); ++i)
        s += static_cast<char>(text->GetCharAt(i));
    return s;
}

class ShapedTextTest : public dlgtest::FrameworkDialogFixture {
protected:
    // The base fixture starts first and the font check follows before any global is changed. A
    // skip therefore leaves nothing to restore, though TearDown still runs.
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        if (!RealFontSession::Installed())
            GTEST_SKIP() << "Liberation Sans is not installed";
        fonts.Start();
        UseProgramResources();
        SetResourceLibrary(AfxGetResourceHandle());
        ASSERT_TRUE(RegisterControlClasses());
        // The shape file is copied into the test's own folder, which then serves as the program
        // folder. A test can delete the copy to see the sheet without it and leave the source file
        // alone.
        fs::copy_file(ORV_SOURCE_DIR "/resources/definitions/ORV.WRP", files.File("ORV.WRP"));
        savedProgram = GetPathManager().GetProgramDirectory();
        GetPathManager().SetProgramDirectory((files.Path() + "/").c_str());
        CStorageFile::SetTempDirectory(files.Path().c_str());
        // The old list is saved before it is replaced. The new order fixes the row numbers the
        // colour tests choose: after the none item at 0 come black 1, red 2, blue 3 and green 4.
        colors = GetSystemColorList();
        GetSystemColorList() = {{kBlack, "Black"}, {kRed, "Red"}, {kBlue, "Blue"}, {kGreen, "Green"}};
        // The object types are registered before the document is asked to create a text frame by
        // its type number.
        RegisterPageObjectTypes();
        RegisterTextFrameObjectTypes();
        doc = std::make_unique<RealFontDatabase>(&CreateRecordOf<CBlobRecord>);
        // A shaped text: "Hello" in an arch, filling its frame, black with a 6-point red outline,
        // in a frame filled blue.
        TextFrameParams params;
        params.m_rect = RECT{900, 900, 5400, 2700};
        params.m_flags = 0x01;
        CDocumentObject* made = nullptr;
        ASSERT_EQ(doc->db->CallObjectCreator(OBJECT_TEXT_FRAME, reinterpret_cast<LPARAM>(&params), &made), 0);
        // The new object passes to the fixture's pointer here. If the creator gave another type,
        // the cast yields null and the next assertion stops the setup.
        object.reset(dynamic_cast<CTextFrameObject*>(made));
        ASSERT_TRUE(object);
        CTextRecord* text = object->GetTextRecord();
        Insert(text, 0, "Hello");
        // TRUE is passed here, after the text was changed; the places that only read a record
        // release it without it.
        ReleaseRecord(text, TRUE);
        TextEffects effects;
        effects.m_fill = FillStyle{0, static_cast<LONG>(kBlack)};
        // The width is kept in points with 16 fraction bits, so 6 << 16 is 6 points. It is
        // deliberately above the preview's limit of 4, so a test can tell the object's own width
        // from the reduced one in the preview.
        effects.m_outline = OutlineStyle{-1, 0, 6 << 16, 0, static_cast<LONG>(kRed)};
        effects.m_shadow = ShadowStyle{0, 0, 0, 0, 0, static_cast<LONG>(kBlack)};
        ASSERT_EQ(ApplyTextEffects(object.get(), effects, kTextFill | kTextOutline | kTextShadow), 0);
        FrameEffects frame;
        frame.m_fill = FillStyle{0, static_cast<LONG>(kBlue)};
        frame.m_outline = OutlineStyle{0, 0, 0, 0, -2};
        frame.m_shadow = ShadowStyle{0, 0, 0, 0, 0, -2};
        ASSERT_TRUE(WriteFrameEffects(object.get(), frame));
        CWarpShapeList warps;
        ASSERT_TRUE(warps.ReadWarpShapes(files.File("ORV.WRP").c_str()));
        // Shape 0 of the file is the one the tests expect by the name "Arch Up".
        ASSERT_TRUE(SetObjectWarp(object.get(), warps.GetShape(0)));
        ASSERT_EQ(object->FlowRange(0, -1), 0);
    }
    // The object goes before the document that holds its records, and both go before the fonts
    // stop. ReleaseReferences comes before the delete, since the object still refers to those
    // records.
    void TearDown() override
    {
        if (object) {
            object->ReleaseReferences();
            object.reset();
        }
        doc.reset();
        // After a skip the fonts never started and nothing was saved. Restoring then would put an
        // empty colour list and an empty program folder in place of the real ones.
        if (fonts.started) {
            GetSystemColorList() = colors;
            CStorageFile::SetTempDirectory(nullptr);
            GetPathManager().SetProgramDirectory(savedProgram);
            SetResourceLibrary(HINSTANCE());
            UnregisterControlClasses();
            fonts.Stop();
        }
        FrameworkDialogFixture::TearDown();
    }
    // Every record of the object, byte for byte.
    std::vector<std::vector<uint8_t>> Records()
    {
        std::vector<std::vector<uint8_t>> all;
        CFrameRecord* frame = object->GetFrameRecord();
        // The two record numbers are copied out while the frame record is held, because it is
        // released before they are used.
        const LONG text = frame->m_textRecord, warp = frame->m_warp;
        ReleaseRecord(frame);
        all.push_back(RecordBytes(doc->db.get(), object->GetFrameNumber(), CFrameRecordBase::kType));
        all.push_back(RecordBytes(doc->db.get(), text, CTextRecordBase::kType));
        // An object without an envelope gets an empty entry, so the positions stay fixed: 0 frame,
        // 1 text, 2 envelope, 3 the object's stored form.
        all.push_back(warp > 0 ? RecordBytes(doc->db.get(), warp, CWarpRecord::kType) : std::vector<uint8_t>{});
        // Only entry 2 may be empty. It is recognised by its address, so the loop must go by
        // reference; with a copy in each turn the addresses would never match.
        for (const auto& bytes : all)
            EXPECT_FALSE(bytes.empty() && &bytes != &all[2]) << "a record of the object could not be read";
        all.push_back(StoredForm(object.get()));
        return all;
    }
    std::string ObjectText()
    {
        CTextRecord* text = object->GetTextRecord();
        std::string out = Shown(text);
        ReleaseRecord(text);
        return out;
    }
    std::string ObjectWarp()
    {
        // The shape returned belongs to the caller, and its name is copied into the result before
        // the pointer frees it.
        const std::unique_ptr<CWarpShape> warp = GetObjectWarp(object.get());
        return warp ? warp->m_name : "(none)";
    }
    // The preview's pixels as the screen shows them.
    static std::vector<COLORREF> PreviewPixels(HWND preview) { return WindowPixels(preview); }
    static int Count(const std::vector<COLORREF>& pixels, COLORREF colour)
    {
        return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
    }
    void Shot(HWND window, const std::string& name)
    {
        // The picture is written to the test's folder under the name of its fixture and then
        // compared with it. A failed assertion here ends only this helper, not the test.
        const std::string shot = files.Picture(name);
        ASSERT_TRUE(TestDriver::Screenshot(window, shot));
        orvtest::ExpectPngMatchesFixture(shot, ORV_SOURCE_DIR "/tests/controls/shapedtext/fixtures/" + name);
    }
    // Runs the sheet with one step in its modal loop, then OK or Cancel; answers the result.
    int Run(CWarpTextSheet& sheet, std::function<void(HWND)> step, UINT end)
    {
        // The ending command is posted, not sent, so it is handled by the modal loop after the
        // step has returned. An ASSERT that fails inside the step returns from the step alone; the
        // command is still posted and the loop ends instead of hanging the test.
        Script({[&, step](HWND dlg) {
            step(dlg);
            PostMessage(dlg, WM_COMMAND, end, 0);
        }});
        return static_cast<int>(sheet.DoModal());
    }
    // Selects an item of a list (or, with CBN_SELCHANGE, of a combo box) as a click on it does.
    void Choose(HWND page, int id, int index, UINT notification, bool combo = true)
    {
        // Setting the selection by message does not make a control notify its parent, so the
        // notification is sent to the page by hand. The id travels alone in wParam, with the
        // control and the notification code packed into lParam. Pass combo as false for a list
        // box, which needs its own selection message.
        HWND control = ::GetDlgItem(page, id);
        ::SendMessage(control, combo ? CB_SETCURSEL : LB_SETCURSEL, index, 0);
        ::SendMessage(page, WM_COMMAND, static_cast<WPARAM>(id), MAKELONG(control.value, notification));
        // Pending paints are finished here, so a caller can read the preview's pixels straight
        // away.
        driver.RunUntilIdle();
    }

    RealFontSession fonts;
    CTestDirectory files;
    CString savedProgram;
    CSystemColorList colors;
    std::unique_ptr<RealFontDatabase> doc;
    // Declared after the document, so it is also destroyed before it if TearDown has not already
    // reset both.
    FrameDocument::Object object;
};

TEST_F(ShapedTextTest, PreviewShowsTheSampleAndClicksOnItDoNothing)
{
    CWarpTextSheet sheet(object.get(), nullptr);
    std::vector<COLORREF> before, after;
    const auto result = Run(
        sheet,
        [&](HWND dlg) {
            HWND preview = sheet.GetPreviewWindow();
            ASSERT_TRUE(preview);
            EXPECT_EQ(::GetParent(preview), dlg) << "the preview stands on the sheet";
            ASSERT_NE(sheet.GetPreview(), nullptr);
            // Taken before the clicks. The counts below also prove that it is not blank, so the
            // final comparison cannot pass on two empty pictures.
            before = PreviewPixels(preview);
            // The sample: blue frame fill, the letters outlined in red at most 4 points wide
            // (an outline that thick is the letter grown by its width, over the fill).
            EXPECT_GT(Count(before, ColorToRgb(kBlue)), 500);
            EXPECT_GT(Count(before, ColorToRgb(kRed)), 1000);
            CTextRecord* text = sheet.GetPreview()->GetTextRecord();
            // The preview has a text of its own, not the object's "Hello".
            EXPECT_EQ(Shown(text), "ABC");
            ReleaseRecord(text);
            driver.Click(TestDriver::At(preview, 20, 20));
            driver.DoubleClick(TestDriver::At(preview, 20, 20));
            // The clicks and any repaint they cause must be over before the second picture is
            // taken, or a change would go unseen.
            driver.RunUntilIdle();
            after = PreviewPixels(preview);
            Shot(dlg, "sheet_text_page.png");
        },
        IDCANCEL);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(before, after);
}

TEST_F(ShapedTextTest, ShapePageBendsThePreviewAndOkTakesTheEnvelope)
{
    const auto original = Records();
    CWarpTextSheet sheet(object.get(), nullptr);
    // Results are carried out of the step in variables and checked after the loop, when the sheet
    // has closed.
    std::string selectedAtStart;
    bool previewChanged = false;
    const auto result = Run(
        sheet,
        [&](HWND dlg) {
            ASSERT_TRUE(sheet.SetActivePage(1));
            driver.RunUntilIdle();
            HWND page = sheet.GetShapePage().m_hWnd;
            CWarpShapeListBox& list = sheet.GetShapePage().m_list;
            if (CWarpShape* shape = list.GetSelectedWarpShape())
                selectedAtStart = shape->m_name;
            // Row 0 is an added "Rectangle" entry, so the list has one row more than the shapes
            // read from the file.
            EXPECT_EQ(list.GetCount(), sheet.GetShapePage().m_shapes.GetSize() + 1) << "Rectangle first";
            const std::vector<COLORREF> arch = PreviewPixels(sheet.GetPreviewWindow());
            // The row is found by name, so the test does not depend on the file's order. A row may
            // have no entry, hence the check before its name is read. The result stays -1 if the
            // name is missing, and 0 would be the "Rectangle" row, so only a row above 0 is
            // accepted.
            int wave = -1;
            for (int i = 0; i < list.GetCount(); ++i)
                if (auto* item = static_cast<CWarpShapeItem*>(COwnerDrawListBox::ItemOf(list.GetItemData(i))))
                    if (item->GetEntry() && item->GetEntry()->m_name == "Wave")
                        wave = i;
            ASSERT_GT(wave, 0);
            Choose(page, IDC_WARP_SHAPES, wave, LBN_SELCHANGE, false);
            previewChanged = PreviewPixels(sheet.GetPreviewWindow()) != arch;
            EXPECT_EQ(ObjectWarp(), "Arch Up") << "the object waits for OK";
            Shot(dlg, "sheet_shape_page.png");
        },
        IDOK);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(selectedAtStart, "Arch Up") << "the object's envelope is selected";
    EXPECT_TRUE(previewChanged) << "the preview repaints in the new envelope";
    EXPECT_EQ(ObjectWarp(), "Wave");
    EXPECT_EQ(ObjectText(), "Hello") << "the text stays";
    EXPECT_NE(Records(), original);
    // "Rectangle" takes the envelope away.
    CWarpTextSheet again(object.get(), nullptr);
    // This second sheet opens on the object as the first one left it, in "Wave", so the "(none)"
    // found afterwards can only come from choosing row 0.
    Run(
        again,
        [&](HWND) {
            again.SetActivePage(1);
            driver.RunUntilIdle();
            Choose(again.GetShapePage().m_hWnd, IDC_WARP_SHAPES, 0, LBN_SELCHANGE, false);
        },
        IDOK);
    EXPECT_EQ(ObjectWarp(), "(none)");
}

TEST_F(ShapedTextTest, ColourPageRecoloursThePreviewAndKeepsWidthsAsChosen)
{
    CWarpTextSheet sheet(object.get(), nullptr);
    int previewRed = 0, previewGreen = 0;
    // -2 is no width the test expects, so the check below fails if the step never reached the
    // picker.
    int16_t widthShown = -2;
    const auto result = Run(
        sheet,
        [&](HWND dlg) {
            ASSERT_TRUE(sheet.SetActivePage(2));
            driver.RunUntilIdle();
            CWarpColorPage& page = sheet.GetColorPage();
            widthShown = page.m_textWidth.GetSelectedWidth();
            // The text fill goes green (the fourth colour, after the none item), and so does
            // the outline, which covers the fill at this width.
            Choose(page.m_hWnd, IDC_TEXT_FILL, 4, CBN_SELCHANGE);
            Choose(page.m_hWnd, IDC_TEXT_OUTLINE_COLOR, 4, CBN_SELCHANGE);
            // Read after both choices. The outline was red and lies over the fill, so changing the
            // fill alone would have left red pixels in the preview.
            const std::vector<COLORREF> pixels = PreviewPixels(sheet.GetPreviewWindow());
            previewGreen = Count(pixels, ColorToRgb(kGreen));
            previewRed = Count(pixels, ColorToRgb(kRed));
            // The frame loses its fill.
            Choose(page.m_hWnd, IDC_FRAME_FILL, 0, CBN_SELCHANGE);
            Shot(dlg, "sheet_color_page.png");
        },
        IDOK);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(widthShown, 6) << "the picker shows the object's width";
    EXPECT_GT(previewGreen, 1000) << "the letters turn green at once";
    EXPECT_EQ(previewRed, 0) << "all of them, outlines and all";
    TextEffects text;
    ASSERT_TRUE(ReadTextEffects(object.get(), text));
    EXPECT_EQ(text.m_fill.m_color, static_cast<LONG>(kGreen));
    EXPECT_EQ(text.m_outline.m_color, static_cast<LONG>(kGreen));
    EXPECT_EQ(OutlinePoints(text.m_outline), 6) << "an untouched width comes back whole, not as the preview's 4";
    FrameEffects frame;
    ASSERT_TRUE(ReadFrameEffects(object.get(), frame));
    EXPECT_FALSE(IsFillOn(frame.m_fill));
}

TEST_F(ShapedTextTest, TextPageTypesIntoTheEditorAndOkStoresTheText)
{
    CWarpTextSheet sheet(object.get(), nullptr);
    bool undoEnabled = true, boldPressed = false, boldAtStart = true;
    std::string typed;
    CWarpTextPage& page = sheet.GetTextPage();
    // Script is used directly because the work needs two turns of the modal loop. The Ctrl+B
    // queued at the end of the first step is handled by the loop only after that step returns, so
    // its effect can be seen only in the second.
    Script({
        [&](HWND dlg) {
            CFrameEditWnd* editor = page.GetEditor();
            ASSERT_NE(editor, nullptr);
            ASSERT_TRUE(editor->IsReady());
            ::SetFocus(editor->m_hWnd);
            // Ctrl+End, then Enter and "Hi", which is then selected.
            KeyWith(dlg, VK_CONTROL, VK_END);
            Type(dlg, "\rHi");
            // Each Shift+Left takes one character, so two of them select exactly "Hi".
            KeyWith(dlg, VK_SHIFT, VK_LEFT);
            KeyWith(dlg, VK_SHIFT, VK_LEFT);
            // Ctrl+B goes to the modal loop, which gives the page its keys first.
            driver.KeyWith(VK_CONTROL, 'B');
        },
        [&](HWND dlg) {
            // End drops the selection first; otherwise the Enter keys would replace the bold word.
            Key(dlg, VK_END);
            Type(dlg, "\r\r");

            CTextRecord* text = page.GetEditor()->GetFrame()->GetTextRecord();
            typed = Shown(text);

            ReleaseRecord(text);
            // The bar refreshes its buttons on the idle message. The step runs without an idle
            // turn of its own, so the message is sent before every reading of a button's state.
            page.SendMessage(WM_KICKIDLE);
            CFontBar& bar = page.GetFontBar();
            undoEnabled = !(bar.GetButtonStyle(bar.CommandToIndex(ID_EDIT_UNDO)) & TBBS_DISABLED);
            EXPECT_EQ(ObjectText(), "Hello") << "the object waits for OK";
            // The caret back at the start of the text: the bold button is up; after the bold word: pressed.
            KeyWith(dlg, VK_CONTROL, VK_HOME);
            page.SendMessage(WM_KICKIDLE);
            boldAtStart = (bar.GetButtonStyle(bar.CommandToIndex(ID_TEXT_BOLD)) & TBBS_CHECKED) != 0;
            // Down goes from the first line to the second and End to just behind "Hi", where the
            // bold button must show the style of the word before the caret.
            Key(dlg, VK_DOWN);
            Key(dlg, VK_END);
            page.SendMessage(WM_KICKIDLE);
            boldPressed = (bar.GetButtonStyle(bar.CommandToIndex(ID_TEXT_BOLD)) & TBBS_CHECKED) != 0;
            Shot(dlg, "sheet_text_typed.png");
            PostMessage(dlg, WM_COMMAND, IDOK, 0);
        },
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(typed, "Hello\nHi\n\n");
    EXPECT_TRUE(undoEnabled) << "the typing is a step the page's Undo takes back";
    EXPECT_FALSE(boldAtStart);
    EXPECT_TRUE(boldPressed);
    EXPECT_EQ(ObjectText(), "Hello\nHi") << "the empty lines at the end are not kept";
    // "Hi" is bold in the object, "Hello" is not.
    CTextRecord* text = object->GetTextRecord();
    CStyleIterator iterator(text);
    // In "Hello\nHi" the line end is character 5, so 1 is the "e" of the first word and 7 the "i"
    // of the second.
    iterator.MoveTo(1);
    EXPECT_EQ(iterator.m_style.m_bold, 0);
    iterator.MoveTo(7);
    EXPECT_EQ(iterator.m_style.m_bold, 1);
    ReleaseRecord(text);
}

// The face name typed into the font bar and taken with Enter: a face of the font list goes to the
// selected text; a name that is not installed is ignored.
TEST_F(ShapedTextTest, TypedFaceNamesAreTakenOnlyWhenInstalled)
{
    // Checked before a sheet is opened, since without this face the last part of the test would
    // have nothing to switch to.
    const int serif = g_fontList.FindFontByName("Liberation Serif", FALSE);
    if (serif < 0)
        GTEST_SKIP() << "Liberation Serif is not installed";
    CWarpTextSheet sheet(object.get(), nullptr);
    CWarpTextPage& page = sheet.GetTextPage();
    auto faceOfText = [&](LONG at) {
        CTextRecord* text = page.GetEditor()->GetFrame()->GetTextRecord();
        CStyleIterator iterator(text);
        iterator.MoveTo(at);
        // The face number is copied before the record is released. It has meaning only within the
        // document it came from, so it is turned into an index of the shared font list and the
        // faces are compared by name.
        const LONG face = iterator.m_style.GetFace();
        ReleaseRecord(text);
        // The editor's text is in a document of its own.
        const int index = page.GetEditor()->GetDatabase()->GetFontServer()->GetFontIndex(face);
        return index >= 0 ? g_fontList.GetAt(index)->m_name : std::string("(none)");
    };
    std::string before, afterUnknown, afterSerif;
    auto typeFace = [&](HWND dlg, const std::string& name) {
        // A click into the box's field, the old name selected (Home, Shift+End) and typed over, Enter: the focus
        // goes back to the text and the box loses it.
        CEntryComboBox& box = page.GetFontBar().m_faceBox;
        // The typing goes to the combo box's inner edit field, which is its child window.
        HWND field = ::GetWindow(box.m_hWnd, GW_CHILD);
        ASSERT_TRUE(field);
        driver.Advance(1000);  // a click of its own, not the second of a double-click
        Click(field, 4, 4);
        Key(dlg, VK_HOME);
        driver.KeyDown(VK_SHIFT);
        Key(dlg, VK_END);
        driver.KeyUp(VK_SHIFT);
        Type(dlg, name);
        Key(dlg, VK_RETURN);
        driver.RunUntilIdle();
        // Enter must hand the focus back to the editor, or the keys that follow would land in the
        // combo box.
        EXPECT_EQ(::GetFocus(), page.GetEditor()->m_hWnd);
    };
    Run(
        sheet,
        [&](HWND dlg) {
            ::SetFocus(page.GetEditor()->m_hWnd);
            // Ctrl+Home and then Shift+Ctrl+End select the whole text. The selection has to
            // outlast both visits to the font box, since it is not made again before the second
            // name is typed.
            KeyWith(dlg, VK_CONTROL, VK_HOME);
            driver.KeyDown(VK_SHIFT);
            KeyWith(dlg, VK_CONTROL, VK_END);
            driver.KeyUp(VK_SHIFT);
            driver.RunUntilIdle();
            before = faceOfText(2);
            // The unknown name goes first, while the text still has its original face, so ignoring
            // it can be told from applying it.
            typeFace(dlg, "No Such Face");
            afterUnknown = faceOfText(2);
            typeFace(dlg, "Liberation Serif");
            afterSerif = faceOfText(2);
        },
        IDOK);
    EXPECT_EQ(before, "Liberation Sans");
    EXPECT_EQ(afterUnknown, before) << "a face that is not installed is ignored";
    EXPECT_EQ(afterSerif, "Liberation Serif");
    CTextRecord* text = object->GetTextRecord();
    CStyleIterator iterator(text);
    iterator.MoveTo(2);
    // The object's face number is looked up through the font server of its own document, not the
    // editor's.
    const int index = doc->db->GetFontServer()->GetFontIndex(iterator.m_style.GetFace());
    ReleaseRecord(text);
    ASSERT_GE(index, 0);
    EXPECT_EQ(g_fontList.GetAt(index)->m_name, "Liberation Serif") << "OK gives the object the face";
}

// Ctrl+C, Ctrl+X and Ctrl+V move plain text between the editor and the clipboard, line ends as
// CR LF; the bar's buttons are enabled only when they have something to do.
TEST_F(ShapedTextTest, TheTextPageCutsCopiesAndPastesPlainText)
{
    CWarpTextSheet sheet(object.get(), nullptr);
    CWarpTextPage& page = sheet.GetTextPage();
    auto enabled = [&](UINT id) {
        // The idle message makes the page bring the bar up to date before the button is read.
        page.SendMessage(WM_KICKIDLE);
        CFontBar& bar = page.GetFontBar();
        return !(bar.GetButtonStyle(bar.CommandToIndex(id)) & TBBS_DISABLED);
    };
    auto clipboard = [&] {
        std::string text;
        if (::OpenClipboard(HWND())) {
            // The block still belongs to the clipboard, so it is locked, copied into the string
            // and unlocked, but never freed. A clipboard that cannot be opened or holds no text
            // gives an empty string.
            if (HGLOBAL block = ::GetClipboardData(CF_TEXT)) {
                text = static_cast<const char*>(::GlobalLock(block));
                ::GlobalUnlock(block);
            }
            ::CloseClipboard();
        }
        return text;
    };
    auto editorText = [&] {
        CTextRecord* text = page.GetEditor()->GetFrame()->GetTextRecord();
        std::string shown = Shown(text);
        ReleaseRecord(text);
        return shown;
    };
    // Each flag starts at the opposite of what is expected, so a step that stopped early shows up
    // as a failure.
    bool copyWithoutSelection = true, pasteWithEmptyClipboard = true, copyWithSelection = false,
         pasteWithText = false;
    std::string copied, afterPaste, afterCut, cut, afterLines;
    Run(
        sheet,
        [&](HWND dlg) {
            ::OpenClipboard(HWND());
            ::EmptyClipboard();
            ::CloseClipboard();
            ::SetFocus(page.GetEditor()->m_hWnd);
            KeyWith(dlg, VK_CONTROL, VK_END);
            // Joined with "or", so one wrongly enabled button is enough to fail; the check with a
            // selection uses "and", so both must be enabled.
            copyWithoutSelection = enabled(ID_EDIT_COPY) || enabled(ID_EDIT_CUT);
            // The clipboard was emptied above because it may hold text from elsewhere, which would
            // enable Paste.
            pasteWithEmptyClipboard = enabled(ID_EDIT_PASTE);
            // "llo" selected and copied, then pasted at the end.
            driver.KeyDown(VK_SHIFT);
            Key(dlg, VK_LEFT);
            Key(dlg, VK_LEFT);
            Key(dlg, VK_LEFT);
            driver.KeyUp(VK_SHIFT);
            copyWithSelection = enabled(ID_EDIT_COPY) && enabled(ID_EDIT_CUT);
            KeyWith(dlg, VK_CONTROL, 'C');
            copied = clipboard();
            pasteWithText = enabled(ID_EDIT_PASTE);
            // Moving to the end drops the selection, so the paste adds to the text: "Hello" and
            // "llo" make "Hellollo". With "llo" still selected it would only be replaced by
            // itself.
            KeyWith(dlg, VK_CONTROL, VK_END);
            KeyWith(dlg, VK_CONTROL, 'V');
            afterPaste = editorText();
            // The first two letters cut.
            KeyWith(dlg, VK_CONTROL, VK_HOME);
            driver.KeyDown(VK_SHIFT);
            Key(dlg, VK_RIGHT);
            Key(dlg, VK_RIGHT);
            driver.KeyUp(VK_SHIFT);
            KeyWith(dlg, VK_CONTROL, 'X');
            afterCut = editorText();
            cut = clipboard();
            // Text of another program, in lines: each line end ends a paragraph.
            ::OpenClipboard(HWND());
            ::EmptyClipboard();
            // The sample mixes CR LF with a bare LF; each must give one line end, not two or none.
            const char lines[] = "One\r\nTwo\nThree";
            // The clipboard needs a movable block, and sizeof counts the closing zero that CF_TEXT
            // relies on to mark the end. Once SetClipboardData takes the block it belongs to the
            // system, so it is not freed here.
            HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, sizeof lines);
            std::memcpy(::GlobalLock(block), lines, sizeof lines);
            ::GlobalUnlock(block);
            ::SetClipboardData(CF_TEXT, block);
            ::CloseClipboard();
            KeyWith(dlg, VK_CONTROL, VK_END);
            KeyWith(dlg, VK_CONTROL, 'V');
            afterLines = editorText();
        },
        IDOK);
    EXPECT_FALSE(copyWithoutSelection) << "nothing selected, nothing to copy or cut";
    EXPECT_FALSE(pasteWithEmptyClipboard);
    EXPECT_TRUE(copyWithSelection);
    EXPECT_TRUE(pasteWithText);
    EXPECT_EQ(copied, "llo");
    EXPECT_EQ(afterPaste, "Hellollo");
    EXPECT_EQ(afterCut, "llollo");
    EXPECT_EQ(cut, "He");
    // The first pasted line joins the paragraph the caret was in, so "llollo" and "One" run
    // together.
    EXPECT_EQ(afterLines, "llolloOne\nTwo\nThree");
    EXPECT_EQ(ObjectText(), "llolloOne\nTwo\nThree") << "OK stores what was pasted";
}

TEST_F(ShapedTextTest, CancelLeavesEveryRecordAsItWas)
{
    const auto original = Records();
    CWarpTextSheet sheet(object.get(), nullptr);
    Run(
        sheet,
        [&](HWND dlg) {
            // The step changes something on all three pages, so Cancel has text, envelope and
            // colours to throw away.
            Type(dlg, "changed");
            sheet.SetActivePage(1);
            driver.RunUntilIdle();
            Choose(sheet.GetShapePage().m_hWnd, IDC_WARP_SHAPES, 3, LBN_SELCHANGE, false);
            sheet.SetActivePage(2);
            driver.RunUntilIdle();
            Choose(sheet.GetColorPage().m_hWnd, IDC_TEXT_FILL, 2, CBN_SELCHANGE);
            Choose(sheet.GetColorPage().m_hWnd, IDC_FRAME_OUTLINE_WIDTH, 5, CBN_SELCHANGE);
        },
        IDCANCEL);
    const auto cancelled = Records();
    // Stops the test before the loop below could index past a shorter list.
    ASSERT_EQ(cancelled.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i)
        EXPECT_EQ(cancelled[i], original[i]) << "record " << i << " (frame, text, envelope, object)";
    // OK without touching anything changes nothing either (once the sheet and its preview are gone).
    {
        // The inner block destroys the sheet before the records are read again.
        CWarpTextSheet untouched(object.get(), nullptr);
        EXPECT_EQ(Run(untouched, [](HWND) {}, IDOK), IDOK);
    }
    EXPECT_EQ(ObjectText(), "Hello");
    EXPECT_EQ(ObjectWarp(), "Arch Up");
    TextEffects text;
    ASSERT_TRUE(ReadTextEffects(object.get(), text));
    EXPECT_EQ(OutlinePoints(text.m_outline), 6);
    // Only the envelope and the stored form are compared byte for byte here. The frame and text
    // records are checked through what they mean: the text, the envelope's name and the outline
    // width.
    const auto after = Records();
    EXPECT_EQ(after[3], original[3]) << "the object's own stored form";
    EXPECT_EQ(after[2], original[2]) << "its envelope";
}

TEST_F(ShapedTextTest, TheEditIsOneUndoableStep)
{
    const auto original = Records();
    CCommandList commands;
    Script({[&](HWND dlg) {
        Type(dlg, "x");
        HWND sheet = dlg;
        // EditShapedText makes the sheet itself, so the step has no variable for it and finds the
        // object from the window handle.
        CWarpTextSheet* warpSheet = static_cast<CWarpTextSheet*>(CWnd::FromHandlePermanent(sheet));
        warpSheet->SetActivePage(1);
        driver.RunUntilIdle();
        Choose(warpSheet->GetShapePage().m_hWnd, IDC_WARP_SHAPES, 5, LBN_SELCHANGE, false);
        PostMessage(dlg, WM_COMMAND, IDOK, 0);
    }});
    EXPECT_EQ(EditShapedText(object.get(), nullptr, &commands), IDOK);
    ASSERT_EQ(commands.GetCount(), 1);
    CString name;
    commands.GetUndoName(name);
    EXPECT_EQ(name, "Shaped Text");
    // Kept from the first edit, so Redo can be compared with exactly what OK produced.
    const std::string editedText = ObjectText(), editedWarp = ObjectWarp();
    EXPECT_EQ(editedText, "xHello");
    EXPECT_NE(editedWarp, "Arch Up");
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(ObjectText(), "Hello");
    EXPECT_EQ(ObjectWarp(), "Arch Up");
    // Undo is held here to the size of the stored form, not to its bytes.
    EXPECT_EQ(Records()[3].size(), original[3].size());
    ASSERT_TRUE(commands.Redo());
    EXPECT_EQ(ObjectText(), editedText);
    EXPECT_EQ(ObjectWarp(), editedWarp);
    // Cancel records nothing.
    Script({[&](HWND dlg) { PostMessage(dlg, WM_COMMAND, IDCANCEL, 0); }});
    EXPECT_EQ(EditShapedText(object.get(), nullptr, &commands), IDCANCEL);
    // The count was 1 after Redo and must still be 1, so the cancelled sheet added no step.
    EXPECT_EQ(commands.GetCount(), 1);
}

TEST_F(ShapedTextTest, WithoutTheWarpFileTheShapeListIsEmptyAndOkStillApplies)
{
    // Removed before the sheet is made, so the sheet never sees the file.
    fs::remove(files.File("ORV.WRP"));
    CWarpTextSheet sheet(object.get(), nullptr);
    // Starts at -1, so the 0 expected below must really have been read from the list; even the
    // "Rectangle" row is absent.
    int listed = -1;
    Run(
        sheet,
        [&](HWND) {
            sheet.SetActivePage(1);
            driver.RunUntilIdle();
            listed = sheet.GetShapePage().m_list.GetCount();
            sheet.SetActivePage(2);
            driver.RunUntilIdle();
            // Row 3 is blue. The colour must be stored on OK although the shape page has nothing
            // selected, and that missing selection must not be taken as "no envelope".
            Choose(sheet.GetColorPage().m_hWnd, IDC_TEXT_FILL, 3, CBN_SELCHANGE);
        },
        IDOK);
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(ObjectWarp(), "Arch Up") << "the envelope stays";
    TextEffects text;
    ASSERT_TRUE(ReadTextEffects(object.get(), text));
    EXPECT_EQ(text.m_fill.m_color, static_cast<LONG>(kBlue));
}

}  // namespace
