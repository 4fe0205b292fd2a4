#include "text/flow/textflow.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pageobjects/pageobject.h"
#include "storage/documentdatabase.h"
#include "storage/errorcode.h"
#include "storage/fixed.h"
#include "text/model/recordlock.h"
#include "text/model/stylerecord.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"
#include "text/model/textserver.h"
#include "text/model/textstyle.h"

namespace {

constexpr LONG kMaxLineWidth = 57600000;
constexpr LONG kEmptyInkLeft = 0x7FFFFFFF;
constexpr LONG kEmptyInkRight = static_cast<LONG>(0x80000001);
constexpr int16_t kStale = 0x10;
constexpr int16_t kContinued = 0x20;
constexpr int16_t kMergeField = 0x40;
// A chain or layout that would take more steps than this is damaged.
constexpr int64_t kStepLimit = 20000000;
// Empty lines stepped down past a wrap outline in one flow before the frame counts as full.
constexpr LONG kEmptyStepLimit = 100000;
// A character of a run taken from a stored entry whose advance has not been asked for yet.
constexpr LONG kUnmeasured = static_cast<LONG>(0x80000000);

enum RunKind : int16_t { Text = 0, Spaces = 1, Tab = 2, ParagraphEnd = 3, EndOfText = 4 };

// The arrays refuse empty removals and insertions.
void RemoveLines(CFrameRecord* frame, LONG index, LONG count)
{
    if (count > 0)
        frame->RemoveLines(index, count);
}
void RemoveWords(CFrameRecord* frame, LONG index, LONG count)
{
    if (count > 0)
        frame->RemoveWords(index, count);
}

bool SameLine(const LineEntry& a, const LineEntry& b)
{
    BYTE x[LineEntry::kSize], y[LineEntry::kSize];
    a.Store(x);
    b.Store(y);
    return std::memcmp(x, y, sizeof x) == 0;
}

bool SameWord(const WordEntry& a, const WordEntry& b)
{
    BYTE x[WordEntry::kSize], y[WordEntry::kSize];
    a.Store(x);
    b.Store(y);
    return std::memcmp(x, y, sizeof x) == 0;
}

RECT LineBox(const LineEntry& line)
{
    return RECT{line.m_inkLeft, Clamp32(int64_t(line.m_baseline) - line.m_ascent), line.m_inkRight,
                Clamp32(int64_t(line.m_baseline) + line.m_descent)};
}

CFrameRecord* LockFrameRecord(CDocumentDatabase* database, LONG number)
{
    return LockRecordAs<CFrameRecord>(database, number, CFrameRecordBase::kType);
}

// The frame's stored layout, as the flow found it: lines and words are read from the frame
// record when asked for, a stretch of lines at a time, and where a line starts comes from the
// frame's line index, so that a flow costs what it touches and not what the frame holds. The
// stored lines start at the frame's first character as it was when the layout was loaded.
class StoredLayout {
public:
    BOOL m_valid = FALSE;

    void Load(CFrameRecord* frame)
    {
        *this = StoredLayout();
        m_frame = frame;
        const LONG lines = frame->GetLineCount();
        m_words = frame->GetWordCount();
        int64_t chars = 0, words = 0;
        BOOL negative = FALSE;
        frame->GetLayoutTotals(&chars, &words, &negative);
        // Counts that run past the arrays, negative ones or a layout of a frame that shows
        // nothing come from a damaged file: such a layout is not used, only replaced.
        m_first = std::max(frame->m_firstChar.m_position, LONG{0});
        m_valid = (frame->m_firstChar.m_position >= 0 || lines == 0) && !negative && words <= m_words &&
                  m_first + chars <= kMaxTextLength;
        m_count = m_valid ? lines : 0;
        m_endChars = Clamp32(m_first + (m_valid ? chars : 0));
        m_endWords = m_valid ? Clamp32(words) : 0;
    }

    LONG Count() const { return m_count; }
    LONG WordCount() const { return m_words; }
    // The lines read so far were changed in the frame record.
    void Forget()
    {
        m_window.clear();
        m_line = -1;
    }
    // Where line i starts (i up to the count: the end of the last line).
    LONG Start(LONG i) { return i >= m_count ? m_endChars : Window(i).m_start; }
    LONG WordStart(LONG i) { return i >= m_count ? m_endWords : Window(i).m_word; }
    const LineEntry& Line(LONG i) { return Window(i).m_line; }
    WordEntry Word(LONG k) { return m_frame->GetWord(k); }
    // Words [from, to) onto the end of the list, a block of the array at a time.
    void AppendWords(LONG from, LONG to, std::vector<WordEntry>& words) { m_frame->AppendWords(from, to - from, words); }
    // The first line that ends after the position (the last one when none does).
    LONG LineOf(LONG position)
    {
        return m_count == 0 ? 0 : std::min(m_frame->LineOfOffset(int64_t(position) - m_first), m_count - 1);
    }

    // The stored word entry that starts at the position, or none. A cursor walks the words
    // of the line holding the position: the flow asks at rising positions, going back only
    // to the start of a line laid out again.
    const WordEntry* WordAt(LONG position)
    {
        if (m_count == 0 || position < m_first || position >= m_endChars)
            return nullptr;
        if (m_line < 0 || position < Start(m_line) || position >= Start(m_line + 1)) {
            m_line = LineOf(position);
            if (position < Start(m_line) || position >= Start(m_line + 1)) {
                m_line = -1;
                return nullptr;
            }
            m_lineWords.clear();
            int64_t sum = 0;
            for (LONG k = WordStart(m_line); k < WordStart(m_line + 1); ++k) {
                m_lineWords.push_back(Word(k));
                sum += std::max(m_lineWords.back().m_characters, LONG{0});
            }
            m_lineSound = sum == int64_t(Start(m_line + 1)) - Start(m_line);
            m_word = 0;
            m_at = Start(m_line);
        }
        if (!m_lineSound)
            return nullptr;
        if (position < m_at) {
            m_word = 0;
            m_at = Start(m_line);
        }
        const size_t end = m_lineWords.size();
        while (m_word < end && (m_at < position || m_lineWords[m_word].m_characters <= 0)) {
            if (m_at > position)
                return nullptr;
            m_at += std::max(m_lineWords[m_word].m_characters, LONG{0});
            ++m_word;
        }
        return m_word < end && m_at == position ? &m_lineWords[m_word] : nullptr;
    }

    // The stored words from the line holding the position to the end, those starting at the
    // position or after it, with where each starts. None when a line's words do not add up
    // to its characters.
    void WordsFrom(LONG position, std::vector<LONG>& positions, std::vector<WordEntry>& words)
    {
        positions.clear();
        words.clear();
        if (m_count == 0 || position >= m_endChars)
            return;
        for (LONG i = position <= m_first ? 0 : LineOf(position); i < m_count; ++i) {
            int64_t w = Start(i);
            for (LONG k = WordStart(i); k < WordStart(i + 1); ++k) {
                const WordEntry word = Word(k);
                if (w >= position) {
                    positions.push_back(Clamp32(w));
                    words.push_back(word);
                }
                w += std::max(word.m_characters, LONG{0});
            }
            if (w != Start(i + 1)) {
                positions.clear();
                words.clear();
                return;
            }
        }
    }

private:
    struct Stored {
        LONG m_start = 0;
        LONG m_word = 0;
        LineEntry m_line;
    };

    // The line with where it and its words start, from the stretch read last when it lies in
    // it or next to it.
    const Stored& Window(LONG i)
    {
        const LONG size = static_cast<LONG>(m_window.size());
        if (size > 0 && i >= m_windowFirst && i < m_windowFirst + size)
            return m_window[static_cast<size_t>(i - m_windowFirst)];
        Stored stored;
        stored.m_line = m_frame->GetLine(i);
        if (size > 0 && i == m_windowFirst + size) {
            const Stored& last = m_window.back();
            stored.m_start = Clamp32(int64_t(last.m_start) + std::max(last.m_line.m_characters, LONG{0}));
            stored.m_word = Clamp32(int64_t(last.m_word) + std::max(last.m_line.m_words, LONG{0}));
            m_window.push_back(stored);
            return m_window.back();
        }
        if (size > 0 && i + 1 == m_windowFirst && size < 4096) {
            const Stored& next = m_window.front();
            stored.m_start = Clamp32(int64_t(next.m_start) - std::max(stored.m_line.m_characters, LONG{0}));
            stored.m_word = Clamp32(int64_t(next.m_word) - std::max(stored.m_line.m_words, LONG{0}));
            m_window.insert(m_window.begin(), stored);
            m_windowFirst = i;
            return m_window.front();
        }
        int64_t chars = 0, words = 0;
        m_frame->CountBeforeLine(i, &chars, &words);
        stored.m_start = Clamp32(m_first + chars);
        stored.m_word = Clamp32(words);
        m_window.assign(1, stored);
        m_windowFirst = i;
        return m_window.front();
    }

    CFrameRecord* m_frame = nullptr;
    LONG m_first = 0;
    LONG m_count = 0;
    LONG m_words = 0;
    LONG m_endChars = 0;
    LONG m_endWords = 0;
    std::vector<Stored> m_window;
    LONG m_windowFirst = 0;
    LONG m_line = -1;  // the cursor: its line's words, the word and that word's first character
    std::vector<WordEntry> m_lineWords;
    size_t m_word = 0;
    LONG m_at = 0;
    BOOL m_lineSound = FALSE;
};

}  // namespace

