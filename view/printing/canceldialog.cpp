/*
 * Lets a long task poll for Cancel through one flag and one box pointer kept at file level. Making
 * a box clears the flag and registers the box; Cancel sets the flag and destroys the window. The
 * flag lives outside the box, so the answer can still be read once the window is gone.
 */
#include "view/printing/canceldialog.h"

#include "platform/user/winuser.h"
#include "platform/winframework/winapp.h"

namespace {

BOOL g_cancelled = FALSE;
CCancelDialog* g_box = nullptr;

}  // namespace

CCancelDialog::CCancelDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent)
{
    g_cancelled = FALSE;
    g_box = this;
    Create(templateId, parent);
}

CCancelDialog::~CCancelDialog()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    // A newer box may have registered itself meanwhile, and its pointer must survive this one's
    // end.
    if (g_box == this)
        g_box = nullptr;
}

BOOL CCancelDialog::OnInitDialog()
{
    // Over its parent, or the screen without one, kept on the screen.
    CenterWindow();
    return CDialog::OnInitDialog();
}

void CCancelDialog::OnCancel()
{
    g_cancelled = TRUE;
    if (m_hWnd)
        DestroyWindow();
}

BOOL CancelRequested() { return g_cancelled; }

int PumpCancelDialogMessages()
{
    MSG msg;
    // The flag is tested ahead of each message, so a Cancel handled in one round ends the loop
    // with later messages still queued.
    while (!g_cancelled && ::PeekMessage(&msg, HWND(), 0, 0, PM_NOREMOVE)) {
        if (msg.message == WM_QUIT) {
            // The program is asked to end: the work stops, the quit stays for the main loop.
            return 1;
        }
        if (CWinApp* app = AfxGetApp()) {
            if (!app->PumpMessage()) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                return 1;
            }
            continue;
        }
        if (!::GetMessage(&msg, HWND(), 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return 1;
        }
        if (!(g_box && g_box->m_hWnd && ::IsDialogMessage(g_box->m_hWnd, &msg))) {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
    }
    return g_cancelled ? 1 : 0;
}
