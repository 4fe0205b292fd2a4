// Editing a story as it grows: for stories of 20,000, 200,000 and 2,000,000 characters with one
// bold run per 100 characters and one paragraph per 500, typing 10,000 characters one at a time
// at random positions, deleting 10,000 single characters at random positions, and making 1,000
// random ranges italic. Each operation is timed alone; the counters give the median and the
// worst time of one operation in microseconds.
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
#include "text/flow/textflow.h"
#include "text/model/recordtypes.h"
#include "text/model/styledescriptors.h"
#include "text/model/textrecord.h"
#include "text/model/textstyle.h"

namespace {

// Holds one story ready for measuring: a database on its own device and one text record, kept from
// construction until the destructor releases it. No frame is made for the text. The destructor's
// body runs before the members go, so the record is released while the database still stands.
struct Story {
    CByteVectorDevice device;
    std::unique_ptr<CDocumentDatabase> db;
    CTextRecord* text = nullptr;

    explicit Story(LONG length)
    {
        RegisterTextRecordTypes();
        InstallTextFlow();
        db = std::make_unique<CDocumentDatabase>(&device, nullptr);
        db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        db->CreateNew(0);
        ReleaseRecord(db->NewRecord(1, 0));
        ReleaseRecord(db->NewRecord(2, 0), TRUE);
        text = dynamic_cast<CTextRecord*>(db->NewTextRecord());
        ParagraphEntry entry = ParagraphEntry::Init();
        text->InsertParagraphs(0, &entry, 1);
        std::vector<WORD> codes(static_cast<size_t>(length));
        // Every 500th character is a paragraph end (indexes 499, 999 and so on), which gives 40
        // ends in 20,000 characters.
        for (LONG i = 0; i < length; ++i)
            codes[i] = (i + 1) % 500 == 0 ? 10 : static_cast<WORD>('a' + i % 26);
        constexpr LONG kChunk = 50000;
        for (LONG at = 0; at < length; at += kChunk)
            text->InsertText(at, codes.data() + at, std::min(kChunk, length - at));
        CTextStyle bold = Only(db.get());
        bold.m_bold = 1;
        // The first 50 of each 100 characters turn bold, so bold and plain stretches alternate:
        // 200 bold runs in 20,000 characters.
        for (LONG at = 0; at + 50 <= length; at += 100)
            text->ApplyCharStyle(at, at + 50, bold);
    }
    ~Story() { ReleaseRecord(text, TRUE); }

    // Marks each character opcode up to kLastCharacterOpcode, and the paragraph side, as mixed.
    // The caller then sets one attribute, which is the only one it makes definite.
    static CTextStyle Only(CDocumentDatabase* db)
    {
        CTextStyle style(db);
        for (WORD op = 0; op <= kLastCharacterOpcode; ++op)
            SetStyleAttributeMixed(op, style);
        style.SetParagraphMixed();
        return style;
    }
};

// The count must be above zero, since the median and the worst are read from the filled list.
// Storing a time happens after the clock is read, so it stays out of that time. Of 10,000 sorted
// times the median is entry 5,000, the upper of the two middle ones.
template <class Operation>
void TimeEach(benchmark::State& state, int count, Operation operation)
{
    std::vector<double> times;
    times.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        operation(i);
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    state.counters["median_us"] = times[times.size() / 2];
    state.counters["worst_us"] = times.back();
}

void BM_TypeAtRandom(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Story story(static_cast<LONG>(state.range(0)));
        std::mt19937 random(1);
        state.ResumeTiming();
        TimeEach(state, 10000, [&](int) {
            const WORD code = 'x';
            // The modulus is the length plus one, so a position may equal the length and append.
            story.text->InsertText(static_cast<LONG>(random() % (story.text->GetLength() + 1)), &code, 1);
        });
    }
}

void BM_DeleteAtRandom(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // The extra 10,000 characters are the ones the run deletes: 30,000 go down to 20,000, so
        // the modulus below never reaches zero.
        Story story(static_cast<LONG>(state.range(0)) + 10000);
        std::mt19937 random(2);
        state.ResumeTiming();
        TimeEach(state, 10000,
                 [&](int) { story.text->DeleteText(static_cast<LONG>(random() % story.text->GetLength()), 1); });
    }
}

void BM_StyleRandomRanges(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Story story(static_cast<LONG>(state.range(0)));
        CTextStyle italic = Story::Only(story.db.get());
        italic.m_italic = 1;
        std::mt19937 random(3);
        state.ResumeTiming();
        TimeEach(state, 1000, [&](int) {
            const LONG length = story.text->GetLength();
            // A range covers 1 to 200 characters and stays inside the text: at length 20,000 it
            // starts at 19,799 at the latest and ends at 19,999 at most.
            const LONG first = static_cast<LONG>(random() % (length - 200));
            story.text->ApplyCharStyle(first, first + 1 + static_cast<LONG>(random() % 200), italic);
        });
    }
}

}  // namespace

BENCHMARK(BM_TypeAtRandom)->Arg(20000)->Arg(200000)->Arg(2000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteAtRandom)->Arg(20000)->Arg(200000)->Arg(2000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyleRandomRanges)->Arg(20000)->Arg(200000)->Arg(2000000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
