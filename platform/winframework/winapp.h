// CWinApp, the program's one application object: its names, its profile (INI) file and
// the framework's profile functions. The message loop, idle work and windows are added
// on top of this class elsewhere; it holds only what needs no window.
//
// The profile functions work on m_pszProfileName (a DOS path, or a bare name that the
// profile functions find in the Windows directory); without one, on WIN.INI. They follow
// the platform's profile rules: a missing entry gives the default, a null value deletes
// the entry, a null entry deletes the whole section.
#pragma once

#include "platform/base/windef.h"
#include "platform/winframework/cmdtarget.h"
#include "platform/framework/collections.h"
#include "platform/framework/cstring.h"
#include "platform/framework/object.h"
#include "platform/shell/shellapi.h"

#include <string>
#include <vector>

class CWnd;
class CDocument;
class CDocTemplate;
class CPrintDialog;
class CRecentFileList;
class CCmdUI;
class SingleInstance;

struct MSG;

// One command of the shell's conversation: [verb("arg","arg")], the verb in lower case.
struct AfxShellCommand {
    std::string verb;
    std::vector<std::string> args;
};
// The commands of a text (blanks allowed between the parts, a quote inside an argument
// doubled); false when any part of it is not a command. The verbs are not checked.
bool AfxParseShellCommands(LPCSTR text, std::vector<AfxShellCommand>& commands);

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    // Becomes the application AfxGetApp answers (the last one constructed).
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    // Writes the standard profile settings (the recent file list).
    virtual int ExitInstance();

    // The message loop and idle work (afxwin.cpp): Run pumps messages until WM_QUIT,
    // calling OnIdle with 0, 1, ... while it answers non-zero and no message waits,
    // then answers ExitInstance().
    virtual int Run();
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // One message: FALSE when it was WM_QUIT.
    BOOL PumpMessage();
    HCURSOR LoadCursor(LPCSTR lpszResourceName) const;
    HCURSOR LoadCursor(UINT nIDResource) const;
    HCURSOR LoadStandardCursor(LPCSTR lpszCursorName) const;
    HICON LoadIcon(LPCSTR lpszResourceName) const;
    HICON LoadIcon(UINT nIDResource) const;
    HICON LoadStandardIcon(LPCSTR lpszIconName) const;

    // Documents (afxdoc.cpp). The application owns the templates it is given.
    void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    // The file through the template that matches it best (the first of the best; an
    // open document is only activated). Null when it fails, after the message.
    virtual CDocument* OpenDocumentFile(LPCSTR lpszFileName);
    virtual void AddToRecentFileList(LPCSTR lpszPathName);
    // Asks every document to save its changes; FALSE when one refuses.
    BOOL SaveAllModified();
    void CloseAllDocuments(BOOL bEndSession);
    // The open or save-as dialog over the templates' filters; FALSE on Cancel.
    BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                          CDocTemplate* pTemplate);
    // The recent file list of nMaxMRU entries (0: none), read from the profile.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    void SaveStdProfileSettings();
    int GetOpenDocumentCount();

    // The document and window commands of the framework.
    void OnFileNew();
    void OnFileOpen();
    BOOL OnOpenRecentFile(UINT nID);
    void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);

    CRecentFileList* m_pRecentFileList = nullptr;
    // The template a new document comes from (null: the only one, or the one chosen in
    // the framework's File New dialog when several name a new document).
    CDocTemplate* m_pNewTemplate = nullptr;

    // Documents for the shell (afxshell.cpp). What later starts hand over on the channel
    // (null: a channel of the application's own, named after the program, made to listen
    // here) reaches the main window as the shell's conversation: WM_DDE_INITIATE, one
    // WM_DDE_EXECUTE per command, WM_DDE_TERMINATE, in the order the starts came; a start
    // without commands brings the main window forward. The channel must outlive the
    // application. FALSE when no channel listens (queued commands still come).
    BOOL EnableShellOpen(SingleInstance* channel = nullptr);
    BOOL IsShellOpenEnabled() const { return m_bShellOpen; }
    // Commands that come to the main window as if a later start had handed them over,
    // once the message loop runs (the program's own files at start).
    void QueueShellCommands(const std::vector<std::string>& commands);
    // One text of the conversation: [open("path")] (opens it and brings the main window
    // forward), [print("path")] (opens it hidden, prints it on the application's printer
    // and closes it again), [printto("path","printer","driver","port")] (the same on the
    // named printer), several in a row; a quote in a name is doubled. A text that is not
    // all such commands answers FALSE with nothing done; so does a command that failed.
    virtual BOOL OnDDECommand(LPSTR lpszCommand);
    // Each template's file type in the registration database: the extension names the
    // type id, which holds the type name and the open command and its conversation text;
    // with bCompat also print and printto. An extension another type owns is left to it.
    void RegisterShellFileTypes(BOOL bCompat = FALSE);

    // Help (afxhelp.cpp): the help file's topic for a context (HELP_CONTEXT) or the other
    // help commands; the framework's message when help cannot be shown.
    virtual void WinHelp(DWORD dwData, UINT nCmd = HELP_CONTEXT);
    void SetHelpFilePath(LPCSTR path);
    LPCSTR m_pszHelpFilePath = nullptr;
    // F1 (ID_HELP): WM_COMMANDHELP from the focus up to its top-level window; the first
    // that answers gives the help; none: the index.
    void OnHelp();
    void OnHelpIndex();
    void OnHelpUsing();
    // Shift+F1 (ID_CONTEXT_HELP): the main frame's help mode.
    void OnContextHelp();

    // Values longer than 259 characters are cut, as the framework's buffer cut them.
    CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr);
    UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
    BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
    // Written as a signed 16-bit decimal number.
    BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);

    // m_pszProfileName and m_pszAppName point at copies the object owns; set them
    // through these (null: none).
    void SetProfileName(LPCSTR lpszProfileName);
    void SetAppName(LPCSTR lpszAppName);

    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszProfileName = nullptr;
    LPCSTR m_pszExeName = nullptr;
    HINSTANCE m_hInstance;
    HINSTANCE m_hPrevInstance;
    LPSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = 0;
    CWnd* m_pMainWnd = nullptr;
    // The printer the application prints on (null: the default one, found when needed).
    HGLOBAL m_hDevMode;
    HGLOBAL m_hDevNames;
    // File Print Setup (ID_FILE_PRINT_SETUP): the setup dialog over the application's
    // printer; a printer chosen there becomes the application's.
    void OnFilePrintSetup();
    // Shows the dialog over the application's printer and takes the blocks it gives back.
    int DoPrintDialog(CPrintDialog* pd);
    // Makes the blocks the application's, freeing the ones they replace.
    void SelectPrinter(HGLOBAL hDevNames, HGLOBAL hDevMode);

    DECLARE_MESSAGE_MAP()
protected:
    void OnAppExit();

private:
    // The template that matches the file best (the first of the best); open gets the
    // document when it is open already.
    CDocTemplate* MatchDocTemplate(LPCSTR path, CDocument*& open);
    BOOL ShellPrint(const std::string& path, const std::vector<std::string>* printTo);
    void EndShellOpen();
    BOOL m_bShellOpen = FALSE;
    SingleInstance* m_pShellChannel = nullptr;
    SingleInstance* m_pOwnShellChannel = nullptr;
    int m_nExitCode = 0;
    CPtrList* m_pTemplates = nullptr;
    void DeleteDocumentState();
    CString m_strAppName;
    CString m_strProfileName;
    CString m_strHelpFilePath;
};

CWinApp* AfxGetApp();
LPCSTR AfxGetAppName();
