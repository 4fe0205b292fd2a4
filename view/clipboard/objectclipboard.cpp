/*
 * Copies page objects through a small database file on disk and pastes them by duplicating out of
 * it. CopyObjects writes the file, puts a block with its path on the clipboard and promises
 * bitmaps, which the hidden owner window draws when they are asked for. Pasting opens the file
 * named in the block through CClipboardSource, or takes a bitmap when there is no private block.
 * The file has to last as long as its block: Held remembers it, and ForgetClipboardFile deletes it
 * when the clipboard is emptied or the owner window goes.
 */
#include "view/clipboard/objectclipboard.h"

#include "app/core/documentstorage.h"
#include "app/core/resourcestring.h"
#include "pageobjects/graphicimportinfo.h"
#include "pageobjects/pageobjectlist.h"
#include "pageobjects/pagerecord.h"
#include "pageobjects/placedobject.h"
#include "pageobjects/rendercontext.h"
#include "platform/kernel/dosfs.h"
#include "platform/base/muldiv.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/ticks.h"
#include "platform/user/clipboard.h"
#include "platform/winframework/afxwin.h"
#include "storage/documentdatabase.h"
#include "storage/geometry.h"
#include "storage/memorystoragefile.h"
#include "storage/tempstoragefile.h"
#include "view/clipboard/clipboardblock.h"
#include "view/clipboard/pastespecial.h"
#include "view/editing/documentedits.h"
#include "view/editing/objectcommands.h"
#include "view/selection/selection.h"
#include "view/snapshot/panelsnapshot.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr UINT kScreenDpi = 96;
constexpr LONG kMaxPicture = 2048;

// The copy this program put on the clipboard.
struct HeldCopy {
    LONG record = 0;
    RECT bounds{};
    std::string path;
    HWND owner;
};

// An empty path means that no copy is held. The owner window is kept from one copy to the next, so
// forgetting a copy leaves it alone.
HeldCopy& Held()
{
    static HeldCopy held;
    return held;
}

// Both the writing of a file and the check of a block's path take the folder from here. If they
// differed, the program would refuse its own copies.
std::string TemporaryFolder()
{
    const char* folder = CStorageFile::GetTempDirectory();
    return folder && *folder ? std::string(folder) : GetDefaultTempDirectory();
}

// A source of objects to paste or draw: the held copy's database, or another program's file
// opened for reading.
class CClipboardSource {
public:
    // The page record belongs to the opened storage's database, so it is released before the
    // storage is closed.
    ~CClipboardSource()
    {
        if (m_page)
            ReleaseRecord(m_page);
        if (m_opened)
            m_opened->Close();
    }
    // Takes the block step by step: its kind, its path, the file's header, the page record. Every
    // failure gives ERRORCODE_TypeOutOfRange, which the paste command reports to the user, unlike
    // ERRORCODE_NotFound. What has been opened by then is left to the destructor.
    ERRORCODE Open(const clipblock::Block& block)
    {
        if (block.kind != clipblock::kObjects)
            return ERRORCODE_TypeOutOfRange;
        // This program's copy and another's are read the same way, from the file.
        if (!clipblock::IsClipboardFile(block.path, TemporaryFolder()))
            return ERRORCODE_TypeOutOfRange;
        m_opened = std::make_unique<CDocumentStorage>();
        uint16_t tag = 0, kind = 0, reserved = 0;
        // The path is the clipboard file's own: no path manager's translation.
        ERRORCODE error = m_opened->CreateParts(block.path.c_str(), TRUE);
        if (error == ERRORCODE_None)
            error = m_opened->CheckHeader(&tag, &kind, &reserved, FALSE);
        if (error != ERRORCODE_None)
            return ERRORCODE_TypeOutOfRange;
        CDocumentDatabase* database = m_opened->GetDatabase();
        // The record number comes from the block and not from the database, so it is checked
        // before it is used.
        if (!database || block.record <= 0)
            return ERRORCODE_TypeOutOfRange;
        CDatabaseRecord* record = database->LockRecord(block.record, &error, CPageRecord::kType);
        // A record that is locked but turns out not to be a page has to be released here, because
        // the destructor knows only m_page.
        m_page = dynamic_cast<CPageRecord*>(record);
        if (!m_page) {
            if (record)
                ReleaseRecord(record);
            return ERRORCODE_TypeOutOfRange;
        }
        m_database = database;
        return ERRORCODE_None;
    }
    // Null until Open has succeeded. The list is part of the locked page and is valid only while
    // this source exists.
    CPageObjectList* Objects() const { return m_page ? &m_page->m_objects : nullptr; }
    CDocumentDatabase* Database() const { return m_database; }

private:
    std::unique_ptr<CDocumentStorage> m_opened;
    CPageRecord* m_page = nullptr;
    CDocumentDatabase* m_database = nullptr;
};

