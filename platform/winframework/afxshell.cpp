// Documents for the shell: later starts' requests from the single-instance channel become
// the shell's conversation with the main window (initiate, one execute per command,
// terminate), the commands open and print documents, and the templates' file types go
// into the registration database.
//
// The conversation's other side is a hidden window of the framework's: it takes the
// channel's notices, runs the conversations one after another and frees each command's
// block when the acknowledgement comes.
#include "platform/winframework/afxdoc.h"
#include "platform/winframework/afxprint.h"

#include "platform/base/cp1252.h"
#include "platform/gdi/printers.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/memory.h"
#include "platform/registry/registry.h"
#include "platform/user/desktop.h"
#include "platform/user/singleinstance.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr char kShellClientClass[] = "AfxShellOpenClient";
constexpr WORD kDdeAckDone = 0x8000;
// While the main window is disabled (a modal window is up) or the mouse is captured (a
// menu, a drag), waiting starts are looked at again this often.
constexpr UINT kRetryTimer = 1, kRetryMs = 250;

}  // namespace

bool AfxParseShellCommands(LPCSTR text, std::vector<AfxShellCommand>& out)
{
    const char* p = text ? text : "";
    auto blanks = [&] {
        while (*p == ' ' || *p == '\t')
            ++p;
    };
    blanks();
    if (!*p)
        return false;
    std::vector<AfxShellCommand> commands;
    while (*p) {
        AfxShellCommand c;
        if (*p++ != '[')
            return false;
        blanks();
        while (std::isalpha(static_cast<unsigned char>(*p)))
            c.verb += static_cast<char>(std::tolower(static_cast<unsigned char>(*p++)));
        blanks();
        if (c.verb.empty() || *p++ != '(')
            return false;
        blanks();
        if (*p != ')') {
            for (;;) {
                if (*p++ != '"')
                    return false;
                std::string arg;
                for (;;) {
                    if (!*p)
                        return false;
                    if (*p == '"' && p[1] == '"') {
                        arg += '"';
                        p += 2;
                    } else if (*p == '"') {
                        ++p;
                        break;
                    } else {
                        arg += *p++;
                    }
                }
                c.args.push_back(std::move(arg));
                blanks();
                if (*p != ',')
                    break;
                ++p;
                blanks();
            }
        }
        if (*p++ != ')')
            return false;
        blanks();
        if (*p++ != ']')
            return false;
        blanks();
        commands.push_back(std::move(c));
    }
    out.insert(out.end(), commands.begin(), commands.end());
    return true;
}

namespace {

// The framework's own commands with their arguments: open and print a name each, printto
// a name, a printer, its driver and its port.
bool ParseShellCommands(LPCSTR text, std::vector<AfxShellCommand>& out)
{
    std::vector<AfxShellCommand> commands;
    if (!AfxParseShellCommands(text, commands))
        return false;
    for (const AfxShellCommand& c : commands) {
        size_t wanted = c.verb == "open" || c.verb == "print" ? 1 : c.verb == "printto" ? 4 : 0;
        if (wanted == 0 || c.args.size() != wanted || c.args[0].empty())
            return false;
    }
    out = std::move(commands);
    return true;
}

// As the shell brings a running program forward (the desktop window came forward when the
// start arrived): an icon is restored, else the window comes to the top with the pop-up
// last active over it.
void BringForward(HWND main)
{
    if (!::IsWindow(main))
        return;
    if (::IsIconic(main)) {
        ::ShowWindow(main, SW_RESTORE);
        return;
    }
    if (!::IsWindowVisible(main))
        ::ShowWindow(main, SW_SHOW);
    ::BringWindowToTop(main);
    HWND popup = ::GetLastActivePopup(main);
    if (popup && popup != main)
        ::BringWindowToTop(popup);
}

void Report(const std::string& what)
{
    LPCSTR name = AfxGetAppName();
    std::fprintf(stderr, "%s: %s\n", name && *name ? name : "program", what.c_str());
}

// ---- the conversation's other side ----

struct ShellClient {
    HWND hwnd;
    HWND server;  // who answered the initiate
    bool initiating = false;
    bool conversing = false;
    std::deque<std::vector<std::string>> waiting;  // starts not yet talked over
    std::vector<HGLOBAL> unanswered;               // executes not yet acknowledged
};

ShellClient& Client()
{
    static ShellClient client;
    return client;
}

void FreeUnanswered()
{
    for (HGLOBAL h : Client().unanswered)
        ::GlobalFree(h);
    Client().unanswered.clear();
}

std::string TextOf(HGLOBAL h)
{
    std::string text;
    if (const auto* p = static_cast<const char*>(::GlobalLock(h))) {
        text.assign(p, strnlen(p, ::GlobalSize(h)));
        ::GlobalUnlock(h);
    }
    return text;
}

void Converse(const std::vector<std::string>& commands)
{
    ShellClient& c = Client();
    CWinApp* app = AfxGetApp();
    HWND main = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : HWND();
    if (!::IsWindow(main)) {
        if (!commands.empty())
            Report("no window takes what was handed over");
        return;
    }
    if (commands.empty())
        BringForward(main);  // a start without files asks for no more
    c.server = HWND();
    c.initiating = true;
    ::SendMessage(main, WM_DDE_INITIATE, c.hwnd.value, MAKELPARAM(0, 0));
    c.initiating = false;
    HWND server = c.server;
    if (!server) {
        if (!commands.empty())
            Report("the main window did not take what was handed over");
        return;
    }
    for (const std::string& command : commands) {
        if (!::IsWindow(server))
            break;  // a command ended the program
        HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(command.size() + 1));
        char* text = static_cast<char*>(::GlobalLock(h));
        if (!text) {
            ::GlobalFree(h);
            Report("out of memory for the command " + command);
            continue;
        }
        std::memcpy(text, command.c_str(), command.size() + 1);
        ::GlobalUnlock(h);
        c.unanswered.push_back(h);
        ::SendMessage(server, WM_DDE_EXECUTE, c.hwnd.value, MAKELPARAM(0, h.value));
    }
    if (::IsWindow(server))
        ::SendMessage(server, WM_DDE_TERMINATE, c.hwnd.value, 0);
}

