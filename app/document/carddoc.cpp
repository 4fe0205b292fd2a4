// The card family's panels: groups on the sheet, flipped upright while one is edited.
#include "app/document/documentcontext.h"
#include "app/document/projectdocs.h"
#include "pageobjects/groupobject.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"

#include <algorithm>

namespace {

// The panel groups' handle flags (outline, own refresh).
constexpr WORD kPanelGroupHandles = 33;

// Shared by new groups and groups found in a file, so both end up with the same handles and
// clipping.
void MakePanelGroup(CGroupObject* group)
{
    group->m_common.m_handleFlags = kPanelGroupHandles;
    group->m_common.m_defaultValue1 = GROUP_CLIPS_MEMBERS;
}

// Goes down through nested groups, so an object at any depth carries the number of its panel.
void SetPanelNumber(CPageObject* object, int16_t panel)
{
    object->m_common.m_memberNumber = panel;
    if (auto* group = dynamic_cast<CGroupObject*>(object))
        for (CPageObject* member = group->m_members.First(); member; member = member->Next())
            SetPanelNumber(member, panel);
}

}  // namespace

IMPLEMENT_DYNCREATE(CCardDoc, COrvDoc)
CCardDoc::CCardDoc()
{
    SetProjectInfo(*FindProjectInfo(PROJECT_CARD, 1));
    // The value -2 means the whole sheet is shown and no panel is being edited.
    m_currentPanel = -2;
}

// Half the given size, but at least 8: 36 gives 18, and 12 gives 8 rather than 6.
int16_t CCardDoc::GetDefaultTextSize(int16_t size) { return std::max<int16_t>(size / 2, 8); }

// Switches between the sheet (-2) and the editing of one panel, or between two panels. Returns
// FALSE without touching anything when the panel is already current or has no group.
BOOL CCardDoc::SetCurrentPanel(int16_t panel)
{
    if (panel == m_currentPanel || (panel != -2 && !GetPanelGroup(panel)))
        return FALSE;
    // Panels are flipped only on the way from the sheet to a panel or back. Mirroring twice
    // restores the sheet's positions, so a move from one panel to another must not flip.
    if ((m_currentPanel == -2) != (panel == -2)) {
        m_panelFlipState = panel == -2 ? 0 : 12;
        FlipTurnedPanels();
    }
    // The panel being left may have gained, lost or moved objects, so its bounds and its members'
    // numbers are brought up to date.
    if (CGroupObject* group = GetPanelGroup(m_currentPanel)) {
        group->UpdateBounds(TRUE);
        ClearMemberMarks(group);
        SetMemberPanels(group);
    }
    m_currentPanel = panel;
    if (panel == -2) {
        GotoPage(GetCurrentPageRecord(), FALSE, FALSE);
        ComputePaperExtent(nullptr);
    } else {
        GotoPageIndex(m_project.Panel(panel)->Page(), FALSE);
        // Editing works on the group's own members instead of the page's objects. This follows
        // GotoPageIndex, which selects the page's list and would otherwise replace it.
        m_objects = &GetPanelGroup(panel)->m_members;
        RECT bounds;
        GetPanelBounds(&bounds, panel);
        ComputePaperExtent(&bounds);
    }
    return TRUE;
}

// Makes a panel current for the life of the scope. For a document that is not a card the cast
// gives null and both ends of the scope do nothing.
CCardPanelScope::CCardPanelScope(COrvDoc* document, int16_t panel)
    : m_card(dynamic_cast<CCardDoc*>(document)), m_former(m_card ? m_card->m_currentPanel : int16_t(-2))
{
    if (m_card)
        m_card->SetCurrentPanel(panel);
}

CCardPanelScope::~CCardPanelScope()
{
    if (m_card)
        m_card->SetCurrentPanel(m_former);
}

// Flips each panel that has bit 4 or 8 among its flips. The same call turns the panels upright and
// puts them back, so calls must come in pairs.
void CCardDoc::FlipTurnedPanels()
{
    for (int16_t i = 0; i < m_project.m_panelCount && i < kPanels; ++i)
        if (const int16_t flips = m_project.Panel(i)->Flips() & 12)
            FlipPanel(i, flips);
}

// Mirrors the members within the panel's bounds, bit 4 asking for one direction and bit 8 for the
// other. Both together (12) put an object where a half turn of the panel would.
void CCardDoc::FlipPanel(int16_t panel, int16_t flags)
{
    CGroupObject* group = GetPanelGroup(panel);
    if (!group)
        return;
    RECT p;
    GetPanelBounds(&p, panel);
    // An object a layout placed keeps its place.
    for (CPageObject* member = group->m_members.First(); member; member = member->Next())
        MirrorObjectInArea(member, p, (flags & 4) != 0, (flags & 8) != 0, member->m_common.m_layoutRecord < 1);
    group->UpdateBounds(TRUE);
    ClearMemberMarks(group);
}

