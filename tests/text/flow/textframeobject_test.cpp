/*
 * Exercises text frame objects in a small in-memory document, from creation, storage and copying
 * to text flow, wrapping, sizing, drawing and damaged records. An object carries its place and a
 * frame number; the frame record behind that number holds the look and the laid-out lines, and
 * names the text record that linked frames share. Changing the text does not lay it out, so the
 * tests edit and release the text record first and then call FlowRange or PlaceInRect. Layout is
 * compared as characters per line, such as "5|5|4". Records are locked for a short look and
 * released again.
 */
#include "text/flow/textframeobject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <vector>

#include "pageobjects/pagerecord.h"
#include "pageobjects/rendercontext.h"
#include "pageobjects/shapeobject.h"
#include "platform/gdi/wingdi.h"
#include "platform/user/winuser.h"
#include "storage/byteorder.h"
#include "storage/directoryrecord.h"
#include "tests/pageobjects/objectdoc.h"
#include "tests/text/support/frame_document.h"
#include "text/model/stylerecord.h"
#include "text/model/textblockrecord.h"
#include "text/model/wordarrayrecord.h"

namespace {

// 12-point characters of the test server: 120 units wide, lines 300 units high; six to a line.
constexpr RECT kFrame{1800, 1800, 1800 + 720, 1800 + 1800};

// GoogleTest builds a new fixture for each test, so each one starts with its own document and
// record numbers never carry over.
class TextFrameObjects : public ::testing::Test, public FrameDocument {};

// Each use also checks that the size an object announces equals the bytes it really writes.
std::vector<uint8_t> Stored(CPageObject* object)
{
    CByteVectorDevice out;
    EXPECT_EQ(object->Write(&out), 0);
    EXPECT_EQ(static_cast<LONG>(out.Bytes().size()), object->GetStorageSize(&out));
    return out.Bytes();
}

TEST_F(TextFrameObjects, ANewFrameHoldsItsSettingsInItsRecordAndLaysOutItsEmptyText)
{
    TextFrameParams params;
    params.m_rect = kFrame;
    params.m_verticalAlign = 1;
    params.m_flags = 0x08;
    // The insets run left, top, right, bottom, as the margins read back further down show.
    params.m_insets[0] = 180, params.m_insets[1] = 90, params.m_insets[2] = 360, params.m_insets[3] = 45;
    params.m_fill = FillStyle{1, 0x00112233};
    params.m_outline = OutlineStyle{6, 0, 2 << 16, 0, 0x00445566};
    CDocumentObject* made = nullptr;
    // This must be set before the creator runs, because the new frame record takes its page number
    // from here.
    doc.db->m_currentPage = 7;
    // For a new frame the second argument carries the address of the settings. A frame that is
    // about to be read from a device is made with 0 instead.
    ASSERT_EQ(doc.db->CallObjectCreator(OBJECT_TEXT_FRAME, reinterpret_cast<LPARAM>(&params), &made), 0);
    // The smart pointer takes the object at once, so a failing assertion further down cannot leak
    // it. An object of another class gives null, which the next line catches.
    Object object(dynamic_cast<CTextFrameObject*>(made));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->m_common.m_handleFlags, 0x17);
    EXPECT_EQ(object->m_common.m_defaultValue1, 2);
    EXPECT_EQ(object->GetRect().right, kFrame.right);

    CFrameRecord* frame = Frame(object.get());
    EXPECT_EQ(frame->m_flags, 0x08u);
    EXPECT_EQ(frame->m_verticalAlign, 1);
    EXPECT_EQ(frame->m_pageRecord, 7);
    // Insets are kept in inches as 16.16 numbers: 180 units of 1800 per inch are 0.1 inch, about
    // 6554 of 65536.
    EXPECT_EQ(frame->m_insets[0], FixedDiv(180, 1800));
    EXPECT_EQ(frame->m_fill.m_color, 0x00112233);
    EXPECT_EQ(frame->m_outline.m_kind, 6);
    EXPECT_EQ(frame->m_rect.left, kFrame.left);
    EXPECT_EQ(frame->m_rect.bottom, kFrame.bottom);
    EXPECT_EQ(frame->m_firstChar.m_position, 0);
    // Even an empty text has one line.
    EXPECT_EQ(frame->GetLineCount(), 1);
    // The number is copied out because the frame must not be touched once it is released.
    const LONG textNumber = frame->m_textRecord;
    ReleaseRecord(frame);
    CTextRecord* text = object->GetTextRecord();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetNumber(), textNumber);
    // The link runs both ways: the frame names its text and the text names the first frame of its
    // chain.
    EXPECT_EQ(text->m_firstFrame, object->GetFrameNumber());
    ReleaseRecord(text);

    const RECT margins = object->GetMargins();
    // The way to 16.16 inches and back rounds, so a margin may come back one unit off.
    EXPECT_NEAR(margins.left, 180, 1);
    EXPECT_NEAR(margins.top, 90, 1);
    EXPECT_NEAR(margins.right, 360, 1);
    EXPECT_NEAR(margins.bottom, 45, 1);
    // A bottom margin of 1800 is the whole height of this frame; it is kept as given, not cut down
    // to leave room for text.
    object->SetMargins(RECT{900, 0, 0, 1800});
    EXPECT_NEAR(object->GetMargins().left, 900, 1);
    EXPECT_NEAR(object->GetMargins().bottom, 1800, 1);
    EXPECT_EQ(object->GetCursor(), LoadCursor(nullptr, IDC_IBEAM));
}