// The private block on the clipboard, if there is one whose bytes are whole.
BOOL ReadPrivateBlock(HWND opener, clipblock::Block* block)
{
    const UINT format = clipblock::PrivateFormat();
    if (!format || !::IsClipboardFormatAvailable(format) || !::OpenClipboard(opener))
        return FALSE;
    BOOL read = FALSE;
    // The clipboard keeps ownership of the data, so it is unlocked and not freed. Decode makes its
    // own copy of the fields before the clipboard is closed.
    if (HGLOBAL data = ::GetClipboardData(format))
        if (const void* bytes = ::GlobalLock(data)) {
            read = clipblock::Decode(bytes, ::GlobalSize(data), block);
            ::GlobalUnlock(data);
        }
    ::CloseClipboard();
    return read;
}

RECT UnionOfObjects(CPageObjectList* list)
{
    RECT bounds{};
    BOOL any = FALSE;
    for (CPageObject* object = list ? list->First() : nullptr; object; object = object->Next()) {
        const RECT r = object->GetBounds();
        // The first rectangle is taken over as it is, so that the empty starting value cannot pull
        // the union towards the origin. An empty list gives an empty rectangle, which RenderDib
        // turns away for want of a size.
        if (!any)
            bounds = r;
        else
            UnionRect32(bounds, bounds, r);
        any = TRUE;
    }
    return bounds;
}

// Lets RenderPanelSnapshot draw a list that is not on a document's page, with the union of its
// objects in the place of the panel. The list is borrowed and must outlive the snapshot.
class CListSnapshot : public CPanelSnapshotSource {
public:
    CListSnapshot(CPageObjectList* list, const RECT& bounds) : m_list(list), m_bounds(bounds) {}
    RECT GetCurrentPanelBounds() override { return m_bounds; }
    BOOL DrawPageArea(CRenderContext* context, const RECT& area) override
    {
        CRenderResult* result = nullptr;
        // An interrupted drawing is taken up again by passing its result back in. The limit on the
        // passes keeps a drawing that is interrupted each time from holding up the program for
        // good.
        for (int pass = 0; pass < 10000; ++pass) {
            result = DrawObjectList(m_list, context, &area, &area, result, 0);
            if (!result || result->m_kind != RENDER_INTERRUPTED)
                break;
        }
        const BOOL whole = !result || result->m_kind != RENDER_ERROR;
        // The kind of the result is read above, before the result is deleted.
        DeleteRenderResult(result);
        return whole;
    }

private:
    CPageObjectList* m_list;
    RECT m_bounds;
};