struct CTextFlow::FrameWork {
    CFrameRecord* m_record = nullptr;
    LONG m_number = 0;
    StoredLayout m_old;
    LONG m_keep = 0;  // stored lines kept ahead of the new ones
    std::vector<LineEntry> m_lines;
    std::vector<WordEntry> m_words;
    LONG m_match = 0;  // stored line the convergence test looks at
    // The first run of stored lines moved along whole: their words, from m_keptOld in the
    // stored array, stand at m_keptNew in m_words, and stay where they are stored when the
    // frame is finished (m_keptCount 0: none).
    LONG m_keptOld = 0;
    LONG m_keptNew = 0;
    LONG m_keptCount = 0;
};

CTextFlow::CTextFlow() : m_work(std::make_unique<FrameWork>()) {}

CTextFlow::CTextFlow(LONG frame, CDocumentDatabase* database, LONG first, LONG last)
    : m_database(database), m_frameNumber(frame), m_first(first), m_last(last), m_work(std::make_unique<FrameWork>())
{
    if (!database || frame == 0) {
        m_state = Failed;
        m_error = ERRORCODE_OutOfRange;
    }
}

CTextFlow::~CTextFlow() { Release(); }

void CTextFlow::Release()
{
    if (m_work && m_work->m_record) {
        ReleaseRecord(m_work->m_record, TRUE);
        m_work->m_record = nullptr;
        m_work->m_number = 0;
    }
    m_iterator.reset();
    if (m_text) {
        ReleaseRecord(m_text, TRUE);
        m_text = nullptr;
    }
}

void CTextFlow::Flow()
{
    if (m_state != Ready && m_state != Continue)
        return;
    try {
        if (const ERRORCODE error = CatchErrorcode([this] { Run(); })) {
            m_state = Failed;
            m_error = static_cast<int16_t>(error);
        }
        if (m_state == Done && !m_changes.empty() && m_database->HasChangeHook())
            ReportChanges();
    } catch (const std::bad_alloc&) {
        m_state = Failed;
        m_error = ERRORCODE_OutOfMemory;
    } catch (...) {
        m_state = Failed;
        m_error = ERRORCODE_Unexpected;
    }
    Release();
}

void CTextFlow::Run()
{
    m_server = GetTextServer(m_database);
    // The flow changes no face or font: the server may keep its look-ups until the flow ends.
    struct Measuring {
        CTextServer* server;
        explicit Measuring(CTextServer* s) : server(s)
        {
            if (server)
                server->BeginMeasuring();
        }
        ~Measuring()
        {
            if (server)
                server->EndMeasuring();
        }
        Measuring(const Measuring&) = delete;
        Measuring& operator=(const Measuring&) = delete;
    } measuring(m_server);
    LoadFrame(m_frameNumber, FALSE, nullptr);
    // A fit-text frame is not laid out here: fitting scales its text and lays it out itself.
    if ((m_frameFlags & 0x01) && m_mode == Normal) {
        if (const ERRORCODE error = FitFrameText(m_database, m_frameNumber, FALSE, 0, nullptr))
            ThrowErrorcode(error);
        m_state = Done;
        return;
    }
    LONG lineIndex = 0, start = 0;
    TextPosition position;
    FindStart(m_first, &lineIndex, &start, &position);
    m_state = Flowing;
    m_error = 0;
    // Only text the edit left alone keeps its measures: wholly before the first changed
    // character or after the last. A flow over the whole text, a merge and the fitting
    // passes (which change the text's scale) measure everything.
    m_reuse = m_mode == Normal && !m_merge && m_first >= 0 && m_last >= 0;
    m_textEnded = m_overflow = m_endPlaced = FALSE;
    int64_t steps = 0;
    while (m_state == Flowing) {
        if (++steps > kStepLimit)
            ThrowErrorcode(ERRORCODE_Unexpected);
        LayoutLine();
        CommitLine();
        if (m_converged) {
            FinishFrame(m_convergedAt);
            m_state = Done;
            return;
        }
        if (m_endPlaced) {
            m_state = Done;
            break;
        }
        if (m_moveFrom >= 0)
            MoveStoredLinesAlong();
        else
            NextLine();
    }
    FinishFrame(m_work->m_old.Count());
    if (m_textEnded && !m_overflow) {
        std::vector<LONG> later{m_work->m_number};
        LONG next = m_work->m_record->m_nextFrame;
        while (next != 0) {
            if (std::find(later.begin(), later.end(), next) != later.end())
                ThrowErrorcode(ERRORCODE_Unexpected);
            later.push_back(next);
            CFrameRecord* frame = LockFrameRecord(m_database, next);
            const LONG after = frame->m_nextFrame;
            ReleaseRecord(frame);
            EmptyFrame(next);
            next = after;
        }
    }
    if ((m_work->m_record->m_flags & 0x22) && m_mode == Normal) {
        const LONG frame = m_work->m_number;
        Release();
        // The frame's page object follows the new size (and tells the document itself).
        const ERRORCODE error = m_object && m_object->GetFrameNumber() == frame
                                    ? m_object->AutoSize()
                                    : AutoSizeFrame(m_database, frame, &m_changes);
        if (error)
            ThrowErrorcode(error);
    }
    m_state = Done;
}

void CTextFlow::LoadFrame(LONG number, BOOL setFirst, const TextPosition* first)
{
    FrameWork& work = *m_work;
    if (work.m_number != number) {
        if (work.m_record)
            ReleaseRecord(work.m_record, TRUE);
        work = FrameWork();
        work.m_record = LockFrameRecord(m_database, number);
        work.m_number = number;
    }
    CFrameRecord* frame = work.m_record;
    const RECT& r = frame->m_rect;
    m_lineWidth = m_mode == FixedWidth ? std::min(m_fixedWidth, kMaxLineWidth)
                                       : Clamp32(std::min<int64_t>(int64_t(r.right) - r.left, kMaxLineWidth));
    m_frameHeight = Clamp32(int64_t(r.bottom) - r.top);
    m_frameFlags = frame->m_flags;
    if (m_text) {
        if (frame->m_textRecord != m_text->GetNumber())
            ThrowErrorcode(ERRORCODE_BadChain);
    } else {
        ERRORCODE error = 0;
        CDatabaseRecord* record = m_database->LockRecord(frame->m_textRecord, &error, CTextRecordBase::kType, FALSE);
        m_text = dynamic_cast<CTextRecord*>(record);
        if (!m_text) {
            if (record)
                ReleaseRecord(record);
            ThrowErrorcode(error ? error : ERRORCODE_WrongType);
        }
        m_length = m_text->GetLength();
        m_iterator = std::make_unique<CStyleIterator>(m_text);
        m_buffer.clear();
    }
    // The stored lines keep the characters they started at: the frame's old first character.
    work.m_old.Load(frame);
    if (setFirst) {
        frame->m_firstChar = *first;
        MarkRecordChanged(frame);
    }
    m_leadingSpace = 0;
    const TextPosition& f = frame->m_firstChar;
    if (f.m_position >= 0 && f.m_position <= m_length) {
        MoveStyle(f.m_position);
        if (m_iterator->m_position.m_offset == 0)
            m_leadingSpace = FixedMul(Style().m_spaceBefore, 1800);
    }
}

