// The program's one application object. It hands a second start's files to the running
// program, loads the resource library, brings up the main frame and runs the start-up
// sequence (deferred while the shell delivers the files it was started with), does the idle
// work of the message loop, owns the templates of the project types and every road that
// opens a project, keeps the printer and paper information the documents lay their pages on,
// and closes every service again at exit, in order.
//
// Every start-up step writes "Start <step>" and, when it succeeds, "End <step>" into the
// start-up log; a step that stands on a part of the program not built yet writes
// "Skip <step>: <what is missing>" instead, and the README lists those.
#pragma once

#include "app/core/appprofile.h"
#include "app/core/drivetable.h"
#include "app/core/inifile.h"
#include "app/core/newprojectsettings.h"
#include "app/core/printerinfo.h"
#include "app/core/producttexts.h"
#include "app/core/userlist.h"
#include "app/core/workspacecache.h"
#include "controls/common/ctl3d.h"
#include "pageobjects/calendardates.h"
#include "platform/framework/collections.h"
#include "platform/user/singleinstance.h"
#include "platform/winframework/afxwin.h"
#include "storage/labelsheetlayout.h"
#include "storage/timinglog.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class COrvDoc;
class CSoundEffectsPlayer;
class COrvDocTemplate;
class CStartupStatusDialog;

// The parts of the program that start-up steps stand on and that are not built yet.
inline constexpr const char* kNotBuiltPreviewClasses =
    "the combo buttons' window classes are not built yet";
inline constexpr const char* kNotBuiltShareDialogs = "the file-sharing set-up dialogs are not built yet";
inline constexpr const char* kNotBuiltClipboard = "the clipboard manager is not built yet";
inline constexpr const char* kNotBuiltHub = "the hub start screen is not built yet";
inline constexpr const char* kNotBuiltWelcomeMovie = "the welcome movie's player is not built yet";
inline constexpr const char* kNotBuiltSenderPrompt = "the sender information dialog is not built yet";
// The main frame's first-use tips wait for their dialog.
inline constexpr const char* kNotBuiltWelcomeTips = "the first-use tip dialog is not built yet";

// A picture the art browser hands to the next File New: its file reference, its alternate
// path and the value the path manager derives from its path.
struct CPendingPicture {
    CString file;
    CString alternate;
    WORD value = 0;
    BOOL IsSet() const { return !file.IsEmpty(); }
};
inline constexpr const char* kNoGlobalAtoms =
    "the desktop has no global atoms; later starts find the program by its single-instance socket";

class COrvApp : public CWinApp {
public:
    static constexpr int kMaxDocuments = 3;
    static constexpr int kProjectTypes = 14;

    // args: the words after the program's name; commands: what a second start hands over
    // (the files of this start as the shell's open commands).
    COrvApp(std::vector<std::string> args, std::vector<std::string> commands);
    ~COrvApp() override;

    BOOL InitInstance() override;
    BOOL FinishInitialization(BOOL fromTimer);
    BOOL OnIdle(LONG count) override;
    int ExitInstance() override;
    void WinHelp(DWORD data, UINT command = HELP_CONTEXT) override;
    BOOL OnDDECommand(LPSTR command) override;
    CDocument* OpenDocumentFile(LPCSTR path) override;
    void AddToRecentFileList(LPCSTR path) override;

    // The start-up log's lines.
    void LogStart(LPCSTR step);
    void LogEnd(LPCSTR step);
    void SkipStep(LPCSTR step, LPCSTR why);
    CTimingLog& GetTimingLog() { return m_timingLog; }
    BOOL IsStartupFinished() const { return m_startupFinished; }
    // The later start handed its files to the running program; this start ends quietly.
    BOOL HandedOver() const { return m_handedOver; }
    // What main opens the screen with, after the hand-over and before the first window;
    // false (it said why) ends the start.
    std::function<bool()> m_openScreen;

    // ---- command line ----
    // The position of an option in the command line (matched at the start of a word, case
    // ignored), or -1.
    int FindCommandLineOption(LPCSTR option) const;
    BOOL HasCommandLineOption(LPCSTR option) const { return FindCommandLineOption(option) >= 0; }
    const CString& GetCommandLine() const { return m_commandLine; }

    // ---- documents ----
    void RegisterDocTemplates();
    void CreateScratchTemplate();
    COrvDocTemplate* GetTemplate(int16_t projectType) const;
    COrvDocTemplate* GetScratchTemplate() const { return m_scratchTemplate; }
    // The documents of the templates in the list (the scratch template's not among them).
    int CountOpenDocuments();
    // Those and the scratch template's.
    int CountAllDocuments();
    // TRUE while fewer than three documents are open; else message 337, FALSE.
    BOOL CanOpenAnotherDocument();
    CDocTemplate* FindTemplateForFile(LPCSTR path, BOOL nativeOnly);
    COrvDoc* OpenDocumentHidden(LPCSTR path, LPCSTR name);
    // A hidden document of the scratch template (of the given class, else the template's own),
    // new at the orientation (-1: the template's).
    COrvDoc* CreateScratchDocument(CRuntimeClass* kind = nullptr, int16_t orientation = -1);
    // The open dialog; kind 0, 1 or 2 picks the first filter of 1, 3 or 5.
    BOOL ChooseDocumentFile(CString& path, int kind);
    BOOL PromptAndOpenDocument(int kind);
    // After the installed fonts changed: every document drops the faces it no longer uses.
    void RefreshDocumentFonts();

