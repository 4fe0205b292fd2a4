// orv-shapedtext: one shaped text on a window, for a person to try the shaped-text sheet before
// the program's object commands open it. Double-click the text or press Edit to open the sheet;
// Undo and Redo walk through the edits made with it, each edit one step.
//
// With ORV_DISPLAY=headless (or with --check) it drives itself instead, on a screen in memory,
// with the keys and clicks a person gives (see Check); with --pictures DIR it writes the window
// and the sheet as they look at each step into DIR. It ends 0 when every step did what it
// should, 1 when one did not, 2 when it could not start.
#include "app/core/documentstorage.h"
#include "app/core/pathmanager.h"
#include "app/core/resourcestring.h"
#include "app/core/systemcolors.h"
#include "controls/controlclasses.h"
#include "controls/definitions/shapelists.h"
#include "controls/shapedtext/shapedtextids.h"
#include "controls/shapedtext/texteffects.h"
#include "controls/shapedtext/warptextsheet.h"
#include "pageobjects/objecttypes.h"
#include "platform/display/display.h"
#include "platform/resources/resource.h"
#include "platform/user/desktop.h"
#include "platform/user/dialog.h"
#include "platform/user/testdriver.h"
#include "platform/winframework/afxcontrols.h"
#include "platform/winframework/afxwin.h"
#include "storage/documentdatabase.h"
#include "storage/tempstoragefile.h"
#include "text/editing/txp.h"
#include "text/flow/textflow.h"
#include "text/flow/textframeobject.h"
#include "text/fonts/bitmapcache.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/fontserver.h"
#include "text/fonts/truetypeengine.h"
#include "text/model/recordtypes.h"
#include "text/model/textrecord.h"
#include "view/commands/commandlist.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

enum : UINT { ID_DEMO_EDIT = 100, ID_DEMO_UNDO = 101, ID_DEMO_REDO = 102 };
constexpr DWORD kRed = 0x0000FFFF, kYellow = 0x000000FF, kNavy = 0x00FFFF80;
// The object's place on the window, in document units (1800 to the inch, at 96 pixels to it).
constexpr RECT kObjectRect{450, 300, 6750, 2700};

// A private document in the temporary folder holding one shaped text.
class CDemoDocument {
public:
    BOOL Create()
    {
        if (!m_storage.AdoptStorageFile(new (std::nothrow) CTempStorageFile("~SD")) ||
            m_storage.CreateParts(nullptr, FALSE) != ERRORCODE_None ||
            m_storage.WriteHeader(docheader::kFrameEditText, docheader::kCurrentTag, docheader::kDocument, 0) !=
                ERRORCODE_None ||
            m_storage.InitDocumentRecord(DirectoryCreationBlock{}) != ERRORCODE_None)
            return FALSE;
        CDocumentDatabase* database = m_storage.GetDatabase();
        TextFrameParams params;
        params.m_rect = kObjectRect;
        params.m_flags = 0x01;  // the text fills the frame
        CDocumentObject* made = nullptr;
        if (database->CallObjectCreator(OBJECT_TEXT_FRAME, reinterpret_cast<LPARAM>(&params), &made) !=
                ERRORCODE_None ||
            !dynamic_cast<CTextFrameObject*>(made)) {
            delete made;
            return FALSE;
        }
        m_object = static_cast<CTextFrameObject*>(made);
        CTxp txp(database);
        if (txp_attach_record(&txp, m_object->GetFrameNumber(), database, 0, nullptr, 0) != ERRORCODE_None)
            return FALSE;
        txp_set_alignment(&txp, 1);
        txp_insert_string(&txp, "Shaped text");
        txp_reset(&txp, FALSE);
        // Red letters with a thin navy outline, in a yellow frame, bent by the second envelope.
        TextEffects text;
        text.m_fill = FillStyle{0, static_cast<LONG>(kRed)};
        text.m_outline = OutlineStyle{-1, 0, 1 << 16, 0, static_cast<LONG>(kNavy)};
        text.m_shadow = ShadowStyle{0, 0, 0, 0, 0, -2};
        ApplyTextEffects(m_object, text, kTextFill | kTextOutline | kTextShadow);
        FrameEffects frame;
        frame.m_fill = FillStyle{0, static_cast<LONG>(kYellow)};
        frame.m_outline = OutlineStyle{0, 0, 0, 0, -2};
        frame.m_shadow = ShadowStyle{0, 0, 0, 0, 0, -2};
        WriteFrameEffects(m_object, frame);
        if (GetWarpShapeList().GetSize() > 1)
            SetObjectWarp(m_object, GetWarpShapeList().GetShape(1));
        m_object->PlaceInRect(nullptr, 0);
        return m_object->FlowRange(0, -1) == ERRORCODE_None;
    }
    ~CDemoDocument()
    {
        if (m_object) {
            m_object->ReleaseReferences();
            delete m_object;
        }
        m_storage.Close();
    }
    CTextFrameObject* GetObject() const { return m_object; }

private:
    CDocumentStorage m_storage;
    CTextFrameObject* m_object = nullptr;
};

