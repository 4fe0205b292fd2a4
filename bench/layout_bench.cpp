// Laying out a linked story: 100 frames (one a page) holding about 300,000 characters with a
// bold run and a size change every few hundred characters and a paragraph about every 500.
// BM_FullLayout times the layout from scratch; BM_EditRelayout makes 1,000 single-character
// edits at random places (typing, and every fourth one deleting) and times the re-layout after
// each (the stored counts brought in step with the edit, then the flow; the text edit itself is
// not counted); the counters give the median and the worst re-layout in microseconds. The
// worst ones are edits that move a line into the next frame: every later frame then changes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"
#include "tests/text/support/fixed_text_server.h"
#include "text/flow/textflow.h"
#include "text/model/framerecord.h"
#include "text/model/recordtypes.h"
#include "text/model/styledescriptors.h"
#include "text/model/textrecord.h"
#include "text/model/textstyle.h"

namespace {

constexpr int kFrames = 100;
constexpr LONG kLength = 300000;

struct LinkedStory {
    CByteVectorDevice device;
    CFixedTextServer server;
    std::unique_ptr<CDocumentDatabase> db;
    CTextRecord* text = nullptr;
    std::vector<LONG> frames;

    LinkedStory()
    {
        RegisterTextRecordTypes();
        InstallTextFlow();
        db = std::make_unique<CDocumentDatabase>(&device, &server);
        db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        db->CreateNew(0);
        ReleaseRecord(db->NewRecord(1, 0));
        ReleaseRecord(db->NewRecord(2, 0), TRUE);
        text = dynamic_cast<CTextRecord*>(db->NewTextRecord());
        ParagraphEntry entry = ParagraphEntry::Init();
        text->InsertParagraphs(0, &entry, 1);
        std::mt19937 random(7);
        std::vector<WORD> codes;
        while (static_cast<LONG>(codes.size()) < kLength) {
            const int word = 2 + static_cast<int>(random() % 9);
            for (int i = 0; i < word; ++i)
                codes.push_back(static_cast<WORD>('a' + random() % 26));
            codes.push_back(random() % 80 == 0 ? 10 : 32);
        }
        constexpr LONG kChunk = 50000;
        for (LONG at = 0; at < kLength; at += kChunk)
            text->InsertText(at, codes.data() + at, std::min(kChunk, kLength - at));
        CTextStyle bold = Only();
        bold.m_bold = 1;
        CTextStyle large = Only();
        large.m_size = large.m_nominalSize = 18 << 16;
        for (LONG at = 0; at + 400 <= kLength; at += 400) {
            text->ApplyCharStyle(at, at + 30, bold);
            text->ApplyCharStyle(at + 200, at + 210, large);
        }
        // A frame of 4 by 8.4 inches on each page: about 3,000 characters.
        for (int i = 0; i < kFrames; ++i) {
            auto* frame = dynamic_cast<CFrameRecord*>(db->NewRecord(CFrameRecordBase::kType, 0));
            frame->SetTextRecord(text->GetNumber());
            frame->m_rect = RECT{900, 900, 900 + 7200, 900 + 15120};
            frame->m_firstChar = i == 0 ? TextPosition{} : TextPosition{-1, -1, 0};
            if (i > 0) {
                frame->m_previousFrame = frames.back();
                ERRORCODE error = 0;
                auto* previous = dynamic_cast<CFrameRecord*>(db->LockRecord(frames.back(), &error, -1, FALSE));
                previous->m_nextFrame = frame->GetNumber();
                ReleaseRecord(previous, TRUE);
            } else {
                text->m_firstFrame = frame->GetNumber();
            }
            frames.push_back(frame->GetNumber());
            ReleaseRecord(frame, TRUE);
        }
    }
    ~LinkedStory() { ReleaseRecord(text, TRUE); }

    CTextStyle Only()
    {
        CTextStyle style(db.get());
        for (WORD op = 0; op <= kLastCharacterOpcode; ++op)
            SetStyleAttributeMixed(op, style);
        style.SetParagraphMixed();
        return style;
    }
    void Flow(LONG first, LONG last)
    {
        CTextFlow flow(frames.front(), db.get(), first, last);
        flow.Flow();
        if (flow.m_state != CTextFlow::Done)
            std::abort();
    }
};

double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

void BM_FullLayout(benchmark::State& state)
{
    LinkedStory story;
    for (auto _ : state)
        story.Flow(0, -1);
}

void BM_EditRelayout(benchmark::State& state)
{
    LinkedStory story;
    story.Flow(0, -1);
    std::mt19937 random(11);
    std::vector<double> times;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const LONG length = story.text->GetLength();
            const LONG at = static_cast<LONG>(random() % static_cast<unsigned>(length));
            // The edit of the text itself is not part of the re-layout; keeping the stored
            // counts in step with it is.
            auto start = std::chrono::steady_clock::now();
            if (i % 4 == 3) {
                AdjustLayoutForEdit(story.db.get(), story.frames.front(), at, -1);
                const auto paused = std::chrono::steady_clock::now();
                story.text->DeleteText(at, 1);
                start += std::chrono::steady_clock::now() - paused;
                story.Flow(at, at);
            } else {
                const WORD code = static_cast<WORD>('a' + random() % 26);
                story.text->InsertText(at, &code, 1);
                start = std::chrono::steady_clock::now();
                AdjustLayoutForEdit(story.db.get(), story.frames.front(), at, 1);
                story.Flow(at, at + 1);
            }
            times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
    }
    state.counters["median_us"] = Median(times);
    state.counters["worst_us"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
}

}  // namespace

BENCHMARK(BM_FullLayout)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditRelayout)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
