// Opens a document database from bytes and walks every text, style and frame record in it:
// the fuzzing entry point of the text records and the tests of damaged records share it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "storage/documentdatabase.h"
#include "tests/storage/support/failing_device.h"
#include "text/flow/textflow.h"
#include "text/model/framerecord.h"
#include "text/model/recordtypes.h"
#include "text/model/styledescriptors.h"
#include "text/model/stylerecord.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"

namespace textfuzz {

// Bounds that keep one input's work small.
constexpr LONG kRecords = 48;
constexpr LONG kPositions = 600;
constexpr LONG kParagraphs = 100;

// Reads the text first, then edits it, so the readers meet the record as it was stored. The
// answers are dropped: the walk only has to get through. Separate CatchErrorcode calls let a later
// step run when an earlier one breaks off.
inline void WalkText(CTextRecord* text)
{
    CatchErrorcode([&] {
        const LONG length = text->GetLength();
        const LONG paragraphs = text->GetParagraphCount();
        CStyleIterator it(text);
        // The length comes from the input, so both limits apply: a text of 10000 characters is
        // visited at 0 to 599 only.
        for (LONG i = 0; i < length && i < kPositions; ++i)
            it.MoveTo(i);
        CTextStyle style(text->GetDocument());
        for (LONG p = 0; p < paragraphs && p < kParagraphs; ++p)
            text->GetParagraphStyle(p, style, TRUE);
    });
    CatchErrorcode([&] {
        CTextStyle merged(text->GetDocument());
        CStyleIterator it(text);
        it.MergeRangeStyle(0, std::min<LONG>(text->GetLength(), kPositions), merged);
    });
    CatchErrorcode([&] { text->FindFrameOfPosition(0, 0, FALSE); });
    // The 10 is a paragraph break, so the insertion splits the first paragraph. The deletion then
    // takes the break, the 'b' and one old character: "xyz" becomes "a\nbxyz" and then "ayz". With
    // an empty text the deletion asks for one character more than there is.
    const WORD typed[] = {'a', 10, 'b'};
    text->InsertText(0, typed, 3);
    text->DeleteText(1, 3);
    CTextStyle bold(text->GetDocument());
    for (WORD op = 0; op <= kLastCharacterOpcode; ++op)
        SetStyleAttributeMixed(op, bold);
    bold.SetParagraphMixed();
    // Set after the marking as mixed, which would otherwise cover it; bold is then the one
    // character attribute to apply.
    bold.m_bold = 1;
    CatchErrorcode([&] { text->ApplyCharStyle(0, 2, bold); });
    bold.m_alignment = 2;
    CatchErrorcode([&] { text->ApplyParagraphStyle(0, 1, bold); });
}

inline void WalkFrame(CFrameRecord* frame)
{
    CatchErrorcode([&] {
        frame->GetCharCount();
        FrameLocator at;
        // A position of -1 marks a frame that no text has been flowed into, so there is nothing to
        // locate.
        if (frame->m_firstChar.m_position >= 0)
            frame->LocatePosition(at, frame->m_firstChar.m_position);
        LONG count = 0, gutter = 0, width = 0;
        frame->GetColumns(nullptr, &count, &gutter, &width);
        LONG x = 0, y = 0;
        frame->GetShadowOffset(&x, &y);
        frame->GetOutlineWidth(&x, &y);
    });
    CatchErrorcode([&] {
        FrameLocator at;
        // A point inside the frame's rectangle, wherever a damaged rectangle lies.
        const auto inside = [](LONG a, LONG b) { return static_cast<LONG>(a / 2 + b / 2); };
        // Halving each edge before adding avoids overflow: 2000000000 and 2100000000 give
        // 2050000000, while their sum would not fit in 32 bits.
        frame->HitTest(
            FALSE, 0.5, nullptr, at,
            POINT{inside(frame->m_rect.left, frame->m_rect.right), inside(frame->m_rect.top, frame->m_rect.bottom)});
    });
    frame->ComputeTextExtent();
}

// Answers the number of text records that opened (for the replaying test).
inline int Run(const uint8_t* data, size_t size)
{
    // A static initializer runs once per process, so repeated calls with new inputs do not
    // register the types again.
    static const bool registered = (RegisterTextRecordTypes(), InstallTextFlow(), true);
    (void)registered;
    // The device holds its own copy of the bytes and is declared before the database, so it
    // outlives it.
    CByteVectorDevice device(std::vector<uint8_t>(data, data + size));
    CDocumentDatabase db(&device, nullptr);
    if (db.Open(TRUE, FALSE) != 0)
        return 0;
    int texts = 0;
    for (LONG number = 1; number <= kRecords; ++number) {
        ERRORCODE error = 0;
        // Type -1 asks for a record of whatever type; the casts below sort them.
        CDatabaseRecord* record = db.LockRecord(number, &error, -1, FALSE);
        // A number that cannot be locked does not end the walk, since later records may still
        // open.
        if (!record)
            continue;
        if (auto* text = dynamic_cast<CTextRecord*>(record)) {
            // Counted before the walk, so a text whose walk breaks off still counts as opened.
            ++texts;
            WalkText(text);
        } else if (auto* frame = dynamic_cast<CFrameRecord*>(record)) {
            WalkFrame(frame);
        }
        ReleaseRecord(record);
    }
    db.Close();
    return texts;
}

}  // namespace textfuzz
