// A small application with two kinds of document (notes and sketches) in document
// windows of one main frame, driven under the headless screen: new, open, save, the
// prompts on close, views of one document, the Window menu's layouts, the recent files,
// a scroll view, and the failures a template must survive.
#include "tests/platform/commdlg/commdlg_fixture.h"
#include "platform/framework/cfile.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/winframework/afxbars.h"
#include "platform/winframework/afxmdi.h"
#include "platform/winframework/afxprint.h"
#include "platform/base/muldiv.h"
#include "platform/gdi/printers.h"
#include "platform/winframework/afxmru.h"
#include "tests/support/run_tool.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using cdtest::CommDlgTest;

constexpr UINT ID_INDICATOR_LINES = 400, IDR_MAIN = 1, IDR_NOTE = 10, IDR_SKETCH = 11, ID_NOTE_ADD = 300, ID_SKETCH_ONLY = 301;

constexpr const char kScript[] = R"(
STRINGTABLE
BEGIN
    1, "Docs"
    400, "LINES 000"
    10, "\nNote\nNote\nNote Files (*.not)\n.NOT\nDocs.Note\nDocs Note"
    11, "\nSketch\nSketch\nSketch Files (*.skt)\n.SKT\nDocs.Sketch\nDocs Sketch"
    12, "Docs\nNote\nNote\nNote Files (*.not)\n.NOT\nDocs.Note\nDocs Note"
    13, "\nScratch\n\n\n\nDocs.Scratch\nDocs Scratch"
    0xE100, "Make a new document\nNew"
    0xE101, "Open a document\nOpen"
END

1 ACCELERATORS
BEGIN
    112, 0xE145, VIRTKEY
    112, 0xE144, VIRTKEY, SHIFT
END

20 DIALOG 0, 0, 200, 16
STYLE WS_CHILD
FONT 8, "MS Sans Serif"
BEGIN
    PUSHBUTTON "&Add line", 300, 4, 2, 50, 12
    EDITTEXT 999, 60, 2, 60, 12
END

21 DIALOG 0, 0, 120, 16
STYLE WS_CHILD
FONT 8, "MS Sans Serif"
BEGIN
    PUSHBUTTON "Zoom &In", 0xE305, 4, 2, 50, 12
    PUSHBUTTON "&Close", 0xE300, 60, 2, 50, 12
END

1 MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&New", 0xE100
        MENUITEM "&Open...", 0xE101
        MENUITEM SEPARATOR
        MENUITEM "Recent File", 0xE110
        MENUITEM SEPARATOR
        MENUITEM "E&xit", 0xE141
    END
END

10 MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&New", 0xE100
        MENUITEM "&Open...", 0xE101
        MENUITEM "&Close", 0xE102
        MENUITEM "&Save", 0xE103
        MENUITEM "Save &As...", 0xE104
        MENUITEM SEPARATOR
        MENUITEM "Recent File", 0xE110
    END
    POPUP "&Note"
    BEGIN
        MENUITEM "&Add line", 300
        MENUITEM "Sketch only", 301
    END
    POPUP "&Window"
    BEGIN
        MENUITEM "&New Window", 0xE130
        MENUITEM "&Cascade", 0xE132
        MENUITEM "&Tile", 0xE133
        MENUITEM "&Arrange Icons", 0xE131
    END
END

11 MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&New", 0xE100
        MENUITEM "&Close", 0xE102
        MENUITEM "&Save", 0xE103
    END
    POPUP "&Window"
    BEGIN
        MENUITEM "&Cascade", 0xE132
        MENUITEM "&Tile", 0xE133
    END
END
)";

// ---- notes: lines of text behind a "NOTE" mark ----

class CNoteDoc : public CDocument {
    DECLARE_DYNCREATE(CNoteDoc)
public:
    std::string text;
    int paneClicks = 0;
    static int alive;
    CNoteDoc() { ++alive; }
    ~CNoteDoc() override { --alive; }
    void ReadFile(CFile& file) override
    {
        char buffer[512] = {};
        UINT n = file.Read(buffer, sizeof buffer - 1);
        if (n < 4 || std::string(buffer, 4) != "NOTE")
            AfxThrowFileException(CFileException::invalidFile, -1, file.GetFilePath());
        text.assign(buffer + 4, n - 4);
    }
    // A disk that fills after the mark when failWrite is set.
    bool failWrite = false;
    void WriteFile(CFile& file) override
    {
        file.Write("NOTE", 4);
        if (failWrite)
            AfxThrowFileException(CFileException::diskFull, -1, file.GetFilePath());
        file.Write(text.data(), static_cast<UINT>(text.size()));
    }
    void DeleteContents() override { text.clear(); }

protected:
    void OnUpdateLines(CCmdUI* ui)
    {
        char t[32];
        std::snprintf(t, sizeof t, "LINES %03d", static_cast<int>(std::count(text.begin(), text.end(), '\n')));
        ui->SetText(t);
    }
    void OnLinesPane() { ++paneClicks; }
    void OnAddLine()
    {
        text += "line\n";
        SetModifiedFlag();
        UpdateAllViews(nullptr, 1);
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CNoteDoc, CDocument)
int CNoteDoc::alive = 0;

BEGIN_MESSAGE_MAP(CNoteDoc, CDocument)
ON_COMMAND(ID_NOTE_ADD, OnAddLine)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_LINES, OnUpdateLines)
ON_COMMAND(ID_INDICATOR_LINES, OnLinesPane)
END_MESSAGE_MAP()

class CNoteView : public CView {
    DECLARE_DYNCREATE(CNoteView)
public:
    std::vector<LPARAM> hints;
    // What a view does while its window goes: asks the document to update the others.
    static bool updateOnDestroy;
    static int updatesWhileGoingAway;
    void OnDraw(CDC* dc) override
    {
        auto* doc = static_cast<CNoteDoc*>(GetDocument());
        std::string shown = doc ? doc->text : "";
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        dc->TextOut(4, 4, shown.c_str(), static_cast<int>(shown.size()));
    }
    // On hint 8 a view closes the frame of the document's last view (not its own).
    void OnUpdate(CView* sender, LPARAM hint, CObject* pHint) override
    {
        if (IsGoingAway() || !m_hWnd)
            ++updatesWhileGoingAway;
        if (hint == 8) {
            CView* last = nullptr;
            for (POSITION pos = GetDocument()->GetFirstViewPosition(); pos;)
                last = GetDocument()->GetNextView(pos);
            if (last && last != this)
                last->GetParentFrame()->DestroyWindow();
        }
        hints.push_back(hint);
        CView::OnUpdate(sender, hint, pHint);
    }

    // Two pages: a black bar at (100,100)-(600,300) in printer pixels and the page's name.
    static std::string printFile;
    static bool noPages;  // the preparation refuses
    static bool unknownLength;  // the view sets no page count
    static UINT stopAt;         // then: the page its preparation stops at (0: the framework answers)
    BOOL OnPreparePrinting(CPrintInfo* info) override
    {
        if (noPages)
            return FALSE;
        if (!unknownLength)
            info->SetMaxPage(2);
        info->m_strOutputFile = printFile.c_str();
        return DoPreparePrinting(info);
    }
    static std::vector<UINT> printed;  // the pages, as they are printed or previewed
    void OnPrepareDC(CDC* dc, CPrintInfo* info) override
    {
        CView::OnPrepareDC(dc, info);
        if (info && unknownLength && stopAt)
            info->m_bContinuePrinting = info->m_nCurPage < stopAt;
    }
    void OnPrint(CDC* dc, CPrintInfo* info) override
    {
        printed.push_back(info->m_nCurPage);
        RECT bar{100, 100, 600, 300};
        CBrush black(RGB(0, 0, 0));
        dc->FillRect(&bar, &black);
        char text[32];
        std::snprintf(text, sizeof text, "Note page %u", info->m_nCurPage);
        dc->TextOut(100, 400, text, static_cast<int>(std::strlen(text)));
    }

protected:
    void OnDestroy()
    {
        CDocument* doc = GetDocument();
        CView::OnDestroy();
        if (updateOnDestroy && doc)
            doc->UpdateAllViews(nullptr, 9);
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CNoteView, CView)
bool CNoteView::updateOnDestroy = false;
bool CNoteView::noPages = false;
bool CNoteView::unknownLength = false;
UINT CNoteView::stopAt = 0;
std::string CNoteView::printFile;
std::vector<UINT> CNoteView::printed;
int CNoteView::updatesWhileGoingAway = 0;

BEGIN_MESSAGE_MAP(CNoteView, CView)
ON_WM_DESTROY()
END_MESSAGE_MAP()

// ---- sketches: a "SKCH" mark; shown in a scroll view larger than its window ----

class CSketchDoc : public CDocument {
    DECLARE_DYNCREATE(CSketchDoc)
public:
    void ReadFile(CFile& file) override
    {
        char mark[4] = {};
        if (file.Read(mark, 4) != 4 || std::string(mark, 4) != "SKCH")
            AfxThrowFileException(CFileException::invalidFile, -1, file.GetFilePath());
    }
    void WriteFile(CFile& file) override { file.Write("SKCH", 4); }

protected:
    void OnSketchOnly() {}
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CSketchDoc, CDocument)

BEGIN_MESSAGE_MAP(CSketchDoc, CDocument)
ON_COMMAND(ID_SKETCH_ONLY, OnSketchOnly)
END_MESSAGE_MAP()

class CSketchView : public CScrollView {
    DECLARE_DYNCREATE(CSketchView)
public:
    void OnInitialUpdate() override
    {
        SetScrollSizes(MM_TEXT, SIZE{1200, 900}, SIZE{200, 150}, SIZE{10, 10});
        CScrollView::OnInitialUpdate();
    }
    void OnDraw(CDC* dc) override
    {
        // A grid of 100-unit squares, every square a different grey, so scrolling shows.
        for (int y = 0; y < 900; y += 100)
            for (int x = 0; x < 1200; x += 100) {
                int grey = 255 - ((x / 100 + y / 100 * 12) % 16) * 12;
                CBrush brush(RGB(grey, grey, 255));
                RECT r{x, y, x + 100, y + 100};
                dc->FillRect(&r, &brush);
            }
    }
};
IMPLEMENT_DYNCREATE(CSketchView, CScrollView)

class CDocsApp : public CWinApp {
public:
    CDocsApp() : CWinApp("Docs") {}
    // The help asked for, in place of the help viewer (unless realHelp is set).
    std::vector<std::pair<DWORD, UINT>> helps;
    bool realHelp = false;
    void WinHelp(DWORD data, UINT cmd) override
    {
        if (realHelp)
            CWinApp::WinHelp(data, cmd);
        else
            helps.emplace_back(data, cmd);
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDocsApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
ON_COMMAND(ID_HELP, OnHelp)
ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp)
ON_COMMAND(ID_HELP_INDEX, OnHelpIndex)
ON_COMMAND(ID_HELP_USING, OnHelpUsing)
END_MESSAGE_MAP()

// The application over the script's resources, and what its tests share.
class DocsAppFixture : public CommDlgTest {
protected:
    void SetUp() override
    {
        CommDlgTest::SetUp();
        // The frames keep the places and captions their pictures show.
        driver.KeepFramesFloating();
        previous = AfxGetResourceHandle();
        AfxSetResourceHandle(LoadScript(kScript));
        app = std::make_unique<CDocsApp>();
        app->SetProfileName("C:\\ORV\\USER001\\USER.INI");
    }
    void TearDown() override
    {
        CNoteView::updateOnDestroy = false;
        if (app->m_pMainWnd)
            app->CloseAllDocuments(FALSE);
        if (CWnd* m = app->m_pMainWnd)
            m->DestroyWindow();
        app.reset();
        AfxSetResourceHandle(previous);
        CommDlgTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& bytes)
    {
        std::ofstream(root / rel, std::ios::binary) << bytes;
    }
    static std::string TextOf(HWND h)
    {
        char t[128] = {};
        ::GetWindowText(h, t, sizeof t);
        return t;
    }