// The held copy drawn as a device-independent bitmap at the screen's resolution, halved
// until neither side passes 2048 pixels.
HGLOBAL RenderDib()
{
    // The picture is drawn from the file and not from the document, so it shows the objects as
    // they were when copied, whatever has been edited since.
    HeldCopy& held = Held();
    if (held.path.empty())
        return HGLOBAL();
    clipblock::Block block;
    block.kind = clipblock::kObjects;
    block.record = held.record;
    block.path = held.path;
    CClipboardSource source;
    if (source.Open(block) != ERRORCODE_None)
        return HGLOBAL();
    const RECT bounds = UnionOfObjects(source.Objects());
    // Document units are 1800 to the inch: objects 7200 units wide give 7200 * 96 / 1800 = 384
    // pixels.
    LONG w = MulDiv(bounds.right - bounds.left, kScreenDpi, 1800);
    LONG h = MulDiv(bounds.bottom - bounds.top, kScreenDpi, 1800);
    // Both sides are halved together to keep the proportions: 5000 by 3000 becomes 2500 by 1500,
    // then 1250 by 750. The lower limit of 1 keeps a long thin copy from losing its short side.
    while (w > kMaxPicture || h > kMaxPicture) {
        w = std::max<LONG>(1, w / 2);
        h = std::max<LONG>(1, h / 2);
    }
    if (w <= 0 || h <= 0)
        return HGLOBAL();
    CHugeBuffer buffer;
    CListSnapshot snapshot(source.Objects(), bounds);
    if (RenderPanelSnapshot(&buffer, MAKELONG(w, h), snapshot) != 1)
        return HGLOBAL();
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(buffer.GetBlock());
    // Header and pixels lie in one piece in the buffer, so a single copy of this size makes the
    // whole bitmap.
    const DWORD size = kSnapshotHeaderSize + header->biSizeImage;
    // The clipboard takes movable memory, and the buffer itself is gone when this function
    // returns.
    HGLOBAL dib = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    void* to = dib ? ::GlobalLock(dib) : nullptr;
    if (!to) {
        if (dib)
            ::GlobalFree(dib);
        return HGLOBAL();
    }
    std::memcpy(to, buffer.GetBlock(), size);
    ::GlobalUnlock(dib);
    return dib;
}

HBITMAP BitmapOfDib(HGLOBAL dib)
{
    const auto* bytes = static_cast<const BYTE*>(::GlobalLock(dib));
    if (!bytes)
        return HBITMAP();
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
    HDC screen = ::GetDC(HWND());
    // The pixels are looked for at the snapshot's fixed header size, so this fits bitmaps made by
    // RenderDib and not just any. The memory stays the caller's.
    HBITMAP bitmap = ::CreateDIBitmap(screen, header, CBM_INIT, bytes + kSnapshotHeaderSize,
                                      reinterpret_cast<const BITMAPINFO*>(bytes), DIB_RGB_COLORS);
    ::ReleaseDC(HWND(), screen);
    ::GlobalUnlock(dib);
    return bitmap;
}

void RenderFormat(UINT format)
{
    if (format != CF_DIB && format != CF_BITMAP)
        return;
    HGLOBAL dib = RenderDib();
    if (!dib)
        return;
    // The bitmap has pixels of its own, so the memory it was made from is freed here. In the other
    // case the memory itself goes to the clipboard, which then owns it, and it must not be freed.
    if (format == CF_BITMAP) {
        HBITMAP bitmap = BitmapOfDib(dib);
        ::GlobalFree(dib);
        if (bitmap)
            ::SetClipboardData(CF_BITMAP, HGLOBAL(bitmap.value));
        return;
    }
    ::SetClipboardData(CF_DIB, dib);
}

LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // The program that asks has the clipboard open already, so the format is supplied without
    // opening it here.
    case WM_RENDERFORMAT:
        RenderFormat(static_cast<UINT>(wParam));
        return 0;
    // Sent when the owner is about to go while promises are still open. Here the window has to
    // open the clipboard itself, and it draws just those formats that have no data yet.
    case WM_RENDERALLFORMATS:
        if (::OpenClipboard(hwnd)) {
            for (UINT format : {UINT(CF_DIB), UINT(CF_BITMAP)})
                if (::IsClipboardFormatAvailable(format) && !::GetClipboardData(format))
                    RenderFormat(format);
            ::CloseClipboard();
        }
        return 0;
    // EmptyClipboard sends this to the owner, whichever program emptied it: the block is gone, so
    // its file can go too.
    case WM_DESTROYCLIPBOARD:
        ForgetClipboardFile();
        return 0;
    case WM_DESTROY:
        // The storage file does not outlive the program's windows.
        if (Held().owner == hwnd) {
            ForgetClipboardFile();
            Held().owner = HWND();
        }
        return 0;
    default:
        return ::DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Being a child of the main window, or of a view when there is no main window, the owner is
