// Documents, views, templates, and the application's document commands.
#include "platform/winframework/afxdoc.h"

#include "platform/base/cp1252.h"
#include "platform/base/format.h"
#include "platform/framework/cfile.h"
#include "platform/framework/exceptions.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/replacefile.h"
#include "platform/resources/resource.h"
#include "platform/winframework/afxdlgs.h"
#include "platform/winframework/afxmru.h"
#include "platform/winframework/afxprint.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

// ---- the framework's strings ----

HINSTANCE AfxGetFrameworkResources()
{
    // Opened once for the life of the process.
    static HINSTANCE bundle = LoadResourceLibrary("afx.res");
    return bundle;
}

// An empty result stands for both a bundle that did not open and an id it does not hold, and
// callers test for it. The bundle handle is kept even when it is null, so a failed open is not
// tried again. Text longer than the 512-byte buffer is cut short.
CString AfxLoadFrameworkString(UINT id)
{
    HINSTANCE bundle = AfxGetFrameworkResources();
    char buffer[512];
    if (!bundle || ::LoadString(bundle, id, buffer, sizeof buffer) <= 0)
        return CString();
    return CString(buffer);
}

CString AfxFormatFrameworkString1(UINT id, LPCSTR arg)
{
    // Only the first "%1" is replaced, and the inserted text is not searched again, so a path that
    // itself contains "%1" goes in unchanged. A null arg leaves nothing in its place, and a string
    // that could not be loaded gives an empty result.
    std::string text = static_cast<LPCSTR>(AfxLoadFrameworkString(id));
    if (size_t at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, arg ? arg : "");
    return CString(text.c_str());
}

namespace {

// The message for a failed open or save, by the exception's cause.
UINT MessageForFileCause(int cause, BOOL saving)
{
    switch (cause) {
    case CFileException::fileNotFound:
    case CFileException::badPath: return AFX_IDP_FAILED_INVALID_PATH;
    case CFileException::diskFull: return AFX_IDP_FAILED_DISK_FULL;
    case CFileException::accessDenied:
    case CFileException::sharingViolation:
    case CFileException::lockViolation: return saving ? AFX_IDP_FAILED_ACCESS_WRITE : AFX_IDP_FAILED_ACCESS_READ;
    // The same cause reads differently by direction: a file that ends early while loading is
    // reported as a bad format, while saving it is a write error.
    case CFileException::invalidFile:
    case CFileException::endOfFile: return saving ? AFX_IDP_FAILED_IO_ERROR_WRITE : AFX_IDP_FAILED_INVALID_FORMAT;
    default: return saving ? AFX_IDP_FAILED_IO_ERROR_WRITE : AFX_IDP_FAILED_IO_ERROR_READ;
    }
}

// The file's name after its folder.
CString TitleOfPath(LPCSTR path)
{
    // The later of the two separators wins, so "C:\docs/a.txt" gives "a.txt". Only a path with
    // neither is cut at its drive colon: "C:a.txt" also gives "a.txt". A path that ends in a
    // separator gives an empty name.
    const char* cut = std::strrchr(path, '\\');
    const char* slash = std::strrchr(path, '/');
    if (slash && (!cut || slash > cut))
        cut = slash;
    if (!cut)
        cut = std::strchr(path, ':');
    return CString(cut ? cut + 1 : path);
}

}  // namespace

// ---- CDocument ----

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::CDocument() = default;

// Destroying a document does not destroy its views. It clears their pointers directly instead of
// through RemoveView, which would call OnChangedViewList and could start a close from inside the
// destructor.
CDocument::~CDocument()
{
    // Views that still point here are cut loose: they no longer reach a freed document.
    POSITION pos = GetFirstViewPosition();
    while (pos)
        if (CView* v = GetNextView(pos))
            v->m_pDocument = nullptr;
    m_viewList.RemoveAll();
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCSTR title)
{
    m_strTitle = title;
    // Every frame of the document shows the new title.
    POSITION pos = GetFirstViewPosition();
    // A view without a window has no frame to ask, so it is passed over.
    while (pos) {
        CView* v = GetNextView(pos);
        if (CFrameWnd* f = v && v->m_hWnd ? v->GetParentFrame() : nullptr)
            f->OnUpdateFrameTitle(TRUE);
    }
}

void CDocument::SetPathName(LPCSTR path, BOOL bAddToMRU)
{
    m_strPathName = path;
    SetTitle(TitleOfPath(path));
    if (bAddToMRU)
        if (CWinApp* app = AfxGetApp())
            app->AddToRecentFileList(path);
}

void CDocument::AddView(CView* view)
{
    // A view already in the list is ignored, so each view appears once and RemoveView needs to
    // take out only one entry.
    if (!view || m_viewList.Find(view))
        return;
    m_viewList.AddTail(view);
    view->m_pDocument = this;
    OnChangedViewList();
}

void CDocument::RemoveView(CView* view)
{
    POSITION at = view ? m_viewList.Find(view) : nullptr;
    if (!at)
        return;
    m_viewList.RemoveAt(at);
    // The pointer is cleared before OnChangedViewList runs, because that call may delete this
    // document. The view's destructor then finds null and does not come back here.
    view->m_pDocument = nullptr;
    OnChangedViewList();
}

