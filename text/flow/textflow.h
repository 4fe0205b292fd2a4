// The text flow: lays a text's characters line by line, column by column and frame by frame
// into the chain of frame records that show it, around the frames' wrap outlines, and stores
// the result as the frames' line and word entries. A flow is incremental: given the first and
// last character an edit touched it starts one line before the line holding the first, takes
// the words the edit left alone from the stored word entries instead of measuring them, and
// stops at the first line after the last that comes out as it was stored.
//
// A flow object lives for one Flow call. Failures leave the state -1 and the error code; the
// line and word entries written so far stay, and a later flow over the same range repairs them.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/windef.h"
#include "text/flow/flowframeobject.h"
#include "text/flow/spanlist.h"
#include "text/model/framerecord.h"
#include "text/model/textstyle.h"

class CDocumentDatabase;
class CTextRecord;
class CTextServer;
class CStyleIterator;
class CTextStyle;

// A box whose drawing the flow changed, in the frame's coordinates: code 1 the old place of
// something that moved or went, code 3 where something new is drawn.
struct FlowChange {
    LONG m_frame = 0;
    RECT m_box{};
    int16_t m_code = 0;
};

class CTextFlow {
public:
    enum State : int16_t { Failed = -1, Ready = 0, Flowing = 1, Done = 2, Continue = 3 };
    enum Mode : int16_t { Normal = 0, FixedWidth = 1, KeepBreaks = 2 };

    CTextFlow();
    // Flows the text of the frame record from the first changed character (-1: the frame's
    // first) to the last (-1: the end of the text).
    CTextFlow(LONG frame, CDocumentDatabase* database, LONG first, LONG last);
    CTextFlow(const CTextFlow&) = delete;
    CTextFlow& operator=(const CTextFlow&) = delete;
    virtual ~CTextFlow();

    void Flow();

    int16_t m_state = Ready;
    int16_t m_error = 0;
    int16_t m_mode = Normal;
    LONG m_fixedWidth = 0;
    BOOL m_merge = FALSE;
    LONG m_fieldCount = 0;
    const WORD* m_fields = nullptr;  // none: every merge field changed
    // The page object of the flow's first frame, when the caller has it (found otherwise).
    CFlowFrameObject* m_object = nullptr;

    // What the run did: every changed box, the lines laid out and whether text was left over
    // after the last frame.
    std::vector<FlowChange> m_changes;
    LONG m_linesLaid = 0;
    LONG m_wordsReused = 0;  // stored word entries taken instead of measured again
    LONG m_wordsMoved = 0;   // stored word entries of lines moved up or down whole
    BOOL m_overflow = FALSE;

private:
    struct FrameWork;
    struct PendingTab {
        LONG m_run = -1;
        LONG m_after = 0;
        TabStop m_stop;
        LONG m_full = 0;
        LONG m_remaining = 0;
    };

    void Release();
    void Run();
    void LoadFrame(LONG number, BOOL setFirst, const TextPosition* first);
    void FindStart(LONG first, LONG* lineIndex, LONG* start, TextPosition* position);
    enum Step { StepNone, StepMoved, StepPassed };
    // Moves the start to the line before that holds characters, into earlier frames.
    Step StepBack(LONG* line, LONG* at);
    // The widest column a line at the top of the current frame could have gone to before.
    BOOL EarlierColumnWidth(int64_t* width);
    // Whether the line at the top of a column, laid out in a column of the width, could reach
    // the changed character.
    BOOL ReachesAfter(LONG top, LONG changed, int64_t width);
    void BeginFrame();
    void BeginColumn(LONG column);
    void LayoutLine();
    void RestartLine();
    void PlaceRun();
    BOOL MeasureRun(WordEntry& run, LONG count);
    BOOL FitsSpan(const WordEntry& run);
    BOOL BreakRun(WordEntry& run);
    void AppendRun(const WordEntry& run);
    void GiveBack(const WordEntry& run);
    int16_t KindOf(WORD c) const;
    // Takes the stored word entry at the measuring position when the edit left it alone.
    BOOL ReuseRun(WordEntry& run);
    // The advance of the line's character, measured when its run was taken from storage.
    LONG AdvanceAt(size_t index);
    void CarryWords();
    void AlignTabText(WordEntry& run);
    void AlignLine();
    BOOL CommitLine();
    // Whether the stored lines from the line on can move up or down whole instead of being laid
    // out, and stay where the flow stops.
    BOOL CanShiftRest(LONG line);
    // Whether stored lines of the frame can move up or down whole, holding the same words.
    BOOL CanMoveAlong();
    // After a line laid out as stored but for its place (line m_moveFrom, moved by m_moveBy):
    // the stored lines after it that surely stay in the frame are taken along, and the flow
    // goes on below them.
    void MoveStoredLinesAlong();
    void NextLine();
    void EndColumn();
    void FinishFrame(LONG keepFrom);
    void EmptyFrame(LONG number);
    BOOL FieldChanged(const WordEntry& word, int64_t position);
    void Report(LONG frame, const RECT& box, int16_t code);
    // Tells the document about every changed box of a frame on the current page.
    void ReportChanges();
    BOOL NextFrameAvailable();
    LONG WrapBottom();