class CDemoWnd : public CFrameWnd {
public:
    explicit CDemoWnd(CDemoDocument& document) : m_document(document) {}
    BOOL Make()
    {
        if (!Create(nullptr, "Shaped text", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, RECT{60, 60, 60 + 500, 60 + 260}))
            return FALSE;
        const char* names[] = {"&Edit...", "&Undo", "&Redo"};
        for (int i = 0; i < 3; ++i)
            m_buttons[i].Create(names[i], WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                RECT{12 + i * 96, 178, 12 + i * 96 + 88, 202}, this, ID_DEMO_EDIT + i);
        UpdateButtons();
        return TRUE;
    }
    // Opens the sheet on the object; an OK becomes one step of the command list.
    int Edit()
    {
        const int result = EditShapedText(m_document.GetObject(), this, &m_commands);
        Refresh();
        return result;
    }
    void Undo()
    {
        m_commands.Undo();
        Refresh();
    }
    void Redo()
    {
        m_commands.Redo();
        Refresh();
    }
    CCommandList& Commands() { return m_commands; }

protected:
    void OnPaint()
    {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(m_hWnd, &paint);
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        CBrush face(::GetSysColor(COLOR_BTNFACE));
        ::FillRect(dc, &client, HBRUSH(face.GetSafeHandle().value));
        CRenderContext rc;
        rc.m_hDC = dc;
        rc.m_hWnd = m_hWnd;
        rc.m_resolutionX = rc.m_resolutionY = 96;
        rc.DetectRasterType(dc, FALSE);
        rc.SetZoom(1, 1);
        rc.m_surfaceRect = client;
        rc.UpdateScaleFactors();
        RECT area{};
        rc.MapRectFromDevice(client, area);
        if (CRenderResult* rest = m_document.GetObject()->Draw(&rc, &area, nullptr, nullptr, 0)) {
            delete rest;
            ::InvalidateRect(m_hWnd, nullptr, FALSE);
        }
        ::EndPaint(m_hWnd, &paint);
    }
    void OnLButtonDblClk(UINT, CPoint point)
    {
        RECT shown = kObjectRect;
        shown = RECT{shown.left * 96 / 1800, shown.top * 96 / 1800, shown.right * 96 / 1800, shown.bottom * 96 / 1800};
        if (::PtInRect(&shown, point))
            Edit();
    }
    void OnEdit() { Edit(); }
    void OnUndo() { Undo(); }
    void OnRedo() { Redo(); }
    DECLARE_MESSAGE_MAP()

private:
    void Refresh()
    {
        UpdateButtons();
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        ::UpdateWindow(m_hWnd);
    }
    void UpdateButtons()
    {
        m_buttons[1].EnableWindow(m_commands.CanUndo());
        m_buttons[2].EnableWindow(m_commands.CanRedo());
    }

    CDemoDocument& m_document;
    CCommandList m_commands;
    CButton m_buttons[3];
};