void CTextFlow::FindStart(LONG first, LONG* lineIndex, LONG* start, TextPosition* position)
{
    if (first < 0)
        first = m_work->m_record->m_firstChar.m_position;
    // The line holding the character before the change: a change at a line's start (text
    // deleted from the end of the line before) changes the words of the line before.
    if (first > 0)
        --first;
    // The frame that holds it, by the frames' first characters alone.
    {
        std::vector<LONG> skipped;
        LONG number = m_work->m_number;
        for (;;) {
            if (std::find(skipped.begin(), skipped.end(), number) != skipped.end())
                ThrowErrorcode(ERRORCODE_Unexpected);
            skipped.push_back(number);
            CFrameRecord* frame = LockFrameRecord(m_database, number);
            const LONG fc = frame->m_firstChar.m_position;
            const LONG previous = frame->m_previousFrame;
            const LONG next = frame->m_nextFrame;
            ReleaseRecord(frame);
            if (fc != -1 && first < fc && previous != 0) {
                number = previous;
                continue;
            }
            if (fc == -1 || next == 0)
                break;
            frame = LockFrameRecord(m_database, next);
            const LONG nextFirst = frame->m_firstChar.m_position;
            ReleaseRecord(frame);
            // A next frame that starts no later than this one holds no line of it, or keeps
            // the start of a story it showed before it was linked: the flow starts here, which
            // is never wrong, only longer.
            if (nextFirst == -1 || nextFirst <= fc || first < nextFirst)
                break;
            number = next;
        }
        LoadFrame(number, FALSE, nullptr);
    }
    std::vector<LONG> met;
    LONG line = 0;
    LONG at = 0;
    for (;;) {
        if (std::find(met.begin(), met.end(), m_work->m_number) != met.end())
            ThrowErrorcode(ERRORCODE_Unexpected);
        met.push_back(m_work->m_number);
        CFrameRecord* frame = m_work->m_record;
        StoredLayout& old = m_work->m_old;
        const LONG fc = frame->m_firstChar.m_position;
        const LONG lines = old.Count();
        if (fc != -1 && first >= fc) {
            const BOOL last = frame->m_nextFrame == 0;
            // The line holding the character (in the chain's last frame its last line takes
            // what lies beyond).
            LONG i = old.LineOf(first);
            const BOOL found = lines > 0 && first < old.Start(i + 1) && (!last || i < lines - 1 || lines == 1);
            if (!found && last)
                i = std::max(lines - 1, LONG{0});
            if (!found && frame->m_nextFrame != 0) {
                CFrameRecord* next = LockFrameRecord(m_database, frame->m_nextFrame);
                const LONG nextFirst = next->m_firstChar.m_position;
                ReleaseRecord(next);
                if (nextFirst != -1) {
                    LoadFrame(frame->m_nextFrame, FALSE, nullptr);
                    continue;
                }
            }
            line = std::min(i, std::max(lines - 1, LONG{0}));
            at = old.Start(line);
            break;
        }
        if (frame->m_previousFrame != 0) {
            LoadFrame(frame->m_previousFrame, FALSE, nullptr);
            continue;
        }
        line = 0;
        at = 0;
        break;
    }
    // One line back, so that a word that now fits there moves up.
    StepBack(&line, &at);
    // A line at the top of a column or frame went there because it did not fit at the bottom
    // of the column before, or in frames before that hold no line; a change that line reaches
    // may bring it back, so it is laid out again from the line before it.
    while (m_work->m_old.Count() > 0) {
        const LONG top = line - std::clamp<LONG>(m_work->m_old.Line(line).m_lineInColumn, 0, line);
        int64_t width = 0;
        if (top > 0) {
            LONG count = 0, gutter = 0, column = 0;
            m_work->m_record->GetColumns(nullptr, &count, &gutter, &column);
            width = (m_work->m_record->m_flags & 0x02) ? INT64_MAX : column;
        } else if (!EarlierColumnWidth(&width)) {
            break;
        }
        if (!ReachesAfter(top, first, width))
            break;
        line = top;
        at = m_work->m_old.Start(line);
        if (StepBack(&line, &at) != StepMoved)
            break;
    }
    // Centred and bottom-aligned columns move as a whole: they are laid out again from their
    // first line.
    if (m_work->m_record->m_verticalAlign != 0 && line < m_work->m_old.Count()) {
        line -= std::clamp<LONG>(m_work->m_old.Line(line).m_lineInColumn, 0, line);
        at = m_work->m_old.Start(line);
    }
    // A layout that starts past the text is damaged: the frame is laid out again from its
    // first line, and a first character past the text from the start of the text.
    if (at > m_length || at < 0) {
        line = 0;
        at = std::clamp(m_work->m_record->m_firstChar.m_position, LONG{0}, m_length);
        if (m_work->m_record->m_firstChar.m_position > m_length && m_work->m_record->m_previousFrame == 0)
            at = 0;
    }
    m_visited.assign(1, m_work->m_number);
    m_lineIndex = line;
    m_lineStart = at;
    m_work->m_keep = line;
    m_work->m_match = line;
    m_endPlaced = FALSE;
    *lineIndex = line;
    *start = at;
    MoveStyle(at);
    *position = m_iterator->m_position;
    if (line == 0) {
        // The frame now starts here.
        m_work->m_record->m_firstChar = m_iterator->m_position;
        MarkRecordChanged(m_work->m_record);
        m_leadingSpace = m_iterator->m_position.m_offset == 0 ? FixedMul(Style().m_spaceBefore, 1800) : 0;
    }
    BeginFrame();
}

CTextFlow::Step CTextFlow::StepBack(LONG* line, LONG* at)
{
    // Lines of no characters (what an edit emptied) are passed over, and so are frames that
    // hold no line (the text that did not fit them may fit now). Without a line with
    // characters before them, the earliest of those passed over starts the flow.
    std::vector<LONG> met{m_work->m_number};
    const LONG here = m_work->m_number;
    const LONG hereLine = *line, hereAt = *at;
    LONG passedFrame = 0, passedLine = 0, passedAt = 0;
    for (;;) {
        if (*line > 0) {
            --*line;
            *at = m_work->m_old.Start(*line);
            if (m_work->m_old.Line(*line).m_characters != 0)
                return StepMoved;
            passedFrame = m_work->m_number, passedLine = *line, passedAt = *at;
            continue;
        }
        const LONG previous = m_work->m_record->m_previousFrame;
        if (previous != 0 && std::find(met.begin(), met.end(), previous) != met.end())
            ThrowErrorcode(ERRORCODE_Unexpected);
        met.push_back(previous);
        if (previous != 0)
            LoadFrame(previous, FALSE, nullptr);
        if (previous == 0 || m_work->m_record->m_firstChar.m_position < 0) {
            if (passedFrame != 0) {
                LoadFrame(passedFrame, FALSE, nullptr);
                *line = passedLine;
                *at = passedAt;
                return StepPassed;
            }
            // At the start of the chain the line found stays the start.
            LoadFrame(here, FALSE, nullptr);
            *line = hereLine;
            *at = hereAt;
            return StepNone;
        }
        *line = m_work->m_old.Count();
        if (*line == 0)
            passedFrame = m_work->m_number, passedLine = 0, passedAt = m_work->m_record->m_firstChar.m_position;
    }
}

BOOL CTextFlow::EarlierColumnWidth(int64_t* width)
{
    // The frames before the current one down to the last that holds lines: the widest column
    // among them. None when no frame before shows text.
    *width = 0;
    BOOL any = FALSE;
    std::vector<LONG> met{m_work->m_number};
    for (LONG number = m_work->m_record->m_previousFrame; number != 0;) {
        if (std::find(met.begin(), met.end(), number) != met.end())
            ThrowErrorcode(ERRORCODE_Unexpected);
        met.push_back(number);
        CFrameRecord* frame = LockFrameRecord(m_database, number);
        LONG count = 0, gutter = 0, column = 0;
        frame->GetColumns(nullptr, &count, &gutter, &column);
        const BOOL shows = frame->m_firstChar.m_position >= 0;
        const BOOL lines = frame->GetLineCount() > 0;
        const int64_t w = (frame->m_flags & 0x02) ? INT64_MAX : column;
        const LONG previous = frame->m_previousFrame;
        ReleaseRecord(frame);
        if (!shows)
            break;
        any = TRUE;
        *width = std::max(*width, w);
        if (lines)
            break;
        number = previous;
    }
    return any;
}

BOOL CTextFlow::ReachesAfter(LONG top, LONG changed, int64_t width)
{
    // Laid out at the bottom of the column before, the line that starts at the top line takes
    // the stored words from there while they fit the width; it ends at a paragraph end, and
    // it tries one word past the width. It reaches the changed character when one of those
    // words holds it. Tabs count as nothing (their width depends on where they stand), and
    // words past the frame's end as reached.
    StoredLayout& old = m_work->m_old;
    int64_t at = old.Start(top);
    int64_t sum = 0;
    for (LONG k = old.WordStart(top); k < old.WordCount(); ++k) {
        const WordEntry word = old.Word(k);
        if (sum > width)
            return FALSE;
        const int64_t end = at + std::max(word.m_characters, LONG{0});
        if (end > changed)
            return TRUE;
        if (word.m_kind == EndOfText || (word.m_kind == ParagraphEnd && sum > 0))
            return FALSE;
        if (word.m_kind != Tab)
            sum += std::max(word.m_width, LONG{0});
        at = end;
    }
    return TRUE;
}

void CTextFlow::BeginFrame()
{
    CFrameRecord* frame = m_work->m_record;
    for (int i = 0; i < 4; ++i)
        m_insets[i] = FixedMul(frame->m_insets[i], 1800);
    if (m_mode != Normal) {
        m_columns = 1;
        m_gutter = 0;
        m_columnWidth = m_lineWidth;
    } else {
        RECT r = frame->m_rect;
        r.right = Clamp32(int64_t(r.left) + m_lineWidth);
        frame->GetColumns(&r, &m_columns, &m_gutter, &m_columnWidth);
        if (m_columns < 1)
            m_columns = 1;
    }
    MoveStyle(m_lineStart);
    StoredLayout& old = m_work->m_old;
    LONG column = 0;
    BOOL stored = m_lineIndex > 0 && m_lineIndex < old.Count();
    if (stored)
        column = std::clamp<LONG>(old.Line(m_lineIndex).m_column, 0, m_columns - 1);
    BeginColumn(column);
    if (stored) {
        const LineEntry entry = old.Line(m_lineIndex);
        m_lineInColumn = std::max<LONG>(entry.m_lineInColumn, 0);
        m_columnFirst = std::max(m_lineIndex - m_lineInColumn, LONG{0});
        const CTextStyle& style = Style();
        if (frame->m_verticalAlign != 0) {
            // Stored lines of centred and bottom-aligned columns were moved; laying out starts
            // from the column's top and the column is aligned again at its end.
            m_top = m_leadingSpace;
        } else if (style.m_spacingMode == 1) {
            const LONG height = FixedMul(style.m_lineSpacing, 25);
            m_top = Clamp32(int64_t(entry.m_baseline) - (height - height / 4));
        } else {
            m_top = Clamp32(int64_t(entry.m_baseline) - entry.m_ascent);
        }
    }
}

void CTextFlow::BeginColumn(LONG column)
{
    m_column = column;
    m_lineInColumn = 0;
    m_columnFirst = m_lineIndex;
    const int64_t left = int64_t(m_columnWidth) * column;
    int64_t l = left + (column == 0 ? m_insets[0] : m_gutter / 2);
    int64_t r = left + m_columnWidth - (column == m_columns - 1 ? m_insets[2] : m_gutter / 2);
    m_columnLeft = Clamp32(l);
    m_columnRight = Clamp32(r);
    m_top = m_leadingSpace;
}

