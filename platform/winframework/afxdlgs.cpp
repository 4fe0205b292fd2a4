// The framework's common dialogs.
#include "platform/winframework/afxdlgs.h"

#include "platform/gdi/wingdi.h"
#include "platform/kernel/memory.h"

#include <cstring>

// ---- CCommonDialog --------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)

HWND CCommonDialog::OwnerHandle() const
{
    // Looked up at each run, because the parent may have had no window when the dialog object was
    // built.
    CWnd* owner = CWnd::GetSafeOwner(m_pParentWnd);
    return owner ? owner->m_hWnd : HWND();
}

// Runs any common dialog through a plain function pointer, so the callers' lambdas must capture
// nothing and reach their data through the record. While m_bModal is set, PreTranslateMessage
// leaves keys to the dialog's own loop. A call that fails answers IDCANCEL, just as a cancelled
// one does.
int CCommonDialog::RunModal(BOOL (*call)(void* record), void* record)
{
    m_bModal = TRUE;
    BOOL ok = call(record);
    m_bModal = FALSE;
    // If the object is still attached after the call, it drops the handle so that it can be run
    // again.
    if (m_hWnd && CWnd::FromHandlePermanent(m_hWnd) == this)
        Detach();
    m_nModalResult = ok ? IDOK : IDCANCEL;
    return m_nModalResult;
}

// Called by the hooks on WM_INITDIALOG. It attaches first, since OnInitDialog works through
// m_hWnd; if that fails, TRUE lets the common dialog carry on with its default focus.
UINT CCommonDialog::AttachAndInit(CCommonDialog* dlg, HWND hwnd)
{
    if (!dlg->SubclassWindow(hwnd))
        return TRUE;
    return static_cast<UINT>(dlg->OnInitDialog());
}

// OK and Cancel go on to the common dialog's own procedure. CDialog's versions would call
// EndDialog directly and bypass its handling of the record.
void CCommonDialog::OnOK() { Default(); }
void CCommonDialog::OnCancel() { Default(); }

// ---- CFileDialog ----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defExt, LPCSTR fileName, DWORD flags, LPCSTR filter, CWnd* parent)
    : CCommonDialog(parent), m_bOpenFileDialog(openFileDialog)
{
    // The record points into this object's own buffers, so the object must stay in place while the
    // record is in use. The default extension is kept as a pointer and must live as long.
    m_ofn.Flags = flags | OFN_ENABLEHOOK;
    m_ofn.lpstrDefExt = defExt;
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = sizeof m_szFileName;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
    m_ofn.lpfnHook = HookProc;
    if (fileName) {
        // At most all but the last byte is written, which leaves room for the terminator.
        std::strncpy(m_szFileName, fileName, sizeof m_szFileName - 1);
    }
    if (filter) {
        // "a|b|c|d||" becomes "a\0b\0c\0d\0\0".
        m_strFilter = filter;
        std::string bytes(static_cast<LPCSTR>(m_strFilter), static_cast<size_t>(m_strFilter.GetLength()));
        for (char& c : bytes)
            if (c == '|')
                c = '\0';
        // Two zeros are added whether or not the filter ended in bars, so the list is always
        // closed: "a|b" becomes the five bytes a, 0, b, 0, 0. Extra zeros after the end do no
        // harm.
        bytes.push_back('\0');
        bytes.push_back('\0');
        m_filterBytes = bytes;
        // The record keeps only this address, so the bytes live in a member and must not be
        // changed afterwards without setting the pointer again.
        m_ofn.lpstrFilter = m_filterBytes.data();
    }
}

int CFileDialog::DoModal()
{
    m_ofn.hwndOwner = OwnerHandle();
    // HookProc finds the object through this field when the window first appears, so it must be
    // set before the call. The hook and its flag are set again in case the record was changed
    // since construction.
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
    m_ofn.Flags |= OFN_ENABLEHOOK;
    m_ofn.lpfnHook = HookProc;
    if (m_bOpenFileDialog)
        return RunModal([](void* r) { return ::GetOpenFileName(static_cast<OPENFILENAME*>(r)); }, &m_ofn);
    return RunModal([](void* r) { return ::GetSaveFileName(static_cast<OPENFILENAME*>(r)); }, &m_ofn);
}