void CDocument::OnChangedViewList()
{
    // The last view took the document with it.
    if (m_viewList.IsEmpty() && m_bAutoDelete && !m_bClosing) {
        // With m_bAutoDelete set, OnCloseDocument ends in "delete this", so nothing of the
        // document may be touched after it. Hence the immediate return.
        OnCloseDocument();
        return;
    }
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* v = GetNextView(pos);
        if (CFrameWnd* f = v && v->m_hWnd ? v->GetParentFrame() : nullptr)
            f->OnUpdateFrameTitle(TRUE);
    }
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* pHint)
{
    // A view's update may close others (or the document): walk a copy, and ask for each
    // view again whether it is still one of ours and still alive.
    std::vector<CView*> views;
    for (POSITION pos = GetFirstViewPosition(); pos;)
        views.push_back(GetNextView(pos));
    for (CView* v : views) {
        // The list is asked before v is dereferenced: a view destroyed by an earlier OnUpdate has
        // left the list, and its pointer may only be compared. The sender is skipped because it
        // made the change and is expected to show it already.
        if (v == sender || !m_viewList.Find(v) || v->m_bGoingAway || !v->m_hWnd)
            continue;
        v->OnUpdate(sender, hint, pHint);
    }
}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Commands travel from the view to its document and from there to the template; the first that
    // handles one ends the walk. CView::OnCmdMsg is the step before this one.
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CDocument::OnNewDocument()
{
    // This resets the same object for reuse: contents, path and modified flag. The title is not
    // touched; NewOrOpen sets it before calling here.
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// The base document reads and writes nothing. OnOpenDocument and OnSaveDocument call these two
// with an open file and close it themselves; an override reports failure by throwing.
void CDocument::ReadFile(CFile&) {}
void CDocument::WriteFile(CFile&) {}

BOOL CDocument::OnOpenDocument(LPCSTR path)
{
    // What a save killed before its end left beside the file goes now.
    RemoveAbandonedReplacements(DosPathToHost(path ? path : ""));
    CFile file;
    CFileException fe;
    // The file is opened before DeleteContents, so a path that cannot be opened leaves the present
    // contents as they were.
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
        ReportSaveLoadException(path, &fe, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    DeleteContents();
    SetModifiedFlag(TRUE);  // dirty while half read
    BOOL ok = TRUE;
    TRY
    {
        ReadFile(file);
        file.Close();
    }
    CATCH_ALL(e)
    {
        // A failure while reading comes too late to keep the old contents, so the half-read ones
        // are thrown away. The modified flag stays set on this path, since only a complete read
        // clears it.
        file.Abort();
        DeleteContents();
        ReportSaveLoadException(path, e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        e->Delete();
        ok = FALSE;
    }
    END_CATCH_ALL
    if (ok)
        SetModifiedFlag(FALSE);
    return ok;
}

BOOL CDocument::OnSaveDocument(LPCSTR path)
{
    // The document goes to a file beside the old one (the one a link names) that replaces
    // it only when whole and on the disk, so a failed or killed save leaves the file as it
    // was; the new file keeps the old one's permissions and owner.
    std::string host = DosPathToHost(path ? path : "");
    CReplacementFile replacement;
    // An empty host path never reaches Begin and is treated as a file not found. The host's error
    // number is turned into a DOS error and then into an exception cause, so the report picks its
    // message just as it does for CFile failures.
    if (int error = host.empty() ? ENOENT : replacement.Begin(host)) {
        WORD dosError = DosErrorForHostPath(error, host);
        CFileException fe(CFileException::OsErrorToException(dosError), dosError, path);
        ReportSaveLoadException(path, &fe, TRUE, AFX_IDP_INVALID_FILENAME);
        return FALSE;
    }
    CFile file;
    CFileException fe;
    // The helper is new and empty: nothing to truncate.
    if (!file.OpenDescriptor(::dup(replacement.Descriptor()), path, CFile::modeReadWrite | CFile::shareExclusive,
                             &fe)) {
        ReportSaveLoadException(path, &fe, TRUE, AFX_IDP_INVALID_FILENAME);
        return FALSE;
    }
    // The order is write, close, commit. Anything thrown by the first two skips Commit, and a
    // Commit that fails is turned into an exception as well, so all three share the one failure
    // path below.
    BOOL ok = TRUE;
    TRY
    {
        WriteFile(file);
        file.Close();
        if (int error = replacement.Commit())
            CFileException::ThrowErrno(error, path);
    }
    CATCH_ALL(e)
    {
        file.Abort();
        // The replacement is given up after the file has let go of its descriptor. The modified
        // flag is left alone, so the document still counts as unsaved.
        replacement.Abandon();
        ReportSaveLoadException(path, e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        e->Delete();
        ok = FALSE;
    }
    END_CATCH_ALL
    if (ok)
        SetModifiedFlag(FALSE);
    return ok;
}

void CDocument::ReportSaveLoadException(LPCSTR path, CException* e, BOOL saving, UINT defaultId)
{
    CString text;
    if (e && e->IsKindOf(RUNTIME_CLASS(CFileException))) {
        auto* fe = static_cast<CFileException*>(e);
        text = AfxFormatFrameworkString1(MessageForFileCause(fe->m_cause, saving), path);
    } else if (e && e->IsKindOf(RUNTIME_CLASS(CMemoryException))) {
        text = AfxLoadFrameworkString(AFX_IDP_FAILED_MEMORY_ALLOC);
    }
    // This covers a null exception, an exception of another class, and a specific message that
    // could not be loaded.
    if (text.IsEmpty())
        text = AfxFormatFrameworkString1(defaultId, path);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}

void CDocument::OnCloseDocument()
{
    // Destroying the last frame removes the last view, which leads back to OnChangedViewList. This
    // flag stops that inner call from closing the document, and deleting it, a second time.
    if (m_bClosing)
        return;
    m_bClosing = TRUE;
    // The frames go first; their views leave the list on the way.
    BOOL autoDelete = m_bAutoDelete;
    // The search starts again from the head after each frame, because destroying one frame can
    // take several views out of the list and make a saved position invalid. It ends when no view
    // with a window has a frame left.
    for (;;) {
        POSITION pos = GetFirstViewPosition();
        CFrameWnd* frame = nullptr;
        while (pos && !frame) {
            CView* v = GetNextView(pos);
            if (v && v->m_hWnd)
                frame = v->GetParentFrame();
        }
        if (!frame)
            break;
        PreCloseFrame(frame);
        frame->DestroyWindow();
    }
    // The contents go only after the frames, so their views can still read the document while they
    // are being destroyed.
    DeleteContents();
    if (autoDelete)
        delete this;
    else
        m_bClosing = FALSE;
}

BOOL CDocument::CanCloseFrame(CFrameWnd* frame)
{
    // Closing one of several frames loses nothing, so the user is asked only when the last one
    // goes.
    if (!AfxIsLastFrameOfDocument(this, frame))
        return TRUE;  // another frame still shows it
    return SaveModified();
}

BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    // The prompt names the file without its folder, or the title when the document has never been
    // saved.
    CString name = m_strPathName.IsEmpty() ? m_strTitle : TitleOfPath(m_strPathName);
    if (name.IsEmpty())
        name = AfxLoadFrameworkString(AFX_IDS_UNTITLED);
    CString prompt = AfxFormatFrameworkString1(AFX_IDP_ASK_TO_SAVE, name);
    // The result tells the caller whether it may go on. Cancel stops it, and so does Yes when the
    // save fails or its file dialog is cancelled, so unsaved changes are not dropped by accident.
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONQUESTION, AFX_IDP_ASK_TO_SAVE)) {
    case IDCANCEL: return FALSE;
    case IDYES: return DoSave(m_strPathName);
    default: return TRUE;  // No: the changes are dropped
    }
}

BOOL CDocument::DoSave(LPCSTR path, BOOL bReplace)
{
    CString name = path ? path : "";
    // The user is asked for a name when there is no path yet, or when bReplace is FALSE even
    // though a path was given.
    if (name.IsEmpty() || !bReplace) {
        CString proposed = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
        // The template's extension is added only to the title of a document that was never saved,
        // and only when the title has no dot: "Sheet1" with ".txt" is proposed as "Sheet1.txt". An
        // existing path is proposed unchanged.
        CString ext;
        if (m_pDocTemplate && m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty() &&
            m_strPathName.IsEmpty() && proposed.Find('.') < 0)
            proposed += ext;
        CWinApp* app = AfxGetApp();
        if (!app || !app->DoPromptFileName(proposed, 0, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, FALSE, m_pDocTemplate))
            return FALSE;
        name = proposed;
    }
    // The path and title change only after the file has been written, so a failed save leaves the
    // document under its old name.
    if (!OnSaveDocument(name))
        return FALSE;
    if (bReplace || name != m_strPathName)
        SetPathName(name);
    return TRUE;
}

void CDocument::OnFileClose()
{
    if (!SaveModified())
        return;
    OnCloseDocument();
}

// A document that has never been saved has an empty path here, so Save turns into Save As.
void CDocument::OnFileSave() { DoSave(m_strPathName); }
// The null path makes DoSave ask for a name, with the present path as the proposal.
void CDocument::OnFileSaveAs() { DoSave(nullptr); }

BOOL AfxIsLastFrameOfDocument(CDocument* doc, CFrameWnd* frame)
{
    // Views without a window, or already being destroyed, do not count as keeping the document
    // open. A document with no views at all therefore gives TRUE.
    for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
        CView* v = doc->GetNextView(pos);
        if (v && v->m_hWnd && !v->IsGoingAway() && v->GetParentFrame() != frame)
            return FALSE;
    }
    return TRUE;
}

