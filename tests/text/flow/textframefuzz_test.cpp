// Damaged text frames on a stored page: each kind of damage answers a code, never loops or
// crashes, the damaged frame draws empty and the objects after it on the page still draw. The
// documents are the seeds of the text frame objects' fuzzing entry point, replayed here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "pageobjects/pagerecord.h"
#include "pageobjects/shapeobject.h"
#include "tests/pageobjects/objectdoc.h"
#include "tests/text/support/frame_document.h"
#include "tests/text/support/framefuzz.h"

namespace {

// A page with a frame of a two-frame story and a filled box to its right, out of the text's way.
struct DamagedPage {
    // Record numbers stay valid across storing: they are taken while the document is built and
    // used again on a database rebuilt from its bytes.
    LONG page = 0;
    LONG text = 0;
    LONG frames[2] = {};
};

// Both frames end at x 1800, so the box shares no pixel with them. Its middle (2850, 750) falls on
// pixel (152, 40) at 96 pixels per inch.
constexpr RECT kBox{2400, 300, 3300, 1200};

// The name serves both as the test's name and as the seed's file name, so it must be unique and
// hold only letters, digits and underscores.
struct Damage {
    const char* name;
    std::function<void(FrameDocument&, CTextFrameObject* first, DamagedPage&)> apply;
};

// GoogleTest finds this by argument lookup; otherwise it would print the raw bytes of the struct
// as the parameter.
void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.name; }

// A failed assertion here leaves only this helper: the change is skipped, the failure is recorded
// and the caller carries on.
void WithFrame(FrameDocument& doc, LONG number, const std::function<void(CFrameRecord*)>& change)
{
    ERRORCODE error = 0;
    auto* frame = dynamic_cast<CFrameRecord*>(doc.doc.db->LockRecord(number, &error, CFrameRecordBase::kType, FALSE));
    ASSERT_NE(frame, nullptr) << error;
    change(frame);
    ReleaseRecord(frame, TRUE);
}

// The first row is the undamaged control. A new row also raises the number of seeds the replay
// test below demands, so the corpus must gain its file too.
const Damage kDamages[] = {
    {"intact", [](FrameDocument&, CTextFrameObject*, DamagedPage&) {}},
    {"missing_frame_record", [](FrameDocument&, CTextFrameObject* f, DamagedPage&) { f->SetFrameNumber(4000); }},
    {"frame_record_of_another_kind",
     [](FrameDocument&, CTextFrameObject* f, DamagedPage& p) { f->SetFrameNumber(p.text); }},
    {"chain_that_loops",
     [](FrameDocument& d, CTextFrameObject*, DamagedPage& p) {
         // Following the next links now gives first, second, first and so on without an end; the
         // line below closes the ring backwards as well.
         WithFrame(d, p.frames[1], [&](CFrameRecord* r) { r->m_nextFrame = p.frames[0]; });
         WithFrame(d, p.frames[0], [&](CFrameRecord* r) { r->m_previousFrame = p.frames[1]; });
     }},
    {"frame_of_another_story",
     [](FrameDocument& d, CTextFrameObject*, DamagedPage& p) {
         FrameDocument::Object other = d.NewFrame(RECT{0, 0, 600, 600});
         const LONG number = other->GetFrameNumber();
         other->SetFrameNumber(0);  // its records stay in the document
         WithFrame(d, p.frames[1], [&](CFrameRecord* r) { r->m_nextFrame = number; });
     }},
    {"first_character_past_the_text",
     [](FrameDocument& d, CTextFrameObject*, DamagedPage& p) {
         // The story has 58 characters, so a start of 900000 lies far outside it.
         WithFrame(d, p.frames[0], [](CFrameRecord* r) { r->m_firstChar = TextPosition{900000, 3, 899000}; });
     }},
    {"counts_past_the_arrays",
     [](FrameDocument& d, CTextFrameObject*, DamagedPage& p) {
         WithFrame(d, p.frames[0], [](CFrameRecord* r) {
             LineEntry line;
             // The largest signed 32-bit number: a 32-bit running total overflows as soon as one
             // more is added to it.
             line.m_characters = 0x7FFFFFFF;
             line.m_words = 0x7FFFFFFF;
             line.m_baseline = 300;
             line.m_ascent = 240;
             line.m_inkRight = 1000;
             // The line goes in at index 0, ahead of the lines already laid out, so a walk from
             // the top meets its counts first.
             r->InsertLines(0, &line, 1);
         });
     }},
    {"no_text_record",
     [](FrameDocument& d, CTextFrameObject*, DamagedPage& p) {
         WithFrame(d, p.frames[0], [](CFrameRecord* r) { r->m_textRecord = 0; });
     }},
};

