// The palettes and the picture and crop commands in the program, driven by the bars' buttons,
// the menus and the mouse: the Text bar's shape button warping a text frame, the Modify bar's
// line and colour buttons changing the letters of text being edited, a click beside an open
// palette that only closes it, the Modify bar's crop button, Edit > Picture Options... of a
// picture, and a banner that grows with an object placed past its end.
#include "app/mainframe.h"
#include "app/dialogs/pictureoptionsdialog.h"
#include "app/picturecommands.h"
#include "controls/gallery/galleries.h"
#include "controls/sheets/positionsheet.h"
#include "controls/shapedtext/texteffects.h"
#include "controls/shapedtext/warptextsheet.h"
#include "controls/shapedtext/shapedtextids.h"
#include "graphics/pictures/pictureobject.h"
#include "pageobjects/graphicimportinfo.h"
#include "pageobjects/pageobjectlist.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "tests/app/dialogs/picture_document.h"
#include "tests/app/support/program_fixture.h"
#include "tests/platform/user/find_window.h"
#include "tests/platform/user/window_pixels.h"
#include "tests/storage/support/failing_device.h"
#include "tests/support/png_fixture.h"
#include "tests/view/text/frame_bytes.h"
#include "tests/view/text/text_bytes.h"
#include "text/editing/txp.h"
#include "text/flow/textframeobject.h"
#include "text/model/framerecord.h"
#include "text/model/stylerecord.h"
#include "text/model/textrecord.h"
#include "view/editing/documentedits.h"
#include "view/editing/drawtools.h"
#include "view/palettes/palettes.h"
#include "view/selection/selection.h"
#include "view/text/viewtext.h"
#include "view/tools/viewtools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