// ---- CView ----

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_MOUSEACTIVATE()
ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrintDirect)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
END_MESSAGE_MAP()

CView::~CView()
{
    // This serves a view deleted without passing through PostNcDestroy. After PostNcDestroy the
    // pointer is already null and nothing happens here.
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs)
{
    CWnd::PreCreateWindow(cs);
    if (!cs.lpszClass)
        cs.lpszClass = kAfxFrameClass;
    cs.style |= WS_CLIPSIBLINGS;
    return TRUE;
}

int CView::OnCreate(CREATESTRUCT* cs)
{
    // The window's own creation runs first; if it refuses, the view never joins the document.
    if (Default() == -1)
        return -1;
    // The context comes from CDocTemplate::CreateNewFrame by way of the frame's CreateView. A view
    // created without one stays without a document until AddView is called for it.
    auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
    if (context && context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    // From here until the object is deleted, UpdateAllViews and AfxIsLastFrameOfDocument pass over
    // this view, although it is still in the document's list.
    m_bGoingAway = TRUE;
    // The frame must drop its pointer now, because the object is deleted in PostNcDestroy. It does
    // so without notice, so no OnActivateView reaches a view that is half gone.
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() == this)
        frame->SetActiveView(nullptr, FALSE);
    Default();
}

void CView::PostNcDestroy()
{
    // Leaving the document may close it (its last view): after the window is gone.
    if (m_pDocument)
        m_pDocument->RemoveView(this);
    // The view owns itself once it has a window, so it must be made with new and nobody else may
    // delete it after its window is gone.
    delete this;
}

void CView::OnPaint()
{
    // The paint context must live until drawing is done, since its destructor ends the paint.
    // OnPrepareDC comes first so that OnDraw can draw in the view's own mapping and origin.
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

int CView::OnMouseActivate(CWnd* desktop, UINT hit, UINT message)
{
    int r = CWnd::OnMouseActivate(desktop, hit, message);
    (void)desktop;
    // When the activation is refused, the active view and the focus stay where they are.
    if (r == MA_NOACTIVATE || r == MA_NOACTIVATEANDEAT)
        return r;
    if (CFrameWnd* frame = GetParentFrame()) {
        if (frame->GetActiveView() != this)
            frame->SetActiveView(this);
        // SetActiveView may already have moved the focus through OnActivateView. This also covers
        // a view that was active but had lost the focus.
        if (::GetFocus() != m_hWnd)
            ::SetFocus(m_hWnd);
    }
    return r;
}

// CFrameWnd::InitialUpdateFrame sends this message to every descendant window once the document is
// loaded. By default it ends in OnUpdate, which repaints the whole view.
LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM)
{
    OnInitialUpdate();
    return 0;
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, CObject*)
{
    if (m_hWnd)
        Invalidate(TRUE);
}

void CView::OnActivateView(BOOL bActivate, CView* activateView, CView*)
{
    // A hidden view does not take the focus. That is why InitialUpdateFrame shows the frame before
    // it tells the view that it is active.
    if (bActivate && activateView == this && m_hWnd && ::GetFocus() != m_hWnd && ::IsWindowVisible(m_hWnd))
        ::SetFocus(m_hWnd);
}

void CView::OnPrepareDC(CDC*, CPrintInfo* info)
{
    // A document whose length nobody set (the last page still the default 0xFFFF) prints
    // one page; a view that knows better answers for each page itself.
    if (info)
        info->m_bContinuePrinting = info->GetMaxPage() != 0xFFFF || info->m_nCurPage == 1;
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The view has the first chance at a command, then its document. A view without a document
    // ends the walk here.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- CScrollView ----

IMPLEMENT_DYNAMIC(CScrollView, CView)

BEGIN_MESSAGE_MAP(CScrollView, CView)
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CSize CScrollView::LogicalToDevice(SIZE s) const
{
    // The mapping's units to pixels, as a screen context of the mode gives them.
    HDC dc = ::GetDC(HWND());
    ::SetMapMode(dc, m_nMapMode ? m_nMapMode : MM_TEXT);
    // Two points are converted and subtracted, so an origin offset would cancel out. The absolute
    // value is needed for mapping modes with y upwards: a height that maps to -113 comes back as
    // 113 pixels.
    POINT p[2] = {{0, 0}, {s.cx, s.cy}};
    ::LPtoDP(dc, p, 2);
    ::ReleaseDC(HWND(), dc);
    return CSize(std::abs(p[1].x - p[0].x), std::abs(p[1].y - p[0].y));
}

void CScrollView::SetScrollSizes(int mapMode, SIZE sizeTotal, SIZE sizePage, SIZE sizeLine)
{
    m_nMapMode = mapMode;
    m_totalLog = sizeTotal;
    m_totalDev = LogicalToDevice(sizeTotal);
    // A page or line size of 0 by 0 asks for a default. UpdateBars works it out from the client
    // area each time, so it follows the window's size.
    m_bPageDefault = sizePage.cx == 0 && sizePage.cy == 0;
    m_bLineDefault = sizeLine.cx == 0 && sizeLine.cy == 0;
    m_pageDev = m_bPageDefault ? SIZE{0, 0} : LogicalToDevice(sizePage);
    m_lineDev = m_bLineDefault ? SIZE{0, 0} : LogicalToDevice(sizeLine);
    // Before the window exists the sizes are only stored. The first WM_SIZE then brings the bars
    // into line through OnSize.
    if (m_hWnd) {
        UpdateBars();
        Invalidate(TRUE);
    }
}

void CScrollView::GetDeviceScrollSizes(int& mapMode, SIZE& total, SIZE& page, SIZE& line) const
{
    mapMode = m_nMapMode;
    total = m_totalDev;
    page = m_pageDev;
    line = m_lineDev;
}

CPoint CScrollView::GetDeviceScrollPosition() const { return CPoint(m_pos); }

CPoint CScrollView::GetScrollPosition() const
{
    HDC dc = ::GetDC(HWND());
    ::SetMapMode(dc, m_nMapMode ? m_nMapMode : MM_TEXT);
    // The position is kept in pixels and converted on request. In a mode with y upwards the
    // logical y comes back negative; ScrollToPosition takes the absolute value after converting,
    // so such a position can be handed back to it.
    POINT p = m_pos;
    ::DPtoLP(dc, &p, 1);
    ::ReleaseDC(HWND(), dc);
    return CPoint(p);
}

// The target is turned into a distance from the present position and given to OnScrollBy, which
// clamps it to the scrollable range.
void CScrollView::ScrollToPosition(POINT logical)
{
    HDC dc = ::GetDC(HWND());
    ::SetMapMode(dc, m_nMapMode ? m_nMapMode : MM_TEXT);
    ::LPtoDP(dc, &logical, 1);
    ::ReleaseDC(HWND(), dc);
    // Mapping modes with y upwards give negative device positions for positive y.
    OnScrollBy(CSize(std::abs(logical.x) - m_pos.x, std::abs(logical.y) - m_pos.y), TRUE);
}

void CScrollView::OnPrepareDC(CDC* dc, CPrintInfo* info)
{
    dc->SetMapMode(m_nMapMode ? m_nMapMode : MM_TEXT);
    // On the screen the origin moves up and left by the scroll position, so OnDraw can draw as if
    // nothing were scrolled. A printed page must not depend on how far the window happens to be
    // scrolled.
    if (!dc->IsPrinting())
        dc->SetViewportOrg(-m_pos.x, -m_pos.y);
    CView::OnPrepareDC(dc, info);
}

void CScrollView::UpdateBars()
{
    if (!m_hWnd)
        return;
    RECT client;
    GetClientRect(&client);
    int cw = client.right, ch = client.bottom;
    // Bars come and go with the need; showing one narrows the other direction's room.
    for (int pass = 0; pass < 2; ++pass) {
        // For example, with a 200 by 200 client area, a 190 by 400 document and 16-pixel bars, the
        // first pass shows only the vertical bar. That leaves 184 pixels of width, so the second
        // pass finds that the horizontal bar is needed as well.
        BOOL needH = m_totalDev.cx > cw, needV = m_totalDev.cy > ch;
        ::ShowScrollBar(m_hWnd, SB_HORZ, needH);
        ::ShowScrollBar(m_hWnd, SB_VERT, needV);
        GetClientRect(&client);
        cw = client.right;
        ch = client.bottom;
    }
    // The largest position puts the document's end at the client area's edge: 500 pixels in a
    // 200-pixel window gives 300. A document that fits gives 0.
    int maxX = std::max(0, static_cast<int>(m_totalDev.cx) - cw), maxY = std::max(0, static_cast<int>(m_totalDev.cy) - ch);
    POINT old = m_pos;
    // The document may have shrunk or the window grown, so a position beyond the new end is pulled
    // back.
    m_pos.x = std::min(static_cast<int>(m_pos.x), maxX);
    m_pos.y = std::min(static_cast<int>(m_pos.y), maxY);
    if (m_bPageDefault)
        m_pageDev = SIZE{cw, ch};
    // A default line is a tenth of a page, but at least one pixel. In a window 5 pixels high, 5 /
    // 10 would be 0 and the line keys would not move at all.
    if (m_bLineDefault)
        m_lineDev = SIZE{std::max(1, static_cast<int>(m_pageDev.cx) / 10), std::max(1, static_cast<int>(m_pageDev.cy) / 10)};
    ::SetScrollRange(m_hWnd, SB_HORZ, 0, maxX, FALSE);
    ::SetScrollRange(m_hWnd, SB_VERT, 0, maxY, FALSE);
    ::SetScrollPos(m_hWnd, SB_HORZ, m_pos.x, TRUE);
    ::SetScrollPos(m_hWnd, SB_VERT, m_pos.y, TRUE);
    // The pixels on the screen belong to the old position and were not shifted by ScrollWindow, so
    // the whole view is repainted.
    if (old.x != m_pos.x || old.y != m_pos.y)
        Invalidate(TRUE);
}

void CScrollView::OnSize(UINT type, int cx, int cy)
{
    // The base class handles the size first, so UpdateBars measures the client area as it then is.
    CView::OnSize(type, cx, cy);
    UpdateBars();
}

// All scrolling by bar, key or ScrollToPosition ends here. The result says whether the position
// would change; with bDoScroll FALSE the call only asks and moves nothing.
BOOL CScrollView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll)
{
    RECT client;
    GetClientRect(&client);
    int maxX = std::max(0, static_cast<int>(m_totalDev.cx) - static_cast<int>(client.right));
    int maxY = std::max(0, static_cast<int>(m_totalDev.cy) - static_cast<int>(client.bottom));
    int x = std::clamp(static_cast<int>(m_pos.x + sizeScroll.cx), 0, maxX);
    int y = std::clamp(static_cast<int>(m_pos.y + sizeScroll.cy), 0, maxY);
    if (x == m_pos.x && y == m_pos.y)
        return FALSE;
    if (bDoScroll) {
        // The picture moves against the scroll position: going from y 0 to y 20 shifts the pixels
        // by -20. ScrollWindow marks the uncovered strip for painting, so m_pos must already be
        // new when that paint comes.
        int dx = m_pos.x - x, dy = m_pos.y - y;
        m_pos = POINT{x, y};
        ::ScrollWindow(m_hWnd, dx, dy, nullptr, nullptr);
        ::SetScrollPos(m_hWnd, SB_HORZ, x, TRUE);
        ::SetScrollPos(m_hWnd, SB_VERT, y, TRUE);
    }
    return TRUE;
}