WORD CTextFlow::CharAt(LONG position)
{
    if (position < m_bufferStart || position >= m_bufferStart + static_cast<LONG>(m_buffer.size())) {
        m_buffer.resize(1024);
        m_bufferStart = position;
        const LONG got = m_text->GetChars(position, m_buffer.data(), static_cast<LONG>(m_buffer.size()));
        m_buffer.resize(static_cast<size_t>(std::max(got, LONG{0})));
        if (m_buffer.empty())
            return 0;
    }
    return m_buffer[static_cast<size_t>(position - m_bufferStart)];
}

void CTextFlow::MoveStyle(LONG position)
{
    TextPosition& at = m_iterator->m_position;
    if (position < at.m_position && position >= m_lineStartPosition.m_position &&
        m_lineStartPosition.m_position <= m_length && m_lineStartPosition.m_paragraph >= 0)
        at = m_lineStartPosition;
    m_iterator->MoveTo(position);
}

const CTextStyle& CTextFlow::Style() const { return m_iterator->m_style; }

void CTextFlow::LayoutLine()
{
    // Begin the line.
    m_ascent = m_descent = 0;
    MoveStyle(m_lineStart);
    m_lineStartPosition = m_iterator->m_position;
    const CTextStyle& style = Style();
    m_alignment = style.m_alignment;
    m_spaceAfter = style.m_spaceAfter;
    m_spacingMode = style.m_spacingMode;
    m_spacing = style.m_lineSpacing;
    m_leftIndent = FixedMul(style.m_leftIndent, 1800);
    m_rightIndent = FixedMul(style.m_rightIndent, 1800);
    m_firstIndent = m_iterator->m_position.m_offset == 0 ? FixedMul(style.m_firstIndent, 1800) : 0;
    if (m_spacingMode == 0) {
        m_above = m_below = m_height = 0;
    } else if (m_spacingMode == 1) {
        m_height = FixedMul(m_spacing, 25);
        m_below = m_height / 4;
        m_above = m_height - m_below;
    }
    RestartLine();
    int64_t steps = 0;
    while (!m_lineDone && m_span >= 0) {
        if (++steps > kStepLimit)
            ThrowErrorcode(ERRORCODE_Unexpected);
        PlaceRun();
        if (m_restart)
            RestartLine();
    }
    AlignLine();
}

void CTextFlow::RestartLine()
{
    m_runs.clear();
    m_spans.clear();
    m_span = -1;
    m_baseline = Clamp32(int64_t(m_top) + m_above);
    m_measure = m_lineStart;
    m_lineChars.clear();
    m_lineAdvances.clear();
    m_noRoom = FALSE;
    m_lineDone = m_restart = m_committed = FALSE;
    m_force = FALSE;
    m_tab = PendingTab();
    m_pendingRun = FALSE;
    m_textEnded = FALSE;
    const int64_t bottom = int64_t(m_baseline) + m_descent;
    const BOOL fits = bottom <= m_frameHeight;
    BOOL anyway = FALSE;
    if (!fits) {
        if (m_mode != Normal || (m_column == m_columns - 1 && !NextFrameAvailable())) {
            anyway = TRUE;
        } else {
            m_noRoom = TRUE;
            return;
        }
    }
    CFrameRecord* frame = m_work->m_record;
    const BOOL outline = frame->m_verticalAlign == 0 && !(m_frameFlags & 0x03) && m_mode == Normal &&
                         frame->m_warp == 0 && frame->m_wrap.GetWordCount() > 0;
    ComputeRunaroundSpans(*frame, m_columnLeft, Clamp32(int64_t(m_baseline) - m_ascent), m_columnRight, Clamp32(bottom),
                          outline, m_spans);
    const int64_t left = int64_t(m_columnLeft) + m_leftIndent + m_firstIndent;
    const int64_t right = int64_t(m_columnRight) - m_rightIndent;
    std::vector<Span> cut;
    for (Span span : m_spans) {
        span.m_left = Clamp32(std::max<int64_t>(span.m_left, left));
        span.m_right = Clamp32(std::min<int64_t>(span.m_right, right));
        if (span.m_right < span.m_left && !(m_frameFlags & 0x02))
            continue;
        span.m_remaining = Clamp32(int64_t(span.m_right) - span.m_left);
        cut.push_back(span);
    }
    m_spans.swap(cut);
    if (m_spans.empty()) {
        // Stepping down helps only while the wrap outline lies beside the line; a column with
        // no room of its own (or a damaged frame that would take endless steps) has none.
        if (anyway || !outline || m_top >= WrapBottom() || ++m_emptySteps > kEmptyStepLimit)
            m_noRoom = TRUE;
        return;
    }
    m_budget = -1;
    if (m_mode == KeepBreaks) {
        const LONG index = m_lineIndex;
        if (index >= m_work->m_keep && index < m_work->m_old.Count())
            m_budget = m_work->m_old.Line(index).m_words;
    }
    m_span = 0;
}

LONG CTextFlow::WrapBottom()
{
    CFrameRecord* frame = m_work->m_record;
    RECT bounds{};
    frame->m_wrap.GetBounds(bounds);
    const int64_t height = int64_t(frame->m_rect.bottom) - frame->m_rect.top;
    const int64_t top = int64_t(FixedMul(bounds.top, 1800)) - frame->m_rect.top;
    const int64_t bottom = int64_t(FixedMul(bounds.bottom, 1800)) - frame->m_rect.top;
    return Clamp32(frame->m_mirror & 8 ? height - top : bottom);
}

BOOL CTextFlow::NextFrameAvailable() { return m_work->m_record && m_work->m_record->m_nextFrame != 0; }

BOOL CTextFlow::MeasureRun(WordEntry& run, LONG count)
{
    run = WordEntry();
    m_lineChars.resize(static_cast<size_t>(std::max(m_measure - m_lineStart, LONG{0})));
    m_lineAdvances.resize(m_lineChars.size());
    if (m_measure >= m_length) {
        if (m_endPlaced) {
            m_textEnded = TRUE;
            return FALSE;
        }
        MoveStyle(m_length);
        run.m_kind = EndOfText;
        run.m_ascent = Style().m_metrics[CTextStyle::Ascent];
        run.m_descent = Style().m_metrics[CTextStyle::Descent];
        return TRUE;
    }
    if (count < 0 && m_reuse && ReuseRun(run))
        return TRUE;
    run.m_kind = KindOf(CharAt(m_measure));
    int64_t width = 0;
    for (LONG k = m_measure; k < m_length; ++k) {
        if (count >= 0 && run.m_characters >= count)
            break;
        const WORD c = CharAt(k);
        if (KindOf(c) != run.m_kind)
            break;
        MoveStyle(k);
        const CTextStyle& style = Style();
        run.m_ascent = std::max(run.m_ascent, style.m_metrics[CTextStyle::Ascent]);
        run.m_descent = std::max(run.m_descent, style.m_metrics[CTextStyle::Descent]);
        const LONG lo = style.m_metrics[CTextStyle::LeftOverhang];
        const LONG ro = style.m_metrics[CTextStyle::RightOverhang];
        LONG advance = 0;
        if (run.m_kind == Text || run.m_kind == Spaces) {
            if (run.m_characters == 0) {
                run.m_inkLeft = std::min(lo, LONG{0});
                run.m_inkRight = std::max(ro, LONG{0});
            }
            advance = m_server ? m_server->GetCharacterAdvance(&style, c) : 0;
            run.m_inkLeft = std::min<LONG>(run.m_inkLeft, Clamp32(width + lo));
            width += advance;
            run.m_inkRight = std::max<LONG>(run.m_inkRight, Clamp32(width + ro));
        }
        if (c >= 0xE000)
            run.m_flags |= kMergeField;
        ++run.m_characters;
        m_lineChars.push_back(c);
        m_lineAdvances.push_back(advance);
        if (run.m_kind == Tab || run.m_kind == ParagraphEnd)
            break;
        // A word wider than twice the column is cut on every line it reaches: measuring it to
        // its end each time would cost its length once per line.
        if (count < 0 && run.m_kind == Text && m_mode == Normal && m_columnWidth > 0 &&
            width > 2 * int64_t(m_columnWidth))
            break;
    }
    run.m_width = Clamp32(width);
    m_measure = Clamp32(int64_t(m_measure) + run.m_characters);
    if (run.m_kind == Tab) {
        const Span* span = m_span >= 0 ? &m_spans[static_cast<size_t>(m_span)] : nullptr;
        const LONG x = span ? Clamp32(int64_t(span->m_right) - span->m_remaining) : m_columnLeft;
        TabStop stop;
        LONG tabWidth = 0;
        if (Style().m_tabs.FindNextTab(m_columnLeft, x, &stop)) {
            const LONG at = CTabStopList::GetTabPosition(m_columnLeft, x, stop);
            tabWidth = at > x ? Clamp32(int64_t(at) - x) : 0;
        }
        run.m_width = tabWidth;
        run.m_inkLeft = 0;
        run.m_inkRight = tabWidth;
        m_tabStop = stop;
    }
    return TRUE;
}

int16_t CTextFlow::KindOf(WORD c) const
{
    if (c == 32 || (c == 9 && m_mode != Normal))
        return Spaces;
    if (c == 9)
        return Tab;
    if (c == 10)
        return ParagraphEnd;
    return Text;
}

