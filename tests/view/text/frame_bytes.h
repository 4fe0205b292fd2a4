// The stored bytes of a frame record, to compare a frame before a change and after its undo: its
// stored block, then its laid-out lines (and with words, its word entries) without the header of
// the records that hold them.
#pragma once

#include "text/flow/textframeobject.h"
#include "text/model/framerecord.h"

#include <algorithm>
#include <cstddef>
#include <vector>

inline std::vector<BYTE> LayoutBytes(CTextFrameObject* f, BOOL withWords)
{
    std::vector<BYTE> out;
    CFrameRecord* record = f->GetFrameRecord();
    if (!record)
        return out;
    std::vector<LineEntry> lines;
    std::vector<WordEntry> words;
    record->ReadLayout(lines, words);
    ReleaseRecord(record);
    for (const LineEntry& l : lines) {
        BYTE b[LineEntry::kSize];
        l.Store(b);
        out.insert(out.end(), b, b + sizeof b);
    }
    for (const WordEntry& w : words) {
        if (!withWords)
            break;
        BYTE b[WordEntry::kSize];
        w.Store(b);
        out.insert(out.end(), b, b + sizeof b);
    }
    return out;
}

// Without numbers, the block's numbers of the frame's text, lines and words read 0: a copy of
// the frame taken back keeps their contents under new numbers.
inline std::vector<BYTE> FrameRecordBytes(CTextFrameObject* f, BOOL numbers = TRUE)
{
    std::vector<BYTE> out(CFrameRecord::kBlockSize);
    CFrameRecord* record = f->GetFrameRecord();
    if (!record)
        return {};
    record->StoreBlock(out.data());
    ReleaseRecord(record);
    if (!numbers)
        for (size_t at : {0u, 16u, 20u})
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(at), 4, BYTE{0});
    const std::vector<BYTE> layout = LayoutBytes(f, TRUE);
    out.insert(out.end(), layout.begin(), layout.end());
    return out;
}