BOOL CScrollView::OnScroll(UINT code, UINT pos, BOOL bDoScroll)
{
    int bar = HIBYTE(code) == 0xFF ? -1 : HIBYTE(code);  // the horizontal code in the low byte
    // Both directions travel in one word, and a byte of 0xFF means that direction does not move.
    // OnHScroll, OnVScroll and OnKeyDown pack it that way.
    UINT hCode = LOBYTE(code), vCode = HIBYTE(code);
    (void)bar;
    // A scroll code becomes a distance from the present position. The left and right codes have
    // the same values as the up and down ones, so one switch serves both bars.
    auto amount = [&](UINT c, int cur, int line, int page, int total) -> int {
        switch (c) {
        case SB_TOP: return -cur;
        // This goes past the last valid position, and OnScrollBy cuts it back. With a total of
        // 500, a client size of 200 and a position of 100, the distance 400 aims at 500 and ends
        // at 300.
        case SB_BOTTOM: return total - cur;
        case SB_LINEUP: return -line;
        case SB_LINEDOWN: return line;
        case SB_PAGEUP: return -page;
        case SB_PAGEDOWN: return page;
        case SB_THUMBTRACK:
        // A thumb code carries an absolute position, unlike the line and page codes, so the
        // present position is taken off.
        case SB_THUMBPOSITION: return static_cast<int>(pos) - cur;
        default: return 0;
        }
    };
    int dx = hCode == 0xFF ? 0 : amount(hCode, m_pos.x, m_lineDev.cx, m_pageDev.cx, m_totalDev.cx);
    int dy = vCode == 0xFF ? 0 : amount(vCode, m_pos.y, m_lineDev.cy, m_pageDev.cy, m_totalDev.cy);
    return OnScrollBy(CSize(dx, dy), bDoScroll);
}

void CScrollView::OnHScroll(UINT code, UINT pos, CWnd*) { OnScroll(MAKEWORD(code, 0xFF), pos); }
void CScrollView::OnVScroll(UINT code, UINT pos, CWnd*) { OnScroll(MAKEWORD(0xFF, code), pos); }

void CScrollView::OnKeyDown(UINT key, UINT, UINT)
{
    // The high bit of the key state says that the key is down.
    bool ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    switch (key) {
    case VK_UP: OnScroll(MAKEWORD(0xFF, SB_LINEUP), 0); break;
    case VK_DOWN: OnScroll(MAKEWORD(0xFF, SB_LINEDOWN), 0); break;
    case VK_LEFT: OnScroll(MAKEWORD(SB_LINELEFT, 0xFF), 0); break;
    case VK_RIGHT: OnScroll(MAKEWORD(SB_LINERIGHT, 0xFF), 0); break;
    // With Ctrl held, the page keys move sideways instead of up and down.
    case VK_PRIOR: OnScroll(ctrl ? MAKEWORD(SB_PAGELEFT, 0xFF) : MAKEWORD(0xFF, SB_PAGEUP), 0); break;
    case VK_NEXT: OnScroll(ctrl ? MAKEWORD(SB_PAGERIGHT, 0xFF) : MAKEWORD(0xFF, SB_PAGEDOWN), 0); break;
    // Home and End alone move only horizontally; with Ctrl they go to the document's first or last
    // corner.
    case VK_HOME: OnScroll(ctrl ? MAKEWORD(SB_TOP, SB_TOP) : MAKEWORD(SB_TOP, 0xFF), 0); break;
    case VK_END: OnScroll(ctrl ? MAKEWORD(SB_BOTTOM, SB_BOTTOM) : MAKEWORD(SB_BOTTOM, 0xFF), 0); break;
    default: Default(); break;
    }
}