    // ---- printers and paper ----
    HGLOBAL GetDevMode(BOOL refresh);
    HGLOBAL GetDevNames(BOOL refresh);
    void SetDevModeAndNames(HGLOBAL devMode, HGLOBAL devNames);
    CPrinterInfo* GetPrinterInfo(int16_t orientation) { return &m_printerInfo[orientation == 1 ? 1 : 0]; }
    CLabelSheetLayout* GetPaperInfo(int16_t orientation) { return &m_paperInfo[orientation == 1 ? 1 : 0]; }
    // Both printers refreshed from the current printer, both papers derived from them, and
    // every open document laid on the paper of its orientation.
    void UpdatePaperInfo();
    void OnFilePrintSetup();
    // The printer alignment dialog on both printers; after OK the papers follow.
    void OnPrinterAlignment();

    // ---- new projects ----
    CNewProjectSettings& GetNewProjectSettings() { return m_newProject; }
    void OnFileNew();
    void OnUpdateFileNew(CCmdUI* ui);
    // File New's dialogs, then a new project of the chosen type; TRUE when one was made.
    BOOL DoFileNew();
    // What the art browser asks for: a new project with this picture in it.
    void SetPendingPicture(const CPendingPicture& picture) { m_pendingPicture = picture; }
    const CPendingPicture& GetPendingPicture() const { return m_pendingPicture; }
    // The program's calendar description, which File New sets up for a new calendar.
    CCalendarInfo& GetCalendarInfo() { return m_calendarInfo; }

    void SetLastPicturePath(LPCSTR path) { m_lastPicturePath = path ? path : ""; }
    const CString& GetLastPicturePath() const { return m_lastPicturePath; }
    const CUserIdentity& GetUser() const { return m_user; }
    const CAppConfiguration& GetConfiguration() const { return m_config; }
    CMainFrame* GetMainFrame() const;
    CCtl3d& GetCtl3d() { return m_ctl3d; }
    // The sound player and the dialogs' click sounds, from the end of start-up to exit; none
    // before or after.
    CSoundEffectsPlayer* GetSoundPlayer() const { return m_soundPlayer.get(); }
    // The preferences sheet on its first page; the sound-effects flag and, while the CD
    // graphics cache is open, its size follow it. Answers the sheet's result.
    int RunPreferencesSheet();
    // The texts the About box shows.
    CString GetVersionText() const;
    CString GetPartNumberText() const;

protected:
    void OnAppAbout();

    // A failed step: the status dialog closes and the main frame is enabled again.
    BOOL Fail();
    BOOL ActivatePreviousInstance();
    BOOL CreateMainFrame();
    BOOL InitializeFonts();
    void RenameCgnFiles();
    // Shows a message of the program (with its product texts) with the exclamation icon.
    void ShowMessage(UINT id, UINT type = MB_ICONEXCLAMATION);
    void ShowMessageText(const CString& text, UINT type = MB_ICONEXCLAMATION);
    void OpenPendingFiles();
    // The sound player's window, with the user's sound-effects choice, installed for the
    // dialogs' click sounds.
    void CreateSoundPlayer();
    void DestroySoundPlayer();
    // File New's step after the type picker: the choices the chosen type asks for. IDOK,
    // IDCANCEL, or CBackdropDialog::IDC_BACK for the picker again.
    int RunProjectOptions();
    void RegisterTemplateClass(int slot, UINT resourceId, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                               CRuntimeClass* viewClass, int classIdNumber, int iconIndex);
    // The document context the documents read: papers, printers, switches, books, folders.
    void FillDocumentContext();

    std::vector<std::string> m_args;
    std::vector<std::string> m_commands;
    CString m_commandLine;
    SingleInstance m_instance;
    BOOL m_handedOver = FALSE;
    HINSTANCE m_resources;
    CTimingLog m_timingLog;
    CAppConfiguration m_config;
    CUserIdentity m_user;
    char m_tempPrefixes[4][6] = {};
    BOOL m_installPass = FALSE;
    BOOL m_startupFinished = FALSE;
    BOOL m_fileSystemOpen = FALSE;
    BOOL m_engineStarted = FALSE;
    BOOL m_fontsStarted = FALSE;
    BOOL m_contentOpen = FALSE;
    CStringArray m_pendingFiles;
    COrvDocTemplate* m_templates[kProjectTypes] = {};
    COrvDocTemplate* m_scratchTemplate = nullptr;
    CPrinterInfo m_printerInfo[2];
    CLabelSheetLayout m_paperInfo[2];
    CNewProjectSettings m_newProject;
    CPendingPicture m_pendingPicture;
    CCalendarInfo m_calendarInfo;
    CString m_lastPicturePath;
    CString m_rememberedFile;
    CIniFile m_settingsIni;  // "TRREG.INI"
    CGraphicCache m_graphicCache;
    CProductTexts m_productTexts;
    std::unique_ptr<CStartupStatusDialog> m_statusDialog;
    BOOL m_controlClassesRegistered = FALSE;
    CCtl3d m_ctl3d;
    std::unique_ptr<CSoundEffectsPlayer> m_soundPlayer;

    DECLARE_MESSAGE_MAP()
};

// The program's application object, or none.
COrvApp* GetOrvApp();
