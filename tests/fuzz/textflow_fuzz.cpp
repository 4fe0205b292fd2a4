// The text flow over a document database made from the bytes: every frame record that opens
// is flowed from its first character to a few characters on, as after an edit (taking words
// from the stored entries read), then whole, then as after an edit again; damaged chains,
// arrays and positions must answer a code, never loop or crash.
#include <vector>

#include "storage/documentdatabase.h"
#include "tests/storage/support/failing_device.h"
#include "tests/text/support/fixed_text_server.h"
#include "text/flow/textflow.h"
#include "text/model/framerecord.h"
#include "text/model/recordtypes.h"
#include "text/model/textrecord.h"

namespace {

constexpr LONG kRecords = 48;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (RegisterTextRecordTypes(), InstallTextFlow(), true);
    (void)registered;
    CByteVectorDevice device(std::vector<uint8_t>(data, data + size));
    CFixedTextServer server;
    CDocumentDatabase db(&device, &server);
    if (db.Open(TRUE, FALSE) != 0)
        return 0;
    for (LONG number = 1; number <= kRecords; ++number) {
        ERRORCODE error = 0;
        CDatabaseRecord* record = db.LockRecord(number, &error, -1, FALSE);
        if (!record)
            continue;
        const bool frame = dynamic_cast<CFrameRecord*>(record) != nullptr;
        const LONG first = frame ? static_cast<CFrameRecord*>(record)->m_firstChar.m_position : 0;
        ReleaseRecord(record);
        if (!frame)
            continue;
        // The stored entries as read first: an edit flow takes words from them.
        CTextFlow taken(number, &db, first, first + 3);
        taken.Flow();
        CTextFlow whole(number, &db, 0, -1);
        whole.Flow();
        CTextFlow edit(number, &db, first, first + 3);
        edit.Flow();
    }
    db.Close();
    return 0;
}