SingleInstance* g_channel = nullptr;

// The starts waiting on the channel join the queue. Each start asks for the program to
// come forward, and it does at once, also while a modal window keeps the start's files
// waiting: the person sees what holds them.
void TakeStarts()
{
    bool arrived = false;
    if (g_channel)
        for (std::vector<std::string>& start : g_channel->Accept()) {
            Client().waiting.push_back(std::move(start));
            arrived = true;
        }
    if (arrived)
        ::RaiseDesktopWindow();
}

void RunConversations()
{
    ShellClient& c = Client();
    TakeStarts();
    // A command's modal loop (a message box) may bring further notices: their starts wait
    // for this conversation to end. Nothing opens under a modal window or an open menu.
    if (c.conversing)
        return;
    CWinApp* app = AfxGetApp();
    HWND main = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : HWND();
    if (::IsWindow(main) && (!::IsWindowEnabled(main) || ::GetCapture())) {
        // A start without files asked for nothing more.
        std::erase_if(c.waiting, [](const std::vector<std::string>& start) { return start.empty(); });
        if (!c.waiting.empty())
            ::SetTimer(c.hwnd, kRetryTimer, kRetryMs, nullptr);
        return;
    }
    ::KillTimer(c.hwnd, kRetryTimer);
    c.conversing = true;
    while (!c.waiting.empty()) {
        std::vector<std::string> start = std::move(c.waiting.front());
        c.waiting.pop_front();
        Converse(start);
    }
    c.conversing = false;
}

LRESULT ShellClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ShellClient& c = Client();
    switch (message) {
    case WM_SHELLOPENWAITING:
    case WM_TIMER: RunConversations(); return 0;
    case WM_DDE_ACK: {
        if (c.initiating) {
            if (!c.server)
                c.server = HWND(static_cast<uint16_t>(wParam));
            return 0;
        }
        HGLOBAL h(HIWORD(static_cast<DWORD>(lParam)));
        auto it = std::find(c.unanswered.begin(), c.unanswered.end(), h);
        if (it == c.unanswered.end())
            return 0;
        if (!(LOWORD(static_cast<DWORD>(lParam)) & kDdeAckDone))
            Report("a request handed over was not carried out: " + TextOf(h));
        c.unanswered.erase(it);
        ::GlobalFree(h);
        return 0;
    }
    case WM_DDE_TERMINATE: return 0;
    case WM_DESTROY:
        if (c.hwnd == hwnd) {
            c.hwnd = HWND();
            FreeUnanswered();
        }
        return 0;
    default: return ::DefWindowProc(hwnd, message, wParam, lParam);
    }
}

HWND ClientWindow()
{
    ShellClient& c = Client();
    if (c.hwnd && ::IsWindow(c.hwnd))
        return c.hwnd;
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc;
        wc.lpfnWndProc = ShellClientProc;
        wc.lpszClassName = kShellClientClass;
        wc.style = CS_GLOBALCLASS;
        registered = ::RegisterClass(&wc) != 0;
    }
    c.hwnd = ::CreateWindowEx(0, kShellClientClass, "", WS_POPUP, 0, 0, 0, 0, HWND(), HMENU(), HINSTANCE(), nullptr);
    return c.hwnd;
}

