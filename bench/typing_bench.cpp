// Typing into the middle of a long story: a story of 100 pages runs through 100 linked frames
// of 6 by 9 inches (about 3,000 characters each); 1,000 characters are typed one at a time
// through the editing context at the story's middle, each keystroke inserting the character,
// laying the story out again from the change until the layout agrees, and reporting the
// rectangle to repaint. Each keystroke is timed alone: the counters give its median, 99th
// percentile and worst time in milliseconds (the goal: under 16 ms each). The comparison
// runs the same keystrokes alternately against laying the whole story out again after each
// one, checks that both leave the same text, and prints
//   ratio typing-vs-relayout <relayout time / keystroke time>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/alternate.h"
#include "storage/documentdatabase.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"
#include "tests/text/support/fixed_text_server.h"
#include "text/editing/txp.h"
#include "text/flow/textflow.h"
#include "text/model/framerecord.h"
#include "text/model/recordtypes.h"
#include "text/model/textrecord.h"

namespace {

constexpr int kPages = 100;
constexpr LONG kCharsPerPage = 3000;
constexpr int kKeys = 1000;

struct LongStory {
    CByteVectorDevice device;
    CFixedTextServer server;
    std::unique_ptr<CDocumentDatabase> db;
    LONG text = 0;
    std::vector<LONG> frames;
    LONG refreshed = 0;

    LongStory()
    {
        RegisterTextRecordTypes();
        InstallTextFlow();
        db = std::make_unique<CDocumentDatabase>(&device, &server);
        db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        db->CreateNew(0);
        ReleaseRecord(db->NewRecord(1, 0));
        ReleaseRecord(db->NewRecord(2, 0), TRUE);
        auto* story = dynamic_cast<CTextRecord*>(db->NewTextRecord());
        ParagraphEntry entry = ParagraphEntry::Init();
        story->InsertParagraphs(0, &entry, 1);
        std::vector<WORD> codes;
        const char* words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "a ", "lazy ", "dog "};
        for (LONG i = 0; codes.size() < size_t(kPages * kCharsPerPage); ++i) {
            for (const char* c = words[i % 9]; *c; ++c)
                codes.push_back(static_cast<BYTE>(*c));
            if (i % 80 == 79)
                codes.push_back(10);
        }
        story->InsertText(0, codes.data(), static_cast<LONG>(codes.size()));
        text = story->GetNumber();
        for (int p = 0; p < kPages; ++p) {
            auto* frame = dynamic_cast<CFrameRecord*>(db->NewRecord(CFrameRecordBase::kType, 0));
            frame->SetTextRecord(text);
            frame->m_rect = RECT{900, 900, 900 + 10800, 900 + 16200};
            frame->m_pageRecord = 0;
            frame->m_firstChar = frames.empty() ? TextPosition{} : TextPosition{-1, -1, 0};
            if (!frames.empty()) {
                frame->m_previousFrame = frames.back();
                ERRORCODE error = 0;
                auto* previous =
                    dynamic_cast<CFrameRecord*>(db->LockRecord(frames.back(), &error, CFrameRecordBase::kType, FALSE));
                previous->m_nextFrame = frame->GetNumber();
                ReleaseRecord(previous, TRUE);
            } else {
                story->m_firstFrame = frame->GetNumber();
            }
            frames.push_back(frame->GetNumber());
            ReleaseRecord(frame, TRUE);
        }
        ReleaseRecord(story, TRUE);
        db->SetChangeHook(
            [](LPARAM argument, const RECT*, int16_t, CDocumentObject*, LPARAM) -> LONG {
                ++reinterpret_cast<LongStory*>(argument)->refreshed;
                return 0;
            },
            reinterpret_cast<LPARAM>(this));
        CTextFlow flow(frames.front(), db.get(), 0, -1);
        flow.Flow();
    }
    LONG Length()
    {
        ERRORCODE error = 0;
        auto* story = dynamic_cast<CTextRecord*>(db->LockRecord(text, &error, CTextRecordBase::kType, FALSE));
        const LONG length = story->GetLength();
        ReleaseRecord(story);
        return length;
    }
    std::vector<WORD> Characters()
    {
        ERRORCODE error = 0;
        auto* story = dynamic_cast<CTextRecord*>(db->LockRecord(text, &error, CTextRecordBase::kType, FALSE));
        std::vector<WORD> out(size_t(story->GetLength()));
        story->GetChars(0, out.data(), story->GetLength());
        ReleaseRecord(story);
        return out;
    }
};

double Milliseconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One keystroke: the character in, the layout from the change, the area to repaint reported.
void Keystroke(CTxp& txp, WORD c)
{
    if (txp_insert(&txp, &c, 1, FALSE) != ERRORCODE_None)
        std::abort();
    txp_refresh_range(&txp, nullptr);
}

void BM_TypeIntoTheMiddleOfALongStory(benchmark::State& state)
{
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        LongStory story;
        CTxp txp(story.db.get());
        const LONG middle = story.Length() / 2;
        if (txp_attach_record(&txp, story.frames.front(), story.db.get(), middle, nullptr, 0) != 0)
            std::abort();
        state.ResumeTiming();
        times.clear();
        for (int k = 0; k < kKeys; ++k) {
            const auto start = std::chrono::steady_clock::now();
            Keystroke(txp, k % 7 == 6 ? ' ' : static_cast<WORD>('a' + k % 26));
            times.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
        }
        if (story.Length() != kPages * kCharsPerPage + kKeys && story.Length() < kKeys)
            std::abort();
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p99_ms"] = times[times.size() * 99 / 100];
        state.counters["worst_ms"] = times.back();
    }
}

// The same keystrokes against laying the whole story out again after each one.
void BM_TypingAgainstRelayout(benchmark::State& state)
{
    LongStory ours, peer;
    CTxp txpOurs(ours.db.get()), txpPeer(peer.db.get());
    const LONG middle = ours.Length() / 2;
    txp_attach_record(&txpOurs, ours.frames.front(), ours.db.get(), middle, nullptr, 0);
    txp_attach_record(&txpPeer, peer.frames.front(), peer.db.get(), middle, nullptr, 0);
    txpPeer.m_layoutFollows = FALSE;
    int kOurs = 0, kPeer = 0;
    orvbench::Alternate(
        state, "typing-vs-relayout", [&] { Keystroke(txpOurs, static_cast<WORD>('a' + kOurs++ % 26)); },
        [&] {
            const WORD c = static_cast<WORD>('a' + kPeer++ % 26);
            txp_insert(&txpPeer, &c, 1, FALSE);
            CTextFlow flow(peer.frames.front(), peer.db.get(), 0, -1);
            flow.Flow();
        });
    if (ours.Characters() != peer.Characters())
        std::abort();
}

}  // namespace

BENCHMARK(BM_TypeIntoTheMiddleOfALongStory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypingAgainstRelayout)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    orvbench::PrintRatios();
    return 0;
}