// ---- CDocTemplate ----

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                           CRuntimeClass* viewClass)
    : m_nIDResource(nIDResource), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass)
{
}

CDocTemplate::~CDocTemplate() = default;

void CDocTemplate::LoadTemplate()
{
    char text[512] = "";
    // A missing string is no error: the document strings stay empty, and GetDocString then answers
    // FALSE for every index above 0.
    if (::LoadString(AfxGetResourceHandle(), m_nIDResource, text, sizeof text) > 0)
        m_strDocStrings = text;
}

BOOL CDocTemplate::GetDocString(CString& text, DocStringIndex index) const
{
    text.Empty();
    std::string all = static_cast<LPCSTR>(m_strDocStrings);
    size_t start = 0;
    // Each step skips one newline-ended part. In "a\nb\nc", index 2 moves start to 2 and then to 4
    // and gives "c", while index 3 finds no further newline and answers FALSE with the text left
    // empty.
    for (int i = 0; i < index; ++i) {
        size_t nl = all.find('\n', start);
        if (nl == std::string::npos)
            return FALSE;
        start = nl + 1;
    }
    size_t end = all.find('\n', start);
    text = all.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str();
    return TRUE;
}

// The base class keeps only the document's pointer to its template. The derived templates also
// record the document, and that record is what the document walks go through.
void CDocTemplate::AddDocument(CDocument* doc) { doc->m_pDocTemplate = this; }

void CDocTemplate::RemoveDocument(CDocument* doc) { doc->m_pDocTemplate = nullptr; }

CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCSTR path, CDocument*& match)
{
    match = nullptr;
    for (POSITION pos = GetFirstDocPosition(); pos;) {
        CDocument* doc = GetNextDoc(pos);
        if (doc && lstrcmpi(doc->GetPathName(), path) == 0) {
            match = doc;
            return yesAlreadyOpen;
        }
    }
    CString ext;
    if (GetDocString(ext, filterExt) && !ext.IsEmpty()) {
        // The extension, dot included, is compared with the end of the path, ignoring case:
        // "C:\a.TXT" has 8 characters and ".txt" has 4, so the comparison starts at ".TXT". The
        // length test keeps the pointer from landing before the path's start.
        size_t n = std::strlen(path), e = static_cast<size_t>(ext.GetLength());
        if (n >= e && lstrcmpi(path + n - e, ext) == 0)
            return yesAttemptNative;
    }
    // Any other path still gets a weak yes, so a file with an unknown extension can be opened as
    // long as a template is registered.
    return yesAttemptForeign;
}

CDocument* CDocTemplate::CreateNewDocument()
{
    if (!m_pDocClass)
        return nullptr;
    CObject* obj = m_pDocClass->CreateObject();
    if (!obj)
        return nullptr;
    // The runtime class may name something that is not a document. That object is deleted before
    // the cast could misuse it.
    if (!obj->IsKindOf(RUNTIME_CLASS(CDocument))) {
        delete obj;
        return nullptr;
    }
    auto* doc = static_cast<CDocument*>(obj);
    AddDocument(doc);
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other)
{
    // The context lives only for the length of this call. It reaches CFrameWnd::OnCreate through
    // LoadFrame, then CreateView and CView::OnCreate, which joins the view to the document.
    CCreateContext context;
    context.m_pCurrentFrame = other;
    context.m_pCurrentDoc = doc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    CObject* obj = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
    // obj may be null here, and deleting null does nothing.
    if (!obj || !obj->IsKindOf(RUNTIME_CLASS(CFrameWnd))) {
        delete obj;
        return nullptr;
    }
    auto* frame = static_cast<CFrameWnd*>(obj);
    // A frame that fails to load deletes itself if its window came to be.
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
        if (!frame->m_hWnd)
            delete frame;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL bMakeVisible)
{
    frame->InitialUpdateFrame(doc, bMakeVisible);
}

BOOL CDocTemplate::SaveAllModified()
{
    // The first refusal ends the walk, so documents after it are not asked about. Those already
    // saved stay saved.
    for (POSITION pos = GetFirstDocPosition(); pos;)
        if (CDocument* doc = GetNextDoc(pos); doc && !doc->SaveModified())
            return FALSE;
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    // The head is fetched afresh on each round because closing takes the document out of the list.
    // The loop depends on that to end.
    while (POSITION pos = GetFirstDocPosition()) {
        CDocument* doc = GetNextDoc(pos);
        // The flag is read before the close, since a self-deleting document no longer exists
        // afterwards. Its destructor removes it from the list.
        BOOL autoDelete = doc->m_bAutoDelete;
        doc->OnCloseDocument();
        if (!autoDelete) {
            // It stays alive, so it leaves the list itself.
            RemoveDocument(doc);
        }
    }
}

BOOL CDocTemplate::NewOrOpen(CDocument* doc, LPCSTR path, BOOL bMakeVisible)
{
    // A null path means a new document. The default title is set before OnNewDocument so that an
    // override already sees it and may change it.
    if (!path) {
        SetDefaultTitle(doc);
        // A document made without being shown is marked as embedded.
        if (!bMakeVisible)
            doc->m_bEmbedded = TRUE;
        BOOL ok = doc->OnNewDocument();
        if (!ok)
            AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return ok;
    }
    BeginWaitCursor();
    BOOL ok = doc->OnOpenDocument(path);  // reports its own failure
    EndWaitCursor();
    // SetPathName also sets the title and by default may add the file to the recent list, so it
    // waits until the file has loaded.
    if (ok)
        doc->SetPathName(path);
    return ok;
}

// ---- CMultiDocTemplate ----

IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                                     CRuntimeClass* viewClass)
    : CDocTemplate(nIDResource, docClass, frameClass, viewClass)
{
    LoadTemplate();
}

CMultiDocTemplate::~CMultiDocTemplate()
{
    // Documents still open are not ours to delete; they only forget us.
    while (!m_docList.IsEmpty()) {
        auto* doc = static_cast<CDocument*>(m_docList.RemoveHead());
        // With the pointer cleared, the document's destructor does not call back into a template
        // that is gone.
        doc->m_pDocTemplate = nullptr;
    }
    if (m_hMenuShared)
        ::DestroyMenu(m_hMenuShared);
    if (m_hAccelTable)
        ::DestroyAcceleratorTable(m_hAccelTable);
}

void CMultiDocTemplate::LoadTemplate()
{
    CDocTemplate::LoadTemplate();
    HINSTANCE res = AfxGetResourceHandle();
    // A template may do without a menu, so the resource is looked for before it is loaded. The
    // null tests keep a second call from loading over handles this object has to destroy.
    if (!m_hMenuShared && ::FindResource(res, MAKEINTRESOURCE(m_nIDResource), RT_MENU))
        m_hMenuShared = ::LoadMenu(res, MAKEINTRESOURCE(m_nIDResource));
    if (!m_hAccelTable)
        m_hAccelTable = ::LoadAccelerators(res, MAKEINTRESOURCE(m_nIDResource));
}

