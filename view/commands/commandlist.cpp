/*
 * Walks one index through the recorded commands: undo runs the command just before m_current, redo
 * the one at it. The index moves only after a step succeeds, so a refusal by the notifier or a
 * failed command leaves the list's position as it was. The limit is shared by every list and is
 * applied when a command is added.
 */
#include "view/commands/commandlist.h"

#include "app/core/resourcestring.h"

namespace {

int16_t g_undoLimit = -1;

}  // namespace

void SetUndoLimit(int16_t limit) { g_undoLimit = limit; }

int16_t GetUndoLimit() { return g_undoLimit; }

void CCommand::GetName(CString& name)
{
    name.Empty();
    if (m_nameId == 0)
        return;
    // The lookup never throws; a name it cannot find stays its placeholder text.
    LoadResourceString(m_nameId, name);
}

CCommandList::~CCommandList() { RemoveAll(); }

void CCommandList::GetUndoName(CString& name) const
{
    if (CanUndo())
        m_commands[m_current - 1]->GetName(name);
}

void CCommandList::GetRedoName(CString& name) const
{
    if (CanRedo())
        m_commands[m_current]->GetName(name);
}

BOOL CCommandList::Undo()
{
    if (!CanUndo())
        return FALSE;
    CCommand* command = m_commands[m_current - 1].get();
    if (m_notify && !m_notify->BeforeStep(command, FALSE))
        return FALSE;
    if (!command->Undo())
        return FALSE;
    --m_current;
    return TRUE;
}

BOOL CCommandList::Redo()
{
    if (!CanRedo())
        return FALSE;
    CCommand* command = m_commands[m_current].get();
    if (m_notify && !m_notify->BeforeStep(command, TRUE))
        return FALSE;
    if (!command->Execute())
        return FALSE;
    ++m_current;
    return TRUE;
}

void CCommandList::AddCommand(CCommand* command)
{
    std::unique_ptr<CCommand> owned(command);
    // With the undone commands gone, m_current equals the count, which the erasing and appending
    // below rely on.
    DeleteRedoTail();
    if (g_undoLimit == 0) {
        RemoveAll();
        return;
    }
    if (g_undoLimit > 0) {
        // A loop, because the limit may have been lowered since the last command. With limit 3 and
        // five commands recorded, three are erased, m_current goes from 5 to 2, and the new
        // command makes three.
        while (GetCount() >= g_undoLimit) {
            m_commands.erase(m_commands.begin());
            --m_current;
        }
    }
    if (!m_commands.empty())
        m_commands.back()->m_sealed = TRUE;
    m_commands.push_back(std::move(owned));
    ++m_current;
}

void CCommandList::RemoveAll()
{
    m_current = 0;
    m_commands.clear();
}

void CCommandList::DeleteRedoTail() { m_commands.resize(static_cast<size_t>(m_current)); }

void CCommandList::RemovePageObjectCommands()
{
    std::vector<std::unique_ptr<CCommand>> kept;
    int current = 0;
    // With five commands, m_current 3 and page objects held by 1 and 4, commands 0, 2 and 3 stay
    // and the index becomes 2.
    for (int i = 0; i < GetCount(); ++i) {
        if (m_commands[size_t(i)]->HoldsPageObjects())
            continue;
        if (i < m_current)
            ++current;
        kept.push_back(std::move(m_commands[size_t(i)]));
    }
    m_commands.swap(kept);
    m_current = current;
}