// Clears the mark on direct members only; objects inside a nested group keep theirs.
void CCardDoc::ClearMemberMarks(CGroupObject* group)
{
    for (CPageObject* member = group->m_members.First(); member; member = member->Next())
        member->m_common.m_objectFlags &= WORD(~OBJECT_GROUP_MEMBER);
}

void CCardDoc::SetMemberPanels(CGroupObject* group)
{
    for (CPageObject* member = group->m_members.First(); member; member = member->Next())
        SetPanelNumber(member, group->m_common.m_memberNumber);
}

// Puts an empty group on each panel's own page, numbered with the panel's index, which is how
// AttachPanelGroups recognises it later.
BOOL CCardDoc::CreatePanelGroups()
{
    for (int16_t i = 0; i < m_project.m_panelCount && i < kPanels; ++i) {
        GotoPageIndex(m_project.Panel(i)->Page(), FALSE);
        RECT bounds;
        GetPanelBounds(&bounds, i);
        auto* group = static_cast<CGroupObject*>(GetDatabase()->CreateObjectOfType(OBJECT_GROUP, LPARAM(&bounds)));
        if (!group || !m_objects) {
            // This group is in no list yet, so it is deleted here; deleting null does nothing.
            delete group;
            return FALSE;
        }
        group->m_common.m_memberNumber = i;
        MakePanelGroup(group);
        m_pPanelGroups[i] = group;
        m_objects->AddTail(group);
        group->PlaceInRect(nullptr, 0);
    }
    return TRUE;
}

// Rebuilds the panel table from the groups on all pages, since panels may lie on different ones.
// If two groups carry the same number the later one is kept; a panel left without a group makes
// the result FALSE.
BOOL CCardDoc::AttachPanelGroups()
{
    std::fill(m_pPanelGroups, m_pPanelGroups + kPanels, nullptr);
    const int16_t count = std::min<int16_t>(m_project.m_panelCount, kPanels);
    for (LONG page = 0, pages = GetPageCount(); page < pages; ++page) {
        GotoPageIndex(page, FALSE);
        for (CPageObject* object = m_objects ? m_objects->First() : nullptr; object; object = object->Next()) {
            auto* group = object->GetType() == OBJECT_GROUP ? dynamic_cast<CGroupObject*>(object) : nullptr;
            // A panel number from the file counts only inside the table.
            const int16_t panel = group ? group->m_common.m_memberNumber : -1;
            if (panel < 0 || panel >= count)
                continue;
            m_pPanelGroups[panel] = group;
            MakePanelGroup(group);
            ClearMemberMarks(group);
            SetMemberPanels(group);
        }
    }
    if (GetPageCount() > 0)
        GotoPageIndex(0, FALSE);
    return std::all_of(m_pPanelGroups, m_pPanelGroups + count, [](CGroupObject* g) { return g != nullptr; });
}

BOOL CCardDoc::OnNewDocument()
{
    const int16_t variant = NewLayoutVariant();
    // NewLayoutVariant answers 0 when no choices are set, so a card cannot be made without them.
    if (variant != 1 && variant != 2)
        return FALSE;
    SetProjectInfo(*(variant == 2 ? GetLayout2Info() : GetLayout1Info()));
    if (!COrvDoc::OnNewDocument() || !CreatePanelGroups())
        return FALSE;
    // CreatePanelGroups leaves the last panel's page current.
    GotoPageIndex(0, FALSE);
    return TRUE;
}

// Brings a variant 0 card to the three-panel form, then picks the project description that matches
// the stored variant.
BOOL CCardDoc::LoadDocument()
{
    if (!COrvDoc::LoadDocument())
        return FALSE;
    CDocumentDirectory* directory = GetDirectory();
    if (directory->m_kind == PROJECT_BROCHURE)
        return TRUE;  // the older half-fold layout
    const CProjectInfo* info = nullptr;
    switch (directory->m_variant) {
    case 0:
        if (!ConvertQuarterFoldCard())
            return FALSE;
        // Recording variant 1 keeps a saved card from being converted again on its next load.
        directory->m_variant = 1;
        MarkRecordChanged(directory);
        info = GetLayout1Info();
        break;
    case 1: info = GetLayout1Info(); break;
    case 2: info = GetLayout2Info(); break;
    default: return TRUE;  // the constructor's layout stays
    }
    SetProjectInfo(*info);
    return TRUE;
}

