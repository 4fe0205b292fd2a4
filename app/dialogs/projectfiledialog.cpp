/*
 * Runs the common Open dialog for projects, adds virtual files to its list and paints a small page
 * of the selected project. A refill of the list leads to RefreshVirtualFiles, which rebuilds
 * m_folders and stores in each item it adds the number of its base folder. ItemPath turns that
 * number back into a path, both for a changed selection and for OK. A new selection closes the old
 * preview, opens the next and sizes the control; OnDrawItem then paints from m_preview and m_page.
 */
#include "app/dialogs/projectfiledialog.h"

#include "app/document/orvdoc.h"
#include "app/dialogs/picturepreviewbox.h"
#include "app/orvapp.h"
#include "app/core/pathmanager.h"
#include "app/core/virtualfilelist.h"
#include "app/dialogs/messages.h"
#include "pageobjects/rendercontext.h"
#include "platform/commdlg/dlgs.h"
#include "platform/kernel/dosfs.h"
#include "platform/resources/resource.h"
#include "storage/bitmapdatarecord.h"
#include "storage/databaserecord.h"
#include "storage/documentdatabase.h"
#include "storage/fileutil.h"
#include "view/palette/apppalette.h"
#include "winkit/basedialog.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Document units to the inch: a length of 2700 units is 2700 * 96 / 1800 = 144 pixels on a 96 dpi
// screen.
constexpr LONG kUnitsPerInch = 1800;

// An open project of that file, or none.
COrvDoc* FindOpenProject(LPCSTR path)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return nullptr;
    for (POSITION tp = app->GetFirstDocTemplatePosition(); tp;) {
        CDocTemplate* tpl = app->GetNextDocTemplate(tp);
        for (POSITION dp = tpl->GetFirstDocPosition(); dp;) {
            auto* doc = dynamic_cast<COrvDoc*>(tpl->GetNextDoc(dp));
            if (doc && !doc->GetPathName().IsEmpty() && doc->GetPathName().CompareNoCase(path) == 0)
                return doc;
        }
    }
    return nullptr;
}

std::string Upper(LPCSTR text)
{
    std::string s = text ? text : "";
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Walks name and pattern together, both already in upper case. "REPORT.TXT" against "R*.T?T": R
// matches, the star moves both to their dots (6 and 2), then ".", "T", "?" and "T" take one
// character each, and both end together, so the name matches.
bool MatchOne(const std::string& name, const std::string& pattern)
{
    size_t n = 0, p = 0;
    while (p < pattern.size()) {
        const char c = pattern[p];
        if (c == '*') {
            // To the next dot in both, or the rest when neither has one.
            const size_t pd = pattern.find('.', p), nd = name.find('.', n);
            if (pd == std::string::npos && nd == std::string::npos)
                return true;
            if (pd == std::string::npos || nd == std::string::npos)
                return false;
            p = pd;
            n = nd;
            continue;
        }
        if (n >= name.size())
            return false;
        if (c == '?') {
            if (name[n] == '.')
                return false;
        } else if (c != name[n]) {
            return false;
        }
        ++p;
        ++n;
    }
    return n == name.size();
}

}  // namespace

BOOL MatchFilePatterns(LPCSTR name, LPCSTR patterns)
{
    const std::string list = patterns ? patterns : "";
    if (list.empty())
        return TRUE;
    std::string upperName = Upper(name);
    // Gives a name without a dot one to meet the pattern's: "README" becomes "README.*", which
    // "*.*" accepts and "*.TXT" refuses at the first T.
    if (upperName.find('.') == std::string::npos)
        upperName += ".*";
    // A last piece ends at the list's length, which puts at one past it and stops the loop. Empty
    // pieces, as in "*.A;;*.B", are skipped and match nothing; of a longer piece only the first 79
    // characters count.
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(';', at);
        if (end == std::string::npos)
            end = list.size();
        std::string pattern = Upper(list.substr(at, std::min<size_t>(end - at, 79)).c_str());
        at = end + 1;
        if (pattern.empty())
            continue;
        if (pattern.find('.') == std::string::npos)
            pattern += ".*";
        if (MatchOne(upperName, pattern))
            return TRUE;
    }
    return FALSE;
}

// The list box handles the message first, so the additions follow its own work. AddVirtualFiles
// turns redrawing on itself; without the m_adding test that message would start another refresh
// from inside the first.
LRESULT CVirtualFileListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
    // Redrawing turned on again ends each refill by the common dialog.
    if (message == WM_SETREDRAW && wParam && !m_adding)
        m_owner.RefreshVirtualFiles();
    return result;
}

