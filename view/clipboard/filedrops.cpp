/*
 * Takes picture files dropped on a view and makes picture objects of them. Each new view's window
 * is registered with one shared drop target, which finds the view again from the window handle at
 * every call. Drop turns the file list and the screen point into DOS paths and document units and
 * hands them to PlaceDroppedFiles. That makes all the pictures first and only then touches the
 * page, so that the files of one drop share one selection and one Undo step.
 */
#include "view/clipboard/filedrops.h"

#include "app/core/resourcestring.h"
#include "graphics/pictures/pictureobject.h"
#include "pageobjects/graphicimportinfo.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/memory.h"
#include "platform/shell/shellapi.h"
#include "platform/user/clipboard.h"
#include "platform/user/dragdrop.h"
#include "storage/documentdatabase.h"
#include "view/editing/documentedits.h"
#include "view/editing/objectcommands.h"
#include "view/selection/selection.h"

#include <sys/stat.h>

namespace {

// A file that can be read and is not too large to take in.
bool Acceptable(const std::string& dosPath)
{
    // A link to a picture counts as the picture, because stat follows it; folders and devices are
    // turned away by S_ISREG. A file of exactly the limit is still taken.
    struct stat st {};
    return ::stat(DosPathToHost(dosPath).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<uint64_t>(st.st_size) <= filedrop::kMaxDroppedBytes;
}

std::vector<std::string> FilesOf(HGLOBAL block)
{
    std::vector<std::string> files;
    const HDROP drop(block.value);
    // The index 0xFFFF asks for the number of files, not for a name.
    const UINT count = ::DragQueryFile(drop, 0xFFFF, nullptr, 0);
    // At most 256 files of one drop are taken, and a name has room for 259 characters and its
    // ending zero.
    for (UINT i = 0; i < count && i < 256; ++i) {
        char name[260] = {};
        if (::DragQueryFile(drop, i, name, sizeof name) > 0)
            files.emplace_back(name);
    }
    return files;
}

class CViewDropTarget : public user::DropTarget {
public:
    DROPEFFECT DragEnter(HWND hwnd, user::DragData& data, DWORD, POINT, DROPEFFECT) override
    {
        return Takes(hwnd, data) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    DROPEFFECT DragOver(HWND hwnd, user::DragData& data, DWORD, POINT, DROPEFFECT) override
    {
        return Takes(hwnd, data) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    void DragLeave(HWND) override {}
    DROPEFFECT Drop(HWND hwnd, user::DragData& data, DWORD, POINT screen, DROPEFFECT) override
    {
        // FromHandlePermanent finds windows that already have an object and makes no temporary
        // one; the cast then leaves out those that are not document views.
        auto* view = dynamic_cast<COrvView*>(CWnd::FromHandlePermanent(hwnd));
        if (!view || !view->GetProjectDocument())
            return DROPEFFECT_NONE;
        HGLOBAL block = data.GetData(CF_HDROP);
        if (!block)
            return DROPEFFECT_NONE;
        // The names are copied into strings, so the block can be freed before the files are
        // opened.
        const std::vector<std::string> files = FilesOf(block);
        ::GlobalFree(block);
        POINT client = screen;
        ::ScreenToClient(hwnd, &client);
        LONG at[2] = {0, 0};
        view->GetRenderContext().DeviceToDocPoint(client, at);
        if (CFrameWnd* frame = view->GetParentFrame())
            frame->ActivateFrame();
        return PlaceDroppedFiles(view, files, POINT{at[0], at[1]}) > 0 ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }

private:
    // Asked again at each movement of the mouse, so it looks through the list of formats and does
    // not fetch the data.
    static bool Takes(HWND hwnd, user::DragData& data)
    {
        auto* view = dynamic_cast<COrvView*>(CWnd::FromHandlePermanent(hwnd));
        if (!view || !view->GetProjectDocument() || !view->IsPageEditable())
            return false;
        for (UINT format : data.Formats())
            if (format == CF_HDROP)
                return true;
        return false;
    }
};

CViewDropTarget& Target()
{
    // The target lives until the program ends, so the pointer given to RegisterDropTarget stays
    // valid for every view.
    static CViewDropTarget target;
    return target;
}

void OnViewMade(COrvView* view)
{
    user::RegisterDropTarget(view->GetSafeHwnd(), &Target());
    orv::shell::ListenForDesktopDrops();
}

}  // namespace

int PlaceDroppedFiles(COrvView* view, const std::vector<std::string>& files, POINT point)
{
    COrvDoc* document = view ? view->GetProjectDocument() : nullptr;
    if (!document || !document->GetCurrentObjectList())
        return 0;
    std::vector<CPictureObject*> made;
    bool refused = false;
    CDocumentDatabase* database = document->GetDatabase();
    for (const std::string& file : files) {
        CPictureObject* picture = nullptr;
        if (Acceptable(file)) {
            CGraphicImportInfo import;
            import.m_fileName = file.c_str();
            import.m_flags = 0;
            database->m_lastError = 0;
            picture = dynamic_cast<CPictureObject*>(
                database->CreateObjectOfType(OBJECT_PICTURE, reinterpret_cast<LPARAM>(&import)));
        }
        SIZE natural{};
        // A picture without a positive natural size cannot be placed and counts as refused. If the
        // object was made all the same, its references are released before it is deleted.
        if (!picture || !picture->GetNaturalSize(&natural) || natural.cx <= 0 || natural.cy <= 0) {
            if (picture) {
                picture->ReleaseReferences();
                delete picture;
            }
            refused = true;
            continue;
        }
        // The step counts the pictures made, not the files, so a refused file leaves no gap.
        // Dropped at (1000, 1000), the third picture made lies at (1900, 1900).
        const LONG shift = static_cast<LONG>(made.size()) * filedrop::kStep;
        const LONG left = point.x + shift, top = point.y + shift;
        picture->SetUnrotatedRect(left, top, left + natural.cx, top + natural.cy);
        if (document->m_currentPanel >= 0)
            picture->m_common.m_memberNumber = document->m_currentPanel;
        picture->PlaceInRect(nullptr, 0);
        made.push_back(picture);
    }
    if (!made.empty()) {
        // The old selection goes first so that the new pictures alone are selected at the end.
        // AddCreateCommand is given no objects, so it is called after all of them are appended and
        // selected.
        DeselectAll(document);
        for (CPictureObject* picture : made) {
            AppendObject(document, picture);
            RefreshObject(document, picture);
            SelectObject(document, picture);
        }
        NotifySelectionChanged(document);
        AddCreateCommand(document, cmdname::kAdd);
        document->SetModifiedFlag(TRUE);
    }
    // Several refused files give one message, shown once the others are in place.
    if (refused) {
        CString text;
        LoadResourceString(filedrop::kCannotPlace, text);
        view->MessageBox(text, nullptr, MB_OK | MB_ICONEXCLAMATION);
    }
    return static_cast<int>(made.size());
}

void RegisterFileDrops() { COrvView::SetInitialUpdateHook(OnViewMade); }
