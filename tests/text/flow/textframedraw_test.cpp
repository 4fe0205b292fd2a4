// Text frames drawn with real fonts: what the frame drawing puts into the font server's draw
// list (lines and words met, merge fields, underlines, tab leaders), interrupted drawings,
// and a story through three linked frames on two pages drawn at two zooms.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "pageobjects/pagerecord.h"
#include "pageobjects/shapeobject.h"
#include "pageobjects/warp.h"
#include "pageobjects/warprecord.h"
#include "platform/gdi/wingdi.h"
#include "storage/color.h"
#include "storage/directoryrecord.h"
#include "tests/pageobjects/objectdoc.h"
#include "tests/support/png_fixture.h"
#include "tests/support/scoped_environment.h"
#include "tests/text/support/frame_document.h"
#include "tests/text/support/real_fonts.h"
#include "tests/text/support/text_inspect.h"
#include "text/flow/textflow.h"
#include "text/fonts/bitmapcache.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/fontserver.h"
#include "text/fonts/textdraw.h"
#include "text/fonts/truetypeengine.h"
#include "text/model/recordtypes.h"
#include "text/model/stylerecord.h"

namespace fs = std::filesystem;

namespace {

// A document whose font server measures and draws with the installed fonts.
struct RealFontDocument : FrameTypesRegistered {
    // Declared before the database because members are destroyed in reverse order: the device and
    // the font server, whose addresses the database is given, outlive it.
    CByteVectorDevice device;
    CFontServer server;
    std::unique_ptr<CDocumentDatabase> db;

    // The record types and the text flow are registered before the database is made, and the
    // creator for type 1 before a record of that type is asked for. An expectation that fails here
    // does not stop the test, so later failures may follow from an earlier one.
    RealFontDocument()
    {
        RegisterTextRecordTypes();
        InstallTextFlow();
        db = std::make_unique<CDocumentDatabase>(&device, &server);
        server.SetDatabase(db.get());
        server.SetDefaultSize(12);
        db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        EXPECT_EQ(db->CreateNew(0), 0);
        // The two records are wanted only for being in the new file, so both are let go at once. A
        // second argument of TRUE goes with a changed record, as it does after the edits further
        // down; plain reads leave it out.
        ReleaseRecord(db->NewRecord(1, 0));
        ReleaseRecord(db->NewRecord(2, 0), TRUE);
    }
    // The database may be closed or missing when a Reopen stopped halfway, hence the test before
    // closing. Closing comes before the flush, as in Reopen, and both run while the device is
    // still alive.
    ~RealFontDocument()
    {
        if (db && db->IsOpen()) {
            db->Close();
            db->Flush(FALSE);
        }
    }
    // Writes the document into the byte vector and reads it back through a new database object, so
    // that what follows depends on stored data. Pointers to records and objects from before the
    // call must not be used after it; keep record numbers instead, as the story test does with its
    // pages and first frame.
    void Reopen()
    {
        ASSERT_EQ(db->Close(), 0);
        ASSERT_EQ(db->Flush(FALSE), 0);
        ASSERT_EQ(device.Seek(0, 0), 0);
        db = std::make_unique<CDocumentDatabase>(&device, &server);
        // The assignment above destroyed the old database, so the font server has to be pointed at
        // the new one before anything is read.
        server.SetDatabase(db.get());
        // Creators are registered with one database object, so the new one needs its own before it
        // opens the file.
        db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        ASSERT_EQ(db->Open(TRUE, FALSE), 0);
    }
    // Makes a frame through the creator registered for text frames. The rectangle is in units of
    // 1800 to the inch, so 7200 is four inches. The caller has to give the object an owner: most
    // tests hold it in a FrameObject, the story puts it in a page's list. The result is null when
    // the creator made something else.
    CTextFrameObject* NewFrame(RECT rect, int16_t columns = 1)
    {
        TextFrameParams params;
        params.m_rect = rect;
        CDocumentObject* made = nullptr;
        // The parameters travel as a pointer inside an LPARAM and live on this stack, so they
        // serve for the length of this call.
        EXPECT_EQ(db->CallObjectCreator(OBJECT_TEXT_FRAME, reinterpret_cast<LPARAM>(&params), &made), 0);
        auto* frame = dynamic_cast<CTextFrameObject*>(made);
        if (frame && columns > 1) {
            CFrameRecord* record = frame->GetFrameRecord();
            record->m_columns = columns;
            record->m_gutter = 1 << 14;  // a quarter inch
            ReleaseRecord(record, TRUE);
        }
        return frame;
    }
    // Inserts at position 0, so text already there would end up behind the new text. The record is
    // released as changed before the flow runs, and the range 0 to -1 lays out the whole text;
    // without that flow the frame would have no lines for the new words.
    void SetText(CTextFrameObject* frame, const std::string& s)
    {
        CTextRecord* text = frame->GetTextRecord();
        Insert(text, 0, s);
        ReleaseRecord(text, TRUE);
        ASSERT_EQ(frame->FlowRange(0, -1), 0);
    }
};

class FrameDrawing : public RealFontTest {};

// Lets go of what the object refers to before deleting it. A FrameObject must be declared after
// its document, so that it is destroyed first, while the database still exists.
struct Deleted {
    void operator()(CPageObject* object) const
    {
        object->ReleaseReferences();
        delete object;
    }
};
using FrameObject = std::unique_ptr<CTextFrameObject, Deleted>;

// Every test picture here is 480 pixels wide and 120 or 240 high.
std::vector<COLORREF> Pixels(const DibTarget& target, int height = 240)
{
    // Row by row from the top, so pixel (x, y) is at index y * 480 + x. The row comparison and the
    // fill count below rely on that order.
    std::vector<COLORREF> all;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 480; ++x)
            all.push_back(target.Pixel(x, y));
    return all;
}