BEGIN_MESSAGE_MAP(CProjectFileDialog, CFileDialog)
ON_MESSAGE(WM_DRAWITEM, OnDrawItem)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CProjectFileDialog::CProjectFileDialog(LPCSTR fileName, LPCSTR initialFolder, CWnd* parent, LPCSTR filter, UINT id)
    // The dialog tells a missing file itself: a virtual one is not in the folder.
    : CFileDialog(TRUE, nullptr, fileName, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_ENABLETEMPLATE, filter, parent),
      m_id(id ? id : IDD), m_initialFolder(initialFolder ? initialFolder : "")
{
    m_ofn.hInstance = AfxGetResourceHandle();
    m_ofn.lpTemplateName = MAKEINTRESOURCE(static_cast<WORD>(IDD));
    // The structure keeps a pointer into m_initialFolder, so that string must stay unchanged until
    // the dialog has run.
    if (!m_initialFolder.IsEmpty())
        m_ofn.lpstrInitialDir = m_initialFolder;
}

CProjectFileDialog::~CProjectFileDialog() { ClosePreview(); }

BOOL CProjectFileDialog::OnInitDialog()
{
    const BOOL result = CFileDialog::OnInitDialog();
    DialogManager::DialogOpened(this, static_cast<int>(m_id));
    if (HWND list = ::GetDlgItem(m_hWnd, CDC_LST1)) {
        m_list.SubclassWindow(list);
        RefreshVirtualFiles();  // the first filling came before the list was ours
    }
    if (HWND control = ::GetDlgItem(m_hWnd, IDC_PREVIEW)) {
        // Kept before the control is first moved: each later preview is fitted into this
        // rectangle, not into the size left by the one before.
        m_control = ControlRectInDialog(m_hWnd, control);
        ::ShowWindow(control, SW_HIDE);
    }
    HDC screen = ::GetDC(HWND());
    m_dx = std::max(1, ::GetDeviceCaps(screen, LOGPIXELSX));
    m_dy = std::max(1, ::GetDeviceCaps(screen, LOGPIXELSY));
    ::ReleaseDC(HWND(), screen);
    return result;
}

// The preview closes while the window still exists, so its area can be invalidated; DialogClosed
// answers the DialogOpened of OnInitDialog with the same m_id.
void CProjectFileDialog::OnDestroy()
{
    ClosePreview();
    DialogManager::DialogClosed(this, static_cast<int>(m_id));
    Default();
}

void CProjectFileDialog::ClosePreview()
{
    if (!m_preview)
        return;
    COrvDoc* doc = m_preview;
    // Cleared before the document closes, so a paint or a second call arriving meanwhile finds no
    // preview. Only a document that ShowPreview opened itself is closed; a project that was open
    // already is just let go.
    m_preview = nullptr;
    if (m_ownsPreview)
        doc->OnCloseDocument();
    m_ownsPreview = FALSE;
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        const RECT area{m_control.left - 1, m_control.top - 1, m_control.right + 1, m_control.bottom + 1};
        ::InvalidateRect(m_hWnd, &area, TRUE);
    }
}

CString CProjectFileDialog::FolderShown() const
{
    // The dialog's own folder: one reached by a host path is not the working directory.
    CString folder = GetFolderPath();
    const char separator = !folder.IsEmpty() && folder[0] == '/' ? '/' : '\\';
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != separator)
        folder += separator;
    return folder;
}

void CProjectFileDialog::RefreshVirtualFiles()
{
    if (!m_hWnd || !m_list.GetSafeHwnd())
        return;
    // The pattern: the typed one when it has wild cards, else the chosen file type's.
    CString pattern;
    GetDlgItemText(CDC_EDT1, pattern);
    if (pattern.Find('*') < 0 && pattern.Find('?') < 0) {
        pattern.Empty();
        const LRESULT type = SendDlgItemMessage(CDC_CMB1, CB_GETCURSEL, 0, 0);
        const char* filter = m_ofn.lpstrFilter;
        // The filter is pairs of strings, a label and its patterns, with an empty label at the
        // end. For type 1 the loop steps over pair 0 and takes the patterns of pair 1. With no
        // type selected the pattern stays empty and every name passes.
        for (LRESULT i = 0; filter && *filter && type >= 0; ++i) {
            const char* patterns = filter + std::strlen(filter) + 1;
            if (i == type) {
                pattern = patterns;
                break;
            }
            filter = patterns + std::strlen(patterns) + 1;
        }
    }
    m_folders.clear();
    CFileFinder finder;
    const CString folder = FolderShown();
    for (BOOL found = finder.FindFirst(folder + "*.VFL", 0); found; found = finder.FindNext())
        AddVirtualFiles(folder + finder.GetName(), pattern);
}