TEST_F(TextFrameObjects, TheStoredFormNamesTheFrameAndSizeHandlesGainTheRotateHandle)
{
    Object object = NewFrame(kFrame);
    SetText(object.get(), "stored");
    // Reading adds 0x10 where 0x02 is set: 0x02 becomes 0x12 and 0x03 becomes 0x13. 0x01 and 0x00
    // lack that bit and stay as they are, and 0x17 already has both.
    struct Case {
        WORD stored, read;
    } cases[] = {{0x02, 0x12}, {0x17, 0x17}, {0x03, 0x13}, {0x01, 0x01}, {0x00, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        object->m_common.m_handleFlags = c.stored;
        // A value other than the expected 2, to show that reading ends with 2 whatever the object
        // held when it was written.
        object->m_common.m_defaultValue1 = 1;
        const std::vector<uint8_t> bytes = Stored(object.get());
        CByteVectorDevice in(bytes);
        // The second object has to live in the same database, since the stored form carries only
        // the number of the frame record and not its contents.
        Object back(new CTextFrameObject(OBJECT_TEXT_FRAME, doc.db.get()));
        ASSERT_EQ(back->Read(&in), 0);
        int32_t position = 0;
        in.Tell(&position);
        // Reading must stop exactly where writing stopped, or whatever follows on the same device
        // would be read from the wrong place.
        EXPECT_EQ(position, static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(back->GetFrameNumber(), object->GetFrameNumber());
        EXPECT_EQ(back->m_common.m_handleFlags, c.read);
        EXPECT_EQ(back->m_common.m_defaultValue1, 2);
        EXPECT_EQ(Text(back.get()), "stored");
        back->SetFrameNumber(0);  // the records stay with the first object
    }
}

// An older text block (type 6) of "ab\nc" in a word array, placed at (0, 0) 3600 x 1800.
LONG OlderTextBlock(TextDocument& doc)
{
    auto* words = dynamic_cast<CWordArrayRecord*>(doc.db->NewRecord(CWordArrayRecordBase::kType, 0));
    EXPECT_NE(words, nullptr);
    // The code 0x800D comes out of the conversion as the line end, which gives "ab\nc" and lines
    // of 3 and 1 characters.
    const WORD codes[] = {'a', 'b', 0x800D, 'c'};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(words->InsertChar(codes[i], i), 0);
    words->m_format.SetFace(doc.Face("Serif"));
    // Both values are 12 in 16.16 fixed point.
    words->m_format.SetLong(6, 12 << 16);
    words->m_format.SetLong(10, 12 << 16);
    const LONG wordsNumber = words->GetNumber();
    ReleaseRecord(words, TRUE);
    auto* block = dynamic_cast<CTextBlockRecord*>(doc.db->NewRecord(CTextBlockRecord::kType, 0));
    PutWord(block->m_block, 0);
    // The block refers to its word array by number at offset 2; the longs at 14 and 18 give the
    // extent of 3600 by 1800.
    PutLong(block->m_block + 2, wordsNumber);
    PutLong(block->m_block + 14, 3600);
    PutLong(block->m_block + 18, 1800);
    const LONG number = block->GetNumber();
    ReleaseRecord(block, TRUE);
    return number;
}

TEST_F(TextFrameObjects, OlderFramesReadAsTextFramesWithTheirTextAndEffects)
{
    // The geometry of a frame of today, then the older kind's text block and effects.
    Object model = NewFrame(RECT{0, 0, 3600, 1800});
    model->m_common.m_handleFlags = 0x03;
    std::vector<uint8_t> head = Stored(model.get());
    // The last six bytes are today's reference to the frame record. Cutting them off leaves the
    // geometry, to which the older kinds append their own text block reference.
    head.resize(head.size() - 6);
    struct Case {
        const char* name;
        int16_t type;
        bool effects;
    } cases[] = {{"older frame", OBJECT_TEXT_FRAME_OLD, false}, {"older text block", OBJECT_TEXT_BLOCK_FRAME_OLD, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LONG block = OlderTextBlock(doc);
        std::vector<uint8_t> bytes = head;
        // A length word of 4 and then the block number, low byte first: block 0x0123 would be
        // stored as 04 00 23 01 00 00.
        const uint8_t number[6] = {4, 0, BYTE(block), BYTE(block >> 8), BYTE(block >> 16), BYTE(block >> 24)};
        bytes.insert(bytes.end(), number, number + 6);
        if (c.effects) {
            // A length word of 44 followed by that many bytes, 46 in all. Offsets below count from
            // behind the length word, and bytes not set stay zero.
            BYTE e[46] = {44, 0};
            BYTE* b = e + 2;
            // Each colour is a long with a word right behind it that switches the effect on, here
            // at 4 and 8.
            PutLong(b + 4, 0x000000FF);  // text fill colour, on
            PutWord(b + 8, 1);
            PutLong(b + 18, 0x00FF0000);  // text shadow, on
            PutWord(b + 22, 1);
            PutLong(b + 24, 0x0000FF00);  // frame fill, on
            PutWord(b + 28, 1);
            PutWord(b + 30, 2);  // frame outline of 2 points, on
            PutLong(b + 32, 0x00000011);
            PutWord(b + 36, 1);
            bytes.insert(bytes.end(), e, e + 46);
        }
        CByteVectorDevice in(bytes);
        CDocumentObject* made = nullptr;
        // The older type number goes in, but the object that comes out of reading is one of
        // today's type, so it is no longer marked as an older kind.
        ASSERT_EQ(doc.db->CallObjectCreator(c.type, 0, &made), 0);
        Object object(dynamic_cast<CTextFrameObject*>(made));
        ASSERT_EQ(object->Read(&in), 0);
        int32_t position = 0;
        in.Tell(&position);
        EXPECT_EQ(position, static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(object->GetType(), OBJECT_TEXT_FRAME);
        // The stored 0x03 gains 0x10 here just as it does in the present form.
        EXPECT_EQ(object->m_common.m_handleFlags, 0x13);
        EXPECT_EQ(Text(object.get()), "ab\nc");
        EXPECT_EQ(Lines(object.get()), "3|1");
        EXPECT_FALSE(Exists(block, CTextBlockRecord::kType));  // the text block went with its word array
        CFrameRecord* frame = Frame(object.get());
        if (c.effects) {
            EXPECT_EQ(frame->m_fill.m_kind, 1);
            EXPECT_EQ(frame->m_fill.m_color, 0x0000FF00);
            EXPECT_EQ(frame->m_outline.m_kind, 6);
            // The older block counts the outline in whole points; the frame record keeps 16.16, so
            // 2 becomes 131072.
            EXPECT_EQ(frame->m_outline.m_width, 2 << 16);
            EXPECT_EQ(frame->m_outline.m_color, 0x00000011);
            // The older shadow belongs to the text: it turns up in the character style checked
            // below and leaves the frame itself without one.
            EXPECT_EQ(frame->m_shadow.m_kind, 0);
        } else {
            // Without effects the fill keeps the -2 that a new frame has.
            EXPECT_EQ(frame->m_fill.m_color, -2);
        }
        ReleaseRecord(frame);
        CTextRecord* text = object->GetTextRecord();
        CStyleIterator styles(text);
        // The iterator works on the locked text record, so the record is released only after the
        // last look at the style.
        styles.MoveTo(1);
        if (c.effects) {
            EXPECT_EQ(styles.m_style.m_fill.m_color, 0x000000FF);
        }
        EXPECT_EQ(styles.m_style.m_shadow.m_kind != 0, c.effects);
        ReleaseRecord(text);
    }
}

TEST_F(TextFrameObjects, CopiesOfStandaloneFramesTakeTheTextAndCopiesOfLinkedOnesStartEmpty)
{
    Object alone = NewFrame(kFrame);
    SetText(alone.get(), "alone");
    Object first = NewFrame(kFrame), second = NewFrame(RECT{4000, 0, 5200, 1800});
    // The frames are linked before the text is set, so that one text serves the whole chain.
    Link(first.get(), second.get());
    SetText(first.get(), "linked text that runs on");
    struct Case {
        const char* name;
        CTextFrameObject* source;
        const char* text;
    } cases[] = {{"standalone", alone.get(), "alone"}, {"first of a chain", first.get(), ""},
                 {"second of a chain", second.get(), ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object copy(new CTextFrameObject(OBJECT_TEXT_FRAME, doc.db.get()));
        ASSERT_EQ(copy->CopyFrom(c.source), 0);
        // A copy gets a frame record and a text record of its own; sharing either would let an
        // edit of the copy reach the source.
        EXPECT_NE(copy->GetFrameNumber(), c.source->GetFrameNumber());
        EXPECT_NE(copy->GetTextRecordNumber(), c.source->GetTextRecordNumber());
        EXPECT_EQ(Text(copy.get()), c.text);
        // The copy of a chain member does not join the chain, whichever member it was taken from.
        EXPECT_TRUE(copy->IsStandalone());
        EXPECT_EQ(copy->GetRect().left, c.source->GetRect().left);
        CTextRecord* text = copy->GetTextRecord();
        EXPECT_EQ(text->m_firstFrame, copy->GetFrameNumber());
        ReleaseRecord(text);
    }
    EXPECT_EQ(Text(alone.get()), "alone");
    // Asked through the second frame, the text is still the whole story and not just the part
    // shown there.
    EXPECT_EQ(Text(second.get()), "linked text that runs on");
}

TEST_F(TextFrameObjects, ReleasingTheFirstFrameDeletesTheTextAndALaterFrameOnlyItself)
{
    Object first = NewFrame(kFrame), second = NewFrame(RECT{4000, 0, 5200, 1800});
    Link(first.get(), second.get());
    // The numbers are noted first, because they are needed to look for the records after the
    // objects have let go of them.
    const LONG text = first->GetTextRecordNumber(), secondFrame = second->GetFrameNumber();
    // The later frame goes first: the text has to survive this, as the first frame still shows it.
    second->ReleaseReferences();
    EXPECT_FALSE(Exists(secondFrame));
    EXPECT_TRUE(Exists(text));
    const LONG firstFrame = first->GetFrameNumber();
    first->ReleaseReferences();
    EXPECT_FALSE(Exists(firstFrame));
    EXPECT_FALSE(Exists(text));
}

TEST_F(TextFrameObjects, ASnapshotBringsBackTheFramesLookAndPlace)
{
    Object object = NewFrame(kFrame);
    SetText(object.get(), "aaaa bbbb cccc");
    const std::string before = Lines(object.get());
    std::unique_ptr<CObjectState> state(object->CreateState());
    ASSERT_NE(dynamic_cast<CTextFrameState*>(state.get()), nullptr);
    // CreateState only makes the holder, which the caller owns; this call fills it.
    object->SaveState(state.get());
    CFrameRecord* frame = Frame(object.get());
    frame->m_fill = FillStyle{1, 0x123};
    ReleaseRecord(frame, TRUE);
    // At 1800 wide, 15 characters fit on a line, so the 14 of the text need one line instead of
    // three.
    object->SetRect(kFrame.left, kFrame.top, kFrame.left + 1800, kFrame.bottom);
    object->PlaceInRect(nullptr, 0);
    // Guards the test itself: had the layout not changed, finding the old lines after the restore
    // would prove nothing.
    ASSERT_NE(Lines(object.get()), before);
    object->RestoreState(state.get());
    EXPECT_EQ(object->GetRect().right, kFrame.right);
    EXPECT_EQ(Lines(object.get()), before);
    frame = Frame(object.get());
    // The fill set above is gone and the -2 of a new frame is back, so the record is restored as
    // well as the object's rectangle.
    EXPECT_EQ(frame->m_fill.m_color, -2);
    EXPECT_EQ(frame->m_rect.right, kFrame.right);
    ReleaseRecord(frame);
}

TEST_F(TextFrameObjects, PlacingReflowsOnANewSizeOrAMoveUnderAWrapOutlineOnly)
{
    Object object = NewFrame(kFrame);
    SetText(object.get(), "aaaa bbbb cccc");
    EXPECT_EQ(Lines(object.get()), "5|5|4");
    // Characters added behind the layout's back show whether a placement flowed the text.
    CTextRecord* text = object->GetTextRecord();
    // The text now has 16 characters while the layout still counts 14, so the sum of the line
    // counts tells whether a flow has run.
    Insert(text, 0, "zz");
    ReleaseRecord(text, TRUE);
    const RECT moved{kFrame.left + 900, kFrame.top, kFrame.right + 900, kFrame.bottom};
    object->SetRect(moved.left, moved.top, moved.right, moved.bottom);
    object->PlaceInRect(nullptr, 0);
    EXPECT_EQ(Lines(object.get()), "5|5|4") << "a move without wrap outline does not flow";
    CFrameRecord* frame = Frame(object.get());
    // The frame record follows the move even though the text was not flowed.
    EXPECT_EQ(frame->m_rect.left, moved.left);
    ReleaseRecord(frame);
    object->SetRect(moved.left, moved.top, moved.right + 600, moved.bottom);
    object->PlaceInRect(nullptr, 0);
    // The frame is now 1320 wide, enough for 11 characters, and 11 and 5 add up to the full 16.
    EXPECT_EQ(Lines(object.get()), "11|5") << "a new width flows the frame";

    // Frames that keep their size move without flowing.
    object->m_common.m_objectFlags |= OBJECT_KEEP_FRAME_SIZE;
    object->SetRect(0, 0, 600, 600);
    object->PlaceInRect(nullptr, 0);
    frame = Frame(object.get());
    // The origin follows the object to 0 but the size stays that of the last placement: 4020 -
    // 2700 = 1320 wide and 1800 high, not 600 by 600.
    EXPECT_EQ(frame->m_rect.right, moved.right + 600 - moved.left);
    EXPECT_EQ(frame->m_rect.bottom, 1800);
    ReleaseRecord(frame);
}

TEST_F(TextFrameObjects, TextRunsAroundObjectsAboveThatWrapAndFollowsWhenTheFrameMoves)
{
    CPageObjectList page(doc.db.get());
    Object owned = NewFrame(RECT{0, 0, 3600, 1800});
    // The list takes the object over from the smart pointer and deletes it in DeleteAll; the raw
    // pointer is only for use in between.
    CTextFrameObject* object = owned.release();
    page.AddTail(object);
    SetText(object, "aaaa bbbb cccc dddd eeee ffff");
    const std::string plain = Lines(object);
    auto* box = new CRectangleObject(doc.db.get());
    box->SetRect(0, 0, 1800, 400);  // over the first line's left half
    // Objects later in the list lie above earlier ones, and text gives way to those above it, so
    // the box must be added after the frame.
    page.AddTail(box);
    EXPECT_EQ(object->UpdateWrapOutline(TRUE), 0) << "wrap mode 0 leaves the text alone";
    EXPECT_EQ(Lines(object), plain);
    box->SetWrapMode(1);
    // The rectangle is the same as before; it is the new outline around the box that makes this
    // placement flow the text.
    object->PlaceInRect(nullptr, 0);
    const std::string around = Lines(object);
    EXPECT_NE(around, plain);
    CFrameRecord* frame = Frame(object);
    ASSERT_GT(frame->GetWordCount(), 0);
    // The box covers x 0 to 1800 down to y 400, and the first line lies within its height.
    EXPECT_GE(frame->GetWord(0).m_x, 1800) << "the first line starts right of the box";
    ReleaseRecord(frame);
    // The placement above has already stored this outline, so there is nothing left to change and
    // the answer is 0.
    EXPECT_EQ(object->UpdateWrapOutline(TRUE), 0) << "an unchanged outline is not stored again";
    // Moved down clear of the box, the text runs plain again.
    object->SetRect(0, 3600, 3600, 5400);
    object->PlaceInRect(nullptr, 0);
    EXPECT_EQ(Lines(object), plain);
    // A frame that shows no guides keeps its outline.
    object->m_common.m_handleFlags |= HANDLE_OWN_REFRESH;
    EXPECT_EQ(object->UpdateWrapOutline(TRUE), 0);
    page.DeleteAll();
}

TEST_F(TextFrameObjects, ATurnedFrameKeepsItsTextClearOfTheObjectOnThePage)
{
    CPageObjectList page(doc.db.get());
    Object owned = NewFrame(RECT{0, 0, 3600, 1800});
    CTextFrameObject* object = owned.release();
    page.AddTail(object);
    SetText(object, "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll");
    // A quarter turn about the centre (1800, 900): the frame stands from x 900 to 2700.
    object->m_common.m_angle = std::numbers::pi / 2;
    // The angle was set directly on the member, so the bounds have to be computed again before
    // anything relies on them.
    object->RecomputeBounds();
    auto* box = new CRectangleObject(doc.db.get());
    // Seen from the centre, the turn takes (x, y) to (y, -x). The box's middle at (-450, -1350)
    // therefore comes from (1350, -450), at the right end of the unturned frame.
    box->SetRect(900, -900, 1800, 0);  // over the turned frame's top left quarter
    box->SetWrapMode(1);
    page.AddTail(box);
    // The answer 1 tells that a different outline was stored, where an unchanged one gives 0.
    ASSERT_EQ(object->UpdateWrapOutline(TRUE), 1);
    CFrameRecord* frame = Frame(object);
    // The outline is kept in the frame's own unturned coordinates, so the layout can treat its
    // lines as horizontal at any angle.
    RECT wrap;
    frame->m_wrap.GetBounds(wrap);
    ReleaseRecord(frame);
    // Turned back about the centre the box lies on the frame's right end, across its full height:
    // x from 2700 to 3600, y from 0 to 900 (16.16 inches, the turn's rounding allowed).
    const LONG slack = 1 << 8;
    EXPECT_NEAR(wrap.left, FixedDiv(2700, 1800), slack);
    EXPECT_NEAR(wrap.right, FixedDiv(3600, 1800), slack);
    EXPECT_NEAR(wrap.top, FixedDiv(0, 1800), slack);
    EXPECT_NEAR(wrap.bottom, FixedDiv(900, 1800), slack);
    // The lines beside it end before it.
    frame = Frame(object);
    // The line is copied, so it can be checked after the record is released.
    const LineEntry first = frame->GetLine(0);
    ReleaseRecord(frame);
    EXPECT_LE(first.m_inkRight, 2700);
    page.DeleteAll();
}

TEST_F(TextFrameObjects, FlowsTellTheDocumentTheChangedBoxesOnThePage)
{
    struct Seen {
        RECT box;
        int16_t code;
        CDocumentObject* object;
    };
    // The hook is a plain function without captures, so it can reach the list only as a static.
    // Statics outlive a test run, hence the clearing.
    static std::vector<Seen> seen;
    seen.clear();
    doc.db->SetChangeHook(
        [](LPARAM, const RECT* area, int16_t code, CDocumentObject* object, LPARAM) -> LONG {
            seen.push_back(Seen{*area, code, object});
            return 0;
        },
        0);
    Object object = NewFrame(kFrame);
    SetText(object.get(), "aaaa bbbb cccc");
    struct Case {
        const char* name;
        double angle;
        int16_t code;
    } cases[] = {{"upright", 0.0, 1}, {"turned", 0.5, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        object->m_common.m_angle = c.angle;
        object->RecomputeBounds();
        CTextRecord* text = object->GetTextRecord();
        // The second line grows from 5 to 6 characters, which still fit in 720 units. In the
        // upright case the third line therefore stays put and only the second is reported.
        Insert(text, 6, "x");
        ReleaseRecord(text, TRUE);
        // The layout must first learn that one character came in at position 6; only then do the
        // stored line counts match the text that FlowRange works on.
        AdjustLayoutForEdit(doc.db.get(), object->GetFrameNumber(), 6, 1);
        // Drops what building the frame and the preparations reported, so only the flow below is
        // judged.
        seen.clear();
        ASSERT_EQ(object->FlowRange(6, 7), 0);
        ASSERT_FALSE(seen.empty());
        bool old = false;
        for (const Seen& s : seen) {
            EXPECT_EQ(s.object, object.get());
            if (c.angle == 0.0) {
                // The second line, in page coordinates.
                EXPECT_GE(s.box.left, kFrame.left);
                EXPECT_GE(s.box.top, kFrame.top + 300);
                EXPECT_LE(s.box.bottom, kFrame.top + 600);
            } else {
                EXPECT_EQ(s.code, 3);
            }
            // One report with the expected code is enough for the upright frame, while for the
            // turned one each report is also held to code 3 above.
            old = old || s.code == c.code;
        }
        EXPECT_TRUE(old);
        seen.clear();
        object->SetInDocument(FALSE);
        ASSERT_EQ(object->FlowRange(0, -1), 0);
        EXPECT_TRUE(seen.empty()) << "a frame out of the document reports nothing";
        object->SetInDocument(TRUE);
    }
    // Taken off again before the test ends, so nothing calls the hook while the frame goes away.
    doc.db->SetChangeHook(nullptr, 0);
}

// Text that an edit of the first frame pushes on into the second frame of the chain is
// reported through the second frame's own object, which the flow finds on the frame's page.
TEST_F(TextFrameObjects, AFlowIntoTheNextFrameReportsThroughThatFramesObject)
{
    static std::vector<CDocumentObject*> seen;
    seen.clear();
    auto* directory = doc.Lock<CDocumentDirectory>(CDocumentDatabase::kDirectoryNumber);
    ASSERT_NE(directory, nullptr);
    LONG page = 0;
    // Hands back the number of the new page, which the frame records need below.
    ASSERT_EQ(directory->InsertPage(-1, &page), 0);
    auto* pageRecord = dynamic_cast<CPageRecord*>(directory->GetPageData(page));
    ASSERT_NE(pageRecord, nullptr);
    Object first = NewFrame(kFrame), second = NewFrame(RECT{kFrame.right + 1800, kFrame.top, kFrame.right + 2520,
                                                           kFrame.bottom});
    Link(first.get(), second.get());
    for (CTextFrameObject* object : {first.get(), second.get()}) {
        CFrameRecord* frame = Frame(object);
        // The frame record names its page; the flow needs this to find the page whose list holds
        // the next frame's object.
        frame->m_pageRecord = page;
        ReleaseRecord(frame, TRUE);
    }
    // Six lines of six characters fill the first frame; the seventh goes on into the second.
    SetText(first.get(), "aaaaa bbbbb ccccc ddddd eeeee fffff ggggg");
    // From here the page's list has the objects, which is where the flow looks for them.
    CTextFrameObject* shown[] = {first.release(), second.release()};
    for (CTextFrameObject* object : shown)
        pageRecord->m_objects.AddTail(object);
    doc.db->SetChangeHook(
        [](LPARAM, const RECT*, int16_t, CDocumentObject* object, LPARAM) -> LONG {
            seen.push_back(object);
            return 0;
        },
        0);
    CTextRecord* text = shown[0]->GetTextRecord();
    // Six more characters make a full line at the top. The first frame still holds six lines, so
    // "fffff " and "ggggg" end up in the second, which gives "6|5".
    Insert(text, 0, "hhhhh ");
    ReleaseRecord(text, TRUE);
    AdjustLayoutForEdit(doc.db.get(), shown[0]->GetFrameNumber(), 0, 6);
    // The range names only the inserted characters; the flow has to carry on by itself into the
    // next frame.
    ASSERT_EQ(shown[0]->FlowRange(0, 6), 0);
    doc.db->SetChangeHook(nullptr, 0);
    EXPECT_EQ(Lines(shown[1]), "6|5");
    EXPECT_NE(std::find(seen.begin(), seen.end(), shown[0]), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), shown[1]), seen.end()) << "the second frame's lines moved";
    // The page is given back through the directory, so this comes before the directory is
    // released.
    directory->ReleaseCurrentPage();
    ReleaseRecord(directory);
}

TEST_F(TextFrameObjects, AutoSizedFramesFollowTheirTextAndGiveBackWhatTheyLeave)
{
    static std::vector<std::pair<RECT, int16_t>> seen;
    seen.clear();
    doc.db->SetChangeHook(
        [](LPARAM, const RECT* area, int16_t code, CDocumentObject*, LPARAM) -> LONG {
            seen.emplace_back(*area, code);
            return 0;
        },
        0);
    // Three characters are 360 units wide and one line is 300 high. Auto width moves only the
    // right edge to 2160, auto height only the bottom edge to 2100.
    struct Case {
        const char* name;
        DWORD flags;
        LONG right, bottom;  // after "abc", then after "a\nb\nc" with its first two characters gone
    } cases[] = {{"auto width", 0x02, 1800 + 360, 1800 + 1800}, {"auto height", 0x20, 1800 + 1800, 1800 + 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object object = NewFrame(RECT{1800, 1800, 3600, 3600}, c.flags);
        SetText(object.get(), "abc");
        EXPECT_EQ(object->GetRect().right, c.right);
        EXPECT_EQ(object->GetRect().bottom, c.bottom);
        CFrameRecord* frame = Frame(object.get());
        EXPECT_EQ(frame->m_rect.right, c.right);
        EXPECT_EQ(frame->m_flags, c.flags) << "the flags come back after sizing";
        ReleaseRecord(frame);
        // Longer, then shorter again: the area left behind is drawn again.
        CTextRecord* text = object->GetTextRecord();
        // This gives "abcdefg" and "hij": the widest line grows to 7 characters and the text to
        // two lines, so either kind of frame has to grow.
        Insert(text, 3, "defg\nhij");
        ReleaseRecord(text, TRUE);
        ASSERT_EQ(object->FlowRange(0, -1), 0);
        const RECT grown = object->GetRect();
        EXPECT_TRUE(grown.right > c.right || grown.bottom > c.bottom);
        text = object->GetTextRecord();
        // Takes out the 8 characters inserted above, which leaves "abc" again.
        ASSERT_EQ(text->DeleteText(3, 8), 0);
        ReleaseRecord(text, TRUE);
        // Only the reports of the shrinking flow count for the check below.
        seen.clear();
        ASSERT_EQ(object->FlowRange(0, -1), 0);
        EXPECT_EQ(object->GetRect().right, c.right);
        EXPECT_EQ(object->GetRect().bottom, c.bottom);
        // The whole strip the frame gave back is drawn again, not only the lines it held.
        bool gaveBack = false;
        // A single report must cover the whole strip between the new edge and the grown one;
        // several smaller boxes would not pass. For auto height that is the band below y 2100.
        for (const auto& [box, code] : seen)
            gaveBack = gaveBack || (code == 1 && (c.flags == 0x02 ? box.left <= c.right && box.right >= grown.right &&
                                                                        box.top <= 1800 && box.bottom >= grown.bottom
                                                                  : box.top <= c.bottom && box.bottom >= grown.bottom &&
                                                                        box.left <= 1800 && box.right >= grown.right));
        EXPECT_TRUE(gaveBack);
    }
    doc.db->SetChangeHook(nullptr, 0);
}

TEST_F(TextFrameObjects, DescriptionsQuoteTheFirstLineWithText)
{
    // Knows one field, 0xE001, as "Ann". For other codes it answers null, and the description then
    // shows a question mark.
    struct Field : CMergeFieldSource {
        CDatabaseRecord* GetFieldListRecord() override { return nullptr; }
        const WORD* GetCodeText(WORD code) override
        {
            static const WORD name[] = {'A', 'n', 'n', 0};
            return code == 0xE001 ? name : nullptr;
        }
    } fields;
    doc.server.SetMergeFieldSource(&fields);
    struct Case {
        const char* name;
        std::vector<WORD> text;
        // The size includes the closing zero: 12 leaves room for two quotes, six letters and three
        // dots.
        int size;
        const char* expected;
    } cases[] = {
        {"one word", Codes("Hello"), 40, "\"Hello\""},
        // A paragraph end stops the excerpt, shown as dots.
        {"two paragraphs", Codes("first\nsecond"), 40, "\"first...\""},
        {"empty lines first", Codes("\n\nsecond line"), 40, "\"second line\""},
        {"a tab and others", {'a', 9, 'b', 0xE9, 'c'}, 40, "\"a b*c\""},
        {"long line", Codes("abcdefghij"), 12, "\"abcdef...\""},
        {"fields", {'T', 'o', ' ', 0xE001, ' ', 0xE002}, 40, "\"To Ann ?\""},
    };
    // In the excerpt a tab becomes a space and the character 0xE9 a star, and empty lines at the
    // start are skipped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At 36000 wide a line holds 300 characters, so no excerpt ends early because of a line
        // break.
        Object object = NewFrame(RECT{0, 0, 36000, 1800});
        CTextRecord* text = object->GetTextRecord();
        ASSERT_EQ(text->InsertText(0, c.text.data(), static_cast<LONG>(c.text.size())), 0);
        ReleaseRecord(text, TRUE);
        ASSERT_EQ(object->FlowRange(0, -1), 0);
        char buffer[64];
        // Filled with a letter, so a missing closing zero would show in the comparison.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(object->GetDescription(buffer, c.size), 1);
        EXPECT_STREQ(buffer, c.expected);
    }
    // The source is a local of this test, so the server must let go of it before it goes out of
    // scope.
    doc.server.SetMergeFieldSource(nullptr);
    // Without laid-out characters or records there is nothing to quote.
    Object empty = NewFrame(RECT{0, 0, 36000, 1800});
    CFrameRecord* frame = Frame(empty.get());
    frame->RemoveLines(0, frame->GetLineCount());
    ReleaseRecord(frame, TRUE);
    // Starts out non-empty, so the check shows that the call really wrote an empty string.
    char buffer[32] = "x";
    EXPECT_EQ(empty->GetDescription(buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 0);
    // This object was never given a frame number, so there is no record to ask at all.
    CTextFrameObject none(OBJECT_TEXT_FRAME, doc.db.get());
    EXPECT_EQ(none.GetDescription(buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(TextFrameObjects, StandaloneFitAndGuideStates)
{
    Object first = NewFrame(kFrame, 0x01), second = NewFrame(kFrame);
    EXPECT_TRUE(first->IsStandalone());
    EXPECT_TRUE(first->IsFitText());
    EXPECT_FALSE(second->IsFitText());
    // This member number alone takes away both standing alone and the guides, with no link
    // involved.
    first->m_common.m_memberNumber = kFixedFrameMember;
    EXPECT_FALSE(first->IsStandalone());
    EXPECT_FALSE(first->ShowsGuides());
    first->m_common.m_memberNumber = 3;
    EXPECT_TRUE(first->ShowsGuides());
    first->m_common.m_handleFlags |= HANDLE_OWN_REFRESH;
    EXPECT_FALSE(first->ShowsGuides());
    Link(first.get(), second.get());
    EXPECT_FALSE(first->IsStandalone());
    EXPECT_FALSE(second->IsStandalone());
}

TEST_F(TextFrameObjects, HitsAreTakenInTheTurnedRectangle)
{
    Object object = NewFrame(RECT{0, 0, 3600, 360});
    struct Case {
        double angle;
        POINT point;
        BOOL hit;
    } cases[] = {
        {0.0, {1800, 180}, TRUE}, {0.0, {1800, 1000}, FALSE},  {0.0, {3700, 180}, FALSE},
        // A quarter turn stands the frame upright about its centre (1800, 180).
        {std::numbers::pi / 2, {1800, 1500}, TRUE}, {std::numbers::pi / 2, {3400, 180}, FALSE},
    };
    // After the quarter turn the frame covers x 1620 to 1980 and y -1620 to 1980. So (1800, 1500)
    // is a hit, and (3400, 180), which lay inside the upright frame, is not.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << ' ' << c.point.x << ',' << c.point.y);
        object->m_common.m_angle = c.angle;
        object->RecomputeBounds();
        EXPECT_EQ(object->HitTestPoint(c.point), c.hit);
    }
}

TEST_F(TextFrameObjects, TextIsClippedAtTheFramesTopAndBottomOnly)
{
    DibContext dib(400, 400);
    // 7500 units are the full 400 pixels of the bitmap.
    dib.rc.m_docClipRect = RECT{0, 0, 7500, 7500};
    Object object = NewFrame(RECT{1800, 1800, 3600, 3600});  // 96..192 pixels
    struct Case {
        double angle;
        POINT inside, outside;
    } cases[] = {{0.0, {20, 150}, {150, 60}}, {std::numbers::pi / 2, {150, 20}, {60, 150}}};
    // The open sides turn with the frame. Upright, the band is y 96 to 192 and x 20 lies in it;
    // after a quarter turn the band is x 96 to 192, so y 20 is inside and x 60 is out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        object->m_common.m_angle = c.angle;
        object->RecomputeBounds();
        HRGN region = nullptr;
        ASSERT_EQ(object->CreateClipRegion(&region, &dib.rc, 0), 1);
        ASSERT_NE(region, nullptr);
        EXPECT_TRUE(PtInRegion(region, c.inside.x, c.inside.y)) << "left or right of the frame is inside";
        EXPECT_FALSE(PtInRegion(region, c.outside.x, c.outside.y)) << "above the frame is outside";
        // The region belongs to the caller, who has to delete it.
        DeleteObject(region);
    }
}

TEST_F(TextFrameObjects, AnEditedFrameWithItsBitmapIsOpaqueOnScreenOnly)
{
    Object object = NewFrame(kFrame);
    CRenderContext screen, printer;
    // A count of pages being printed is what makes this context a printer to the frame.
    printer.m_printingPages = 1;
    EXPECT_FALSE(object->IsOpaque(&screen));
    object->SetEditMode(TRUE);
    DibContext dib(8, 8);
    HBITMAP bitmap = CreateCompatibleBitmap(dib.target.Hdc(), 4, 4);
    object->SetCachedBitmap(bitmap, RECT{0, 0, 4, 4});
    EXPECT_TRUE(object->IsOpaque(&screen));
    EXPECT_FALSE(object->IsOpaque(&printer));
    // Its refresh area takes in the bitmap's (96 pixels are 1800 units at this context).
    object->SetCachedBitmap(bitmap, RECT{0, 0, 192, 192});
    EXPECT_LE(object->GetRefreshRect(&dib.rc).left, 0);
    EXPECT_GE(object->GetRefreshRect(&dib.rc).bottom, 3600);
    EXPECT_GT(object->GetRefreshRect(&printer).left, 0);
    object->SetEditMode(FALSE);
    EXPECT_FALSE(object->IsOpaque(&screen)) << "leaving edit mode forgets the bitmap";
    EXPECT_EQ(object->m_cachedBitmap, HBITMAP{});
    // The object only borrowed the handle: it is cleared on leaving edit mode, and the bitmap is
    // still the test's to delete.
    DeleteObject(bitmap);
}

TEST_F(TextFrameObjects, TheDocumentFindsTheFrameObjectOfAFrameRecord)
{
    Object object = NewFrame(kFrame);
    CPageObjectList page(doc.db.get());
    CTextFrameObject* raw = object.release();
    page.AddTail(raw);
    EXPECT_EQ(doc.db->FindFrameObjectInList(&page, raw->GetFrameNumber()), raw);
    // An unknown number gives null, not the nearest or the last frame.
    EXPECT_EQ(doc.db->FindFrameObjectInList(&page, raw->GetFrameNumber() + 1000), nullptr);
    page.DeleteAll();
}

TEST_F(TextFrameObjects, DamagedRecordsGiveNeutralAnswers)
{
    CTextFrameObject object(OBJECT_TEXT_FRAME, doc.db.get());
    object.SetRect(0, 0, 1800, 1800);
    // No record has this number, so each call below has to cope with a failing lookup.
    object.SetFrameNumber(999);
    EXPECT_EQ(object.GetTextRecordNumber(), 0);
    EXPECT_EQ(object.GetMargins().left, 0);
    EXPECT_EQ(object.GetRefreshRect().right, object.GetBounds().right);
    EXPECT_EQ(object.UpdateWrapOutline(TRUE), 0);
    // Questions get a neutral value, but a flow that could not run has to say so with an error
    // code.
    EXPECT_NE(object.FlowRange(0, -1), 0);
    // Returns nothing to check; the test is that it comes back at all.
    object.PlaceInRect(nullptr, 0);
    DibContext dib(100, 100);
    CRenderResult* result = DrawFrameText(&dib.rc, RECT{0, 0, 1800, 1800}, nullptr, &object);
    ASSERT_NE(result, nullptr);
    // Drawing reports the missing frame through its result, of the kind that stands for an error.
    EXPECT_TRUE(IsRenderErrorRecord(result));
    EXPECT_EQ(result->m_kind, RENDER_ERROR);
    // Clears the number that names no record before the object on the stack is destroyed.
    object.SetFrameNumber(0);
}

}  // namespace