// Draws the frame's text with an abort test that stops at once, so the measured list can be
// read from the continuation; the continuation is the caller's.
CTextDrawContinuation* MeasureOnly(CTextFrameObject* frame, CRenderContext& rc, const RECT& area)
{
    // The callback asks to stop the first time it is called, which leaves a continuation holding
    // the measured list. It is removed again after the drawing so that the same context can be
    // used for another one.
    rc.SetAbortCallback([](void*) -> BOOL { return TRUE; }, nullptr);
    CRenderResult* result = DrawFrameText(&rc, area, nullptr, frame);
    rc.SetAbortCallback(nullptr, nullptr);
    auto* pending = dynamic_cast<CTextDrawContinuation*>(result);
    EXPECT_NE(pending, nullptr) << "the drawing was not interrupted";
    return pending;
}

// Picks from the measured list either the boxes, which are underlines and leader rules, or the
// stretches of glyphs, in list order. A null continuation or list gives an empty result. The
// pointers belong to the continuation and are valid only while it lives.
std::vector<const CTextRun*> Runs(const CTextDrawContinuation* pending, bool boxes)
{
    std::vector<const CTextRun*> runs;
    if (pending && pending->m_list)
        for (const auto& run : pending->m_list->m_runs)
            if (run->m_box == boxes)
                runs.push_back(run.get());
    return runs;
}

// Narrows each code to a char, which is enough for the plain ASCII words the tests look for.
std::string Codes(const CTextRun* run)
{
    std::string s;
    for (const TextGlyph& g : run->m_glyphs)
        s += static_cast<char>(g.m_code);
    return s;
}

