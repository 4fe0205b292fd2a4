// Single document records: the first byte picks the record type, the rest is the record's
// stored form, read on its own; what was read is written out and read back.
#include <memory>

#include "storage/documentdatabase.h"
#include "tests/fuzz/document_support.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Takes one record through read, write and a second read into a new record of the same type,
// stopping at the first stage that fails. The result of the last read is not compared with the
// first.
void ReadOne(CDocumentDatabase& db, int16_t type, const uint8_t* data, size_t size)
{
    LONG slot = 0;
    CDatabaseRecord* record = nullptr;
    if (db.CallCreator(type, 1000, 0, &slot, &record) != ERRORCODE_None || !record)
        return;
    std::unique_ptr<CDatabaseRecord> owned(record);
    fuzz::CBoundedByteDevice in(data, size);
    // Starts as a failure, so if Read never gets to return a value the function stops here.
    ERRORCODE read = ERRORCODE_Unexpected;
    fuzz::Guarded([&] { read = record->Read(&in); });
    if (read != ERRORCODE_None)
        return;
    fuzz::CBoundedByteDevice out(nullptr, 0);
    ERRORCODE written = ERRORCODE_Unexpected;
    fuzz::Guarded([&] {
        // The size is asked for before the record is written, on the same device.
        record->GetStoredSize(&out);
        written = record->Write(&out);
    });
    if (written != ERRORCODE_None)
        return;
    CDatabaseRecord* again = nullptr;
    if (db.CallCreator(type, 1001, 0, &slot, &again) != ERRORCODE_None || !again)
        return;
    std::unique_ptr<CDatabaseRecord> second(again);
    fuzz::CBoundedByteDevice back(out.Bytes().data(), out.Bytes().size());
    fuzz::Guarded([&] { again->Read(&back); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::RegisterDocumentTypes();
    if (size < 1)
        return 0;
    // Declared before the database that points to it, so it is destroyed after it.
    fuzz::CBoundedByteDevice scratch(nullptr, 0);
    CDocumentDatabase db(&scratch, nullptr);
    if (db.CreateNew(0) != ERRORCODE_None)
        return 0;
    // The remainder keeps the type from 0 to kRecordTypes - 1; a one-byte input leaves an empty
    // record body.
    ReadOne(db, static_cast<int16_t>(data[0] % CRecordDatabase::kRecordTypes), data + 1, size - 1);
    fuzz::Guarded([&] {
        db.Close();
        db.Flush(FALSE);
    });
    return 0;
}
