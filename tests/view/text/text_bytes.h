// The stored bytes of a text record, to compare a text before a change and after its undo:
// its own fields but the array numbers, then every element of its characters, paragraphs and
// the style changes the paragraphs reach.
#pragma once

#include "text/model/textrecord.h"

#include <vector>

inline std::vector<BYTE> TextRecordBytes(CTextRecord* text)
{
    std::vector<BYTE> out;
    if (!text)
        return out;
    auto put = [&](LONG v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    put(text->m_firstFrame), put(text->m_scaleNumerator), put(text->m_scaleDenominator);
    put(text->m_widthScale), put(text->m_fieldCount), put(text->m_version);
    for (LONG i = 0; i < text->GetLength(); ++i)
        put(text->GetCharAt(i));
    for (LONG i = 0; i < text->GetParagraphCount(); ++i) {
        BYTE block[ParagraphEntry::kSize];
        text->GetParagraph(i).Store(block);
        out.insert(out.end(), block, block + sizeof block);
    }
    for (LONG p = 0; p < text->GetParagraphCount(); ++p) {
        const ParagraphEntry entry = text->GetParagraph(p);
        for (LONG list : {entry.m_firstOwn, entry.m_head.m_next})
            for (LONG i = list, guard = text->ListLimit(); i != 0 && guard > 0; --guard) {
                const StyleChange change = text->GetStyleChange(i);
                BYTE block[StyleChange::kSize];
                change.Store(block);
                out.insert(out.end(), block, block + sizeof block);
                i = change.m_next;
            }
    }
    return out;
}
