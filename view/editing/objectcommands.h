// Threads: one thread only, the message loop's.
// The undoable commands that change the page objects of a page: creating, deleting,
// restacking, flipping, grouping and ungrouping them, changing their state (move, resize,
// rotate, align, position), several commands as one step, and inserting and deleting pages.
// Most keep the selected objects with their stacking places (a snapshot) and know how to take
// them off the page and put them back where they were. A command that holds objects off the
// page owns them: dropping it then deletes them.
#pragma once

#include "app/document/orvdoc.h"
#include "pageobjects/attributes.h"
#include "view/commands/commandlist.h"

#include <map>
#include <memory>
#include <vector>

class COrvView;
class CGroupObject;

// The names of the commands (string resources).
namespace cmdname {
constexpr UINT kDelete = 3000, kToFront = 3001, kToBack = 3002, kBackward = 3003, kForward = 3004, kMove = 3005,
               kResize = 3006, kCentre = 3007, kCentreH = 3008, kCentreV = 3009, kPosition = 3010, kFlipV = 3013,
               kFlipH = 3014, kCreate = 3017, kDuplicate = 3019, kGroup = 3021, kUngroup = 3022, kCut = 3023,
               kAdd = 3024, kNudge = 3050, kFreehand = 3058, kRotate = 3061, kWrap = 3068, kInsertPages = 3069,
               kDeletePages = 3070, kFit = 3072, kCropResize = 3084, kCropMove = 3085, kCropReset = 3086;
}

// The document's first view that is a document view, or none.
COrvView* FirstProjectView(COrvDoc* document);

class CObjectCommand : public CCommand {
public:
    explicit CObjectCommand(UINT nameId) : CCommand(nameId) {}
    ~CObjectCommand() override;

    // The selected objects in page order, with their stacking places when asked (else -1);
    // FALSE (and nothing listed) when a selected object is not on the current page.
    virtual BOOL Snapshot(COrvDoc* document, BOOL withPositions);
    // Puts the listed objects back at their places (taking off those still on the page first).
    virtual void Restore(BOOL inDocument);
    // Takes the listed objects off the page; the command owns them until Restore. With reflow
    // the frames behind them flow again at once.
    virtual void Remove(BOOL inDocument, BOOL reflow);
    // Only while the objects are off the page: releases (and with del deletes) them, and the
    // texts whose whole chain went with them.
    void FreeObjects(BOOL del);
    // The listed text frames (members of groups too) leave their chains, first to last: the
    // frames left keep the story and lay it out again from where the first leaving frame
    // began; a text left without frames leaves the directory (an orphan of the command).
    void UnlinkFrames();
    // The other way, last to first, so that frames of one chain that left together come back
    // in their links.
    void RelinkFrames();
    const std::map<LONG, WORD>& OrphanedTexts() const { return m_orphans; }
    // Selects exactly the listed objects of the page.
    void ReselectObjects();
    // The command's last object is scrolled into view.
    void ShowObject();

    const std::vector<CPageObject*>& Objects() const { return m_objects; }
    BOOL IsRemoved() const { return m_removed; }

protected:
    // Text record number to the first character from which it must be laid out again.
    using ReflowMap = std::map<LONG, LONG>;
    void UnlinkObjectFrames(CPageObject* object, ReflowMap& map);
    void RelinkObjectFrames(CPageObject* object, ReflowMap& map);
    void ReflowTexts(const ReflowMap& map);

    COrvDoc* m_document = nullptr;
    std::vector<CPageObject*> m_objects;
    std::vector<int> m_positions;
    BOOL m_removed = FALSE;
    std::map<LONG, WORD> m_orphans;
};

class CObjectRestoreCommand : public CObjectCommand {
public:
    using CObjectCommand::CObjectCommand;
    BOOL Undo() override;
};

// Objects already placed and selected; Execute puts them back, Undo takes them off.
class CCreateObjectCommand : public CObjectRestoreCommand {
public:
    using CObjectRestoreCommand::CObjectRestoreCommand;
    BOOL Execute() override;
    BOOL Undo() override;
};

class CDeleteObjectCommand : public CObjectRestoreCommand {
public:
    explicit CDeleteObjectCommand(UINT nameId) : CObjectRestoreCommand(nameId ? nameId : cmdname::kDelete) {}
    BOOL Execute() override;
};

class CBringToFrontCommand : public CObjectRestoreCommand {
public:
    CBringToFrontCommand() : CObjectRestoreCommand(cmdname::kToFront) {}
    BOOL Execute() override;
};

class CSendToBackCommand : public CObjectRestoreCommand {
public:
    CSendToBackCommand() : CObjectRestoreCommand(cmdname::kToBack) {}
    BOOL Execute() override;
};