    HINSTANCE previous;
    std::unique_ptr<CDocsApp> app;
};

class DocAppTest : public DocsAppFixture {
protected:
    void SetUp() override
    {
        DocsAppFixture::SetUp();
        notes = new CMultiDocTemplate(IDR_NOTE, RUNTIME_CLASS(CNoteDoc), RUNTIME_CLASS(CMDIChildWnd),
                                      RUNTIME_CLASS(CNoteView));
        sketches = new CMultiDocTemplate(IDR_SKETCH, RUNTIME_CLASS(CSketchDoc), RUNTIME_CLASS(CMDIChildWnd),
                                         RUNTIME_CLASS(CSketchView));
        app->AddDocTemplate(notes);
        app->AddDocTemplate(sketches);
        app->LoadStdProfileSettings(4);
        main = new CMDIFrameWnd;
        ASSERT_TRUE(main->LoadFrame(IDR_MAIN, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
        main->MoveWindow(0, 0, 800, 600);
        app->m_pMainWnd = main;
        main->ShowWindow(SW_SHOW);
        driver.SetPreTranslate([this](MSG* m) { return app->PreTranslateMessage(m) != 0; });
        Idle();
    }
    // The queue, then the application's idle work.
    void Idle()
    {
        driver.RunUntilIdle();
        for (LONG n = 0; app->OnIdle(n); ++n) {
        }
        driver.RunUntilIdle();
    }
    std::vector<HWND> Children() const
    {
        std::vector<HWND> out;
        for (HWND c = ::GetWindow(main->m_hWndMDIClient, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
            out.push_back(c);
        return out;
    }
    RECT RectInClient(HWND child) const
    {
        RECT r;
        ::GetWindowRect(child, &r);
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ::ScreenToClient(main->m_hWndMDIClient, &a);
        ::ScreenToClient(main->m_hWndMDIClient, &b);
        return RECT{a.x, a.y, b.x, b.y};
    }
    CView* FirstView(CDocument* doc) const
    {
        POSITION pos = doc->GetFirstViewPosition();
        return pos ? doc->GetNextView(pos) : nullptr;
    }
    int OpenDocs() const { return app->GetOpenDocumentCount(); }
    // File New with the chooser up: the index-th name is chosen with Enter.
    void NewThroughChooser(int index)
    {
        Script({[index](HWND h) {
            ::SendMessage(::GetDlgItem(h, static_cast<int>(AFX_IDC_LISTBOX)), LB_SETCURSEL,
                          static_cast<WPARAM>(index), 0);
            ::SendMessage(h, WM_COMMAND, IDOK, 0);
        }});
        main->SendMessage(WM_COMMAND, ID_FILE_NEW);
        SetModalDialogHook(nullptr);
        Idle();
    }
    // The window's picture against the expected one kept beside these tests.
    void ExpectScreen(HWND hwnd, const std::string& name)
    {
        std::string path = (root / (name + ".png")).string();
        ASSERT_TRUE(TestDriver::Screenshot(hwnd, path));
        orvtest::ExpectPngMatchesFixture(
            path, std::string(ORV_SOURCE_DIR) + "/tests/platform/winframework/fixtures/" + name + ".png");
    }

    CMultiDocTemplate* notes = nullptr;
    CMultiDocTemplate* sketches = nullptr;
    CMDIFrameWnd* main = nullptr;
};

TEST_F(DocAppTest, NewDocumentsGetTheirTemplatesMenuTitlesAndRouteCommandsThroughViewAndDocument)
{
    NewThroughChooser(0);
    Idle();
    ASSERT_EQ(OpenDocs(), 1);
    CMDIChildWnd* child = main->MDIGetActive();
    ASSERT_TRUE(child);
    EXPECT_EQ(TextOf(child->m_hWnd), "Note1");
    EXPECT_EQ(TextOf(main->m_hWnd), "Docs - Note1");
    // The note template's menu is in place, with the window listed on its Window menu.
    HMENU bar = ::GetMenu(main->m_hWnd);
    EXPECT_EQ(bar, notes->m_hMenuShared);
    HMENU window = ::GetSubMenu(bar, 2);
    char item[64] = {};
    ::GetMenuString(window, AFX_IDM_FIRST_MDICHILD, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "&1 Note1");
    EXPECT_TRUE(::GetMenuState(window, AFX_IDM_FIRST_MDICHILD, MF_BYCOMMAND) & MF_CHECKED);

    // A command of the document's map reaches it from the frame; the views hear of it.
    auto* doc = static_cast<CNoteDoc*>(child->GetActiveDocument());
    main->SendMessage(WM_COMMAND, ID_NOTE_ADD);
    EXPECT_EQ(doc->text, "line\n");
    EXPECT_TRUE(doc->IsModified());
    // A command no one in the chain handles is disabled when its menu opens.
    main->SendMessage(WM_INITMENUPOPUP, ::GetSubMenu(bar, 1).value, 1);
    EXPECT_FALSE(::GetMenuState(::GetSubMenu(bar, 1), ID_NOTE_ADD, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(::GetMenuState(::GetSubMenu(bar, 1), ID_SKETCH_ONLY, MF_BYCOMMAND) & MF_GRAYED);

    // A second kind of document: its own menu while it is active, the other's back after.
    NewThroughChooser(0);  // the first template again
    app->m_pNewTemplate = sketches;
    main->SendMessage(WM_COMMAND, ID_FILE_NEW);
    Idle();
    EXPECT_EQ(OpenDocs(), 3);
    EXPECT_EQ(::GetMenu(main->m_hWnd), sketches->m_hMenuShared);
    EXPECT_EQ(TextOf(main->MDIGetActive()->m_hWnd), "Sketch1");
    main->MDIActivate(child);
    Idle();
    EXPECT_EQ(::GetMenu(main->m_hWnd), notes->m_hMenuShared);
    EXPECT_EQ(TextOf(main->m_hWnd), "Docs - Note1");
}

TEST_F(DocAppTest, FileNewAmongSeveralTemplatesOffersTheNamedKindsAndMakesTheOneChosen)
{
    // A template without a name for new documents is not offered.
    app->AddDocTemplate(new CMultiDocTemplate(13, RUNTIME_CLASS(CNoteDoc), RUNTIME_CLASS(CMDIChildWnd),
                                              RUNTIME_CLASS(CNoteView)));
    std::vector<std::string> offered;
    std::string caption;
    Script({[&](HWND h) {
        offered = Items(h, static_cast<int>(AFX_IDC_LISTBOX));
        caption = TextOf(h);
        ExpectScreen(h, "docapp_newchooser");
        driver.Key(VK_ESCAPE);
    }});
    main->SendMessage(WM_COMMAND, ID_FILE_NEW);
    SetModalDialogHook(nullptr);
    Idle();
    EXPECT_EQ(offered, (std::vector<std::string>{"Note", "Sketch"}));
    EXPECT_EQ(caption, "New");
    EXPECT_EQ(OpenDocs(), 0);

    // The arrow key moves to the second name, Enter makes a sketch.
    Script({[&](HWND) { driver.Key(VK_DOWN); }, [&](HWND) { driver.Key(VK_RETURN); }});
    main->SendMessage(WM_COMMAND, ID_FILE_NEW);
    SetModalDialogHook(nullptr);
    Idle();
    ASSERT_EQ(OpenDocs(), 1);
    EXPECT_TRUE(main->MDIGetActive()->GetActiveDocument()->IsKindOf(RUNTIME_CLASS(CSketchDoc)));

    // A double click on a name chooses it.
    Script({[&](HWND h) { DoubleClickItem(h, static_cast<int>(AFX_IDC_LISTBOX), 0); }});
    main->SendMessage(WM_COMMAND, ID_FILE_NEW);
    SetModalDialogHook(nullptr);
    Idle();
    ASSERT_EQ(OpenDocs(), 2);
    EXPECT_TRUE(main->MDIGetActive()->GetActiveDocument()->IsKindOf(RUNTIME_CLASS(CNoteDoc)));
}

TEST_F(DocAppTest, TwoViewsOfOneDocumentHearEachOthersUpdatesAndNumberTheirFrames)
{
    CDocument* doc = notes->OpenDocumentFile(nullptr);
    ASSERT_TRUE(doc);
    main->SendMessage(WM_COMMAND, ID_WINDOW_NEW);
    Idle();
    std::vector<CNoteView*> views;
    for (POSITION pos = doc->GetFirstViewPosition(); pos;)
        views.push_back(static_cast<CNoteView*>(doc->GetNextView(pos)));
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(TextOf(views[0]->GetParentFrame()->m_hWnd), "Note1:1");
    EXPECT_EQ(TextOf(views[1]->GetParentFrame()->m_hWnd), "Note1:2");
    views[0]->hints.clear();
    views[1]->hints.clear();
    doc->UpdateAllViews(views[0], 5);
    EXPECT_TRUE(views[0]->hints.empty());
    EXPECT_EQ(views[1]->hints, (std::vector<LPARAM>{5}));

    // Closing one frame keeps the document; closing the last takes it along.
    views[1]->GetParentFrame()->SendMessage(WM_CLOSE);
    Idle();
    EXPECT_EQ(OpenDocs(), 1);
    EXPECT_EQ(TextOf(views[0]->GetParentFrame()->m_hWnd), "Note1");
    views[0]->GetParentFrame()->SendMessage(WM_CLOSE);
    Idle();
    EXPECT_EQ(OpenDocs(), 0);
    EXPECT_EQ(CNoteDoc::alive, 0);
    EXPECT_TRUE(Children().empty());
    EXPECT_EQ(::GetMenu(main->m_hWnd), main->m_hMenuDefault);  // the frame's own menu is back
    EXPECT_EQ(TextOf(main->m_hWnd), "Docs");
}

TEST_F(DocAppTest, OpeningChoosesTheTemplateByExtensionActivatesOpenFilesAndFillsTheRecentList)
{
    Write("c/ORV/LETTER.NOT", "NOTEhello");
    Write("c/ORV/HOUSE.SKT", "SKCH");
    CDocument* letter = app->OpenDocumentFile("C:\\ORV\\LETTER.NOT");
    ASSERT_TRUE(letter);
    EXPECT_TRUE(letter->IsKindOf(RUNTIME_CLASS(CNoteDoc)));
    EXPECT_EQ(static_cast<CNoteDoc*>(letter)->text, "hello");
    EXPECT_FALSE(letter->IsModified());
    EXPECT_EQ(letter->GetTitle(), "LETTER.NOT");
    CDocument* house = app->OpenDocumentFile("C:\\ORV\\HOUSE.SKT");
    ASSERT_TRUE(house);
    EXPECT_TRUE(house->IsKindOf(RUNTIME_CLASS(CSketchDoc)));
    // The same file again (in other case): the open document, no second one.
    EXPECT_EQ(app->OpenDocumentFile("c:\\orv\\letter.not"), letter);
    EXPECT_EQ(main->MDIGetActive()->GetActiveDocument(), letter);
    EXPECT_EQ(OpenDocs(), 2);
    // A document opened without showing it has a frame nobody sees and takes no activation
    // (its path still heads the recent files, as every opened path does).
    Write("c/ORV/QUIET.NOT", "NOTEquiet");
    CDocument* quiet = notes->OpenDocumentFile("C:\\ORV\\QUIET.NOT", FALSE);
    ASSERT_TRUE(quiet);
    EXPECT_FALSE(FirstView(quiet)->GetParentFrame()->IsWindowVisible());
    EXPECT_EQ(main->MDIGetActive()->GetActiveDocument(), letter);
    quiet->OnCloseDocument();
    EXPECT_EQ(OpenDocs(), 2);
    EXPECT_STREQ((*app->m_pRecentFileList)[0], "C:\\ORV\\QUIET.NOT");
    app->m_pRecentFileList->Remove(0);

    ASSERT_TRUE(app->m_pRecentFileList);
    EXPECT_STREQ((*app->m_pRecentFileList)[0], "C:\\ORV\\HOUSE.SKT");
    EXPECT_STREQ((*app->m_pRecentFileList)[1], "C:\\ORV\\LETTER.NOT");
    // The File menu lists them when it opens.
    HMENU file = ::GetSubMenu(::GetMenu(main->m_hWnd), 0);
    main->SendMessage(WM_INITMENUPOPUP, file.value, 0);
    char item[64] = {};
    ::GetMenuString(file, ID_FILE_MRU_FILE1, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "&1 HOUSE.SKT");
    ::GetMenuString(file, ID_FILE_MRU_FILE2, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "&2 LETTER.NOT");

    // Choosing a recent file that went away says so and drops it from the list.
    app->CloseAllDocuments(FALSE);
    std::filesystem::remove(root / "c/ORV/HOUSE.SKT");
    ScriptedMessageBoxes boxes({IDOK});
    main->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find("C:\\ORV\\HOUSE.SKT could not be found"), std::string::npos);
    EXPECT_EQ(OpenDocs(), 0);
    EXPECT_STREQ((*app->m_pRecentFileList)[0], "C:\\ORV\\LETTER.NOT");
    main->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1);
    EXPECT_EQ(OpenDocs(), 1);

    // The list is written to the profile at exit and read back by the next start.
    app->ExitInstance();
    char value[128] = {};
    ::GetPrivateProfileString("Recent File List", "File1", "", value, sizeof value, "C:\\ORV\\USER001\\USER.INI");
    EXPECT_STREQ(value, "C:\\ORV\\LETTER.NOT");
}

TEST_F(DocAppTest, ClosingAModifiedUntitledDocumentAsksAndSavesUnderTheNameGiven)
{
    auto* doc = static_cast<CNoteDoc*>(notes->OpenDocumentFile(nullptr));
    ASSERT_TRUE(doc);
    main->SendMessage(WM_COMMAND, ID_NOTE_ADD);
    CFrameWnd* frame = FirstView(doc)->GetParentFrame();

    {
        // Cancel keeps everything as it is.
        ScriptedMessageBoxes boxes({IDCANCEL});
        frame->SendMessage(WM_CLOSE);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].text, "Save the changes to Note1?");
        EXPECT_EQ(boxes.Shown()[0].type & 0x0F, static_cast<UINT>(MB_YESNOCANCEL));
        EXPECT_EQ(OpenDocs(), 1);
    }
    {
        // Yes asks for a name (the type's extension offered); the file holds the document.
        ScriptedMessageBoxes boxes({IDYES});
        std::string offered;
        Script({[&](HWND h) {
                    offered = Text(h, CDC_EDT1);
                    Type(h, CDC_EDT1, "KEPT");
                },
                [&](HWND) { driver.Key(VK_RETURN); }});
        frame->SendMessage(WM_CLOSE);
        SetModalDialogHook(nullptr);
        EXPECT_EQ(offered, "Note1.NOT");
        EXPECT_EQ(OpenDocs(), 0);
    }
    std::ifstream in(root / "c/ORV/KEPT.NOT", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "NOTEline\n");
    EXPECT_STREQ((*app->m_pRecentFileList)[0], "C:\\ORV\\KEPT.NOT");
}

TEST_F(DocAppTest, FilesThatCannotBeOpenedAreReportedAndLeaveNothingOpen)
{
    Write("c/ORV/WRONG.NOT", "not a note at all");
    Write("c/ORV/BUSY.NOT", "NOTEbusy");
    CFile holder;
    ASSERT_TRUE(holder.Open("C:\\ORV\\BUSY.NOT", CFile::modeReadWrite | CFile::shareExclusive));
    struct Case {
        const char* name;
        const char* path;
        const char* says;
    };
    const Case cases[] = {
        {"missing", "C:\\ORV\\GONE.NOT", "C:\\ORV\\GONE.NOT could not be found"},
        {"wrong_kind", "C:\\ORV\\WRONG.NOT", "C:\\ORV\\WRONG.NOT is not a file of the kind"},
        {"in_use", "C:\\ORV\\BUSY.NOT", "C:\\ORV\\BUSY.NOT could not be read"},
        {"bad_folder", "C:\\NOWHERE\\X.NOT", "could not be found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessageBoxes boxes;
        EXPECT_EQ(app->OpenDocumentFile(c.path), nullptr);
        Idle();
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_NE(boxes.Shown()[0].text.find(c.says), std::string::npos) << boxes.Shown()[0].text;
        EXPECT_EQ(OpenDocs(), 0);
        EXPECT_EQ(CNoteDoc::alive, 0);
        EXPECT_TRUE(Children().empty());
        EXPECT_EQ(::GetMenu(main->m_hWnd), main->m_hMenuDefault);
        EXPECT_EQ(app->m_pRecentFileList->GetSize() > 0 ? std::string((*app->m_pRecentFileList)[0]) : "", "");
    }
    holder.Close();
    // Once free, the busy file opens.
    EXPECT_TRUE(app->OpenDocumentFile("C:\\ORV\\BUSY.NOT"));
}

TEST_F(DocAppTest, AFailedSaveLeavesTheFileOnDiskAsItWas)
{
    Write("c/ORV/KEPT.NOT", "NOTEold\n");
    auto* doc = static_cast<CNoteDoc*>(app->OpenDocumentFile("C:\\ORV\\KEPT.NOT"));
    ASSERT_TRUE(doc);
    main->SendMessage(WM_COMMAND, ID_NOTE_ADD);
    doc->failWrite = true;
    {
        ScriptedMessageBoxes boxes;
        main->SendMessage(WM_COMMAND, ID_FILE_SAVE);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].text, "The disk is full: C:\\ORV\\KEPT.NOT could not be written.");
    }
    EXPECT_TRUE(doc->IsModified());
    auto read = [&] {
        std::ifstream in(root / "c/ORV/KEPT.NOT", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read(), "NOTEold\n");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root / "c/ORV"))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.find("KEPT") == 0; }), 1);
    // Once the disk has room, the save replaces the file.
    doc->failWrite = false;
    main->SendMessage(WM_COMMAND, ID_FILE_SAVE);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(read(), "NOTEold\nline\n");
}

