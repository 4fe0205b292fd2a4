// Documents, views and the templates that tie a document class to its frame and view
// classes, and the application's New and Open commands that go through them.
//
// A document owns its data and knows its views; each view shows the document in a frame.
// Closing the last view of an auto-deleting document closes the document. Every failure
// to open or save is reported with the framework's message and leaves nothing open.
#pragma once

#include "platform/framework/collections.h"
#include "platform/winframework/afxwin.h"
#include "platform/user/dragdrop.h"

class CDocument;
class CView;
struct CPrintPreviewState;
class CDocTemplate;
class CPrintInfo;
class CFile;
class CException;
class CWinApp;
class COleDataObject;

// The framework's message and string ids (texts in the framework's resource bundle).
inline constexpr UINT AFX_IDS_UNTITLED = 0xF000, AFX_IDS_ALLFILTER = 0xF002, AFX_IDS_PRINTONPORT = 0xF040,
                      AFX_IDS_ONEPAGE = 0xF041, AFX_IDS_TWOPAGE = 0xF042, AFX_IDS_PRINTPAGENUM = 0xF043,
                      AFX_IDS_PREVIEWPAGEDESC = 0xF044;
inline constexpr UINT AFX_IDP_INVALID_FILENAME = 0xF100, AFX_IDP_FAILED_TO_OPEN_DOC = 0xF101,
                      AFX_IDP_FAILED_TO_SAVE_DOC = 0xF102, AFX_IDP_ASK_TO_SAVE = 0xF103,
                      AFX_IDP_FAILED_TO_CREATE_DOC = 0xF104, AFX_IDP_FILE_TOO_LARGE = 0xF105,
                      AFX_IDP_FAILED_TO_START_PRINT = 0xF106, AFX_IDP_FAILED_TO_LAUNCH_HELP = 0xF107,
                      AFX_IDP_INTERNAL_FAILURE = 0xF108, AFX_IDP_COMMAND_FAILURE = 0xF109,
                      AFX_IDP_FAILED_MEMORY_ALLOC = 0xF10A, AFX_IDP_FAILED_INVALID_FORMAT = 0xF120,
                      AFX_IDP_FAILED_INVALID_PATH = 0xF121, AFX_IDP_FAILED_DISK_FULL = 0xF122,
                      AFX_IDP_FAILED_ACCESS_READ = 0xF123, AFX_IDP_FAILED_ACCESS_WRITE = 0xF124,
                      AFX_IDP_FAILED_IO_ERROR_READ = 0xF125, AFX_IDP_FAILED_IO_ERROR_WRITE = 0xF126,
                      AFX_IDP_CLOSE_WHILE_MODAL = 0xF127;
inline constexpr UINT ID_WINDOW_NEW = 0xE130, ID_WINDOW_ARRANGE = 0xE131, ID_WINDOW_TILE_HORZ = 0xE133,
                      ID_WINDOW_TILE_VERT = 0xE134, ID_WINDOW_SPLIT = 0xE135, ID_NEXT_PANE = 0xE150,
                      ID_PREV_PANE = 0xE151, AFX_IDM_FIRST_MDICHILD = 0xFF00;

// The framework string with %1 replaced by arg.
CString AfxFormatFrameworkString1(UINT id, LPCSTR arg);
// Whether the frame is the only one left that shows the document.
BOOL AfxIsLastFrameOfDocument(CDocument* doc, CFrameWnd* frame);

// What a new frame is made from: the classes to create and the document it shows.
struct CCreateContext {
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    ~CDocument() override;

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCSTR title);
    const CString& GetPathName() const { return m_strPathName; }
    // Also the title (the file's name) and, with bAddToMRU, the recent file list.
    virtual void SetPathName(LPCSTR path, BOOL bAddToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

    POSITION GetFirstViewPosition() const { return m_viewList.GetHeadPosition(); }
    CView* GetNextView(POSITION& pos) const { return static_cast<CView*>(m_viewList.GetNext(pos)); }
    void AddView(CView* view);
    void RemoveView(CView* view);
    // Every view but the sender hears of the change; views that are going away do not.
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* pHint = nullptr);

    virtual void DeleteContents() {}
    virtual BOOL OnNewDocument();
    // The default ones read and write the file through ReadFile and WriteFile; a
    // failure is reported (ReportSaveLoadException) and answers FALSE.
    virtual BOOL OnOpenDocument(LPCSTR path);
    virtual BOOL OnSaveDocument(LPCSTR path);
    // Destroys the document's frames, then the document (when it deletes itself).
    virtual void OnCloseDocument();
    // Asks whether to save a modified document: Yes saves (FALSE when that fails),
    // No discards, Cancel answers FALSE.
    virtual BOOL SaveModified();
    // Saves under path, or asks for a name (a new document, or bReplace FALSE).
    virtual BOOL DoSave(LPCSTR path, BOOL bReplace = TRUE);
    virtual BOOL CanCloseFrame(CFrameWnd* frame);
    virtual void PreCloseFrame(CFrameWnd*) {}
    virtual void OnChangedViewList();
    virtual void ReportSaveLoadException(LPCSTR path, CException* e, BOOL saving, UINT defaultId);
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // The document's bytes; the defaults read and write nothing. A reader that finds the
    // file is not of its kind throws a CFileException with cause invalidFile.
    virtual void ReadFile(CFile& file);
    virtual void WriteFile(CFile& file);

    BOOL m_bAutoDelete = TRUE;
    BOOL m_bEmbedded = FALSE;