BOOL CCardDoc::OnOpenDocument(LPCSTR path)
{
    if (!COrvDoc::OnOpenDocument(path))
        return FALSE;
    // Set directly rather than through SetCurrentPanel: the groups are not attached yet, and files
    // are saved in the sheet's state, so nothing needs flipping back.
    m_currentPanel = -2;
    m_panelFlipState = 0;
    return AttachPanelGroups();
}

BOOL CCardDoc::OnSaveDocument(LPCSTR path)
{
    const int16_t current = m_currentPanel;
    // The file must hold the page's objects in their sheet positions, not flipped for editing. The
    // panel is made current again even when saving failed.
    SetCurrentPanel(-2);
    const BOOL saved = COrvDoc::OnSaveDocument(path);
    SetCurrentPanel(current);
    return saved;
}

void CCardDoc::UpdatePaperInfo()
{
    const int16_t current = m_currentPanel;
    // Panel bounds depend on the paper, so the flip must be undone before the paper changes;
    // mirroring back within other bounds would displace the objects.
    SetCurrentPanel(-2);
    COrvDoc::UpdatePaperInfo();
    SetCurrentPanel(current);
    UpdateViewsLayout();
}

BOOL CCardDoc::Draw(CRenderContext* context, CDrawRequest* request)
{
    const int16_t current = m_currentPanel;
    // Drawing runs with panel 0 current, whichever panel is being edited, and the former one
    // returns afterwards.
    SetCurrentPanel(0);
    const BOOL drawn = COrvDoc::Draw(context, request);
    SetCurrentPanel(current);
    return drawn;
}

// Turns four panel groups into three: 0 stays the front, 1 and 2 merge into the inside as 1, and 3
// becomes the back as 2. Returns FALSE when the objects do not have that form, which makes the
// load fail.
BOOL CCardDoc::ConvertQuarterFoldCard()
{
    CGroupObject* old[4] = {};
    for (CPageObject* object = m_objects ? m_objects->First() : nullptr; object; object = object->Next()) {
        auto* group = object->GetType() == OBJECT_GROUP ? dynamic_cast<CGroupObject*>(object) : nullptr;
        const int16_t panel = group ? group->m_common.m_memberNumber : -1;
        if (panel < 0 || panel >= 4)
            return FALSE;
        old[panel] = group;
    }
    int filled = 0;
    // Counts groups from 0 up to the first gap: groups 0, 1 and 3 count as two, and the card is
    // refused.
    while (filled < 4 && old[filled])
        ++filled;
    if (filled == 3)
        return TRUE;  // already the three-panel form
    if (filled != 4)
        return FALSE;
    // Panels are computed with the layout-1 description, on the program's paper when the
    // document's own block has no size.
    SetProjectInfo(*GetLayout1Info());
    CLabelSheetLayout kept;
    const BOOL borrowed = m_paperBlock && (m_paperBlock->m_sheetWidth == 0 || m_paperBlock->m_sheetHeight == 0);
    if (borrowed) {
        kept = *m_paperBlock;
        *m_paperBlock = ProgramPaper(GetPrinterIndex());
    }
    RECT front, inside, back;
    GetPanelBounds(&front, 0);
    GetPanelBounds(&inside, 1);
    GetPanelBounds(&back, 2);
    // The program's paper served only for measuring; the document's own block is put back.
    if (borrowed)
        *m_paperBlock = kept;
    old[0]->SetUnrotatedRect(front.left, front.top, front.right, front.bottom);
    old[1]->SetUnrotatedRect(inside.left, inside.top, inside.right, inside.bottom);
    // The first member is fetched anew each time, because moving one to the other group takes it
    // out of this list.
    while (CPageObject* member = old[2]->m_members.First()) {
        old[2]->m_members.RemoveNode(member);
        old[1]->AddMember(member);
    }
    old[1]->UpdateBounds(TRUE);
    ClearMemberMarks(old[1]);
    // Done after the move, so the members that came from group 2 are renumbered too.
    SetPanelNumber(old[1], 1);
    // The inside's objects keep their places: no inset layout.
    for (CPageObject* member = old[1]->m_members.First(); member; member = member->Next())
        member->m_common.m_layoutRecord = -2;
    // The group is empty by now, so its former members survive its deletion; it leaves the page's
    // list before it is deleted.
    m_objects->RemoveNode(old[2]);
    old[2]->ReleaseReferences();
    delete old[2];
    SetPanelNumber(old[3], 2);
    old[3]->SetUnrotatedRect(back.left, back.top, back.right, back.bottom);
    old[3]->UpdateBounds(TRUE);
    ClearMemberMarks(old[3]);
    MarkRecordChanged(GetDirectory());
    return TRUE;
}