TEST_F(DocAppTest, ViewsThatUpdateWhileTheDocumentClosesReachOnlyLiveViews)
{
    CDocument* doc = notes->OpenDocumentFile(nullptr);
    ASSERT_TRUE(doc);
    main->SendMessage(WM_COMMAND, ID_WINDOW_NEW);
    main->SendMessage(WM_COMMAND, ID_WINDOW_NEW);
    Idle();
    CNoteView::updatesWhileGoingAway = 0;
    // An update that closes another view's frame on the way: the closed view hears no more.
    std::vector<CNoteView*> views;
    for (POSITION pos = doc->GetFirstViewPosition(); pos;)
        views.push_back(static_cast<CNoteView*>(doc->GetNextView(pos)));
    ASSERT_EQ(views.size(), 3u);
    doc->UpdateAllViews(nullptr, 8);
    Idle();
    int left = 0;
    for (POSITION pos = doc->GetFirstViewPosition(); pos; doc->GetNextView(pos))
        ++left;
    EXPECT_EQ(left, 2);
    EXPECT_EQ(CNoteView::updatesWhileGoingAway, 0);
    // Views that update the others while the document closes them reach only live ones.
    CNoteView::updateOnDestroy = true;
    doc->OnCloseDocument();
    Idle();
    EXPECT_EQ(CNoteView::updatesWhileGoingAway, 0);
    EXPECT_EQ(CNoteDoc::alive, 0);
    EXPECT_TRUE(Children().empty());
}

