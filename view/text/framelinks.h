// Threads: one thread only, the message loop's.
// Chains of text frames: a story flows from one frame into the next. Linking gives an empty
// frame (with the frames after it) to the story of another, unlinking cuts a chain after a
// frame, the rest taking a new empty story of its own; either lays the stories out again. The
// linking tool (picked with the Link button under the edited frame, or Control+L) cuts the
// chain after the frame, shows the link cursor over an empty frame of another story and links
// the frame clicked; a click elsewhere leaves the chain cut, Escape (or the command again)
// puts the old link back. Each link is one undoable command.
#pragma once

#include "view/commands/commandlist.h"
#include "view/core/orvview.h"

class CDocumentDatabase;

namespace framelink {
constexpr UINT kLinkCommand = 3067;
// The tool's cursors and messages (resource strings).
constexpr UINT kCursorNoTarget = 276, kCursorTarget = 277;
constexpr UINT kNotAFrame = 454, kFrameNotEmpty = 456, kSameStory = 457;
// The view's commands: the Link button, the previous and the next frame of the chain.
constexpr UINT kLink = 33100, kPreviousFrame = 33101, kNextFrame = 33102;
}  // namespace framelink

// b (and the frames after it) continue a's story: b's own story, which must be empty, goes.
// A link to a itself, to a frame of a's story, or from a frame whose chain would loop, is
// refused with ERRORCODE_BadChain; b's former previous frame loses it.
ERRORCODE LinkTextFrames(CDocumentDatabase* database, LONG a, LONG b);
// Cuts a's chain after a: the frames that followed get a new empty story. Nothing to cut: 0.
ERRORCODE UnlinkNextTextFrame(CDocumentDatabase* database, LONG a);
// The frames of the chain that holds the frame, first to last (a loop ends the walk).
std::vector<LONG> ChainOf(CDocumentDatabase* database, LONG frame);
// How many characters the frame shows.
LONG CharactersShown(CDocumentDatabase* database, LONG frame);

// The link the tool made (or the cut it left): Undo puts the chain back as it was.
class CLinkFramesCommand : public CCommand {
public:
    CLinkFramesCommand(CDocumentDatabase* database, COrvDoc* doc, LONG a, LONG oldNext, LONG b)
        : CCommand(framelink::kLinkCommand), m_database(database), m_doc(doc), m_a(a), m_oldNext(oldNext), m_b(b)
    {
    }
    BOOL Execute() override;
    BOOL Undo() override;

    CDocumentDatabase* m_database;
    COrvDoc* m_doc;
    LONG m_a, m_oldNext, m_b;
};

WORD LinkToolHandler(CViewEvent* event, COrvView* view);
// Installs the tool for the frame, or, when it is already installed, cancels it.
void PickLinkTool(COrvView* view, LONG frame);
void CancelLink(COrvView* view);