void CMultiDocTemplate::AddDocument(CDocument* doc)
{
    CDocTemplate::AddDocument(doc);
    m_docList.AddTail(doc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* doc)
{
    CDocTemplate::RemoveDocument(doc);
    // A document that has already left the list is accepted, so removing it again does no harm.
    if (POSITION at = m_docList.Find(doc))
        m_docList.RemoveAt(at);
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* doc)
{
    CString name;
    if (!GetDocString(name, docName) || name.IsEmpty())
        name = AfxLoadFrameworkString(AFX_IDS_UNTITLED);
    char number[16];
    // The counter rises before use and is not given back: the first title is "Sheet1" for a
    // document name of "Sheet", and a creation that fails later still uses up its number.
    wsprintf(number, "%u", ++m_nUntitledCount);
    doc->SetTitle(name + number);
}

// The steps are document, frame with its view, contents, then the first update and showing. The
// frame stays unseen by the user until the document has loaded, and each failure undoes the
// earlier steps and returns null.
CDocument* CMultiDocTemplate::OpenDocumentFile(LPCSTR path, BOOL bMakeVisible)
{
    CDocument* doc = CreateNewDocument();
    if (!doc) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return nullptr;
    }
    BOOL autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = FALSE;  // a frame that fails must not take the document along
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        delete doc;
        return nullptr;
    }
    BOOL ok = NewOrOpen(doc, path, bMakeVisible);
    if (!ok) {
        // Nothing stays half open: the frame goes, and the document with it.
        doc->m_bAutoDelete = FALSE;
        // Destroying the frame removes the last view. With m_bAutoDelete off, the document
        // outlives that and is deleted once, by the next line.
        frame->DestroyWindow();
        delete doc;
        return nullptr;
    }
    InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}

// ---- CSingleDocTemplate ----

IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                                       CRuntimeClass* viewClass)
    : CDocTemplate(nIDResource, docClass, frameClass, viewClass)
{
    LoadTemplate();
}

CSingleDocTemplate::~CSingleDocTemplate()
{
    if (m_pOnlyDoc)
        m_pOnlyDoc->m_pDocTemplate = nullptr;
}

void CSingleDocTemplate::AddDocument(CDocument* doc)
{
    // The single slot is not overwritten. A refused document keeps a null template pointer, and
    // CreateDocumentAndFrame recognises the refusal by comparing with m_pOnlyDoc.
    if (m_pOnlyDoc && m_pOnlyDoc != doc)
        return;
    CDocTemplate::AddDocument(doc);
    m_pOnlyDoc = doc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* doc)
{
    // A document that was refused, or has already left, must not empty the slot held by another.
    if (doc != m_pOnlyDoc)
        return;
    CDocTemplate::RemoveDocument(doc);
    m_pOnlyDoc = nullptr;
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* doc)
{
    CString name;
    if (!GetDocString(name, docName) || name.IsEmpty())
        name = AfxLoadFrameworkString(AFX_IDS_UNTITLED);
    doc->SetTitle(name);
}

CDocument* CSingleDocTemplate::CreateDocumentAndFrame(CFrameWnd*& frame)
{
    CDocument* doc = CreateNewDocument();
    if (!doc) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return nullptr;
    }
    if (doc != m_pOnlyDoc) {
        // Another one slipped in meanwhile: this one was never added.
        doc->m_pDocTemplate = nullptr;
        delete doc;
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return nullptr;
    }
    BOOL autoDelete = doc->m_bAutoDelete;
    // As long as this is off, a view that comes and goes during a failed frame creation cannot
    // delete the document, which is still used below.
    doc->m_bAutoDelete = FALSE;
    frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        // The document's destructor calls RemoveDocument, which empties the slot for the next
        // attempt.
        delete doc;
        return nullptr;
    }
    return doc;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCSTR path, BOOL bMakeVisible)
{
    // The existing document object and its frame are used again for each New or Open. Only when
    // there is none, or it has lost its frame, is a new pair made.
    CDocument* doc = m_pOnlyDoc;
    CFrameWnd* frame = nullptr;
    bool created = false;
    if (doc) {
        // The present contents are about to be replaced, so the user is asked first. Cancel, or a
        // save that fails, leaves everything as it is.
        if (!doc->SaveModified())
            return nullptr;  // the user kept the open one
        POSITION pos = doc->GetFirstViewPosition();
        if (CView* view = pos ? doc->GetNextView(pos) : nullptr)
            frame = view->GetParentFrame();
    }
    if (!doc || !frame) {
        if (doc) {
            // A document without a frame is of no use to anyone: it makes way.
            doc->OnCloseDocument();
            // A document that does not delete itself still holds the slot after closing, and
            // CreateDocumentAndFrame would be refused. One that did delete itself has emptied the
            // slot, so the pointer is only compared and not followed.
            if (m_pOnlyDoc == doc)
                RemoveDocument(doc);
        }
        doc = CreateDocumentAndFrame(frame);
        if (!doc)
            return nullptr;
        created = true;
    }
    BOOL ok = NewOrOpen(doc, path, bMakeVisible);
    if (!ok) {
        // A pair made just for this call is taken down again, with m_bAutoDelete off so that the
        // document is deleted only once.
        if (created) {
            doc->m_bAutoDelete = FALSE;
            frame->DestroyWindow();
            delete doc;
            return nullptr;
        }
        // The user let the old document go already: what stays is an empty new one.
        doc->m_strPathName.Empty();
        SetDefaultTitle(doc);
        // The frame that was already there stays open with an empty document. The caller still
        // gets null, because the requested file was not opened.
        doc->OnNewDocument();
        InitialUpdateFrame(frame, doc, bMakeVisible);
        return nullptr;
    }
    // The frame becomes the main window only once it holds a document: a frame that
    // failed never was, and its end does not end the program.
    if (CWinApp* app = AfxGetApp(); created && app && !app->m_pMainWnd)
        app->m_pMainWnd = frame;
    InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}

// ---- the File New chooser ----

namespace {

// The dialog that lists the kinds of document for File New. It builds its template in memory, so
// it needs no dialog resource, and leaves the chosen template in m_pSelected, which stays null
// when the user cancels. The templates are only borrowed from the application.
class CNewTypeDlg : public CDialog {
public:
    explicit CNewTypeDlg(CWnd* parent, std::vector<std::pair<CString, CDocTemplate*>> choices)
        : m_choices(std::move(choices))
    {
        m_pParentWnd = parent;
    }
    CDocTemplate* m_pSelected = nullptr;

protected:
    bool LoadTemplate(orv::res::DialogTemplate& t) const override
    {
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
        t.caption = "New";
        t.pointSize = 8;
        t.faceName = "MS Sans Serif";
        t.cx = 160;
        t.cy = 72;
        auto item = [&](WORD id, const char* cls, const char* text, int x, int y, int cx, int cy, DWORD style) {
            orv::res::DialogItem i;
            i.x = static_cast<int16_t>(x);
            i.y = static_cast<int16_t>(y);
            i.cx = static_cast<int16_t>(cx);
            i.cy = static_cast<int16_t>(cy);
            i.id = id;
            i.style = WS_CHILD | WS_VISIBLE | style;
            i.className = cls;
            i.text.present = true;
            i.text.name = text;
            t.items.push_back(std::move(i));
        };
        // The style has no LBS_SORT: OnOK uses the row number as an index into m_choices, so the
        // list must keep the order in which the names were added.
        item(static_cast<WORD>(AFX_IDC_LISTBOX), "ListBox", "", 6, 6, 94, 60,
             WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY);
        item(IDOK, "Button", "OK", 106, 6, 48, 14, WS_TABSTOP | BS_DEFPUSHBUTTON);
        item(IDCANCEL, "Button", "Cancel", 106, 24, 48, 14, WS_TABSTOP | BS_PUSHBUTTON);
        return true;
    }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        HWND list = ::GetDlgItem(m_hWnd, static_cast<int>(AFX_IDC_LISTBOX));
        for (const auto& [name, tpl] : m_choices)
            ::SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(name)));
        ::SendMessage(list, LB_SETCURSEL, 0, 0);
        ::SetFocus(list);
        // FALSE says that the focus has been set here, so the dialog does not move it to its first
        // control.
        return FALSE;
    }
    void OnOK() override
    {
        LRESULT at = SendDlgItemMessage(static_cast<int>(AFX_IDC_LISTBOX), LB_GETCURSEL);
        // With no row selected the list answers a negative number.
        if (at < 0 || static_cast<size_t>(at) >= m_choices.size()) {
            ::MessageBeep(0);  // nothing chosen: the dialog stays
            return;
        }
        m_pSelected = m_choices[static_cast<size_t>(at)].second;
        CDialog::OnOK();
    }
    // The control's id is the whole of wParam and the notice is in the high word of lParam, so the
    // test relies on that packing of WM_COMMAND.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // A double click on a name chooses it.
        if (wParam == AFX_IDC_LISTBOX && HIWORD(static_cast<DWORD>(lParam)) == LBN_DBLCLK) {
            OnOK();
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }

    std::vector<std::pair<CString, CDocTemplate*>> m_choices;
};

}  // namespace