TEST_F(DocAppTest, TheLastWindowDoesNotCloseUnderAModalBox)
{
    auto* doc = static_cast<CNoteDoc*>(notes->OpenDocumentFile(nullptr));
    ASSERT_TRUE(doc);
    HWND child = FirstView(doc)->GetParentFrame()->m_hWnd;
    bool stillThere = false;
    driver.Then([&] { ::PostMessage(child, WM_SYSCOMMAND, SC_CLOSE, 0); });
    driver.Then([&] {
        stillThere = ::IsWindow(child) && OpenDocs() == 1;
        driver.ClickMessageBoxButton(IDOK);
    });
    AfxMessageBox("A box over the document.", MB_OK);
    Idle();
    EXPECT_TRUE(stillThere);
    EXPECT_TRUE(::IsWindow(child));
    EXPECT_EQ(OpenDocs(), 1);
    // With the box gone, the same request closes it.
    ::PostMessage(child, WM_SYSCOMMAND, SC_CLOSE, 0);
    Idle();
    EXPECT_FALSE(::IsWindow(child));
    EXPECT_EQ(OpenDocs(), 0);
}

TEST_F(DocAppTest, CascadeAndTileLayTheWindowsOutInTheClient)
{
    std::vector<HWND> kids;  // in the order they were made
    for (int i = 0; i < 3; ++i) {
        CDocument* doc = notes->OpenDocumentFile(nullptr);
        ASSERT_TRUE(doc);
        kids.push_back(FirstView(doc)->GetParentFrame()->m_hWnd);
    }
    Idle();
    ASSERT_EQ(Children().size(), 3u);
    HWND active = main->MDIGetActive()->m_hWnd;
    RECT area;
    ::GetClientRect(main->m_hWndMDIClient, &area);

    main->SendMessage(WM_COMMAND, ID_WINDOW_CASCADE);
    Idle();
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    // Each window one step further down and right; the active one last, on top.
    std::vector<HWND> order = Children();  // top first
    EXPECT_EQ(order.front(), active);
    std::vector<RECT> rects;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        rects.push_back(RectInClient(*it));
    for (size_t i = 0; i < rects.size(); ++i) {
        EXPECT_EQ(rects[i].left, static_cast<int>(i) * step);
        EXPECT_EQ(rects[i].top, static_cast<int>(i) * step);
        EXPECT_EQ(rects[i].right - rects[i].left, area.right - 2 * step);
    }
    ExpectScreen(main->m_hWnd, "docapp_cascade");

    main->SendMessage(WM_COMMAND, ID_WINDOW_TILE_HORZ);
    Idle();
    // Three windows in rows tile the whole client without gaps or overlap.
    long covered = 0;
    for (HWND k : Children()) {
        RECT r = RectInClient(k);
        EXPECT_GE(r.left, area.left);
        EXPECT_LE(r.right, area.right);
        covered += static_cast<long>(r.right - r.left) * (r.bottom - r.top);
    }
    EXPECT_EQ(covered, static_cast<long>(area.right) * area.bottom);
    ExpectScreen(main->m_hWnd, "docapp_tiled");

    // The Window menu's entries activate their windows.
    main->SendMessage(WM_COMMAND, AFX_IDM_FIRST_MDICHILD);
    EXPECT_EQ(main->MDIGetActive()->m_hWnd, kids[0]);

    // An icon goes to the client's bottom row and the layouts leave it there.
    ::ShowWindow(kids[1], SW_MINIMIZE);
    main->SendMessage(WM_COMMAND, ID_WINDOW_ARRANGE);
    RECT r = RectInClient(kids[1]);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, area.bottom);
    main->SendMessage(WM_COMMAND, ID_WINDOW_CASCADE);
    RECT after = RectInClient(kids[1]);
    EXPECT_EQ(after.left, r.left);
    EXPECT_EQ(after.top, r.top);
    // The other two cascade above the icons' row.
    EXPECT_LE(RectInClient(kids[0]).bottom, r.top);
}

TEST_F(DocAppTest, MaximizedWindowsHandTheirStateOnAndTheKeysMoveAndCloseWindows)
{
    std::vector<CDocument*> docs;
    for (int i = 0; i < 2; ++i)
        docs.push_back(notes->OpenDocumentFile(nullptr));
    Idle();
    CMDIChildWnd* second = main->MDIGetActive();
    main->MDIMaximize(second);
    Idle();
    BOOL maximized = FALSE;
    EXPECT_EQ(main->MDIGetActive(&maximized), second);
    EXPECT_TRUE(maximized);
    // A new window comes maximized as the one before it was.
    docs.push_back(notes->OpenDocumentFile(nullptr));
    Idle();
    CMDIChildWnd* third = main->MDIGetActive();
    EXPECT_NE(third, second);
    EXPECT_TRUE(third->IsZoomed());
    EXPECT_FALSE(second->IsZoomed());

    // Ctrl+F6 goes to the next window in order (wrapping), which takes the maximized state.
    driver.KeyWith(VK_CONTROL, VK_F6);
    Idle();
    CMDIChildWnd* next = main->MDIGetActive(&maximized);
    EXPECT_EQ(next->GetActiveDocument(), docs[0]);
    EXPECT_TRUE(maximized);
    EXPECT_FALSE(third->IsZoomed());

    // Ctrl+F4 closes the active window; the Window menu is numbered again without a gap.
    driver.KeyWith(VK_CONTROL, VK_F4);
    Idle();
    EXPECT_EQ(OpenDocs(), 2);
    HMENU window = ::GetSubMenu(::GetMenu(main->m_hWnd), 2);
    char item[64] = {};
    ::GetMenuString(window, AFX_IDM_FIRST_MDICHILD, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "&1 Note2");
    ::GetMenuString(window, AFX_IDM_FIRST_MDICHILD + 1, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "&2 Note3");
    EXPECT_EQ(::GetMenuState(window, AFX_IDM_FIRST_MDICHILD + 2, MF_BYCOMMAND), static_cast<UINT>(-1));
}

TEST_F(DocAppTest, AScrollViewMovesByItsBarsKeysAndOnScrollByWithinItsSize)
{
    app->m_pNewTemplate = sketches;
    main->SendMessage(WM_COMMAND, ID_FILE_NEW);
    Idle();
    CMDIChildWnd* child = main->MDIGetActive();
    ASSERT_TRUE(child);
    child->MoveWindow(0, 0, 400, 300);
    Idle();
    auto* view = static_cast<CSketchView*>(child->GetActiveView());
    ASSERT_TRUE(view);
    RECT client;
    view->GetClientRect(&client);
    int maxY = 900 - client.bottom, maxX = 1200 - client.right;

    view->SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(view->GetScrollPosition().y, 10);
    view->SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(view->GetScrollPosition().y, 160);
    view->SendMessage(WM_HSCROLL, SB_THUMBPOSITION, MAKELPARAM(250, 0));
    EXPECT_EQ(view->GetScrollPosition().x, 250);
    EXPECT_EQ(::GetScrollPos(view->m_hWnd, SB_HORZ), 250);
    view->SetFocus();
    driver.Key(VK_END);  // to the right end
    driver.KeyWith(VK_CONTROL, VK_HOME);
    Idle();
    EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 0));
    driver.Key(VK_NEXT);
    driver.Key(VK_RIGHT);
    Idle();
    EXPECT_EQ(view->GetScrollPosition(), CPoint(10, 150));
    // OnScrollBy stops at the ends and says whether it moved.
    EXPECT_TRUE(view->OnScrollBy(CSize(5000, 5000)));
    EXPECT_EQ(view->GetScrollPosition(), CPoint(maxX, maxY));
    EXPECT_FALSE(view->OnScrollBy(CSize(10, 10)));
    // The drawing follows: the logical point at the window's corner is the scroll position.
    view->ScrollToPosition(POINT{300, 200});
    Idle();
    EXPECT_EQ(view->GetScrollPosition(), CPoint(300, 200));
    COLORREF corner = TestDriver::PixelAt(view->m_hWnd, 1, 1);
    int grey = 255 - ((3 + 2 * 12) % 16) * 12;
    EXPECT_EQ(corner, RGB(grey, grey, 255));
    ExpectScreen(main->m_hWnd, "docapp_scrolled");

    // In a mapping mode with y upwards, positions are logical units of the mode.
    view->SetScrollSizes(MM_LOENGLISH, SIZE{1000, 1000});
    view->ScrollToPosition(POINT{100, -200});
    EXPECT_EQ(view->GetScrollPosition(), CPoint(100, -200));
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    POINT logical{100, -200};
    dc.LPtoDP(&logical);
    EXPECT_EQ(logical.x, 0);
    EXPECT_EQ(logical.y, 0);
}

// What an outside program prints.
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(("timeout 30 " + command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, p))
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

TEST_F(DocAppTest, PrintingRunsThePagesIntoThePrinterAndReportsAPrinterThatCannotStart)
{
    auto* doc = static_cast<CNoteDoc*>(notes->OpenDocumentFile(nullptr));
    ASSERT_TRUE(doc);
    std::string pdf = (root / "printed.pdf").string();
    CNoteView::printFile = pdf;
    main->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // An independent reader finds both pages, each with the bar where the view put it.
    EXPECT_NE(Output("pdfinfo '" + pdf + "'").find("Pages:           2"), std::string::npos);
    HDC printer = ::CreateIC(gdi::kPdfDriver, gdi::kPdfPrinterName, "FILE:", nullptr);
    ASSERT_TRUE(printer);
    int dpi = ::GetDeviceCaps(printer, LOGPIXELSX);
    ::DeleteDC(printer);
    for (int pageNo : {1, 2}) {
        std::string prefix = (root / ("page" + std::to_string(pageNo))).string();
        Output("pdftoppm -r 72 -f " + std::to_string(pageNo) + " -l " + std::to_string(pageNo) + " -singlefile '" +
               pdf + "' '" + prefix + "'");
        std::ifstream ppm(prefix + ".ppm", std::ios::binary);
        std::string magic;
        int w = 0, h = 0, max = 0;
        ppm >> magic >> w >> h >> max;
        ppm.get();
        ASSERT_EQ(magic, "P6") << pageNo;
        std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
        ppm.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        auto at = [&](int px, int py) {
            int x = px * 72 / dpi, y = py * 72 / dpi;
            return static_cast<int>(rgb[(static_cast<size_t>(y) * w + x) * 3]);
        };
        EXPECT_LT(at(350, 200), 64) << pageNo;    // inside the bar: black
        EXPECT_GT(at(350, 350), 192) << pageNo;   // below it: paper
    }

    // A place the document cannot go: the framework's message, and no file.
    CNoteView::printFile = (root / "no-such-folder" / "x.pdf").string();
    ScriptedMessageBoxes boxes;
    main->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Printing could not start.");
    EXPECT_FALSE(std::filesystem::exists(root / "no-such-folder"));
    CNoteView::printFile.clear();
}