// On WM_INITDIALOG lParam is the record, which leads to the object; later messages find it by its
// window handle. Answering 0 leaves a message to the dialog.
UINT CFileDialog::HookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Registered message numbers are known only at run time, so they are compared with if and not
    // used as case labels.
    static const UINT fileOk = ::RegisterWindowMessage(FILEOKSTRING);
    static const UINT selChange = ::RegisterWindowMessage(LBSELCHSTRING);
    if (msg == WM_INITDIALOG)
        return AttachAndInit(reinterpret_cast<CFileDialog*>(reinterpret_cast<OPENFILENAME*>(lParam)->lCustData), hwnd);
    auto* self = dynamic_cast<CFileDialog*>(CWnd::FromHandlePermanent(hwnd));
    if (!self)
        return 0;
    // A nonzero answer from OnFileNameOK rejects the name and keeps the dialog open.
    if (msg == fileOk)
        return static_cast<UINT>(self->OnFileNameOK());
    if (msg == selChange) {
        // wParam names the list or combo box; lParam carries the item index in its low word and
        // the kind of change in its high word.
        self->OnLBSelChangedNotify(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD>(lParam)),
                                   HIWORD(static_cast<DWORD>(lParam)));
        return 0;
    }
    return 0;
}

BOOL CFileDialog::OnFileNameOK() { return FALSE; }
void CFileDialog::OnLBSelChangedNotify(UINT, UINT, UINT) {}

CString CFileDialog::GetPathName() const { return CString(m_ofn.lpstrFile); }

CString CFileDialog::GetFolderPath() const
{
    // While the window is open the dialog itself is asked for its folder; afterwards the folder is
    // cut from the chosen path.
    if (m_hWnd)
        return CString(orv::commdlg::FileDialogFolder(m_hWnd).c_str());
    const std::string path = m_ofn.lpstrFile ? m_ofn.lpstrFile : "";
    const size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos)
        return CString();
    // "C:\NAME" keeps its root's separator, "/name" its slash.
    const bool root = cut == 0 || (cut == 2 && path[1] == ':');
    // "C:\DIR\A.TXT" cuts at 6 and gives "C:\DIR", without the separator. "C:\A.TXT" cuts at 2
    // after a colon and gives "C:\", since "C:" alone would mean the drive's current directory.
    return CString(path.substr(0, root ? cut + 1 : cut).c_str());
}

CString CFileDialog::GetFileName() const
{
    // An offset at or past the end would read beyond the path, so it gives an empty name; this
    // also covers an empty buffer.
    if (m_ofn.nFileOffset >= std::strlen(m_ofn.lpstrFile))
        return CString();
    return CString(m_ofn.lpstrFile + m_ofn.nFileOffset);
}

CString CFileDialog::GetFileExt() const
{
    // The offset points just after the dot: in "C:\DIR\A.TXT" it is 9, giving "TXT". Zero means no
    // extension, and a name ending in a dot puts it at the end, which also gives an empty string.
    if (m_ofn.nFileExtension == 0 || m_ofn.nFileExtension >= std::strlen(m_ofn.lpstrFile))
        return CString();
    return CString(m_ofn.lpstrFile + m_ofn.nFileExtension);
}

// Only the last extension is dropped: "A.B.TXT" gives "A.B", and a name without a dot comes back
// whole.
CString CFileDialog::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

// ---- CColorDialog ---------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CColorDialog, CCommonDialog)

COLORREF CColorDialog::clrSavedCustom[16] = {
    RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
    RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
    RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
    RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent) : CCommonDialog(parent)
{
    m_cc.rgbResult = initial;
    // Black is 0 and so sets no CC_RGBINIT; the dialog starts from black without it.
    m_cc.Flags = flags | CC_ENABLEHOOK | (initial ? CC_RGBINIT : 0);
    // The custom colours are one static array that the dialog writes back to, so changes made in
    // one colour dialog show up in the next.
    m_cc.lpCustColors = clrSavedCustom;
    m_cc.lpfnHook = HookProc;
}

int CColorDialog::DoModal()
{
    m_cc.hwndOwner = OwnerHandle();
    m_cc.lCustData = reinterpret_cast<LPARAM>(this);
    m_cc.Flags |= CC_ENABLEHOOK;
    m_cc.lpfnHook = HookProc;
    return RunModal([](void* r) { return ::ChooseColor(static_cast<CHOOSECOLOR*>(r)); }, &m_cc);
}

