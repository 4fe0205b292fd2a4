// Putting much text into a story at once. BM_InsertParagraphEnds inserts N paragraph ends in one
// insertion into an empty text and BM_DeleteParagraphEnds deletes them again in one deletion
// (N = 64k, 256k and 1M): both must grow linearly with N. BM_InsertFile inserts a file of about
// 1 MB into the edited text of a frame the way the insert-file command does (the layout held
// back while it goes in, then one layout of what came in): Rich Text of 60-character lines,
// Rich Text of 8-character lines (many more paragraphs and property changes), and plain text.
// The goal is under half a second for the Rich Text of 60-character lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"
#include "tests/text/support/fixed_text_server.h"
#include "text/dialogs/textcommands.h"
#include "text/editing/txp.h"
#include "text/flow/textflow.h"
#include "text/model/framerecord.h"
#include "text/model/recordtypes.h"
#include "text/model/textrecord.h"

namespace {

struct Document {
    CByteVectorDevice device;
    CFixedTextServer server;
    std::unique_ptr<CDocumentDatabase> db;
    CTextRecord* text = nullptr;
    LONG frame = 0;

    Document()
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
        // One frame of 6 by 9 inches: the text runs on below its bottom.
        auto* record = dynamic_cast<CFrameRecord*>(db->NewRecord(CFrameRecordBase::kType, 0));
        record->SetTextRecord(text->GetNumber());
        record->m_rect = RECT{900, 900, 900 + 10800, 900 + 16200};
        frame = record->GetNumber();
        text->m_firstFrame = frame;
        ReleaseRecord(record, TRUE);
        CTextFlow flow(frame, db.get(), 0, -1);
        flow.Flow();
    }
    ~Document() { ReleaseRecord(text, TRUE); }
};

void BM_InsertParagraphEnds(benchmark::State& state)
{
    const std::vector<WORD> ends(static_cast<size_t>(state.range(0)), 10);
    for (auto _ : state) {
        state.PauseTiming();
        Document doc;
        state.ResumeTiming();
        if (doc.text->InsertText(0, ends.data(), static_cast<LONG>(ends.size())) != 0 ||
            doc.text->GetParagraphCount() != static_cast<LONG>(ends.size()) + 1)
            std::abort();
    }
}

void BM_DeleteParagraphEnds(benchmark::State& state)
{
    const std::vector<WORD> ends(static_cast<size_t>(state.range(0)), 10);
    for (auto _ : state) {
        state.PauseTiming();
        Document doc;
        doc.text->InsertText(0, ends.data(), static_cast<LONG>(ends.size()));
        state.ResumeTiming();
        if (doc.text->DeleteText(0, static_cast<LONG>(ends.size())) != 0 || doc.text->GetParagraphCount() != 1)
            std::abort();
    }
}

// About a megabyte of words in lines of the length, as Rich Text with a bold word now and then
// and a paragraph's own alignment now and then, or as plain text.
std::string MakeFile(size_t lineLength, bool rtf)
{
    std::mt19937 random(5);
    std::string out = rtf ? "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0\\fs24\n" : "";
    while (out.size() < 1000000) {
        if (rtf && random() % 8 == 0)
            out += random() % 2 ? "\\pard\\qc " : "\\pard\\ql ";
        std::string line;
        while (line.size() < lineLength) {
            const size_t word = std::min<size_t>(1 + random() % 7, lineLength - line.size());
            const std::string letters(word, static_cast<char>('a' + random() % 26));
            line += rtf && random() % 10 == 0 ? "{\\b " + letters + "}" : letters;
            if (line.size() < lineLength)
                line += ' ';
        }
        out += line + (rtf ? "\\par\n" : "\r\n");
    }
    return out + (rtf ? "}" : "");
}

void BM_InsertFile(benchmark::State& state, size_t lineLength, bool rtf)
{
    char folder[] = "/tmp/orv-bench-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    const std::string path = std::string(folder) + "/insert.txt";
    const std::string bytes = MakeFile(lineLength, rtf);
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    LONG inserted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Document doc;
        CTxp txp(doc.db.get());
        txp_attach_record(&txp, doc.frame, doc.db.get(), 0, nullptr, 0);
        state.ResumeTiming();
        int rtfError = -1;
        LONG start = 0, end = 0;
        const ERRORCODE error =
            InsertFileAtCaret(&txp, path.c_str(), &rtfError, [](const std::string&) { return true; }, &start, &end);
        if (error != 0 || rtfError != 0 || end - start < 500000) {
            std::fprintf(stderr, "insertion failed: %d, Rich Text error %d, %ld characters\n", error, rtfError,
                         static_cast<long>(end - start));
            std::abort();
        }
        inserted = end - start;
    }
    state.counters["characters"] = static_cast<double>(inserted);
    std::remove(path.c_str());
    rmdir(folder);
}

}  // namespace

BENCHMARK(BM_InsertParagraphEnds)->Arg(64000)->Arg(256000)->Arg(1048576)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteParagraphEnds)->Arg(64000)->Arg(256000)->Arg(1048576)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InsertFile, rtf_60_character_lines, 60, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InsertFile, rtf_8_character_lines, 8, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InsertFile, plain_text, 60, false)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