BOOL CTextFlow::ReuseRun(WordEntry& run)
{
    const LONG at = m_measure;
    const WordEntry* stored = m_work->m_old.WordAt(at);
    if (!stored) {
        auto it = std::lower_bound(m_carriedPos.begin(), m_carriedPos.end(), at);
        if (it != m_carriedPos.end() && *it == at)
            stored = &m_carriedWords[static_cast<size_t>(it - m_carriedPos.begin())];
    }
    // A stale entry was shortened by an edit, a continued one is a piece of a cut word: both
    // are measured again, as are tabs (their width depends on where they stand).
    if (!stored || (stored->m_flags & (kStale | kContinued)) || stored->m_characters <= 0)
        return FALSE;
    const int16_t kind = stored->m_kind;
    if (kind != Text && kind != Spaces && kind != ParagraphEnd)
        return FALSE;
    const int64_t end = int64_t(at) + stored->m_characters;
    if (end > m_length || (end > m_first && at <= m_last))
        return FALSE;
    if (kind == ParagraphEnd && stored->m_characters != 1)
        return FALSE;
    // A merge field measures the data of the record it shows, which may have changed since.
    if (stored->m_flags & kMergeField)
        return FALSE;
    // The entry must be the run measuring would give: its characters all of its kind, and
    // the character after it of another.
    const size_t held = m_lineChars.size();
    BOOL same = TRUE;
    for (LONG k = at; same && k < end; ++k) {
        const WORD c = CharAt(k);
        same = KindOf(c) == kind && c < 0xE000;
        m_lineChars.push_back(c);
    }
    if (same && kind != ParagraphEnd && end < m_length && KindOf(CharAt(static_cast<LONG>(end))) == kind)
        same = FALSE;
    if (!same) {
        m_lineChars.resize(held);
        return FALSE;
    }
    m_lineAdvances.resize(m_lineChars.size(), kind == ParagraphEnd ? 0 : kUnmeasured);
    run = *stored;
    run.m_flags = 0;
    run.m_x = 0;
    m_measure = static_cast<LONG>(end);
    // A line laid out again takes the same entries again: each counts once.
    if (at >= m_reusedTo) {
        ++m_wordsReused;
        m_reusedTo = m_measure;
    }
    return TRUE;
}

LONG CTextFlow::AdvanceAt(size_t index)
{
    LONG& advance = m_lineAdvances[index];
    if (advance == kUnmeasured) {
        MoveStyle(Clamp32(int64_t(m_lineStart) + static_cast<int64_t>(index)));
        advance = m_server ? m_server->GetCharacterAdvance(&Style(), m_lineChars[index]) : 0;
    }
    return advance;
}

void CTextFlow::GiveBack(const WordEntry& run)
{
    m_measure = std::max(m_lineStart, Clamp32(int64_t(m_measure) - run.m_characters));
    m_lineChars.resize(static_cast<size_t>(m_measure - m_lineStart));
    m_lineAdvances.resize(m_lineChars.size());
    m_pendingRun = FALSE;
}

BOOL CTextFlow::FitsSpan(const WordEntry& run)
{
    if (m_span < 0)
        return FALSE;
    if (m_frameFlags & 0x02)
        return TRUE;
    if (run.m_kind == ParagraphEnd || run.m_kind == EndOfText) {
        if (m_budget > 0)
            --m_budget;
        return TRUE;
    }
    if (m_budget == -1)
        return m_spans[static_cast<size_t>(m_span)].m_remaining >= run.m_width;
    if (m_budget == 0)
        return FALSE;
    --m_budget;
    return TRUE;
}

BOOL CTextFlow::BreakRun(WordEntry& run)
{
    if (m_span < 0)
        return FALSE;
    const Span& span = m_spans[static_cast<size_t>(m_span)];
    if (span.m_remaining <= 0 && !m_force)
        return FALSE;
    const size_t first = static_cast<size_t>(m_measure - m_lineStart - run.m_characters);
    if (run.m_kind == Text) {
        if (!m_runs.empty() && !m_force)
            return FALSE;
        const LONG all = run.m_characters;
        LONG n = all;
        if (m_mode == Normal) {
            int64_t sum = 0;
            n = 0;
            while (n < all && sum + AdvanceAt(first + static_cast<size_t>(n)) <= span.m_remaining)
                sum += AdvanceAt(first + static_cast<size_t>(n++));
            n = std::max(n, LONG{1});
        }
        GiveBack(run);
        MeasureRun(run, n);
        if (n < all)
            run.m_flags |= kContinued;
        return TRUE;
    }
    if (run.m_kind == Spaces) {
        const LONG all = run.m_characters;
        int64_t sum = 0;
        LONG n = 0;
        while (n < all) {
            sum += AdvanceAt(first + static_cast<size_t>(n++));
            if (sum > span.m_remaining)
                break;
        }
        if (sum <= span.m_remaining && !m_force)
            return FALSE;
        GiveBack(run);
        MeasureRun(run, n);
        if (n < all)
            run.m_flags |= kContinued;
        return TRUE;
    }
    if (run.m_kind == Tab)
        return m_runs.empty() && (span.m_runs == 0 || m_force);
    return m_force;
}

void CTextFlow::AppendRun(const WordEntry& given)
{
    Span& span = m_spans[static_cast<size_t>(m_span)];
    WordEntry run = given;
    run.m_x = Clamp32(int64_t(span.m_right) - span.m_remaining);
    const LONG index = static_cast<LONG>(m_runs.size());
    if (span.m_firstRun < 0)
        span.m_firstRun = static_cast<int16_t>(index);
    ++span.m_runs;
    span.m_remaining = Clamp32(int64_t(span.m_remaining) - run.m_width);
    m_runs.push_back(run);
    if (run.m_kind == Tab && run.m_width != 0) {
        m_tab.m_run = index;
        m_tab.m_after = m_measure;
        m_tab.m_stop = m_tabStop;
        m_tab.m_full = run.m_width;
        m_tab.m_remaining = span.m_remaining;
    }
    if (run.m_kind == EndOfText)
        m_endPlaced = m_textEnded = TRUE;
}

void CTextFlow::PlaceRun()
{
    WordEntry run;
    if (m_pendingRun) {
        run = m_pending;
        m_pendingRun = FALSE;
    } else if (!MeasureRun(run, -1)) {
        m_lineDone = TRUE;
        return;
    }
    // A tab ends the text the pending tab aligns: it starts a stretch of its own.
    if (run.m_kind == Tab)
        m_tab = PendingTab();
    else if (m_tab.m_run >= 0)
        AlignTabText(run);
    const BOOL ends = run.m_kind == ParagraphEnd || run.m_kind == EndOfText;
    if (!ends && !FitsSpan(run)) {
        if (!BreakRun(run)) {
            GiveBack(run);
            if (m_span + 1 < static_cast<LONG>(m_spans.size())) {
                ++m_span;
                m_tab = PendingTab();
                return;
            }
            if (!m_runs.empty()) {
                m_lineDone = TRUE;
                return;
            }
            // Nothing fits anywhere on an empty line: the first span takes the run all the
            // same, so that every line moves the text on.
            m_force = TRUE;
            m_span = 0;
            m_tab = PendingTab();
            return;
        }
        m_lineDone = TRUE;
    } else if (ends) {
        FitsSpan(run);
        m_lineDone = TRUE;
    }
    if (run.m_ascent <= m_ascent && run.m_descent <= m_descent) {
        AppendRun(run);
        // A paragraph end that stands first in its span on a line of other runs does not end
        // the line: what follows goes on it.
        if (run.m_kind == ParagraphEnd && m_runs.size() >= 2 && m_span >= 0 &&
            m_runs.back().m_x == m_spans[static_cast<size_t>(m_span)].m_left)
            m_lineDone = FALSE;
        if (m_force && run.m_kind != ParagraphEnd && run.m_kind != EndOfText)
            m_lineDone = TRUE;
        return;
    }
    m_ascent = std::max(m_ascent, run.m_ascent);
    m_descent = std::max(m_descent, run.m_descent);
    if (m_spacingMode == 0) {
        m_above = m_ascent;
        m_below = m_descent;
        m_height = Clamp32(int64_t(m_above) + m_below);
    }
    m_restart = TRUE;
}

void CTextFlow::AlignTabText(WordEntry& run)
{
    const int16_t kind = m_tab.m_stop.m_kind;
    if (kind != 1 && kind != 2 && kind != 3)
        return;
    const size_t tab = static_cast<size_t>(m_tab.m_run);
    int64_t after = 0;
    for (size_t i = tab + 1; i < m_runs.size(); ++i)
        after += m_runs[i].m_width;
    int64_t w = 0;
    if (kind == 1 || kind == 2) {
        w = after + run.m_width;
        if (kind == 1)
            w /= 2;
    } else {
        const WORD target = m_tab.m_stop.m_alignChar;
        size_t c = static_cast<size_t>(std::max(m_tab.m_after - m_lineStart, LONG{0}));
        BOOL found = FALSE;
        auto search = [&](const WordEntry& r) {
            if (found)
                return;
            int64_t inside = 0;
            for (LONG k = 0; k < r.m_characters && c + static_cast<size_t>(k) < m_lineChars.size(); ++k) {
                const size_t at = c + static_cast<size_t>(k);
                if (m_lineChars[at] == target) {
                    w += inside + AdvanceAt(at) / 2;
                    found = TRUE;
                    return;
                }
                inside += AdvanceAt(at);
            }
            w += r.m_width;
            c += static_cast<size_t>(r.m_characters);
        };
        for (size_t i = tab + 1; i < m_runs.size(); ++i)
            search(m_runs[i]);
        search(run);
        if (!found)
            w = after + run.m_width;
    }
    if (w == 0)
        return;
    w = std::min<int64_t>(w, m_tab.m_full);
    WordEntry& t = m_runs[tab];
    t.m_width = Clamp32(m_tab.m_full - w);
    t.m_inkRight = t.m_width;
    int64_t x = int64_t(t.m_x) + t.m_width;
    for (size_t i = tab + 1; i < m_runs.size(); ++i) {
        m_runs[i].m_x = Clamp32(x);
        x += m_runs[i].m_width;
    }
    if (m_span >= 0)
        m_spans[static_cast<size_t>(m_span)].m_remaining = Clamp32(int64_t(m_tab.m_remaining) + w - after);
}

