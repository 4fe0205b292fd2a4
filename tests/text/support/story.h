// A story in a test document: one text shown in a chain of frames made by the test, flowed
// through CTextFlow, with the layout read back as text lines that name every stored value.
// The document's test font server gives each character of an n-point style an advance of
// 10 n, an ascent of 20 n and a descent of 5 n (12 points: 120, 240 and 60).
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/text/support/text_document.h"
#include "text/flow/textflow.h"
#include "text/model/framerecord.h"

struct Story {
    TextDocument doc;
    CTextRecord* text = nullptr;
    std::vector<LONG> frames;
    std::vector<FlowChange> changes;
    LONG linesLaid = 0;
    LONG wordsReused = 0;
    LONG wordsMoved = 0;

    Story() { text = doc.NewText(); }
    ~Story() { ReleaseRecord(text, TRUE); }

    // A frame of the rectangle at the end of the chain, without insets.
    LONG AddFrame(RECT rect, int16_t columns = 1, LONG gutter = 0)
    {
        auto* frame = dynamic_cast<CFrameRecord*>(doc.db->NewRecord(CFrameRecordBase::kType, 0));
        EXPECT_NE(frame, nullptr);
        frame->SetTextRecord(text->GetNumber());
        frame->m_rect = rect;
        frame->m_columns = columns;
        frame->m_gutter = gutter;
        for (LONG& inset : frame->m_insets)
            inset = 0;
        frame->m_firstChar = frames.empty() ? TextPosition{} : TextPosition{-1, -1, 0};
        const LONG number = frame->GetNumber();
        if (!frames.empty()) {
            frame->m_previousFrame = frames.back();
            CFrameRecord* previous = Frame(frames.back());
            previous->m_nextFrame = number;
            ReleaseRecord(previous, TRUE);
        } else {
            text->m_firstFrame = number;
            MarkRecordChanged(text);
        }
        ReleaseRecord(frame, TRUE);
        frames.push_back(number);
        return number;
    }

    CFrameRecord* Frame(LONG number) { return doc.Lock<CFrameRecord>(number); }

    // Flows from the frame (default the first) and keeps what the flow reported.
    int16_t Flow(LONG first = 0, LONG last = -1, LONG frame = 0, int16_t mode = 0, LONG width = 0)
    {
        CTextFlow flow(frame ? frame : frames.front(), doc.db.get(), first, last);
        flow.m_mode = mode;
        flow.m_fixedWidth = width;
        flow.Flow();
        changes = flow.m_changes;
        linesLaid = flow.m_linesLaid;
        wordsReused = flow.m_wordsReused;
        wordsMoved = flow.m_wordsMoved;
        EXPECT_TRUE(flow.m_state == CTextFlow::Done || flow.m_state == CTextFlow::Failed);
        return flow.m_state == CTextFlow::Failed ? flow.m_error : 0;
    }

    // Edits as the editing context does: the stored counts follow the edit, then the range
    // is flowed.
    int16_t Type(LONG position, const std::string& s)
    {
        const std::vector<WORD> codes = Codes(s);
        const LONG n = static_cast<LONG>(codes.size());
        EXPECT_EQ(text->InsertText(position, codes.data(), n), 0);
        AdjustLayoutForEdit(doc.db.get(), frames.front(), position, n);
        return Flow(position, position + n);
    }
    int16_t Erase(LONG position, LONG count)
    {
        AdjustLayoutForEdit(doc.db.get(), frames.front(), position, -count);
        EXPECT_EQ(text->DeleteText(position, count), 0);
        return Flow(position, position);
    }

    std::vector<LineEntry> Lines(LONG number)
    {
        CFrameRecord* frame = Frame(number);
        std::vector<LineEntry> lines;
        for (LONG i = 0; i < frame->GetLineCount(); ++i)
            lines.push_back(frame->GetLine(i));
        ReleaseRecord(frame);
        return lines;
    }
    std::vector<WordEntry> Words(LONG number)
    {
        CFrameRecord* frame = Frame(number);
        std::vector<WordEntry> words;
        for (LONG i = 0; i < frame->GetWordCount(); ++i)
            words.push_back(frame->GetWord(i));
        ReleaseRecord(frame);
        return words;
    }
    // The words of each line of the frame as "kind:characters@x+width", lines apart by " | ".
    std::string Shape(LONG number)
    {
        const std::vector<LineEntry> lines = Lines(number);
        const std::vector<WordEntry> words = Words(number);
        std::ostringstream out;
        size_t w = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            out << (i ? " | " : "");
            for (LONG k = 0; k < lines[i].m_words && w < words.size(); ++k, ++w)
                out << (k ? " " : "") << words[w].m_kind << ':' << words[w].m_characters << '@' << words[w].m_x << '+'
                    << words[w].m_width;
        }
        return out.str();
    }
    // Every stored value of every frame.
    std::string Dump()
    {
        std::ostringstream out;
        for (LONG number : frames) {
            CFrameRecord* frame = Frame(number);
            out << "frame first " << frame->m_firstChar.m_position << ' ' << frame->m_firstChar.m_paragraph << ' '
                << frame->m_firstChar.m_offset << '\n';
            ReleaseRecord(frame);
            for (const LineEntry& l : Lines(number))
                out << "  line " << l.m_characters << ' ' << l.m_words << ' ' << l.m_baseline << ' ' << l.m_ascent << ' '
                    << l.m_descent << ' ' << l.m_inkLeft << ' ' << l.m_inkRight << ' ' << l.m_column << ' '
                    << l.m_lineInColumn << '\n';
            for (const WordEntry& w : Words(number))
                out << "  word " << w.m_characters << ' ' << w.m_kind << ' ' << w.m_flags << ' ' << w.m_x << ' '
                    << w.m_width << ' ' << w.m_ascent << ' ' << w.m_descent << ' ' << w.m_inkLeft << ' ' << w.m_inkRight
                    << '\n';
        }
        return out.str();
    }
    // What the incremental flows left, then the layout from scratch (two calls in one
    // comparison could run in either order and compare the layout from scratch with itself).
    std::pair<std::string, std::string> LaidOutAndFromScratch()
    {
        std::string laidOut = Dump();
        return {laidOut, FullLayout()};
    }
    // The layout from scratch: every frame's entries dropped, the whole text flowed.
    std::string FullLayout()
    {
        for (size_t i = 0; i < frames.size(); ++i) {
            CFrameRecord* frame = Frame(frames[i]);
            if (frame->GetLineCount() > 0)
                frame->RemoveLines(0, frame->GetLineCount());
            if (frame->GetWordCount() > 0)
                frame->RemoveWords(0, frame->GetWordCount());
            frame->m_firstChar = i == 0 ? TextPosition{} : TextPosition{-1, -1, 0};
            ReleaseRecord(frame, TRUE);
        }
        EXPECT_EQ(Flow(0, -1), 0);
        return Dump();
    }
};