// destroyed along with it, which is what deletes the last file. A handle whose window no longer
// exists is replaced at the next copy. Without a parent there is no owner, and the copy fails.
HWND OwnerWindow(COrvDoc* document)
{
    HeldCopy& held = Held();
    if (held.owner && ::IsWindow(held.owner))
        return held.owner;
    // The class is registered once for all owner windows; after a failure the next copy tries
    // again.
    static bool registered = false;
    constexpr const char kClass[] = "OrvClipboardOwner";
    if (!registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = kClass;
        registered = ::RegisterClass(&wc) != 0;
    }
    CWnd* main = AfxGetMainWnd();
    HWND parent = main ? main->GetSafeHwnd() : HWND();
    if (!parent)
        if (COrvView* view = document ? FirstProjectView(document) : nullptr)
            parent = view->GetSafeHwnd();
    if (!parent)
        return HWND();
    held.owner = ::CreateWindow(kClass, "clipboard", WS_CHILD, 0, 0, 1, 1, parent, HMENU(), HINSTANCE(), nullptr);
    return held.owner;
}

// A new clipboard database: the stream header of a clipboard file and a document record.
std::unique_ptr<CDocumentStorage> NewClipboardStorage(ERRORCODE* error)
{
    auto storage = std::make_unique<CDocumentStorage>();
    auto* file = new (std::nothrow) CTempStorageFile("~xxxC");
    // A temporary file without a name could not be made. Deleting a null pointer does nothing, so
    // one branch serves both failures.
    if (!file || !file->GetName() || !*file->GetName()) {
        delete file;
        *error = ERRORCODE_NotFound;
        return nullptr;
    }
    if (!storage->AdoptStorageFile(file)) {
        *error = ERRORCODE_OutOfMemory;
        return nullptr;
    }
    *error = storage->CreateParts(nullptr, FALSE);
    // Each step runs only if the one before it succeeded, so the first error is the one that is
    // kept, and a single place closes the storage.
    if (*error == ERRORCODE_None)
        *error = storage->WriteHeader(docheader::kClipboardText, docheader::kCurrentTag, docheader::kDocument, 0);
    if (*error == ERRORCODE_None)
        *error = storage->InitDocumentRecord(DirectoryCreationBlock{});
    if (*error != ERRORCODE_None) {
        storage->Close();
        return nullptr;
    }
    return storage;
}

// Duplicates of the objects into the list (of another database), text frames linked as the
// sources are; FALSE when a duplicate failed (those made stay in the list).
ERRORCODE DuplicateInto(const std::vector<CPageObject*>& objects, CDocumentDatabase* from, CPageObjectList* list,
                        std::vector<CPageObject*>* made, BOOL reflow)
{
    // Collects which text frame record was copied to which. The links can be set only after the
    // loop, when both ends of each link have their copies.
    CMapPtrToPtr map;
    ERRORCODE result = ERRORCODE_None;
    for (CPageObject* object : objects) {
        ERRORCODE error = ERRORCODE_None;
        CDocumentObject* duplicate = object->Duplicate(list->m_database, &error);
        auto* copy = dynamic_cast<CPageObject*>(duplicate);
        if (error != ERRORCODE_None || !copy) {
            // A duplicate that came with an error is undone at once: references first, then the
            // object. One that is not a page object is just deleted.
            if (copy)
                copy->ReleaseReferences();
            delete duplicate;
            result = error != ERRORCODE_None ? error : ERRORCODE_OutOfMemory;
            break;
        }
        CDocumentDatabase::MapCopiedFrameRecords(object, copy, map);
        made->push_back(copy);
    }
    // The copies go into the list even after a failure, so that each has an owner and the caller
    // can clear them away with the list.
    for (CPageObject* copy : *made)
        list->AddTail(copy);
    CDocumentDatabase::RelinkCopiedTextFrames(from, map, reflow, list->m_database);
    return result;
}

// The written database in a file of its own that no storage holds open, so that the user's
// other programs may read it: created exclusively with mode 0600 under the clipboard's prefix.
// "" when it cannot be made.
std::string LastingCopy(CDocumentStorage* storage)
{
    CStorageFile* file = storage->GetStorageFile();
    if (!file || !file->GetName())
        return {};
    std::string bytes;
    {
        std::ifstream in(DosPathToHost(file->GetName()), std::ios::binary);
        // Reads the file by its name and not through the storage, so the caller must have flushed
        // everything to it beforehand.
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof())
            return {};
    }
    std::string name;
    const int fd = CreateUniqueTempFile(TemporaryFolder(), NumberedTempPrefix("~xxxC"), name);
    if (fd < 0)
        return {};
    // An empty file counts as a failure too, as no database can be read from it.
    const bool written = !bytes.empty() && WriteAllToHost(fd, bytes.data(), bytes.size()) == 0;
    ::close(fd);
    // A file written in part is removed at once, since its name is not yet known to anyone who
    // could delete it later.
    if (!written) {
        ::unlink(DosPathToHost(name).c_str());
        return {};
    }
    return name;
}

}  // namespace

