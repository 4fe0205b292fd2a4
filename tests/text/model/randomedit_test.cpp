// Thousands of random edits of a story of several paragraphs, named styles and two frames,
// checked after every step against a plain model of what the text must look like, and again
// after the document is stored and opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/text/support/text_document.h"
#include "tests/text/support/text_inspect.h"
#include "text/model/framerecord.h"
#include "text/model/styledescriptors.h"

namespace {

// What the model keeps per paragraph: the number of its named style, its alignment and the
// attributes of its start. The start is stored because an empty paragraph has no character to take
// them from.
struct ModelParagraph {
    LONG named = 0;
    int16_t alignment = 0;
    CharAttrs start;
};

// codes and attrs run in parallel, one entry per character. paragraphs must have one entry more
// than there are codes of 10, and paragraph lengths are worked out from codes instead of being
// stored, so they cannot drift.
struct Model {
    std::vector<WORD> codes;
    std::vector<CharAttrs> attrs;
    std::vector<ModelParagraph> paragraphs;
    LONG frameStart[2] = {0, 0};

    // The break counts into the paragraph it ends: "ab\ncd" gives 3 and 2. A text ending in a
    // break has a last paragraph of length 0, and an empty text has one such paragraph.
    std::vector<LONG> Lengths() const
    {
        std::vector<LONG> lengths(1, 0);
        for (WORD c : codes) {
            ++lengths.back();
            if (c == 10)
                lengths.push_back(0);
        }
        return lengths;
    }
    // The paragraph and offset of a position, as the text record counts them.
    void Locate(LONG position, LONG* paragraph, LONG* offset) const
    {
        // A position on a boundary belongs to the later paragraph, so in lengths 3 and 2 position
        // 3 is paragraph 1, offset 0. The last paragraph is never left, so position 5 is its
        // offset 2.
        const std::vector<LONG> lengths = Lengths();
        LONG p = 0;
        while (p + 1 < static_cast<LONG>(lengths.size()) && position >= lengths[p]) {
            position -= lengths[p];
            ++p;
        }
        *paragraph = p;
        *offset = position;
    }

    void Insert(LONG position, const std::vector<WORD>& inserted)
    {
        LONG p = 0, k = 0;
        Locate(position, &p, &k);
        // Inserted text takes the attributes of the character before it in the same paragraph, or
        // of the paragraph's start at offset 0. This local hides the member, hence this->attrs
        // below.
        CharAttrs attrs = k > 0 ? this->attrs[position - 1] : paragraphs[p].start;
        // Characters go in one at a time, so that at each break Lengths already sees the split and
        // the paragraph after it holds only what followed the insertion point.
        for (size_t i = 0; i < inserted.size(); ++i) {
            codes.insert(codes.begin() + position + i, inserted[i]);
            this->attrs.insert(this->attrs.begin() + position + i, attrs);
            if (inserted[i] == 10) {
                // The new paragraph copies the named style and alignment of the one it was split
                // from.
                ModelParagraph next = paragraphs[p];
                const LONG after = position + static_cast<LONG>(i) + 1;
                // The new paragraph starts with the style of its first character, or, when
                // it is empty, with the style the paragraph end had.
                const std::vector<LONG> lengths = Lengths();
                const bool empty = lengths[p + 1] == 0;
                next.start = empty ? this->attrs[after - 1] : this->attrs[after];
                paragraphs.insert(paragraphs.begin() + p + 1, next);
                ++p;
                // What follows goes to the new paragraph's start.
                attrs = next.start;
            }
        }
        // A frame starting exactly at the position stays, so the new text falls into that frame;
        // only later starts move.
        for (LONG& s : frameStart)
            if (s > position)
                s += static_cast<LONG>(inserted.size());
    }

