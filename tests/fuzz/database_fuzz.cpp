// Document database files: opened from bytes on a memory device with the chain check, every
// record locked by number (page records read their objects), every array's elements and
// every counted list's members visited, then the chain checked again and the file closed.
// Then the repair's road on the same bytes: opened for the repair, checked with every problem
// listed, every readable record read, repaired, checked again and closed.
#include <algorithm>
#include <memory>
#include <vector>

#include "storage/arrayrecord.h"
#include "storage/documentdatabase.h"
#include "storage/fieldlist.h"
#include "tests/fuzz/document_support.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr LONG kMaxRecord = 400;
constexpr LONG kMaxElements = 2000;

void Visit(CDocumentDatabase& db, CDatabaseRecord* record)
{
    if (auto* array = dynamic_cast<CArrayRecord*>(record)) {
        LONG count = std::min(array->GetCount(), kMaxElements);
        for (LONG i = 0; i < count; ++i)
            array->GetElement(i);
    } else if (auto* list = dynamic_cast<CCountedListRecord*>(record)) {
        LONG count = std::min(list->GetCount(), kMaxElements);
        for (LONG i = 0; i < count; ++i) {
            LONG number = list->GetNumber(i);
            if (number > 0 && number <= kMaxRecord && number != record->GetNumber())
                if (CDatabaseRecord* member = db.LockRecord(number, nullptr, -1, TRUE))
                    ReleaseRecordReadOnly(member);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::RegisterDocumentTypes();
    {
        fuzz::CBoundedByteDevice damaged(data, size);
        auto db = std::make_unique<CDocumentDatabase>(&damaged, nullptr);
        ERRORCODE opened = ERRORCODE_Unexpected;
        fuzz::Guarded([&] { opened = db->OpenForRepair(); });
        if (opened == ERRORCODE_None) {
            std::vector<CDatabaseProblem> problems;
            fuzz::Guarded([&] { db->CheckAll(&problems); });
            fuzz::Guarded([&] { db->ForEachReadableRecord([](LONG, CDatabaseRecord*) {}); });
            fuzz::Guarded([&] {
                if (db->Repair() == ERRORCODE_None)
                    db->CheckAll();
            });
            fuzz::Guarded([&] {
                db->Close();
                db->Flush(FALSE);
            });
        }
    }
    fuzz::CBoundedByteDevice device(data, size);
    auto db = std::make_unique<CDocumentDatabase>(&device, nullptr);
    ERRORCODE opened = ERRORCODE_Unexpected;
    fuzz::Guarded([&] { opened = db->Open(TRUE, FALSE); });
    if (opened != ERRORCODE_None)
        return 0;
    for (LONG number = 1; number <= kMaxRecord; ++number) {
        fuzz::Guarded([&] {
            CDatabaseRecord* record = db->LockRecord(number, nullptr, -1, TRUE);
            if (!record)
                return;
            fuzz::Guarded([&] { Visit(*db, record); });
            ReleaseRecordReadOnly(record);
        });
    }
    fuzz::Guarded([&] { db->File().CheckChain(FALSE); });
    fuzz::Guarded([&] {
        db->Close();
        db->Flush(FALSE);
    });
    return 0;
}