void CTextFlow::AlignLine()
{
    if (m_alignment == 0 || m_runs.empty())
        return;
    const int16_t lastKind = m_runs.back().m_kind;
    const BOOL endsParagraph = m_textEnded || lastKind == ParagraphEnd || lastKind == EndOfText;
    for (const Span& span : m_spans) {
        if (span.m_runs <= 0 || span.m_firstRun < 0)
            continue;
        const size_t first = static_cast<size_t>(span.m_firstRun);
        if (first >= m_runs.size())
            continue;
        const size_t end = std::min(first + static_cast<size_t>(span.m_runs), m_runs.size());
        int16_t alignment = m_alignment;
        if (alignment == 3 && (end - first < 3 || endsParagraph))
            alignment = 0;
        // A damaged alignment (below 0 or above 3) lays the line out as left aligned.
        if (alignment < 1 || alignment > 3)
            continue;
        size_t firstInk = end, lastInk = end;
        for (size_t i = first; i < end; ++i) {
            if (m_runs[i].m_kind == Text || m_runs[i].m_kind == Tab) {
                if (firstInk == end)
                    firstInk = i;
                lastInk = i;
            }
        }
        int64_t leading = 0, trailing = 0;
        for (size_t i = first; i < end; ++i) {
            if (m_runs[i].m_kind != Spaces)
                continue;
            if (firstInk != end && i < firstInk)
                leading += m_runs[i].m_width;
            else if (firstInk == end || i > lastInk)
                trailing += m_runs[i].m_width;
        }
        const int64_t remaining = span.m_remaining;
        if (alignment == 1 || alignment == 2) {
            const int64_t shift =
                alignment == 1 ? (remaining + trailing + leading) / 2 - leading : remaining + trailing;
            for (size_t i = first; i < end; ++i)
                m_runs[i].m_x = Clamp32(m_runs[i].m_x + shift);
            continue;
        }
        const int64_t extra = remaining + trailing;
        const int64_t n = static_cast<int64_t>(end - first) - 2;
        const int64_t each = extra / n;
        const int64_t rest = extra % n;
        int64_t error = n / 2;
        int64_t moved = 0;
        for (size_t i = first + 1; i < end; ++i) {
            if (i + 1 < end) {
                int64_t gap = each;
                error += rest;
                if (error >= n) {
                    ++gap;
                    error -= n;
                }
                moved += gap;
            }
            m_runs[i].m_x = Clamp32(m_runs[i].m_x + moved);
        }
    }
}

BOOL CTextFlow::CanShiftRest(LONG line)
{
    FrameWork& work = *m_work;
    CFrameRecord* frame = work.m_record;
    StoredLayout& old = work.m_old;
    const LONG count = old.Count();
    // One column of the chain's last frame, without an outline to run round, holding the
    // text's end: its lines stay in it wherever they are, past its bottom too (a line that does
    // not fit there is laid out all the same, as it would be where it fits).
    if (m_columns != 1 || frame->m_nextFrame != 0 || frame->m_wrap.GetWordCount() > 0 || (m_frameFlags & 0x03) ||
        count == 0 || old.Start(count) != m_length)
        return FALSE;
    return line < count;
}

BOOL CTextFlow::CommitLine()
{
    if (m_runs.empty())
        return TRUE;
    LineEntry entry;
    int64_t characters = 0;
    entry.m_inkLeft = kEmptyInkLeft;
    entry.m_inkRight = kEmptyInkRight;
    for (const WordEntry& run : m_runs) {
        characters += run.m_characters;
        entry.m_inkLeft = std::min(entry.m_inkLeft, Clamp32(int64_t(run.m_x) + run.m_inkLeft));
        entry.m_inkRight = std::max(entry.m_inkRight, Clamp32(int64_t(run.m_x) + run.m_inkRight));
    }
    entry.m_characters = Clamp32(characters);
    entry.m_words = static_cast<LONG>(m_runs.size());
    entry.m_baseline = m_baseline;
    entry.m_ascent = m_ascent;
    entry.m_descent = m_descent;
    entry.m_column = static_cast<int16_t>(m_column);
    entry.m_lineInColumn = static_cast<int16_t>(std::min<LONG>(m_lineInColumn, 0x7FFF));
    ++m_linesLaid;
    m_committed = TRUE;

    FrameWork& work = *m_work;
    StoredLayout& old = work.m_old;
    // The flow has converged when a line after the last changed character comes out as it
    // was stored: the rest of the text stays as laid out before.
    if (m_last >= 0 && m_mode == Normal && !m_merge && work.m_record->m_verticalAlign == 0 &&
        int64_t(m_lineStart) + entry.m_characters > m_last) {
        const LONG count = old.Count();
        if (work.m_match < count && old.Start(work.m_match) < m_lineStart)
            work.m_match = std::max(work.m_match, old.LineOf(m_lineStart));
        while (work.m_match < count && old.Start(work.m_match) < m_lineStart)
            ++work.m_match;
        const LONG j = work.m_match;
        // A line that is as stored but for its height in the column can take the stored lines
        // after it along, where they cannot move into another frame or column or round an
        // outline: the rest is moved, not laid out again.
        const LineEntry stored = j < count ? old.Line(j) : LineEntry();
        LineEntry moved = stored;
        moved.m_baseline = entry.m_baseline;
        moved.m_lineInColumn = entry.m_lineInColumn;
        const BOOL same = j < count && old.Start(j) == m_lineStart && SameLine(stored, entry);
        const BOOL movable = !same && j < count && old.Start(j) == m_lineStart && SameLine(moved, entry);
        const BOOL shifted = movable && CanShiftRest(j);
        // Elsewhere the stored lines after it that surely stay in the frame are moved along
        // with it, and the flow goes on below them.
        const BOOL along = movable && !shifted && CanMoveAlong();
        if (same || shifted || along) {
            BOOL words = TRUE;
            const LONG w = old.WordStart(j);
            for (size_t i = 0; words && i < m_runs.size(); ++i) {
                const LONG k = w + static_cast<LONG>(i);
                words = k < old.WordCount() && SameWord(old.Word(k), m_runs[i]);
            }
            if (words && along) {
                m_moveFrom = j;
                m_moveBy = Clamp32(int64_t(entry.m_baseline) - stored.m_baseline);
                words = FALSE;  // the line itself is committed below
            }
            if (words && shifted) {
                const LONG dy = Clamp32(int64_t(entry.m_baseline) - stored.m_baseline);
                const RECT was = work.m_record->ShiftLines(j, dy, m_lineInColumn);
                m_wordsMoved += old.WordStart(count) - old.WordStart(j);
                old.Forget();
                Report(work.m_number, was, 1);
                Report(work.m_number,
                       RECT{was.left, Clamp32(int64_t(was.top) + dy), was.right, Clamp32(int64_t(was.bottom) + dy)}, 3);
            }
            if (words) {
                m_converged = TRUE;
                m_convergedAt = j;
                m_committed = FALSE;
                --m_linesLaid;
                return FALSE;
            }
        }
    }
    work.m_lines.push_back(entry);
    work.m_words.insert(work.m_words.end(), m_runs.begin(), m_runs.end());
    return TRUE;
}

BOOL CTextFlow::CanMoveAlong()
{
    // One column without an outline to run round, whose lines break where they did wherever
    // they stand: a line moved down or up holds the same words.
    const CFrameRecord* frame = m_work->m_record;
    return m_columns == 1 && frame->m_wrap.GetWordCount() == 0 && frame->m_warp == 0 && !(m_frameFlags & 0x23) &&
           m_work->m_old.m_valid;
}

void CTextFlow::MoveStoredLinesAlong()
{
    FrameWork& work = *m_work;
    StoredLayout& old = work.m_old;
    const LONG j = m_moveFrom;
    const LONG dy = m_moveBy;
    m_moveFrom = -1;
    const LONG count = old.Count();
    // The stored lines after line j that still fit where they go by a line's height to spare
    // (the fit test of a line takes the descent in force where it starts, which its stored one
    // need not be). The frame's last stored line is laid out again, and the flow goes on from
    // there as it would.
    LONG k = j;
    while (k + 2 < count) {
        const LineEntry next = old.Line(k + 1);
        const int64_t height = int64_t(std::max<LONG>(next.m_ascent, 0)) + std::max<LONG>(next.m_descent, 0);
        if (int64_t(next.m_baseline) + dy + std::max<LONG>(next.m_descent, 0) + height > m_frameHeight)
            break;
        ++k;
    }
    if (k == j) {
        NextLine();
        return;
    }
    if (work.m_keptCount == 0) {
        work.m_keptOld = old.WordStart(j + 1);
        work.m_keptNew = static_cast<LONG>(work.m_words.size());
        work.m_keptCount = old.WordStart(k + 1) - work.m_keptOld;
    }
    for (LONG i = j + 1; i <= k; ++i) {
        LineEntry line = old.Line(i);
        line.m_baseline = Clamp32(int64_t(line.m_baseline) + dy);
        line.m_lineInColumn = static_cast<int16_t>(std::min<LONG>(m_lineInColumn + (i - j), 0x7FFF));
        work.m_lines.push_back(line);
    }
    const LONG w = old.WordStart(j + 1), end = old.WordStart(k + 1);
    old.AppendWords(w, end, work.m_words);
    m_wordsMoved += end - w;
    // On from the stored line after them, at its place moved as they were (as a flow resumes
    // at a stored line).
    m_lineIndex += k - j + 1;
    m_lineInColumn += k - j + 1;
    m_lineStart = old.Start(k + 1);
    const LineEntry resume = old.Line(k + 1);
    MoveStyle(m_lineStart);
    const CTextStyle& style = Style();
    if (style.m_spacingMode == 1) {
        const LONG height = FixedMul(style.m_lineSpacing, 25);
        m_top = Clamp32(int64_t(resume.m_baseline) + dy - (height - height / 4));
    } else {
        m_top = Clamp32(int64_t(resume.m_baseline) + dy - resume.m_ascent);
    }
}