    void Delete(LONG position, LONG count)
    {
        const LONG length = static_cast<LONG>(codes.size());
        if (count > length - position)
            count = length - position;
        if (count <= 0)
            return;
        LONG p = 0, k = 0;
        Locate(position, &p, &k);
        std::vector<LONG> lengths = Lengths();
        LONG c = count;
        // Settles the paragraphs while codes and attrs are still whole, since position + count
        // must index the old text. p and k stay put; what follows moves up to them, by erasing
        // whole paragraphs or by joining.
        while (c > 0) {
            // a counts what paragraph p holds from offset k on, its break included.
            const LONG a = lengths[p] - k;
            const bool last = p + 1 == static_cast<LONG>(lengths.size());
            // Done when the range ends inside this paragraph. If a equals c the break goes too, so
            // the paragraph is finished here only when it is the last one, which has no break.
            if (a > c || (a == c && last) || (last && a < c)) {
                // The paragraph lost its first characters, so it starts with the attributes of the
                // first one that remains.
                if (k == 0 && a > c)
                    paragraphs[p].start = attrs[position + count];
                break;
            }
            // A paragraph deleted whole takes its entry with it, and the next one keeps its own:
            // in "ab\ncd" deleting 0 to 2 leaves "cd" with its own style.
            if (k == 0) {
                paragraphs.erase(paragraphs.begin() + p);
                lengths.erase(lengths.begin() + p);
                c -= a;
            } else {
                // The break is deleted but text before it remains, so the next paragraph joins
                // this one and loses its entry. c is not reduced, because a is taken again from
                // the longer length: with 3 and 3, deleting 3 from offset 1 gives a = 2, then 5,
                // and stops.
                lengths[p] += lengths[p + 1];
                lengths.erase(lengths.begin() + p + 1);
                paragraphs.erase(paragraphs.begin() + p + 1);
            }
        }
        codes.erase(codes.begin() + position, codes.begin() + position + count);
        attrs.erase(attrs.begin() + position, attrs.begin() + position + count);
        // A start inside the deleted range falls back to position: deleting 6 from 4 takes 6 to 4
        // and 12 to 6.
        for (LONG& s : frameStart)
            if (s > position)
                s = s - count < position ? position : s - count;
    }
};

// One random style change, kept so that it can go both to the record and to the model. -1 for the
// flags and 0 for face and size mean unchanged.
struct CharChange {
    int bold = -1, italic = -1, underline = -1;
    LONG face = 0, size = 0;

