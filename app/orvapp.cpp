#include "app/orvapp.h"

#include "app/appdialogs.h"
#include "app/commandline.h"
#include "app/core/appprofile.h"
#include "app/core/pathmanager.h"
#include "app/core/producttexts.h"
#include "app/core/resourcestring.h"
#include "app/core/startupsteps.h"
#include "app/core/systemcolors.h"
#include "app/core/textfileeditor.h"
#include "app/core/windowplacement.h"
#include "app/dialogs/convertprogressdialog.h"
#include "app/dialogs/folderdialog.h"
#include "app/dialogs/preferencessheet.h"
#include "app/dialogs/envelopedialogs.h"
#include "app/dialogs/labeldialogs.h"
#include "app/docframe.h"
#include "app/document/documentcontext.h"
#include "app/document/orvdoc.h"
#include "app/documentengine.h"
#include "app/mainframe.h"
#include "app/sound/soundeffects.h"
#include "content/collectionbridge.h"
#include "content/collectionlist.h"
#include "controls/controlclasses.h"
#include "controls/dialogs/saveprojectdialog.h"
#include "pageobjects/objecttypes.h"
#include "pageobjects/rendercontext.h"
#include "platform/base/cp1252.h"
#include "platform/base/format.h"
#include "platform/kernel/debugtrace.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/system.h"
#include "platform/ole/olestreamfile.h"
#include "platform/resources/resource.h"
#include "platform/user/desktop.h"
#include "storage/documentdatabase.h"
#include "storage/memorymanager.h"
#include "storage/stringcache.h"
#include "text/fonts/bitmapcache.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/fontserver.h"
#include "view/printing/alignmentdialog.h"

#include <cstdio>
#include <cstring>

namespace {

// Messages of the program, and its main frame's resources.
constexpr UINT IDS_OLE_FAILED = 105;
constexpr UINT IDS_ENGINE_FAILED = 22408;
constexpr UINT IDS_FONTS_FAILED = 22409;
constexpr UINT IDS_HELP_REQUEST = 22413, IDS_HELP_CAPTION = 22414;
constexpr UINT IDR_MAINFRAME = 2, IDR_MAINFRAME_ADDON = 396;
constexpr UINT kProgramIcon = 2;

COrvApp* g_app = nullptr;

// While a project of the older format is brought up to date on open, its window says so over
// the main frame, which takes no input meanwhile.
std::unique_ptr<CConvertProgressDialog> g_conversionProgress;

void ShowConversionProgress()
{
    CWnd* main = AfxGetMainWnd();
    // What the open dialog covered is drawn again first: nothing is drawn until the end.
    if (main)
        ::RedrawWindow(main->GetSafeHwnd(), nullptr, HRGN(), RDW_UPDATENOW | RDW_ALLCHILDREN);
    g_conversionProgress = std::make_unique<CConvertProgressDialog>(main);
    if (g_conversionProgress->GetSafeHwnd()) {
        g_conversionProgress->ShowWindow(SW_SHOW);
        g_conversionProgress->UpdateWindow();
    }
    if (main)
        main->EnableWindow(FALSE);
}

void HideConversionProgress()
{
    if (CWnd* main = AfxGetMainWnd())
        main->EnableWindow(TRUE);
    g_conversionProgress.reset();
}

// A bundle is the program's own when it holds what start-up loads from it before anything
// can be shown: the main frame's title, menus and keys, the icon and the About box. Answers
// what is missing, or nothing.
const char* MissingProgramResource(HINSTANCE bundle)
{
    const struct {
        UINT id;
        LPCSTR type;
        const char* what;
    } kNeeded[] = {
        {IDR_MAINFRAME / 16 + 1, RT_STRING, "the main frame's title"},
        {IDR_MAINFRAME, RT_MENU, "the main frame's menu"},
        {IDR_MAINFRAME_ADDON, RT_MENU, "the add-on main frame's menu"},
        {IDR_MAINFRAME, RT_ACCELERATOR, "the main frame's keys"},
        {kProgramIcon, RT_GROUP_ICON, "the program's icon"},
        {CAboutDialog::IDD, RT_DIALOG, "the About box"},
    };
    for (const auto& need : kNeeded)
        if (!::FindResource(bundle, MAKEINTRESOURCE(need.id), need.type))
            return need.what;
    return nullptr;
}

// The command line as one text: words with a blank inside are quoted.
CString JoinArguments(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& word : args) {
        if (!line.empty())
            line += ' ';
        line += word.find(' ') != std::string::npos ? "\"" + word + "\"" : word;
    }
    return line.c_str();
}

