/*
 * Undoes and redoes an edit of one page object by copying a whole saved state back into it. Before
 * comes ahead of the edit and After follows it, since Before sets the object that After
 * duplicates. The command owns both copies, but not the object.
 */
#include "view/commands/objectcopycommand.h"

#include "pageobjects/pageobject.h"
#include "storage/documentdatabase.h"

CObjectCopyCommand::~CObjectCopyCommand()
{
    Free(m_before);
    Free(m_after);
}

// Takes the pointer by reference and clears it, so a repeated call does nothing.
void CObjectCopyCommand::Free(CPageObject*& copy)
{
    if (!copy)
        return;
    copy->ReleaseReferences();
    delete copy;
    copy = nullptr;
}

CPageObject* CObjectCopyCommand::CopyOf(CPageObject* object)
{
    ERRORCODE error = 0;
    CDocumentObject* made = object->Duplicate(nullptr, &error);
    auto* copy = dynamic_cast<CPageObject*>(made);
    if (!copy || error != 0) {
        // A duplicate can come back along with an error; it then gives up its references before it
        // is deleted, as in Free.
        if (copy) {
            copy->ReleaseReferences();
            delete copy;
        } else {
            delete made;
        }
        return nullptr;
    }
    // The copies are held by the command, not placed in the document.
    copy->SetInDocument(FALSE);
    return copy;
}

BOOL CObjectCopyCommand::Before(CPageObject* object)
{
    m_object = object;
    Free(m_before);
    m_before = object ? CopyOf(object) : nullptr;
    return m_before != nullptr;
}

BOOL CObjectCopyCommand::After()
{
    Free(m_after);
    m_after = m_object ? CopyOf(m_object) : nullptr;
    return m_after != nullptr;
}

BOOL CObjectCopyCommand::TakeFrom(CPageObject* copy)
{
    if (!m_object || !copy)
        return FALSE;
    CDocumentDatabase* database = m_object->GetDatabase();
    if (database)
        database->InvalidateObject(m_object);
    if (m_object->CopyFrom(copy) != 0)
        return FALSE;
    if (database)
        database->InvalidateObject(m_object);
    return TRUE;
}

// Serves redo only: until After has made its copy, this returns FALSE.
BOOL CObjectCopyCommand::Execute() { return TakeFrom(m_after); }

BOOL CObjectCopyCommand::Undo() { return TakeFrom(m_before); }
