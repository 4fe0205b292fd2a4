/*
 * Scans a picture into a global memory block, lets a dialog save it and, when the document has a
 * current object list, inserts the saved file through the document's pending-picture record.
 * Another command opens the source manager only to choose a source. Both look for a data source
 * first and stop with a message when there is none.
 */
#include "app/scancommands.h"

#include "app/dialogs/acquiredpicturedialog.h"
#include "app/dialogs/messages.h"
#include "app/orvapp.h"
#include "app/pictureops.h"
#include "app/core/pathmanager.h"
#include "view/editing/documentedits.h"
#include "graphics/acquire/picturetwain.h"
#include "platform/kernel/debugtrace.h"
#include "platform/kernel/memory.h"

BOOL IsScanningInstalled() { return CPictureTwain().IsTwainInstalled(); }

CString ScanPicture(CWnd* window, COrvDoc* document)
{
    const HWND parent = window ? window->GetSafeHwnd() : HWND();
    HGLOBAL bitmap;
    {
        // The scanning object lives only in this block, so it is gone before the dialog opens.
        CPictureTwain twain;
        if (!twain.HasDataSource(parent)) {
            ShowLibraryMessage(window, CPictureTwain::IDS_NO_SOURCE, 0, MB_OK | MB_ICONEXCLAMATION);
            return CString();
        }
        bitmap = twain.Acquire(parent);
        if (!bitmap) {
            if (twain.GetLastError().code != CTwain::kCancelled)
                twain.ReportError();
            return CString();
        }
    }
    CAcquiredPictureDialog dialog(window);
    dialog.m_addToCollection = 1;
    const int result = dialog.DoModal(document, bitmap);
    // The bitmap is this function's to free, and the dialog needs it only until DoModal returns.
    GlobalFree(bitmap);
    if (result != IDOK)
        return CString();
    if (document && document->GetCurrentObjectList()) {
        document->ClearPictureInfo();
        document->m_pendingPicture.reference = GetPathManager().MakeFileReference(dialog.GetPath(), nullptr);
        document->m_pendingPicture.flags = 1;
        // The create command is entered only for an insertion that succeeded; the pending record
        // is cleared either way.
        if (InsertPendingPicture(document, nullptr, nullptr) == ERRORCODE_None)
            AddCreateCommand(document, picturecmd::kInsertChange);
        document->ClearPictureInfo();
    }
    if (dialog.m_addToCollection)
        DebugTrace("Skip AddFileToCollection: %s\r\n", kNotBuiltScannedCollection);
    return dialog.GetPath();
}

void SelectScanner(CWnd* window)
{
    const HWND parent = window ? window->GetSafeHwnd() : HWND();
    CPictureTwain twain;
    if (!twain.HasDataSource(parent)) {
        ShowLibraryMessage(window, CPictureTwain::IDS_NO_SOURCE, 0, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (twain.OpenSourceManager(parent)) {
        twain.SelectSource();
        twain.CloseSourceManager();
    }
}
