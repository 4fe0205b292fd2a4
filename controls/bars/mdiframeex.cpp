/*
 * Cuts a command's prompt at its newline before the status line gets it, and records the preview
 * mode on its way to the framework.
 */
#include "controls/bars/mdiframeex.h"

#include <cstring>

IMPLEMENT_DYNCREATE(CMDIFrameWndEx, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMDIFrameWndEx, CMDIFrameWnd)
ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
END_MESSAGE_MAP()

CMDIFrameWndEx::~CMDIFrameWndEx() = default;

void CMDIFrameWndEx::OnSetPreviewMode(BOOL bPreview, CPrintPreviewState* state)
{
    // Set first, so code run by the framework's switch already sees the new mode.
    m_bInPrintPreview = bPreview;
    CMDIFrameWnd::OnSetPreviewMode(bPreview, state);
}

LRESULT CMDIFrameWndEx::OnSetMessageString(WPARAM id, LPARAM text)
{
    if (id != 0) {
        char buffer[256] = "";
        if (::LoadString(AfxGetResourceHandle(), static_cast<UINT>(id), buffer, sizeof buffer) > 0)
            if (char* newline = std::strchr(buffer, '\n')) {
                *newline = '\0';
                // Id 0 makes the framework take the text itself rather than load the string again.
                // The buffer need only last for this direct call.
                CFrameWnd::OnSetMessageString(0, reinterpret_cast<LPARAM>(buffer));
                return 1;
            }
    }
    CFrameWnd::OnSetMessageString(id, text);
    return 1;
}
