// Threads: one thread only, the message loop's.
// Data objects and drag and drop between the program's windows: COleDataSource offers
// formats (cached blocks, or rendered when a reader asks) and starts a drag;
// COleDataObject reads the formats of a drag or of the clipboard; COleDropTarget makes a
// window a place to drop on and hands what happens to the window's view.
//
// Everything runs in one program through the window manager's drag loop
// (platform/user/dragdrop.h); there is no embedding of other programs' objects.
// Files dropped from the desktop reach a registered window as a data object offering
// CF_HDROP; such a window gets no WM_DROPFILES for them, even when it accepts files too.
#pragma once

#include "platform/winframework/afxwin.h"
#include "platform/user/clipboard.h"
#include "platform/user/dragdrop.h"

#include <memory>
#include <vector>

class CFile;
class COleDataSource;

using CLIPFORMAT = WORD;
inline constexpr DWORD TYMED_NULL = 0, TYMED_HGLOBAL = 1, TYMED_FILE = 2, TYMED_ISTREAM = 4, TYMED_ISTORAGE = 8,
                       TYMED_GDI = 16, TYMED_MFPICT = 32;
inline constexpr DWORD DVASPECT_CONTENT = 1, DVASPECT_THUMBNAIL = 2, DVASPECT_ICON = 4, DVASPECT_DOCPRINT = 8;

// How a format is offered. ptd (a target device) is always null here.
struct FORMATETC {
    CLIPFORMAT cfFormat = 0;
    void* ptd = nullptr;
    DWORD dwAspect = DVASPECT_CONTENT;
    LONG lindex = -1;
    DWORD tymed = TYMED_HGLOBAL;
};

// The data of a drag, or of the clipboard, for reading. Not copyable; attached to
// nothing it offers nothing.
class COleDataObject {
public:
    COleDataObject() = default;
    ~COleDataObject();
    COleDataObject(const COleDataObject&) = delete;
    COleDataObject& operator=(const COleDataObject&) = delete;

    // Reads the drag data, or what a source offers (not owned; it must outlive the
    // attachment).
    void Attach(user::DragData* data);
    void Attach(COleDataSource* source);
    // Reads what is on the clipboard at each call.
    BOOL AttachClipboard();
    void Release();

    // Walks the formats in the order they are offered.
    void BeginEnumFormats();
    BOOL GetNextFormat(FORMATETC* format);
    BOOL IsDataAvailable(CLIPFORMAT format, FORMATETC* formatEtc = nullptr);
    // A new block with the format's bytes, which the caller frees; null when it is not
    // offered, is not a memory block (bitmaps, palettes) or could not be rendered.
    HGLOBAL GetGlobalData(CLIPFORMAT format, FORMATETC* formatEtc = nullptr);
    // The same bytes as a memory file the caller deletes; null as above.
    CFile* GetFileData(CLIPFORMAT format, FORMATETC* formatEtc = nullptr);

private:
    user::DragData* m_data = nullptr;
    std::unique_ptr<user::DragData> m_clipboard;
    std::vector<UINT> m_enum;
    size_t m_next = 0;
};

// Data offered to a drag. Cached blocks belong to the source from then on and are freed
// with it; delayed formats are rendered at each read by the On...Data overrides.
class COleDataSource : public CCmdTarget {
    DECLARE_DYNAMIC(COleDataSource)
public:
    COleDataSource();
    ~COleDataSource() override;

    // Replaces an earlier offer of the format.
    void CacheGlobalData(CLIPFORMAT format, HGLOBAL data, FORMATETC* formatEtc = nullptr);
    void DelayRenderData(CLIPFORMAT format, FORMATETC* formatEtc = nullptr);
    void DelayRenderFileData(CLIPFORMAT format, FORMATETC* formatEtc = nullptr);
    void Empty();

    // Drags the data from the window holding the mouse (the capture, else the window
    // under it). Nothing is dragged until the mouse leaves startRect (screen
    // coordinates; null: the system's drag distance around the mouse). Answers the
    // effect of the drop, or DROPEFFECT_NONE for a click, Esc, the other button, or a
    // release where nothing takes the data.
    DROPEFFECT DoDragDrop(DWORD effects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          const RECT* startRect = nullptr);

    // Renders a format offered by DelayRenderData into a new block (*global is null on
    // entry); FALSE when it cannot.
    virtual BOOL OnRenderGlobalData(FORMATETC* format, HGLOBAL* global);
    // Renders a format offered by DelayRenderFileData by writing it into the file.
    virtual BOOL OnRenderFileData(FORMATETC* format, CFile* file);

private:
    enum class Kind { Cached, Global, File };
    struct Entry {
        FORMATETC format;
        Kind kind = Kind::Cached;
        HGLOBAL data;
    };
    class Offer;
    void Put(Entry entry);
    HGLOBAL Render(UINT format);

    std::vector<Entry> m_entries;
    std::unique_ptr<Offer> m_offer;
    friend class COleDataObject;
};

// Makes a window a place to drop on. The default handlers pass every call on to the
// window's view (CView::OnDragEnter and the others); other windows take nothing.
// Points are the window's client points.
class COleDropTarget : public CCmdTarget {
    DECLARE_DYNAMIC(COleDropTarget)
public:
    COleDropTarget();
    ~COleDropTarget() override;

    // Also lets files dropped from the desktop reach the window. FALSE when the window
    // does not exist or this target is registered already.
    BOOL Register(CWnd* wnd);
    void Revoke();

    virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
    virtual void OnDragLeave(CWnd* wnd);
    virtual BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT dropEffect, CPoint point);

private:
    class Listener;
    std::unique_ptr<Listener> m_listener;
    HWND m_hWnd;
};