UINT CColorDialog::HookProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam)
{
    static const UINT colorOk = ::RegisterWindowMessage(COLOROKSTRING);
    if (msg == WM_INITDIALOG)
        return AttachAndInit(reinterpret_cast<CColorDialog*>(reinterpret_cast<CHOOSECOLOR*>(lParam)->lCustData), hwnd);
    // A nonzero answer from OnColorOK keeps the dialog open.
    if (msg == colorOk)
        if (auto* self = dynamic_cast<CColorDialog*>(CWnd::FromHandlePermanent(hwnd)))
            return static_cast<UINT>(self->OnColorOK());
    return 0;
}

BOOL CColorDialog::OnColorOK() { return FALSE; }

// ---- CFindReplaceDialog ---------------------------------------------------------------

IMPLEMENT_DYNAMIC(CFindReplaceDialog, CCommonDialog)

CFindReplaceDialog::CFindReplaceDialog() : CCommonDialog(nullptr)
{
    // The dialog is modeless and goes on using these buffers after Create returns, so they are
    // members and not locals.
    m_fr.lpstrFindWhat = m_szFindWhat;
    m_fr.wFindWhatLen = sizeof m_szFindWhat;
    m_fr.lpstrReplaceWith = m_szReplaceWith;
    m_fr.wReplaceWithLen = sizeof m_szReplaceWith;
    m_fr.lpfnHook = HookProc;
}

// The object must come from new, because PostNcDestroy deletes it with its window; the caller must
// not delete it or use it after that. A null text leaves its buffer as it was.
BOOL CFindReplaceDialog::Create(BOOL findDialogOnly, LPCSTR findWhat, LPCSTR replaceWith, DWORD flags, CWnd* parent)
{
    m_fr.Flags = flags | FR_ENABLEHOOK;
    m_fr.lpfnHook = HookProc;
    // Must be set before the window is made, since HookProc reads it during creation.
    m_fr.lCustData = reinterpret_cast<LPARAM>(this);
    if (findWhat)
        std::strncpy(m_szFindWhat, findWhat, sizeof m_szFindWhat - 1);
    if (replaceWith)
        std::strncpy(m_szReplaceWith, replaceWith, sizeof m_szReplaceWith - 1);
    CWnd* owner = parent ? parent : AfxGetMainWnd();
    m_fr.hwndOwner = owner ? owner->m_hWnd : HWND();
    HWND h = findDialogOnly ? ::FindText(&m_fr) : ::ReplaceText(&m_fr);
    return h && m_hWnd == h;
}

// For the owner's handler of the find message, whose lParam is the dialog's record. A null lParam
// gives a null dialog.
CFindReplaceDialog* CFindReplaceDialog::GetNotifier(LPARAM lParam)
{
    auto* fr = reinterpret_cast<FINDREPLACE*>(lParam);
    return fr ? reinterpret_cast<CFindReplaceDialog*>(fr->lCustData) : nullptr;
}

UINT CFindReplaceDialog::HookProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
        return AttachAndInit(reinterpret_cast<CFindReplaceDialog*>(reinterpret_cast<FINDREPLACE*>(lParam)->lCustData),
                             hwnd);
    return 0;
}

// The dialog's object goes with its window, as the framework's callers expect.
void CFindReplaceDialog::PostNcDestroy() { delete this; }

// ---- CPrintDialog ---------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPrintDialog, CCommonDialog)

CPrintDialog::CPrintDialog(BOOL printSetupOnly, DWORD flags, CWnd* parent) : CCommonDialog(parent)
{
    // Both hooks are installed because the print dialog can open the setup dialog, which reports
    // through a hook of its own.
    m_pd.Flags = flags | PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK | (printSetupOnly ? PD_PRINTSETUP : 0);
    m_pd.lpfnPrintHook = PrintHookProc;
    m_pd.lpfnSetupHook = SetupHookProc;
    m_pd.nMinPage = 1;
    m_pd.nMaxPage = 0xFFFF;
    m_pd.nFromPage = 1;
    m_pd.nToPage = 0xFFFF;
    m_pd.nCopies = 1;
}

int CPrintDialog::DoModal()
{
    m_pd.hwndOwner = OwnerHandle();
    m_pd.lCustData = reinterpret_cast<LPARAM>(this);
    m_pd.Flags |= PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK;
    m_pd.lpfnPrintHook = PrintHookProc;
    m_pd.lpfnSetupHook = SetupHookProc;
    // A module chosen by the caller is kept; only an empty field gets the resource module.
    if (!m_pd.hInstance)
        m_pd.hInstance = AfxGetResourceHandle();
    return RunModal([](void* r) { return ::PrintDlg(static_cast<PRINTDLG*>(r)); }, &m_pd);
}

