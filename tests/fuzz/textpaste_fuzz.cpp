// Pasting the clipboard's bytes into a text at its caret: the first byte picks plain text or
// Rich Text, the rest is the block the clipboard would hold. Whatever the bytes, the text
// takes at most what the limit lets in, keeps its paragraphs in step with its characters and
// stays laid out; nothing loops or crashes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "storage/documentdatabase.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"
#include "tests/text/support/fixed_text_server.h"
#include "text/editing/txp.h"
#include "text/flow/textflow.h"
#include "text/model/framerecord.h"
#include "text/model/recordtypes.h"
#include "text/model/textrecord.h"
#include "view/text/textclipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (RegisterTextRecordTypes(), InstallTextFlow(), true);
    (void)registered;
    if (size == 0)
        return 0;
    CByteVectorDevice device;
    CFixedTextServer server;
    CDocumentDatabase db(&device, &server);
    db.RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
    if (db.CreateNew(0) != 0)
        return 0;
    ReleaseRecord(db.NewRecord(1, 0));
    ReleaseRecord(db.NewRecord(2, 0), TRUE);
    auto* text = dynamic_cast<CTextRecord*>(db.NewTextRecord());
    ParagraphEntry entry = ParagraphEntry::Init();
    text->InsertParagraphs(0, &entry, 1);
    const WORD before[] = {'a', 'b', 10, 'c'};
    text->InsertText(0, before, 4);
    auto* frame = dynamic_cast<CFrameRecord*>(db.NewRecord(CFrameRecordBase::kType, 0));
    frame->SetTextRecord(text->GetNumber());
    frame->m_rect = RECT{0, 0, 7200, 3600};
    const LONG number = frame->GetNumber();
    text->m_firstFrame = number;
    ReleaseRecord(frame, TRUE);
    const LONG textNumber = text->GetNumber();
    ReleaseRecord(text, TRUE);
    {
        CTextFlow flow(number, &db, 0, -1);
        flow.Flow();
    }
    {
        CTxp txp(&db);
        if (txp_attach_record(&txp, number, &db, 2, nullptr, 0) != 0)
            std::abort();
        // The block as the clipboard gives it, ended by a zero byte.
        std::vector<char> block(data + 1, data + size);
        block.push_back(0);
        if (data[0] & 1)
            InsertRichTextBlock(&txp, block.data(), block.size());
        else
            InsertPlainText(&txp, block.data(), block.size());
    }
    ERRORCODE error = 0;
    auto* after = dynamic_cast<CTextRecord*>(db.LockRecord(textNumber, &error, CTextRecordBase::kType, FALSE));
    if (!after)
        std::abort();
    const LONG length = after->GetLength();
    if (length < 4 || ((data[0] & 1) == 0 && length > 4 + textclip::kPlainLimit))
        std::abort();
    LONG sum = 0, ends = 0;
    for (LONG p = 0; p < after->GetParagraphCount(); ++p)
        sum += after->GetParagraph(p).m_length;
    for (LONG i = 0; i < length; ++i)
        ends += after->GetCharAt(i) == 10;
    if (sum != length || ends + 1 != after->GetParagraphCount())
        std::abort();
    ReleaseRecord(after);
    db.Close();
    return 0;
}