// Null means either that the user cancelled or that no template offers a name for File New. The
// returned template still belongs to the application.
CDocTemplate* AfxChooseNewTemplate(CWinApp* app, CWnd* parent)
{
    std::vector<std::pair<CString, CDocTemplate*>> choices;
    for (POSITION pos = app->GetFirstDocTemplatePosition(); pos;) {
        CDocTemplate* tpl = app->GetNextDocTemplate(pos);
        CString name;
        // A template without this string is left out, which keeps a kind of document out of the
        // chooser while its files can still be opened.
        if (tpl->GetDocString(name, CDocTemplate::fileNewName) && !name.IsEmpty())
            choices.emplace_back(name, tpl);
    }
    if (choices.empty())
        return nullptr;
    // With one candidate there is nothing to choose, so no dialog appears.
    if (choices.size() == 1)
        return choices.front().second;
    CNewTypeDlg dlg(parent ? parent : app->m_pMainWnd, std::move(choices));
    if (dlg.DoModal() != IDOK)
        return nullptr;
    return dlg.m_pSelected;
}

// ---- CFrameWnd: documents and views ----

void CFrameWnd::SetActiveView(CWnd* view, BOOL notify)
{
    CWnd* old = m_pViewActive;
    if (old == view)
        return;
    // The new view is recorded before the notices go out, so a handler that asks the frame for its
    // active view gets the new one. The old view is told first, then the new one.
    m_pViewActive = view;
    if (!notify)
        return;
    // The active window may be a plain CWnd; such a window is treated as no view and gets no
    // notice.
    CView* oldView = old && old->IsKindOf(RUNTIME_CLASS(CView)) ? static_cast<CView*>(old) : nullptr;
    CView* newView = view && view->IsKindOf(RUNTIME_CLASS(CView)) ? static_cast<CView*>(view) : nullptr;
    if (oldView && oldView->m_hWnd)
        oldView->OnActivateView(FALSE, newView, oldView);
    if (newView && newView->m_hWnd)
        newView->OnActivateView(TRUE, newView, oldView);
}

CDocument* CFrameWnd::GetActiveDocument()
{
    // A view without a document (the preview) leaves the question to the pane.
    if (CWnd* v = GetActiveView(); v && v->IsKindOf(RUNTIME_CLASS(CView)))
        if (CDocument* doc = static_cast<CView*>(v)->GetDocument())
            return doc;
    if (HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST))
        if (CWnd* v = FromHandlePermanent(pane); v && v->IsKindOf(RUNTIME_CLASS(CView)))
            return static_cast<CView*>(v)->GetDocument();
    // While the frame is being created no view may be attached yet. OnCreate stores the context's
    // document for that time, and InitialUpdateFrame clears it.
    return m_pDocumentCreating;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT nID)
{
    if (!context || !context->m_pNewViewClass)
        return nullptr;
    CObject* obj = context->m_pNewViewClass->CreateObject();
    // Any window class is accepted here, not only a CView, so a splitter or a control can fill the
    // frame's pane.
    if (!obj || !obj->IsKindOf(RUNTIME_CLASS(CWnd))) {
        delete obj;
        return nullptr;
    }
    auto* view = static_cast<CWnd*>(obj);
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{0, 0, 0, 0}, this, nID, context)) {
        // A window that came and went deleted its object; one that never came did not.
        if (!view->m_hWnd && !(view->IsKindOf(RUNTIME_CLASS(CView))))
            delete view;
        return nullptr;
    }
    return view;
}

BOOL CFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext* context)
{
    // A frame without a view class is allowed and is simply created empty.
    if (context && context->m_pNewViewClass)
        return CreateView(context, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

int CFrameWnd::OnCreate(CREATESTRUCT* cs)
{
    if (Default() == -1)
        return -1;
    auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
    // The document is noted before OnCreateClient, so that code running while the view is made can
    // already ask the frame for it.
    if (context)
        m_pDocumentCreating = context->m_pCurrentDoc;
    // Answering -1 makes the creation of the window fail, which CreateNewFrame then sees as a
    // failed LoadFrame.
    if (!OnCreateClient(cs, context))
        return -1;
    return 0;
}

void CFrameWnd::OnSetFocus(CWnd*)
{
    // The frame passes the focus on to its active view, so keys reach the view when the frame is
    // activated.
    if (m_pViewActive && m_pViewActive->m_hWnd)
        ::SetFocus(m_pViewActive->m_hWnd);
    else
        Default();
}

void CFrameWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }

void CFrameWnd::ActivateFrame(int nCmdShow)
{
    // With -1 the present state decides: a hidden frame is shown at normal size, a minimised one
    // is restored, and any other keeps its size.
    if (nCmdShow == -1)
        nCmdShow = IsWindowVisible() ? (IsIconic() ? SW_RESTORE : SW_SHOW) : SW_SHOWNORMAL;
    ShowWindow(nCmdShow);
    BringWindowToTop();
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL bMakeVisible)
{
    // The first pane becomes the active view unless one was already chosen while the frame was
    // being created. No notice is sent yet, because the view has not had its initial update.
    CWnd* first = FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST));
    if (first && !GetActiveView())
        SetActiveView(first, FALSE);
    // Every view of the frame (the pane first) hears its initial update.
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
    m_pDocumentCreating = nullptr;
    (void)doc;
    // The view is told directly, since SetActiveView would return at once for a view that is
    // already active. The frame is shown first because CView::OnActivateView gives the focus only
    // to a visible window.
    if (bMakeVisible) {
        ActivateFrame(-1);
        if (CWnd* v = GetActiveView())
            if (v->IsKindOf(RUNTIME_CLASS(CView)))
                static_cast<CView*>(v)->OnActivateView(TRUE, static_cast<CView*>(v), static_cast<CView*>(v));
    }
    OnUpdateFrameTitle(TRUE);
}

