/*
 * Carries blocks of formatted data from a source or the clipboard to a reader, and routes drag
 * events to a window's view. Readers use one small interface, which lists formats and fetches a
 * block; behind it is either the clipboard or a source that copies or renders on request. Blocks
 * given to a reader are the reader's to free, so cached and clipboard ones are copied first. In a
 * drag, the source hands its offer to the window manager's loop, which calls the registered
 * target; the target wraps the data in a temporary reader for each call that carries data.
 */
#include "platform/winframework/afxole.h"

#include "platform/framework/exceptions.h"
#include "platform/framework/memfile.h"
#include "platform/gdi/metafile.h"
#include "platform/kernel/memory.h"
#include "platform/shell/shellapi.h"
#include "platform/winframework/afxdoc.h"

#include <cstring>

namespace {

bool IsGdiFormat(UINT f)
{
    return f == CF_BITMAP || f == CF_PALETTE || f == CF_DSPBITMAP || (f >= CF_GDIOBJFIRST && f <= CF_GDIOBJLAST);
}
bool IsMetafileFormat(UINT f) { return f == CF_METAFILEPICT || f == CF_DSPMETAFILEPICT; }

// The medium follows from the format alone: a GDI handle, a metafile picture, or a plain memory
// block for everything else.
FORMATETC FormatOf(UINT format)
{
    FORMATETC f;
    f.cfFormat = static_cast<CLIPFORMAT>(format);
    f.tymed = IsGdiFormat(format) ? TYMED_GDI : IsMetafileFormat(format) ? TYMED_MFPICT : TYMED_HGLOBAL;
    return f;
}

// A copy of a METAFILEPICT block with a metafile of its own.
HGLOBAL CopyPicture(HGLOBAL block)
{
    // The block copy duplicates only the handle inside, so at this point both blocks name the same
    // metafile.
    HGLOBAL copy = user::CopyGlobalBlock(block);
    auto* pict = copy ? static_cast<METAFILEPICT*>(GlobalLock(copy)) : nullptr;
    if (!pict)
        return copy;
    // The size is checked before hMF is read, since a shorter block does not hold the whole
    // structure.
    bool ok = GlobalSize(copy) >= sizeof(METAFILEPICT);
    if (ok && pict->hMF) {
        pict->hMF = CopyMetaFile(pict->hMF, nullptr);
        ok = pict->hMF != HMETAFILE();
    }
    GlobalUnlock(copy);
    // Only the block is freed: its hMF is by now null or still the metafile of the original block.
    if (!ok) {
        GlobalFree(copy);
        return HGLOBAL();
    }
    return copy;
}

// What is on the clipboard, read afresh at each call.
class ClipboardData : public user::DragData {
public:
    std::vector<UINT> Formats() override
    {
        std::vector<UINT> formats;
        if (!OpenClipboard(HWND()))
            return formats;
        // Zero starts the enumeration, and a zero result ends it.
        for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
            formats.push_back(f);
        CloseClipboard();
        return formats;
    }
    HGLOBAL GetData(UINT format) override
    {
        if (IsGdiFormat(format) || !OpenClipboard(HWND()))
            return HGLOBAL();
        // The clipboard keeps ownership of this handle, so the copy has to be made before
        // CloseClipboard.
        HGLOBAL held = GetClipboardData(format);
        HGLOBAL copy = !held ? HGLOBAL() : IsMetafileFormat(format) ? CopyPicture(held) : user::CopyGlobalBlock(held);
        CloseClipboard();
        return copy;
    }
};

}  // namespace

// ---- COleDataObject ----

COleDataObject::~COleDataObject() { Release(); }

void COleDataObject::Attach(user::DragData* data)
{
    Release();
    m_data = data;
}

BOOL COleDataObject::AttachClipboard()
{
    Release();
    m_clipboard = std::make_unique<ClipboardData>();
    // A plain pointer into m_clipboard, so the reading methods need not know whether the data is
    // owned or borrowed.
    m_data = m_clipboard.get();
    return TRUE;
}