BOOL CPrintDialog::GetDefaults()
{
    // With this flag PrintDlg fills in the default printer without showing a dialog, and it
    // expects hDevMode and hDevNames to be null on entry. The flag is cleared afterwards, or a
    // later DoModal would show nothing either.
    m_pd.Flags |= PD_RETURNDEFAULT;
    BOOL ok = ::PrintDlg(&m_pd);
    m_pd.Flags &= ~PD_RETURNDEFAULT;
    return ok;
}

HDC CPrintDialog::CreatePrinterDC()
{
    DevNames names;
    // Without readable device names no printer is known, so the answer is a null handle.
    if (!::ReadDevNames(m_pd.hDevNames, names))
        return HDC();
    // The block stays locked until CreateDC has read it. Without one, a null mode makes the driver
    // use its defaults.
    const void* mode = m_pd.hDevMode ? GlobalLock(m_pd.hDevMode) : nullptr;
    m_pd.hDC = ::CreateDC(names.driver.c_str(), names.device.c_str(), names.output.c_str(), mode);
    if (mode)
        GlobalUnlock(m_pd.hDevMode);
    return m_pd.hDC;
}

// The block is returned locked, so a caller that gets a non-null pointer must call GlobalUnlock on
// hDevMode when done, as GetCopies does.
DEVMODE* CPrintDialog::GetDevMode() const
{
    return m_pd.hDevMode ? static_cast<DEVMODE*>(GlobalLock(m_pd.hDevMode)) : nullptr;
}

namespace {

// The member pointer selects which of the names to return; a block that cannot be read gives an
// empty string.
CString NameOf(HGLOBAL block, std::string DevNames::*field)
{
    DevNames names;
    return ::ReadDevNames(block, names) ? CString((names.*field).c_str()) : CString();
}

}  // namespace

CString CPrintDialog::GetDriverName() const { return NameOf(m_pd.hDevNames, &DevNames::driver); }
CString CPrintDialog::GetDeviceName() const { return NameOf(m_pd.hDevNames, &DevNames::device); }
CString CPrintDialog::GetPortName() const { return NameOf(m_pd.hDevNames, &DevNames::output); }

int CPrintDialog::GetCopies() const
{
    // With this flag the count is taken from the DEVMODE, or is 1 if there is none. It is copied
    // out before the unlock, after which the pointer must not be used.
    if (m_pd.Flags & PD_USEDEVMODECOPIES) {
        const DEVMODE* mode = GetDevMode();
        int copies = mode ? mode->dmCopies : 1;
        if (mode)
            GlobalUnlock(m_pd.hDevMode);
        return copies;
    }
    return m_pd.nCopies;
}

// The new object takes over the flags, with PD_PRINTSETUP added by the constructor, but has a
// record of its own. SetupHookProc arranges for its deletion.
CPrintDialog* CPrintDialog::AttachOnSetup() { return new CPrintDialog(TRUE, m_pd.Flags, this); }

UINT CPrintDialog::PrintHookProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
        return AttachAndInit(reinterpret_cast<CPrintDialog*>(reinterpret_cast<PRINTDLG*>(lParam)->lCustData), hwnd);
    return 0;
}

// Serves two cases: a setup dialog opened directly uses the object that ran DoModal, while one
// opened from the print dialog needs a second object, as the first is already attached to the
// print window.
UINT CPrintDialog::SetupHookProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg != WM_INITDIALOG)
        return 0;
    auto* self = reinterpret_cast<CPrintDialog*>(reinterpret_cast<PRINTDLG*>(lParam)->lCustData);
    CPrintDialog* setup = self;
    if (!(self->m_pd.Flags & PD_PRINTSETUP)) {
        // Opened from the print dialog's Setup button: an object of its own.
        setup = self->AttachOnSetup();
        // Set before attaching, so that PostNcDestroy frees the object whenever its window goes.
        setup->m_deleteWithWindow = true;
    }
    UINT answer = AttachAndInit(setup, hwnd);
    // Without a window PostNcDestroy would never run for the new object, so it is deleted here.
    // The answer was saved beforehand and does not depend on it.
    if (setup != self && setup->m_hWnd != hwnd)
        delete setup;  // it never took the window
    return answer;
}

void CPrintDialog::PostNcDestroy()
{
    // Only objects made by SetupHookProc delete themselves; a dialog declared as a local variable
    // must survive its window.
    if (m_deleteWithWindow)
        delete this;
}
