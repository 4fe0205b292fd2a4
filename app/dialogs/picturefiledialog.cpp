/*
 * Runs the picture Open dialog and its preview. A change in the file list first releases the old
 * picture objects, then ShowPicture makes new ones in the owner's database, sizes the preview
 * control and sets the embed box; the control's draw message later paints m_shown. That pointer
 * owns nothing: it names either m_prepared or m_original, and ReleasePicture frees those two. The
 * embed choice is copied to m_embed when the file name is accepted, so the caller can read it
 * after the window is gone.
 */
#include "app/dialogs/picturefiledialog.h"

#include "app/core/pathmanager.h"
#include "app/document/orvdoc.h"
#include "graphics/pictures/pictureobject.h"
#include "graphics/records/graphicrecord.h"
#include "pageobjects/graphicimportinfo.h"
#include "pageobjects/rendercontext.h"
#include "platform/commdlg/dlgs.h"
#include "platform/kernel/dosfs.h"
#include "storage/documentdatabase.h"
#include "storage/fileutil.h"
#include "view/palette/apppalette.h"

#include <algorithm>
#include <cstdint>

namespace {

// A picture object of the file in the database, or none when its file is no picture this
// program reads.
CPictureObject* MakePicture(CDocumentDatabase* database, LPCSTR path)
{
    if (!database || !path || !FileExists(path))
        return nullptr;
    CGraphicImportInfo import;
    import.m_fileName = path;
    import.m_flags = 0;  // a preview goes into no cache
    database->m_lastError = 0;
    auto* picture =
        dynamic_cast<CPictureObject*>(database->CreateObjectOfType(OBJECT_PICTURE, reinterpret_cast<LPARAM>(&import)));
    SIZE natural{};
    // A picture without a positive width and height cannot be fitted into the preview, so it
    // counts as no picture and is disposed of here.
    if (picture && (!picture->GetNaturalSize(&natural) || natural.cx <= 0 || natural.cy <= 0)) {
        picture->ReleaseReferences();
        delete picture;
        picture = nullptr;
    }
    return picture;
}

// Lets the object release its references before it is deleted, and clears the caller's pointer, so
// that a second call does nothing.
void Forget(CPictureObject*& picture)
{
    if (!picture)
        return;
    picture->ReleaseReferences();
    delete picture;
    picture = nullptr;
}

}  // namespace

CString PictureFileFilter()
{
    // Each entry is a description and its patterns, parted by bars, and a double bar ends the
    // list. The first entry's patterns are wider than its text: *.pcc, *.cut, *.psd and *.pcd are
    // matched without being named.
    return "Pictures (*.bmp;*.gif;*.jpg;*.tif;*.pcx;*.cgm;*.wmf;*.wpg)|"
           "*.bmp;*.gif;*.jpg;*.tif;*.pcx;*.pcc;*.cut;*.psd;*.pcd;*.cgm;*.wmf;*.wpg|"
           "Bitmaps (*.bmp)|*.bmp|GIF pictures (*.gif)|*.gif|JPEG photos (*.jpg)|*.jpg|"
           "TIFF pictures (*.tif)|*.tif|PCX pictures (*.pcx;*.pcc)|*.pcx;*.pcc|"
           "Drawings (*.cgm;*.wmf;*.wpg)|*.cgm;*.wmf;*.wpg|Photo CD pictures (*.pcd)|*.pcd|"
           "All files (*.*)|*.*||";
}

BEGIN_MESSAGE_MAP(CPictureFileDialog, CProjectFileDialog)
ON_MESSAGE(WM_DRAWITEM, OnDrawPreview)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CPictureFileDialog::CPictureFileDialog(COrvDoc* owner, LPCSTR fileName, LPCSTR initialFolder, CWnd* parent,
                                       LPCSTR filter, UINT templateId)
    : CProjectFileDialog(fileName, initialFolder, parent, filter, templateId), m_owner(owner)
{
    m_ofn.lpTemplateName = MAKEINTRESOURCE(static_cast<WORD>(templateId));
}

CPictureFileDialog::~CPictureFileDialog() { ReleasePicture(); }

BOOL CPictureFileDialog::OnInitDialog()
{
    CProjectFileDialog::OnInitDialog();
    CheckDlgButton(IDC_EMBED, m_embed ? BST_CHECKED : BST_UNCHECKED);
    // The name is what a person types first: the edit has the focus, its text chosen.
    if (HWND edit = ::GetDlgItem(m_hWnd, CDC_EDT1)) {
        ::SetFocus(edit);
        ::SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
        // FALSE tells Windows that the focus has been set here; TRUE would move it to the dialog's
        // default control.
        return FALSE;
    }
    return TRUE;
}

void CPictureFileDialog::OnDestroy()
{
    // Released while the window still exists, so the preview's area can be invalidated; the
    // destructor's later call then finds nothing to free.
    ReleasePicture();
    CProjectFileDialog::OnDestroy();
}

void CPictureFileDialog::ReleasePicture()
{
    // Testing m_shown is enough, because ShowPicture sets it whenever it has made a picture.
    if (!m_shown)
        return;
    // Cleared first, since it points to one of the two objects deleted next.
    m_shown = nullptr;
    Forget(m_prepared);
    Forget(m_original);
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        const RECT area{m_control.left - 1, m_control.top - 1, m_control.right + 1, m_control.bottom + 1};
        ::InvalidateRect(m_hWnd, &area, TRUE);
    }
}

