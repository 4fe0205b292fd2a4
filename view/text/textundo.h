// Threads: one thread only, the message loop's.
// The undoable commands of text edited in a view: typing, deleting forward and back (each run
// of keystrokes at one place merges into one command) and every change that replaces text or
// its styles. A command keeps copies of the whole text before and after in the document's undo
// database (a private database in a temporary file "~xxxU"), so that Undo and Redo give back
// the records exactly as they were; the after copy is taken when the command is first undone,
// which keeps typing into a long story from copying it at each keystroke.
//
#pragma once

#include "text/model/framerecord.h"
#include "view/commands/commandlist.h"

#include <vector>

class COrvDoc;
class COrvView;
class CDocumentDatabase;
class CTxp;

// The document's command list (its editing's) and its undo database, made on first use and
// dropped with ForgetTextUndo (the text layer calls it when the document's last view goes).
CCommandList* GetTextCommandList(COrvDoc* doc);
CDocumentDatabase* GetUndoDatabase(COrvDoc* doc);
void ForgetTextUndo(COrvDoc* doc);

// The names of the text commands.
namespace textcmd {
constexpr UINT kDeleteForward = 3025, kTyping = 3026, kDeleteBackward = 3027, kFontDialog = 3028, kPointSize = 3051,
               kFontName = 3052, kCut = 3053, kPaste = 3054, kBold = 3055, kItalic = 3056, kUnderline = 3057,
               kReplace = 3058, kTextTop = 3029, kTextMiddle = 3030, kTextBottom = 3031,
               kFitText = 3035;
}  // namespace textcmd

class CTextCommand : public CCommand {
public:
    explicit CTextCommand(UINT nameId) : CCommand(nameId) {}
    BOOL IsTextCommand() override { return TRUE; }
    // The view, the frame it edits (its frame record) and the caret; -1 when not editing.
    void RecordContext(COrvView* view);

    COrvView* m_view = nullptr;
    LONG m_frame = 0;
    LONG m_caret = -1;
};

// One side of a change: the text's copy in the undo database and the selection with it.
struct SavedText {
    LONG m_copy = 0;
    LONG m_start = -1;
    LONG m_end = -1;
};

class CTextEditCommand : public CTextCommand {
public:
    CTextEditCommand(UINT nameId, COrvDoc* doc) : CTextCommand(nameId), m_doc(doc) {}
    ~CTextEditCommand() override;
    // Records the context and copies the text as it is now; FALSE when it cannot.
    virtual BOOL Before(COrvView* view);
    // Copies the text as it is now as the after side (Undo does it when it was not done).
    virtual BOOL After();
    BOOL Undo() override;
    BOOL Execute() override;

    COrvDoc* m_doc;
    LONG m_text = 0;  // the edited text record
    SavedText m_before;
    SavedText m_after;
    // The range the command typed or deleted so far (for merging keystrokes).
    LONG m_rangeStart = -1;
    LONG m_rangeEnd = -1;

protected:
    BOOL Save(SavedText& side, LONG start, LONG end);
    BOOL Restore(const SavedText& side);
    void Free(SavedText& side);
};

class CTypingCommand : public CTextEditCommand {
public:
    explicit CTypingCommand(COrvDoc* doc) : CTextEditCommand(textcmd::kTyping, doc) {}
    // Takes count characters typed at the view's caret: TRUE when they continue this command.
    BOOL Merge(LONG count, WORD character, COrvView* view);
};

class CDeleteTextCommand : public CTextEditCommand {
public:
    explicit CDeleteTextCommand(COrvDoc* doc, UINT nameId = textcmd::kDeleteForward) : CTextEditCommand(nameId, doc) {}
    // The view's selection is about to go: TRUE when it continues this command.
    BOOL Merge(COrvView* view);

protected:
    // Where the selection about to go must stand to continue the command: forward deletes
    // keep their start.
    virtual LONG Anchor(LONG start, LONG) const { return start; }
};