void CTextFlow::NextLine()
{
    if (m_committed) {
        const LineEntry& line = m_work->m_lines.back();
        m_lineStart = Clamp32(int64_t(m_lineStart) + line.m_characters);
        ++m_lineIndex;
        ++m_lineInColumn;
    }
    if (m_noRoom) {
        if (m_column + 1 < m_columns) {
            EndColumn();
            BeginColumn(m_column + 1);
            return;
        }
        if (NextFrameAvailable() && m_mode == Normal) {
            const LONG next = m_work->m_record->m_nextFrame;
            // A chain that leads back into a frame laid out already loops.
            if (std::find(m_visited.begin(), m_visited.end(), next) != m_visited.end())
                ThrowErrorcode(ERRORCODE_Unexpected);
            m_visited.push_back(next);
            CarryWords();
            FinishFrame(m_work->m_old.Count());
            MoveStyle(m_lineStart);
            const TextPosition first = m_iterator->m_position;
            LoadFrame(next, TRUE, &first);
            m_lineIndex = 0;
            m_work->m_keep = 0;
            m_work->m_match = 0;
            BeginFrame();
            return;
        }
        m_overflow = TRUE;
        m_state = Done;
        return;
    }
    int64_t height = 0;
    if (m_spacingMode == 1) {
        height = m_height;
    } else if (m_committed) {
        height = m_height;
        if (m_spacing != 0x10000)
            height = FixedMul(FixedMul(FixedDiv(Clamp32(height), 1800), m_spacing), 1800);
    }
    if (height == 0)
        height = 25;
    m_top = Clamp32(int64_t(m_top) + height);
    if (!m_textEnded && m_lineStart > 0 && m_lineStart <= m_length && CharAt(m_lineStart - 1) == 10) {
        MoveStyle(m_lineStart);
        m_top = Clamp32(int64_t(m_top) + FixedMul(Clamp32(int64_t(m_spaceAfter) + Style().m_spaceBefore), 1800));
    }
}

void CTextFlow::CarryWords()
{
    // The stored words this frame no longer holds go on with the text to the next frame and
    // are taken from there; those carried from earlier frames come first in text order.
    std::vector<LONG> positions;
    std::vector<WordEntry> words;
    auto keep = [&](const std::vector<LONG>& from, const std::vector<WordEntry>& entries) {
        const auto start = std::lower_bound(from.begin(), from.end(), m_lineStart);
        for (auto it = start; it != from.end(); ++it) {
            if (!positions.empty() && *it < positions.back())
                continue;
            positions.push_back(*it);
            words.push_back(entries[static_cast<size_t>(it - from.begin())]);
        }
    };
    keep(m_carriedPos, m_carriedWords);
    std::vector<LONG> storedPositions;
    std::vector<WordEntry> storedWords;
    m_work->m_old.WordsFrom(m_lineStart, storedPositions, storedWords);
    keep(storedPositions, storedWords);
    m_carriedPos.swap(positions);
    m_carriedWords.swap(words);
}

void CTextFlow::EndColumn()
{
    const int16_t align = m_work->m_record->m_verticalAlign;
    if (align != 1 && align != 2)
        return;
    std::vector<LineEntry>& lines = m_work->m_lines;
    const size_t first = static_cast<size_t>(std::max(m_columnFirst - m_work->m_keep, LONG{0}));
    if (first >= lines.size())
        return;
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (size_t i = first; i < lines.size(); ++i) {
        top = std::min<int64_t>(top, int64_t(lines[i].m_baseline) - lines[i].m_ascent);
        bottom = std::max<int64_t>(bottom, int64_t(lines[i].m_baseline) + lines[i].m_descent);
    }
    int64_t start = std::max<int64_t>(int64_t(m_frameHeight) - (bottom - top), 0);
    if (align == 1)
        start /= 2;
    start = std::max<int64_t>(start, m_leadingSpace);
    const int64_t shift = start + lines[first].m_ascent - lines[first].m_baseline;
    for (size_t i = first; i < lines.size(); ++i)
        lines[i].m_baseline = Clamp32(lines[i].m_baseline + shift);
}

void CTextFlow::Report(LONG frame, const RECT& box, int16_t code)
{
    if (box.left >= box.right || box.top >= box.bottom)
        return;
    m_changes.push_back(FlowChange{frame, box, code});
}

void CTextFlow::ReportChanges()
{
    LONG number = 0;
    CFlowFrameObject* object = nullptr;
    RECT origin{};
    BOOL shown = FALSE;
    for (const FlowChange& change : m_changes) {
        if (change.m_frame != number) {
            number = change.m_frame;
            object = nullptr;
            shown = FALSE;
            ERRORCODE error = 0;
            CDatabaseRecord* record = m_database->LockRecord(number, &error, CFrameRecordBase::kType, TRUE);
            auto* frame = dynamic_cast<CFrameRecord*>(record);
            if (frame) {
                origin = frame->m_rect;
                shown = frame->m_pageRecord == m_database->m_currentPage;
            }
            if (record)
                ReleaseRecordReadOnly(record);
            if (shown) {
                object = m_object && m_object->GetFrameNumber() == number
                             ? m_object
                             : dynamic_cast<CFlowFrameObject*>(m_database->FindFrameObject(number));
                shown = object && object->GetPageObject()->IsInDocument();
            }
        }
        if (!shown)
            continue;
        RECT box{Clamp32(int64_t(change.m_box.left) + origin.left), Clamp32(int64_t(change.m_box.top) + origin.top),
                 Clamp32(int64_t(change.m_box.right) + origin.left),
                 Clamp32(int64_t(change.m_box.bottom) + origin.top)};
        // A turned, mirrored or warped box covers more than it did: what was there is drawn anew.
        const int16_t code = object->MapToPage(&box) ? int16_t(3) : change.m_code;
        CPageObject* page = object->GetPageObject();
        const RECT bounds = page->GetBounds();
        if (box.left < bounds.right && box.right > bounds.left && box.top < bounds.bottom && box.bottom > bounds.top)
            m_database->NotifyChange(&box, code, page, 0);
    }
}

void CTextFlow::FinishFrame(LONG keepFrom)
{
    EndColumn();
    FrameWork& work = *m_work;
    CFrameRecord* frame = work.m_record;
    StoredLayout& old = work.m_old;
    if (!old.m_valid) {
        // A damaged layout goes whole.
        RemoveLines(frame, 0, frame->GetLineCount());
        RemoveWords(frame, 0, frame->GetWordCount());
        work.m_keep = 0;
        keepFrom = 0;
    }
    const LONG keep = work.m_keep;
    keepFrom = std::clamp(keepFrom, keep, old.Count());
    // What changed, line by line: lines are matched by the character they start at. With no
    // stored line kept ahead, the first new line starts at the frame's first character, which
    // a line carried in from the frame before has moved from where the stored lines began.
    LONG at = keep == 0 ? std::max(frame->m_firstChar.m_position, LONG{0}) : old.Start(keep);
    if (!old.m_valid)
        at = std::max(frame->m_firstChar.m_position, LONG{0});
    LONG o = keep;
    size_t word = 0;
    for (const LineEntry& line : work.m_lines) {
        while (o < keepFrom && old.Start(o) < at) {
            Report(work.m_number, LineBox(old.Line(o)), 1);
            ++o;
        }
        if (o < keepFrom && old.Start(o) == at) {
            const LineEntry before = old.Line(o);
            if (!SameLine(before, line)) {
                Report(work.m_number, LineBox(before), 1);
                Report(work.m_number, LineBox(line), 3);
            } else {
                RECT box{kEmptyInkLeft, LineBox(line).top, kEmptyInkRight, LineBox(line).bottom};
                const LONG w = old.WordStart(o);
                int64_t wordAt = at;
                for (LONG i = 0; i < line.m_words; ++i) {
                    const WordEntry& now = work.m_words[word + static_cast<size_t>(i)];
                    const LONG k = w + i;
                    const int64_t from = wordAt;
                    wordAt += now.m_characters;
                    const BOOL stored = k < old.WordCount();
                    const WordEntry was = stored ? old.Word(k) : WordEntry();
                    if (stored && SameWord(was, now) && !FieldChanged(now, from))
                        continue;
                    box.left = std::min(box.left, Clamp32(int64_t(now.m_x) + now.m_inkLeft));
                    box.right = std::max(box.right, Clamp32(int64_t(now.m_x) + now.m_inkRight));
                    if (stored) {
                        box.left = std::min(box.left, Clamp32(int64_t(was.m_x) + was.m_inkLeft));
                        box.right = std::max(box.right, Clamp32(int64_t(was.m_x) + was.m_inkRight));
                    }
                }
                Report(work.m_number, box, 3);
            }
            ++o;
        } else {
            Report(work.m_number, LineBox(line), 3);
        }
        at = Clamp32(int64_t(at) + line.m_characters);
        word += static_cast<size_t>(line.m_words);
    }
    for (; o < keepFrom; ++o)
        Report(work.m_number, LineBox(old.Line(o)), 1);

    if (old.m_valid) {
        const LONG ws = old.WordStart(keep);
        const LONG we = old.WordStart(keepFrom);
        // Whatever lies past the lines in a stored array is surplus.
        const LONG lineEnd = keepFrom == old.Count() ? frame->GetLineCount() : keepFrom;
        const LONG wordEnd = keepFrom == old.Count() ? frame->GetWordCount() : we;
        RemoveLines(frame, keep, lineEnd - keep);
        frame->InsertLines(keep, work.m_lines.data(), static_cast<LONG>(work.m_lines.size()));
        const LONG count = static_cast<LONG>(work.m_words.size());
        const LONG a = work.m_keptOld, b = work.m_keptNew, n = work.m_keptCount;
        if (n > 0 && a >= ws && int64_t(a) + n <= wordEnd && int64_t(b) + n <= count) {
            // The words of the lines moved along are the stored ones: only what lies before and
            // after them is replaced, the end first so that their place stays as found.
            RemoveWords(frame, a + n, wordEnd - (a + n));
            frame->InsertWords(a + n, work.m_words.data() + b + n, count - (b + n));
            RemoveWords(frame, ws, a - ws);
            frame->InsertWords(ws, work.m_words.data(), b);
        } else {
            RemoveWords(frame, ws, wordEnd - ws);
            frame->InsertWords(ws, work.m_words.data(), count);
        }
    } else {
        frame->InsertLines(0, work.m_lines.data(), static_cast<LONG>(work.m_lines.size()));
        frame->InsertWords(0, work.m_words.data(), static_cast<LONG>(work.m_words.size()));
    }
    frame->ComputeTextExtent();
    MarkRecordChanged(frame);
    work.m_lines.clear();
    work.m_words.clear();
    work.m_keptCount = 0;
}

