// What the editing tests read back from a text: the character attributes in force at a
// position and the shape of a paragraph's run list.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "text/model/styledescriptors.h"
#include "text/model/stylerecord.h"
#include "text/model/textrecord.h"

// bold, italic, underline, face, nominal size
using CharAttrs = std::tuple<int, int, int, LONG, LONG>;

inline CharAttrs AttrsOf(const CTextStyle& s)
{
    return {s.m_bold, s.m_italic, s.m_underline, s.GetFace(), s.m_nominalSize};
}

inline std::vector<CharAttrs> AttrsOfText(CTextRecord* text)
{
    std::vector<CharAttrs> attrs;
    CStyleIterator it(text);
    const LONG length = text->GetLength();
    for (LONG i = 0; i < length; ++i) {
        it.MoveTo(i);
        attrs.push_back(AttrsOf(it.m_style));
    }
    return attrs;
}

inline CharAttrs AttrsAt(CTextRecord* text, LONG position)
{
    CStyleIterator it(text);
    it.MoveTo(position);
    return AttrsOf(it.m_style);
}

// '.' for a plain character, 'B' for a bold one.
inline std::string BoldMapOf(CTextRecord* text)
{
    std::string map;
    for (const CharAttrs& a : AttrsOfText(text))
        map += std::get<0>(a) ? 'B' : '.';
    return map;
}

// The kinds of the change entries of a paragraph's run list after its head, in order.
inline std::vector<WORD> RunKinds(CTextRecord* text, LONG paragraph)
{
    std::vector<WORD> kinds;
    for (LONG i = text->GetParagraph(paragraph).m_head.m_next; i != 0; i = text->GetStyleChange(i).m_next)
        kinds.push_back(text->GetStyleChange(i).m_kind);
    return kinds;
}

inline std::vector<WORD> OwnKinds(CTextRecord* text, LONG paragraph)
{
    std::vector<WORD> kinds;
    for (LONG i = text->GetParagraph(paragraph).m_firstOwn; i != 0; i = text->GetStyleChange(i).m_next)
        kinds.push_back(text->GetStyleChange(i).m_kind);
    return kinds;
}

// A style in which only the attributes the caller sets afterwards are set.
inline void MakeAllMixed(CTextStyle& style)
{
    for (WORD op = 0; op <= kLastCharacterOpcode; ++op)
        SetStyleAttributeMixed(op, style);
    style.SetParagraphMixed();
}