void ForgetClipboardFile()
{
    HeldCopy& held = Held();
    // May be called again without harm, as the path is cleared after the first time. That happens
    // when emptying the clipboard has already told the owner window to forget.
    if (!held.path.empty())
        ::unlink(DosPathToHost(held.path).c_str());
    held.record = 0;
    held.path.clear();
    held.bounds = RECT{};
}

ERRORCODE CopyObjects(COrvDoc* document)
{
    const std::vector<CPageObject*> selection = GetSelection(document);
    // There is nothing to copy without a selection or when it starts with a reserved text frame;
    // -2 tells this apart from an error.
    if (selection.empty() || IsReservedTextFrame(selection.front()))
        return -2;
    ERRORCODE error = ERRORCODE_None;
    std::unique_ptr<CDocumentStorage> storage = NewClipboardStorage(&error);
    if (!storage)
        return error;
    CDocumentDatabase* database = storage->GetDatabase();
    auto* page = dynamic_cast<CPageRecord*>(database->NewRecord(CPageRecord::kType, 0));
    if (!page) {
        storage->Close();
        return database->m_lastError ? database->m_lastError : ERRORCODE_OutOfMemory;
    }
    // The number is read while the page is still locked; after ReleaseRecord the pointer must not
    // be used again.
    const LONG record = page->GetNumber();
    std::vector<CPageObject*> copies;
    error = DuplicateInto(selection, document->GetDatabase(), &page->m_objects, &copies, FALSE);
    ReleaseRecord(page, TRUE);
    // The order counts: the storage hands its changes to the file, then the file goes to the disk,
    // where LastingCopy reads it.
    if (error == ERRORCODE_None)
        error = storage->Flush();
    // Whole on the disk: another program of the user's reads it from there.
    if (error == ERRORCODE_None && storage->GetStorageFile())
        error = storage->GetStorageFile()->Flush();
    if (error != ERRORCODE_None) {
        storage->Close();
        return error;
    }
    clipblock::Block block;
    block.kind = clipblock::kObjects;
    block.record = record;
    // The copy is made while the storage is still open, so that its temporary file is there to be
    // read. An empty path tells of a failure and is looked at after the storage is closed.
    block.path = LastingCopy(storage.get());
    storage->Close();
    if (block.path.empty())
        return ERRORCODE_IOError;
    // The place of the panel travels with the block, so that pasting can keep the objects where
    // they lay relative to it.
    document->GetPanelBounds(&block.bounds, -1);
    BYTE bytes[clipblock::kSize];
    HWND owner = OwnerWindow(document);
    // The tests stand in this order so that the clipboard is opened only when everything else is
    // ready. The new file is not yet in Held, so it has to be deleted here.
    if (!clipblock::Encode(block, bytes) || !owner || !::OpenClipboard(owner)) {
        ::unlink(DosPathToHost(block.path).c_str());
        return owner ? ERRORCODE_Busy : ERRORCODE_IOError;
    }
    // Emptying tells the owner of the last copy, which may be this window, to forget it.
    ::EmptyClipboard();
    // Held is filled after the clipboard is emptied and not before: the message that emptying
    // sends to this window would otherwise delete the file just made.
    HeldCopy& held = Held();
    held.record = record;
    held.bounds = block.bounds;
    held.path = block.path;
    HGLOBAL data = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, clipblock::kSize);
    BOOL put = FALSE;
    if (void* to = data ? ::GlobalLock(data) : nullptr) {
        std::memcpy(to, bytes, sizeof bytes);
        ::GlobalUnlock(data);
        // Once this succeeds the memory belongs to the clipboard and is not freed here.
        put = ::SetClipboardData(clipblock::PrivateFormat(), data) != HGLOBAL();
    } else if (data) {
        ::GlobalFree(data);
    }
    // A null handle promises a format without drawing it. The owner window supplies it at
    // WM_RENDERFORMAT, for which Held must already name the file.
    if (put) {
        ::SetClipboardData(CF_DIB, HGLOBAL());
        ::SetClipboardData(CF_BITMAP, HGLOBAL());
    } else {
        ::EmptyClipboard();
        ForgetClipboardFile();
    }
    ::CloseClipboard();
    return put ? ERRORCODE_None : ERRORCODE_OutOfMemory;
}