BOOL CTextFlow::FieldChanged(const WordEntry& word, int64_t position)
{
    // A merge field draws the data of the record merged: in merge mode it has changed unless
    // the list of changed fields leaves it out.
    if (!m_merge || !(word.m_flags & kMergeField))
        return FALSE;
    if (!m_fields)
        return TRUE;
    for (LONG k = 0; k < word.m_characters && position + k < m_length; ++k) {
        const WORD c = CharAt(Clamp32(position + k));
        if (c >= 0xE000 && std::find(m_fields, m_fields + std::max(m_fieldCount, LONG{0}), c) !=
                               m_fields + std::max(m_fieldCount, LONG{0}))
            return TRUE;
    }
    return FALSE;
}

void CTextFlow::EmptyFrame(LONG number)
{
    CFrameRecord* frame = LockFrameRecord(m_database, number);
    const ERRORCODE error = CatchErrorcode([&] {
        if (frame->m_textRecord != m_text->GetNumber())
            ThrowErrorcode(ERRORCODE_BadChain);
        const LONG lines = frame->GetLineCount();
        for (LONG i = 0; i < lines; ++i)
            Report(number, LineBox(frame->GetLine(i)), 1);
        RemoveLines(frame, 0, lines);
        RemoveWords(frame, 0, frame->GetWordCount());
        frame->m_firstChar = TextPosition{-1, -1, 0};
        frame->ComputeTextExtent();
    });
    ReleaseRecord(frame, TRUE);
    if (error)
        ThrowErrorcode(error);
}

namespace {

ERRORCODE FlowText(CTextRecord* text)
{
    if (!text || text->m_firstFrame == 0)
        return 0;
    CTextFlow flow(text->m_firstFrame, text->GetDocument(), 0, -1);
    flow.Flow();
    return flow.m_state == CTextFlow::Failed ? flow.m_error : 0;
}

}  // namespace

void InstallTextFlow() { SetTextFlowFunction(&FlowText); }

ERRORCODE CTextRecord::ReflowMergeFields(BOOL merge, LONG frame, LONG fieldCount, const WORD* fields)
{
    if (m_fieldCount == 0 || (frame == 0 && m_firstFrame == 0))
        return 0;
    try {
        CTextFlow flow(frame ? frame : m_firstFrame, GetDocument(), 0, -1);
        flow.m_merge = merge;
        flow.m_fieldCount = fieldCount;
        flow.m_fields = fields;
        flow.Flow();
        return flow.m_state == CTextFlow::Failed ? flow.m_error : 0;
    } catch (const std::bad_alloc&) {
        return ERRORCODE_OutOfMemory;
    } catch (...) {
        return ERRORCODE_Unexpected;
    }
}

void AdjustLayoutForEdit(CDocumentDatabase* database, LONG firstFrame, LONG position, LONG count)
{
    if (!database || count == 0)
        return;
    // The range the edit covers: inserted characters join the line and word that hold the
    // position; deleted ones leave every line and word they were in.
    const int64_t end = count > 0 ? position : int64_t(position) - count;
    // From the frame given back to the frame where the edit starts.
    std::vector<LONG> met;
    LONG number = firstFrame;
    while (number != 0) {
        CFrameRecord* frame = LockFrameRecord(database, number);
        const LONG first = frame->m_firstChar.m_position;
        const LONG previous = frame->m_previousFrame;
        ReleaseRecord(frame);
        if (previous == 0 || (first != -1 && first <= position))
            break;
        if (std::find(met.begin(), met.end(), previous) != met.end())
            ThrowErrorcode(ERRORCODE_Unexpected);
        met.push_back(previous);
        number = previous;
    }
    met.clear();
    for (; number != 0;) {
        if (std::find(met.begin(), met.end(), number) != met.end())
            ThrowErrorcode(ERRORCODE_Unexpected);
        met.push_back(number);
        CFrameRecord* frame = LockFrameRecord(database, number);
        const LONG next = frame->m_nextFrame;
        if (frame->m_firstChar.m_position >= 0 &&
            (count > 0 ? frame->m_firstChar.m_position > position : frame->m_firstChar.m_position >= end)) {
            ReleaseRecord(frame);
            break;
        }
        ERRORCODE error = CatchErrorcode([&] {
            if (frame->m_firstChar.m_position < 0)
                return;
            LONG nextFirst = -1;
            if (next != 0) {
                CFrameRecord* following = LockFrameRecord(database, next);
                nextFirst = following->m_firstChar.m_position;
                ReleaseRecord(following);
            }
            // A frame that ends before the edit keeps its lines.
            if (nextFirst >= 0 && nextFirst <= position)
                return;
            const LONG lines = frame->GetLineCount();
            const LONG words = frame->GetWordCount();
            int64_t at = frame->m_firstChar.m_position;
            LONG word = 0;
            const BOOL lastFrame = nextFirst < 0;
            BOOL changed = FALSE;
            // From the line that holds the position: the lines before it keep their counts.
            LONG from = 0;
            if (position > at && lines > 0) {
                from = frame->LineOfOffset(int64_t(position) - at);
                int64_t chars = 0, before = 0;
                frame->CountBeforeLine(from, &chars, &before);
                at += chars;
                word = Clamp32(before);
            }
            for (LONG i = from; i < lines; ++i) {
                LineEntry line = frame->GetLine(i);
                const int64_t lineEnd = at + std::max(line.m_characters, LONG{0});
                const BOOL lastLine = lastFrame && i == lines - 1;
                if (count > 0) {
                    if (position >= at && (position < lineEnd || lastLine)) {
                        line.m_characters = Clamp32(int64_t(line.m_characters) + count);
                        int64_t w = at;
                        for (LONG k = 0; k < line.m_words && word + k < words; ++k) {
                            WordEntry entry = frame->GetWord(word + k);
                            const int64_t wordEnd = w + std::max(entry.m_characters, LONG{0});
                            if (position < wordEnd || k == line.m_words - 1) {
                                entry.m_characters = Clamp32(int64_t(entry.m_characters) + count);
                                entry.m_flags |= kStale;
                                frame->ReplaceWord(word + k, entry);
                                break;
                            }
                            w = wordEnd;
                        }
                        frame->ReplaceLine(i, line);
                        changed = TRUE;
                        break;
                    }
                } else if (lineEnd > position && at < end) {
                    int64_t w = at;
                    LONG k = 0;
                    LONG kept = 0;
                    while (k < line.m_words && word + kept < frame->GetWordCount()) {
                        WordEntry entry = frame->GetWord(word + kept);
                        const int64_t wordEnd = w + std::max(entry.m_characters, LONG{0});
                        const int64_t cut = std::min(wordEnd, end) - std::max(w, int64_t(position));
                        w = wordEnd;
                        ++k;
                        if (cut <= 0) {
                            ++kept;
                            continue;
                        }
                        entry.m_characters = Clamp32(entry.m_characters - cut);
                        if (entry.m_characters > 0 || entry.m_kind == 4) {
                            entry.m_flags |= kStale;
                            frame->ReplaceWord(word + kept, entry);
                            ++kept;
                        } else {
                            RemoveWords(frame, word + kept, 1);
                        }
                    }
                    const int64_t cut = std::min(lineEnd, end) - std::max(at, int64_t(position));
                    line.m_characters = Clamp32(line.m_characters - cut);
                    line.m_words = kept;
                    frame->ReplaceLine(i, line);
                    changed = TRUE;
                }
                at = lineEnd;
                word += std::max(line.m_words, LONG{0});
                if (at >= end && count < 0 && at > position)
                    break;
            }
            if (changed)
                MarkRecordChanged(frame);
        });
        ReleaseRecord(frame);
        if (error)
            ThrowErrorcode(error);
        number = next;
    }
}