BEGIN_MESSAGE_MAP(CDemoWnd, CFrameWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDBLCLK()
ON_COMMAND(ID_DEMO_EDIT, OnEdit)
ON_COMMAND(ID_DEMO_UNDO, OnUndo)
ON_COMMAND(ID_DEMO_REDO, OnRedo)
END_MESSAGE_MAP()

std::string WarpName(CTextFrameObject* object)
{
    const std::unique_ptr<CWarpShape> warp = GetObjectWarp(object);
    return warp ? std::string(warp->m_name) : std::string("(none)");
}

LONG FillOf(CTextFrameObject* object)
{
    TextEffects text;
    return ReadTextEffects(object, text) ? text.m_fill.m_color : -3;
}

std::string TextOf(CTextFrameObject* object)
{
    std::string shown;
    if (CTextRecord* text = object->GetTextRecord()) {
        for (LONG i = 0; i < text->GetLength(); ++i)
            shown += static_cast<char>(text->GetCharAt(i));
        ReleaseRecord(text);
    }
    return shown;
}

// The self-driven run, with the keys and the mouse a person uses: a double-click on the text
// opens the sheet; words typed at the end of the text, Ctrl+Tab to the shape page and the arrow
// keys down its list, Ctrl+Tab to the colours and the fill's next colour (Alt+F, Down); a click
// on OK. Then a click on Undo and one on Redo, and a second edit ended with Escape. Each step is
// checked, and pictured when asked.
int Check(TestDriver& driver, CDemoWnd& window, CDemoDocument& document, const std::string& pictures)
{
    int failures = 0;
    auto expect = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "orv-shapedtext: %s\n", what);
            ++failures;
        }
    };
    auto picture = [&](HWND shown, const char* name) {
        if (!pictures.empty())
            expect(TestDriver::Screenshot(shown, (fs::path(pictures) / name).string()), "a picture failed");
    };
    auto typeWord = [&](const char* word) {
        for (const char* c = word; *c; ++c)
            driver.Key(*c == ' ' ? VK_SPACE : static_cast<UINT>(std::toupper(static_cast<unsigned char>(*c))));
    };
    auto clickOn = [&](HWND control) {
        RECT r{};
        ::GetClientRect(control, &r);
        driver.Click(TestDriver::At(control, r.right / 2, r.bottom / 2));
    };
    const RECT shown{kObjectRect.left * 96 / 1800, kObjectRect.top * 96 / 1800, kObjectRect.right * 96 / 1800,
                     kObjectRect.bottom * 96 / 1800};
    const POINT onText = TestDriver::At(window.m_hWnd, (shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2);

    CTextFrameObject* object = document.GetObject();
    const std::string warpBefore = WarpName(object), textBefore = TextOf(object);
    const LONG fillBefore = FillOf(object);
    driver.RunUntilIdle();
    picture(window.m_hWnd, "demo_start.png");

    CWarpTextSheet* sheet = nullptr;
    std::string chosenWarp;
    LONG chosenFill = -3;
    ScriptModalDialogs({
        [&](HWND dlg) {
            sheet = dynamic_cast<CWarpTextSheet*>(CWnd::FromHandlePermanent(dlg));
            expect(sheet && sheet->GetPreviewWindow() && sheet->GetPreview(), "the sheet has no preview");
            picture(dlg, "demo_sheet_text.png");
            driver.KeyWith(VK_CONTROL, VK_END);
            typeWord(" now");
        },
        [&](HWND dlg) {
            picture(dlg, "demo_sheet_typed.png");
            driver.KeyWith(VK_CONTROL, VK_TAB);
        },
        [&](HWND) {
            // The list has the focus; two steps down it.
            driver.Key(VK_DOWN);
            driver.Key(VK_DOWN);
        },
        [&](HWND dlg) {
            if (sheet && sheet->GetPreview())
                chosenWarp = WarpName(sheet->GetPreview());
            picture(dlg, "demo_sheet_shape.png");
            driver.KeyWith(VK_CONTROL, VK_TAB);
        },
        [&](HWND) { driver.KeyWith(VK_MENU, 'F'); },
        [&](HWND) { driver.Key(VK_DOWN); },
        [&](HWND dlg) {
            if (sheet && sheet->GetPreview())
                chosenFill = FillOf(sheet->GetPreview());
            picture(dlg, "demo_sheet_colors.png");
            clickOn(::GetDlgItem(dlg, IDOK));
        },
    });
    driver.DoubleClick(onText);
    driver.RunUntilIdle();
    SetModalDialogHook(nullptr);
    expect(sheet != nullptr, "a double-click on the text did not open the sheet");
    const std::string warpAfter = WarpName(object), textAfter = TextOf(object);
    const LONG fillAfter = FillOf(object);
    expect(warpAfter == chosenWarp && warpAfter != warpBefore, "OK did not give the object the envelope chosen");
    expect(fillAfter == chosenFill && fillAfter != fillBefore, "OK did not give the text the fill chosen");
    expect(textAfter == textBefore + " now", "OK did not give the object the text typed");
    expect(window.Commands().GetCount() == 1, "the edit is not one step to undo");
    picture(window.m_hWnd, "demo_edited.png");

    clickOn(window.GetDlgItem(ID_DEMO_UNDO)->m_hWnd);
    driver.RunUntilIdle();
    expect(WarpName(object) == warpBefore && FillOf(object) == fillBefore && TextOf(object) == textBefore,
           "Undo did not bring the object back");
    picture(window.m_hWnd, "demo_undone.png");
    clickOn(window.GetDlgItem(ID_DEMO_REDO)->m_hWnd);
    driver.RunUntilIdle();
    expect(WarpName(object) == warpAfter && FillOf(object) == fillAfter && TextOf(object) == textAfter,
           "Redo did not make the edit again");
    picture(window.m_hWnd, "demo_redone.png");

    // Escape leaves everything as it is and records nothing.
    bool opened = false;
    ScriptModalDialogs({
        [&](HWND) {
            opened = true;
            driver.KeyWith(VK_CONTROL, VK_TAB);
        },
        [&](HWND) { driver.Key(VK_DOWN); },
        [&](HWND) { driver.Key(VK_ESCAPE); },
    });
    clickOn(window.GetDlgItem(ID_DEMO_EDIT)->m_hWnd);
    driver.RunUntilIdle();
    SetModalDialogHook(nullptr);
    expect(opened, "the Edit button did not open the sheet");
    expect(WarpName(object) == warpAfter && TextOf(object) == textAfter && window.Commands().GetCount() == 1,
           "Escape changed the object or recorded a step");
    std::printf("orv-shapedtext: \"%s\" in %s, edited to \"%s\" in %s, undone and redone: %s\n", textBefore.c_str(),
                warpBefore.c_str(), textAfter.c_str(), warpAfter.c_str(), failures ? "failed" : "as it should");
    return failures ? 1 : 0;
}