void COleDataObject::Release()
{
    // Only the clipboard reader is owned and destroyed here; data passed to Attach is just
    // forgotten. The enumeration is reset too, so formats of the old data cannot be walked after a
    // new attachment.
    m_data = nullptr;
    m_clipboard.reset();
    m_enum.clear();
    m_next = 0;
}

void COleDataObject::BeginEnumFormats()
{
    // Takes a snapshot: formats that appear or go during the walk are not noticed until the next
    // BeginEnumFormats.
    m_enum = m_data ? m_data->Formats() : std::vector<UINT>();
    m_next = 0;
}

BOOL COleDataObject::GetNextFormat(FORMATETC* format)
{
    if (m_next >= m_enum.size())
        return FALSE;
    // With a null format the walk still advances by one.
    if (format)
        *format = FormatOf(m_enum[m_next]);
    ++m_next;
    return TRUE;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format, FORMATETC* formatEtc)
{
    if (!m_data || (formatEtc && formatEtc->ptd))
        return FALSE;
    // One shared medium bit is enough. For a plain memory format, a request for TYMED_HGLOBAL |
    // TYMED_FILE (3) meets 1 and succeeds, while TYMED_MFPICT (32) fails. The medium compared is
    // the one derived from the format, not the one the source stated in its own FORMATETC.
    for (UINT f : m_data->Formats())
        if (f == format)
            return !formatEtc || (formatEtc->tymed & FormatOf(f).tymed) ? TRUE : FALSE;
    return FALSE;
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT format, FORMATETC* formatEtc)
{
    // IsDataAvailable also answers FALSE when nothing is attached, which guards the use of m_data
    // below.
    if (IsGdiFormat(format) || !IsDataAvailable(format, formatEtc))
        return HGLOBAL();
    return m_data->GetData(format);
}

CFile* COleDataObject::GetFileData(CLIPFORMAT format, FORMATETC* formatEtc)
{
    if (IsMetafileFormat(format))
        return nullptr;  // the bytes of a picture block mean nothing without its metafile
    HGLOBAL block = GetGlobalData(format, formatEtc);
    const BYTE* bytes = block ? static_cast<const BYTE*>(GlobalLock(block)) : nullptr;
    if (!bytes) {
        if (block)
            GlobalFree(block);
        return nullptr;
    }
    auto* file = new CMemFile;
    file->Write(bytes, static_cast<UINT>(GlobalSize(block)));
    // Writing left the position at the end; the caller expects to read from the first byte.
    file->SeekToBegin();
    GlobalUnlock(block);
    GlobalFree(block);
    return file;
}

// ---- COleDataSource ----

// The source's formats as the drag loop sees them.
class COleDataSource::Offer : public user::DragData {
public:
    // Holds a reference to the source and no data of its own, so later changes to the source's
    // entries show through at once.
    explicit Offer(COleDataSource& source) : m_source(source) {}
    std::vector<UINT> Formats() override
    {
        std::vector<UINT> formats;
        for (const Entry& e : m_source.m_entries)
            formats.push_back(e.format.cfFormat);
        return formats;
    }
    HGLOBAL GetData(UINT format) override { return m_source.Render(format); }

private:
    COleDataSource& m_source;
};

// The offer lives inside the source, so the source must outlive the attachment. A null source
// leaves the object attached to nothing.
void COleDataObject::Attach(COleDataSource* source) { Attach(source ? source->m_offer.get() : nullptr); }

IMPLEMENT_DYNAMIC(COleDataSource, CCmdTarget)

COleDataSource::COleDataSource() : m_offer(std::make_unique<Offer>(*this)) {}

COleDataSource::~COleDataSource() { Empty(); }

// Keeps one entry per format. A replacement stays at the old position, so the order in which
// formats are offered does not change.
void COleDataSource::Put(Entry entry)
{
    for (Entry& e : m_entries) {
        if (e.format.cfFormat != entry.format.cfFormat)
            continue;
        // When the same block is cached again it must survive, because the new entry still refers
        // to it.
        if (e.data && e.data != entry.data)
            GlobalFree(e.data);
        e = entry;
        return;
    }
    m_entries.push_back(entry);
}