// The stored document of the page: the first frame of the story, the box, the second frame.
std::vector<uint8_t> PageDocument(const Damage& damage, DamagedPage* numbers)
{
    FrameDocument doc;
    auto* page = dynamic_cast<CPageRecord*>(doc.doc.db->NewRecord(CPageRecord::kType, 0));
    EXPECT_NE(page, nullptr);
    DamagedPage p;
    p.page = page->GetNumber();
    FrameDocument::Object first = doc.NewFrame(RECT{300, 300, 1800, 900});
    FrameDocument::Object second = doc.NewFrame(RECT{300, 1200, 1800, 1800});
    doc.Link(first.get(), second.get());
    doc.SetText(first.get(), "a story that runs from the first frame into the second one");
    p.text = first->GetTextRecordNumber();
    p.frames[0] = first->GetFrameNumber();
    p.frames[1] = second->GetFrameNumber();
    auto* box = new CRectangleObject(doc.doc.db.get());
    box->SetRect(kBox.left, kBox.top, kBox.right, kBox.bottom);
    box->m_shape.m_fill = FillStyle{1, static_cast<LONG>(0xFF000000)};
    // The damage comes after linking and layout, which would otherwise work on broken records, and
    // before the page is stored, so that a frame number changed on the object is written with it.
    damage.apply(doc, first.get(), p);
    page->m_objects.AddTail(first.release());
    page->m_objects.AddTail(box);
    page->m_objects.AddTail(second.release());
    ReleaseRecord(page, TRUE);
    EXPECT_EQ(doc.doc.db->Close(), 0);
    EXPECT_EQ(doc.doc.db->Flush(FALSE), 0);
    doc.doc.db.reset();
    // The record numbers are optional; a null pointer skips them.
    if (numbers)
        *numbers = p;
    return doc.doc.device.Bytes();
}

class DamagedFrames : public ::testing::TestWithParam<Damage>, public FrameTypesRegistered {};

TEST_P(DamagedFrames, DrawEmptyAndLeaveTheRestOfThePageDrawn)
{
    DamagedPage numbers;
    const std::vector<uint8_t> bytes = PageDocument(GetParam(), &numbers);
    // With the variable set to a non-empty value, the run also writes each document into the
    // corpus folder of the source tree, replacing the seed of that name.
    if (const char* update = std::getenv("ORV_UPDATE_FIXTURES"); update && *update) {
        const std::string path = std::string(ORV_SOURCE_DIR) + "/tests/fuzz/corpus/textframe/" + GetParam().name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The counts are the same for each row: a frame whose record cannot be used is still walked,
    // and the page still counts as drawn.
    const framefuzz::Result walked = framefuzz::Run(bytes.data(), bytes.size());
    EXPECT_EQ(walked.frames, 2);
    EXPECT_EQ(walked.pagesDrawn, 1);

    // Drawing starts from the stored bytes alone, with no object or record left over from building
    // them.
    TextDocument doc(bytes);
    ERRORCODE error = 0;
    auto* page = dynamic_cast<CPageRecord*>(doc.db->LockRecord(numbers.page, &error, CPageRecord::kType, FALSE));
    ASSERT_NE(page, nullptr) << error;
    DibContext dib(192, 144);  // 96 pixels per inch: 1800 units are 96 pixels
    // The area covers the bitmap exactly: 3600 units are 192 pixels and 2700 units are 144.
    const RECT area{0, 0, 1800 * 2, 1350 * 2};
    dib.rc.m_docClipRect = area;
    // The box sits between the two frames in the list, so drawing has to get past the damaged
    // first one to reach it.
    EXPECT_EQ(DrawObjectList(&page->m_objects, &dib.rc, &area, nullptr, nullptr, 0), nullptr);
    // The box's middle is black whatever became of the frames.
    EXPECT_EQ(dib.target.Pixel(2850 * 96 / 1800, 750 * 96 / 1800), RGB(0, 0, 0));
    ReleaseRecord(page);
}

INSTANTIATE_TEST_SUITE_P(Pages, DamagedFrames, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST(TextFrameFuzzCorpus, EverySeedReplays)
{
    FrameTypesRegistered registered;
    const std::filesystem::path corpus = std::filesystem::path(ORV_SOURCE_DIR) / "tests/fuzz/corpus/textframe";
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        framefuzz::Run(bytes.data(), bytes.size());  // the sanitizers catch what goes wrong
        ++replayed;
    }
    // The folder may hold more seeds than the table has rows, but not fewer.
    EXPECT_GE(replayed, static_cast<int>(std::size(kDamages)));
}

}  // namespace