TEST_F(DocAppTest, ThePreviewShowsThePrintedPagesScaledAndGivesTheViewBack)
{
    auto* doc = static_cast<CNoteDoc*>(notes->OpenDocumentFile(nullptr));
    ASSERT_TRUE(doc);
    auto* tools = new CToolBar;
    tools->m_bAutoDelete = TRUE;
    ASSERT_TRUE(tools->Create(main));
    const UINT buttons[] = {ID_FILE_NEW};
    tools->SetButtons(buttons, 1);
    auto* status = new CStatusBar;
    status->m_bAutoDelete = TRUE;
    ASSERT_TRUE(status->Create(main));
    const UINT panes[] = {ID_SEPARATOR};
    ASSERT_TRUE(status->SetIndicators(panes, 1));
    main->RecalcLayout();
    CMDIChildWnd* child = main->MDIGetActive();
    CWnd* view = child->GetActiveView();
    main->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
    Idle();
    CWnd* active = child->GetActiveView();
    ASSERT_TRUE(active && active->IsKindOf(RUNTIME_CLASS(CPreviewView)));
    auto* preview = static_cast<CPreviewView*>(active);
    EXPECT_FALSE(view->IsWindowVisible());
    EXPECT_EQ(preview->GetCurrentPage(), 1u);
    // The main frame's tool bar made way for the preview's bar; the status bar shows the page.
    EXPECT_FALSE(tools->IsWindowVisible());
    EXPECT_TRUE(status->IsWindowVisible());
    EXPECT_EQ(std::string(status->GetPaneText(0)), "Page 1");
    HWND previewBar = ::GetDlgItem(main->m_hWnd, AFX_IDW_PREVIEW_BAR);
    ASSERT_TRUE(previewBar);
    RECT barRect, clientRect;
    ::GetWindowRect(previewBar, &barRect);
    ::GetWindowRect(main->m_hWndMDIClient, &clientRect);
    EXPECT_EQ(clientRect.top, barRect.bottom);
    HWND next = ::GetDlgItem(previewBar, AFX_ID_PREVIEW_NEXT), prev = ::GetDlgItem(previewBar, AFX_ID_PREVIEW_PREV);
    EXPECT_TRUE(::IsWindowEnabled(next));
    EXPECT_FALSE(::IsWindowEnabled(prev));
    // The bar lands where the printer would put it, at the preview's scale.
    RECT page = preview->GetPageRect();
    HDC printer = ::CreateIC(gdi::kPdfDriver, gdi::kPdfPrinterName, "FILE:", nullptr);
    ASSERT_TRUE(printer);
    int width = ::GetDeviceCaps(printer, HORZRES);
    ::DeleteDC(printer);
    int w = page.right - page.left;
    int inside = page.left + MulDiv(350, w, width), outside = page.left + MulDiv(700, w, width);
    int y = page.top + MulDiv(200, w, width);
    EXPECT_EQ(TestDriver::PixelAt(preview->m_hWnd, inside, y), RGB(0, 0, 0));
    EXPECT_EQ(TestDriver::PixelAt(preview->m_hWnd, outside, y), RGB(255, 255, 255));
    ExpectScreen(main->m_hWnd, "docapp_preview");

    // The bar's Next Page button, then Page Down, move through the pages; the buttons
    // follow the ends at idle.
    driver.Click(TestDriver::At(next, 5, 5));
    Idle();
    EXPECT_EQ(preview->GetCurrentPage(), 2u);
    EXPECT_EQ(std::string(status->GetPaneText(0)), "Page 2");
    EXPECT_FALSE(::IsWindowEnabled(next));
    EXPECT_TRUE(::IsWindowEnabled(prev));
    driver.Key(VK_NEXT);
    Idle();
    EXPECT_EQ(preview->GetCurrentPage(), 2u);
    main->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_PREV);
    EXPECT_EQ(preview->GetCurrentPage(), 1u);

    // Two Page shows both pages side by side, each printed as itself; the button then
    // offers one page, and no page is left to move on to.
    HWND pages = ::GetDlgItem(previewBar, AFX_ID_PREVIEW_NUMPAGE);
    CNoteView::printed.clear();
    driver.Click(TestDriver::At(pages, 5, 5));
    Idle();
    preview->UpdateWindow();
    EXPECT_EQ(CNoteView::printed, (std::vector<UINT>{1, 2}));
    EXPECT_EQ(preview->GetCurrentPage(), 1u);
    EXPECT_EQ(preview->PagesShown(), 2u);
    EXPECT_EQ(std::string(status->GetPaneText(0)), "Pages 1-2");
    char label[32] = {};
    ::GetWindowText(pages, label, sizeof label);
    EXPECT_STREQ(label, "&One Page");
    EXPECT_FALSE(::IsWindowEnabled(next));
    RECT left = preview->GetPageRect(0), right = preview->GetPageRect(1);
    EXPECT_LE(left.right, right.left);
    int pageWidth = right.right - right.left;
    int barY = right.top + MulDiv(200, pageWidth, width);
    EXPECT_EQ(TestDriver::PixelAt(preview->m_hWnd, right.left + MulDiv(350, pageWidth, width), barY), RGB(0, 0, 0));
    ExpectScreen(main->m_hWnd, "docapp_preview_two");
    driver.Click(TestDriver::At(pages, 5, 5));
    Idle();
    EXPECT_EQ(preview->PagesShown(), 1u);
    EXPECT_EQ(std::string(status->GetPaneText(0)), "Page 1");

    // Escape gives the view its place back, and the frame its bars.
    driver.Key(VK_ESCAPE);
    Idle();
    EXPECT_EQ(child->GetActiveView(), view);
    EXPECT_TRUE(view->IsWindowVisible());
    EXPECT_EQ(::GetDlgItem(child->m_hWnd, AFX_IDW_PANE_FIRST + 1), HWND());
    EXPECT_EQ(::GetDlgItem(main->m_hWnd, AFX_IDW_PREVIEW_BAR), HWND());
    EXPECT_TRUE(tools->IsWindowVisible());
    EXPECT_EQ(std::string(status->GetPaneText(0)), "Ready");

    // The bar's Close button ends a preview as well; a preview whose frame closes gives
    // the bars back too.
    main->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
    Idle();
    previewBar = ::GetDlgItem(main->m_hWnd, AFX_IDW_PREVIEW_BAR);
    ASSERT_TRUE(previewBar);
    driver.Click(TestDriver::At(::GetDlgItem(previewBar, AFX_ID_PREVIEW_CLOSE), 5, 5));
    Idle();
    EXPECT_EQ(child->GetActiveView(), view);
    EXPECT_EQ(::GetDlgItem(main->m_hWnd, AFX_IDW_PREVIEW_BAR), HWND());
    main->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
    Idle();
    EXPECT_FALSE(tools->IsWindowVisible());
    doc->OnCloseDocument();
    Idle();
    EXPECT_EQ(::GetDlgItem(main->m_hWnd, AFX_IDW_PREVIEW_BAR), HWND());
    EXPECT_TRUE(tools->IsWindowVisible());

    // The main window going while a preview shows takes everything along.
    ASSERT_TRUE(notes->OpenDocumentFile(nullptr));
    main->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
    Idle();
    ASSERT_TRUE(::GetDlgItem(main->m_hWnd, AFX_IDW_PREVIEW_BAR));
    main->DestroyWindow();
    EXPECT_EQ(app->m_pMainWnd, nullptr);
    EXPECT_EQ(OpenDocs(), 0);
}

TEST_F(DocAppTest, ThePreviewOfAViewThatSetNoLengthOffersOnlyThePagesItsPreparationAllows)
{
    CNoteView::unknownLength = true;
    // The framework's own answer (one page), and a view that stops at its fourth page.
    for (UINT stopAt : {0u, 4u}) {
        CNoteView::stopAt = stopAt;
        const UINT last = stopAt ? stopAt - 1 : 1;
        auto* doc = static_cast<CNoteDoc*>(notes->OpenDocumentFile(nullptr));
        ASSERT_TRUE(doc);
        main->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
        Idle();
        CWnd* active = main->MDIGetActive()->GetActiveView();
        ASSERT_TRUE(active && active->IsKindOf(RUNTIME_CLASS(CPreviewView)));
        auto* preview = static_cast<CPreviewView*>(active);
        for (UINT page = 1; page <= last + 1; ++page) {
            EXPECT_EQ(preview->GetCurrentPage(), std::min(page, last)) << "stopping at " << stopAt;
            main->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_NEXT);
        }
        EXPECT_EQ(preview->GetCurrentPage(), last) << "no page past the end, stopping at " << stopAt;
        HWND next = ::GetDlgItem(::GetDlgItem(main->m_hWnd, AFX_IDW_PREVIEW_BAR), AFX_ID_PREVIEW_NEXT);
        Idle();
        EXPECT_FALSE(::IsWindowEnabled(next));
        doc->OnCloseDocument();
        Idle();
    }
    CNoteView::unknownLength = false;
    CNoteView::stopAt = 0;
}