// The save-project dialog names a project saved under a new name; its browse button opens
// the folder chooser (a folder it may make).
BOOL ChooseSaveFolder(CWnd* owner, CString& folder)
{
    CFolderDialog chooser(owner);
    chooser.m_path = folder;
    if (chooser.RunWithFlags(CFolderDialog::kNeedNotExist) != 1)
        return FALSE;
    folder = chooser.m_path;
    return TRUE;
}

// A label, business-card or envelope project's File menu chooses another sheet or size.
BOOL ChooseSheet(CDocument*, BOOL envelope, const CLabelSheetLayout& current, CLabelSheetLayout& chosen)
{
    constexpr WORD kButtons = CBackdropDialog::WIZ_OK | CBackdropDialog::WIZ_CANCEL | CBackdropDialog::WIZ_HELP;
    CWnd* owner = AfxGetMainWnd();
    const CPrinterInfo* printer = GetDocumentContext().printerInfo[0];
    std::unique_ptr<CSheetChooserDialog> chooser;
    if (envelope)
        chooser = std::make_unique<CEnvelopeSizeDialog>(&current, owner, kButtons);
    else
        chooser = std::make_unique<CLabelTypeDialog>(&current, owner, kButtons, printer && printer->m_tractor == 1);
    if (chooser->DoModal() != IDOK || !chooser->GetSelection())
        return FALSE;
    chosen = chooser->GetSelection()->layout;
    return TRUE;
}

BOOL ChooseSaveName(CDocument* document, LPCSTR name, LPCSTR folder, CSaveNameChoice& choice)
{
    CSaveProjectDialog dialog;
    dialog.m_pDocument = document;
    dialog.m_fileName = name;
    dialog.m_folder = folder;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    choice.path = dialog.m_fullPath;
    choice.keepPictures = dialog.m_keepPictures != 0;
    choice.addToCollection = dialog.m_addToCollection != 0;
    choice.friendlyName = dialog.m_friendlyName;
    choice.description = dialog.m_description;
    return TRUE;
}

}  // namespace

COrvApp* GetOrvApp() { return g_app; }

BEGIN_MESSAGE_MAP(COrvApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_UPDATE_COMMAND_UI(ID_FILE_NEW, OnUpdateFileNew)
ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
ON_COMMAND(ID_PRINTER_ALIGNMENT, OnPrinterAlignment)
ON_COMMAND(ID_HELP_INDEX, OnHelpIndex)
ON_COMMAND(ID_HELP_USING, OnHelpUsing)
ON_COMMAND(ID_HELP, OnHelp)
ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp)
ON_COMMAND(ID_DEFAULT_HELP, OnHelpIndex)
END_MESSAGE_MAP()

COrvApp::COrvApp(std::vector<std::string> args, std::vector<std::string> commands)
    : CWinApp("orv"), m_args(std::move(args)), m_commands(std::move(commands)), m_instance("orv")
{
    g_app = this;
    m_commandLine = JoinArguments(m_args);
    m_lpCmdLine = const_cast<LPSTR>(static_cast<LPCSTR>(m_commandLine));
    // The program-wide allocator comes first: every owned string of the program uses it.
    if (!g_pMemoryManager)
        g_pMemoryManager = new (std::nothrow) CMemoryManager;
    m_newProject.m_type = PROJECT_POSTER;
    // Collected from the first step on; [Debug] SeeProfile lets the user see it.
    m_timingLog.m_bEnabled = TRUE;
}

COrvApp::~COrvApp()
{
    delete m_scratchTemplate;
    m_scratchTemplate = nullptr;
    if (g_app == this)
        g_app = nullptr;
}

CMainFrame* COrvApp::GetMainFrame() const { return dynamic_cast<CMainFrame*>(m_pMainWnd); }

// ---- the start-up log ----------------------------------------------------------------------------