protected:
    void OnFileClose();
    void OnFileSave();
    void OnFileSaveAs();

    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    CPtrList m_viewList;
    BOOL m_bModified = FALSE;
    BOOL m_bClosing = FALSE;
    friend class CDocTemplate;
    friend class CMultiDocTemplate;
    friend class CSingleDocTemplate;

    DECLARE_MESSAGE_MAP()
};

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView() = default;
    ~CView() override;
    CDocument* GetDocument() const { return m_pDocument; }

    virtual void OnDraw(CDC* dc) = 0;
    virtual void OnInitialUpdate();
    // Repaints the whole view unless a subclass knows better.
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* pHint);
    virtual void OnActivateView(BOOL bActivate, CView* activateView, CView* deactiveView);
    // For printing, the default answers "stop" after the first page when the document's
    // length was never set (one page); a view that sets m_bContinuePrinting itself decides.
    virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
    virtual BOOL IsSelected(const CObject*) const { return FALSE; }
    virtual BOOL OnScrollBy(CSize, BOOL = TRUE) { return FALSE; }
    // Data dragged over the view once a COleDropTarget registered it (afxole.h), at
    // client points: the effect a drop would have. The defaults take nothing.
    virtual DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point);
    virtual DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point);
    virtual void OnDragLeave();
    virtual BOOL OnDrop(COleDataObject* data, DROPEFFECT dropEffect, CPoint point);

    // Printing (afxprint.cpp). OnPreparePrinting sets the pages and calls
    // DoPreparePrinting, which shows the print dialog (the default printer when direct,
    // nothing for a preview) and answers FALSE on Cancel.
    virtual BOOL OnPreparePrinting(CPrintInfo* info);
    virtual void OnBeginPrinting(CDC*, CPrintInfo*) {}
    // Draws the page; the default draws the view as on the screen.
    virtual void OnPrint(CDC* dc, CPrintInfo* info);
    virtual void OnEndPrinting(CDC*, CPrintInfo*) {}
    BOOL DoPreparePrinting(CPrintInfo* info);
    void OnFilePrint();
    void OnFilePrintDirect();
    void OnFilePrintPreview();
    // Shows the print view's pages in a preview view of the class (a CPreviewView) in its
    // place, the bar made from the template nIDResource. The preview takes the state unless
    // the answer is FALSE (the preview could not be made: nothing changed). A preview that
    // cannot start printing says so, ends, and answers TRUE.
    BOOL DoPrintPreview(UINT nIDResource, CView* printView, CRuntimeClass* previewClass, CPrintPreviewState* state);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void PostNcDestroy() override;
    // Whether the view is being destroyed (then no update reaches it).
    BOOL IsGoingAway() const { return m_bGoingAway; }

protected:
    int OnCreate(CREATESTRUCT* cs);
    void OnDestroy();
    void OnPaint();
    int OnMouseActivate(CWnd* desktop, UINT hit, UINT message);
    LRESULT OnInitialUpdateMessage(WPARAM, LPARAM);

    CDocument* m_pDocument = nullptr;
    BOOL m_bGoingAway = FALSE;
    friend class CDocument;

    DECLARE_MESSAGE_MAP()
};

// A view larger than its window: scroll bars, keys and OnScrollBy move a logical
// origin; OnPrepareDC sets the mapping mode and the viewport origin from it.
class CScrollView : public CView {
    DECLARE_DYNAMIC(CScrollView)
public:
    CScrollView() = default;
    // Sizes in logical units of the mapping mode (MM_TEXT, MM_LOENGLISH, ...); a
    // default page is a tenth... of the total: the window's size; a line a tenth of a page.
    void SetScrollSizes(int mapMode, SIZE sizeTotal, SIZE sizePage = SIZE{0, 0}, SIZE sizeLine = SIZE{0, 0});
    CPoint GetScrollPosition() const;        // logical units
    CPoint GetDeviceScrollPosition() const;  // pixels
    void ScrollToPosition(POINT logical);
    void GetDeviceScrollSizes(int& mapMode, SIZE& total, SIZE& page, SIZE& line) const;
    CSize GetTotalSize() const { return CSize(m_totalLog.cx, m_totalLog.cy); }
    // Moves by the pixel amount within the range; answers whether anything moved.
    BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE) override;
    virtual BOOL OnScroll(UINT code, UINT pos, BOOL bDoScroll = TRUE);
    void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;

