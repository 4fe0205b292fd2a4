/*
 * Keeps a document in a private temporary compound file whose one stream holds the record
 * database. Opening copies the chosen file into that working copy, or wraps or converts it; saving
 * flushes the database into the stream, commits the root storage and hands the file's bytes to the
 * framework. The directory record stays locked while a document is loaded, and the current page's
 * object list and the paper block are pointers that depend on it. Setup therefore runs root
 * storage, stream, database, directory, page, and teardown runs the other way. Drawing walks the
 * current object list and can stop midway and resume from its request.
 */
#include "app/document/orvdoc.h"

#include "app/core/newprojectsettings.h"
#include "app/core/pathmanager.h"
#include "app/core/printerinfo.h"
#include "app/core/resourcestring.h"
#include "app/document/documentcontext.h"
#include "graphics/pipeline/dither.h"
#include "graphics/records/graphicrecord.h"
#include "pageobjects/pagerecord.h"
#include "pageobjects/placedobject.h"
#include "pageobjects/rendercontext.h"
#include "platform/base/format.h"
#include "platform/framework/cfile.h"
#include "platform/kernel/debugtrace.h"
#include "platform/kernel/dosfs.h"
#include "platform/ole/storage.h"
#include "platform/winframework/afxdlgs.h"
#include "storage/bitmapdatarecord.h"
#include "storage/bufferedstoragefile.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "storage/fieldlist.h"
#include "storage/fixed.h"
#include "storage/geometry.h"
#include "storage/fileutil.h"
#include "storage/streamstoragefile.h"
#include "text/fonts/fontserver.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// Messages of the program's own.
constexpr UINT IDS_SAVE_NO_FOLDER = 158;
constexpr UINT IDS_NOT_CATALOGUED = 22372;

// The new stream carries this name while ConvertOlderDocument still reads the old one, since both
// lie in the same root storage. It takes docheader::kStreamName once the old stream is destroyed.
constexpr const char kTempStreamName[] = "ORV Temp Document";
constexpr const char kRelationship[] = "Relationship";

// Object flags as the document reads them: drawn never, skipped until its geometry is ready.
constexpr WORD kHidden = OBJECT_OUTSIDE_GROUP;
constexpr WORD kSuppressed = OBJECT_GEOMETRY_PENDING;
// Set by DrawObjectList on an object it passed over for kSuppressed, and cleared when a later pass
// gets as far as drawing that object.
constexpr WORD kSkipped = OBJECT_SKIPPED_PENDING;

// Turns a failed storage call into the CFileException that OnOpenDocument catches, so that storage
// and file errors share one way out and one report.
[[noreturn]] void ThrowStorage(HRESULT hr, LPCSTR path)
{
    AfxThrowFileException(COleStreamFile::StorageErrorToCause(hr), -1, path);
}

// The page of a letter sheet with quarter-inch borders: the paper of a program that has not
// told the documents of its printer.
const CLabelSheetLayout& LetterPaper()
{
    // Built on the first call and kept for the life of the program, so the reference handed out
    // stays valid.
    static const CLabelSheetLayout paper = [] {
        CLabelSheetLayout l;
        const LONG margins[4] = {CPrinterInfo::kQuarterInch, CPrinterInfo::kQuarterInch, CPrinterInfo::kQuarterInch,
                                 CPrinterInfo::kQuarterInch};
        // Sizes are 16.16 inches: 0x88000 / 0x10000 is 8.5 and 0xB0000 / 0x10000 is 11. Sheet and
        // label have the same size, so the one label fills the sheet.
        l.InitSingleLabel(SIZE{0x88000, 0xB0000}, SIZE{0x88000, 0xB0000}, margins, 0, 3);
        // The minimums are filled in before RecomputeMargins runs. ComputePaperExtent later reads
        // them as the distance from the paper's edge to the page's origin.
        std::copy(margins, margins + 4, l.m_minimum);
        l.RecomputeMargins();
        return l;
    }();
    return paper;
}


// The wait cursor for a scope.
class CWait {
public:
    explicit CWait(CCmdTarget* target) : m_target(target) { m_target->BeginWaitCursor(); }
    ~CWait() { m_target->EndWaitCursor(); }
    // A copy would end the wait cursor a second time for a single begin, so copying is ruled out.
    CWait(const CWait&) = delete;
    CWait& operator=(const CWait&) = delete;

private:
    CCmdTarget* m_target;
};

// Rectangles that only share an edge do not meet: with a.right 10 and b.left 10 the test 10 > 10
// fails. An edge-to-edge neighbour is thus not drawn.
BOOL Strictly(const RECT& a, const RECT& b)
{
    return a.right > b.left && b.right > a.left && a.bottom > b.top && b.bottom > a.top;
}

// Equal edges count as contained, so an object exactly as large as the area covers it.
BOOL Contains(const RECT& outer, const RECT& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

CString Resolved(LPCSTR text)
{
    // ResolvePath works in this local buffer, so the result is turned into a CString before the
    // buffer goes out of scope.
    char real[CPathManager::kPath];
    return GetPathManager().ResolvePath(text, real, FALSE, FALSE, nullptr);
}

CString FormatMessage(UINT id, LPCSTR path)
{
    CString format;
    LoadResourceString(id, format);
    return CString(WinFormat(format, path).c_str());
}

}  // namespace

// Index 1 is landscape and every other value takes slot 0. The reference may lead to a layout that
// the context owns, so a document that wants to keep it copies it, as SetPaperInfo does.
const CLabelSheetLayout& ProgramPaper(int16_t index)
{
    const CDocumentContext& context = GetDocumentContext();
    const CLabelSheetLayout* paper = context.paperInfo[index == 1 ? 1 : 0];
    return paper ? *paper : LetterPaper();
}

CView* GetFirstDocView(CDocument* document)
{
    if (!document)
        return nullptr;
    POSITION pos = document->GetFirstViewPosition();
    return pos ? document->GetNextView(pos) : nullptr;
}

IMPLEMENT_DYNCREATE(COrvDoc, CDocument)

BEGIN_MESSAGE_MAP(COrvDoc, CDocument)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

COrvDoc::COrvDoc() : m_openFlags(GetDocumentOpenFlags())
{
    // The database reads and writes the working copy's stream once one is attached.
    m_storage.SetStorageFile(new (std::nothrow) CStreamStorageFile(&m_docStream));
    // A constructor cannot report failure. It returns without setting the hooks, and
    // CreateNewDocument and OnOpenDocument test GetDatabase() before they go on.
    if (m_storage.CreateParts(nullptr, FALSE) != ERRORCODE_None)
        return;
    CDocumentDatabase* database = m_storage.GetDatabase();
    // The hooks are plain functions, so the document travels along as the LPARAM. The database
    // must not call them after the document is gone; the destructor closes the storage while the
    // members are still there.
    database->SetChangeHook(
        [](LPARAM argument, const RECT* area, int16_t code, CDocumentObject* object, LPARAM value) -> LONG {
            reinterpret_cast<COrvDoc*>(argument)->RefreshExtent(area, static_cast<WORD>(code),
                                                                 static_cast<CPageObject*>(object), value);
            return 0;
        },
        reinterpret_cast<LPARAM>(this));
    // A signal from the database marks the document modified. Loading can raise it too, which is
    // one reason LoadDocument clears the flag at its very end.
    database->SetOwnerSignalHook(
        [](LPARAM argument) -> LONG {
            reinterpret_cast<COrvDoc*>(argument)->SetModifiedFlag(TRUE);
            return 0;
        },
        reinterpret_cast<LPARAM>(this));
    // Without a handler in the context the answer is 0.
    database->SetMissingGraphicHook(
        [](LPARAM argument, CDatabaseRecord* graphic, LPARAM result, LPARAM tries) -> LONG {
            const CDocumentContext& context = GetDocumentContext();
            return context.locateMissingPicture
                       ? context.locateMissingPicture(reinterpret_cast<COrvDoc*>(argument), graphic, result, tries)
                       : 0;
        },
        reinterpret_cast<LPARAM>(this));
    database->m_ownerDocument = this;
    // Documents opened hidden, for the clipboard, as a preview, from the command line or by the
    // reader get 0, the others 1. One of these flags is enough for 0.
    database->m_ownerFlag =
        (m_openFlags & (docopen::Hidden | docopen::Clipboard | docopen::Preview | docopen::CommandLine |
                        docopen::Reader))
            ? 0
            : 1;
    // The merge fields' names: the configured books and the Global names file.
    const CDocumentContext& context = GetDocumentContext();
    const CSmartFieldServices& fields = GetSmartFieldServices();
    if (fields.loadFieldNames && m_storage.GetSmartFieldEngine())
        fields.loadFieldNames(m_storage.GetSmartFieldEngine(), Resolved(context.addressBook),
                              Resolved(context.senderBook), Resolved("ORV.FIF"));
}

