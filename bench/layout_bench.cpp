// Laying out a story of about 300,000 characters (100 pages) with a bold run and a size change
// every few hundred characters and a paragraph about every 500.
//
//   BM_FullLayout     the layout from scratch over 100 linked frames, one a page.
//   BM_EditRelayout   5,000 single-character edits at random places (typing, and every fourth
//                     one deleting) over the 100 linked frames, timing the re-layout after each
//                     (the stored counts brought in step with the edit, then the flow; the text
//                     edit itself is not counted), with the fixed test metrics and with the
//                     installed fonts' metrics (Liberation Sans).
//   BM_Keystroke      a keystroke through the editing context, the text's change included, with
//                     the installed fonts: typing at random places in a story shown in one frame
//                     (the 100 pages, or 100,000 short lines), every fourth keystroke deleting.
//
// The counters give the median, the 99th percentile and the worst time in microseconds, by the
// clock and, for the edits over linked frames, in the thread's own processor time. The worst
// edits over linked frames move a line into the next frame: every later frame changes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <time.h>
#include <vector>

#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"
#include "tests/text/support/fixed_text_server.h"
#include "text/editing/txp.h"
#include "text/flow/textflow.h"
#include "text/fonts/bitmapcache.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/fontserver.h"
#include "text/fonts/truetypeengine.h"
#include "text/model/framerecord.h"
#include "text/model/recordtypes.h"
#include "text/model/styledescriptors.h"
#include "text/model/textrecord.h"
#include "text/model/textstyle.h"

namespace {

constexpr const char* kLiberation = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr LONG kLength = 300000;

// The installed fonts opened as the program opens them, for the real font server.
struct InstalledFonts {
    bool ready = false;
    InstalledFonts()
    {
        if (!std::filesystem::exists(kLiberation))
            return;
        g_defaultFaceName = "Liberation Sans";
        g_fontList.Open("Liberation Sans");
        CreateTrueTypeEngine(&CFontList::OpenFontSourceCallback, "");
        g_bitmapCache = new CBitmapCache(512 * 1024, 64000);
        ready = true;
    }
    ~InstalledFonts()
    {
        if (!ready)
            return;
        FlushFontCaches();
        delete g_bitmapCache;
        g_bitmapCache = nullptr;
        DestroyTrueTypeEngine();
        g_fontList.Clear();
    }
};

enum class Shape { Linked, OneFrame, ShortLines };

struct Story {
    CByteVectorDevice device;
    CFixedTextServer fixed;
    CFontServer real;
    std::unique_ptr<CDocumentDatabase> db;
    CTextRecord* text = nullptr;
    std::vector<LONG> frames;