class CBackspaceCommand : public CDeleteTextCommand {
public:
    explicit CBackspaceCommand(COrvDoc* doc) : CDeleteTextCommand(doc, textcmd::kDeleteBackward) {}

protected:
    // The caret moves left as characters go: the selection ends where the last one began.
    LONG Anchor(LONG, LONG end) const override { return end; }
};

// Whole stories changed while no text is edited (a style given to the text of the selected
// frames): each story's copy before and after, which Undo and Redo give back together.
class CStoriesCommand : public CCommand {
public:
    CStoriesCommand(UINT nameId, COrvDoc* doc) : CCommand(nameId), m_doc(doc) {}
    ~CStoriesCommand() override;
    // Copies the story (its text record) as it is now; FALSE when it cannot.
    BOOL Before(LONG text);
    // Copies every recorded story as it now is.
    BOOL After();
    BOOL Undo() override;
    BOOL Execute() override;
    BOOL IsTextCommand() override { return TRUE; }

    COrvDoc* m_doc;
    std::vector<CTextEditCommand*> m_stories;
};

// The text put at the top, middle or bottom of the frames that hold the selection: each frame
// keeps its own alignment before the change, which Undo gives back.
class CFrameAlignCommand : public CTextCommand {
public:
    // 0 top, 1 middle, 2 bottom.
    CFrameAlignCommand(COrvDoc* doc, int16_t alignment);
    // Records the view's context and the frames from the selection's start to its end, with
    // their alignments; FALSE while nothing is edited or a frame cannot be read.
    BOOL Before(COrvView* view);
    BOOL Execute() override;
    BOOL Undo() override;

    COrvDoc* m_doc;
    int16_t m_alignment;
    LONG m_text = 0;
    LONG m_start = 0, m_end = 0;
    std::vector<LONG> m_frames;
    std::vector<int16_t> m_saved;

private:
    // Each frame gets its recorded alignment, or the command's; the story is laid out again.
    BOOL Apply(BOOL recorded);
};

// The fit-text switch of the edited frame: on, its text is scaled to fill the frame; off, the
// text takes its own sizes again. Undo gives back the switch, the frame's reference size and the
// text's scale as they were.
class CFitTextCommand : public CTextCommand {
public:
    explicit CFitTextCommand(COrvDoc* doc) : CTextCommand(textcmd::kFitText), m_doc(doc) {}
    // Records the edited frame's state and the opposite switch; FALSE while nothing is edited.
    BOOL Before(COrvView* view);
    BOOL Execute() override { return Apply(m_after); }
    BOOL Undo() override { return Apply(m_before); }

    struct State {
        BOOL fit = FALSE;
        LONG width = 0, height = 0;
        LONG numerator = 0, denominator = 0, widthScale = 0;
    };
    COrvDoc* m_doc;
    LONG m_text = 0;
    LONG m_start = 0, m_end = 0;
    State m_before, m_after;

private:
    BOOL Apply(const State& state);
};

// The settings the frames that hold the view's selection share (what differs is mixed); FALSE
// while nothing is edited or a frame cannot be read.
BOOL CollectSelectionFrameAttributes(COrvView* view, FrameAttributes& attributes);

// The frame settings (margins, columns, spacing, warp shape) given to the frames that hold the
// selection: each frame's own settings are kept for Undo.
class CFrameFormatCommand : public CTextCommand {
public:
    static constexpr UINT kName = 3064;
    // The settings to give: what is mixed in them stays each frame's own.
    CFrameFormatCommand(COrvDoc* doc, FrameAttributes&& settings);
    // Records the view's context and each frame's settings; FALSE while nothing is edited or a
    // frame cannot be read.
    BOOL Before(COrvView* view);
    BOOL Execute() override;
    BOOL Undo() override;

    COrvDoc* m_doc;
    FrameAttributes m_settings;
    LONG m_text = 0;
    LONG m_start = 0, m_end = 0;
    std::vector<LONG> m_frames;
    std::vector<FrameAttributes> m_saved;

private:
    BOOL Apply(BOOL saved);
};