COrvDoc::~COrvDoc()
{
    // The order goes from user to used: the directory record is given back while its database is
    // open, the database closes while its stream exists, and the stream closes before the storage
    // that holds it.
    m_pEditing.reset();
    ReleaseDirectory();
    m_storage.Close();
    ReleaseRootStorage();
}

void COrvDoc::ReleaseDirectory()
{
    // Both point to data reached through the directory, so they are cleared before it is released.
    // Code that tests them for null then finds no page and no paper.
    m_objects = nullptr;
    m_paperBlock = nullptr;
    if (m_directory) {
        m_directory->ReleaseCurrentPage();
        // The member is already null while the record is being released, so anything that asks the
        // document for its directory meanwhile gets none.
        CDocumentDirectory* directory = m_directory;
        m_directory = nullptr;
        ReleaseRecord(directory);
    }
}

void COrvDoc::ReleaseRootStorage()
{
    // The stream lies inside the root storage and closes first. The temporary file needs no
    // deletion here: it was created with STGM_DELETEONRELEASE and goes with the last reference.
    m_docStream.Close();
    if (m_rootStorage) {
        m_rootStorage->Release();
        m_rootStorage = nullptr;
    }
    m_workingFile.clear();
}

HRESULT COrvDoc::CreateTempRootStorage()
{
    ReleaseRootStorage();
    const CDocumentContext& context = GetDocumentContext();
    // The name is taken by a file made for it, private to the user, so that nobody can put
    // anything under it before the compound file replaces it.
    std::string name;
    // The call creates the file and returns it open. The descriptor is closed at once because only
    // the reserved name is needed, and StgCreateDocfile opens the file itself.
    int fd = CreateUniqueTempFile(std::string(static_cast<LPCSTR>(context.tempDirectory)), context.tempPrefix, name);
    if (fd < 0)
        return STG_E_ACCESSDENIED;
    ::close(fd);
    HRESULT hr = StgCreateDocfile(name.c_str(),
                                  STGM_DELETEONRELEASE | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                                  &m_rootStorage);
    if (FAILED(hr)) {
        m_rootStorage = nullptr;
        // No storage owns the file when creation fails, so STGM_DELETEONRELEASE does not remove it
        // and it has to be deleted by hand.
        DosRemove(name);
        return hr;
    }
    // Set only on success. WriteFile reads the finished project from this path.
    m_workingFile = name;
    return S_OK;
}

void COrvDoc::SetPathName(LPCSTR path, BOOL bAddToMRU)
{
    // These documents have no file the user would look for in the recent list. SaveWithBackup
    // clears NewFromProject and Extracted before it calls here, so after a save under a name the
    // document can enter the list.
    if (m_openFlags & (docopen::Hidden | docopen::Clipboard | docopen::NewFromProject | docopen::Extracted))
        bAddToMRU = FALSE;
    CDocument::SetPathName(path, bAddToMRU);
}

// ---- new documents ---------------------------------------------------------------------------------

BOOL COrvDoc::OnNewDocument() { return CreateNewDocument(-1, TRUE); }

BOOL COrvDoc::CreateNewDocument(int16_t orientation, BOOL updatePaper)
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    // The database is created inside a stream of the root storage, so the storage has to exist
    // before the stream and the stream before InitNewDatabase.
    if (FAILED(CreateTempRootStorage()) || !GetDatabase())
        return FALSE;
    // An orientation of -1 leaves the choice to NewPaperIndex; 0 and 1 are taken as given.
    if (orientation == -1)
        orientation = NewPaperIndex();
    if (!m_docStream.CreateStream(m_rootStorage, docheader::kStreamName,
                                  CFile::modeReadWrite | CFile::shareExclusive | CFile::modeCreate))
        return FALSE;
    m_kind = GetDocumentContext().makeTemplates ? docheader::kTemplate : docheader::kDocument;
    if (ERRORCODE error = InitNewDatabase(orientation)) {
        DebugTrace("Got error %d creating a new document\r\n", error);
        return FALSE;
    }
    SetDefaultTextSize();
    SetModifiedFlag(TRUE);
    // UpdatePaperInfo replaces the sheet that InitNewDatabase chose with the program's paper and
    // works out the paper extent through ApplyPaperBlock. Hidden and clipboard documents keep
    // their sheet, so only the extent is computed.
    if (updatePaper && !(m_openFlags & (docopen::Hidden | docopen::Clipboard)))
        UpdatePaperInfo();
    else
        ComputePaperExtent(nullptr);
    return TRUE;
}

ERRORCODE COrvDoc::InitNewDatabase(int16_t orientation)
{
    const CDocumentContext& context = GetDocumentContext();
    const uint16_t kind = context.makeTemplates ? docheader::kTemplate : docheader::kDocument;
    // The header goes first: LoadDocument reads it before it opens the database, and the tag in it
    // decides between loading and converting.
    if (ERRORCODE error = m_storage.WriteHeader(docheader::kProjectText, docheader::kCurrentTag, kind, 0))
        return error;
    const CNewProjectSettings* chosen = context.newProject;
    // A chosen sheet counts only when both its text width and height are positive. Otherwise the
    // program's paper for the orientation stands in, which itself falls back to a letter sheet.
    const CLabelSheetLayout& sheet = chosen && chosen->m_sheetLayout.m_textWidth > 0 && chosen->m_sheetLayout.m_textHeight > 0
                                         ? chosen->m_sheetLayout
                                         : ProgramPaper(orientation);
    DirectoryCreationBlock block;
    block.m_kind = m_project.m_type;
    block.m_variant = m_project.m_variant;
    block.m_orientation = orientation;
    block.m_pageWidth = sheet.m_textWidth;
    block.m_pageHeight = sheet.m_textHeight;
    // The sheet is described upright, so landscape exchanges the page's sides: 14400 by 18900
    // becomes 18900 by 14400. The layout itself is stored unturned.
    if (orientation == 1)
        std::swap(block.m_pageWidth, block.m_pageHeight);
    block.m_layout = &sheet;
    // Records 1, 2 and 12 (the field list, which the engine keeps).
    if (ERRORCODE error = m_storage.InitDocumentRecord(block))
        return error;
    CDocumentDatabase* database = GetDatabase();
    ERRORCODE error = ERRORCODE_None;
    // This lock is held until ReleaseDirectory. The other methods use m_directory without locking
    // it again.
    m_directory = static_cast<CDocumentDirectory*>(
        database->LockRecord(CDocumentDatabase::kDirectoryNumber, &error, CDocumentDatabase::kDirectoryType));
    if (!m_directory)
        return error ? error : database->m_lastError;
    m_paperBlock = m_directory->GetLabelSheetLayout();
    // The directory needs its first page before entry 0 can be asked for. GotoPage then sets
    // m_objects, which the next test takes as proof that the page could be had.
    if (ERRORCODE added = AddPage())
        return added;
    GotoPage(m_directory->GetPageEntry(0), TRUE, TRUE);
    if (!m_objects)
        return database->m_lastError ? database->m_lastError : ERRORCODE_NotFound;
    // The link's creation tells only success or failure, so whatever went wrong comes back as
    // ERRORCODE_OutOfMemory.
    if (!CreateDefaultAddressLink())
        return ERRORCODE_OutOfMemory;
    RefreshMergeData();
    return ERRORCODE_None;
}

void COrvDoc::SetDefaultTextSize()
{
    if (CFontServer* server = m_storage.GetFontServer())
        server->SetDefaultSize(GetDefaultTextSize(GetDocumentContext().defaultTextSize));
}

// ---- merge fields ------------------------------------------------------------------------------------

BOOL COrvDoc::CreateFieldListRecord()
{
    CDocumentDatabase* database = GetDatabase();
    CDatabaseRecord* fields = database ? database->NewRecord(CSmartFieldListRecord::kType, 0) : nullptr;
    if (!fields || !m_directory)
        return FALSE;
    // The directory refers to the list by record number, not by pointer, so it must itself be
    // marked changed for the reference to be written.
    m_directory->m_fieldList = fields->GetNumber();
    MarkRecordChanged(m_directory);
    const CSmartFieldServices& services = GetSmartFieldServices();
    // When the engine's service takes the record it is not released here. Without the service the
    // lock is given back at once, with TRUE because the new record has to be written.
    if (services.setFieldListRecord && m_storage.GetSmartFieldEngine())
        services.setFieldListRecord(m_storage.GetSmartFieldEngine(), fields);
    else
        ReleaseRecord(fields, TRUE);
    return TRUE;
}

BOOL COrvDoc::AttachFieldListRecord()
{
    CDocumentDatabase* database = GetDatabase();
    if (!database || !m_directory)
        return FALSE;
    // A number of 0 means the directory has no field list. That case and a record that cannot be
    // locked both end in a new, empty list, so a damaged reference does not stop the document from
    // loading.
    if (m_directory->m_fieldList == 0)
        return CreateFieldListRecord();
    CDatabaseRecord* fields = database->LockRecord(m_directory->m_fieldList, nullptr, CSmartFieldListRecord::kType);
    if (!fields)
        return CreateFieldListRecord();
    const CSmartFieldServices& services = GetSmartFieldServices();
    if (services.setFieldListRecord && m_storage.GetSmartFieldEngine())
        services.setFieldListRecord(m_storage.GetSmartFieldEngine(), fields);
    else
        ReleaseRecord(fields);
    return TRUE;
}

BOOL COrvDoc::CreateDefaultAddressLink()
{
    CDocumentDatabase* database = GetDatabase();
    if (!database || !m_directory)
        return FALSE;
    auto* link = static_cast<CCountedListRecord*>(database->NewRecord(CCountedListRecord::kType, 0));
    if (!link)
        return FALSE;
    char real[CPathManager::kPath];
    const char* book = GetPathManager().ResolvePath(GetDocumentContext().addressBook, real, FALSE, FALSE, nullptr);
    // The link is filled before the directory refers to it. If the book does not resolve or a
    // string cannot be set, the record is released and the directory keeps its former reference.
    if (!book || link->m_path.Set(book) != ERRORCODE_None || link->m_fieldName.Set(kRelationship) != ERRORCODE_None) {
        ReleaseRecord(link);
        return FALSE;
    }
    m_directory->m_countedList = static_cast<CDatabaseRecord*>(link)->GetNumber();
    MarkRecordChanged(m_directory);
    MarkRecordChanged(link);
    const CSmartFieldServices& services = GetSmartFieldServices();
    if (services.setAddressLinkRecord && m_storage.GetSmartFieldEngine())
        services.setAddressLinkRecord(m_storage.GetSmartFieldEngine(), link);
    else
        ReleaseRecord(link, TRUE);
    return TRUE;
}

BOOL COrvDoc::CheckAddressLink()
{
    CDocumentDatabase* database = GetDatabase();
    // m_directory is used unchecked, so the caller must have locked it, as LoadDocument has. A
    // link that is not there or cannot be locked is replaced by a default one.
    auto* link = m_directory->m_countedList
                     ? static_cast<CCountedListRecord*>(
                           database->LockRecord(m_directory->m_countedList, nullptr, CCountedListRecord::kType))
                     : nullptr;
    if (!link)
        return CreateDefaultAddressLink();
    BOOL changed = FALSE;
    // An older link keeps no chosen records: they named another form of the book.
    if (link->m_version < 3) {
        link->Reset();
        changed = TRUE;
    }
    CPathManager& paths = GetPathManager();
    const char* stored = link->m_path.Get();
    if (stored && *stored) {
        // A book outside the address-book folder is not taken over: its records are another
        // program's or another user's.
        auto folder = [&](LPCSTR path) {
            // Gives the folder of a path in a form fit for comparison: resolved, cut at the last
            // separator of either kind, without trailing separators, in capitals.
            // "C:\Books\Mine.dat" gives "C:\BOOKS"; a name without a separator gives an empty
            // folder.
            char real[CPathManager::kPath];
            CString text = paths.ResolvePath(path, real, FALSE, FALSE, nullptr);
            int cut = std::max(text.ReverseFind('\\'), text.ReverseFind('/'));
            text = cut >= 0 ? text.Left(cut) : CString();
            while (!text.IsEmpty() && (text.Right(1) == "\\" || text.Right(1) == "/"))
                text = text.Left(text.GetLength() - 1);
            text.MakeUpper();
            return text;
        };
        CString own = paths.GetAddressDirectory();
        // The program's own folder is brought to the same form as the lambda's result, since the
        // two are compared as plain text.
        while (!own.IsEmpty() && (own.Right(1) == "\\" || own.Right(1) == "/"))
            own = own.Left(own.GetLength() - 1);
        own.MakeUpper();
        if (folder(stored) != own) {
            // Emptying the path sends the link through the next block, which treats a foreign book
            // and a missing one alike.
            link->m_path.Set("");
            changed = TRUE;
        }
    }
    stored = link->m_path.Get();
    if (!stored || !*stored) {
        // The chosen records belonged to the former book and would pick wrong entries in the new
        // one, so the link is reset before the default book is set.
        link->Reset();
        char real[CPathManager::kPath];
        const char* book = paths.ResolvePath(GetDocumentContext().addressBook, real, FALSE, FALSE, nullptr);
        if (!book || link->m_path.Set(book) != ERRORCODE_None) {
            ReleaseRecord(link);
            return FALSE;
        }
        changed = TRUE;
    }
    // The mark is made before the service takes the link over, because in that branch no release
    // follows here that could carry the changed flag.
    if (changed)
        MarkRecordChanged(link);
    const CSmartFieldServices& services = GetSmartFieldServices();
    if (services.setAddressLinkRecord && m_storage.GetSmartFieldEngine())
        services.setAddressLinkRecord(m_storage.GetSmartFieldEngine(), link);
    else
        ReleaseRecord(link, changed);
    return TRUE;
}

void COrvDoc::RefreshMergeData()
{
    const CSmartFieldServices& services = GetSmartFieldServices();
    if (services.refreshMergeData && m_storage.GetSmartFieldEngine())
        services.refreshMergeData(m_storage.GetSmartFieldEngine());
}

// ---- opening ---------------------------------------------------------------------------------------

BOOL COrvDoc::OnOpenDocument(LPCSTR path)
{
    if (!GetDatabase())
        return FALSE;
    // The flag stays set while loading. LoadDocument clears it once a current document is in,
    // while a converted one keeps it, because its file still holds the old form.
    SetModifiedFlag(TRUE);
    BOOL ok = TRUE;
    TRY
    {
        HRESULT kind = StgIsStorageFile(path);
        if (FAILED(kind))
            ThrowStorage(kind, path);
        if (HRESULT hr = CreateTempRootStorage(); FAILED(hr))
            ThrowStorage(hr, path);
        if (kind == S_OK) {
            // StgIsStorageFile answers S_FALSE, which is a success code, for a file that is not
            // compound, so only S_OK leads here. The whole storage is copied and the source
            // released, so later work does not hold the user's file open.
            LPSTORAGE source = nullptr;
            HRESULT hr = StgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &source);
            if (SUCCEEDED(hr)) {
                hr = source->CopyTo(0, nullptr, nullptr, m_rootStorage);
                source->Release();
            }
            if (FAILED(hr)) {
                // The working copy goes before the throw; it would be incomplete.
                ReleaseRootStorage();
                ThrowStorage(hr, path);
            }
        } else {
            // A file that holds the document stream's bytes alone is wrapped into a compound file.
            CFileException fe;
            if (!m_docStream.CreateStream(m_rootStorage, docheader::kStreamName,
                                          CFile::modeReadWrite | CFile::shareExclusive | CFile::modeCreate, &fe)) {
                ReleaseRootStorage();
                AfxThrowFileException(fe.m_cause, fe.m_lOsError, path);
            }
            CBufferedStorageFile source(path);
            source.SetOpenMode(CFile::modeRead | CFile::shareDenyWrite);
            CStreamStorageFile target(&m_docStream);
            ERRORCODE error = CopyStorageDevice(&source, &target);
            // The target, the source and the stream are closed so that both branches meet in the
            // same state. The stream was created for exclusive use and is opened anew below.
            target.Close();
            source.Close();
            m_docStream.Close();
            if (error != ERRORCODE_None) {
                ReleaseRootStorage();
                AfxThrowFileException(error == ERRORCODE_NoName || error == ERRORCODE_NotFound
                                          ? CFileException::fileNotFound
                                          : CFileException::generic,
                                      -1, path);
            }
        }
        CFileException fe;
        if (!m_docStream.OpenStream(m_rootStorage, docheader::kStreamName, CFile::modeReadWrite | CFile::shareExclusive,
                                    &fe))
            AfxThrowFileException(fe.m_cause == CFileException::fileNotFound ? CFileException::invalidFile : fe.m_cause,
                                  fe.m_lOsError, path);
        if (!LoadDocument())
            AfxThrowFileException(CFileException::generic, -1, path);
    }
    CATCH_ALL(e)
    {
        // Every failure above arrives here as an exception and is reported once. A compound file
        // without the document stream comes as invalidFile instead of fileNotFound, so the user is
        // not told that an existing file is missing.
        ReportSaveLoadException(path, e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        e->Delete();
        ok = FALSE;
    }
    END_CATCH_ALL
    if (!ok) {
        // Teardown waits until the exception is done with. The directory goes before the storage,
        // as in the destructor.
        ReleaseDirectory();
        ReleaseRootStorage();
        return FALSE;
    }
    const CDocumentContext& context = GetDocumentContext();
    if (!(m_openFlags & docopen::Clipboard)) {
        // A hidden document with a known sheet size keeps its own paper, unless the program is set
        // to fix templates. Other documents, the clipboard's aside, take the program's paper,
        // which may resize their pages.
        const BOOL keepTemplatePaper = (m_openFlags & docopen::Hidden) && m_paperBlock &&
                                       m_paperBlock->m_sheetWidth != 0 && m_paperBlock->m_sheetHeight != 0 &&
                                       !context.fixTemplates;
        if (!keepTemplatePaper)
            UpdatePaperInfo();
    }
    // A left edge of -1 counts as not worked out yet. That is the case when the paper update was
    // skipped above.
    if (m_paperExtent.left == -1)
        ComputePaperExtent(nullptr);
    if (m_openFlags & docopen::NewFromProject) {
        // With the template kind DoSave does not write to the current name but asks for one,
        // unless the program is fixing templates.
        m_kind = docheader::kTemplate;
        SetModifiedFlag(TRUE);
    }
    // Projects on the home volume are templates.
    if (m_kind == docheader::kDocument) {
        char virtualPath[CPathManager::kPath];
        if (const char* v = GetPathManager().MakeVirtualPath(path, virtualPath); v && std::strncmp(v, "[[H]]", 5) == 0)
            m_kind = docheader::kTemplate;
    }
    // A kind that is neither document nor template leaves the document modified, so closing it
    // asks about saving.
    if (m_kind != docheader::kDocument && m_kind != docheader::kTemplate)
        SetModifiedFlag(TRUE);
    SetDefaultTextSize();
    return TRUE;
}

BOOL COrvDoc::LoadDocument()
{
    CStorageFile* file = m_storage.GetStorageFile();
    CDocumentDatabase* database = GetDatabase();
    if (!file || !database)
        return FALSE;
    uint16_t tag = 0, kind = 0, reserved = 0;
    if (ReadDocumentHeader(file, &tag, &kind, &reserved, GetDocumentContext().editTemplates) != ERRORCODE_None)
        return FALSE;
    m_kind = kind;
    // ConvertOlderDocument takes the file position where ReadDocumentHeader leaves it as the start
    // of the old objects, so nothing may move the position in between.
    if (tag == docheader::kOldTag)
        return ConvertOlderDocument();
    if (tag != docheader::kCurrentTag)
        return FALSE;
    ERRORCODE error = database->Open(TRUE, FALSE);
    if (error == ERRORCODE_None) {
        m_directory = static_cast<CDocumentDirectory*>(
            database->LockRecord(CDocumentDatabase::kDirectoryNumber, &error, CDocumentDatabase::kDirectoryType));
        if (!m_directory && error == ERRORCODE_None)
            error = ERRORCODE_NotFound;
    }
    if (error != ERRORCODE_None) {
        DebugTrace("Got error %d getting the document on load.\r\n", error);
        SetModifiedFlag(FALSE);
        return FALSE;
    }
    // The paper block is part of the locked directory and needs no lock or release of its own.
    m_paperBlock = m_directory->GetLabelSheetLayout();
    m_directory->PurgeUnusedFaces(TRUE);
    if (!AttachFieldListRecord() || !CheckAddressLink())
        return FALSE;
    // Page 0 asks for the page the directory holds as current, so a document reopens where it was
    // left.
    GotoPage(0, TRUE, TRUE);
    // A current page that cannot be had: the first page of the list, if it can be.
    if (!m_objects && GetPageCount() > 0)
        GotoPage(GetPageRecordAt(0), TRUE, TRUE);
    if (!m_objects)
        return FALSE;
    RefreshMergeData();
    // Loading itself may have marked records or the document changed, so this comes after every
    // step that can do so.
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL COrvDoc::ConvertOlderDocument()
{
    const CConversionServices& conversion = GetConversionServices();
    if (!conversion.importObjectTable)
        return FALSE;
    // Conversion reads the old objects from the original stream and builds a new database in a
    // second stream of the same storage, then lets the new stream take the old one's name. A
    // failure returns FALSE with the work half done; OnOpenDocument then drops the whole working
    // copy.
    CDocumentDatabase* database = GetDatabase();
    // The old stream stays readable through a stream object of its own while the document
    // stream receives the new one.
    auto* oldFile = static_cast<CStreamStorageFile*>(m_storage.DetachStorageFile());
    int32_t dataStart = 0;
    oldFile->Tell(&dataStart);
    // The open stream moves to an object of its own, which frees m_docStream to receive the new
    // stream. The old file object must be pointed at the new holder before it reads again.
    COleStreamFile oldStream(m_docStream.Detach());
    oldFile->SetStreamFile(&oldStream);
    // The old objects start right after the header's words.
    if (oldFile->Seek(dataStart, 0) != ERRORCODE_None) {
        delete oldFile;
        return FALSE;
    }
    // Declared after oldStream, so on an early return the file object is destroyed before the
    // stream it reads from. Before this line the failing branch has to delete it itself.
    std::unique_ptr<CStreamStorageFile> deleteOld(oldFile);
    auto* newFile = new (std::nothrow) CStreamStorageFile(&m_docStream);
    if (!newFile)
        return FALSE;
    m_storage.SetStorageFile(newFile);
    if (!m_docStream.CreateStream(m_rootStorage, kTempStreamName,
                                  CFile::modeReadWrite | CFile::shareExclusive | CFile::modeCreate))
        return FALSE;
    ERRORCODE error = database->SetDevice(newFile);
    // Makes an upright, empty document with one page, which gives the import a directory, a page
    // and a paper block to work with.
    if (error == ERRORCODE_None)
        error = InitNewDatabase(0);
    if (error != ERRORCODE_None) {
        DebugTrace("Got error %d creating a new document\r\n", error);
        return FALSE;
    }
    SetModifiedFlag(TRUE);
    const CDocumentContext& context = GetDocumentContext();
    if (context.beginConversion)
        context.beginConversion();
    RECT printable{};
    if (m_paperBlock)
        printable = RECT{static_cast<int16_t>(m_paperBlock->m_effectiveUnits[0]),
                         static_cast<int16_t>(m_paperBlock->m_effectiveUnits[1]),
                         static_cast<int16_t>(m_paperBlock->m_effectiveUnits[2]),
                         static_cast<int16_t>(m_paperBlock->m_effectiveUnits[3])};
    CConversionProject project;
    project.type = m_project.m_type;
    project.variant = m_project.m_variant;
    error = conversion.importObjectTable(database, printable, project, oldFile, docheader::kOldTag);
    // Called whatever the import returned, so each beginConversion is followed by its end when
    // both handlers are set.
    if (context.endConversion)
        context.endConversion();
    // The old stream must be closed before its element can be destroyed, and the file object that
    // reads it goes first.
    deleteOld.reset();
    oldStream.Close();
    if (error != ERRORCODE_None)
        return FALSE;
    // A stream cannot be renamed while it is open, so the new one is written out and closed,
    // renamed, and opened again under the usual name for the loaded document to go on with.
    FlushStream();
    m_docStream.Close();
    if (FAILED(m_rootStorage->DestroyElement(docheader::kStreamName)) ||
        FAILED(m_rootStorage->RenameElement(kTempStreamName, docheader::kStreamName)))
        return FALSE;
    return m_docStream.OpenStream(m_rootStorage, docheader::kStreamName, CFile::modeReadWrite | CFile::shareExclusive);
}

// ---- saving ----------------------------------------------------------------------------------------

void COrvDoc::EmbedAllPictures()
{
    CDocumentDatabase* database = GetDatabase();
    if (!database || !m_directory)
        return;
    CWait wait(this);
    for (LONG i = 0, n = m_directory->GetGraphicCount(); i < n; ++i) {
        CDatabaseRecord* record =
            database->LockRecord(m_directory->GetGraphicEntry(i), nullptr, CGraphicRecordBase::kType);
        auto* graphic = dynamic_cast<CGraphicRecord*>(record);
        // Only pictures that are neither embedded nor compressed get a copy of their file. A
        // record of another graphic class gives a null cast and is skipped, but is still released
        // below.
        if (graphic && graphic->m_embedded == 0 && graphic->m_compressed == 0)
            graphic->EmbedFileCopy(nullptr);
        if (record)
            ReleaseRecord(record);
    }
}

void COrvDoc::FlushStream()
{
    // Closes the storage file only, not m_docStream. The stream is left for the callers, who
    // commit its storage or close it themselves.
    if (CStorageFile* file = m_storage.GetStorageFile())
        file->Close();
}

BOOL COrvDoc::OnSaveDocument(LPCSTR path)
{
    // Also the way out for a document whose loading failed, as both are released then. With no
    // exception the report uses the default message.
    if (!m_directory || !m_rootStorage) {
        ReportSaveLoadException(path, nullptr, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    // Marked on every save, so the directory is written even when only fields set without a mark
    // have changed.
    MarkRecordChanged(m_directory);
    // The database into the stream, then the working copy committed: its file is the project.
    ERRORCODE error = m_storage.Flush();
    // The page is looked up again after the flush, so that m_objects matches what the directory
    // now holds. With -1 GotoPage returns before it tells the views, and the selection is left
    // alone.
    GotoPage(-1, FALSE, FALSE);
    FlushStream();
    // Nothing is committed when the flush failed, so a half-written database does not become the
    // working copy's committed state.
    HRESULT hr = error == ERRORCODE_None ? m_rootStorage->Commit(STGC_DEFAULT) : S_OK;
    if (error != ERRORCODE_None || FAILED(hr)) {
        CFileException fe(error != ERRORCODE_None ? CFileException::generic
                                                  : COleStreamFile::StorageErrorToCause(hr),
                          -1, path);
        ReportSaveLoadException(path, &fe, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    // The framework writes it beside the file and puts it in the file's place once whole.
    if (m_pEditing)
        m_pEditing->OnSaved();
    return CDocument::OnSaveDocument(path);
}

void COrvDoc::WriteFile(CFile& file)
{
    // The working copy is locked by its root storage, which has just written it whole; its
    // bytes are read past the lock.
    std::ifstream working(DosPathToHost(m_workingFile), std::ios::binary);
    if (!working)
        AfxThrowFileException(CFileException::generic, -1, m_workingFile.c_str());
    // Pieces that a 16-bit count holds: a project is far larger than one.
    std::vector<char> buffer(1 << 15);
    // The last read comes up short and sets the end and fail bits, but gcount still tells how much
    // arrived, so that piece is written too. A file of 70000 bytes goes out as 32768, 32768 and
    // 4464.
    while (working) {
        working.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (std::streamsize got = working.gcount(); got > 0)
            file.Write(buffer.data(), static_cast<UINT>(got));
    }
    // The loop also ends on a read error. Without this test a truncated project would pass for a
    // complete one.
    if (!working.eof())
        AfxThrowFileException(CFileException::generic, -1, m_workingFile.c_str());
}

void COrvDoc::ReportSaveLoadException(LPCSTR path, CException* e, BOOL saving, UINT defaultId)
{
    // A null exception is allowed and leaves the default message. File errors are sorted by cause,
    // and the same cause gives different texts for saving and for opening.
    UINT id = defaultId;
    BOOL own = FALSE;
    if (e && e->IsKindOf(RUNTIME_CLASS(CFileException))) {
        switch (static_cast<CFileException*>(e)->m_cause) {
        case CFileException::fileNotFound:
        case CFileException::badPath:
            if (saving)
                id = IDS_SAVE_NO_FOLDER, own = TRUE;
            else
                id = AFX_IDP_FAILED_INVALID_PATH;
            break;
        case CFileException::accessDenied: id = saving ? AFX_IDP_FAILED_ACCESS_WRITE : AFX_IDP_FAILED_ACCESS_READ; break;
        case CFileException::diskFull: id = AFX_IDP_FAILED_DISK_FULL; break;
        case CFileException::generic:
        case CFileException::tooManyOpenFiles:
        case CFileException::invalidFile:
        case CFileException::directoryFull:
        case CFileException::badSeek:
        case CFileException::hardIO: id = saving ? AFX_IDP_FAILED_IO_ERROR_WRITE : AFX_IDP_FAILED_IO_ERROR_READ; break;
        default: id = saving ? AFX_IDP_FAILED_TO_SAVE_DOC : AFX_IDP_FAILED_TO_OPEN_DOC; break;
        }
    } else if (e && e->IsKindOf(RUNTIME_CLASS(CMemoryException))) {
        // The memory message names no file, so it is shown here and the path formatting below is
        // skipped.
        AfxMessageBox(AfxLoadFrameworkString(AFX_IDP_FAILED_MEMORY_ALLOC), MB_OK);
        return;
    }
    // The program's own message comes from its resources, the others from the framework's strings,
    // so each needs its own formatter.
    AfxMessageBox(own ? FormatMessage(id, path) : AfxFormatFrameworkString1(id, path), MB_OK);
}

BOOL COrvDoc::SaveWithBackup(LPCSTR path, BOOL replace, BOOL embedPictures, BOOL registerInCatalogue,
                             LPCSTR description, LPCSTR keywords)
{
    // From here on the document counts as an ordinary one. SetPathName below reads these flags to
    // decide whether the file may enter the recent list.
    m_openFlags &= static_cast<WORD>(~(docopen::NewFromProject | docopen::Extracted));
    CDocumentDatabase* database = GetDatabase();
    // A null description means that the caller has none to give: record 1 keeps its text, and the
    // catalogue is told so by its last argument. An empty string would overwrite the text.
    if (description && database) {
        if (auto* info = static_cast<CBitmapDataRecord*>(database->LockRecord(1, nullptr, CBitmapDataRecord::kType))) {
            info->SetDescription(description);
            ReleaseRecord(info, TRUE);
        }
    }
    if (embedPictures)
        EmbedAllPictures();
    // A copy is kept because SetPathName changes the document's path, and the caller's pointer may
    // lead into it.
    const CString target = path;
    if (!OnSaveDocument(target)) {
        SetModifiedFlag(TRUE);
        return FALSE;
    }
    // The kind changes only after the file is written. A template whose save failed stays a
    // template and asks for a name again.
    m_kind = docheader::kDocument;
    if (replace)
        SetPathName(target, TRUE);
    const CDocumentContext& context = GetDocumentContext();
    if (registerInCatalogue) {
        CWait wait(this);
        // A missing handler and a refusal get the same warning. The project is already on disk by
        // then, so the save still counts as done.
        if (!context.addToCatalogue ||
            !context.addToCatalogue(target, description ? description : "", keywords ? keywords : "",
                                    description == nullptr)) {
            CString text;
            AfxMessageBox(LoadResourceString(IDS_NOT_CATALOGUED, text), MB_ICONEXCLAMATION);
        }
    }
    // The origin path directs one save only. Left in place it would take precedence over the
    // document's name in the next DoSave.
    m_strOriginPath.Empty();
    return TRUE;
}

BOOL COrvDoc::DoSave(LPCSTR path, BOOL bReplace)
{
    // The origin path, when set, wins over the path passed in.
    CString name = !m_strOriginPath.IsEmpty() ? m_strOriginPath : CString(path ? path : "");
    const CDocumentContext& context = GetDocumentContext();
    // Saves without asking only when there is a name and the document is an ordinary one or
    // templates are being fixed. A project already in the catalogue is registered again, with no
    // new description.
    if ((m_kind == docheader::kDocument || context.fixTemplates) && !name.IsEmpty()) {
        BOOL catalogued = context.isCatalogueItem && context.isCatalogueItem(name);
        return SaveWithBackup(name, bReplace, FALSE, catalogued, nullptr, nullptr);
    }
    // The save dialog, proposing the document's own name and folder when it has them.
    CString proposed;
    if (m_kind == docheader::kDocument && !GetPathName().IsEmpty()) {
        proposed = GetPathName();
        // The extension is cut at the first dot after the last separator, so dots in folder names
        // do no harm: "C:\Cards\May.v2.orv" proposes "C:\Cards\May". Without a separator slash is
        // -1 and the name starts at 0.
        const int slash = std::max(proposed.ReverseFind('\\'), proposed.ReverseFind('/'));
        const int dot = CString(proposed.Mid(slash + 1)).Find('.');
        if (dot >= 0)
            proposed = proposed.Left(slash + 1 + dot);
    } else {
        // A document without a name of its own starts in the resolved folder under its title. When
        // that folder does not exist the proposal stays empty.
        CString folder = Resolved("[[D]]");
        if (!folder.IsEmpty() && DirectoryExists(folder))
            proposed = folder + "\\" + GetTitle();
    }
    if (context.chooseSaveName) {
        // The program's own dialog: the name without its folder and extension, the folder
        // apart.
        CString folder, base = proposed;
        const int slash = std::max(base.ReverseFind('\\'), base.ReverseFind('/'));
        if (slash >= 0) {
            folder = base.Left(slash);
            base = base.Mid(slash + 1);
            while (!folder.IsEmpty() && std::strchr("\\/", folder[folder.GetLength() - 1]))
                folder = folder.Left(folder.GetLength() - 1);
        }
        // The dot must come after the first character: ".draft" is kept whole, as cutting it would
        // leave no name.
        if (const int dot = base.Find('.'); dot > 0)
            base = base.Left(dot);
        CSaveNameChoice choice;
        // FALSE from the dialog means the user gave up, and the document stays as it was.
        if (!context.chooseSaveName(this, base, folder, choice))
            return FALSE;
        // The dialog's friendly name goes in as the description and its description as the
        // keywords. Both are null when the project is not added to the collection, which leaves
        // record 1 untouched.
        return SaveWithBackup(choice.path, bReplace, choice.keepPictures, choice.addToCollection,
                              choice.addToCollection ? static_cast<LPCSTR>(choice.friendlyName) : nullptr,
                              choice.addToCollection ? static_cast<LPCSTR>(choice.description) : nullptr);
    }
    CWinApp* app = AfxGetApp();
    if (!app ||
        !app->DoPromptFileName(proposed, 0, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, FALSE,
                               GetDocTemplate()))
        return FALSE;
    return SaveWithBackup(proposed, bReplace, FALSE, FALSE, nullptr, nullptr);
}

void COrvDoc::OnFileSave()
{
    const CString& path = GetPathName();
    // A file that has been moved or deleted since is not quietly written again: the null path
    // leads DoSave to the dialog, unless an origin path is set.
    DoSave(!path.IsEmpty() && CheckFileExists(path, 0) == 0 ? static_cast<LPCSTR>(path) : nullptr, TRUE);
}

void COrvDoc::OnFileSaveAs() { DoSave(nullptr, TRUE); }

BOOL COrvDoc::SaveModified()
{
    if (!IsModified())
        return TRUE;
    const CString name = GetPathName().IsEmpty() ? GetTitle() : GetPathName();
    CString prompt = AfxFormatFrameworkString1(AFX_IDP_ASK_TO_SAVE, name);
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONQUESTION, AFX_IDP_ASK_TO_SAVE)) {
    case IDCANCEL: return FALSE;
    // A save that fails or is cancelled returns FALSE, which keeps the document open. Answering no
    // returns TRUE, and the changes are dropped.
    case IDYES: return DoSave(GetPathName(), TRUE);
    default: return TRUE;
    }
}

void COrvDoc::OnCloseDocument()
{
    // The working copy goes last, after everything that used it.
    m_docStream.Close();
    // The base class may delete this document, so the storage is held in a local and no member is
    // touched after the call. The added reference outlives the destructor's ReleaseRootStorage;
    // the last Release then removes the temporary file.
    LPSTORAGE root = m_rootStorage;
    if (root)
        root->AddRef();
    CDocument::OnCloseDocument();
    if (root)
        root->Release();
}

// ---- pages -----------------------------------------------------------------------------------------

ERRORCODE COrvDoc::AddPage()
{
    if (!m_directory)
        return ERRORCODE_NotOpen;
    LONG number = 0;
    return m_directory->InsertPage(-1, &number);
}

BOOL COrvDoc::InsertPage(LONG index)
{
    LONG number = 0;
    return m_directory && m_directory->InsertPage(index, &number) == ERRORCODE_None;
}

void COrvDoc::GotoPage(LONG pageRecord, BOOL clearSelection, BOOL updateViews)
{
    if (!m_directory)
        return;
    // The editing is told only when another page is meant: 0 stands for the current page, and a
    // jump to the same record leaves the selection alone.
    if (clearSelection && m_pEditing && pageRecord != 0 && pageRecord != GetCurrentPageRecord())
        m_pEditing->OnPageLeft();
    auto* page = static_cast<CPageRecord*>(m_directory->GetPageData(pageRecord));
    // Points into the page record. It is null when the page cannot be had, which callers test to
    // find out whether the change worked.
    m_objects = page ? &page->m_objects : nullptr;
    if (pageRecord == -1)
        return;
    if (updateViews)
        UpdateAllViews(nullptr, dochint::Redraw);
}

void COrvDoc::GotoPageIndex(LONG index, BOOL updateViews)
{
    // A record number of 0 stands for no such page, and the current page then stays.
    LONG record = GetPageRecordAt(index);
    if (record)
        GotoPage(record, TRUE, updateViews);
}

LONG COrvDoc::GetPageCount() { return m_directory ? m_directory->GetPageCount() : 0; }

LONG COrvDoc::GetPageRecordAt(LONG index) { return m_directory ? m_directory->GetPageEntry(index) : 0; }

LONG COrvDoc::GetCurrentPageRecord() { return m_directory ? m_directory->m_currentPage : 0; }

LONG COrvDoc::GetCurrentPageIndex()
{
    const LONG current = GetCurrentPageRecord();
    // The index is kept with the record it was found for and looked up again when the current page
    // changes. A failed lookup is not relied on: a negative index is searched anew.
    if (current != m_cachedPageRecord || m_cachedPageIndex < 0) {
        m_cachedPageRecord = current;
        m_cachedPageIndex = m_directory ? m_directory->FindPageEntry(current) : -1;
    }
    return m_cachedPageIndex;
}

CPageObject* COrvDoc::GetFirstObject() { return m_objects ? m_objects->First() : nullptr; }

BOOL COrvDoc::CanGoToPreviousPage() { return GetCurrentPageIndex() > 0; }

BOOL COrvDoc::CanGoToNextPage()
{
    // The unsigned comparison turns an index of -1 into the largest value, so an unknown page has
    // no next one. With three pages, indexes 0 and 1 are below 2 and pass; index 2 does not.
    return static_cast<uint32_t>(GetCurrentPageIndex()) < static_cast<uint32_t>(GetPageCount() - 1);
}

void COrvDoc::GoToPreviousPage()
{
    if (CanGoToPreviousPage())
        GotoPageIndex(GetCurrentPageIndex() - 1, TRUE);
}

void COrvDoc::GoToNextPage()
{
    if (CanGoToNextPage())
        GotoPageIndex(GetCurrentPageIndex() + 1, TRUE);
}

// ---- geometry --------------------------------------------------------------------------------------

void COrvDoc::GetPageBounds(RECT* out)
{
    *out = RECT{0, 0, m_directory ? m_directory->m_pageWidth : 0, m_directory ? m_directory->m_pageHeight : 0};
}

int16_t COrvDoc::GetPrinterIndex() { return m_directory && m_directory->m_orientation == 1 ? 1 : 0; }

CLabelSheetLayout* COrvDoc::GetPaperInfo() { return m_paperBlock; }

void COrvDoc::SetPaperInfo(const CLabelSheetLayout& paper)
{
    if (!m_paperBlock)
        return;
    *m_paperBlock = paper;
    // The paper block belongs to the directory record, so that is the record to mark for the new
    // paper to be saved.
    MarkRecordChanged(m_directory);
}

void COrvDoc::UpdatePaperInfo()
{
    if (!m_paperBlock)
        return;
    SetPaperInfo(ProgramPaper(GetPrinterIndex()));
    ApplyPaperBlock();
}

void COrvDoc::ApplyPaperBlock()
{
    // Needs a paper block and a directory; UpdatePaperInfo tests for the block before it calls.
    LONG width = m_paperBlock->m_textWidth, height = m_paperBlock->m_textHeight;
    if (GetPrinterIndex() == 1)
        std::swap(width, height);
    // A banner keeps its page width whatever the paper is; only its height follows the sheet.
    if (m_project.m_type == PROJECT_BANNER)
        width = m_directory->m_pageWidth;
    const LONG oldWidth = m_directory->m_pageWidth, oldHeight = m_directory->m_pageHeight;
    if (width != oldWidth || height != oldHeight) {
        // The new size must be in the directory before the pages are resized, because
        // GetPanelBounds reads it from there. The old size was saved above, since the scaling
        // needs both.
        m_directory->m_pageWidth = width;
        m_directory->m_pageHeight = height;
        m_directory->m_reserved1 = m_directory->m_reserved2 = 0;
        MarkRecordChanged(m_directory);
        ResizeAllPages(oldWidth, oldHeight, width, height);
        ComputePaperExtent(nullptr);
        UpdateViewsLayout();
    } else {
        ComputePaperExtent(nullptr);
    }
}

void COrvDoc::ResizeAllPages(LONG oldWidth, LONG oldHeight, LONG newWidth, LONG newHeight)
{
    // ResizePage works on m_objects, so each page is made current in turn and the former one
    // restored at the end. The views are not told in between; ApplyPaperBlock updates them once
    // afterwards.
    const LONG current = GetCurrentPageRecord();
    for (LONG i = 0, n = GetPageCount(); i < n; ++i) {
        GotoPage(GetPageRecordAt(i), TRUE, FALSE);
        ResizePage(oldWidth, oldHeight, newWidth, newHeight);
    }
    if (current)
        GotoPage(current, TRUE, FALSE);
}

void COrvDoc::ResizePage(LONG oldWidth, LONG oldHeight, LONG newWidth, LONG newHeight)
{
    // The old sizes are divisors below, so a page without a valid former size is left as it is.
    if (!m_objects || oldWidth <= 0 || oldHeight <= 0)
        return;
    for (CPageObject* object = m_objects->First(); object; object = object->Next()) {
        auto* placed = dynamic_cast<CPlacedObject*>(object);
        if (!placed)
            continue;
        RECT r;
        // On card-like projects an object is fitted to its panel on the new page instead of being
        // scaled.
        if (IsCardLikeProject(m_project.m_type)) {
            GetPanelBounds(&r, object->m_common.m_memberNumber);
        } else {
            const double angle = object->m_common.m_angle;
            // A turned object is scaled by the box around it, whose centre is then used. An
            // unturned one is scaled by its own rectangle.
            r = angle != 0.0 ? placed->GetBounds() : placed->GetRect();
            if (newWidth != oldWidth) {
                // From a page 14400 wide to one 18900 wide, a left edge at 800 moves to 800 *
                // 18900 / 14400 = 1050.
                r.left = MulDiv32(r.left, newWidth, oldWidth);
                r.right = MulDiv32(r.right, newWidth, oldWidth);
            }
            if (newHeight != oldHeight) {
                r.top = MulDiv32(r.top, newHeight, oldHeight);
                r.bottom = MulDiv32(r.bottom, newHeight, oldHeight);
            }
            if (angle != 0.0) {
                // The rotated object keeps its size: only its centre moves with the page.
                const RECT own = placed->GetRect();
                const LONG cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
                const LONG w = own.right - own.left, h = own.bottom - own.top;
                // The far edges are built from the near ones plus the size, so halving an odd size
                // loses nothing: a width of 5 around 100 gives 98 to 103.
                r = RECT{cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
            }
        }
        // The angle is saved across SetRect and put back, so that PlaceInRect runs with the new
        // rectangle and the old angle together.
        const double angle = object->m_common.m_angle;
        placed->SetRect(r.left, r.top, r.right, r.bottom);
        object->m_common.m_angle = angle;
        placed->PlaceInRect(nullptr, 0);
    }
}

void COrvDoc::GetPanelBounds(RECT* out, int16_t panel)
{
    // A panel of -1 asks for the current one. If the project has no such panel the whole page is
    // the answer.
    if (panel == -1)
        panel = m_currentPanel;
    RECT page;
    GetPageBounds(&page);
    if (!m_project.Panel(panel)) {
        *out = page;
        return;
    }
    int16_t margins[4];
    // Without a paper block each margin is 450, a quarter inch at 1800 units to the inch, the same
    // border as on the fallback letter sheet.
    for (int i = 0; i < 4; ++i)
        margins[i] = m_paperBlock ? static_cast<int16_t>(m_paperBlock->m_effectiveUnits[i]) : 450;
    GetPanelRect(out, page.right, page.bottom, panel, margins, m_project.m_panels);
}

void COrvDoc::ComputePaperExtent(const RECT* given)
{
    // A caller's rectangle is taken as it is, without regard to the paper.
    if (given) {
        m_paperExtent = *given;
        return;
    }
    RECT page;
    GetPageBounds(&page);
    // A banner's page does not follow one sheet, and without a block there is no sheet to measure,
    // so the page itself serves as the paper.
    if (m_project.m_type == PROJECT_BANNER || !m_paperBlock) {
        m_paperExtent = page;
        return;
    }
    LONG offsets[4];
    std::copy(m_paperBlock->m_minimum, m_paperBlock->m_minimum + 4, offsets);
    LONG width = m_paperBlock->m_sheetWidth, height = m_paperBlock->m_sheetHeight;
    if (GetPrinterIndex() == 1) {
        // The sheet's sides and its margins must turn together. The printer's information knows
        // how the margins move; without it they stay in their upright order.
        if (const CPrinterInfo* landscape = GetDocumentContext().printerInfo[1])
            landscape->RotateForLandscape(offsets, 0, FALSE);
        std::swap(width, height);
    }
    const LONG unitsPerInch = 1800;
    // The page's origin is the printable corner, so the paper begins at negative coordinates. A
    // letter sheet with quarter-inch minimums gives -450, -450, 14850, 19350, as 8.25 * 1800 is
    // 14850 and 10.75 * 1800 is 19350.
    m_paperExtent = RECT{FixedMul(-offsets[0], unitsPerInch), FixedMul(-offsets[1], unitsPerInch),
                         FixedMul(width - offsets[0], unitsPerInch), FixedMul(height - offsets[1], unitsPerInch)};
}

// ---- drawing ---------------------------------------------------------------------------------------

BOOL COrvDoc::Draw(CRenderContext* context, CDrawRequest* request) { return DrawPage(context, request); }

BOOL COrvDoc::DrawPage(CRenderContext* context, CDrawRequest* request)
{
    return DrawObjectList(m_objects, request, context, this);
}

void COrvDoc::PaintBackground(CRenderContext* context, const RECT& device, CDrawRequest* request)
{
    context->CallObjectHook(&device);
    // The mark stays in the request, so a resumed pass does not paint the background over objects
    // already drawn.
    request->m_backgroundHandled = 1;
}

BOOL COrvDoc::DrawObjectList(CPageObjectList* list, CDrawRequest* request, CRenderContext* context, COrvDoc* document)
{
    // Returns TRUE when drawing was broken off and the same request should be passed in again; the
    // request then holds the next object, its partial result and the area left. The document may
    // be null, in which case nothing is clipped to panels.
    RECT area;
    RECT device{};
    BOOL meets = list && IntersectRect32(area, request->m_area, context->m_docClipRect);
    if (meets) {
        // MapRectToDevice changes its argument, so it gets a copy and the area stays in document
        // units.
        RECT mapped = area;
        context->MapRectToDevice(mapped, TRUE);
        meets = CRenderContext::ClipRectToDevice(mapped, device);
    }
    if (!meets) {
        // Nothing of the area is visible, so a partial result kept from an earlier call is of no
        // more use and is freed.
        DeleteRenderResult(request->m_saved);
        request->m_saved = nullptr;
        request->m_resume = nullptr;
        return FALSE;
    }
    // One device pixel wider on each side, so that an object whose edge rounds into the area is
    // not missed.
    const RECT test{area.left - context->m_pixelSizeX, area.top - context->m_pixelSizeY,
                    area.right + context->m_pixelSizeX, area.bottom + context->m_pixelSizeY};
    auto stops = [&](CPageObject* object) { return static_cast<void*>(object) == context->m_pStopObject; };

    CPageObject* start = nullptr;
    CRenderResult* saved = nullptr;
    BOOL covering = FALSE;
    if (request->m_resume) {
        // The partial result moves from the request to this call, which must now pass it to its
        // object or free it.
        start = request->m_resume;
        saved = request->m_saved;
        request->m_saved = nullptr;
    } else {
        request->m_backgroundHandled = 0;
        // Looks for the last opaque object that covers the whole area, since whatever lies beneath
        // it cannot be seen. If the second and fourth of five objects both cover it, drawing
        // starts at the fourth and the background is not needed.
        for (CPageObject* object = list->First(); object && !stops(object); object = object->Next()) {
            if (object->m_common.m_objectFlags & kHidden)
                continue;
            if (object->IsOpaque(context) && Contains(object->GetRefreshRect(context), area))
                start = object;
        }
        if (start) {
            request->m_backgroundHandled = 1;
            covering = TRUE;
        } else {
            start = list->First();
            // With another state the background waits: the loop paints it when it reaches the
            // first object that is not the request's own.
            if (request->m_backgroundState == 0)
                PaintBackground(context, device, request);
        }
    }
    SelectDitherMatrix(*context);

    // Objects are clipped to their panels only when no single panel is current, or when the
    // context draws without its overlay.
    const BOOL cards = document && IsCardLikeProject(document->m_project.m_type) &&
                       (document->m_currentPanel < 0 || context->m_noOverlay);
    CPageObject* object = start;
    BOOL complete = TRUE;
    for (; object && !stops(object); object = object->Next()) {
        WORD& flags = object->m_common.m_objectFlags;
        if (flags & kHidden)
            continue;
        // The request's own object is drawn even if it lies outside the area or its geometry is
        // still pending.
        const BOOL own = object == request->m_object;
        if (!own && !Strictly(object->GetRefreshRect(context), test)) {
            // The partial result belongs to the object the pass resumed at. When that object is
            // passed over the result is freed, so that it does not reach the next one.
            DeleteRenderResult(saved), saved = nullptr;
            continue;
        }
        if ((flags & kSuppressed) && !own) {
            flags |= kSkipped;
            DeleteRenderResult(saved), saved = nullptr;
            continue;
        }
        flags &= ~kSkipped;
        if (request->m_backgroundState != 0 && !own) {
            request->m_backgroundState = 0;
            if (!request->m_backgroundHandled)
                PaintBackground(context, device, request);
        }
        if (context->CheckAbort()) {
            // The object has not been drawn yet, so the pass resumes at this very one, with its
            // partial result if it had one.
            complete = FALSE;
            break;
        }
        RECT objectArea = area, objectClip = device;
        if (cards && object->m_common.m_memberNumber != -1) {
            RECT panel, inside;
            document->GetPanelBounds(&panel, object->m_common.m_memberNumber);
            if (!IntersectRect32(inside, panel, test))
                continue;
            RECT mapped = inside;
            context->MapRectToDevice(mapped, TRUE);
            if (!CRenderContext::ClipRectToDevice(mapped, objectClip))
                continue;
            objectArea = inside;
        }
        // Applies to the first object drawn after a covering one was chosen. The next object
        // resets the state to 0 unless it is the request's own.
        if (covering && request->m_backgroundState == 0)
            request->m_backgroundState = 3;
        covering = FALSE;
        CRenderResult* result = object->Draw(context, &objectArea, &objectClip, saved, request->m_backgroundState);
        // Draw was given the partial result, so this call must not free it or pass it on again.
        saved = nullptr;
        if (request->m_backgroundState != 0)
            request->m_backgroundHandled = 1;
        if (!result)
            continue;
        if (!IsRenderErrorRecord(result) && result->m_kind == RENDER_INTERRUPTED) {
            // The object broke off midway. Its result is kept, and the next call hands it back to
            // the same object.
            saved = result;
            complete = FALSE;
            break;
        }
        if (result->m_kind == RENDER_STOPPED) {
            // A null object makes the code below treat the pass as finished, so nothing is left to
            // resume.
            object = nullptr;
            break;
        }
        // A failed object does not stop the others.
    }
    BOOL more = FALSE;
    if (complete || !object) {
        request->m_resume = nullptr;
        DeleteRenderResult(saved);
        saved = nullptr;
    } else {
        request->m_resume = object;
        BOOL ownAhead = FALSE;
        if (request->m_object) {
            // Checks whether the request's own object is still to come. In that case, as for a
            // full refresh, the area is left whole.
            for (CPageObject* o = object; o; o = o->Next())
                if (o == request->m_object)
                    ownAhead = TRUE;
        }
        if (ownAhead || request->m_fullRefresh) {
            more = TRUE;
        } else {
            // The remaining work shrinks to the part of the area that the objects still to come
            // touch, beginning with the interrupted one. If none of them touches it the pass is
            // over, and its partial result is freed.
            RECT rest{};
            BOOL any = FALSE;
            for (CPageObject* o = object; o && !stops(o); o = o->Next()) {
                RECT r, clipped;
                r = o->GetRefreshRect(context);
                if (!IntersectRect32(clipped, r, area))
                    continue;
                if (any)
                    UnionRect32(rest, rest, clipped);
                else
                    rest = clipped, any = TRUE;
            }
            if (any) {
                request->m_area = rest;
                more = TRUE;
            } else {
                DeleteRenderResult(saved);
                saved = nullptr;
                request->m_resume = nullptr;
            }
        }
    }
    // The request owns the partial result between calls; it is null when nothing was broken off.
    request->m_saved = saved;
    if (context->m_pOverlay && !context->m_noOverlay)
        context->m_pOverlay->Finish(context, &device);
    if (context->m_progressEnabled)
        context->ReportProgress(nullptr, 0);
    return more;
}

// ---- views and idle work ---------------------------------------------------------------------------

void COrvDoc::RefreshExtent(const RECT* rect, WORD flags, CPageObject* object, LPARAM extra)
{
    if (!m_refreshEnabled)
        return;
    // The hint and the rectangle it points to live only for this call. UpdateAllViews reaches the
    // views before it returns, so a view that needs them later has to copy them.
    CDocumentHint hint;
    hint.m_rect = rect;
    hint.m_flags = flags;
    hint.m_object = object;
    hint.m_extra = extra;
    UpdateAllViews(nullptr, dochint::Area, &hint);
}

BOOL COrvDoc::OnIdleStep()
{
    if (m_drawingSuspended)
        return FALSE;
    // Previews first, then the document's views: the first with more to draw ends the step.
    for (BOOL previews : {TRUE, FALSE}) {
        for (POSITION pos = GetFirstViewPosition(); pos;) {
            // A view that does not draw in the background gives a null cast and is passed over.
            auto* view = dynamic_cast<CBackgroundDrawing*>(GetNextView(pos));
            if (view && view->IsPreview() == previews && view->DrawPendingUpdates())
                return TRUE;
        }
    }
    return FALSE;
}

void COrvDoc::PurgeDocumentFaces()
{
    if (m_directory)
        m_directory->PurgeUnusedFaces(FALSE);
}