void COleDataSource::CacheGlobalData(CLIPFORMAT format, HGLOBAL data, FORMATETC* formatEtc)
{
    Entry e{formatEtc ? *formatEtc : FormatOf(format), Kind::Cached, data};
    // The format argument wins over the one in formatEtc, because lookups go by cfFormat. The
    // delayed variants do the same.
    e.format.cfFormat = format;
    Put(e);
}

void COleDataSource::DelayRenderData(CLIPFORMAT format, FORMATETC* formatEtc)
{
    Entry e{formatEtc ? *formatEtc : FormatOf(format), Kind::Global, HGLOBAL()};
    e.format.cfFormat = format;
    Put(e);
}

void COleDataSource::DelayRenderFileData(CLIPFORMAT format, FORMATETC* formatEtc)
{
    Entry e{formatEtc ? *formatEtc : FormatOf(format), Kind::File, HGLOBAL()};
    e.format.cfFormat = format;
    Put(e);
}

// The offer itself stays, so a reader still attached simply finds no formats.
void COleDataSource::Empty()
{
    for (const Entry& e : m_entries)
        if (e.data)
            GlobalFree(e.data);
    m_entries.clear();
}

// The defaults decline, so a delayed format yields a null block unless a derived class overrides
// the matching handler.
BOOL COleDataSource::OnRenderGlobalData(FORMATETC*, HGLOBAL*) { return FALSE; }
BOOL COleDataSource::OnRenderFileData(FORMATETC*, CFile*) { return FALSE; }

HGLOBAL COleDataSource::Render(UINT format)
{
    for (Entry& e : m_entries) {
        if (e.format.cfFormat != format)
            continue;
        // The handler gets a copy, so whatever it writes there leaves the stored entry unchanged.
        FORMATETC asked = e.format;
        switch (e.kind) {
        // A copy, because the reader frees what it gets and the cached block must serve later
        // reads.
        case Kind::Cached: return user::CopyGlobalBlock(e.data);
        case Kind::Global: {
            HGLOBAL made;
            if (OnRenderGlobalData(&asked, &made) && made)
                return made;
            // A handler may have allocated a block and then reported failure; it is freed here,
            // since no reader will receive it.
            if (made)
                GlobalFree(made);
            return HGLOBAL();
        }
        case Kind::File: {
            CMemFile file;
            BOOL ok = FALSE;
            TRY { ok = OnRenderFileData(&asked, &file); }
            CATCH_ALL(ex)
            {
                // An exception from the handler ends here and counts as a failed render, so it
                // does not travel into the reader's code.
                ex->Delete();
                ok = FALSE;
            }
            END_CATCH_ALL
            if (!ok)
                return HGLOBAL();
            DWORD size = file.GetLength();
            // A movable allocation of zero bytes gives a block without usable memory, so an empty
            // result still gets one byte.
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
            if (void* to = block ? GlobalLock(block) : nullptr) {
                if (size)
                    std::memcpy(to, file.GetData(), size);
                GlobalUnlock(block);
            }
            return block;
        }
        }
    }
    return HGLOBAL();
}

DROPEFFECT COleDataSource::DoDragDrop(DWORD effects, const RECT* startRect)
{
    POINT cursor;
    GetCursorPos(&cursor);
    HWND source = GetCapture();
    if (!source)
        source = WindowFromPoint(cursor);
    // With no window under the mouse, or only the desktop, there is nothing to drag from.
    if (!source || source == GetDesktopWindow())
        return DROPEFFECT_NONE;
    RECT start = startRect ? *startRect : user::DragStartRect(cursor);
    return user::DoDragLoop(source, *m_offer, effects, start);
}

// ---- COleDropTarget ----

// Hands the window manager's calls to the target's handlers, in client points. The
// target (and its window) may be deleted inside a handler, so nothing is touched after.
class COleDropTarget::Listener : public user::DropTarget {
public:
    explicit Listener(COleDropTarget& target) : m_target(target) {}