// Three paragraphs of one word each make three lines. A band of 20 units around the third baseline
// must yield just "third ", and an area from 6000 down, below the text, must yield nothing. The
// frame stands at the origin, so a baseline can be used directly as an area coordinate.
TEST_F(FrameDrawing, OnlyTheLinesThatMeetTheAreaAreMeasured)
{
    RealFontDocument doc;
    FrameObject frame(doc.NewFrame(RECT{0, 0, 7200, 7200}));
    doc.SetText(frame.get(), "first\nsecond\nthird");
    CFrameRecord* record = frame->GetFrameRecord();
    // Copied by value, so it stays usable after the record is released.
    const LineEntry last = record->GetLine(2);
    ReleaseRecord(record);
    DibContext dib(480, 480);
    struct Case {
        const char* name;
        RECT area;
        std::string words;
    } cases[] = {
        {"whole frame", RECT{0, 0, 7200, 7200}, "first second third "},
        {"last line only", RECT{0, last.m_baseline - 10, 7200, last.m_baseline + 10}, "third "},
        {"below the text", RECT{0, 6000, 7200, 7200}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string words;
        std::unique_ptr<CTextDrawContinuation> pending;
        CRenderResult* result = nullptr;
        // With no line to draw there is nothing to interrupt, so MeasureOnly would report a
        // failure here. The case draws directly and expects null, the sign of a finished drawing.
        if (c.words.empty()) {
            result = DrawFrameText(&dib.rc, c.area, nullptr, frame.get());
            EXPECT_EQ(result, nullptr) << "nothing to draw is a finished drawing";
            continue;
        }
        pending.reset(MeasureOnly(frame.get(), dib.rc, c.area));
        for (const CTextRun* run : Runs(pending.get(), false))
            words += Codes(run) + " ";
        EXPECT_EQ(words, c.words);
    }
}

TEST_F(FrameDrawing, AMergeFieldIsAStretchOfItsOwnWhereItStands)
{
    // Supplies "XY", ended by a zero, for the code 0xE001 and null for others. The array is static
    // so that the returned pointer stays good after the call.
    struct Fields : CMergeFieldSource {
        CDatabaseRecord* GetFieldListRecord() override { return nullptr; }
        const WORD* GetCodeText(WORD code) override
        {
            static const WORD text[] = {'X', 'Y', 0};
            return code == 0xE001 ? text : nullptr;
        }
    } fields;
    RealFontDocument doc;
    doc.server.SetMergeFieldSource(&fields);
    FrameObject frame(doc.NewFrame(RECT{0, 0, 7200, 1800}));
    CTextRecord* text = frame->GetTextRecord();
    // Inserted as 16-bit codes because 0xE001 does not fit the string that SetText takes. The
    // field is one of five characters in the text but draws as two glyphs, which splits the line
    // into "ab", "XY" and "cd".
    const WORD codes[] = {'a', 'b', 0xE001, 'c', 'd'};
    ASSERT_EQ(text->InsertText(0, codes, 5), 0);
    ReleaseRecord(text, TRUE);
    ASSERT_EQ(frame->FlowRange(0, -1), 0);
    DibContext dib(480, 120);
    std::unique_ptr<CTextDrawContinuation> pending(MeasureOnly(frame.get(), dib.rc, RECT{0, 0, 7200, 1800}));
    const auto runs = Runs(pending.get(), false);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(Codes(runs[0]), "ab");
    EXPECT_EQ(Codes(runs[1]), "XY");
    EXPECT_EQ(Codes(runs[2]), "cd");
    // Each stretch starts where the one before it ended.
    const TextGlyph& b = runs[0]->m_glyphs.back();
    EXPECT_EQ(runs[1]->m_glyphs.front().m_x, b.m_x + b.m_advance);
    const TextGlyph& y = runs[1]->m_glyphs.back();
    EXPECT_EQ(runs[2]->m_glyphs.front().m_x, y.m_x + y.m_advance);
    // The server holds the address of a local, so it is taken back here. If an assertion returns
    // earlier, the order of declaration still protects it: doc, and the server in it, is destroyed
    // before fields.
    doc.server.SetMergeFieldSource(nullptr);
}

TEST_F(FrameDrawing, UnderlinedSpacesRunToTheNextWordButNotAtALinesEnd)
{
    // For "ab cd " a single underline gives three boxes: "ab", the space between, and "cd". Words
    // only drops the one for the space and leaves two. The space at the end of the line gets none
    // in either case.
    struct Case {
        const char* name;
        BYTE underline;
        size_t boxes;
    } cases[] = {{"single", 1, 3}, {"words only", 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealFontDocument doc;
        FrameObject frame(doc.NewFrame(RECT{0, 0, 7200, 1800}));
        doc.SetText(frame.get(), "ab cd ");
        CTextRecord* text = frame->GetTextRecord();
        CTextStyle style(doc.db.get());
        // The style starts with its attributes mixed and then gets one definite value, so that
        // applying it changes the underline and leaves the font and size alone.
        MakeAllMixed(style);
        style.m_underline = c.underline;
        // Six characters, so the trailing space carries the underline too; otherwise its missing
        // box would prove nothing. A negative result is an error.
        ASSERT_GE(text->ApplyCharStyle(0, 6, style), 0);
        ReleaseRecord(text, TRUE);
        ASSERT_EQ(frame->FlowRange(0, -1), 0);
        DibContext dib(480, 120);
        std::unique_ptr<CTextDrawContinuation> pending(MeasureOnly(frame.get(), dib.rc, RECT{0, 0, 7200, 1800}));
        const auto boxes = Runs(pending.get(), true);
        const auto words = Runs(pending.get(), false);
        ASSERT_EQ(words.size(), 2u);
        ASSERT_EQ(boxes.size(), c.boxes);
        // The box under "ab" ends where its last glyph does; the space's box runs to "cd".
        const TextGlyph& b = words[0]->m_glyphs.back();
        EXPECT_EQ(boxes[0]->m_bounds.left, words[0]->m_glyphs.front().m_x);
        EXPECT_EQ(boxes[0]->m_bounds.right, b.m_x + b.m_advance);
        if (c.underline == 1) {
            EXPECT_EQ(boxes[1]->m_bounds.left, boxes[0]->m_bounds.right);
            EXPECT_EQ(boxes[1]->m_bounds.right, words[1]->m_glyphs.front().m_x);
        }
        const TextGlyph& d = words[1]->m_glyphs.back();
        // The last box is the third for a single underline and the second for words only; in both
        // cases it belongs to "cd" and must end with the "d".
        EXPECT_EQ(boxes.back()->m_bounds.right, d.m_x + d.m_advance) << "the trailing space is not underlined";
        EXPECT_LT(boxes[0]->m_bounds.top, boxes[0]->m_bounds.bottom);
    }
}

TEST_F(FrameDrawing, TabLeadersFillTheTabAnchoredAtTheIndent)
{
    // A leader of 0 leaves the gap empty, a printable code is repeated as glyphs, and 0xE000 draws
    // a rule, which shows up as a box instead of glyphs.
    struct Case {
        const char* name;
        LONG leader;
        bool dots;
        bool box;
    } cases[] = {{"none", 0, false, false}, {"dots", '.', true, false}, {"underline", 0xE000, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealFontDocument doc;
        FrameObject frame(doc.NewFrame(RECT{0, 0, 7200, 1800}));
        doc.SetText(frame.get(), "a\tb");
        CTextRecord* text = frame->GetTextRecord();
        CTabStopList tabs;
        TabStop stop;
        stop.m_kind = 0;
        // Tab positions are inches in 16.16 fixed point. Two inches at 1800 units each is 3600,
        // the limit used in the checks below, because the frame begins at 0.
        stop.m_position = 2 << 16;  // two inches
        stop.m_leader = c.leader;
        ASSERT_EQ(tabs.AddTab(stop), 0);
        ASSERT_EQ(text->SetParagraphTabs(0, 0, tabs, FALSE), 0);
        ReleaseRecord(text, TRUE);
        ASSERT_EQ(frame->FlowRange(0, -1), 0);
        DibContext dib(480, 120);
        std::unique_ptr<CTextDrawContinuation> pending(MeasureOnly(frame.get(), dib.rc, RECT{0, 0, 7200, 1800}));
        const auto runs = Runs(pending.get(), false);
        std::string dots;
        LONG lastDotEnd = 0;
        // Each dot is a stretch of its own, so counting stretches that read "." counts the dots.
        // The end of the last one is its position plus its advance.
        for (const CTextRun* run : runs)
            if (Codes(run) == ".") {
                dots += '.';
                lastDotEnd = run->m_glyphs[0].m_x + run->m_glyphs[0].m_advance;
            }
        EXPECT_EQ(!dots.empty(), c.dots);
        if (c.dots) {
            EXPECT_GT(dots.size(), 10u);
            EXPECT_LE(lastDotEnd, 3600) << "the leader stops before the tab's end";
            EXPECT_EQ(Codes(runs.back()), "b");
            EXPECT_GE(runs.back()->m_glyphs[0].m_x, 3600);
        }
        const auto boxes = Runs(pending.get(), true);
        EXPECT_EQ(!boxes.empty(), c.box);
        if (c.box) {
            EXPECT_EQ(boxes[0]->m_bounds.right, 3600);
        }
    }
}

// Draws the same frame once without a stop and once in many small steps, then compares the pixels.
// A line drawn twice, skipped or shifted on resuming could show as a difference.
TEST_F(FrameDrawing, AnInterruptedDrawingResumesToTheSamePixels)
{
    RealFontDocument doc;
    FrameObject frame(doc.NewFrame(RECT{180, 180, 7000, 3400}));
    doc.SetText(frame.get(), "Resumed drawings look the same\nas drawings done at once.");
    const RECT area{0, 0, 7200, 3600};
    DibContext whole(480, 240), parts(480, 240);
    ASSERT_EQ(frame->Draw(&whole.rc, &area, nullptr, nullptr, 0), nullptr);
    int calls = 0, resumed = 0;
    // Stops at every third question. The counter is passed through the data pointer because a
    // lambda used as a plain function pointer cannot capture, and it runs on across resumed
    // drawings, so each resumption gets a little further before the next stop.
    parts.rc.SetAbortCallback([](void* data) -> BOOL { return ++*static_cast<int*>(data) % 3 == 0; }, &calls);
    CRenderResult* result = frame->Draw(&parts.rc, &area, nullptr, nullptr, 0);
    while (result) {
        ASSERT_FALSE(IsRenderErrorRecord(result));
        ASSERT_NE(dynamic_cast<CTextDrawContinuation*>(result), nullptr);
        ++resumed;
        // Keeps a drawing that makes no progress from looping forever.
        ASSERT_LT(resumed, 100000);
        // The continuation goes back in as the fourth argument and is not touched or deleted here
        // afterwards; the call returns the next one, or null when the frame is done.
        result = frame->Draw(&parts.rc, &area, nullptr, result, 0);
    }
    EXPECT_GT(resumed, 1);
    EXPECT_EQ(Pixels(whole.target), Pixels(parts.target));

    // A continuation without a list draws the frame from the start.
    DibContext again(480, 240);
    ASSERT_EQ(frame->Draw(&again.rc, &area, nullptr, new CTextDrawContinuation, 0), nullptr);
    EXPECT_EQ(Pixels(whole.target), Pixels(again.target));

    // Without memory for the continuation the drawing is an error, never a finished one.
    DibContext failing(480, 240);
    failing.rc.SetAbortCallback([](void*) -> BOOL { return TRUE; }, nullptr);
    // Zero makes the next allocation of a continuation fail, and -1 lifts the limit again. The
    // counter is static and shared by all tests, so it is put back before any assertion can return
    // from this one.
    CTextDrawContinuation::s_allocationsLeft = 0;
    result = DrawFrameText(&failing.rc, area, nullptr, frame.get());
    CTextDrawContinuation::s_allocationsLeft = -1;
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(IsRenderErrorRecord(result));
    EXPECT_EQ(result->m_kind, RENDER_ERROR);
    EXPECT_EQ(static_cast<int16_t>(result->m_code), ERRORCODE_OutOfMemory);
}

// Pixels darker than the guides' grey: the text's.
int DarkPixels(const std::vector<COLORREF>& pixels)
{
    // All three channels must be below 128, so saturated colours do not count either. Each
    // comparison adds 0 or 1.
    int dark = 0;
    for (COLORREF p : pixels)
        dark += GetRValue(p) < 128 && GetGValue(p) < 128 && GetBValue(p) < 128;
    return dark;
}

TEST_F(FrameDrawing, DrawingModesPaintOffScreenAndLeaveTheTextOutWhenAsked)
{
    RealFontDocument doc;
    FrameObject frame(doc.NewFrame(RECT{180, 180, 7000, 3400}));
    doc.SetText(frame.get(), "Drawn off screen and copied in one go");
    const RECT area{0, 0, 7200, 3600};
    DibContext direct(480, 240), offScreen(480, 240), noText(480, 240);
    ASSERT_EQ(frame->Draw(&direct.rc, &area, nullptr, nullptr, 0), nullptr);
    EXPECT_GT(DarkPixels(Pixels(direct.target)), 100);
    // Mode 2 paints the area's part beside the frame white first, in a bitmap of its own: the
    // same picture there (180 to 3400 units are rows 9.6 to 181.3, the area ends at column 384).
    offScreen.target.Fill(BLACKNESS);
    ASSERT_EQ(frame->Draw(&offScreen.rc, &area, nullptr, nullptr, 2), nullptr);
    const std::vector<COLORREF> drawn = Pixels(offScreen.target), expected = Pixels(direct.target);
    // At 18.75 units to the pixel the area is 7200 / 18.75 = 384 columns wide. Rows 10 to 180 lie
    // wholly inside the frame's height; rows 9 and 181 are covered in part and are left out.
    for (int row = 10; row < 181; ++row)
        ASSERT_TRUE(std::equal(drawn.begin() + row * 480, drawn.begin() + row * 480 + 384, expected.begin() + row * 480))
            << "row " << row;
    EXPECT_EQ(drawn[0], RGB(0, 0, 0)) << "above the frame nothing is painted";
    // The drawing into the bitmap swaps the context's device context, and a later drawing with
    // this context would go astray if it were not put back.
    EXPECT_EQ(offScreen.rc.m_hDC, offScreen.target.Hdc()) << "the context points at the screen again";
    // Mode 1 draws the frame without its text.
    ASSERT_EQ(frame->Draw(&noText.rc, &area, nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(DarkPixels(Pixels(noText.target)), 0);
}

TEST_F(FrameDrawing, WarpedFramesBendTheirText)
{
    RealFontDocument doc;
    FrameObject frame(doc.NewFrame(RECT{180, 180, 7000, 3400}));
    doc.SetText(frame.get(), "Bent text");
    CTextRecord* text = frame->GetTextRecord();
    CTextStyle big(doc.db.get());
    MakeAllMixed(big);
    // Sizes are points in 16.16 fixed point. Both the size and the nominal size are set, here to
    // 48 points, so that the text is large enough for the bend to move many pixels.
    big.m_size = big.m_nominalSize = 48 << 16;
    ASSERT_GE(text->ApplyCharStyle(0, 9, big), 0);
    ReleaseRecord(text, TRUE);
    ASSERT_EQ(frame->FlowRange(0, -1), 0);
    const RECT area{0, 0, 7200, 3600};
    DibContext plain(480, 240), bent(480, 240);
    ASSERT_EQ(frame->Draw(&plain.rc, &area, nullptr, nullptr, 0), nullptr);
    // An envelope whose top is an arch.
    auto at = [](LONG x, LONG y) { return POINT{x << 16, y << 16}; };
    CWarpEnvelope arch;
    arch.m_direction = WARP_VERTICAL;
    // The four sides run around the shape, across the top, down the right, back along the bottom
    // and up the left, each starting where the one before ended. With -300 as the control point
    // between two ends at 300, the middle of the curve is 75 - 150 + 75 = 0, so the arch just
    // touches the top of the 1000 square.
    arch.m_sides[0].SetQuadratic(at(0, 300), at(500, -300), at(1000, 300));
    arch.m_sides[1].SetLine(at(1000, 300), at(1000, 1000));
    arch.m_sides[2].SetLine(at(1000, 1000), at(0, 1000));
    arch.m_sides[3].SetLine(at(0, 1000), at(0, 300));
    WarpDescription warp;
    warp.m_name = "Arch";
    warp.m_envelope = &arch;
    const LONG number = doc.db->AddWarpRecordRef(warp);
    ASSERT_GT(number, 0);
    CFrameRecord* record = frame->GetFrameRecord();
    record->SetWarp(number);
    ReleaseRecord(record, TRUE);
    // Gives up the test's own reference once the frame has the number. Releasing it earlier could
    // leave no one holding the warp; the next check confirms that the frame still finds it.
    doc.db->ReleaseWarpRecord(number);
    ASSERT_NE(frame->GetWarpShape(), nullptr);
    ASSERT_EQ(frame->Draw(&bent.rc, &area, nullptr, nullptr, 0), nullptr);
    EXPECT_GT(DarkPixels(Pixels(bent.target)), 100);
    EXPECT_NE(Pixels(bent.target), Pixels(plain.target));
    // A fill of the frame takes the envelope's outline: inside the frame's rectangle, under the
    // arch (the rectangle is pixels 10 to 373 across and 10 to 181 down at 96 to the inch).
    record = frame->GetFrameRecord();
    record->m_fill = FillStyle{0, 0x00FFFF00};
    ReleaseRecord(record, TRUE);
    DibContext filled(480, 240);
    ASSERT_EQ(frame->Draw(&filled.rc, &area, nullptr, nullptr, 0), nullptr);
    const std::vector<COLORREF> pixels = Pixels(filled.target);
    const COLORREF blue = ColorToRgb(0x00FFFF00);
    int outside = 0, aboveArch = 0, underArch = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 480; ++x) {
            if (pixels[y * 480 + x] != blue)
                continue;
            // The limits allow about a pixel of slack around the frame. At the left edge the arch
            // starts 300/1000 of the way down, near row 61, and at column 40 it has risen to about
            // row 45, so the 40 by 40 corner must be free of fill.
            if (x < 9 || x > 374 || y < 9 || y > 182)
                ++outside;
            else if (x < 40 && y < 40)
                ++aboveArch;
            else if (y > 120)
                ++underArch;
        }
    EXPECT_EQ(outside, 0) << "the fill stays inside the frame";
    EXPECT_EQ(aboveArch, 0) << "the corner above the arch stays clear";
    // About 60 rows of 364 columns lie below row 120, some 21840 pixels. Half of them is enough,
    // since the text drawn over the fill is not counted as blue.
    EXPECT_GT(underArch, 364 * 60 / 2) << "the fill covers the frame under the arch";
}

TEST_F(FrameDrawing, AFrameWithoutTextDrawsNothingAndSucceeds)
{
    RealFontDocument doc;
    FrameObject first(doc.NewFrame(RECT{0, 0, 3600, 1800})), second(doc.NewFrame(RECT{3600, 0, 7200, 1800}));
    // The second frame of a chain whose text ends in the first.
    CFrameRecord* a = first->GetFrameRecord();
    CFrameRecord* b = second->GetFrameRecord();
    // A new frame comes with a text record of its own. The second frame's is deleted while its
    // number is still known, before the field is changed to share the first frame's text.
    doc.db->DeleteTextRecord(b->m_textRecord);
    a->m_nextFrame = b->GetNumber();
    b->m_previousFrame = a->GetNumber();
    b->m_textRecord = a->m_textRecord;
    ReleaseRecord(a, TRUE);
    ReleaseRecord(b, TRUE);
    doc.SetText(first.get(), "short");
    b = second->GetFrameRecord();
    // A first position of -1 marks a frame that the text does not reach.
    EXPECT_EQ(b->m_firstChar.m_position, -1);
    ReleaseRecord(b);
    DibContext dib(480, 240);
    // Taken from the untouched bitmap, so the comparison does not depend on its starting colour.
    const std::vector<COLORREF> blank = Pixels(dib.target);
    EXPECT_EQ(DrawFrameText(&dib.rc, RECT{0, 0, 7200, 1800}, nullptr, second.get()), nullptr);
    EXPECT_EQ(Pixels(dib.target), blank);
    // The same area with the first frame must change the picture; without this the empty result
    // above could come from a drawing that never paints.
    EXPECT_EQ(DrawFrameText(&dib.rc, RECT{0, 0, 7200, 1800}, nullptr, first.get()), nullptr);
    EXPECT_NE(Pixels(dib.target), blank);
}

// ---- the story on two pages ----------------------------------------------------------------------

// Pages 4 x 3 inches.
constexpr RECT kPage{0, 0, 7200, 5400};

// Changes the alignment of a single paragraph and leaves its other attributes mixed. The story
// uses 1 for the centred heading and 2 for the right-aligned line.
void ParagraphStyle(CTextRecord* text, CDocumentDatabase* db, LONG paragraph, int16_t alignment)
{
    CTextStyle style(db);
    MakeAllMixed(style);
    style.m_alignment = alignment;
    text->ApplyParagraphStyle(paragraph, paragraph, style);
}

// Zero for points or underline leaves that attribute as it is. The last position is exclusive: 29
// to 46 covers the 17 characters of "A centred heading". A failed assertion leaves this helper but
// not the test that called it.
void CharStyle(CTextRecord* text, CDocumentDatabase* db, LONG first, LONG last, LONG points, BYTE underline)
{
    CTextStyle style(db);
    MakeAllMixed(style);
    if (points) {
        style.m_size = style.m_nominalSize = points << 16;
    }
    if (underline)
        style.m_underline = underline;
    ASSERT_GE(text->ApplyCharStyle(first, last, style), 0);
}

// The position is in inches as 16.16 fixed point: 0x28000 is 2.5 inches.
TabStop Stop(int16_t kind, LONG inches16, LONG leader)
{
    TabStop stop;
    stop.m_kind = kind;
    stop.m_position = inches16;
    stop.m_leader = leader;
    return stop;
}

// The line and word entries of every frame of the chain, one text.
std::string LayoutOf(CDocumentDatabase* db, LONG frame)
{
    // Follows the chain by record number and writes the layout as text, so that two layouts can be
    // compared as strings and a difference can be read in the failure message. A line of 12
    // characters with baseline 300 in column 0 reads " 12@300c0"; the words' positions follow the
    // lines. The guard ends the walk after ten frames should the links form a ring.
    std::ostringstream out;
    for (int guard = 0; frame && guard < 10; ++guard) {
        ERRORCODE error = 0;
        auto* record = dynamic_cast<CFrameRecord*>(db->LockRecord(frame, &error, CFrameRecordBase::kType, FALSE));
        if (!record) {
            out << "<missing>";
            break;
        }
        std::vector<LineEntry> lines;
        std::vector<WordEntry> words;
        record->ReadLayout(lines, words);
        out << "frame " << record->m_firstChar.m_position << ':';
        for (const LineEntry& l : lines)
            out << ' ' << l.m_characters << '@' << l.m_baseline << 'c' << l.m_column;
        for (const WordEntry& w : words)
            out << ' ' << w.m_x;
        out << '\n';
        // Read before the release, since the record need not stay in memory after it.
        frame = record->m_nextFrame;
        ReleaseRecord(record);
    }
    return out.str();
}

TEST_F(FrameDrawing, AStoryThroughThreeFramesOnTwoPagesDrawsAsItsPictures)
{
    RealFontDocument doc;
    auto* page1 = dynamic_cast<CPageRecord*>(doc.db->NewRecord(CPageRecord::kType, 0));
    auto* page2 = dynamic_cast<CPageRecord*>(doc.db->NewRecord(CPageRecord::kType, 0));
    ASSERT_TRUE(page1 && page2);
    // Kept as numbers because the page pointers do not survive the reopening below.
    const LONG pages[2] = {page1->GetNumber(), page2->GetNumber()};
    CTextFrameObject* a = doc.NewFrame(RECT{360, 270, 6840, 1620});
    CTextFrameObject* b = doc.NewFrame(RECT{360, 1800, 6840, 5130}, 2);
    CTextFrameObject* c = doc.NewFrame(RECT{360, 270, 6840, 5130});
    auto* shape = new CRectangleObject(doc.db.get());
    shape->SetRect(2700, 2700, 4500, 3600);
    // A turn of 30 degrees. The bounds are recomputed afterwards, as they depend on both the
    // rectangle and the angle. The rectangle lies inside the second frame, so the story's lines
    // there have something to run around.
    shape->m_common.m_angle = std::numbers::pi / 6;
    shape->RecomputeBounds();
    shape->SetWrapMode(1);
    shape->m_shape.m_fill = FillStyle{1, 0x40000000};
    // The pages take the objects into their lists, which is why these frames are not held in a
    // FrameObject. The box comes after the frames in the list.
    page1->m_objects.AddTail(a);
    page1->m_objects.AddTail(b);
    page1->m_objects.AddTail(shape);
    page2->m_objects.AddTail(c);
    a->SetTag(pages[0]);
    b->SetTag(pages[0]);
    c->SetTag(pages[1]);
    // One chain a -> b -> c.
    const LONG textNumber = a->GetTextRecordNumber();
    for (CTextFrameObject* later : {b, c}) {
        CFrameRecord* record = later->GetFrameRecord();
        doc.db->DeleteTextRecord(record->m_textRecord);
        record->m_textRecord = textNumber;
        // Marks the frame as not reached yet; the flow sets the real position when the story gets
        // there.
        record->m_firstChar = TextPosition{-1, -1, 0};
        ReleaseRecord(record, TRUE);
    }
    // Sets both directions of one link. The chain is followed forwards through the next numbers,
    // but both ends must agree.
    auto link = [](CTextFrameObject* x, CTextFrameObject* y) {
        CFrameRecord* first = x->GetFrameRecord();
        CFrameRecord* second = y->GetFrameRecord();
        first->m_nextFrame = second->GetNumber();
        second->m_previousFrame = first->GetNumber();
        ReleaseRecord(first, TRUE);
        ReleaseRecord(second, TRUE);
    };
    link(a, b);
    link(b, c);

    const std::string body =
        "Text runs from frame to frame and from column to column, around the turned box that lies over "
        "the second frame, and on to the next page where the story ends. ";
    const std::string story = "Tabs\tleft\tcentre\tright\t12.50\n"
                              "A centred heading\n" +
                              body + body + body +
                              "\nRight aligned closing words\n"
                              "Some words underlined and some larger.";
    CTextRecord* text = a->GetTextRecord();
    Insert(text, 0, story);
    CTabStopList tabs;
    // Left with dots, centre, right with the underline leader, decimal with dashes (inches).
    ASSERT_EQ(tabs.AddTab(Stop(0, 0xCCCC, '.')), 0);
    ASSERT_EQ(tabs.AddTab(Stop(1, 0x1A000, 0)), 0);
    ASSERT_EQ(tabs.AddTab(Stop(2, 0x28000, 0xE000)), 0);
    ASSERT_EQ(tabs.AddTab(Stop(3, 0x31999, '-')), 0);
    ASSERT_EQ(text->SetParagraphTabs(0, 0, tabs, FALSE), 0);
    ParagraphStyle(text, doc.db.get(), 1, 1);
    CharStyle(text, doc.db.get(), 29, 46, 18, 0);
    ParagraphStyle(text, doc.db.get(), 2, 3);
    ParagraphStyle(text, doc.db.get(), 3, 2);
    // The start of the last paragraph. From there 11 to 22 covers "underlined" and the space after
    // it, and 31 to 37 covers "larger" without the full stop.
    const LONG last = static_cast<LONG>(story.rfind("Some"));
    CharStyle(text, doc.db.get(), last + 11, last + 22, 0, 1);
    CharStyle(text, doc.db.get(), last + 31, last + 37, 16, 0);
    ReleaseRecord(text, TRUE);
    // The outline of the shape above, then the whole story.
    b->PlaceInRect(nullptr, 0);
    ASSERT_EQ(a->FlowRange(0, -1), 0);
    // Taken before the reopening, to be compared with the layout read back from the file. No flow
    // runs in between, so equal strings mean that lines and words were stored as they were laid
    // out.
    const std::string laidOut = LayoutOf(doc.db.get(), a->GetFrameNumber());
    CFrameRecord* cRecord = c->GetFrameRecord();
    EXPECT_GE(cRecord->m_firstChar.m_position, 0) << "the story reaches the third frame";
    ReleaseRecord(cRecord);
    const LONG first = a->GetFrameNumber();
    // Released as changed, so that the objects added to the pages are written with them.
    ReleaseRecord(page1, TRUE);
    ReleaseRecord(page2, TRUE);

    doc.Reopen();
    EXPECT_EQ(LayoutOf(doc.db.get(), first), laidOut);
    ScopedTempDir dir("orv-frames");
    struct Zoom {
        const char* name;
        WORD numerator, denominator;
    } zooms[] = {{"half", 1, 2}, {"full", 1, 1}};
    for (int p = 0; p < 2; ++p) {
        ERRORCODE error = 0;
        auto* page = dynamic_cast<CPageRecord*>(doc.db->LockRecord(pages[p], &error, CPageRecord::kType, FALSE));
        ASSERT_NE(page, nullptr) << error;
        for (const Zoom& z : zooms) {
            SCOPED_TRACE(testing::Message() << "page " << p + 1 << ' ' << z.name);
            // The page is 384 by 288 pixels at full size, 96 to the inch, and 192 by 144 at half.
            // Multiplying before dividing keeps 1/2 from becoming 0 in whole numbers.
            const int w = 384 * z.numerator / z.denominator, h = 288 * z.numerator / z.denominator;
            DibContext dib(w, h, z.numerator, z.denominator);
            dib.rc.m_docClipRect = kPage;
            // Draws the page's whole list, box included, and must finish in one go, since no abort
            // callback is set.
            ASSERT_EQ(DrawObjectList(&page->m_objects, &dib.rc, &kPage, nullptr, nullptr, 0), nullptr);
            std::ostringstream file;
            file << "story_page" << p + 1 << '_' << z.name << ".png";
            const std::string name = file.str();
            const std::string shot = (dir.path() / name).string();
            ASSERT_TRUE(WriteBitmapPng(dib.target.Hdc(), shot.c_str()));
            // Each page and zoom has its own stored picture, named like the file just written, for
            // example story_page1_half.png.
            orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/text/flow/fixtures/" + name);
        }
        ReleaseRecord(page);
    }
}

}  // namespace