    CTextStyle Style(CDocumentDatabase* db) const
    {
        CTextStyle s(db);
        // Starts from all attributes mixed, which applying leaves alone, before the chosen ones
        // are set.
        MakeAllMixed(s);
        if (bold >= 0)
            s.m_bold = static_cast<BYTE>(bold);
        if (italic >= 0)
            s.m_italic = static_cast<BYTE>(italic);
        if (underline >= 0)
            s.m_underline = static_cast<BYTE>(underline);
        if (face)
            s.SetFont(face);
        if (size)
            s.m_nominalSize = size;
        return s;
    }
    // Must change the same attributes as Style does; the tuple order is bold, italic, underline,
    // face, size.
    void Apply(CharAttrs& a) const
    {
        if (bold >= 0)
            std::get<0>(a) = bold;
        if (italic >= 0)
            std::get<1>(a) = italic;
        if (underline >= 0)
            std::get<2>(a) = underline;
        if (face)
            std::get<3>(a) = face;
        if (size)
            std::get<4>(a) = size;
    }
};

void SetNamedStyle(TextDocument& doc, CTextRecord* text, LONG paragraph, LONG style)
{
    ParagraphEntry entry = text->GetParagraph(paragraph);
    // The new style gains its use before the old one loses it, so setting the style a paragraph
    // already has cannot drop its last use in between.
    doc.db->AddRefStyleRecord(style);
    doc.db->ReleaseStyleRecord(entry.m_style);
    entry.SetStyle(style);
    text->PutParagraph(paragraph, entry);
}

std::string Describe(const CharAttrs& a)
{
    return "bold " + std::to_string(std::get<0>(a)) + " italic " + std::to_string(std::get<1>(a)) + " underline " +
           std::to_string(std::get<2>(a)) + " face " + std::to_string(std::get<3>(a)) + " size " +
           std::to_string(std::get<4>(a) >> 16);
}

::testing::AssertionResult Matches(CTextRecord* text, const Model& model, LONG frames[2], CDocumentDatabase* db)
{
    // Compares in stages and returns the first difference. Length and paragraph count come first,
    // because the later loops index the model's arrays by them.
    const LONG length = text->GetLength();
    if (length != static_cast<LONG>(model.codes.size()))
        return ::testing::AssertionFailure() << "length " << length << ", model " << model.codes.size();
    std::vector<WORD> codes(static_cast<size_t>(length));
    text->GetChars(0, codes.data(), length);
    if (codes != model.codes)
        return ::testing::AssertionFailure() << "characters differ";
    const std::vector<LONG> lengths = model.Lengths();
    if (text->GetParagraphCount() != static_cast<LONG>(lengths.size()))
        return ::testing::AssertionFailure()
               << "paragraphs " << text->GetParagraphCount() << ", model " << lengths.size();
    for (LONG p = 0; p < text->GetParagraphCount(); ++p) {
        const ParagraphEntry entry = text->GetParagraph(p);
        if (entry.m_length != lengths[p])
            return ::testing::AssertionFailure() << "paragraph " << p << " length " << entry.m_length;
        // The first run lies in the paragraph entry and the others are chained by number until 0;
        // together they must cover the paragraph exactly.
        LONG runs = entry.m_head.m_runLength;
        for (LONG i = entry.m_head.m_next; i != 0; i = text->GetStyleChange(i).m_next)
            runs += text->GetStyleChange(i).m_runLength;
        if (runs != entry.m_length)
            return ::testing::AssertionFailure() << "paragraph " << p << " runs " << runs;
        if (entry.m_style != model.paragraphs[p].named)
            return ::testing::AssertionFailure() << "paragraph " << p << " named style " << entry.m_style;
        CTextStyle start(db);
        text->GetParagraphStyle(p, start, TRUE);
        if (start.m_alignment != model.paragraphs[p].alignment)
            return ::testing::AssertionFailure() << "paragraph " << p << " alignment " << start.m_alignment;
        if (AttrsOf(start) != model.paragraphs[p].start)
            return ::testing::AssertionFailure() << "paragraph " << p << " start style: " << Describe(AttrsOf(start))
                                                 << "; model " << Describe(model.paragraphs[p].start);
    }
    // Each position's paragraph, found from the record's paragraph starts, as the model counts it;
    // a state moved on from the position before (in steps of one and of seven) finds the same.
    TextPosition ones, sevens;
    // Runs to one position past the end, where the record is expected to keep the position but
    // hold the offset at the last paragraph's length, hence the min below.
    for (LONG position = 0, p = 0, offset = 0; position <= length + 1; ++position, ++offset) {
        while (p + 1 < static_cast<LONG>(lengths.size()) && offset >= lengths[p])
            offset -= lengths[p++];
        TextPosition at;
        text->GetParagraphPosition(at, position, TRUE);
        const TextPosition expected{position, p, std::min(offset, lengths[p])};
        text->GetParagraphPosition(ones, position, FALSE);
        if (position % 7 == 0)
            text->GetParagraphPosition(sevens, position, FALSE);
        if (!(at == expected) || !(ones == expected) || (position % 7 == 0 && !(sevens == expected)))
            return ::testing::AssertionFailure() << "position " << position << " in paragraph " << at.m_paragraph
                                                 << " at " << at.m_offset << " (moved on: " << ones.m_paragraph << " at "
                                                 << ones.m_offset << "), model " << p << " at " << expected.m_offset;
    }
    const std::vector<CharAttrs> attrs = AttrsOfText(text);
    for (LONG i = 0; i < length; ++i)
        if (attrs[i] != model.attrs[i])
            return ::testing::AssertionFailure()
                   << "style at " << i << ": bold " << std::get<0>(attrs[i]) << " italic " << std::get<1>(attrs[i])
                   << " underline " << std::get<2>(attrs[i]) << " face " << std::get<3>(attrs[i]) << " size "
                   << (std::get<4>(attrs[i]) >> 16) << "; model bold " << std::get<0>(model.attrs[i]) << " italic "
                   << std::get<1>(model.attrs[i]) << " underline " << std::get<2>(model.attrs[i]) << " face "
                   << std::get<3>(model.attrs[i]) << " size " << (std::get<4>(model.attrs[i]) >> 16);
    for (int f = 0; f < 2; ++f) {
        ERRORCODE error = 0;
        auto* frame = dynamic_cast<CFrameRecord*>(db->LockRecord(frames[f], &error, CFrameRecordBase::kType));
        if (!frame)
            return ::testing::AssertionFailure() << "frame " << f << " cannot be locked: " << error;
        const TextPosition s = frame->m_firstChar;
        ReleaseRecord(frame);
        TextPosition fresh;
        // Turns the model's start into paragraph and offset as well, so a frame whose position
        // moved but whose paragraph was left behind is found.
        text->GetParagraphPosition(fresh, model.frameStart[f], TRUE);
        if (!(s == fresh))
            return ::testing::AssertionFailure()
                   << "frame " << f << " starts at " << s.m_position << " (" << s.m_paragraph << ", " << s.m_offset
                   << "), model " << fresh.m_position << " (" << fresh.m_paragraph << ", " << fresh.m_offset << ")";
    }
    return ::testing::AssertionSuccess();
}

// The last few steps, to name the edit that went wrong.
std::string History(const std::vector<std::string>& steps)
{
    std::string text;
    // Tests the size first because subtracting 6 from a smaller unsigned size would wrap around.
    for (size_t i = steps.size() > 6 ? steps.size() - 6 : 0; i < steps.size(); ++i)
        text += "\n  " + steps[i];
    return text;
}

struct EditRun {
    const char* name;
    unsigned seed;
    int steps;
};

void PrintTo(const EditRun& run, std::ostream* os) { *os << run.name; }

class RandomEdits : public ::testing::TestWithParam<EditRun> {};

TEST_P(RandomEdits, MatchTheModelAfterEveryStepAndAfterReloading)
{
    const EditRun& run = GetParam();
    TextDocument doc;
    const LONG named[3] = {doc.DefaultStyle(), doc.NamedStyle("Heading", 1, 0x8000),
                           doc.NamedStyle("Quote", 2, 0x10000)};
    const int16_t namedAlignment[3] = {0, 1, 2};
    const LONG faces[3] = {doc.Face("Serif"), doc.Face("Sans"), doc.Face("Mono")};
    CTextRecord* text = doc.NewText();
    const LONG textNumber = text->GetNumber();

    Model model;
    ModelParagraph first;
    first.named = named[0];
    first.start = CharAttrs{0, 0, 0, faces[0], 12 << 16};
    model.paragraphs.push_back(first);
    const std::string initial = "The first paragraph\nA heading\nSome quoted words here\nThe end";
    const std::vector<WORD> codes = Codes(initial);
    ASSERT_EQ(text->InsertText(0, codes.data(), static_cast<LONG>(codes.size())), 0);
    model.Insert(0, codes);
    for (LONG p = 1; p < 3; ++p) {
        SetNamedStyle(doc, text, p, named[p]);
        model.paragraphs[p].named = named[p];
        model.paragraphs[p].alignment = namedAlignment[p];
    }

    // Two frames: the second starts in the third paragraph.
    LONG frames[2];
    CFrameRecord* frame[2];
    for (int f = 0; f < 2; ++f) {
        frame[f] = dynamic_cast<CFrameRecord*>(doc.db->NewRecord(CFrameRecordBase::kType, 0));
        ASSERT_NE(frame[f], nullptr);
        frames[f] = frame[f]->GetNumber();
        frame[f]->m_textRecord = textNumber;
    }
    frame[0]->m_nextFrame = frames[1];
    frame[1]->m_previousFrame = frames[0];
    // The third paragraph starts at 20 + 10 = 30, so 35 is 5 characters into it.
    model.frameStart[1] = 35;
    text->GetParagraphPosition(frame[1]->m_firstChar, 35, TRUE);
    text->m_firstFrame = frames[0];
    for (CFrameRecord* f : frame)
        ReleaseRecord(f, TRUE);
    ASSERT_TRUE(Matches(text, model, frames, doc.db.get()));

    std::mt19937 random(run.seed);
    auto pick = [&](LONG n) { return n <= 0 ? 0 : static_cast<LONG>(random() % static_cast<unsigned>(n)); };
    std::vector<std::string> history;
    for (int step = 0; step < run.steps; ++step) {
        const LONG length = static_cast<LONG>(model.codes.size());
        const int kind = static_cast<int>(random() % 10);
        std::string what;
        // A short text always grows, and deleting needs more than 40 characters, so the length
        // stays away from zero; kinds 4 to 6 with 20 to 40 characters fall through to a style
        // change.
        if (kind < 4 || length < 20) {
            std::vector<WORD> typed;
            const LONG n = 1 + pick(4);
            for (LONG i = 0; i < n; ++i)
                typed.push_back(pick(8) == 0 ? 10 : static_cast<WORD>('a' + pick(26)));
            const LONG at = pick(length + 1);
            what = "insert " + std::to_string(n) + " at " + std::to_string(at) + ":";
            for (WORD c : typed)
                what += c == 10 ? std::string("\\n") : std::string(1, static_cast<char>(c));
            ASSERT_EQ(text->InsertText(at, typed.data(), n), 0) << what;
            model.Insert(at, typed);
        } else if (kind < 7 && length > 40) {
            const LONG at = pick(length);
            // May reach past the end of the text, which both sides clip.
            const LONG n = 1 + pick(6);
            what = "delete " + std::to_string(n) + " at " + std::to_string(at);
            ASSERT_EQ(text->DeleteText(at, n), 0) << what;
            model.Delete(at, n);
        } else if (kind < 9) {
            const LONG f = pick(length - 1);
            // l is exclusive and the range covers 1 to 30 characters, ending at the latest at
            // length - 1.
            const LONG l = f + 1 + pick(std::min<LONG>(length - f - 1, 30));
            CharChange change;
            switch (pick(5)) {
            case 0: change.bold = pick(2); break;
            case 1: change.italic = pick(2); break;
            case 2: change.underline = pick(2), change.bold = pick(2); break;
            case 3: change.face = faces[pick(3)]; break;
            default: change.size = (10 + 2 * pick(5)) << 16; break;
            }
            what = "style " + std::to_string(f) + " to " + std::to_string(l) + " b" + std::to_string(change.bold) +
                   " i" + std::to_string(change.italic) + " u" + std::to_string(change.underline) + " f" +
                   std::to_string(change.face) + " s" + std::to_string(change.size >> 16);
            ASSERT_GE(text->ApplyCharStyle(f, l, change.Style(doc.db.get())), 0) << what;
            for (LONG i = f; i < l; ++i)
                change.Apply(model.attrs[i]);
            // A paragraph's start follows the change only when its first character lies in the
            // range; empty paragraphs keep theirs.
            LONG paragraphStart = 0;
            const std::vector<LONG> lengths = model.Lengths();
            for (size_t p = 0; p < lengths.size(); paragraphStart += lengths[p], ++p)
                if (paragraphStart >= f && paragraphStart < l && lengths[p] > 0)
                    change.Apply(model.paragraphs[p].start);
        } else {
            const LONG count = static_cast<LONG>(model.paragraphs.size());
            const LONG p = pick(count);
            const LONG q = std::min(count - 1, p + pick(2));
            CTextStyle aligned(doc.db.get());
            MakeAllMixed(aligned);
            aligned.m_alignment = static_cast<int16_t>(pick(4));
            what = "align " + std::to_string(p) + " to " + std::to_string(q);
            text->ApplyParagraphStyle(p, q, aligned);
            for (LONG i = p; i <= q; ++i)
                model.paragraphs[i].alignment = aligned.m_alignment;
        }
        // Recorded before the check, so a failure lists the step that caused it last.
        history.push_back(what);
        ASSERT_TRUE(Matches(text, model, frames, doc.db.get())) << "step " << step << ": " << History(history);
    }

    ReleaseRecord(text, TRUE);
    // Record numbers are expected to survive the reopening, so the text, frames and styles are
    // looked up by the ones from before.
    doc.Reopen();
    text = doc.Lock<CTextRecord>(textNumber);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(Matches(text, model, frames, doc.db.get()));
    ReleaseRecord(text);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomEdits,
                         ::testing::Values(EditRun{"seed1", 1, 1500}, EditRun{"seed2", 2, 1500},
                                           EditRun{"seed77", 77, 1500}),
                         [](const ::testing::TestParamInfo<EditRun>& info) { return std::string(info.param.name); });

}  // namespace
