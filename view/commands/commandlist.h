// Undoable commands and the list that walks back and forth through them. Each command knows how
// to do (and redo) and undo itself; the list owns the commands it records, in the order they
// were done, with a current index between those done (before it) and those undone (from it on).
// A document keeps one list; the frame text editor a private one.
//
// Built so far: the command base, the list with its program-wide limit, and the object-copy
// command that the shaped-text sheet's edit needs. The undo storage, the document's notifier
// and the other command kinds come with the editing commands.
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

#include <memory>
#include <vector>

class CCommand {
public:
    explicit CCommand(UINT nameId = 0) : m_nameId(nameId) {}
    virtual ~CCommand() = default;
    CCommand(const CCommand&) = delete;
    CCommand& operator=(const CCommand&) = delete;

    // The resource string of the name (empty without one).
    virtual void GetName(CString& name);
    // Does the command the first time or again; non-zero on success.
    virtual BOOL Execute() { return FALSE; }
    virtual BOOL Undo() { return FALSE; }
    virtual BOOL IsTextCommand() { return FALSE; }
    // The command keeps objects of the current page (they are not its to keep once the page
    // is left); the page commands do not.
    virtual BOOL HoldsPageObjects() { return TRUE; }

    UINT m_nameId;
    // Set once a later command was added after this one: it takes no further edits.
    BOOL m_sealed = FALSE;
};

// Asked before each step; non-zero lets it go ahead.
class CCommandNotify {
public:
    virtual ~CCommandNotify() = default;
    virtual BOOL BeforeStep(CCommand* command, BOOL redo) = 0;
};

class CCommandList {
public:
    CCommandList() = default;
    ~CCommandList();
    CCommandList(const CCommandList&) = delete;
    CCommandList& operator=(const CCommandList&) = delete;

    BOOL CanUndo() const { return m_current != 0; }
    BOOL CanRedo() const { return m_current != GetCount(); }
    CCommand* GetUndoCommand() const { return CanUndo() ? m_commands[m_current - 1].get() : nullptr; }
    // The string is left as given when there is nothing to undo (redo).
    void GetUndoName(CString& name) const;
    void GetRedoName(CString& name) const;
    BOOL Undo();
    BOOL Redo();
    // Records a command that has been done; the list owns it from now on, also when the limit
    // makes it delete it at once.
    void AddCommand(CCommand* command);
    void RemoveAll();
    void DeleteRedoTail();
    // Deletes every command that keeps objects of the current page; the others keep their order
    // and their side of the current index.
    void RemovePageObjectCommands();

    int GetCount() const { return static_cast<int>(m_commands.size()); }
    int GetCurrent() const { return m_current; }
    void SetNotify(CCommandNotify* notify) { m_notify = notify; }

private:
    std::vector<std::unique_ptr<CCommand>> m_commands;
    int m_current = 0;
    CCommandNotify* m_notify = nullptr;
};

// Commands kept per list from the next AddCommand on: 0 records nothing, a negative value has
// no limit (the start-up value until the configuration is read).
void SetUndoLimit(int16_t limit);
int16_t GetUndoLimit();