void CProjectFileDialog::AddVirtualFiles(LPCSTR listPath, LPCSTR pattern)
{
    CVirtualFileListReader reader(listPath);
    if (reader.Open() != ERRORCODE_None)
        return;
    const char* base = reader.ReadBaseLine();
    if (!base)
        return;
    // Stored before the number is taken, so the first list gets 1 and 0 stays free for the real
    // files. A list whose names all fail the pattern keeps its number too.
    m_folders.push_back(base);
    const LPARAM number = static_cast<LPARAM>(m_folders.size());
    HWND list = m_list.GetSafeHwnd();
    m_list.m_adding = TRUE;
    ::SendMessage(list, WM_SETREDRAW, FALSE, 0);
    while (const char* name = reader.ReadEntry()) {
        if (!*name || !MatchFilePatterns(name, pattern))
            continue;
        // A name already shown, whether a real file or one from an earlier list, keeps its place;
        // the search ignores case and covers the whole list.
        if (::SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name)) !=
            LB_ERR)
            continue;
        const LRESULT at = ::SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        if (at >= 0)
            ::SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(at), number);
    }
    ::SendMessage(list, WM_SETREDRAW, TRUE, 0);
    m_list.m_adding = FALSE;
}

CString CProjectFileDialog::ItemPath(int index)
{
    HWND list = m_list.GetSafeHwnd() ? m_list.GetSafeHwnd() : ::GetDlgItem(m_hWnd, CDC_LST1);
    char name[260] = {};
    if (!list || ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name)) == LB_ERR)
        return CString();
    const LRESULT data = ::SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    if (data == LB_ERR || data <= 0 || static_cast<size_t>(data) > m_folders.size())
        return FolderShown() + name;
    // A macro folder stands as it is; another one lies below the current folder.
    CString folder = m_folders[static_cast<size_t>(data) - 1];
    // With "C:\WORK\" shown, a base folder "ART" and the name "A.DAT" give "C:\WORK\ART\A.DAT"
    // before ExpandMacro. A failed expansion answers an empty path, which shows no preview and
    // counts as not found on OK.
    if (CPathManager::GetMacroKind(folder) == pathkind::Plain)
        folder = FolderShown() + folder;
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '\\')
        folder += '\\';
    char real[CPathManager::kPath] = {};
    if (GetPathManager().ExpandMacro(folder + name, real, nullptr) < 0)
        return CString();
    return real;
}

// FALSE lets the dialog close, TRUE keeps it open. A typed name that stands in the list goes
// through ItemPath, so a virtual file is looked for in its base folder; other text is taken as
// lpstrFile has it. The real path is emptied first, so nothing remains from an earlier attempt.
BOOL CProjectFileDialog::OnFileNameOK()
{
    m_chosenRealPath.Empty();
    CString typed;
    GetDlgItemText(CDC_EDT1, typed);
    HWND list = m_list.GetSafeHwnd();
    const LRESULT index = list ? ::SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                               reinterpret_cast<LPARAM>(static_cast<LPCSTR>(typed)))
                               : LB_ERR;
    CString path = index == LB_ERR ? CString(m_ofn.lpstrFile) : ItemPath(static_cast<int>(index));
    const bool isVirtual = index != LB_ERR && ::SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0) > 0;
    if (!path.IsEmpty() && FileExists(path)) {
        if (isVirtual)
            m_chosenRealPath = path;
        return FALSE;
    }
    ShowLibraryMessage(this, IDS_NOT_FOUND, 0, MB_OK | MB_ICONEXCLAMATION, static_cast<LPCSTR>(typed));
    return TRUE;
}

void CProjectFileDialog::OnLBSelChangedNotify(UINT idBox, UINT index, UINT code)
{
    if (idBox != CDC_LST1 || (code != CD_LBSELCHANGE && code != CD_LBSELADD))
        return;
    // Has to come first: ShowPreview overwrites m_preview without closing the document in it.
    ClosePreview();
    const CString path = ItemPath(static_cast<int>(index));
    ShowPreview(path.IsEmpty() ? nullptr : static_cast<LPCSTR>(path));
}

void CProjectFileDialog::ShowPreview(LPCSTR path)
{
    HWND control = ::GetDlgItem(m_hWnd, IDC_PREVIEW);
    COrvApp* app = GetOrvApp();
    if (path && app) {
        // An open project is looked for first, so its file is not opened a second time and
        // ClosePreview will not close it. When the hidden opening fails, m_preview is null,
        // nothing is owned, and the control is hidden below.
        if ((m_preview = FindOpenProject(path)) != nullptr) {
            m_ownsPreview = FALSE;
        } else if (FileExists(path)) {
            m_preview = app->OpenDocumentHidden(path, path);
            m_ownsPreview = m_preview != nullptr;
        }
    }
    if (!m_preview || !control) {
        if (control)
            ::ShowWindow(control, SW_HIDE);
        SetDlgItemText(IDC_DESCRIPTION, "");
        return;
    }
    RECT page{};
    m_preview->GetPageBounds(&page);
    m_page = ShowPreviewControl(control, page.right - page.left, page.bottom - page.top);
    // The description the project was saved with.
    CString description;
    if (CDocumentDatabase* database = m_preview->GetDatabase())
        if (auto* info =
                static_cast<CBitmapDataRecord*>(database->LockRecord(1, nullptr, CBitmapDataRecord::kType))) {
            if (info->GetDescription())
                description = info->GetDescription();
            ReleaseRecord(info);
        }
    SetDlgItemText(IDC_DESCRIPTION, description);
}