class PalettesInProgramTest : public ::testing::Test, public ProgramFixture {
protected:
    void TearDown() override { SetModalDialogHook(nullptr); }
    // A cell of a gallery popup, clicked.
    void ClickCell(CGalleryPopup& popup, int cell)
    {
        const RECT r = popup.CellRect(cell);
        driver.Click(TestDriver::At(popup.GetSafeHwnd(), (r.left + r.right) / 2, (r.top + r.bottom) / 2));
        Idle();
    }
    // A text frame made with the Add bar's text button, taking the typing.
    CTextFrameObject* TypeInNewFrame(COrvView* view, const std::string& text)
    {
        ClickBarButton(Frame()->GetAddBar(), viewtool::kTextTool);
        DragIn(view, POINT{260, 120}, POINT{480, 230});
        CTextFrameObject* frame = GetEditedFrame(view);
        if (frame)
            TypeText(view, text);
        return frame;
    }
    // A card with the warp shapes installed and a text frame "Shaped" on it, selected and not
    // being edited.
    bool StartWithSelectedFrame()
    {
        std::filesystem::copy_file(std::string(ORV_SOURCE_DIR) + "/resources/definitions/ORV.WRP",
                                   dir.File("install/ORV.WRP"));
        if (!Start())
            return false;
        NewProject(PROJECT_CARD);
        COrvView* view = ActiveView();
        COrvDoc* doc = ActiveProject();
        CTextFrameObject* frame = view && doc ? TypeInNewFrame(view, "Shaped") : nullptr;
        if (!frame)
            return false;
        driver.Key(VK_ESCAPE);
        Idle();
        if (GetViewTxp(view))
            return false;
        DeselectAll(doc);
        SelectObject(doc, frame);
        return true;
    }
    CPageObject* DrawRectangle(COrvView* view, POINT from, POINT to)
    {
        ClickBarButton(Frame()->GetAddBar(), viewtool::kRectangleTool);
        DragIn(view, from, to);
        return ActiveProject()->GetCurrentObjectList()->Last();
    }
    // The outline of the letter at the position, and its colour (kind 0x7FFF without text).
    static OutlineStyle OutlineAt(CTextFrameObject* frame, LONG position, LONG* colour)
    {
        OutlineStyle outline;
        outline.m_kind = 0x7FFF;  // no text: no outline anyone would pick
        CTextRecord* text = frame->GetTextRecord();
        if (!text)
            return outline;
        CStyleIterator it(text);
        it.MoveTo(position);
        outline = it.m_style.m_outline;
        *colour = it.m_style.m_fill.m_color;
        ReleaseRecord(text);
        return outline;
    }
    static LONG WarpOf(CTextFrameObject* frame)
    {
        CFrameRecord* record = frame->GetFrameRecord();
        const LONG warp = record ? record->m_warp : -1;
        if (record)
            ReleaseRecord(record);
        return warp;
    }
    std::vector<uint8_t> Records()
    {
        CByteVectorDevice out;
        EXPECT_EQ(WriteObjectList(&out, ActiveProject()->GetCurrentObjectList()), 0);
        return out.Bytes();
    }
    // A selected text frame "Shaped" warped by the Text bar's shape button (its first shape).
    CTextFrameObject* StartWithShapedFrame()
    {
        if (!StartWithSelectedFrame())
            return nullptr;
        auto* frame = static_cast<CTextFrameObject*>(GetFirstSelected(ActiveProject()));
        ClickBarButton(Frame()->GetTextBar(), palettecmd::kWarpShapes);
        ClickCell(GetWarpShapePicker(), 1);
        return WarpOf(frame) > 0 ? frame : nullptr;
    }
    // Every record a shaped text is made of, byte for byte (without the numbers of the records
    // that hold its parts, which a copy taken back gives anew): the page's objects, the frame with
    // its lines and words, the text with its characters, styles and paragraphs, and the envelope.
    std::vector<std::vector<uint8_t>> ShapedRecords(CTextFrameObject* frame)
    {
        std::vector<std::vector<uint8_t>> all{Records(), FrameRecordBytes(frame, FALSE)};
        CTextRecord* text = frame->GetTextRecord();
        all.push_back(TextRecordBytes(text));
        if (text)
            ReleaseRecord(text);
        // The envelope and its name; the count of its users (the step's copies among them) aside.
        std::vector<uint8_t> warp = RecordBytes(ActiveProject()->GetDatabase(), WarpOf(frame));
        if (warp.size() >= 4)
            warp[2] = warp[3] = 0;
        all.push_back(warp);
        return all;
    }
    // Whether the project's list of texts names the frame's text.
    bool TextListed(CTextFrameObject* frame)
    {
        CFrameRecord* record = frame->GetFrameRecord();
        const LONG text = record ? record->m_textRecord : 0;
        if (record)
            ReleaseRecord(record);
        return text > 0 && ActiveProject()->GetDirectory()->FindTextRecordEntry(text) >= 0;
    }
    // A click on a page's tab of a sheet.
    void ClickTab(CPropertySheet& sheet, int page)
    {
        const RECT r = sheet.GetTabRect(page);
        driver.Click(TestDriver::At(sheet.GetSafeHwnd(), (r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    // The sheet against its expected picture.
    void ExpectSheetLooks(HWND sheet, const std::string& name)
    {
        ::RedrawWindow(sheet, nullptr, HRGN(), RDW_UPDATENOW | RDW_ALLCHILDREN);
        const std::string shot = dir.Picture(name);
        ASSERT_TRUE(TestDriver::Screenshot(sheet, shot));
        orvtest::ExpectPngMatchesFixture(shot, ORV_SOURCE_DIR "/tests/app/fixtures/" + name);
    }
    // Picks the menu item by its underlined keys, with the steps run on the dialog it opens.
    void Pick(std::vector<UINT> keys, std::vector<std::function<void(HWND)>> steps)
    {
        ScriptModalDialogs(std::move(steps));
        driver.KeyWith(VK_MENU, keys[0]);
        for (size_t i = 1; i < keys.size(); ++i)
            driver.Then([this, key = keys[i]] { driver.Key(key); });
        Idle();
    }
};

TEST_F(PalettesInProgramTest, TheTextBarsShapeButtonWarpsTheSelectedTextFrame)
{
    ASSERT_TRUE(StartWithSelectedFrame());
    COrvView* view = ActiveView();
    COrvDoc* doc = ActiveProject();
    auto* frame = static_cast<CTextFrameObject*>(GetFirstSelected(doc));
    ASSERT_EQ(WarpOf(frame), 0);
    // The shape button opens the warp shapes under it, the frame's no-warp entry current.
    ClickBarButton(Frame()->GetTextBar(), palettecmd::kWarpShapes);
    CWarpShapePicker& shapes = GetWarpShapePicker();
    ASSERT_TRUE(::IsWindowVisible(shapes.GetSafeHwnd()));
    EXPECT_EQ(shapes.GetCurrent(), kNoneCell);
    RECT button{}, placed{};
    CFormatFontBar& bar = Frame()->GetTextBar();
    bar.GetItemRect(bar.ButtonIndexOf(palettecmd::kWarpShapes), &button);
    ::MapWindowPoints(bar.GetSafeHwnd(), HWND(), reinterpret_cast<POINT*>(&button), 2);
    ::GetWindowRect(shapes.GetSafeHwnd(), &placed);
    EXPECT_EQ(placed.top, button.bottom) << "under its button";
    EXPECT_NEAR((placed.left + placed.right) / 2, (button.left + button.right) / 2, 1);
    const std::vector<uint8_t> start = Records();
    ClickCell(shapes, 1);
    EXPECT_FALSE(::IsWindow(shapes.GetSafeHwnd()) && ::IsWindowVisible(shapes.GetSafeHwnd()));
    ASSERT_GT(WarpOf(frame), 0);
    CString name;
    DocumentCommands(doc).GetUndoName(name);
    EXPECT_EQ(std::string(name), "Text Shape");
    ExpectLooks("card_warp.png");
    // Ctrl+Z takes the shape off again.
    ::SetFocus(view->GetSafeHwnd());
    driver.KeyWith(VK_CONTROL, 'Z');
    Idle();
    EXPECT_EQ(WarpOf(frame), 0);
    EXPECT_EQ(Records(), start);
}

// A double click on a shaped text opens its sheet rather than editing it in place; what OK
// writes is one step of Undo.
TEST_F(PalettesInProgramTest, ADoubleClickOnAShapedTextOpensItsSheetAndItsOKIsOneStep)
{
    CTextFrameObject* frame = StartWithShapedFrame();
    ASSERT_TRUE(frame);
    COrvView* view = ActiveView();
    COrvDoc* doc = ActiveProject();
    const LONG warp = WarpOf(frame);
    auto text = [](CTextFrameObject* f) {
        std::string out;
        if (CTextRecord* record = f->GetTextRecord()) {
            for (LONG i = 0; i < record->GetLength(); ++i)
                out += static_cast<char>(record->GetCharAt(i));
            ReleaseRecord(record);
        }
        return out;
    };
    const int steps = DocumentCommands(doc).GetCount();

    // The sheet opens over the frame; its editor takes "!" before the text, and OK.
    bool opened = false;
    ScriptModalDialogs({[&](HWND h) {
                            auto* sheet = dynamic_cast<CWarpTextSheet*>(CWnd::FromHandlePermanent(h));
                            ASSERT_TRUE(sheet) << "the shaped-text sheet";
                            opened = sheet->GetObject() == frame;
                            HWND editor = sheet->GetTextPage().GetEditor()->GetSafeHwnd();
                            ::SetFocus(editor);
                            ::PostMessage(editor, WM_CHAR, '!', 1);
                        },
                        [&](HWND h) { ClickItem(h, IDOK); }});
    const RECT b = frame->GetBounds();
    const CRenderContext& rc = view->GetRenderContext();
    driver.DoubleClick(TestDriver::At(view->GetSafeHwnd(), rc.DocToDeviceX((b.left + b.right) / 2),
                                      rc.DocToDeviceY((b.top + b.bottom) / 2)));
    Idle();
    SetModalDialogHook(nullptr);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(GetViewTxp(view)) << "not edited in place";
    EXPECT_EQ(text(frame), "!Shaped");
    EXPECT_EQ(WarpOf(frame), warp);
    ASSERT_EQ(DocumentCommands(doc).GetCount(), steps + 1);
    CString name;
    DocumentCommands(doc).GetUndoName(name);
    EXPECT_EQ(std::string(name), "Shaped Text");
    ::SetFocus(view->GetSafeHwnd());
    driver.KeyWith(VK_CONTROL, 'Z');
    Idle();
    EXPECT_EQ(text(frame), "Shaped");
    driver.KeyWith(VK_CONTROL, 'Y');
    Idle();
    EXPECT_EQ(text(frame), "!Shaped");
}

// The sheet a double click opens, worked as a person does: the Shape tab and another envelope
// clicked, the Colour tab and the letters' fill stepped on by a key, the preview repainting at
// each; OK writes the object as one step that Ctrl+Z takes back to the byte, and Cancel after the
// same changes leaves every record as it was.
TEST_F(PalettesInProgramTest, TheShapedTextSheetChangesShapeAndColoursWithItsPreviewAndOKIsOneStep)
{
    CTextFrameObject* frame = StartWithShapedFrame();
    ASSERT_TRUE(frame);
    COrvView* view = ActiveView();
    COrvDoc* doc = ActiveProject();
    const std::unique_ptr<CWarpShape> envelope = GetObjectWarp(frame);
    ASSERT_TRUE(envelope);
    TextEffects letters;
    ASSERT_TRUE(ReadTextEffects(frame, letters));
    const auto start = ShapedRecords(frame);
    const int steps = DocumentCommands(doc).GetCount();
    const RECT b = frame->GetBounds();
    const CRenderContext& rc = view->GetRenderContext();
    const POINT middle = TestDriver::At(view->GetSafeHwnd(), rc.DocToDeviceX((b.left + b.right) / 2),
                                        rc.DocToDeviceY((b.top + b.bottom) / 2));

    // The sheet's run: which pages showed, whether the preview changed at each change, and
    // with `pictures` the three pages kept as pictures; `end` closes it.
    struct Run {
        std::vector<int> pages;
        bool shapeRepainted = false, colourRepainted = false;
        std::string shapeChosen;
    };
    auto work = [&](Run& run, bool pictures, int end) {
        CWarpTextSheet* sheet = nullptr;
        std::vector<COLORREF> before;
        ScriptModalDialogs({
            [&](HWND h) {
                sheet = dynamic_cast<CWarpTextSheet*>(CWnd::FromHandlePermanent(h));
                ASSERT_TRUE(sheet && sheet->GetObject() == frame) << "the shaped-text sheet over the frame";
                run.pages.push_back(sheet->GetActiveIndex());
                if (pictures)
                    ExpectSheetLooks(h, "shaped_text_sheet_text.png");
                ClickTab(*sheet, 1);
            },
            [&](HWND) {
                run.pages.push_back(sheet->GetActiveIndex());
                before = WindowPixels(sheet->GetPreviewWindow());
                // The visible line after the current one (or before it, on the last).
                CWarpShapeListBox& list = sheet->GetShapePage().m_list;
                const int current = list.GetCurSel(), top = list.GetTopIndex();
                const int line = current + 1 < list.GetCount() && current >= top ? current + 1 : top + 1;
                RECT item{};
                list.GetItemRect(line, &item);
                driver.Click(TestDriver::At(list.GetSafeHwnd(), (item.left + item.right) / 2,
                                            (item.top + item.bottom) / 2));
            },
            [&](HWND h) {
                if (CWarpShape* shape = sheet->GetShapePage().m_list.GetSelectedWarpShape())
                    run.shapeChosen = shape->m_name;
                const std::vector<COLORREF> now = WindowPixels(sheet->GetPreviewWindow());
                run.shapeRepainted = now != before;
                before = now;
                if (pictures)
                    ExpectSheetLooks(h, "shaped_text_sheet_shape.png");
                ClickTab(*sheet, 2);
            },
            [&](HWND) {
                run.pages.push_back(sheet->GetActiveIndex());
                // The letters' fill: a click on its picker gives it the focus, Down the next colour.
                ClickItem(sheet->GetColorPage().GetSafeHwnd(), IDC_TEXT_FILL);
                driver.Key(VK_ESCAPE);
                driver.Key(VK_DOWN);
            },
            [&](HWND h) {
                run.colourRepainted = WindowPixels(sheet->GetPreviewWindow()) != before;
                if (pictures)
                    ExpectSheetLooks(h, "shaped_text_sheet_colour.png");
                ClickItem(h, end);
            },
        });
        driver.DoubleClick(middle);
        Idle();
        SetModalDialogHook(nullptr);
    };

    // Cancel after the changes: nothing recorded, every record as it was.
    Run cancelled;
    work(cancelled, false, IDCANCEL);
    EXPECT_EQ(cancelled.pages, (std::vector<int>{0, 1, 2})) << "text, shape and colour pages";
    EXPECT_TRUE(cancelled.shapeRepainted) << "the preview takes the envelope at once";
    EXPECT_TRUE(cancelled.colourRepainted) << "and the colour";
    EXPECT_EQ(DocumentCommands(doc).GetCount(), steps);
    const auto afterCancel = ShapedRecords(frame);
    ASSERT_EQ(afterCancel.size(), start.size());
    for (size_t i = 0; i < start.size(); ++i)
        EXPECT_EQ(afterCancel[i], start[i]) << "record " << i << " after Cancel";

    // OK after the same changes: the object takes them, as one step.
    Run accepted;
    work(accepted, true, IDOK);
    EXPECT_EQ(accepted.pages, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(accepted.shapeRepainted);
    EXPECT_TRUE(accepted.colourRepainted);
    ASSERT_EQ(DocumentCommands(doc).GetCount(), steps + 1) << "one step";
    CString name;
    DocumentCommands(doc).GetUndoName(name);
    EXPECT_EQ(std::string(name), "Shaped Text");
    const std::unique_ptr<CWarpShape> chosen = GetObjectWarp(frame);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->m_name, accepted.shapeChosen) << "the envelope clicked";
    EXPECT_NE(chosen->m_name, envelope->m_name);
    TextEffects recoloured;
    ASSERT_TRUE(ReadTextEffects(frame, recoloured));
    EXPECT_NE(recoloured.m_fill.m_color, letters.m_fill.m_color) << "the letters' new fill";
    ExpectLooks("shaped_text_after_sheet.png");

    // Ctrl+Z: back to the byte; Ctrl+Y: the sheet's changes again.
    ::SetFocus(view->GetSafeHwnd());
    Ctrl('Z');
    const auto undone = ShapedRecords(frame);
    ASSERT_EQ(undone.size(), start.size());
    for (size_t i = 0; i < start.size(); ++i)
        EXPECT_EQ(undone[i], start[i]) << "record " << i << " after Ctrl+Z";
    EXPECT_TRUE(TextListed(frame)) << "the project lists the text it shows";
    EXPECT_EQ(GetObjectWarp(frame)->m_name, envelope->m_name);
    Ctrl('Y');
    EXPECT_EQ(GetObjectWarp(frame)->m_name, chosen->m_name);
    TextEffects redone;
    ASSERT_TRUE(ReadTextEffects(frame, redone));
    EXPECT_EQ(redone.m_fill.m_color, recoloured.m_fill.m_color);
    EXPECT_TRUE(TextListed(frame));
}

TEST_F(PalettesInProgramTest, WhileTextIsEditedTheModifyBarChangesTheLetters)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    COrvView* view = ActiveView();
    ASSERT_TRUE(view);
    CTextFrameObject* frame = TypeInNewFrame(view, "Outlined");
    ASSERT_TRUE(frame);
    driver.KeyWith(VK_SHIFT, VK_HOME);
    Idle();
    CTxp* txp = GetViewTxp(view);
    ASSERT_TRUE(txp);
    ASSERT_EQ(txp->m_selectionEnd - txp->m_selectionStart, 8);
    // The line button opens the text's outline gallery; a thick outline on black letters
    // comes in grey.
    ClickBarButton(Frame()->GetModifyBar(), palettecmd::kLineStyle);
    CTextOutlineGalleryPopup& outlines = GetTextOutlineGallery();
    ASSERT_TRUE(::IsWindow(outlines.GetSafeHwnd()) && ::IsWindowVisible(outlines.GetSafeHwnd()));
    EXPECT_FALSE(::IsWindow(GetLineGallery().GetSafeHwnd()));
    ClickCell(outlines, 3);
    ASSERT_TRUE(GetViewTxp(view)) << "the text is still being edited";
    LONG letters = 0;
    const OutlineStyle outline = OutlineAt(frame, 2, &letters);
    EXPECT_NE(outline.m_kind, 0);
    EXPECT_EQ(outline.m_color, letters == static_cast<LONG>(0xFF000000u) ? 0x7F000000 : static_cast<LONG>(0xFF000000u));
    // The selection taken off (End), the grey outlines show.
    driver.Key(VK_END);
    ExpectLooks("card_text_outline.png");
    // Ctrl+Z takes the outline off the letters.
    driver.KeyWith(VK_CONTROL, 'Z');
    Idle();
    EXPECT_EQ(OutlineAt(frame, 2, &letters).m_kind, 0);
}

TEST_F(PalettesInProgramTest, AClickBesideAnOpenPaletteOnlyClosesIt)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    COrvView* view = ActiveView();
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(view && doc);
    CPageObject* box = DrawRectangle(view, POINT{300, 180}, POINT{400, 260});
    ASSERT_TRUE(box);
    DeselectAll(doc);
    SelectObject(doc, box);
    ClickBarButton(Frame()->GetModifyBar(), palettecmd::kFillColour);
    ASSERT_TRUE(AnyPaletteOpen());
    // A click on the page away from the rectangle would take the selection away.
    driver.Click(TestDriver::At(view->GetSafeHwnd(), 150, 400));
    Idle();
    EXPECT_FALSE(AnyPaletteOpen());
    EXPECT_TRUE(IsObjectSelected(doc, box)) << "the click only closed the palette";
    // Without a palette the same click does take it away.
    driver.Click(TestDriver::At(view->GetSafeHwnd(), 150, 400));
    Idle();
    EXPECT_FALSE(IsObjectSelected(doc, box));
}

TEST_F(PalettesInProgramTest, TheModifyBarsCropButtonStartsTheCropTool)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    COrvView* view = ActiveView();
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(view && doc);
    CPageObject* box = DrawRectangle(view, POINT{300, 180}, POINT{400, 260});
    ASSERT_TRUE(box);
    DeselectAll(doc);
    SelectObject(doc, box);
    ClickBarButton(Frame()->GetModifyBar(), drawtool::kCrop);
    EXPECT_EQ(view->GetEventHandler(), CropToolHandler);
    ClickBarButton(Frame()->GetModifyBar(), drawtool::kCrop);
    EXPECT_EQ(view->GetEventHandler(), COrvView::DefaultEventHandler) << "the button again ends the tool";
}

TEST_F(PalettesInProgramTest, EditPictureOptionsColoursThePictureAsOneStep)
{
    // The colours the pickers offer, in the program's folder: cyan, magenta, yellow and black
    // inks of red and blue.
    std::ofstream(dir.File("install/ORV.CLR")) << "0 255 255 0;Red\n255 255 0 0;Blue\n";
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    COrvView* view = ActiveView();
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(view && doc);
    // A picture on the page, as the art browser would put one there.
    const std::string path = dir.File("grey.bmp");
    WriteGreyBmp(path);
    CGraphicImportInfo info;
    info.m_fileName = path.c_str();
    CDocumentObject* made = nullptr;
    ASSERT_EQ(doc->GetDatabase()->CallObjectCreator(OBJECT_PICTURE, reinterpret_cast<LPARAM>(&info), &made), 0);
    auto* picture = dynamic_cast<CPictureObject*>(made);
    ASSERT_TRUE(picture);
    RECT panel{};
    doc->GetPanelBounds(&panel, -1);
    picture->SetRect(panel.left + 1800, panel.top + 1800, panel.left + 3600, panel.top + 3600);
    picture->m_common.m_memberNumber = doc->m_currentPanel;
    picture->PlaceInRect(nullptr, 0);
    AppendObject(doc, picture);
    DeselectAll(doc);
    SelectObject(doc, picture);
    Idle();
    const std::vector<uint8_t> start = Records();
    const LONG colour = picture->m_picture.m_color;
    // Cancel after choosing another colour: nothing changes.
    bool shown = false;
    Pick({'E', 'O'}, {[&](HWND dlg) {
             shown = true;
             HWND combo = ::GetDlgItem(dlg, CPictureOptionsDialog::IDC_COLOR);
             ASSERT_TRUE(combo);
             ::SetFocus(combo);
             driver.Key(VK_DOWN);
             driver.Key(VK_ESCAPE);
         }});
    ASSERT_TRUE(shown) << "Edit > Picture Options... opens the dialog";
    EXPECT_EQ(Records(), start);
    // OK after another colour: the picture takes it, one step that Ctrl+Z takes back.
    Pick({'E', 'O'}, {[&](HWND dlg) {
             HWND combo = ::GetDlgItem(dlg, CPictureOptionsDialog::IDC_COLOR);
             ::SetFocus(combo);
             driver.Key(VK_DOWN);
             driver.Key(VK_DOWN);
             // The keys are taken first; then the dialog as it shows the colour, and Enter.
             driver.Then([this, dlg] {
                 driver.Then([this, dlg] {
                     ::RedrawWindow(dlg, nullptr, HRGN(), RDW_UPDATENOW | RDW_ALLCHILDREN);
                     EXPECT_EQ(::SendMessage(::GetDlgItem(dlg, CPictureOptionsDialog::IDC_COLOR), CB_GETCURSEL, 0, 0), 2);
                     const std::string shot = dir.Picture("picture_options_in_program.png");
                     ASSERT_TRUE(TestDriver::Screenshot(dlg, shot));
                     orvtest::ExpectPngMatchesFixture(
                         shot, ORV_SOURCE_DIR "/tests/app/fixtures/picture_options_in_program.png");
                     driver.Key(VK_RETURN);
                 });
             });
         }});
    EXPECT_NE(picture->m_picture.m_color, colour);
    CString name;
    DocumentCommands(doc).GetUndoName(name);
    EXPECT_EQ(std::string(name), "Picture Options");
    ::SetFocus(view->GetSafeHwnd());
    driver.KeyWith(VK_CONTROL, 'Z');
    Idle();
    EXPECT_EQ(picture->m_picture.m_color, colour);
    EXPECT_EQ(Records(), start);
    // A rectangle is no picture: the item does nothing then.
    CPageObject* box = DrawRectangle(view, POINT{300, 180}, POINT{400, 260});
    DeselectAll(doc);
    SelectObject(doc, box);
    bool opened = false;
    Pick({'E', 'O'}, {[&](HWND dlg) {
             opened = true;
             ::PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
         }});
    EXPECT_FALSE(opened);
    driver.Key(VK_ESCAPE);
    Idle();
}

TEST_F(PalettesInProgramTest, ABannerGrowsWithAnObjectPlacedPastItsEnd)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_BANNER);
    COrvView* view = ActiveView();
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(view && doc);
    const LONG length = doc->GetDirectory()->m_pageWidth;
    CPageObject* box = DrawRectangle(view, POINT{300, 180}, POINT{360, 230});
    ASSERT_TRUE(box);
    DeselectAll(doc);
    SelectObject(doc, box);
    const LONG inches = length / 1800 + 10;
    Pick({'A', 'I'}, {[&](HWND dlg) {
             HWND field = orvtest::FindVisibleDescendant(dlg, IDC_POS_H_FIELD);
             ASSERT_TRUE(field);
             ::SetFocus(field);
             for (char c : std::to_string(inches))
                 ::SendMessage(field, WM_CHAR, static_cast<BYTE>(c), 1);
             ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
         }});
    EXPECT_GT(box->GetBounds().left, length);
    EXPECT_GE(doc->GetDirectory()->m_pageWidth, box->GetBounds().right) << "the banner reaches past the object";
    ::SetFocus(view->GetSafeHwnd());
    driver.KeyWith(VK_CONTROL, 'Z');
    Idle();
    EXPECT_EQ(doc->GetDirectory()->m_pageWidth, length) << "Undo gives the banner its length back";
}

}  // namespace
