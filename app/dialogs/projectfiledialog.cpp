#include "app/dialogs/projectfiledialog.h"

#include "app/document/orvdoc.h"
#include "app/dialogs/picturepreviewbox.h"
#include "app/orvapp.h"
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
#include <cstdint>

namespace {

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

}  // namespace

BEGIN_MESSAGE_MAP(CProjectFileDialog, CFileDialog)
ON_MESSAGE(WM_DRAWITEM, OnDrawItem)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CProjectFileDialog::CProjectFileDialog(LPCSTR fileName, LPCSTR initialFolder, CWnd* parent, LPCSTR filter, UINT id)
    : CFileDialog(TRUE, nullptr, fileName, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ENABLETEMPLATE,
                  filter, parent),
      m_id(id ? id : IDD), m_initialFolder(initialFolder ? initialFolder : "")
{
    m_ofn.hInstance = AfxGetResourceHandle();
    m_ofn.lpTemplateName = MAKEINTRESOURCE(static_cast<WORD>(IDD));
    if (!m_initialFolder.IsEmpty())
        m_ofn.lpstrInitialDir = m_initialFolder;
}

CProjectFileDialog::~CProjectFileDialog() { ClosePreview(); }

BOOL CProjectFileDialog::OnInitDialog()
{
    const BOOL result = CFileDialog::OnInitDialog();
    DialogManager::DialogOpened(this, static_cast<int>(m_id));
    if (HWND control = ::GetDlgItem(m_hWnd, IDC_PREVIEW)) {
        m_control = ControlRectInDialog(m_hWnd, control);
        ::ShowWindow(control, SW_HIDE);
    }
    HDC screen = ::GetDC(HWND());
    m_dx = std::max(1, ::GetDeviceCaps(screen, LOGPIXELSX));
    m_dy = std::max(1, ::GetDeviceCaps(screen, LOGPIXELSY));
    ::ReleaseDC(HWND(), screen);
    return result;
}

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
    m_preview = nullptr;
    if (m_ownsPreview)
        doc->OnCloseDocument();
    m_ownsPreview = FALSE;
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        const RECT area{m_control.left - 1, m_control.top - 1, m_control.right + 1, m_control.bottom + 1};
        ::InvalidateRect(m_hWnd, &area, TRUE);
    }
}

void CProjectFileDialog::OnLBSelChangedNotify(UINT idBox, UINT index, UINT code)
{
    if (idBox != CDC_LST1 || (code != CD_LBSELCHANGE && code != CD_LBSELADD))
        return;
    ClosePreview();
    HWND list = ::GetDlgItem(m_hWnd, CDC_LST1);
    char name[260] = {};
    if (!list || ::SendMessage(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(name)) == LB_ERR) {
        ShowPreview(nullptr);
        return;
    }
    char folder[260] = {};
    _getcwd(folder, sizeof folder);
    std::string path = folder;
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    path += name;
    ShowPreview(path.c_str());
}

void CProjectFileDialog::ShowPreview(LPCSTR path)
{
    HWND control = ::GetDlgItem(m_hWnd, IDC_PREVIEW);
    COrvApp* app = GetOrvApp();
    if (path && app) {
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
    // The page at the screen's resolution, fitted into the control less its border.
    RECT page{};
    m_preview->GetPageBounds(&page);
    const RECT fit = FitIntoRoom(int64_t(page.right - page.left) * m_dx / kUnitsPerInch,
                                 int64_t(page.bottom - page.top) * m_dy / kUnitsPerInch,
                                 m_control.right - m_control.left, m_control.bottom - m_control.top);
    ::SetWindowPos(control, HWND(), m_control.left + fit.left - 1, m_control.top + fit.top - 1,
                   fit.right - fit.left + 2, fit.bottom - fit.top + 2, SWP_NOZORDER | SWP_NOREDRAW);
    m_page = RECT{1, 1, fit.right - fit.left + 1, fit.bottom - fit.top + 1};
    ::ShowWindow(control, SW_SHOW);
    ::InvalidateRect(control, nullptr, FALSE);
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
    while (pass < 64 && m_preview->Draw(&rc, &request))
        ++pass;
    if (pass == 64)
        ::InvalidateRect(item->hwndItem, nullptr, FALSE);
    if (palette)
        ::SelectPalette(dc, old, FALSE);
    return TRUE;
}