// A page of 15300 by 19800 units (8.5 by 11 inches) is 816 by 1056 pixels at 96 dpi before it is
// fitted. The products are made in 64 bits, so a large page does not overflow a LONG.
RECT CProjectFileDialog::ShowPreviewControl(HWND control, LONG width, LONG height)
{
    // At the screen's resolution, fitted into the control's first rectangle less its border.
    const RECT fit = FitIntoRoom(int64_t(width) * m_dx / kUnitsPerInch, int64_t(height) * m_dy / kUnitsPerInch,
                                 m_control.right - m_control.left, m_control.bottom - m_control.top);
    ::SetWindowPos(control, HWND(), m_control.left + fit.left - 1, m_control.top + fit.top - 1,
                   fit.right - fit.left + 2, fit.bottom - fit.top + 2, SWP_NOZORDER | SWP_NOREDRAW);
    ::ShowWindow(control, SW_SHOW);
    ::InvalidateRect(control, nullptr, FALSE);
    // Inside the control the picture starts at 1, past the border: a fitted 100 by 130 gives a
    // control of 102 by 132 and the page {1, 1, 101, 131}.
    return RECT{1, 1, fit.right - fit.left + 1, fit.bottom - fit.top + 1};
}

LRESULT CProjectFileDialog::OnDrawItem(WPARAM id, LPARAM lParam)
{
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    if (static_cast<int>(id) != IDC_PREVIEW || !item)
        return Default();
    if (!m_preview)
        return TRUE;
    HDC dc = item->hDC;
    const RECT frame{m_page.left - 1, m_page.top - 1, m_page.right + 1, m_page.bottom + 1};
    ::FillRect(dc, &frame, HBRUSH(::GetStockObject(BLACK_BRUSH).value));
    ::FillRect(dc, &m_page, HBRUSH(::GetStockObject(WHITE_BRUSH).value));
    CPalette* palette = GetAppPalette();
    HPALETTE old{};
    if (palette) {
        old = ::SelectPalette(dc, *palette, FALSE);
        ::RealizePalette(dc);
    }
    RECT page{};
    m_preview->GetPageBounds(&page);
    // The zoom: the preview's size over the page's in pixels along the page's longer side,
    // both halved while the page's is too large for the zoom.
    const int64_t pixelsW = std::max<int64_t>(1, int64_t(page.right - page.left) * m_dx / kUnitsPerInch);
    const int64_t pixelsH = std::max<int64_t>(1, int64_t(page.bottom - page.top) * m_dy / kUnitsPerInch);
    const bool wide = pixelsW >= pixelsH;
    int64_t pageSize = wide ? pixelsW : pixelsH;
    int64_t previewSize = std::max<LONG>(1, wide ? m_page.right - m_page.left : m_page.bottom - m_page.top);
    // SetZoom gets both numbers as WORDs. With a page of 40000 pixels and a preview of 200, one
    // round gives 100 over 20000, the same ratio; the preview's number is held at 1 or more.
    while (pageSize > 32000) {
        pageSize /= 2;
        previewSize = std::max<int64_t>(1, previewSize / 2);
    }
    CRenderContext rc;
    rc.m_hDC = dc;
    rc.m_hWnd = item->hwndItem;
    rc.m_resolutionX = static_cast<WORD>(m_dx);
    rc.m_resolutionY = static_cast<WORD>(m_dy);
    rc.SetZoom(static_cast<WORD>(previewSize), static_cast<WORD>(pageSize));
    rc.m_deviceOffsetX = static_cast<SHORT>(m_page.left);
    rc.m_deviceOffsetY = static_cast<SHORT>(m_page.top);
    rc.UpdateScaleFactors();
    rc.DetectRasterType(dc, FALSE);
    rc.m_docClipRect = page;
    rc.m_surfaceRect = m_page;
    CDrawRequest request;
    request.m_area = page;
    request.m_backgroundState = 3;  // the page is white already
    int pass = 0;
    // Draw is repeated while it answers nonzero, at most 64 times in one paint. When the limit is
    // reached the control is invalidated and drawing goes on with the next paint, so the message
    // loop gets its turn in between.
    while (pass < 64 && m_preview->Draw(&rc, &request))
        ++pass;
    if (pass == 64)
        ::InvalidateRect(item->hwndItem, nullptr, FALSE);
    if (palette)
        ::SelectPalette(dc, old, FALSE);
    return TRUE;
}