class CSendBackwardCommand : public CObjectRestoreCommand {
public:
    CSendBackwardCommand() : CObjectRestoreCommand(cmdname::kBackward) {}
    BOOL Execute() override;
};

class CBringForwardCommand : public CObjectRestoreCommand {
public:
    CBringForwardCommand() : CObjectRestoreCommand(cmdname::kForward) {}
    BOOL Execute() override;
};

// The listed objects' states before and after a change the caller makes between Before and
// After; Execute puts the after states back, Undo the before states.
class CObjectStateCommand : public CObjectCommand {
public:
    using CObjectCommand::CObjectCommand;
    virtual BOOL Before(COrvDoc* document, BOOL withPositions);
    virtual BOOL After();
    BOOL Execute() override;
    BOOL Undo() override;

protected:
    BOOL SaveStates(CObjectPtrArray& states);
    BOOL RestoreStates(CObjectPtrArray& states);

    CObjectPtrArray m_before;
    CObjectPtrArray m_after;
};

// Flipping twice is not exact in floating point (a turned angle, the crop fractions), so Undo
// puts back the states from before the flip; Execute flips.
class CFlipCommand : public CObjectStateCommand {
public:
    explicit CFlipCommand(BOOL horizontal) : CObjectStateCommand(horizontal ? cmdname::kFlipH : cmdname::kFlipV) {}
    BOOL Execute() override;
    BOOL Undo() override;
};

// Grouping and ungrouping share their two halves: the group kind groups on Execute and
// ungroups on Undo, the ungroup kind the other way round.
class CGroupingCommand : public CObjectStateCommand {
public:
    CGroupingCommand(UINT nameId, BOOL ungroupKind) : CObjectStateCommand(nameId), m_ungroupKind(ungroupKind) {}
    ~CGroupingCommand() override;
    // The group kind: a new group (off the page) for the selection; the ungroup kind: a group on
    // the page.
    BOOL SetGroup(COrvDoc* document, CGroupObject* group);
    BOOL Execute() override { return m_ungroupKind ? UngroupObjects() : GroupObjects(); }
    BOOL Undo() override { return m_ungroupKind ? GroupObjects() : UngroupObjects(); }
    CGroupObject* Group() const { return m_group; }

private:
    BOOL GroupObjects();
    BOOL UngroupObjects();

    CGroupObject* m_group = nullptr;
    BOOL m_groupOnPage = FALSE;
    BOOL m_ungroupKind;
};

// Several commands as one step, done first to last and taken back last to first. A step that
// fails half way takes back those it had done in the same call, so that the document is as
// before and the step can be tried again.
class CCompositeCommand : public CCommand {
public:
    using CCommand::CCommand;
    void Add(CCommand* command) { m_commands.emplace_back(command); }
    int GetCount() const { return static_cast<int>(m_commands.size()); }
    BOOL Execute() override;
    BOOL Undo() override;

protected:
    BOOL UndoSteps(size_t count);

    std::vector<std::unique_ptr<CCommand>> m_commands;
    // Steps that put things back at saved places in increasing order (pages) are undone first
    // to last.
    BOOL m_undoForward = FALSE;
};

// One page's entry in the document's page list, taken out or put in (with its objects).
class CPageEntryCommand : public CCommand {
public:
    CPageEntryCommand(BOOL insertKind) : CCommand(0), m_insertKind(insertKind) {}
    BOOL SetPage(COrvDoc* document, LONG pageRecord, LONG index);
    BOOL Execute() override { return m_insertKind ? Insert() : Take(); }
    BOOL Undo() override { return m_insertKind ? Take() : Insert(); }

private:
    BOOL Insert();
    BOOL Take();

    COrvDoc* m_document = nullptr;
    LONG m_page = 0;
    LONG m_index = 0;
    BOOL m_insertKind;
};

// Pages first..last inserted (they exist already when the command is recorded) or deleted.
class CPageRangeCommand : public CCompositeCommand {
public:
    CPageRangeCommand(UINT nameId, BOOL insertKind) : CCompositeCommand(nameId), m_insertKind(insertKind)
    {
        m_undoForward = TRUE;
    }
    BOOL HoldsPageObjects() override { return FALSE; }
    void SetRange(COrvDoc* document, LONG first, LONG last);
    // The page (its record) shown before new pages were made: taking them back shows it again.
    void SetReturnPage(LONG pageRecord) { m_returnPage = pageRecord; }
    BOOL Execute() override;
    BOOL Undo() override;

private:
    void LeaveRange();
    void ShowRangeEnd();

    COrvDoc* m_document = nullptr;
    LONG m_first = 0, m_last = 0;
    LONG m_returnPage = 0;
    BOOL m_insertKind;
};