TEST_F(DocAppTest, ThePreviewZoomsInStepsTowardsTheClickAndScrollsTheZoomedPage)
{
    ASSERT_TRUE(notes->OpenDocumentFile(nullptr));
    CMDIChildWnd* child = main->MDIGetActive();
    main->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
    Idle();
    CWnd* active = child->GetActiveView();
    ASSERT_TRUE(active && active->IsKindOf(RUNTIME_CLASS(CPreviewView)));
    auto* preview = static_cast<CPreviewView*>(active);
    HWND bar = ::GetDlgItem(main->m_hWnd, AFX_IDW_PREVIEW_BAR);
    ASSERT_TRUE(bar);
    HWND zoomIn = ::GetDlgItem(bar, AFX_ID_PREVIEW_ZOOMIN), zoomOut = ::GetDlgItem(bar, AFX_ID_PREVIEW_ZOOMOUT);
    HWND pages = ::GetDlgItem(bar, AFX_ID_PREVIEW_NUMPAGE);
    ASSERT_TRUE(zoomIn && zoomOut);
    EXPECT_EQ(preview->GetZoomState(), CPreviewView::ZOOM_OUT);
    EXPECT_TRUE(::IsWindowEnabled(zoomIn));
    EXPECT_FALSE(::IsWindowEnabled(zoomOut));
    auto hasBar = [&](DWORD flag) { return (::GetWindowLong(preview->m_hWnd, GWL_STYLE) & flag) != 0; };
    EXPECT_FALSE(hasBar(WS_VSCROLL));

    HDC printer = ::CreateIC(gdi::kPdfDriver, gdi::kPdfPrinterName, "FILE:", nullptr);
    ASSERT_TRUE(printer);
    int printerWidth = ::GetDeviceCaps(printer, HORZRES), printerDpi = ::GetDeviceCaps(printer, LOGPIXELSX);
    ::DeleteDC(printer);
    HDC screen = ::GetDC(HWND());
    int screenDpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(HWND(), screen);
    int fitWidth = preview->GetPageRect().right - preview->GetPageRect().left;
    int fullWidth = MulDiv(printerWidth, screenDpi, printerDpi);
    ASSERT_GT(fullWidth, fitWidth);  // otherwise the steps would not show a larger page

    // Each step's page width, with the printed bar's corner (100,100 in printer pixels) found
    // where the mapping puts it. A click into the bar zooms towards it: the place clicked
    // stays under the pointer in the direction that scrolls; the page narrower than the
    // window stays centred.
    // Over a page the pointer is the magnifier, beside it the arrow.
    driver.MoveMouse(TestDriver::At(preview->m_hWnd, 2, 2));
    Idle();
    EXPECT_NE(::GetCursor(), AfxGetMagnifyCursor());
    POINT click = preview->PageToClient(POINT{350, 200});
    driver.MoveMouse(TestDriver::At(preview->m_hWnd, click.x, click.y));
    Idle();
    EXPECT_EQ(::GetCursor(), AfxGetMagnifyCursor());
    EXPECT_NE(AfxGetMagnifyCursor(), ::LoadCursor(HINSTANCE(), IDC_ARROW));
    driver.Click(TestDriver::At(preview->m_hWnd, click.x, click.y));
    Idle();
    EXPECT_EQ(preview->GetZoomState(), CPreviewView::ZOOM_MIDDLE);
    RECT page = preview->GetPageRect();
    EXPECT_EQ(page.right - page.left, (fitWidth + fullWidth) / 2);
    RECT client;
    preview->GetClientRect(&client);
    ASSERT_LT(page.right - page.left, client.right);
    EXPECT_EQ(page.left, (client.right - (page.right - page.left)) / 2);
    EXPECT_FALSE(hasBar(WS_HSCROLL));
    EXPECT_TRUE(hasBar(WS_VSCROLL));
    EXPECT_NEAR(preview->ClientToPage(click).y, 200, 4);
    preview->UpdateWindow();
    POINT barInside = preview->PageToClient(POINT{350, 200});
    EXPECT_NEAR(barInside.y, click.y, 1);
    EXPECT_EQ(TestDriver::PixelAt(preview->m_hWnd, barInside.x, barInside.y), RGB(0, 0, 0));
    EXPECT_TRUE(::IsWindowEnabled(zoomOut));
    EXPECT_FALSE(::IsWindowEnabled(pages));  // zoomed, one page only

    driver.Click(TestDriver::At(zoomIn, 5, 5));
    Idle();
    EXPECT_EQ(preview->GetZoomState(), CPreviewView::ZOOM_IN);
    page = preview->GetPageRect();
    EXPECT_EQ(page.right - page.left, fullWidth);
    EXPECT_FALSE(::IsWindowEnabled(zoomIn));
    ::SetScrollPos(preview->m_hWnd, SB_HORZ, 0, FALSE);
    preview->ScrollToPosition(POINT{0, 0});
    preview->UpdateWindow();
    POINT corner = preview->PageToClient(POINT{100, 100});
    EXPECT_EQ(TestDriver::PixelAt(preview->m_hWnd, corner.x + 2, corner.y + 2), RGB(0, 0, 0));
    EXPECT_EQ(TestDriver::PixelAt(preview->m_hWnd, corner.x - 2, corner.y + 2), RGB(255, 255, 255));
    ExpectScreen(main->m_hWnd, "docapp_preview_zoomed");

    // The bar and the Down key scroll the page under the window; the printed bar moves up.
    RECT before = preview->GetPageRect();
    preview->SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
    RECT after = preview->GetPageRect();
    preview->GetClientRect(&client);
    EXPECT_EQ(before.top - after.top, client.bottom);
    driver.Key(VK_DOWN);
    Idle();
    EXPECT_LT(preview->GetPageRect().top, after.top);
    driver.Key(VK_RIGHT);
    Idle();
    EXPECT_LT(preview->GetPageRect().left, after.left);
    driver.Key(VK_HOME);
    Idle();
    EXPECT_EQ(preview->GetPageRect().left, after.left);

    // A click fully zoomed in goes back to the whole page; Zoom Out steps down one at a time.
    RECT shown = preview->GetPageRect();
    driver.Click(TestDriver::At(preview->m_hWnd, std::max<int>(shown.left, 0) + 20, std::max<int>(shown.top, 0) + 20));
    Idle();
    EXPECT_EQ(preview->GetZoomState(), CPreviewView::ZOOM_OUT);
    EXPECT_EQ(preview->GetPageRect().right - preview->GetPageRect().left, fitWidth);
    EXPECT_FALSE(hasBar(WS_VSCROLL));
    EXPECT_FALSE(hasBar(WS_HSCROLL));
    main->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_ZOOMIN);
    main->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_ZOOMIN);
    EXPECT_EQ(preview->GetZoomState(), CPreviewView::ZOOM_IN);
    Idle();
    driver.Click(TestDriver::At(zoomOut, 5, 5));
    Idle();
    EXPECT_EQ(preview->GetZoomState(), CPreviewView::ZOOM_MIDDLE);

    // Two pages side by side: a click on the right one zooms into it and makes it the page.
    main->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_ZOOMOUT);
    main->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_NUMPAGE);
    ASSERT_EQ(preview->PagesShown(), 2u);
    POINT right = preview->PageToClient(POINT{350, 200}, 1);
    driver.Click(TestDriver::At(preview->m_hWnd, right.x, right.y));
    Idle();
    EXPECT_EQ(preview->GetZoomState(), CPreviewView::ZOOM_MIDDLE);
    EXPECT_EQ(preview->GetCurrentPage(), 2u);
    EXPECT_EQ(preview->PagesShown(), 1u);
    EXPECT_NEAR(preview->ClientToPage(right).y, 200, 4);
    // A click beside the pages does nothing; Escape still ends the preview.
    main->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_ZOOMOUT);
    main->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_NUMPAGE);
    ASSERT_EQ(preview->PagesShown(), 1u);
    driver.Click(TestDriver::At(preview->m_hWnd, 2, 2));
    Idle();
    EXPECT_EQ(preview->GetZoomState(), CPreviewView::ZOOM_OUT);
    driver.Key(VK_ESCAPE);
    Idle();
    EXPECT_FALSE(child->GetActiveView()->IsKindOf(RUNTIME_CLASS(CPreviewView)));
}

TEST_F(DocAppTest, PrintSetupChoosesThePrinterThePreviewAndPrintingUse)
{
    ASSERT_TRUE(notes->OpenDocumentFile(nullptr));
    CMDIChildWnd* child = main->MDIGetActive();
    auto previewPage = [&] {
        main->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
        Idle();
        auto* preview = dynamic_cast<CPreviewView*>(child->GetActiveView());
        RECT page = preview ? preview->GetPageRect() : RECT{0, 0, 0, 0};
        if (preview)
            preview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE);
        Idle();
        return page;
    };
    RECT portrait = previewPage();
    EXPECT_GT(portrait.bottom - portrait.top, portrait.right - portrait.left);

    // Landscape in the setup dialog: the application's printer, which the preview follows.
    Script({[&](HWND) { driver.KeyWith(VK_MENU, 'L'); }, [](HWND h) { ::SendMessage(h, WM_COMMAND, IDOK, 0); }});
    main->SendMessage(WM_COMMAND, ID_FILE_PRINT_SETUP);
    SetModalDialogHook(nullptr);
    ASSERT_TRUE(app->m_hDevMode && app->m_hDevNames);
    auto orientation = [&] {
        auto* mode = static_cast<DEVMODE*>(::GlobalLock(app->m_hDevMode));
        short o = mode ? mode->dmOrientation : 0;
        ::GlobalUnlock(app->m_hDevMode);
        return o;
    };
    EXPECT_EQ(orientation(), DMORIENT_LANDSCAPE);
    RECT landscape = previewPage();
    EXPECT_LT(landscape.bottom - landscape.top, landscape.right - landscape.left);

    // Cancelled, the setup keeps the printer as it was.
    HGLOBAL mode = app->m_hDevMode;
    Script({[&](HWND) { driver.Key(VK_ESCAPE); }});
    main->SendMessage(WM_COMMAND, ID_FILE_PRINT_SETUP);
    SetModalDialogHook(nullptr);
    EXPECT_EQ(app->m_hDevMode, mode);
    EXPECT_EQ(orientation(), DMORIENT_LANDSCAPE);
}

// An application's own preview class, as the program's preview is.
class CNotePreview : public CPreviewView {
    DECLARE_DYNCREATE(CNotePreview)
public:
    std::vector<LPARAM> hints;
    void OnUpdate(CView* sender, LPARAM hint, CObject* pHint) override
    {
        hints.push_back(hint);
        CPreviewView::OnUpdate(sender, hint, pHint);
    }
};
IMPLEMENT_DYNCREATE(CNotePreview, CPreviewView)