    WORD CharAt(LONG position);
    void MoveStyle(LONG position);
    const CTextStyle& Style() const;
    LONG LineSpacingStart();

    CDocumentDatabase* m_database = nullptr;
    CTextServer* m_server = nullptr;
    LONG m_frameNumber = 0;
    LONG m_first = -1;
    LONG m_last = -1;

    CTextRecord* m_text = nullptr;
    LONG m_length = 0;
    std::unique_ptr<CStyleIterator> m_iterator;
    std::unique_ptr<FrameWork> m_work;
    std::vector<LONG> m_visited;  // the frames laid out, in chain order
    // Stored words of earlier frames past the text they kept, by first character.
    std::vector<LONG> m_carriedPos;
    std::vector<WordEntry> m_carriedWords;
    BOOL m_reuse = FALSE;  // words may be taken from the stored entries
    LONG m_reusedTo = 0;  // the end of the last stored entry taken

    // Frame geometry.
    LONG m_lineWidth = 0;
    LONG m_frameHeight = 0;
    DWORD m_frameFlags = 0;
    LONG m_leadingSpace = 0;
    LONG m_insets[4] = {};
    LONG m_columns = 1;
    LONG m_gutter = 0;
    LONG m_columnWidth = 0;
    LONG m_column = 0;
    LONG m_lineInColumn = 0;
    LONG m_columnLeft = 0;
    LONG m_columnRight = 0;
    LONG m_columnFirst = 0;  // index of the column's first line among the frame's new lines

    // Position.
    LONG m_lineIndex = 0;
    LONG m_lineStart = 0;
    TextPosition m_lineStartPosition;

    // Line state.
    LONG m_top = 0;
    LONG m_above = 0;
    LONG m_below = 0;
    LONG m_height = 0;
    LONG m_baseline = 0;
    LONG m_ascent = 0;
    LONG m_descent = 0;
    int16_t m_alignment = 0;
    LONG m_spaceAfter = 0;
    int16_t m_spacingMode = 0;
    LONG m_spacing = 0;
    LONG m_leftIndent = 0;
    LONG m_rightIndent = 0;
    LONG m_firstIndent = 0;
    std::vector<WordEntry> m_runs;
    std::vector<Span> m_spans;
    LONG m_span = -1;
    BOOL m_pendingRun = FALSE;
    WordEntry m_pending;
    LONG m_measure = 0;
    PendingTab m_tab;
    LONG m_budget = -1;
    std::vector<WORD> m_lineChars;     // the line's characters measured so far
    std::vector<LONG> m_lineAdvances;  // and their advances (kUnmeasured: not asked for yet)
    TabStop m_tabStop;  // the stop of the tab run measured last
    BOOL m_force = FALSE;  // an empty line takes its first run whatever its width
    BOOL m_lineDone = FALSE;
    BOOL m_restart = FALSE;
    BOOL m_noRoom = FALSE;
    BOOL m_committed = FALSE;
    BOOL m_textEnded = FALSE;
    BOOL m_endPlaced = FALSE;
    BOOL m_converged = FALSE;
    LONG m_emptySteps = 0;
    LONG m_convergedAt = -1;
    LONG m_moveFrom = -1;
    LONG m_moveBy = 0;

    // Characters read ahead.
    LONG m_bufferStart = 0;
    std::vector<WORD> m_buffer;
};

// The layout the text record's FlowWholeText runs.
void InstallTextFlow();

// ---- Fitting around the flow (textfit.cpp) -----------------------------------------------------------
// Fitting text and frames to each other: fit text scales a text in size and width until it
// fills its frame; auto-size moves the frame's right edge to its longest line and its bottom
// edge to the text's height. Both work on the frame record's rectangle (the text frame
// object's rectangle follows it when the object places the frame). The flow hands a fit-text
// frame to FitFrameText and an auto-sized one to AutoSizeFrame; both run flows of their own.

// The largest line width (indents and text up to the last text entry) and the height from
// the highest line top to the lowest line bottom of a whole-text flow of the frame in the mode.
ERRORCODE MeasureFrameLayout(CDocumentDatabase* database, LONG frame, int16_t mode, LONG fixedWidth, BOOL merge,
                             LONG fieldCount, const WORD* fields, LONG* width, LONG* height);

// Up to six measurements: the text scale of the frame's text is adjusted until the text
// fills the frame within 1/128 of its width and height.
ERRORCODE FitFrameText(CDocumentDatabase* database, LONG frame, BOOL merge, LONG fieldCount, const WORD* fields);

// For frames with auto width (0x02) and/or auto height (0x20): the frame rectangle's right
// and bottom edges follow the laid-out lines; the text is flowed again in the new rectangle
// and an area the frame gave back is reported with code 1.
ERRORCODE AutoSizeFrame(CDocumentDatabase* database, LONG frame, std::vector<FlowChange>* changes);

// Keeps the stored line and word counts of the frames consistent with an edit of the text,
// so that the flow that follows starts from them: an insert of count characters at the
// position (count > 0) or a delete of -count characters from it. The words touched are marked
// stale and emptied ones removed; the next flow rewrites their lines.
void AdjustLayoutForEdit(CDocumentDatabase* database, LONG firstFrame, LONG position, LONG count);
