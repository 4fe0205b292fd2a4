/*
 * Gives project windows their first placing, templates their menus, and files the template that
 * fits them. A template's m_hMenuShared doubles as its state: while it is null, the next
 * AddDocument builds the menu, and RemoveDocument destroys it after the last document. When a file
 * is to be opened, MatchDocType has PeekProjectType look into the file itself and compares the
 * answer with m_projectType, so that field must be set before documents are matched or added.
 */
#include "app/docframe.h"
#include "app/calendarmenu.h"
#include "app/core/projecttypes.h"

#include "app/core/documentstorage.h"
#include "app/orvapp.h"
#include "controls/objectdialogs/objectdialogs.h"
#include "platform/kernel/debugtrace.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "text/fonts/fontserver.h"
#include "view/editing/editcommands.h"
#include "view/text/viewtext.h"

IMPLEMENT_DYNCREATE(COrvMDIChild, CMDIChildWnd)

BEGIN_MESSAGE_MAP(COrvMDIChild, CMDIChildWnd)
ON_WM_MDIACTIVATE()
END_MESSAGE_MAP()

void COrvMDIChild::ActivateFrame(int nCmdShow)
{
    COrvApp* app = GetOrvApp();
    const int open = app ? app->CountOpenDocuments() : 1;
    // Only the default -1 is replaced; a show command given by the caller stands. Without an
    // application object the window counts as the only one.
    if (nCmdShow == -1)
        nCmdShow = open < 2 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    CMDIChildWnd::ActivateFrame(nCmdShow);
    if (open > 1)
        if (CWnd* main = AfxGetMainWnd())
            main->SendMessage(WM_COMMAND, ID_WINDOW_CASCADE);
}

void COrvMDIChild::OnMDIActivate(BOOL bActivate, CWnd* activateWnd, CWnd* deactivateWnd)
{
    CMDIChildWnd::OnMDIActivate(bActivate, activateWnd, deactivateWnd);
    CMDIFrameWnd* frame = GetMDIFrame();
    CMDIChildWnd* active = frame ? frame->MDIGetActive() : nullptr;
    DebugTrace("OnMDIActivate: %d (act:%lx [%x], deact:%lx, this:%lx), Act:%lx [%x]\r\n", bActivate,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(activateWnd)),
               unsigned(CWnd::SafeHwnd(activateWnd).value),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(deactivateWnd)),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(active)), unsigned(CWnd::SafeHwnd(active).value));
    // Posted, not sent, so the main frame handles it after the switch. In a change from one
    // project window to another, the one losing activation still posts 1, because activateWnd is
    // set; 0 goes out only when no window follows.
    if (CWnd* main = AfxGetMainWnd())
        main->PostMessage(WM_DOCUMENT_ACTIVATION, bActivate || activateWnd ? 1 : 0, 0);
}

IMPLEMENT_DYNAMIC(COrvDocTemplate, CMultiDocTemplate)

COrvDocTemplate::COrvDocTemplate(UINT nIDResource, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                                 CRuntimeClass* viewClass)
    : CMultiDocTemplate(nIDResource, docClass, frameClass, viewClass)
{
    // No menu is held while no project of the type is open.
    if (m_hMenuShared) {
        ::DestroyMenu(m_hMenuShared);
        m_hMenuShared = HMENU();
    }
}

void COrvDocTemplate::AddDocument(CDocument* doc)
{
    if (!m_hMenuShared) {
        m_hMenuShared = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nIDResource));
        InsertEditingMenus(m_hMenuShared);
        // The object dialogs' items join the Arrange menu the editing menus brought.
        InsertObjectDialogMenus(m_hMenuShared);
        InsertTextMenu(m_hMenuShared);
        if (m_projectType == PROJECT_CALENDAR)
            InsertCalendarMenu(m_hMenuShared);
    }
    CMultiDocTemplate::AddDocument(doc);
}

void COrvDocTemplate::RemoveDocument(CDocument* doc)
{
    // The base class takes the document off the list first; only then can the empty list and the
    // count of zero show that the last one has gone.
    CMultiDocTemplate::RemoveDocument(doc);
    if (m_docList.IsEmpty() && m_hMenuShared) {
        ::DestroyMenu(m_hMenuShared);
        m_hMenuShared = HMENU();
    }
    COrvApp* app = GetOrvApp();
    if (app && app->CountAllDocuments() == 0) {
        DebugTrace(">>> FLUSH FONT CACHE <<<\n\r");
        FlushFontCaches();
    }
}

CDocTemplate::Confidence COrvDocTemplate::MatchDocType(LPCSTR path, CDocument*& match)
{
    Confidence framework = CMultiDocTemplate::MatchDocType(path, match);
    if (framework == yesAlreadyOpen)
        return framework;
    // The base class's other answers are dropped. If the file holds type 2, a template whose
    // m_projectType is 2 answers yesAttemptNative and one with another type noAttempt.
    const int16_t type = PeekProjectType(path);
    if (type == 0)
        return maybeAttemptForeign;
    return type == m_projectType ? yesAttemptNative : noAttempt;
}

int16_t PeekProjectType(LPCSTR path)
{
    CDocumentStorage storage;
    if (storage.Open(path, TRUE) != ERRORCODE_None)
        return 0;
    uint16_t tag = 0, kind = 0, reserved = 0;
    storage.SetEditTemplates(TRUE);  // a look changes nothing
    const ERRORCODE error = storage.CheckHeader(&tag, &kind, &reserved, FALSE);
    // Tested before the error, so an older document is recognised by its tag whatever CheckHeader
    // answers.
    if (tag == docheader::kOldTag)
        return ChooseConversionProject(path).type;
    if (error != ERRORCODE_None)
        return 0;
    ERRORCODE locked = 0;
    auto* directory = static_cast<CDocumentDirectory*>(
        storage.GetDatabase()->LockRecord(CDocumentDatabase::kDirectoryNumber, &locked, CDocumentDatabase::kDirectoryType,
                                          TRUE));
    if (!directory)
        return 0;
    // Copied out while the record is still locked; after the unlock the pointer must not be used.
    const int16_t type = directory->m_kind;
    storage.GetDatabase()->UnlockRecord(directory, TRUE);
    return type;
}