// Sets a value under HKEY_CLASSES_ROOT; false when the database refused it.
bool SetKey(const std::string& key, const std::string& value)
{
    return ::RegSetValue(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(), 0) == ERROR_SUCCESS;
}

}  // namespace

// ---- the application ----

BOOL CWinApp::EnableShellOpen(SingleInstance* channel)
{
    m_bShellOpen = TRUE;
    HWND client = ClientWindow();
    if (!channel) {
        if (!m_pOwnShellChannel) {
            LPCSTR name = m_pszExeName && *m_pszExeName ? m_pszExeName : m_pszAppName;
            m_pOwnShellChannel = new SingleInstance(name && *name ? name : "program");
        }
        channel = m_pOwnShellChannel;
        if (!channel->Listen())
            Report("cannot take later starts' files (" + channel->Error() + ")");
    }
    if (g_channel && g_channel->Descriptor() >= 0)
        ::UnwatchDescriptor(g_channel->Descriptor());
    g_channel = m_pShellChannel = channel;
    if (!client || channel->Descriptor() < 0)
        return FALSE;
    return ::WatchDescriptor(channel->Descriptor(), client, WM_SHELLOPENWAITING);
}

void CWinApp::QueueShellCommands(const std::vector<std::string>& commands)
{
    HWND client = ClientWindow();
    if (!client)
        return;
    // Starts already waiting on the channel came first.
    TakeStarts();
    Client().waiting.push_back(commands);
    ::PostMessage(client, WM_SHELLOPENWAITING, 0, 0);
}

void CWinApp::EndShellOpen()
{
    if (g_channel && g_channel == m_pShellChannel) {
        if (g_channel->Descriptor() >= 0)
            ::UnwatchDescriptor(g_channel->Descriptor());
        g_channel = nullptr;
    }
    m_pShellChannel = nullptr;
    delete m_pOwnShellChannel;
    m_pOwnShellChannel = nullptr;
    if (m_bShellOpen) {
        ShellClient& c = Client();
        if (c.hwnd && ::IsWindow(c.hwnd))
            ::DestroyWindow(c.hwnd);
        c.hwnd = HWND();
        c.waiting.clear();
        FreeUnanswered();
    }
    m_bShellOpen = FALSE;
}

BOOL CWinApp::OnDDECommand(LPSTR lpszCommand)
{
    std::vector<AfxShellCommand> commands;
    if (!lpszCommand || !ParseShellCommands(lpszCommand, commands))
        return FALSE;
    BOOL all = TRUE;
    for (const AfxShellCommand& c : commands) {
        if (c.verb == "open") {
            BringForward(m_pMainWnd ? m_pMainWnd->m_hWnd : HWND());
            if (!OpenDocumentFile(c.args[0].c_str()))
                all = FALSE;
        } else if (!ShellPrint(c.args[0], c.verb == "printto" ? &c.args : nullptr)) {
            all = FALSE;
        }
    }
    return all;
}

BOOL CWinApp::ShellPrint(const std::string& path, const std::vector<std::string>* printTo)
{
    // The named printer stands in for the application's while the document prints.
    HGLOBAL devMode, devNames;
    if (printTo) {
        std::optional<gdi::PrinterDescription> printer = gdi::FindPrinter((*printTo)[1]);
        if (!printer) {
            AfxMessageBox(AFX_IDP_FAILED_TO_START_PRINT);
            return FALSE;
        }
        // The PDF printer's port is the file the document goes to; a queue keeps its own.
        if (printer->driver == gdi::kPdfDriver && !(*printTo)[3].empty())
            printer->port = (*printTo)[3];
        devMode = gdi::NewDevModeHandle(printer->defaults);
        devNames = gdi::NewDevNamesHandle(*printer);
        if (!devMode || !devNames) {
            ::GlobalFree(devMode);
            ::GlobalFree(devNames);
            return FALSE;
        }
    }
    CDocument* open = nullptr;
    CDocTemplate* tpl = MatchDocTemplate(path.c_str(), open);
    CDocument* doc = open;
    if (!doc && tpl)
        doc = tpl->OpenDocumentFile(path.c_str(), FALSE);
    else if (!doc)
        AfxMessageBox(AFX_IDP_FAILED_TO_OPEN_DOC);
    BOOL printed = FALSE;
    POSITION pos = doc ? doc->GetFirstViewPosition() : nullptr;
    if (CView* view = pos ? doc->GetNextView(pos) : nullptr) {
        HGLOBAL oldMode = m_hDevMode, oldNames = m_hDevNames;
        if (printTo) {
            m_hDevMode = devMode;
            m_hDevNames = devNames;
        }
        UINT before = AfxPrintLoopCount();
        view->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
        BOOL ok = FALSE;
        printed = AfxPrintLoopCount(&ok) != before && ok;
        if (printTo) {
            // The print loop may have replaced the blocks; whatever it left is ours to free.
            devMode = m_hDevMode;
            devNames = m_hDevNames;
            m_hDevMode = oldMode;
            m_hDevNames = oldNames;
        }
    }
    // A document opened for printing goes again; one the user had open stays.
    if (doc && !open)
        doc->OnCloseDocument();
    if (printTo) {
        ::GlobalFree(devMode);
        ::GlobalFree(devNames);
    }
    return printed;
}

