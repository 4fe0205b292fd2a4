// The command that puts an object back as it was before an edit, and as it was after it, from two
// whole copies of the object made outside the document: the edit of a shaped text through its
// sheet, which changes its text, envelope and colours at once, is one such step.
#pragma once

#include "view/commands/commandlist.h"

class CPageObject;
class CDocumentObject;

class CObjectCopyCommand : public CCommand {
public:
    explicit CObjectCopyCommand(UINT nameId) : CCommand(nameId) {}
    ~CObjectCopyCommand() override;

    // The copy of the object as it is now; FALSE when none could be made.
    virtual BOOL Before(CPageObject* object);
    virtual BOOL After();
    // The object takes the after (before) copy's settings and is redrawn where it was and is.
    BOOL Execute() override;
    BOOL Undo() override;

    CPageObject* GetObject() const { return m_object; }

private:
    BOOL TakeFrom(CPageObject* copy);
    static CPageObject* CopyOf(CPageObject* object);
    static void Free(CPageObject*& copy);

    CPageObject* m_object = nullptr;
    CPageObject* m_before = nullptr;
    CPageObject* m_after = nullptr;
};