void COrvApp::LogStart(LPCSTR step) { m_timingLog.Add(CString("Start ") + step); }

void COrvApp::LogEnd(LPCSTR step) { m_timingLog.Add(CString("End ") + step); }

void COrvApp::SkipStep(LPCSTR step, LPCSTR why) { m_timingLog.Add(CString("Skip ") + step + ": " + why); }

// ---- command line --------------------------------------------------------------------------------

int COrvApp::FindCommandLineOption(LPCSTR option) const
{
    const char* line = m_commandLine;
    const size_t length = std::strlen(option);
    BOOL quoted = FALSE;
    for (size_t i = 0; line[i]; ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        const BOOL wordStart = i == 0 || (line[i - 1] == ' ' && !quoted);
        if (wordStart && ::_strnicmp(line + i, option, length) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// ---- start-up ------------------------------------------------------------------------------------

BOOL COrvApp::ActivatePreviousInstance()
{
    // A running program takes this start's files (or, without files, comes to the front).
    if (m_instance.HandOff(m_commands)) {
        m_handedOver = TRUE;
        return FALSE;
    }
    if (!m_instance.Listen())
        std::fprintf(stderr, "orv: cannot take later starts' files (%s); they will start programs of their own\n",
                     m_instance.Error().c_str());
    return TRUE;
}

BOOL COrvApp::InitInstance()
{
    LogStart("InitInstance");
    ::SetHandleCount(100);
    m_resources = LoadResourceLibrary("orvres.dll");
    if (!m_resources) {
        std::fprintf(stderr, "orv: %s\n", LastResourceLibraryError().c_str());
    } else if (const char* missing = MissingProgramResource(m_resources)) {
        std::fprintf(stderr, "orv: orvres.res is not the program's resource bundle: it lacks %s\n", missing);
        FreeResourceLibrary(m_resources);
        m_resources = HINSTANCE();
    }
    if (!m_resources) {
        ::MessageBox(HWND(), "Can't find resource DLL", nullptr, MB_OK);
        return FALSE;
    }
    AfxSetResourceHandle(m_resources);
    SetResourceLibrary(m_resources);
    SetProductTexts(&m_productTexts);
    if (!ActivatePreviousInstance())
        return FALSE;
    if (m_openScreen && !m_openScreen())
        return FALSE;
    SetDesktopIcon(::LoadIcon(m_resources, MAKEINTRESOURCE(kProgramIcon)));
    LogStart("AfxOleInit");
    if (!AfxOleInit()) {
        CString text;
        ::MessageBox(HWND(), LoadResourceString(IDS_OLE_FAILED, text), nullptr, MB_OK);
        return FALSE;
    }
    LogEnd("AfterAfxOleInit");
    if (!g_pMemoryManager)
        return FALSE;
    UseWideArithmetic = DetectWideArithmetic(GetWinFlags(), 0);
    if (!CreateMainFrame())
        return FALSE;
    // A first word that is no option: the shell is delivering files. (A file's absolute
    // name begins with '/' as the program's switches do; the switches are told apart by name.)
    const CommandLine first = m_args.empty() ? CommandLine() : ParseCommandLine({m_args[0]}, "/");
    if (first.action == CommandLine::Action::Run && !first.files.empty()) {
        GetMainFrame()->StartDeferral();
        return TRUE;
    }
    return FinishInitialization(FALSE);
}

BOOL COrvApp::CreateMainFrame()
{
    auto* frame = new CMainFrame;
    if (!frame->LoadFrame(IsAddOnMode() ? IDR_MAINFRAME_ADDON : IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        delete frame;
        return FALSE;
    }
    m_pMainWnd = frame;
    // This start's files come as a later start's would, through the shell's conversation.
    EnableShellOpen(&m_instance);
    if (!m_commands.empty())
        QueueShellCommands(m_commands);
    return TRUE;
}

BOOL COrvApp::Fail()
{
    if (m_statusDialog) {
        m_statusDialog->Close();
        m_statusDialog.reset();
    }
    return FALSE;
}

void COrvApp::ShowMessage(UINT id, UINT type)
{
    CString text;
    ShowMessageText(LoadResourceString(id, text), type);
}

void COrvApp::ShowMessageText(const CString& text, UINT type)
{
    CWnd* owner = m_pMainWnd;
    CString caption = GetProductTexts() ? GetProductTexts()->GetText('T') : CString("orv");
    ::MessageBox(owner ? owner->GetSafeHwnd() : HWND(), text, caption, type);
}

BOOL COrvApp::InitializeFonts()
{
    CAppProfile& profile = GetAppProfile();
    const DWORD kilobytes = static_cast<WORD>(profile.GetIniInt("Fonts", "CacheKSize", 512));
    g_defaultFaceName = static_cast<LPCSTR>(profile.GetIniString("Fonts", "DefaultFace", "Tiempo"));
    g_defaultPointSize = static_cast<WORD>(profile.GetIniInt("Fonts", "DefaultSize", 36));
    delete g_bitmapCache;
    g_bitmapCache = new (std::nothrow) CBitmapCache(kilobytes * 1024, 64000);
    if (!g_bitmapCache) {
        GetResourceStringCache().Clear();
        ShowMessage(IDS_ENGINE_FAILED);
        return FALSE;
    }
    CPathManager& paths = GetPathManager();
    char real[CPathManager::kPath];
    CString preview = profile.GetIniString("Configuration", "FontPreviewFile", "ORFONTS.FPV");
    g_fontList.SetProgramDirectory(paths.GetProgramDirectory());
    g_fontList.SetPreviewFile(paths.ResolvePath(preview, real, FALSE, FALSE, nullptr));
    if (!g_fontList.Open(g_defaultFaceName.c_str())) {
        delete g_bitmapCache;
        g_bitmapCache = nullptr;
        ShowMessage(IDS_FONTS_FAILED);
        return FALSE;
    }
    m_fontsStarted = TRUE;
    return TRUE;
}

BOOL COrvApp::FinishInitialization(BOOL)
{
    LogStart("FinishInitialization");
    CAppProfile& profile = GetAppProfile();
    CDriveTable& drives = GetDriveTable();
    CPathManager& paths = GetPathManager();

    LogStart("OpenFileSystem");
    if (!OpenFileSystem(drives, paths))
        return Fail();
    m_fileSystemOpen = TRUE;
    LogEnd("OpenFileSystem");
    LocateMachineFile(profile, paths);

    // The platform's dialogs are drawn in the button face's grey (the screen is never
    // monochrome), so the dialog colours need no setting; the 3-D controls loader is given
    // the program's support folder.
    char real[CPathManager::kPath];
    LoadCtl3d(m_ctl3d, AfxGetInstanceHandle(), paths.ResolvePath("SUPPORT", real, FALSE, FALSE, nullptr));

    m_statusDialog = std::make_unique<CStartupStatusDialog>(m_pMainWnd);

    m_settingsIni.SetFile(paths.ResolvePath("TRREG.INI", real, FALSE, FALSE, nullptr));
    m_installPass = HasCommandLineOption("/I");

    LogStart("initialize_network");
    CString message;
    paths.ResolvePath("ORUSERS.DAT", real, FALSE, FALSE, nullptr);
    if (!InitializeNetwork(IsAddOnMode(), real, m_user, message)) {
        ShowMessageText(message);
        return Fail();
    }
    LogEnd("initialize_network");
    static const char kPrefixes[4][6] = {"~xxxD", "~xxxI", "~xxxC", "~xxxU"};
    for (int i = 0; i < 4; ++i) {
        std::memcpy(m_tempPrefixes[i], kPrefixes[i], 6);
        NumberTempPrefix(m_tempPrefixes[i], m_user.number);
    }
    if (!SetupUserDirectory(profile, paths, m_user.number, IsAddOnMode(), &message)) {
        ShowMessageText(message);
        return Fail();
    }
    CString profileMessage;
    if (!SetupUserProfile(profile, paths, IsAddOnMode(), "ORV.INI", &profileMessage))
        ShowMessageText(profileMessage);
    SetProfileName(profile.GetUserProfile());

    // The debug switches (and the rest of the settings, taken up below).
    ReadConfigurationValues(profile, m_config);
    SetDebugTraceSwitch(m_config.seeMessages);
    UseWideArithmetic = DetectWideArithmetic(GetWinFlags(), m_config.no386);

    SkipStep("GlobalAddAtom", kNoGlobalAtoms);

    // The program's volume is the one whose root holds its machine settings file.
    paths.SetHomeVolume(CHomeVolume{"", "ORV.INI", "@:\\"});
    LogStart("InitFileSystem");
    if (!InitFileSystem(profile, drives, paths))
        return Fail();
    LogEnd("InitFileSystem");

    ApplyImageSettings(m_config);
    InstallAppSettings(profile, paths);
    for (int i = 0; i < CMainFrame::kBars; ++i)
        CMainFrame::s_showBars[i] = m_config.bars[i];
    // A bare name is a profile of the Windows directory, the user's settings folder: the
    // program's own folder may not be written.
    const BOOL bare = m_config.printerIniFile.FindOneOf("\\/:[") < 0;
    for (CPrinterInfo& info : m_printerInfo)
        info.SetIniFile(bare ? static_cast<LPCSTR>(m_config.printerIniFile)
                             : paths.ResolvePath(m_config.printerIniFile, real, FALSE, FALSE, nullptr));

    // The custom controls' window classes; the previews' and combo buttons' come with theirs.
    RegisterControlClasses();
    RegisterLabelPreviewClass();
    RegisterEnvelopePreviewClass();
    m_controlClassesRegistered = TRUE;
    SkipStep("RegisterEnvelopePreviewAndComboClasses", kNotBuiltPreviewClasses);

    if (!CheckFileSharing(m_config.skipShareTest)) {
        SkipStep("ShareDialogs", kNotBuiltShareDialogs);
        return Fail();
    }

    LogStart("system_color_list.read");
    // The list holds one run's colours: a program object started again in the same process
    // (as the tests do) reads them anew instead of adding them a second time.
    GetSystemColorList().clear();
    ReadSystemColors(paths.ResolvePath("ORV.CLR", real, FALSE, FALSE, nullptr), GetSystemColorList());
    LogEnd("system_color_list.read");

    if (m_installPass)
        RenameCgnFiles();

    LogStart("init_document_engine");
    InstallDocumentEngine();
    if (!init_document_engine(reinterpret_cast<LPARAM>(&CFontList::OpenFontSourceCallback), paths.GetProgramDirectory())) {
        GetResourceStringCache().Clear();
        ShowMessage(IDS_ENGINE_FAILED);
        return Fail();
    }
    m_engineStarted = TRUE;
    LogEnd("init_document_engine");

    LogStart("InitializeWorkspace");
    InitializeWorkspace(profile, m_graphicCache);
    LogEnd("InitializeWorkspace");

    LogStart("InitializeFonts");
    if (!InitializeFonts()) {
        shutdown_document_engine();
        m_engineStarted = FALSE;
        return Fail();
    }
    LogEnd("InitializeFonts");

    LoadStdProfileSettings(4);

    LogStart("FinishCreate");
    // A frame whose bars could not be made cannot run: start-up ends as at any failed step.
    if (!GetMainFrame()->FinishCreate())
        return Fail();
    LogEnd("FinishCreate");

    // The start-up log is the developers' own: its command is there only with [Debug] SeeProfile.
    if (!m_config.seeProfile)
        GetMainFrame()->RemoveCommand(ID_SHOW_STARTUP_LOG);

    LogStart("Create the scratch template");
    CreateScratchTemplate();
    LogEnd("Create the scratch template");

    LogStart("RegisterDocTemplates");
    RegisterDocTemplates();
    LogEnd("RegisterDocTemplates");

    LogStart("RegisterShellFileTypes");
    RegisterShellFileTypes(TRUE);
    LogEnd("RegisterShellFileTypes");

    LogStart("DialogManager.Open");
    LogEnd("DialogManager.Open");

    BuildGammaTable(DefaultGammaTable(), 1000);

    LogStart("UpdatePrinterSelection");
    GetDevNames(TRUE);
    LogEnd("UpdatePrinterSelection");

    LogStart("update_paper_info");
    FillDocumentContext();
    UpdatePaperInfo();
    LogEnd("update_paper_info");

    InstallContentCollections(paths);
    GetCollectionList().Initialize();
    m_contentOpen = TRUE;

    m_startupFinished = TRUE;
    if (m_statusDialog) {
        m_statusDialog->Close();
        m_statusDialog.reset();
    }

    if (HasCommandLineOption("/Embedding") || HasCommandLineOption("-Embedding") ||
        HasCommandLineOption("/Automation") || HasCommandLineOption("-Automation"))
        return TRUE;

    // A start from the desktop or a shell asks for no show command: the normal one, which
    // restores the saved placement (a first start's frame is maximized).
    RestoreWindowPlacement(profile.User(), m_pMainWnd->GetSafeHwnd(), "Frame",
                           m_nCmdShow ? m_nCmdShow : SW_SHOWNORMAL, FALSE, FALSE);
    if (m_config.showMovie)
        SkipStep("PlayWelcomeMovie", kNotBuiltWelcomeMovie);

    // The player is made before the files of the start open too, so that a run that began
    // with a project has its sounds like any other.
    CreateSoundPlayer();
    if (m_pendingFiles.GetSize() > 0) {
        OpenPendingFiles();
        return TRUE;
    }
    SkipStep("SenderInformation", kNotBuiltSenderPrompt);
    SkipStep("ShowHub", kNotBuiltHub);
    LogEnd("FinishInitialization");
    return TRUE;
}

void COrvApp::CreateSoundPlayer()
{
    if (m_soundPlayer)
        return;
    LogStart("MciPlayer.Create");
    auto player = std::make_unique<CSoundEffectsPlayer>();
    if (!player->Create(nullptr, 0)) {
        // No sounds is no reason to stop: the program runs on without them.
        DebugTrace("The sound player's window could not be made\r\n");
        return;
    }
    player->SetSoundEffectsOn(m_config.soundEffects != 0);
    m_soundPlayer = std::move(player);
    SetClickSounds(m_soundPlayer.get());
    LogEnd("MciPlayer.Create");
}

void COrvApp::DestroySoundPlayer()
{
    if (!m_soundPlayer)
        return;
    SetClickSounds(nullptr);
    m_soundPlayer->Destroy();
    m_soundPlayer.reset();
}

void COrvApp::OpenPendingFiles()
{
    CDocumentOpenScope flags(docopen::CommandLine);
    for (int i = 0; i < m_pendingFiles.GetSize(); ++i) {
        if (!CanOpenAnotherDocument())
            break;
        OpenDocumentFile(m_pendingFiles[i]);
    }
    m_pendingFiles.RemoveAll();
}

void COrvApp::RenameCgnFiles()
{
    BeginWaitCursor();
    RenameFilesWithExtension(GetPathManager().GetArtDirectory(), "*.CGN", "CGM");
    EndWaitCursor();
}

void COrvApp::FillDocumentContext()
{
    CDocumentContext& context = GetDocumentContext();
    context.newProject = &m_newProject;
    for (int i = 0; i < 2; ++i) {
        context.paperInfo[i] = &m_paperInfo[i];
        context.printerInfo[i] = &m_printerInfo[i];
    }
    context.editTemplates = m_config.editTemplates;
    context.makeTemplates = m_config.makeTemplates;
    context.fixTemplates = m_config.fixTemplates;
    context.defaultTextSize = m_config.defaultFontSize;
    context.addressBook = m_config.addressBook;
    context.senderBook = m_config.senderBook;
    context.tempDirectory = GetTempDirectory(GetPathManager());
    std::memcpy(context.tempPrefix, m_tempPrefixes[0], sizeof context.tempPrefix);
    context.chooseSaveName = ChooseSaveName;
    context.chooseSheet = ChooseSheet;
    SetSaveFolderChooser(ChooseSaveFolder);
    context.beginConversion = &ShowConversionProgress;
    context.endConversion = &HideConversionProgress;
}

BOOL COrvApp::OnDDECommand(LPSTR command)
{
    if (m_startupFinished)
        return CWinApp::OnDDECommand(command);
    // Before start-up has finished, only the shell's open commands are taken, and queued.
    // The name is read as the shell writes it, a quote inside it doubled.
    static const char kOpen[] = "[open(\"";
    std::vector<AfxShellCommand> parsed;
    if (!command || std::strncmp(command, kOpen, sizeof kOpen - 1) != 0 ||
        !AfxParseShellCommands(command, parsed) || parsed.size() != 1 || parsed[0].args.size() != 1)
        return FALSE;
    m_pendingFiles.Add(parsed[0].args[0].c_str());
    return TRUE;
}

// ---- the message loop ----------------------------------------------------------------------------

BOOL COrvApp::OnIdle(LONG count)
{
    static BOOL busy = FALSE;
    if (busy)
        return FALSE;
    busy = TRUE;
    if (count == 0 && g_pMemoryManager)
        g_pMemoryManager->Compact();
    BOOL more = CWinApp::OnIdle(count);
    for (POSITION tp = GetFirstDocTemplatePosition(); tp;) {
        CDocTemplate* tpl = GetNextDocTemplate(tp);
        for (POSITION dp = tpl->GetFirstDocPosition(); dp;)
            if (auto* doc = dynamic_cast<COrvDoc*>(tpl->GetNextDoc(dp)); doc && doc->OnIdleStep())
                more = TRUE;
    }
    busy = FALSE;
    return more;
}

void COrvApp::WinHelp(DWORD data, UINT command)
{
    if (m_config.seeHelp) {
        CString format, text;
        LoadResourceString(IDS_HELP_REQUEST, format);
        char line[256];
        wsnprintf(line, sizeof line, format, command, data);
        CString caption;
        LoadResourceString(IDS_HELP_CAPTION, caption);
        HWND owner = m_pMainWnd ? ::GetLastActivePopup(m_pMainWnd->GetSafeHwnd()) : HWND();
        if (::MessageBox(owner, line, caption, MB_ICONQUESTION | MB_OKCANCEL) == IDCANCEL)
            return;
    }
    CWinApp::WinHelp(data, command);
}

// ---- shut-down -----------------------------------------------------------------------------------

int COrvApp::ExitInstance()
{
    SaveAddressBookPaths(GetAppProfile(), m_config);
    if (m_engineStarted) {
        shutdown_document_engine();
        m_engineStarted = FALSE;
    }
    if (m_fontsStarted) {
        delete g_bitmapCache;
        g_bitmapCache = nullptr;
        g_fontList.Clear();
        m_fontsStarted = FALSE;
    }
    m_ctl3d.Unload();
    CloseWorkspace(m_graphicCache);
    if (m_contentOpen) {
        GetCollectionList().CloseCachedTables();
        GetCollectionList().Clear();
        m_contentOpen = FALSE;
    }
    RemoveAppSettings();
    if (m_fileSystemOpen) {
        CloseFileSystem(GetDriveTable(), GetPathManager());
        m_fileSystemOpen = FALSE;
    }
    if (m_controlClassesRegistered) {
        UnregisterLabelPreviewClass();
        UnregisterEnvelopePreviewClass();
        UnregisterControlClasses();
        m_controlClassesRegistered = FALSE;
    }
    DestroySoundPlayer();
    GetDocumentContext() = CDocumentContext();
    SetSaveFolderChooser(nullptr);
    if (GetProductTexts() == &m_productTexts)
        SetProductTexts(nullptr);
    if (m_resources) {
        AfxSetResourceHandle(HINSTANCE());
        SetResourceLibrary(HINSTANCE());
        FreeResourceLibrary(m_resources);
        m_resources = HINSTANCE();
    }
    return CWinApp::ExitInstance();
}

// ---- preferences ---------------------------------------------------------------------------------

int COrvApp::RunPreferencesSheet()
{
    const int result = RunPreferences(0, m_config.soundEffects, m_graphicCache.IsOpen() ? &m_graphicCache : nullptr,
                                      GetAppProfile());
    if (m_soundPlayer)
        m_soundPlayer->SetSoundEffectsOn(m_config.soundEffects != 0);
    return result;
}

// ---- the About box -------------------------------------------------------------------------------

CString COrvApp::GetVersionText() const { return ORV_VERSION; }

CString COrvApp::GetPartNumberText() const { return "ORV-" ORV_VERSION "-L"; }

void COrvApp::OnAppAbout()
{
    if (IsAddOnMode()) {
        ShowHubAboutBox(m_pMainWnd);
        return;
    }
    CAboutDialog(GetVersionText(), GetPartNumberText(), m_user.name, m_pMainWnd).DoModal();
}