void CWinApp::RegisterShellFileTypes(BOOL bCompat)
{
    std::string program = GetModuleFileNameString();
    const std::string quoted = "\"" + program + "\"";
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
        CDocTemplate* tpl = GetNextDocTemplate(pos);
        CString ext, id, name;
        if (!tpl->GetDocString(id, CDocTemplate::regFileTypeId) || id.IsEmpty())
            continue;
        if (!tpl->GetDocString(name, CDocTemplate::regFileTypeName) || name.IsEmpty())
            name = id;
        const std::string type = static_cast<LPCSTR>(id);
        if (!SetKey(type, static_cast<LPCSTR>(name)) || !SetKey(type + "\\shell\\open\\command", quoted + " \"%1\"") ||
            !SetKey(type + "\\shell\\open\\ddeexec", "[open(\"%1\")]"))
            continue;
        if (bCompat && (!SetKey(type + "\\shell\\print\\command", quoted + " /p \"%1\"") ||
                        !SetKey(type + "\\shell\\print\\ddeexec", "[print(\"%1\")]") ||
                        !SetKey(type + "\\shell\\printto\\command", quoted + " /pt \"%1\" \"%2\" \"%3\" \"%4\"") ||
                        !SetKey(type + "\\shell\\printto\\ddeexec", "[printto(\"%1\",\"%2\",\"%3\",\"%4\")]")))
            continue;
        if (!tpl->GetDocString(ext, CDocTemplate::filterExt) || ext.IsEmpty())
            continue;
        // Every extension of the filter ("ext;ext"), unless another type has it already.
        std::string exts = static_cast<LPCSTR>(ext);
        for (size_t start = 0; start < exts.size();) {
            size_t end = exts.find(';', start);
            std::string one = exts.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? exts.size() : end + 1;
            one.erase(0, one.find_first_not_of(" *"));
            if (one.size() < 2 || one[0] != '.')
                continue;
            char owner[260] = "";
            LONG size = sizeof owner;
            LONG found = ::RegQueryValue(HKEY_CLASSES_ROOT, one.c_str(), owner, &size);
            if (found == ERROR_SUCCESS && owner[0] && !AnsiEqualNoCase(owner, type))
                continue;
            SetKey(one, type);
        }
    }
}

// ---- the main frame's side ----

BOOL CFrameWnd::OnDDECommand(LPSTR lpszCommand)
{
    CWinApp* app = AfxGetApp();
    return app ? app->OnDDECommand(lpszCommand) : FALSE;
}

LRESULT CFrameWnd::OnDDEInitiate(WPARAM wParam, LPARAM lParam)
{
    CWinApp* app = AfxGetApp();
    // Only any application and any topic: the platform keeps no atoms to name them by.
    if (app && app->IsShellOpenEnabled() && app->m_pMainWnd == this && lParam == 0)
        ::SendMessage(HWND(static_cast<uint16_t>(wParam)), WM_DDE_ACK, m_hWnd.value, MAKELPARAM(0, 0));
    return 0;
}

LRESULT CFrameWnd::OnDDEExecute(WPARAM wParam, LPARAM lParam)
{
    HGLOBAL h(HIWORD(static_cast<DWORD>(lParam)));
    std::string text = TextOf(h);
    std::vector<char> command(text.begin(), text.end());
    command.push_back('\0');
    BOOL done = !text.empty() && OnDDECommand(command.data());
    ::PostMessage(HWND(static_cast<uint16_t>(wParam)), WM_DDE_ACK, m_hWnd.value,
                  MAKELPARAM(done ? kDdeAckDone : 0, h.value));
    return 0;
}

LRESULT CFrameWnd::OnDDETerminate(WPARAM wParam, LPARAM)
{
    ::PostMessage(HWND(static_cast<uint16_t>(wParam)), WM_DDE_TERMINATE, m_hWnd.value, 0);
    return 0;
}