ERRORCODE CutObjects(COrvDoc* document)
{
    const ERRORCODE error = CopyObjects(document);
    // The objects are deleted only when the copy has succeeded, so a failed Cut leaves the page as
    // it was.
    if (error == ERRORCODE_None)
        DeleteSelection(document, FALSE, cmdname::kCut);
    return error;
}

WORD GetPrivateKind()
{
    clipblock::Block block;
    if (!ReadPrivateBlock(Held().owner, &block))
        return 0;
    // The path is checked as well as the form of the block, so that Paste is not offered for a
    // block whose file has gone or lies elsewhere.
    return clipblock::IsClipboardFile(block.path, TemporaryFolder()) ? block.kind : 0;
}

BOOL CanPasteObjects()
{
    // The program's own copies promise a bitmap too. It therefore counts only when the private
    // format is missing altogether.
    return GetPrivateKind() == clipblock::kObjects ||
           (!::IsClipboardFormatAvailable(clipblock::PrivateFormat()) && ::IsClipboardFormatAvailable(CF_DIB));
}

namespace {

// Another program's picture (a device-independent bitmap) as a picture object in the middle
// of the current panel: the bitmap, made a BMP file in memory, is kept in the document under
// the name "<user>\<stamp>\CLIP.BMP" (a new stamp each paste).
ERRORCODE PasteBitmap(COrvView* view, COrvDoc* document)
{
    if (!::IsClipboardFormatAvailable(CF_DIB) || !::OpenClipboard(view->GetSafeHwnd()))
        return ERRORCODE_NotFound;
    std::string file;
    if (HGLOBAL data = ::GetClipboardData(CF_DIB))
        if (const auto* bytes = static_cast<const BYTE*>(::GlobalLock(data))) {
            const DWORD size = ::GlobalSize(data);
            const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
            // The header must be a BITMAPINFOHEADER or a longer one and must end inside the block,
            // because the offset of the pixels is worked out from its fields.
            if (size >= sizeof(BITMAPINFOHEADER) && header->biSize >= 40 && header->biSize < size) {
                // With no count given, a bitmap of 8 bits or fewer has a full colour table, 16
                // entries for 4 bits and 256 for 8; deeper ones have none.
                DWORD colours = header->biClrUsed ? header->biClrUsed
                                : header->biBitCount <= 8 ? (DWORD(1) << header->biBitCount)
                                                          : 0;
                // The 14 bytes are the BMP file header that clipboard data lacks. With a 40-byte
                // header the pixels begin at 14 + 40 + 256 * 4 = 1078 for 8 bits and at 54 for 24
                // bits.
                const uint64_t offset = 14 + uint64_t(header->biSize) + uint64_t(std::min<DWORD>(colours, 256)) * 4;
                const uint64_t total = 14 + uint64_t(size);
                file.assign(14, '\0');
                file[0] = 'B', file[1] = 'M';
                // The file's size goes to byte 2 and the offset of the pixels to byte 10, both
                // with the lowest byte first.
                for (int i = 0; i < 4; ++i) {
                    file[2 + i] = static_cast<char>((total >> (8 * i)) & 0xFF);
                    file[10 + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
                }
                file.append(reinterpret_cast<const char*>(bytes), size);
            }
            ::GlobalUnlock(data);
        }
    ::CloseClipboard();
    if (file.empty())
        return ERRORCODE_TypeOutOfRange;
    void* block = std::malloc(file.size());
    if (!block)
        return ERRORCODE_OutOfMemory;
    std::memcpy(block, file.data(), file.size());
    CMemoryStorageFile device(TRUE);
    // The block is freed here only when it was not accepted. After that the memory file has it,
    // and freeing it again would be an error.
    if (device.AppendBlock(block, static_cast<int32_t>(file.size())) != ERRORCODE_None) {
        std::free(block);
        return ERRORCODE_OutOfMemory;
    }
    char name[64];
    // A tick count of 0x1234 gives "00\00001234\CLIP.BMP".
    std::snprintf(name, sizeof name, "%02x\\%08lx\\CLIP.BMP", 0, static_cast<unsigned long>(::GetTickCount()));
    CGraphicImportInfo import;
    import.m_fileName = name;
    import.m_device = &device;
    import.m_flags = 0;
    CDocumentDatabase* database = document->GetDatabase();
    database->m_lastError = 0;
    auto* picture = dynamic_cast<CPlacedObject*>(
        database->CreateObjectOfType(OBJECT_PICTURE, reinterpret_cast<LPARAM>(&import)));
    if (!picture)
        return ERRORCODE_TypeOutOfRange;
    RECT panel{};
    document->GetPanelBounds(&panel, -1);
    const RECT r = picture->GetRect();
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    // The sum is made in 64 bits so that large coordinates do not overflow. In a panel from 0 to
    // 10000 a picture 4000 wide starts at 3000; one wider than the panel sticks out equally on
    // both sides.
    const LONG left = static_cast<LONG>((int64_t(panel.left) + panel.right - w) / 2);
    const LONG top = static_cast<LONG>((int64_t(panel.top) + panel.bottom - h) / 2);
    picture->SetUnrotatedRect(left, top, left + w, top + h);
    if (document->m_currentPanel >= 0)
        picture->m_common.m_memberNumber = document->m_currentPanel;
    picture->PlaceInRect(nullptr, 0);
    DeselectAll(document);
    AppendObject(document, picture);
    RefreshObject(document, picture);
    SelectObject(document, picture);
    NotifySelectionChanged(document);
    AddCreateCommand(document, objclip::kPasteName);
    document->SetModifiedFlag(TRUE);
    return ERRORCODE_None;
}

}  // namespace

ERRORCODE PasteObjects(COrvView* view)
{
    COrvDoc* document = view ? view->GetProjectDocument() : nullptr;
    if (!document || !document->GetCurrentObjectList())
        return -2;
    // The program's own objects first; else another program's picture.
    clipblock::Block block;
    // The block is read here just to choose the way, and PasteOwnObjects reads it again. A block
    // that is whole but whose file cannot be opened ends in an error there and does not fall back
    // to the bitmap.
    if (!ReadPrivateBlock(view->GetSafeHwnd(), &block))
        return PasteBitmap(view, document);
    return PasteOwnObjects(view);
}

ERRORCODE PasteClipboardPicture(COrvView* view)
{
    COrvDoc* document = view ? view->GetProjectDocument() : nullptr;
    if (!document || !document->GetCurrentObjectList())
        return -2;
    // Takes the bitmap even when the private format is there as well. For a copy of the program's
    // own this makes the owner window draw it.
    return PasteBitmap(view, document);
}

ERRORCODE PasteOwnObjects(COrvView* view)
{
    COrvDoc* document = view ? view->GetProjectDocument() : nullptr;
    CPageObjectList* page = document ? document->GetCurrentObjectList() : nullptr;
    if (!page)
        return -2;
    clipblock::Block block;
    if (!ReadPrivateBlock(view->GetSafeHwnd(), &block))
        return ERRORCODE_NotFound;
    CClipboardSource source;
    // Success is tested as zero here and below, so ERRORCODE_None has to stay zero.
    if (ERRORCODE error = source.Open(block))
        return error;
    // The pointers belong to the source's page, which stays locked until this function returns;
    // source must therefore not be closed earlier.
    std::vector<CPageObject*> objects;
    for (CPageObject* object = source.Objects()->First(); object; object = object->Next())
        objects.push_back(object);
    if (objects.empty())
        return ERRORCODE_None;
    // The copies go into a list of their own first: a failure leaves the page as it was.
    CPageObjectList made(document->GetDatabase());
    std::vector<CPageObject*> copies;
    // The frames are linked with reflow here, unlike in CopyObjects, which passes FALSE for its
    // file.
    if (ERRORCODE error = DuplicateInto(objects, source.Database(), &made, &copies, TRUE)) {
        made.DeleteAll();
        return error;
    }
    // Where they lay on the copy's panel, on the current one.
    RECT panel{};
    document->GetPanelBounds(&panel, -1);
    // The distance between the two panels' top left corners. Copied from a panel that starts at 0
    // to one that starts at 7200, an object at 500 lands at 7700.
    const LONG dx = panel.left - block.bounds.left, dy = panel.top - block.bounds.top;
    DeselectAll(document);
    for (CPageObject* copy : copies) {
        // The object leaves the list of copies before the page takes it, since its one link to a
        // next object cannot serve two lists.
        made.RemoveNode(copy);
        if (auto* placed = dynamic_cast<CPlacedObject*>(copy)) {
            if (dx || dy) {
                const RECT r = placed->GetRect();
                placed->SetRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
                placed->SetLayoutRecord(-2);
            }
            // An object that was tied to a panel is tied to the current one. A negative number is
            // left as it is, and so are all numbers when no panel is current.
            if (placed->m_common.m_memberNumber >= 0 && document->m_currentPanel >= 0)
                placed->m_common.m_memberNumber = document->m_currentPanel;
            placed->PlaceInRect(nullptr, 0);
        }
        AppendObject(document, copy);
        RefreshObject(document, copy);
        SelectObject(document, copy);
    }
    NotifySelectionChanged(document);
    AddCreateCommand(document, objclip::kPasteName);
    document->SetModifiedFlag(TRUE);
    return ERRORCODE_None;
}

namespace {

// The handler that was installed before this one; commands that are not dealt with here are passed
// on to it.
COrvView::ToolCommandProc g_next = nullptr;

BOOL ClipboardCommand(COrvView* view, UINT id, CCmdUI* ui)
{
    COrvDoc* document = view->GetProjectDocument();
    // While text is being edited these commands are passed on, so that they can act on the text
    // and not on the objects.
    const bool mine = (id == ID_EDIT_COPY || id == ID_EDIT_CUT || id == ID_EDIT_PASTE || id == ID_EDIT_PASTE_SPECIAL) &&
                      document && !view->IsTextEditing();
    if (!mine)
        return g_next ? g_next(view, id, ui) : FALSE;
    // A call with ui asks whether the command is available. It sets that state and returns without
    // carrying anything out.
    if (ui) {
        if (id == ID_EDIT_PASTE_SPECIAL) {
            ui->Enable(!PasteSpecialForms().empty());
        } else if (id == ID_EDIT_PASTE) {
            ui->Enable(CanPasteObjects());
        } else {
            const auto& selection = GetSelection(document);
            // The same condition with which CopyObjects begins, so the menu does not offer a copy
            // that would be refused there.
            ui->Enable(!selection.empty() && !IsReservedTextFrame(selection.front()));
        }
        return TRUE;
    }
    ERRORCODE error = ERRORCODE_None;
    if (id == ID_EDIT_COPY)
        error = CopyObjects(document);
    else if (id == ID_EDIT_CUT)
        error = CutObjects(document);
    else if (id == ID_EDIT_PASTE_SPECIAL)
        error = PasteSpecial(view);
    else
        error = PasteObjects(view);
    // Data that is there but cannot be read is said so; an empty clipboard pastes nothing.
    if ((id == ID_EDIT_PASTE || id == ID_EDIT_PASTE_SPECIAL) && error != ERRORCODE_None && error != ERRORCODE_NotFound && error != -2) {
        CString text;
        LoadResourceString(objclip::kCannotPaste, text);
        view->MessageBox(text, nullptr, MB_OK | MB_ICONEXCLAMATION);
    }
    // The command counts as handled even when it failed, so nothing further down the chain tries
    // it again.
    return TRUE;
}

}  // namespace

void RegisterObjectClipboard()
{
    // A second registration would make g_next point to ClipboardCommand itself, and the first
    // command passed on would call it without end.
    if (COrvView::GetToolCommands() == ClipboardCommand)
        return;
    g_next = COrvView::GetToolCommands();
    COrvView::SetToolCommands(ClipboardCommand);
}