    Story(bool installedFonts, Shape shape)
    {
        RegisterTextRecordTypes();
        InstallTextFlow();
        db = std::make_unique<CDocumentDatabase>(&device, installedFonts ? &real : static_cast<CFontServer*>(&fixed));
        if (installedFonts) {
            real.SetDatabase(db.get());
            real.SetDefaultSize(12);
        }
        db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        db->CreateNew(0);
        ReleaseRecord(db->NewRecord(1, 0));
        ReleaseRecord(db->NewRecord(2, 0), TRUE);
        text = dynamic_cast<CTextRecord*>(db->NewTextRecord());
        ParagraphEntry entry = ParagraphEntry::Init();
        text->InsertParagraphs(0, &entry, 1);
        std::mt19937 random(7);
        std::vector<WORD> codes;
        if (shape == Shape::ShortLines) {
            // 100,000 paragraphs of one short word.
            for (int line = 0; line < 100000; ++line) {
                const int word = 1 + static_cast<int>(random() % 6);
                for (int i = 0; i < word; ++i)
                    codes.push_back(static_cast<WORD>('a' + random() % 26));
                codes.push_back(10);
            }
        } else {
            while (static_cast<LONG>(codes.size()) < kLength) {
                const int word = 2 + static_cast<int>(random() % 9);
                for (int i = 0; i < word; ++i)
                    codes.push_back(static_cast<WORD>('a' + random() % 26));
                codes.push_back(random() % 80 == 0 ? 10 : 32);
            }
        }
        const LONG length = static_cast<LONG>(codes.size());
        constexpr LONG kChunk = 50000;
        for (LONG at = 0; at < length; at += kChunk)
            text->InsertText(at, codes.data() + at, std::min(kChunk, length - at));
        if (shape != Shape::ShortLines) {
            CTextStyle bold = Only();
            bold.m_bold = 1;
            CTextStyle large = Only();
            large.m_size = large.m_nominalSize = 18 << 16;
            for (LONG at = 0; at + 400 <= length; at += 400) {
                text->ApplyCharStyle(at, at + 30, bold);
                text->ApplyCharStyle(at + 200, at + 210, large);
            }
        }
        // A frame of 4 by 8.4 inches on each of 100 pages (about 3,000 characters each), or
        // one frame 4 inches wide holding everything.
        const int count = shape == Shape::Linked ? 100 : 1;
        const LONG height = shape == Shape::Linked ? 15120 : 400000000;
        for (int i = 0; i < count; ++i) {
            auto* frame = dynamic_cast<CFrameRecord*>(db->NewRecord(CFrameRecordBase::kType, 0));
            frame->SetTextRecord(text->GetNumber());
            frame->m_rect = RECT{900, 900, 900 + 7200, 900 + height};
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
    ~Story() { ReleaseRecord(text, TRUE); }

    CTextStyle Only()
    {
        CTextStyle style(db.get());
        for (WORD op = 0; op <= kLastCharacterOpcode; ++op)
            SetStyleAttributeMixed(op, style);
        style.SetParagraphMixed();
        return style;
    }
    struct FlowCounts {
        LONG lines = 0, moved = 0, changes = 0;
    };
    FlowCounts Flow(LONG first, LONG last)
    {
        CTextFlow flow(frames.front(), db.get(), first, last);
        flow.Flow();
        if (flow.m_state != CTextFlow::Done)
            std::abort();
        return FlowCounts{flow.m_linesLaid, flow.m_wordsMoved, static_cast<LONG>(flow.m_changes.size())};
    }
    // The index in the chain of the frame whose stored layout holds the position.
    int FrameOf(LONG position)
    {
        int index = 0;
        for (size_t i = 1; i < frames.size(); ++i) {
            ERRORCODE error = 0;
            auto* frame = dynamic_cast<CFrameRecord*>(db->LockRecord(frames[i], &error, -1, TRUE));
            const LONG start = frame ? frame->m_firstChar.m_position : -1;
            if (frame)
                ReleaseRecord(frame);
            if (start < 0 || start > position)
                break;
            index = static_cast<int>(i);
        }
        return index;
    }
};

void Percentiles(benchmark::State& state, std::vector<double> times, const char* prefix = "")
{
    std::sort(times.begin(), times.end());
    if (times.empty())
        return;
    const std::string p = prefix;
    state.counters[p + "median_us"] = times[times.size() / 2];
    state.counters[p + "p99_us"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    state.counters[p + "worst_us"] = times.back();
}

// The thread's own processor time in microseconds: on a shared machine the wall-clock tail is
// mostly other programs' turns, which this leaves out.
double ThreadMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// ORV_BENCH_SLOWEST=N prints the N slowest edits over linked frames: which edit, where, in
// which frame of the chain, and how much the flow did.
const int s_slowest = [] {
    const char* text = std::getenv("ORV_BENCH_SLOWEST");
    return text ? std::atoi(text) : 0;
}();

void BM_FullLayout(benchmark::State& state)
{
    Story story(false, Shape::Linked);
    for (auto _ : state)
        story.Flow(0, -1);
}

void BM_EditRelayout(benchmark::State& state, bool installedFonts)
{
    InstalledFonts fonts;
    if (installedFonts && !fonts.ready) {
        state.SkipWithError("Liberation Sans is not installed");
        return;
    }
    Story story(installedFonts, Shape::Linked);
    story.Flow(0, -1);
    std::mt19937 random(11);
    std::vector<double> times, cpuTimes;
    struct Edit {
        int index;
        LONG at;
        bool deleting;
        int frame;
        Story::FlowCounts counts;
        double cpu;
        double from, to;  // seconds of the steady clock, to find the edit in a profile
    };
    std::vector<Edit> edits;
    for (auto _ : state) {
        for (int i = 0; i < 5000; ++i) {
            const LONG length = story.text->GetLength();
            const LONG at = static_cast<LONG>(random() % static_cast<unsigned>(length));
            const bool deleting = i % 4 == 3;
            // The frame is looked up before the clock starts, for the slowest edits' report.
            const int frame = s_slowest > 0 ? story.FrameOf(at) : -1;
            // The edit of the text itself is not part of the re-layout; keeping the stored
            // counts in step with it is.
            auto start = std::chrono::steady_clock::now();
            double cpuStart = ThreadMicroseconds();
            Story::FlowCounts counts;
            if (deleting) {
                AdjustLayoutForEdit(story.db.get(), story.frames.front(), at, -1);
                const auto paused = std::chrono::steady_clock::now();
                const double cpuPaused = ThreadMicroseconds();
                story.text->DeleteText(at, 1);
                start += std::chrono::steady_clock::now() - paused;
                cpuStart += ThreadMicroseconds() - cpuPaused;
                counts = story.Flow(at, at);
            } else {
                const WORD code = static_cast<WORD>('a' + random() % 26);
                story.text->InsertText(at, &code, 1);
                start = std::chrono::steady_clock::now();
                cpuStart = ThreadMicroseconds();
                AdjustLayoutForEdit(story.db.get(), story.frames.front(), at, 1);
                counts = story.Flow(at, at + 1);
            }
            times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            cpuTimes.push_back(ThreadMicroseconds() - cpuStart);
            if (s_slowest > 0)
                edits.push_back(Edit{i, at, deleting, frame, counts, cpuTimes.back(),
                                     std::chrono::duration<double>(start.time_since_epoch()).count(),
                                     std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count()});
        }
    }
    if (s_slowest > 0) {
        std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.cpu > b.cpu; });
        for (size_t k = 0; k < edits.size() && k < static_cast<size_t>(s_slowest); ++k) {
            const Edit& e = edits[k];
            std::printf("slow edit %d: %s at %ld in frame %d, %.0f us cpu, %ld lines laid, %ld words moved, %ld boxes, clock %.6f to %.6f s\n",
                        e.index, e.deleting ? "delete" : "insert", static_cast<long>(e.at), e.frame, e.cpu,
                        static_cast<long>(e.counts.lines), static_cast<long>(e.counts.moved),
                        static_cast<long>(e.counts.changes), e.from, e.to);
        }
    }
    Percentiles(state, std::move(times));
    Percentiles(state, std::move(cpuTimes), "cpu_");
}

void BM_Keystroke(benchmark::State& state, Shape shape)
{
    InstalledFonts fonts;
    if (!fonts.ready) {
        state.SkipWithError("Liberation Sans is not installed");
        return;
    }
    Story story(true, shape);
    story.Flow(0, -1);
    CTxp txp(story.db.get());
    if (txp_attach_record(&txp, story.frames.front(), story.db.get(), 0, nullptr, 0) != 0) {
        state.SkipWithError("the editing context did not attach");
        return;
    }
    std::mt19937 random(13);
    std::vector<double> times;
    for (auto _ : state) {
        for (int i = 0; i < 2000; ++i) {
            const LONG length = story.text->GetLength();
            const LONG at = static_cast<LONG>(random() % static_cast<unsigned>(length));
            const WORD code = static_cast<WORD>('a' + random() % 26);
            txp_select_range(&txp, at, at, FALSE);
            const auto start = std::chrono::steady_clock::now();
            const ERRORCODE error = i % 4 == 3 ? txp_delete(&txp, 1) : txp_insert(&txp, &code, 1, FALSE);
            times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            if (error != 0) {
                state.SkipWithError("a keystroke failed");
                return;
            }
        }
    }
    Percentiles(state, std::move(times));
}

}  // namespace

BENCHMARK(BM_FullLayout)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditRelayout, linked_frames_fixed_metrics, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditRelayout, linked_frames_installed_fonts, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, one_frame_100_pages, Shape::OneFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, one_frame_100000_short_lines, Shape::ShortLines)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