bool StartFonts()
{
    g_defaultFaceName = "Liberation Sans";
    g_fontList.SetProgramDirectory(nullptr);
    if (g_fontList.Open(g_defaultFaceName.c_str()) != 1)
        return false;
    if (CreateTrueTypeEngine(&CFontList::OpenFontSourceCallback, "") != 1)
        return false;
    g_bitmapCache = new CBitmapCache(512 * 1024, 64000);
    return true;
}

void StopFonts()
{
    FlushFontCaches();
    delete g_bitmapCache;
    g_bitmapCache = nullptr;
    DestroyTrueTypeEngine();
    g_fontList.Clear();
}

}  // namespace

int main(int argc, char** argv)
{
    bool check = false;
    std::string pictures;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else if (std::strcmp(argv[i], "--pictures") == 0 && i + 1 < argc) {
            pictures = argv[++i];
        } else {
            std::fprintf(stderr, "usage: orv-shapedtext [--check] [--pictures DIR]\n");
            return 2;
        }
    }
    // A person's screen, unless the run drives itself: then the screen is in memory and the
    // keys and clicks come from the driver.
    if (!check) {
        std::string error;
        if (!StartScreen(&error)) {
            std::fprintf(stderr, "orv-shapedtext: %s\n", error.c_str());
            return 2;
        }
        check = !display::Current().Interactive();
    }
    std::optional<TestDriver> driver;
    if (check)
        driver.emplace();
    HINSTANCE resources = LoadResourceLibrary("orvres.dll");
    if (!resources) {
        std::fprintf(stderr, "orv-shapedtext: %s\n", LastResourceLibraryError().c_str());
        return 2;
    }
    SetResourceLibrary(resources);
    AfxSetResourceHandle(resources);
    // The private document's temporary file goes into a folder of this run's own.
    const char* base = std::getenv("TMPDIR");
    std::string temporary = std::string(base && *base ? base : "/tmp") + "/orv-shapedtext-XXXXXX";
    if (!::mkdtemp(temporary.data())) {
        std::fprintf(stderr, "orv-shapedtext: no temporary folder\n");
        return 2;
    }
    CStorageFile::SetTempDirectory(temporary.c_str());
    // The program's definition files, as the build puts them beside the program.
    GetPathManager().SetProgramDirectory(ORV_DEFINITIONS_DIR "/");
    LoadWarpShapeFile();
    // The colour pickers' named colours, which the program reads from its colour file at start-up.
    GetSystemColorList() = {{0xFF000000, "Black"}, {kRed, "Red"}, {0x00FF00FF, "Green"}, {0x00FFFF00, "Blue"},
                            {kYellow, "Yellow"}, {kNavy, "Navy"}, {0x00000000, "White"}};
    RegisterTextRecordTypes();
    InstallTextFlow();
    RegisterPageObjectTypes();
    RegisterTextFrameObjectTypes();
    int code = 2;
    if (!StartFonts()) {
        std::fprintf(stderr, "orv-shapedtext: the font Liberation Sans cannot be opened\n");
    } else if (!RegisterControlClasses()) {
        std::fprintf(stderr, "orv-shapedtext: the controls' window classes cannot be registered\n");
    } else {
        CWinApp app("orv-shapedtext");
        {
            CDemoDocument document;
            if (!document.Create()) {
                std::fprintf(stderr, "orv-shapedtext: the document cannot be made\n");
            } else {
                auto* window = new CDemoWnd(document);
                if (window->Make()) {
                    app.m_pMainWnd = window;
                    window->ShowWindow(SW_SHOW);
                    window->UpdateWindow();
                    code = driver ? Check(*driver, *window, document, pictures) : app.Run();
                    if (::IsWindow(window->m_hWnd))
                        window->DestroyWindow();
                    app.m_pMainWnd = nullptr;
                }
            }
        }
        UnregisterControlClasses();
    }
    StopFonts();
    CStorageFile::SetTempDirectory(nullptr);
    std::error_code ec;
    fs::remove_all(temporary, ec);
    AfxSetResourceHandle(HINSTANCE());
    SetResourceLibrary(HINSTANCE());
    FreeResourceLibrary(resources);
    return code;
}