TEST_F(DocAppTest, APreviewOfTheApplicationsClassTakesItsBarFromTheApplicationsTemplate)
{
    ASSERT_TRUE(notes->OpenDocumentFile(nullptr));
    CMDIChildWnd* child = main->MDIGetActive();
    auto* view = static_cast<CView*>(child->GetActiveView());
    // A class that is no preview: FALSE, nothing changed, the state still the caller's.
    auto* state = new CPrintPreviewState;
    EXPECT_FALSE(view->DoPrintPreview(21, view, RUNTIME_CLASS(CNoteView), state));
    EXPECT_EQ(child->GetActiveView(), view);
    EXPECT_EQ(::GetDlgItem(main->m_hWnd, AFX_IDW_PREVIEW_BAR), HWND());
    delete state;

    struct Case {
        const char* name;
        UINT barTemplate;
        bool ownBar;  // the template's buttons, not the framework's
    };
    const Case cases[] = {{"application's template", 21, true}, {"template the resources lack", 77, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(view->DoPrintPreview(c.barTemplate, view, RUNTIME_CLASS(CNotePreview), new CPrintPreviewState));
        Idle();
        CWnd* active = child->GetActiveView();
        ASSERT_TRUE(active && active->IsKindOf(RUNTIME_CLASS(CNotePreview)));
        HWND bar = ::GetDlgItem(main->m_hWnd, AFX_IDW_PREVIEW_BAR);
        ASSERT_TRUE(bar);
        EXPECT_EQ(::GetDlgItem(bar, AFX_ID_PREVIEW_NEXT) == HWND(), c.ownBar);
        // The preview is one of the document's views: its updates reach it.
        view->GetDocument()->UpdateAllViews(nullptr, 6);
        EXPECT_EQ(static_cast<CNotePreview*>(active)->hints, std::vector<LPARAM>{6});
        // The bar's buttons reach the preview whichever template made them.
        driver.Click(TestDriver::At(::GetDlgItem(bar, AFX_ID_PREVIEW_ZOOMIN), 5, 5));
        Idle();
        EXPECT_EQ(static_cast<CPreviewView*>(active)->GetZoomState(), CPreviewView::ZOOM_MIDDLE);
        driver.Click(TestDriver::At(::GetDlgItem(bar, AFX_ID_PREVIEW_CLOSE), 5, 5));
        Idle();
        EXPECT_EQ(child->GetActiveView(), view);
        EXPECT_EQ(::GetDlgItem(main->m_hWnd, AFX_IDW_PREVIEW_BAR), HWND());
    }

    // A view without pages cannot start: the framework's message, the preview gone with its
    // state, and the answer TRUE (nothing left for the caller to undo).
    CNoteView::noPages = true;
    ScriptedMessageBoxes boxes;
    EXPECT_TRUE(view->DoPrintPreview(21, view, RUNTIME_CLASS(CNotePreview), new CPrintPreviewState));
    CNoteView::noPages = false;
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Printing could not start.");
    EXPECT_EQ(child->GetActiveView(), view);
    EXPECT_TRUE(view->IsWindowVisible());
    EXPECT_EQ(::GetDlgItem(child->m_hWnd, AFX_IDW_PANE_FIRST + 1), HWND());
    EXPECT_EQ(::GetDlgItem(main->m_hWnd, AFX_IDW_PREVIEW_BAR), HWND());
}

// The tool bar's strip as a BMP file of the distribution's converter: four 16 x 15 images,
// squares of red, green, blue and yellow on the light grey that becomes the button face.
std::string WriteStrip(const std::filesystem::path& dir)
{
    std::string ppm = "P3\n64 15\n255\n";
    const int colours[4][3] = {{200, 0, 0}, {0, 160, 0}, {0, 0, 200}, {255, 255, 0}};
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 64; ++x) {
            int i = x / 16, cx = x % 16;
            bool inside = cx >= 2 && cx < 14 && y >= 2 && y < 13;
            const int grey[3] = {192, 192, 192};
            const int* c = inside ? colours[i] : grey;
            ppm += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
        }
    std::ofstream((dir / "tools.ppm").string()) << ppm;
    if (RunTool({"ppmtobmp", "-windows"}, (dir / "tools.ppm").string(), (dir / "tools.bmp").string()) != 0)
        return "";
    return (dir / "tools.rc").string();
}

TEST_F(DocAppTest, BarsTakeTheirEdgesAndFollowTheCommandStateAtIdle)
{
    app->m_pNewTemplate = notes;
    auto* tools = new CToolBar;
    tools->m_bAutoDelete = TRUE;
    ASSERT_TRUE(tools->Create(main));
    {
        // The strip comes from a bundle of its own; a name it lacks keeps what the bar has.
        std::string script = WriteStrip(root);
        ASSERT_FALSE(script.empty()) << "ppmtobmp (netpbm) is needed";
        auto compiled = orv::res::CompileScriptText("30 BITMAP \"tools.bmp\"\n", script);
        std::string path = (root / "tools.res").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(compiled.bundle.data()),
                   static_cast<std::streamsize>(compiled.bundle.size()));
        HINSTANCE strip = LoadResourceBundleFile(path);
        ASSERT_TRUE(strip);
        HINSTANCE own = AfxGetResourceHandle();
        AfxSetResourceHandle(strip);
        EXPECT_TRUE(tools->LoadBitmap(30));
        EXPECT_FALSE(tools->LoadBitmap(31));
        AfxSetResourceHandle(own);
        FreeResourceLibrary(strip);
    }
    const UINT buttons[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_SEPARATOR, ID_FILE_SAVE, ID_NOTE_ADD};
    tools->SetButtons(buttons, 5);
    auto* status = new CStatusBar;
    status->m_bAutoDelete = TRUE;
    ASSERT_TRUE(status->Create(main));
    const UINT panes[] = {ID_SEPARATOR, ID_INDICATOR_LINES};
    ASSERT_TRUE(status->SetIndicators(panes, 2));
    auto* dialogBar = new CDialogBar;
    dialogBar->m_bAutoDelete = TRUE;
    ASSERT_TRUE(dialogBar->Create(main, 20, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR + 1));
    main->RecalcLayout();
    Idle();

    // The tool bar takes the top, the dialog bar the next strip (after what the first
    // took), the status bar the bottom, the client what is between.
    RECT client, t, sb, mdi;
    main->GetClientRect(&client);
    auto inFrame = [&](HWND h) {
        RECT r;
        ::GetWindowRect(h, &r);
        main->ScreenToClient(&r);
        return r;
    };
    t = inFrame(tools->m_hWnd);
    sb = inFrame(status->m_hWnd);
    mdi = inFrame(main->m_hWndMDIClient);
    RECT db = inFrame(dialogBar->m_hWnd);
    EXPECT_EQ(t.top, 0);
    EXPECT_EQ(db.top, t.bottom);
    EXPECT_EQ(sb.bottom, client.bottom);
    EXPECT_EQ(mdi.top, db.bottom);
    EXPECT_EQ(mdi.bottom, sb.top);
    EXPECT_EQ(mdi.right - mdi.left, client.right);

    // No document: Save and the note's command have no handler and are disabled.
    EXPECT_FALSE(tools->GetButtonStyle(tools->CommandToIndex(ID_FILE_NEW)) & TBBS_DISABLED);
    EXPECT_TRUE(tools->GetButtonStyle(tools->CommandToIndex(ID_FILE_SAVE)) & TBBS_DISABLED);
    EXPECT_TRUE(tools->GetButtonStyle(tools->CommandToIndex(ID_NOTE_ADD)) & TBBS_DISABLED);
    EXPECT_EQ(std::string(status->GetPaneText(0)), "Ready");
    HWND addButton = ::GetDlgItem(dialogBar->m_hWnd, ID_NOTE_ADD), orphan = ::GetDlgItem(dialogBar->m_hWnd, 999);
    EXPECT_FALSE(::IsWindowEnabled(addButton));
    EXPECT_FALSE(::IsWindowEnabled(orphan));
    // Messages for the frame's message bar land in the status bar's first pane.
    main->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>("Working"));
    EXPECT_EQ(std::string(status->GetPaneText(0)), "Working");
    main->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    EXPECT_EQ(std::string(status->GetPaneText(0)), "Ready");

    // The New button makes a note; the idle pass then enables what its document handles.
    RECT newButton;
    tools->GetItemRect(tools->CommandToIndex(ID_FILE_NEW), &newButton);
    driver.Click(TestDriver::At(tools->m_hWnd, newButton.left + 5, newButton.top + 5));
    Idle();
    ASSERT_EQ(OpenDocs(), 1);
    EXPECT_FALSE(tools->GetButtonStyle(tools->CommandToIndex(ID_NOTE_ADD)) & TBBS_DISABLED);
    EXPECT_FALSE(tools->GetButtonStyle(tools->CommandToIndex(ID_FILE_SAVE)) & TBBS_DISABLED);
    RECT add;
    tools->GetItemRect(tools->CommandToIndex(ID_NOTE_ADD), &add);
    driver.Click(TestDriver::At(tools->m_hWnd, add.left + 5, add.top + 5));
    driver.Click(TestDriver::At(tools->m_hWnd, add.left + 5, add.top + 5));
    Idle();
    EXPECT_EQ(std::string(status->GetPaneText(1)), "LINES 002");
    // The dialog bar's button is enabled by the same chain and its command reaches it.
    EXPECT_TRUE(::IsWindowEnabled(addButton));
    EXPECT_FALSE(::IsWindowEnabled(orphan));
    driver.Click(TestDriver::At(addButton, 5, 5));
    Idle();
    EXPECT_EQ(std::string(status->GetPaneText(1)), "LINES 003");
    // A pressed button let go outside sends nothing.
    driver.Press(TestDriver::At(tools->m_hWnd, add.left + 5, add.top + 5));
    driver.Release(TestDriver::At(main->m_hWndMDIClient, 300, 300));
    Idle();
    EXPECT_EQ(std::string(status->GetPaneText(1)), "LINES 003");
    EXPECT_EQ(tools->SendMessage(WM_HELPHITTEST, 0, MAKELPARAM(add.left + 3, add.top + 3)),
              static_cast<LRESULT>(ID_NOTE_ADD));
    ExpectScreen(main->m_hWnd, "docapp_bars");

    // A click on a pane is the pane's command.
    auto* doc = static_cast<CNoteDoc*>(main->MDIGetActive()->GetActiveDocument());
    RECT pane;
    status->GetItemRect(1, &pane);
    driver.Click(TestDriver::At(status->m_hWnd, pane.left + 3, pane.top + 3));
    Idle();
    EXPECT_EQ(doc->paneClicks, 1);
    // The bar commands hide a bar and the others take its room.
    main->SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR);
    Idle();
    EXPECT_FALSE(status->IsWindowVisible());
    EXPECT_EQ(inFrame(main->m_hWndMDIClient).bottom, client.bottom);
    main->SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR);
    Idle();
    EXPECT_TRUE(status->IsWindowVisible());
    EXPECT_EQ(inFrame(main->m_hWndMDIClient).bottom, sb.top);
}