// ---- CWinApp: templates, New, Open and the recent files ----

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    if (!m_pTemplates)
        m_pTemplates = new CPtrList;
    // The list takes ownership: DeleteDocumentState deletes each template, so it must be made with
    // new and not be added twice.
    m_pTemplates->AddTail(pTemplate);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const
{
    return m_pTemplates ? m_pTemplates->GetHeadPosition() : nullptr;
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const
{
    // The caller must hold a position that is not null, which also means that the list exists. The
    // call moves the position on to the next template.
    return static_cast<CDocTemplate*>(m_pTemplates->GetNext(pos));
}

void CWinApp::DeleteDocumentState()
{
    // Each template leaves the list before it is deleted. The recent files are dropped here
    // without being written, so ExitInstance has to save them earlier.
    if (m_pTemplates) {
        while (!m_pTemplates->IsEmpty())
            delete static_cast<CDocTemplate*>(m_pTemplates->RemoveHead());
        delete m_pTemplates;
        m_pTemplates = nullptr;
    }
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
}

int CWinApp::ExitInstance()
{
    SaveStdProfileSettings();
    return 0;
}

int CWinApp::GetOpenDocumentCount()
{
    int n = 0;
    for (POSITION t = GetFirstDocTemplatePosition(); t;) {
        CDocTemplate* tpl = GetNextDocTemplate(t);
        for (POSITION d = tpl->GetFirstDocPosition(); d; tpl->GetNextDoc(d))
            ++n;
    }
    return n;
}

CDocTemplate* CWinApp::MatchDocTemplate(LPCSTR path, CDocument*& open)
{
    CDocTemplate* best = nullptr;
    open = nullptr;
    CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
        CDocTemplate* tpl = GetNextDocTemplate(pos);
        CDocument* match = nullptr;
        CDocTemplate::Confidence c = tpl->MatchDocType(path, match);
        // Only a strictly better match replaces the present one, so among equal matches the
        // template registered first wins.
        if (c > bestMatch) {
            bestMatch = c;
            best = tpl;
            open = match;
        }
        // No other template can do better than a file that is already open.
        if (c == CDocTemplate::yesAlreadyOpen)
            break;
    }
    return best;
}

CDocument* CWinApp::OpenDocumentFile(LPCSTR lpszFileName)
{
    if (!lpszFileName || !*lpszFileName) {
        AfxMessageBox(AFX_IDP_INVALID_FILENAME);
        return nullptr;
    }
    CDocument* open = nullptr;
    CDocTemplate* best = MatchDocTemplate(lpszFileName, open);
    if (open) {
        // Already open: its first frame comes to the front.
        POSITION v = open->GetFirstViewPosition();
        if (CView* view = v ? open->GetNextView(v) : nullptr)
            if (CFrameWnd* frame = view->GetParentFrame())
                frame->ActivateFrame(-1);
        // The file is not read again, so changes the user has made in the open document are kept.
        return open;
    }
    if (!best) {
        AfxMessageBox(AFX_IDP_FAILED_TO_OPEN_DOC);
        return nullptr;
    }
    return best->OpenDocumentFile(lpszFileName);
}

void CWinApp::AddToRecentFileList(LPCSTR lpszPathName)
{
    if (m_pRecentFileList)
        m_pRecentFileList->Add(lpszPathName);
}

BOOL CWinApp::SaveAllModified()
{
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;)
        if (!GetNextDocTemplate(pos)->SaveAllModified())
            return FALSE;
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession)
{
    // The position moves on before the template closes its documents.
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;)
        GetNextDocTemplate(pos)->CloseAllDocuments(bEndSession);
}

BOOL CWinApp::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                               CDocTemplate* pTemplate)
{
    // The filter: the given template's type (or every template's), then all files.
    std::string filter;
    CString defExt;
    auto addTemplate = [&](CDocTemplate* t) {
        CString name, ext;
        if (t->GetDocString(name, CDocTemplate::filterName) && !name.IsEmpty() &&
            t->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty()) {
            // With the name "Text" and the extension ".txt" this adds "Text|*.txt|". The all-files
            // entry and the closing double bar follow after the loop.
            filter += std::string(name) + "|*" + std::string(ext) + "|";
            // The first template with an extension supplies the default one, without its dot:
            // ".txt" becomes "txt".
            if (defExt.IsEmpty())
                defExt = static_cast<LPCSTR>(ext) + 1;
        }
    };
    if (pTemplate)
        addTemplate(pTemplate);
    else
        for (POSITION pos = GetFirstDocTemplatePosition(); pos;)
            addTemplate(GetNextDocTemplate(pos));
    filter += std::string(AfxLoadFrameworkString(AFX_IDS_ALLFILTER)) + "|*.*||";
    CFileDialog dlg(bOpenFileDialog, defExt.IsEmpty() ? nullptr : static_cast<LPCSTR>(defExt), fileName,
                    lFlags | OFN_HIDEREADONLY, filter.c_str());
    // The dialog's record keeps only a pointer to this text, so title must live until DoModal has
    // returned.
    CString title = nIDSTitle ? AfxLoadFrameworkString(nIDSTitle) : CString();
    if (!title.IsEmpty())
        dlg.m_ofn.lpstrTitle = title;
    // After a cancel, fileName still holds what the caller passed in.
    if (dlg.DoModal() != IDOK)
        return FALSE;
    fileName = dlg.GetPathName();
    return TRUE;
}

void CWinApp::OnFileNew()
{
    CDocTemplate* tpl = m_pNewTemplate;
    if (!tpl) {
        POSITION pos = GetFirstDocTemplatePosition();
        if (!pos) {
            AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
            return;
        }
        // Fetching the first template moves pos on, so a pos that is still set means there is a
        // second one and a choice may be needed.
        tpl = GetNextDocTemplate(pos);
        // Several kinds of document: the user chooses (Cancel makes none).
        if (pos && !(tpl = AfxChooseNewTemplate(this)))
            return;
    }
    // The null path asks for a new, untitled document.
    tpl->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen()
{
    CString name;
    if (!DoPromptFileName(name, 0, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, nullptr))
        return;
    OpenDocumentFile(name);
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    // A count of 0 means the program keeps no recent list, and a second call does not replace a
    // list already loaded.
    if (nMaxMRU == 0 || m_pRecentFileList)
        return;
    m_pRecentFileList = new CRecentFileList(0, "Recent File List", "File%d", static_cast<int>(nMaxMRU));
    m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings()
{
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
}

BOOL CWinApp::OnOpenRecentFile(UINT nID)
{
    if (!m_pRecentFileList)
        return FALSE;
    // The menu ids run on from ID_FILE_MRU_FILE1, so that id plus 2 is index 2, the third file.
    // Ids outside the list and empty entries answer FALSE, which tells the caller that the command
    // was not handled here.
    int index = static_cast<int>(nID) - static_cast<int>(ID_FILE_MRU_FILE1);
    if (index < 0 || index >= m_pRecentFileList->GetSize() || (*m_pRecentFileList)[index].IsEmpty())
        return FALSE;
    // A copy is taken because a successful open may add the path to the recent list and so change
    // the entries.
    CString path = (*m_pRecentFileList)[index];
    if (!OpenDocumentFile(path))
        m_pRecentFileList->Remove(index);  // it could not be opened: it leaves the list
    return TRUE;
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    // Without a list the menu entry is greyed.
    if (m_pRecentFileList)
        m_pRecentFileList->UpdateMenu(pCmdUI);
    else
        pCmdUI->Enable(FALSE);
}