    DROPEFFECT DragEnter(HWND hwnd, user::DragData& data, DWORD keys, POINT screen, DROPEFFECT) override
    {
        // The reader lives on the stack and is valid only during this call; a handler must not
        // keep its address.
        COleDataObject object;
        object.Attach(&data);
        return m_target.OnDragEnter(CWnd::FromHandle(hwnd), &object, keys, Client(hwnd, screen));
    }
    DROPEFFECT DragOver(HWND hwnd, user::DragData& data, DWORD keys, POINT screen, DROPEFFECT) override
    {
        COleDataObject object;
        object.Attach(&data);
        return m_target.OnDragOver(CWnd::FromHandle(hwnd), &object, keys, Client(hwnd, screen));
    }
    void DragLeave(HWND hwnd) override { m_target.OnDragLeave(CWnd::FromHandle(hwnd)); }
    DROPEFFECT Drop(HWND hwnd, user::DragData& data, DWORD, POINT screen, DROPEFFECT effect) override
    {
        COleDataObject object;
        object.Attach(&data);
        // The loop's effect is reported back only when the handler accepts the drop; a refusal
        // turns it into DROPEFFECT_NONE.
        return m_target.OnDrop(CWnd::FromHandle(hwnd), &object, effect, Client(hwnd, screen)) ? effect
                                                                                              : DROPEFFECT_NONE;
    }

private:
    static CPoint Client(HWND hwnd, POINT screen)
    {
        ::ScreenToClient(hwnd, &screen);
        return CPoint(screen);
    }
    COleDropTarget& m_target;
};

IMPLEMENT_DYNAMIC(COleDropTarget, CCmdTarget)

COleDropTarget::COleDropTarget() : m_listener(std::make_unique<Listener>(*this)) {}

COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(CWnd* wnd)
{
    HWND hwnd = CWnd::SafeHwnd(wnd);
    // Registration comes last in the chain, so it is attempted only for an existing window and a
    // target not yet in use. On failure m_hWnd stays as it was.
    if (m_hWnd || !::IsWindow(hwnd) || !user::RegisterDropTarget(hwnd, m_listener.get()))
        return FALSE;
    m_hWnd = hwnd;
    orv::shell::ListenForDesktopDrops();
    return TRUE;
}

void COleDropTarget::Revoke()
{
    // The window may have gone (and its handle been given to another) since.
    if (m_hWnd && user::RegisteredDropTarget(m_hWnd) == m_listener.get())
        user::RevokeDropTarget(m_hWnd);
    // Cleared in either case, so the target can be registered again, for this window or another.
    m_hWnd = HWND();
}

namespace {
// Null for a null window or one that is not a view; the handlers below then refuse the data.
CView* ViewOf(CWnd* wnd) { return wnd && wnd->IsKindOf(RUNTIME_CLASS(CView)) ? static_cast<CView*>(wnd) : nullptr; }
}  // namespace

DROPEFFECT COleDropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point)
{
    CView* view = ViewOf(wnd);
    return view ? view->OnDragEnter(data, keyState, point) : DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point)
{
    CView* view = ViewOf(wnd);
    return view ? view->OnDragOver(data, keyState, point) : DROPEFFECT_NONE;
}

void COleDropTarget::OnDragLeave(CWnd* wnd)
{
    if (CView* view = ViewOf(wnd))
        view->OnDragLeave();
}

BOOL COleDropTarget::OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT dropEffect, CPoint point)
{
    CView* view = ViewOf(wnd);
    return view ? view->OnDrop(data, dropEffect, point) : FALSE;
}

// ---- the view's defaults ----

DROPEFFECT CView::OnDragEnter(COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
// A view that overrides only OnDragEnter still refuses here as the mouse moves on, so a view that
// takes drops needs both, and OnDrop as well.
DROPEFFECT CView::OnDragOver(COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
void CView::OnDragLeave() {}
BOOL CView::OnDrop(COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }
