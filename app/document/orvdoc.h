// Threads: one thread only, the message loop's.
// The document behind every project. While a project is open the document works on a
// private working copy, a compound file in the user's temporary folder that is deleted when
// the document closes: opening copies the project file into it, saving commits it and hands
// its bytes to the framework's save, which writes them beside the project file and puts
// them in its place only once they are whole. The working copy's stream "ORV Document"
// holds the header and the record database; every other element of the file (embedded
// objects' storages) is carried through unchanged.
//
// Each project type is a small subclass (projectdocs.h) that installs its project
// description. The document tells its views about changes with update hints: 0 redraw
// everything, 1 one area (the hint object is a CDocumentHint), 2 page size or panels
// changed, 4 text editing.
#pragma once

#include "app/core/documentstorage.h"
#include "app/document/projectinfo.h"
#include "pageobjects/attributes.h"
#include "platform/ole/olestreamfile.h"
#include "platform/winframework/afxdoc.h"

#include <cstdint>
#include <memory>
#include <string>

class CDocumentDirectory;
class CLabelSheetLayout;
class CPageObject;
class CPageObjectList;
class CRenderContext;
class CRenderResult;

// Update hints the document sends its views.
namespace dochint {
constexpr LPARAM Redraw = 0;
constexpr LPARAM Area = 1;
constexpr LPARAM Layout = 2;
constexpr LPARAM TextEdit = 4;
}  // namespace dochint

// The hint object of an area update: the rectangle (document units, or none for all), a
// flags word, the object that changed and an extra value.
class CDocumentHint : public CObject {
public:
    const RECT* m_rect = nullptr;
    WORD m_flags = 0;
    CPageObject* m_object = nullptr;
    LPARAM m_extra = 0;
};

// What a view asks the document to draw, and what keeps an interrupted pass resumable.
struct CDrawRequest {
    RECT m_area{};  // document units
    // 0: nothing said about the background; 3: the object being drawn is the covering start
    // and stands in for the background.
    WORD m_backgroundState = 0;
    CPageObject* m_object = nullptr;    // the request's own object, or none
    CPageObject* m_resume = nullptr;    // where an interrupted pass goes on
    CRenderResult* m_saved = nullptr;   // the interrupted object's drawing state
    WORD m_backgroundHandled = 0;
    // The request stands for the whole page: an interrupted pass keeps its area.
    BOOL m_fullRefresh = FALSE;
};

// A view that draws in the background, a little at each idle step: the document's idle
// step gives its previews, then its other views, their turn.
class CBackgroundDrawing {
public:
    virtual ~CBackgroundDrawing() = default;
    // TRUE while more is left to draw.
    virtual BOOL DrawPendingUpdates() = 0;
    virtual BOOL IsPreview() const { return FALSE; }
};

// What the editing layer keeps for a document (its selection and its undo list). The document
// owns it from its first edit on and tells it when the current page goes and when the document
// is saved; it goes first when the document does, while the records its commands hold are open.
class CDocumentEditing {
public:
    virtual ~CDocumentEditing() = default;
    virtual void OnPageLeft() {}
    virtual void OnSaved() {}
    // Nothing is selected any more (a card's other face became current).
    virtual void DeselectAll() {}
};

// A picture chosen and not placed yet: its file reference, its name, the cache flag (1: the
// file may go into the CD graphics cache) and whether a copy of its file goes into the project.
struct CPendingPictureInfo {
    CString reference;
    CString name;
    WORD flags = 0;
    WORD embed = 0;
    BOOL IsSet() const { return !reference.IsEmpty(); }
};

class COrvDoc : public CDocument {
    DECLARE_DYNCREATE(COrvDoc)
public:
    COrvDoc();
    ~COrvDoc() override;

    // ---- the framework's document ----
    // Adds to the recent file list only when asked and the document was not opened hidden,
    // for the clipboard, as the source of a new project or out of a container.
    void SetPathName(LPCSTR path, BOOL bAddToMRU = TRUE) override;
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCSTR path) override;
    BOOL OnSaveDocument(LPCSTR path) override;
    void OnCloseDocument() override;
    BOOL SaveModified() override;
    BOOL DoSave(LPCSTR path, BOOL bReplace = TRUE) override;
    void ReportSaveLoadException(LPCSTR path, CException* e, BOOL saving, UINT defaultId) override;
    // The committed working copy's bytes (the framework's save writes them beside the file).
    void WriteFile(CFile& file) override;

    // ---- the project document's own operations ----
    virtual BOOL Draw(CRenderContext* context, CDrawRequest* request);
    // (0, 0, page width, page height) in document units.
    virtual void GetPageBounds(RECT* out);
    // 0: the portrait printer and paper information; 1: the landscape ones.
    virtual int16_t GetPrinterIndex();
    // The program's paper information of the document's orientation into the paper block,
    // then its page size applied to the pages.
    virtual void UpdatePaperInfo();
    virtual CLabelSheetLayout* GetPaperInfo();
    virtual void ResizeAllPages(LONG oldWidth, LONG oldHeight, LONG newWidth, LONG newHeight);
    virtual void ResizePage(LONG oldWidth, LONG oldHeight, LONG newWidth, LONG newHeight);
    virtual int16_t GetDefaultTextSize(int16_t size) { return size; }
    virtual CPageObject* GetCalendarObject() { return nullptr; }
    virtual int GetSelectedCalendarDay() { return -1; }
    virtual CPageObject* GetMainObject() { return nullptr; }
    virtual int FitToMainObject() { return 0; }
    virtual BOOL LoadDocument();
    // A new page at the end of the page list; the error code.
    virtual ERRORCODE AddPage();
    virtual BOOL CanGoToPreviousPage();
    virtual BOOL CanGoToNextPage();
    virtual void GoToPreviousPage();
    virtual void GoToNextPage();

    // A new project: orientation -1 takes the new-project choice; with updatePaper the paper
    // information is applied (not for hidden and clipboard documents).
    BOOL CreateNewDocument(int16_t orientation, BOOL updatePaper);
    // Saves under the path through the framework's save (the old file is replaced only by a
    // whole new one), then the document is a document (kind 256) of that name when replace
    // is set. The description goes into the document-information record.
    BOOL SaveWithBackup(LPCSTR path, BOOL replace, BOOL embedPictures, BOOL registerInCatalogue, LPCSTR description,
                        LPCSTR keywords);
    void OnFileSave();
    void OnFileSaveAs();
    // The document came out of a container: saving asks for a new name, proposing the item's.
    void MakeTemplateOf(LPCSTR originPath)
    {
        m_strOriginPath = originPath;
        m_kind = docheader::kTemplate;
    }

    // ---- pages ----
    BOOL InsertPage(LONG index);
    // 0: the page the directory names as current; -1: the page held, marked changed.
    void GotoPage(LONG pageRecord, BOOL clearSelection, BOOL updateViews);
    void GotoPageIndex(LONG index, BOOL updateViews);
    LONG GetPageCount();
    LONG GetPageRecordAt(LONG index);
    LONG GetCurrentPageRecord();
    LONG GetCurrentPageIndex();
    CPageObject* GetFirstObject();
    CPageObjectList* GetCurrentObjectList() const { return m_objects; }

    // ---- geometry ----
    // Panel -1: the current panel.
    void GetPanelBounds(RECT* out, int16_t panel);
    // The whole sheet relative to the printable origin (a given rectangle is taken as it is).
    void ComputePaperExtent(const RECT* given);
    const RECT& GetPaperExtent() const { return m_paperExtent; }
    // Copies paper information into the paper block without applying it.
    void SetPaperInfo(const CLabelSheetLayout& paper);

    // ---- drawing ----
    BOOL DrawPage(CRenderContext* context, CDrawRequest* request);
    // TRUE while another pass is needed for the request.
    BOOL DrawObjectList(CPageObjectList* list, CDrawRequest* request, CRenderContext* context, COrvDoc* document);

    // ---- views ----
    void RefreshExtent(const RECT* rect, WORD flags, CPageObject* object, LPARAM extra);
    void UpdateViewsLayout() { UpdateAllViews(nullptr, dochint::Layout); }
    void UpdateViewsTextEdit() { UpdateAllViews(nullptr, dochint::TextEdit); }
    // TRUE while more drawing is pending; nothing while drawing is suspended.
    BOOL OnIdleStep();
    // The storage file's pending writes into the stream.
    void FlushStream();
    // The face records no longer used go (after the installed fonts changed).
    void PurgeDocumentFaces();

    // ---- what the document holds ----
    CDocumentDatabase* GetDatabase() const { return m_storage.GetDatabase(); }
    CDocumentDirectory* GetDirectory() const { return m_directory; }
    const CProjectInfo& GetProjectInfo() const { return m_project; }
    void SetProjectInfo(const CProjectInfo& info) { m_project = info; }
    uint16_t GetKind() const { return m_kind; }
    WORD GetOpenFlags() const { return m_openFlags; }
    LPSTORAGE GetRootStorage() const { return m_rootStorage; }
    // The working copy's file (empty while there is none).
    const std::string& GetWorkingFile() const { return m_workingFile; }
    // When not empty, Save uses it as the document's name; emptied by every successful save.
    CString m_strOriginPath;
    int16_t m_currentPanel = 0;
    int16_t m_panelFlipState = 0;
    std::unique_ptr<CDocumentEditing> m_pEditing;
    // What new objects take (fill, line, shadow); the palettes change it while nothing is
    // selected. Made on first use.
    std::unique_ptr<CObjectAttributes> m_defaultAttributes;
    BOOL m_refreshEnabled = TRUE;
    BOOL m_drawingSuspended = FALSE;
    // The picture the picture commands place next, and whether the user is being asked for a
    // missing picture's file.
    CPendingPictureInfo m_pendingPicture;
    void ClearPictureInfo() { m_pendingPicture = CPendingPictureInfo(); }
    BOOL m_askingMissingPicture = FALSE;

protected:
    // The working copy: a new compound file in the temporary folder, private to the user,
    // deleted when its last reference goes.
    HRESULT CreateTempRootStorage();
    void ReleaseRootStorage();
    // Header, records 1, 2 (the directory, kept locked) and 12, the first page made current,
    // the default address link and the merge data.
    ERRORCODE InitNewDatabase(int16_t orientation);
    BOOL ConvertOlderDocument();
    // Every picture's file copied into the document, unless it holds a copy already.
    void EmbedAllPictures();
    BOOL CreateFieldListRecord();
    BOOL AttachFieldListRecord();
    BOOL CreateDefaultAddressLink();
    BOOL CheckAddressLink();
    void RefreshMergeData();
    void SetDefaultTextSize();
    void ReleaseDirectory();
    // The paper block's page size onto the pages (after UpdatePaperInfo).
    void ApplyPaperBlock();
    void PaintBackground(CRenderContext* context, const RECT& device, CDrawRequest* request);

    uint16_t m_kind = 256;
    CDocumentStorage m_storage;
    COleStreamFile m_docStream;
    LPSTORAGE m_rootStorage = nullptr;
    std::string m_workingFile;
    CDocumentDirectory* m_directory = nullptr;
    CPageObjectList* m_objects = nullptr;
    RECT m_paperExtent{-1, 0, 0, 0};
    CProjectInfo m_project;
    CLabelSheetLayout* m_paperBlock = nullptr;
    WORD m_openFlags = 0;
    LONG m_cachedPageRecord = 0;
    LONG m_cachedPageIndex = -1;

    DECLARE_MESSAGE_MAP()
};

// The first view of the document, or none.
CView* GetFirstDocView(CDocument* document);