protected:
    void OnSize(UINT type, int cx, int cy);
    void OnHScroll(UINT code, UINT pos, CWnd* bar);
    void OnVScroll(UINT code, UINT pos, CWnd* bar);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void UpdateBars();
    CSize LogicalToDevice(SIZE s) const;

    int m_nMapMode = 0;
    SIZE m_totalLog{0, 0};
    SIZE m_totalDev{0, 0};
    SIZE m_pageDev{0, 0};
    SIZE m_lineDev{0, 0};
    POINT m_pos{0, 0};  // device units
    BOOL m_bPageDefault = FALSE;
    BOOL m_bLineDefault = FALSE;

    DECLARE_MESSAGE_MAP()
};

class CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)
public:
    enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
    enum Confidence {
        noAttempt,
        maybeAttemptForeign,
        maybeAttemptNative,
        yesAttemptForeign,
        yesAttemptNative,
        yesAlreadyOpen
    };

    CDocTemplate(UINT nIDResource, CRuntimeClass* docClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass);
    ~CDocTemplate() override;

    // The resources of the template's id: the document strings (and, in subclasses, the
    // shared menu and accelerators).
    virtual void LoadTemplate();
    virtual POSITION GetFirstDocPosition() const = 0;
    virtual CDocument* GetNextDoc(POSITION& pos) const = 0;
    virtual void AddDocument(CDocument* doc);
    virtual void RemoveDocument(CDocument* doc);
    // The n-th substring (separated by line breaks) of the template's string.
    virtual BOOL GetDocString(CString& text, DocStringIndex index) const;
    // 5: the file is open already (match is set); 4: its extension is the template's;
    // 1: any file might be.
    virtual Confidence MatchDocType(LPCSTR path, CDocument*& match);
    virtual CDocument* CreateNewDocument();
    virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
    virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL bMakeVisible = TRUE);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    // A new document for null; else opens the file. Null when anything fails, with the
    // failure reported and nothing left open.
    virtual CDocument* OpenDocumentFile(LPCSTR path, BOOL bMakeVisible = TRUE) = 0;
    virtual void SetDefaultTitle(CDocument* doc) = 0;
    void SetContainerInfo(UINT nIDOleInPlaceContainer) { m_nIDOleInPlaceContainer = nIDOleInPlaceContainer; }

protected:
    // The document's new contents (path null, with the default title) or the file's;
    // FALSE when that failed, reported.
    BOOL NewOrOpen(CDocument* doc, LPCSTR path, BOOL bMakeVisible);

public:

    UINT m_nIDResource;
    UINT m_nIDOleInPlaceContainer = 0;
    CRuntimeClass* m_pDocClass;
    CRuntimeClass* m_pFrameClass;
    CRuntimeClass* m_pViewClass;
    CString m_strDocStrings;
};

class CMultiDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CMultiDocTemplate)
public:
    CMultiDocTemplate(UINT nIDResource, CRuntimeClass* docClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass);
    ~CMultiDocTemplate() override;
    void LoadTemplate() override;
    POSITION GetFirstDocPosition() const override { return m_docList.GetHeadPosition(); }
    CDocument* GetNextDoc(POSITION& pos) const override { return static_cast<CDocument*>(m_docList.GetNext(pos)); }
    void AddDocument(CDocument* doc) override;
    void RemoveDocument(CDocument* doc) override;
    CDocument* OpenDocumentFile(LPCSTR path, BOOL bMakeVisible = TRUE) override;
    void SetDefaultTitle(CDocument* doc) override;

    HMENU m_hMenuShared;
    HACCEL m_hAccelTable;
    CPtrList m_docList;
    UINT m_nUntitledCount = 0;
};

// One document at a time in one frame (the main window): New and Open reuse the
// document and its frame after the save prompt, and make them only the first time.
class CSingleDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CSingleDocTemplate)
public:
    CSingleDocTemplate(UINT nIDResource, CRuntimeClass* docClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass);
    ~CSingleDocTemplate() override;
    POSITION GetFirstDocPosition() const override { return reinterpret_cast<POSITION>(m_pOnlyDoc); }
    CDocument* GetNextDoc(POSITION& pos) const override
    {
        CDocument* doc = reinterpret_cast<CDocument*>(pos);
        pos = nullptr;
        return doc;
    }
    // A second document while one is open is refused (the first one stays).
    void AddDocument(CDocument* doc) override;
    void RemoveDocument(CDocument* doc) override;
    // Keeps the document open until the save prompt allows its replacement. A file that
    // fails to open leaves an empty untitled document in the frame, never a document
    // that names the file it did not read.
    CDocument* OpenDocumentFile(LPCSTR path, BOOL bMakeVisible = TRUE) override;
    void SetDefaultTitle(CDocument* doc) override;

    CDocument* m_pOnlyDoc = nullptr;

protected:
    // A new document with its frame; null when either fails, reported, with nothing left.
    CDocument* CreateDocumentAndFrame(CFrameWnd*& frame);
};

// The framework's File New chooser: lists the templates that name a new document
// (their fileNewName string) and answers the one chosen, or null for Cancel.
CDocTemplate* AfxChooseNewTemplate(CWinApp* app, CWnd* parent = nullptr);
inline constexpr UINT AFX_IDC_LISTBOX = 100;