void CPictureFileDialog::OnLBSelChangedNotify(UINT idBox, UINT index, UINT code)
{
    // Only the file list counts, and only when an item becomes selected; other list boxes and
    // codes leave the preview as it is.
    if (idBox != CDC_LST1 || (code != CD_LBSELCHANGE && code != CD_LBSELADD))
        return;
    ReleasePicture();
    const CString path = ItemPath(static_cast<int>(index));
    ShowPicture(path.IsEmpty() ? nullptr : static_cast<LPCSTR>(path));
}

// Call ReleasePicture first: the picture pointers are overwritten here without being freed. A null
// path makes no picture, hides the preview and empties the description.
void CPictureFileDialog::ShowPicture(LPCSTR path)
{
    HWND control = ::GetDlgItem(m_hWnd, IDC_PREVIEW);
    CDocumentDatabase* database = m_owner ? m_owner->GetDatabase() : nullptr;
    if (path) {
        m_original = MakePicture(database, path);
        // A prepared preview image beside the picture stands in for it, unless the picture
        // lies on a disc that may have to be asked for.
        CString prepared = path;
        // The last dot must lie after the last backslash to be part of the file's name.
        // C:\ART\HOUSE.PCX leads to C:\ART\HOUSE.PPV, while C:\ART.OLD\HOUSE has its dot in the
        // folder's name and gets no prepared image.
        const int dot = prepared.ReverseFind('.');
        const int slash = prepared.ReverseFind('\\');
        if (m_original && dot > slash && !GetPathManager().IsOnRemovableVolume(path))
            m_prepared = MakePicture(database, prepared.Left(dot) + ".PPV");
        m_shown = m_prepared ? m_prepared : m_original;
    }
    // The embed box follows the picture: on for a removable disc, always for Photo CD.
    if (HWND box = ::GetDlgItem(m_hWnd, IDC_EMBED)) {
        const BOOL photoCd = path && CGraphicRecord::GraphicKindFromExtension(path) == GRAPHIC_PHOTOCD;
        // Without a path both tests are false, so the box ends cleared and enabled.
        const BOOL embed = photoCd || (path && GetPathManager().IsOnRemovableVolume(path));
        if (embed != (::SendMessage(box, BM_GETCHECK, 0, 0) == BST_CHECKED))
            ::SendMessage(box, BM_SETCHECK, embed ? BST_CHECKED : BST_UNCHECKED, 0);
        ::EnableWindow(box, !photoCd);
    }
    if (!m_shown || !control) {
        if (control)
            ::ShowWindow(control, SW_HIDE);
        SetDlgItemText(IDC_DESCRIPTION, "");
        return;
    }
    SIZE natural{};
    m_shown->GetNaturalSize(&natural);
    m_picture = ShowPreviewControl(control, natural.cx, natural.cy);
    char description[64] = {};
    // The description comes from the original even when the prepared image is drawn; on failure
    // the text is cut to empty, whatever the call left in the buffer.
    if (!m_original || !m_original->GetDescription(description, sizeof description))
        description[0] = '\0';
    SetDlgItemText(IDC_DESCRIPTION, description);
}

BOOL CPictureFileDialog::OnFileNameOK()
{
    // TRUE from the base refuses the name and keeps the dialog open, so m_embed changes only for
    // an accepted name.
    if (CProjectFileDialog::OnFileNameOK())
        return TRUE;
    m_embed = IsDlgButtonChecked(IDC_EMBED) == BST_CHECKED;
    return FALSE;
}

LRESULT CPictureFileDialog::OnDrawPreview(WPARAM id, LPARAM lParam)
{
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    if (static_cast<int>(id) != IDC_PREVIEW || !item)
        return Default();
    if (!m_shown)
        return TRUE;
    HDC dc = item->hDC;
    // The black rectangle is one pixel larger on each side than the white one painted over it,
    // which leaves a one-pixel frame.
    const RECT frame{m_picture.left - 1, m_picture.top - 1, m_picture.right + 1, m_picture.bottom + 1};
    ::FillRect(dc, &frame, HBRUSH(::GetStockObject(BLACK_BRUSH).value));
    ::FillRect(dc, &m_picture, HBRUSH(::GetStockObject(WHITE_BRUSH).value));
    CPalette* palette = GetAppPalette();
    HPALETTE old{};
    if (palette) {
        old = ::SelectPalette(dc, *palette, FALSE);
        ::RealizePalette(dc);
    }
    // One document unit a pixel: the picture takes the preview's rectangle as its own.
    CRenderContext rc;
    rc.m_hDC = dc;
    rc.m_hWnd = item->hwndItem;
    rc.m_resolutionX = rc.m_resolutionY = 1800;
    rc.DetectRasterType(dc, FALSE);
    m_shown->SetUnrotatedRect(m_picture.left, m_picture.top, m_picture.right, m_picture.bottom);
    m_shown->PlaceInRect(nullptr, 0);
    CRenderResult* result = m_shown->Draw(&rc, nullptr, nullptr, nullptr, 0);
    int pass = 1;
    // Draw may answer a record that stands for unfinished work; handing it back continues the
    // drawing until there is none or an error record comes. The count starts at 1 for the call
    // above, so one paint makes at most 64 calls and cannot hold up the message loop without end.
    while (result && !IsRenderErrorRecord(result) && pass < 64) {
        result = m_shown->Draw(&rc, nullptr, nullptr, result, 0);
        ++pass;
    }
    if (result && !IsRenderErrorRecord(result))
        ::InvalidateRect(item->hwndItem, nullptr, FALSE);
    // The device context is lent for this message only, so its former palette goes back in.
    if (palette)
        ::SelectPalette(dc, old, FALSE);
    return TRUE;
}