TEST_F(DocAppTest, HelpModeGivesTheHelpOfWhatIsClickedAndF1AsksFromTheFocusUp)
{
    auto* tools = new CToolBar;
    tools->m_bAutoDelete = TRUE;
    ASSERT_TRUE(tools->Create(main));
    const UINT buttons[] = {ID_FILE_NEW, ID_FILE_OPEN};
    tools->SetButtons(buttons, 2);
    auto* status = new CStatusBar;
    status->m_bAutoDelete = TRUE;
    ASSERT_TRUE(status->Create(main));
    const UINT panes[] = {ID_SEPARATOR};
    ASSERT_TRUE(status->SetIndicators(panes, 1));
    main->RecalcLayout();
    CDocument* doc = notes->OpenDocumentFile(nullptr);
    ASSERT_TRUE(doc);
    Idle();
    CView* view = FirstView(doc);
    using Help = std::vector<std::pair<DWORD, UINT>>;

    // F1 with the focus in the note's view: the view has nothing to say, its frame gives
    // its resource's help.
    view->SetFocus();
    driver.Key(VK_F1);
    Idle();
    EXPECT_EQ(app->helps, (Help{{HID_BASE_RESOURCE + IDR_NOTE, HELP_CONTEXT}}));

    RECT newButton;
    tools->GetItemRect(tools->CommandToIndex(ID_FILE_NEW), &newButton);
    RECT pane;
    status->GetItemRect(0, &pane);
    struct Case {
        const char* name;
        POINT at;
        DWORD context;
    };
    const Case cases[] = {
        // The tool bar names the button's command: its help, and no new document.
        {"tool_button", TestDriver::At(tools->m_hWnd, newButton.left + 5, newButton.top + 5),
         HID_BASE_COMMAND + ID_FILE_NEW},
        {"view", TestDriver::At(view->m_hWnd, 20, 20), HID_BASE_RESOURCE + IDR_NOTE},
        // Nothing inside names a context: the main frame's own.
        {"status_bar", TestDriver::At(status->m_hWnd, pane.left + 5, pane.top + 3), HID_BASE_RESOURCE + IDR_MAIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->helps.clear();
        driver.KeyWith(VK_SHIFT, VK_F1);
        Idle();
        ASSERT_TRUE(main->IsInHelpMode());
        EXPECT_EQ(::GetCapture(), main->m_hWnd);
        EXPECT_EQ(::GetCursor(), AfxGetHelpCursor());
        // Moving about keeps the help cursor; keys but Escape do nothing.
        driver.MoveMouse(TestDriver::At(view->m_hWnd, 30, 30));
        driver.Key('A');
        Idle();
        EXPECT_EQ(::GetCursor(), AfxGetHelpCursor());
        driver.Click(c.at);
        Idle();
        EXPECT_EQ(app->helps, (Help{{c.context, HELP_CONTEXT}}));
        EXPECT_FALSE(main->IsInHelpMode());
        EXPECT_NE(::GetCapture(), main->m_hWnd);
        EXPECT_NE(::GetCursor(), AfxGetHelpCursor());
        EXPECT_EQ(OpenDocs(), 1);
    }
    EXPECT_NE(AfxGetHelpCursor(), ::LoadCursor(HINSTANCE(), IDC_ARROW));  // the framework's own

    // Escape ends help mode without help.
    app->helps.clear();
    driver.KeyWith(VK_SHIFT, VK_F1);
    driver.Key(VK_ESCAPE);
    Idle();
    EXPECT_FALSE(main->IsInHelpMode());
    EXPECT_TRUE(app->helps.empty());
    // The index and the help on help.
    main->SendMessage(WM_COMMAND, ID_HELP_INDEX);
    main->SendMessage(WM_COMMAND, ID_HELP_USING);
    EXPECT_EQ(app->helps, (Help{{0, HELP_INDEX}, {0, HELP_HELPONHELP}}));
    // Without a help file the viewer cannot start: the framework says so.
    app->realHelp = true;
    ScriptedMessageBoxes boxes;
    main->SendMessage(WM_COMMAND, ID_HELP_INDEX);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Help could not be started.");
}

TEST_F(DocAppTest, AMenusHighlightedItemShowsItsPromptAndF1InTheMenuGivesItsHelp)
{
    auto* status = new CStatusBar;
    status->m_bAutoDelete = TRUE;
    ASSERT_TRUE(status->Create(main));
    const UINT panes[] = {ID_SEPARATOR};
    ASSERT_TRUE(status->SetIndicators(panes, 1));
    main->RecalcLayout();
    Idle();
    // Steps inside the menu's loop: the prompt of the first item, then of the next.
    std::vector<std::string> prompts;
    UINT tracking = 0;
    driver.Then([&] {
        prompts.push_back(std::string(status->GetPaneText(0)));
        driver.Key(VK_DOWN);
        driver.Then([&] {
            prompts.push_back(std::string(status->GetPaneText(0)));
            tracking = main->m_nIDTracking;
            driver.Key(VK_F1);
            driver.Then([&] {
                driver.Key(VK_ESCAPE);
                driver.Key(VK_ESCAPE);
            });
        });
    });
    driver.KeyWith(VK_MENU, 'F');
    Idle();
    EXPECT_EQ(prompts, (std::vector<std::string>{"Make a new document", "Open a document"}));
    EXPECT_EQ(tracking, ID_FILE_OPEN);
    EXPECT_EQ(app->helps, (std::vector<std::pair<DWORD, UINT>>{{HID_BASE_COMMAND + ID_FILE_OPEN, HELP_CONTEXT}}));
    // The menu closed: the idle prompt, and F1 is the frame's own again.
    EXPECT_EQ(std::string(status->GetPaneText(0)), "Ready");
    EXPECT_EQ(main->m_nIDTracking, 0u);
    EXPECT_EQ(OpenDocs(), 0);
    main->SetFocus();
    driver.Key(VK_F1);
    Idle();
    EXPECT_EQ(app->helps.back(), (std::pair<DWORD, UINT>{HID_BASE_RESOURCE + IDR_MAIN, HELP_CONTEXT}));
}

// ---- one document at a time: the main frame is the document's frame ----

class SingleDocTest : public DocsAppFixture {
protected:
    void SetUp() override
    {
        DocsAppFixture::SetUp();
        single = new CSingleDocTemplate(12, RUNTIME_CLASS(CNoteDoc), RUNTIME_CLASS(CFrameWnd),
                                        RUNTIME_CLASS(CNoteView));
        app->AddDocTemplate(single);
        // With one template File New asks nothing: any dialog is noted and cancelled.
        SetModalDialogHook([this](HWND h) {
            ++dialogs;
            ::EndDialog(h, IDCANCEL);
        });
    }
    void TearDown() override
    {
        SetModalDialogHook(nullptr);
        DocsAppFixture::TearDown();
    }

    CSingleDocTemplate* single = nullptr;
    int dialogs = 0;
};

TEST_F(SingleDocTest, NewAndOpenReuseTheOneDocumentAndItsFrameOnceTheSavePromptAllows)
{
    app->OnFileNew();
    EXPECT_EQ(dialogs, 0);
    auto* frame = dynamic_cast<CFrameWnd*>(app->m_pMainWnd);
    ASSERT_TRUE(frame);
    auto* doc = static_cast<CNoteDoc*>(single->m_pOnlyDoc);
    ASSERT_TRUE(doc);
    EXPECT_EQ(app->GetOpenDocumentCount(), 1);
    EXPECT_EQ(TextOf(frame->m_hWnd), "Docs - Note");
    auto* view = dynamic_cast<CNoteView*>(frame->GetActiveView());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetDocument(), doc);
    frame->SendMessage(WM_COMMAND, ID_NOTE_ADD);
    EXPECT_EQ(doc->text, "line\n");

    {
        // Cancel keeps the changed document as it is.
        ScriptedMessageBoxes boxes({IDCANCEL});
        frame->SendMessage(WM_COMMAND, ID_FILE_NEW);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].text, "Save the changes to Note?");
        EXPECT_EQ(doc->text, "line\n");
        EXPECT_TRUE(doc->IsModified());
    }
    {
        // No empties the same document in the same frame.
        ScriptedMessageBoxes boxes({IDNO});
        frame->SendMessage(WM_COMMAND, ID_FILE_NEW);
        EXPECT_EQ(boxes.Shown().size(), 1u);
    }
    EXPECT_EQ(single->m_pOnlyDoc, doc);
    EXPECT_EQ(app->m_pMainWnd, frame);
    EXPECT_EQ(doc->text, "");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(CNoteDoc::alive, 1);

    // A file is read into the same document; the titles follow.
    Write("c/ORV/LETTER.NOT", "NOTEhello");
    EXPECT_EQ(app->OpenDocumentFile("C:\\ORV\\LETTER.NOT"), doc);
    EXPECT_EQ(doc->text, "hello");
    EXPECT_EQ(TextOf(frame->m_hWnd), "Docs - LETTER.NOT");
    EXPECT_EQ(CNoteDoc::alive, 1);
    EXPECT_EQ(frame->GetActiveView(), view);

    // A file of another kind is reported; what stays is an empty untitled document, never
    // one that names the file it could not read.
    Write("c/ORV/WRONG.NOT", "junk");
    {
        ScriptedMessageBoxes boxes;
        EXPECT_EQ(app->OpenDocumentFile("C:\\ORV\\WRONG.NOT"), nullptr);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_NE(boxes.Shown()[0].text.find("is not a file of the kind"), std::string::npos);
    }
    EXPECT_EQ(single->m_pOnlyDoc, doc);
    EXPECT_TRUE(::IsWindow(frame->m_hWnd));
    EXPECT_EQ(std::string(doc->GetPathName()), "");
    EXPECT_EQ(doc->text, "");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(TextOf(frame->m_hWnd), "Docs - Note");

    // Closing the frame of a changed document asks, then takes frame and document.
    frame->SendMessage(WM_COMMAND, ID_NOTE_ADD);
    {
        ScriptedMessageBoxes boxes({IDNO});
        frame->SendMessage(WM_CLOSE);
        EXPECT_EQ(boxes.Shown().size(), 1u);
    }
    EXPECT_EQ(app->m_pMainWnd, nullptr);
    EXPECT_EQ(single->m_pOnlyDoc, nullptr);
    EXPECT_EQ(CNoteDoc::alive, 0);
    EXPECT_EQ(dialogs, 0);
}

TEST_F(SingleDocTest, AFirstOpenThatFailsLeavesNoFrameNoDocumentAndNoMainWindow)
{
    Write("c/ORV/WRONG.NOT", "junk");
    struct Case {
        const char* name;
        const char* path;
        const char* says;
    };
    const Case cases[] = {
        {"missing", "C:\\ORV\\GONE.NOT", "could not be found"},
        {"wrong_kind", "C:\\ORV\\WRONG.NOT", "is not a file of the kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessageBoxes boxes;
        EXPECT_EQ(single->OpenDocumentFile(c.path), nullptr);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_NE(boxes.Shown()[0].text.find(c.says), std::string::npos) << boxes.Shown()[0].text;
        EXPECT_EQ(app->m_pMainWnd, nullptr);
        EXPECT_EQ(single->m_pOnlyDoc, nullptr);
        EXPECT_EQ(CNoteDoc::alive, 0);
        EXPECT_FALSE(::GetTopWindow(HWND()));
        // No quit was asked for: the program goes on.
        MSG m;
        EXPECT_FALSE(::PeekMessage(&m, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE));
    }
    // Then a file that opens makes the frame, which becomes the main window.
    Write("c/ORV/LETTER.NOT", "NOTEhello");
    CDocument* doc = single->OpenDocumentFile("C:\\ORV\\LETTER.NOT");
    ASSERT_TRUE(doc);
    ASSERT_TRUE(app->m_pMainWnd);
    EXPECT_EQ(TextOf(app->m_pMainWnd->m_hWnd), "Docs - LETTER.NOT");
}

}  // namespace
