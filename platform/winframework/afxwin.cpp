// CCmdTarget, CCmdUI, CWnd with its handle maps and window procedure, CMenu, the
// window device contexts and the application's message loop.
#include "platform/winframework/afxwin.h"

#include "platform/base/format.h"
#include "platform/resources/resource.h"
#include "platform/user/desktop.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

// ---- command targets ----

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// The root of the map chain: no base function, and one entry whose null handler is the terminator.
// The searches below rely on that null to end each table.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr, false}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

// Walks from the most derived map to the root, so a derived class's entry hides a base entry for
// the same message. Command entries are passed over because they are matched by id and code
// instead.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(const AFX_MSGMAP* map, UINT message)
{
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->nMessage == WM_COMMAND)
                continue;
            // A registered message gets its number at run time, so the entry points at the
            // variable holding it. While that variable is still 0 the entry must not match, or it
            // would catch message 0.
            UINT id = e->pnRegistered ? *e->pnRegistered : e->nMessage;
            if (id == message && (!e->pnRegistered || id != 0))
                return e;
        }
    return nullptr;
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindCommandEntry(const AFX_MSGMAP* map, UINT nID, int nCode)
{
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e)
            if (e->nMessage == WM_COMMAND && e->nCode == nCode && nID >= e->nID && nID <= e->nLastID)
                return e;
    return nullptr;
}

// Looks for the first entry whose code matches and whose id range holds nID, derived maps first.
// TRUE means the command was taken and routing can stop.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->nMessage != WM_COMMAND || e->nCode != nCode || nID < e->nID || nID > e->nLastID)
                continue;
            // With pHandlerInfo given this is only a question: the target is reported and no
            // handler runs.
            if (pHandlerInfo) {
                pHandlerInfo->pTarget = this;
                return TRUE;
            }
            AFX_MSGCALL call;
            call.message = WM_COMMAND;
            call.nID = nID;
            call.nCode = nCode;
            call.pExtra = pExtra;
            if (nCode == CN_UPDATE_COMMAND_UI) {
                auto* ui = static_cast<CCmdUI*>(pExtra);
                // Cleared before the call, so a handler counts as having answered unless it sets
                // the flag itself. No later entry of this target is tried either way; FALSE only
                // lets the caller ask elsewhere.
                ui->m_bContinueRouting = FALSE;
                e->pfn(this, call);
                return !ui->m_bContinueRouting;
            }
            LRESULT handled = e->pfn(this, call);
            if (e->bCommandEx && !handled)
                continue;  // the handler passed: later entries and bases may take it
            return TRUE;
        }
    return FALSE;
}

void CCmdTarget::BeginWaitCursor() { ::SetCursor(::LoadCursor(HINSTANCE(), IDC_WAIT)); }
// Waits are not counted or nested: this sets the arrow whatever cursor was shown before
// BeginWaitCursor.
void CCmdTarget::EndWaitCursor() { ::SetCursor(::LoadCursor(HINSTANCE(), IDC_ARROW)); }
void CCmdTarget::RestoreWaitCursor() { BeginWaitCursor(); }

// ---- command user interface ----

void CCmdUI::Enable(BOOL bOn)
{
    if (m_pMenu) {
        if (!m_pSubMenu)
            m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
        else
            m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    } else if (m_pOther) {
        m_pOther->EnableWindow(bOn);
    }
    // Tells DoUpdate that a handler has decided the state, which keeps its automatic disabling
    // away.
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck)
{
    if (m_pMenu && !m_pSubMenu)
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    else if (m_pOther)
        m_pOther->SendMessage(WM_USER + 1 /* BM_SETCHECK */, static_cast<WPARAM>(nCheck), 0);
}

void CCmdUI::SetRadio(BOOL bOn) { SetCheck(bOn ? 1 : 0); }

void CCmdUI::SetText(LPCSTR lpszText)
{
    if (m_pMenu && !m_pSubMenu) {
        // ModifyMenu replaces the item's state along with its text, so the grayed, disabled and
        // checked bits are read first and passed back in.
        UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, lpszText);
    } else if (m_pOther) {
        AfxSetWindowText(m_pOther->GetSafeHwnd(), lpszText);
    }
}

// Asks the target to update the item. If no handler answered or called Enable, the item is enabled
// exactly when the target has a command handler for it.
BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHandler)
{
    if (!pTarget)
        return FALSE;
    m_bEnableChanged = FALSE;
    BOOL handled = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (bDisableIfNoHandler && !m_bEnableChanged && !handled) {
        // Ids in these ranges keep their present state: 1850 is left alone, while 1900 is grayed
        // when nobody handles it.
        bool exempt = m_nID >= 0xF000 || (m_nID >= 1800 && m_nID <= 1899);
        if (!exempt) {
            // Passing info makes OnCmdMsg only look for a handler; with null here, updating a menu
            // item would carry out its command.
            AFX_CMDHANDLERINFO info;
            Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, nullptr, &info));
        }
    }
    return handled;
}

// ---- resource handle and helpers ----

namespace {
HINSTANCE g_resourceHandle;
}

HINSTANCE AfxGetResourceHandle() { return g_resourceHandle; }
void AfxSetResourceHandle(HINSTANCE instance) { g_resourceHandle = instance; }
// Null until there is an application object, so callers must cope with an empty instance.
HINSTANCE AfxGetInstanceHandle() { return AfxGetApp() ? AfxGetApp()->m_hInstance : HINSTANCE(); }
CWnd* AfxGetMainWnd() { return AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr; }

// Sets the text only if it differs from what the window shows; null counts as empty. The
// comparison needs room for the terminator, so texts up to 255 characters are compared and longer
// ones are set each time.
void AfxSetWindowText(HWND hwnd, LPCSTR text)
{
    if (!text)
        text = "";
    const int length = static_cast<int>(std::strlen(text));
    char current[256];
    if (length < static_cast<int>(sizeof current) && ::GetWindowTextLength(hwnd) == length &&
        ::GetWindowText(hwnd, current, sizeof current) == length && std::strcmp(current, text) == 0)
        return;
    ::SetWindowText(hwnd, text);
}

int AfxMessageBox(LPCSTR text, UINT type, UINT)
{
    CWnd* owner = CWnd::GetSafeOwner(nullptr);
    LPCSTR caption = AfxGetAppName();
    return ::MessageBox(owner ? owner->m_hWnd : HWND(), text, caption, type);
}

// Tries the program's string first, then the framework's own, and at last shows the id as a
// number, so the box is never left without a text. Without a help id the prompt's id stands in for
// it.
int AfxMessageBox(UINT idPrompt, UINT type, UINT helpId)
{
    char text[256];
    if (!::LoadString(AfxGetResourceHandle(), idPrompt, text, sizeof text)) {
        CString own = AfxLoadFrameworkString(idPrompt);
        if (own.IsEmpty())
            wsprintf(text, "%u", static_cast<unsigned>(idPrompt));
        else
            std::snprintf(text, sizeof text, "%s", static_cast<LPCSTR>(own));
    }
    return AfxMessageBox(text, type, helpId == UINT(-1) ? idPrompt : helpId);
}

// ---- handle maps ----

namespace {

// One set of tables for the whole program, keyed by the 16-bit handle value.
struct Maps {
    // Not owned: objects enter by Attach and leave by Detach, with at most one object per window.
    std::unordered_map<uint16_t, CWnd*> permanent;
    // Owned here: wrappers made by FromHandle for windows with no object of their own, thrown away
    // when the program is idle.
    std::unordered_map<uint16_t, std::unique_ptr<CWnd>> temporary;
    std::unordered_map<uint16_t, std::unique_ptr<CMenu>> menus;
    // The message being handled, for Default().
    std::vector<MSG> current;
    // The object waiting for the next window to be created; the creation hook takes it and clears
    // it.
    CWnd* creating = nullptr;
};

Maps& M()
{
    // Never destroyed: framework objects torn down at exit still look into the maps.
    static Maps* m = new Maps;
    return *m;
}

}  // namespace

struct AfxCreateHookState {
    static void Hook(HWND hwnd, const CREATESTRUCT&)
    {
        Maps& m = M();
        CWnd* w = m.creating;
        if (!w)
            return;
        // Cleared before anything else can happen, so child windows created while this one is
        // still being made are not bound to the same object.
        m.creating = nullptr;
        w->Attach(hwnd);
        // Windows of other classes are subclassed so their messages pass through the map.
        WNDPROC proc = ::GetWindowProc(hwnd);
        // A class registered with AfxWndProc needs no swap. For others the old procedure is kept,
        // since DefWindowProc passes unhandled messages on to it.
        if (proc != AfxWndProc) {
            w->m_pfnSuper = proc;
            ::SetWindowProc(hwnd, AfxWndProc);
        }
    }
};

namespace {
void EnsureHook()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    ::SetCreateWindowHook(&AfxCreateHookState::Hook);
}

void EnsureFrameworkClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    WNDCLASS wc;
    wc.lpfnWndProc = AfxWndProc;
    wc.hCursor = ::LoadCursor(HINSTANCE(), IDC_ARROW);
    // The platform takes a system colour index plus one in place of a brush handle; the one keeps
    // colour 0 apart from a null brush.
    wc.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = kAfxWndClass;
    wc.style = CS_GLOBALCLASS;
    ::RegisterClass(&wc);
    // The same structure is registered again, so procedure, cursor and background carry over and
    // only name and style differ.
    wc.lpszClassName = kAfxFrameClass;
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    ::RegisterClass(&wc);
}
}  // namespace

// The very next window created is bound to wnd, whoever creates it. Call it right before the
// creation, and AfxUnhookWindowCreate after, in case no window came of it.
void AfxHookWindowCreate(CWnd* wnd)
{
    EnsureHook();
    M().creating = wnd;
}

void AfxUnhookWindowCreate() { M().creating = nullptr; }

// Builds the class name from the four values in hex, so equal requests share one class: style 3,
// cursor 0x10, background 6 and no icon give "Afx:3:10:6:0".
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
    // Never destroyed, and map nodes do not move, so the returned name stays valid for the rest of
    // the run.
    static std::map<std::string, std::string>* names = new std::map<std::string, std::string>;
    char key[64];
    wsprintf(key, "Afx:%x:%x:%x:%x", static_cast<unsigned>(classStyle), static_cast<unsigned>(cursor.value),
             static_cast<unsigned>(background.value), static_cast<unsigned>(icon.value));
    auto it = names->find(key);
    if (it != names->end())
        return it->second.c_str();
    WNDCLASS wc;
    wc.style = classStyle | CS_GLOBALCLASS;
    wc.lpfnWndProc = AfxWndProc;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = key;
    ::RegisterClass(&wc);
    return (*names)[key] = key, (*names)[key].c_str();
}

// The entry for windows with a permanent object: finds the object, notes the message for Default()
// and calls WindowProc. A window without one gets the platform's default handling.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* w = CWnd::FromHandlePermanent(hwnd);
    if (!w)
        return ::DefWindowProc(hwnd, message, wParam, lParam);
    MSG msg;
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // A stack, because a handler may send further messages; each nested call pops its own, and
    // Default() again sees the outer one.
    M().current.push_back(msg);
    LRESULT r = w->WindowProc(message, wParam, lParam);
    M().current.pop_back();
    // The last message a window gets. The map is asked again before w is touched, as the handler
    // may already have detached or deleted the object.
    if (message == WM_NCDESTROY) {
        // The object lets go of the window, then may delete itself.
        if (CWnd* still = CWnd::FromHandlePermanent(hwnd); still == w) {
            if (w->m_pfnSuper)
                ::SetWindowProc(hwnd, w->m_pfnSuper);
            w->Detach();
            if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == w)
                app->m_pMainWnd = nullptr;
            // An override may delete the object here, so w must not be used after this call; only
            // the saved r is.
            w->PostNcDestroy();
        }
    }
    return r;
}

// ---- CWnd ----

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::operator HWND() const { return SafeHwnd(this); }

HWND CWnd::GetSafeHwnd() const { return SafeHwnd(this); }

CWnd::~CWnd()
{
    // Only the permanent object destroys its window; a temporary wrapper fails this test and
    // leaves the window alone.
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
        HWND h = m_hWnd;
        // Detached first, so messages sent during the destruction no longer find this
        // half-destroyed object.
        Detach();
        if (::IsWindow(h))
            ::DestroyWindow(h);
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd)
{
    auto& p = M().permanent;
    auto it = p.find(hwnd.value);
    return it == p.end() ? nullptr : it->second;
}

// Gives the permanent object if there is one, else a temporary wrapper, or null when the window
// does not exist. A wrapper lives only until the next idle clean-up or until a real object
// attaches to the window, so do not store the pointer.
CWnd* CWnd::FromHandle(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    if (CWnd* w = FromHandlePermanent(hwnd))
        return w;
    auto& t = M().temporary;
    auto it = t.find(hwnd.value);
    // Handle values can outlive their windows in this table, so a cached wrapper counts only while
    // the window exists.
    if (it != t.end() && ::IsWindow(hwnd))
        return it->second.get();
    if (!::IsWindow(hwnd))
        return nullptr;
    auto w = std::make_unique<CWnd>();
    w->m_hWnd = hwnd;
    CWnd* raw = w.get();
    t[hwnd.value] = std::move(w);
    return raw;
}

void CWnd::DeleteTempMap()
{
    for (auto& [h, w] : M().temporary)
        w->m_hWnd = HWND();
    M().temporary.clear();
}

BOOL CWnd::Attach(HWND hwnd)
{
    // Keeps the pairing one to one: refuses a null handle, an object that already has a window and
    // a window that already has an object.
    if (!hwnd || m_hWnd || FromHandlePermanent(hwnd))
        return FALSE;
    m_hWnd = hwnd;
    M().permanent[hwnd.value] = this;
    // The wrapper gives way to the real object; pointers to it that FromHandle handed out earlier
    // are invalid from here.
    if (auto it = M().temporary.find(hwnd.value); it != M().temporary.end()) {
        it->second->m_hWnd = HWND();
        M().temporary.erase(it);
    }
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (h) {
        auto& p = M().permanent;
        // Only an entry naming this very object is erased, so detaching a temporary wrapper cannot
        // unhook the window's permanent object.
        if (auto it = p.find(h.value); it != p.end() && it->second == this)
            p.erase(it);
    }
    m_hWnd = HWND();
    return h;
}

BOOL CWnd::SubclassWindow(HWND hwnd)
{
    // Attached before the procedure is swapped, because AfxWndProc passes messages to the object
    // only if the map already knows it.
    if (!::IsWindow(hwnd) || !Attach(hwnd))
        return FALSE;
    WNDPROC old = ::SetWindowProc(hwnd, AfxWndProc);
    if (old != AfxWndProc)
        m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (!parent)
        return FALSE;
    return SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

// Puts the saved procedure back while the handle is still known, then lets go. The window lives on
// and the caller gets its handle.
HWND CWnd::UnsubclassWindow()
{
    if (m_pfnSuper && m_hWnd)
        ::SetWindowProc(m_hWnd, m_pfnSuper);
    m_pfnSuper = nullptr;
    return Detach();
}

// Last chance to change the creation values; FALSE gives up the creation. Without a class name the
// framework's general class is used, which must be registered before the window is created.
BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass) {
        EnsureFrameworkClasses();
        cs.lpszClass = kAfxWndClass;
    }
    return TRUE;
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  void* context)
{
    // The rectangle's edges become position and size: left 10 and right 110 give x 10 and a width
    // of 100. For a child window the menu parameter carries its id.
    return CreateEx(0, className, windowName, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : HWND(), HMENU(static_cast<uint16_t>(id)),
                    context);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int cx, int cy,
                    HWND parent, HMENU idOrMenu, void* param)
{
    if (m_hWnd)
        return FALSE;
    CREATESTRUCT cs;
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = static_cast<LONG>(style);
    cs.x = x;
    cs.y = y;
    cs.cx = cx;
    cs.cy = cy;
    cs.hwndParent = parent;
    cs.hMenu = idOrMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = param;
    if (!PreCreateWindow(cs))
        return FALSE;
    EnsureHook();
    // Set only after PreCreateWindow has returned: an override that created a window of its own
    // would use up this mark.
    M().creating = this;
    HWND h = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx,
                              cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // If creation failed before the hook ran, the mark would still be set and the next window made
    // would be bound to this object.
    M().creating = nullptr;
    if (!h) {
        // A failed creation has already sent WM_NCDESTROY, which let go of the object.
        return FALSE;
    }
    return m_hWnd == h;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    // The object may delete itself in PostNcDestroy during this call, so no member is touched
    // afterwards; callers must take the same care.
    return ::DestroyWindow(m_hWnd);
}

void CWnd::PostNcDestroy() {}

void CWnd::OnNcDestroy() { Default(); }

WNDPROC* CWnd::GetSuperWndProcAddr()
{
    static WNDPROC super = nullptr;
    return &super;
}

// Passes a message on in a fixed order: the procedure saved by subclassing, then the class-wide
// one, then the platform's default.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper)
        return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    WNDPROC* super = GetSuperWndProcAddr();
    // AfxWndProc is ruled out because it would lead back through WindowProc to here without end.
    if (super && *super && *super != AfxWndProc)
        return ::CallWindowProc(*super, m_hWnd, message, wParam, lParam);
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Passes on the message now being handled with its original parameters, so values a handler has
// changed are not seen; call DefWindowProc to pass on others. Outside a message it does nothing
// and returns 0.
LRESULT CWnd::Default()
{
    const auto& cur = M().current;
    if (cur.empty())
        return 0;
    const MSG& m = cur.back();
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = wParam;
    // For a control the low half of lParam is its handle and the high half the signed notification
    // code: 0x03000012 means control 0x12, code 0x300. No handle means a menu or accelerator.
    HWND control(LOWORD(static_cast<DWORD>(lParam)));
    int code = static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam)));
    if (!control) {
        code = CN_COMMAND;
        // A command whose update handler disables it now is not carried out.
        class CTestCmdUI : public CCmdUI {
        public:
            // Starts enabled, so a command without an update handler is still carried out.
            BOOL m_bEnabled = TRUE;
            void Enable(BOOL on) override
            {
                m_bEnabled = on;
                m_bEnableChanged = TRUE;
            }
            void SetCheck(int) override {}
            void SetRadio(BOOL) override {}
            void SetText(LPCSTR) override {}
        } state;
        state.m_nID = id;
        OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
        // TRUE reports the disabled command as dealt with, so WindowProc returns 0 and no default
        // handling follows.
        if (!state.m_bEnabled)
            return TRUE;
    }
    return OnCmdMsg(id, code, nullptr, nullptr);
}

// FALSE leaves the message to the parent's own map. An override that returns TRUE should also fill
// the result, since WindowProc returns it in place of its own.
BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Commands go through OnCommand; messages about a child are offered to that child first; the rest
// are looked up in the message map, and those without an entry get the default handling.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        // A control's notification may be answered by the control first.
        if (OnCommand(wParam, lParam))
            return 0;
        return Default();
    }
    if (message == WM_DRAWITEM || message == WM_MEASUREITEM || message == WM_COMPAREITEM || message == WM_DELETEITEM ||
        message == WM_CTLCOLOR || message == WM_VSCROLL || message == WM_HSCROLL) {
        // The child the message is about: its handle in the parameters, or its id.
        HWND child;
        if (message == WM_CTLCOLOR)
            child = HWND(LOWORD(static_cast<DWORD>(lParam)));
        else if (message == WM_VSCROLL || message == WM_HSCROLL)
            child = HWND(HIWORD(static_cast<DWORD>(lParam)));
        else
            child = ::GetDlgItem(m_hWnd, static_cast<int>(wParam));
        // A scroll message from the window's own bar carries no handle. Null is never in the map,
        // so it falls through to this window's handlers.
        if (CWnd* c = FromHandlePermanent(child); c && c != this) {
            LRESULT result = 0;
            if (c->OnChildNotify(message, wParam, lParam, &result))
                return result;
        }
    }
    const AFX_MSGMAP_ENTRY* e = CCmdTarget::FindMessageEntry(GetMessageMap(), message);
    if (!e)
        return DefWindowProc(message, wParam, lParam);
    AFX_MSGCALL call;
    call.message = message;
    call.wParam = wParam;
    call.lParam = lParam;
    return e->pfn(this, call);
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags)
{
    DWORD style = GetStyle();
    // Bits are removed before others are added, so a bit in both masks ends up set: style 5,
    // remove 4, add 2 gives 3.
    DWORD next = (style & ~remove) | add;
    if (style == next)
        return FALSE;
    ::SetWindowLong(m_hWnd, GWL_STYLE, static_cast<LONG>(next));
    // Non-zero flags ask for a SetWindowPos call that changes neither place, size, order nor
    // activation, for example to have the frame recalculated.
    if (flags)
        ::SetWindowPos(m_hWnd, HWND(), 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

void CWnd::ClientToScreen(RECT* r) const
{
    POINT a{r->left, r->top}, b{r->right, r->bottom};
    ::ClientToScreen(m_hWnd, &a);
    ::ClientToScreen(m_hWnd, &b);
    *r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ScreenToClient(RECT* r) const
{
    POINT a{r->left, r->top}, b{r->right, r->bottom};
    ::ScreenToClient(m_hWnd, &a);
    ::ScreenToClient(m_hWnd, &b);
    *r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::GetWindowText(CString& text) const
{
    int n = ::GetWindowTextLength(m_hWnd);
    // One extra byte for the terminator. The vector starts zeroed, so a window without text gives
    // an empty string.
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    ::GetWindowText(m_hWnd, buffer.data(), n + 1);
    text = buffer.data();
}

CFrameWnd* CWnd::GetParentFrame() const
{
    // The search starts at the parent, so a frame gets the frame around it, not itself. Only
    // permanent objects can match, as a temporary wrapper is a plain CWnd.
    for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h)) {
        CWnd* w = FromHandlePermanent(h);
        if (w && w->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd*>(w);
    }
    return nullptr;
}

CWnd* CWnd::GetTopLevelParent() const
{
    HWND h = m_hWnd;
    // The style is tested because GetParent gives a popup's owner; the climb must end at the popup
    // rather than go on to the window that owns it.
    while (::GetWindowLong(h, GWL_STYLE) & WS_CHILD) {
        HWND p = ::GetParent(h);
        if (!p)
            break;
        h = p;
    }
    return FromHandle(h);
}

void CWnd::SendMessageToDescendants(UINT msg, WPARAM w, LPARAM l, BOOL deep)
{
    for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        HWND next = ::GetWindow(c, GW_HWNDNEXT);
        ::SendMessage(c, msg, w, l);
        if (deep && ::IsWindow(c))
            if (CWnd* cw = FromHandle(c))
                cw->SendMessageToDescendants(msg, w, l, TRUE);
        if (!::IsWindow(c)) {
            c = next;
            if (!c)
                break;
        }
    }
}

CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

// dc should come from GetDC of this same window; its handle is taken out of the object and must
// not be used again.
int CWnd::ReleaseDC(CDC* dc)
{
    if (!dc)
        return 0;
    return ::ReleaseDC(m_hWnd, dc->Detach());
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type)
{
    return ::MessageBox(m_hWnd, text, caption ? caption : AfxGetAppName(), type);
}

// Centres over the given window, else over the parent or owner; if that one is missing or hidden,
// over the screen.
void CWnd::CenterWindow(CWnd* alternateOwner)
{
    RECT r;
    GetWindowRect(&r);
    RECT over{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HWND other = alternateOwner ? alternateOwner->m_hWnd : ::GetParent(m_hWnd);
    if (other && ::IsWindowVisible(other))
        ::GetWindowRect(other, &over);
    int w = r.right - r.left, h = r.bottom - r.top;
    int x = (over.left + over.right) / 2 - w / 2, y = (over.top + over.bottom) / 2 - h / 2;
    if (x + w > GetSystemMetrics(SM_CXSCREEN))
        x = GetSystemMetrics(SM_CXSCREEN) - w;
    if (y + h > GetSystemMetrics(SM_CYSCREEN))
        y = GetSystemMetrics(SM_CYSCREEN) - h;
    // Clamped to zero last, so a window too big for the screen keeps its top left corner in view:
    // width 1000 on a screen of 800 gives -100, then -200, then 0.
    x = std::max(x, 0);
    y = std::max(y, 0);
    POINT p{x, y};
    // A child is placed relative to its parent's client area, so the screen position is converted
    // first.
    if (GetStyle() & WS_CHILD)
        ::ScreenToClient(::GetParent(m_hWnd), &p);
    ::SetWindowPos(m_hWnd, HWND(), p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CWnd* CWnd::GetSafeOwner(CWnd* parent)
{
    HWND h = parent ? parent->m_hWnd : (AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : HWND());
    // A child cannot own a dialog, so the search climbs to the window that holds it.
    while (h && (::GetWindowLong(h, GWL_STYLE) & WS_CHILD))
        h = ::GetParent(h);
    if (h)
        h = ::GetLastActivePopup(h);
    return FromHandle(h);
}

// ---- CMenu ----

IMPLEMENT_DYNCREATE(CMenu, CObject)

CMenu::~CMenu()
{
    // A CMenu owns its menu and destroys it; call Detach first if the menu must outlive the
    // object.
    if (m_hMenu)
        ::DestroyMenu(m_hMenu);
}

// The wrapper belongs to the table and lasts until the idle clean-up, so do not keep the pointer.
CMenu* CMenu::FromHandle(HMENU menu)
{
    if (!menu || !::IsMenu(menu))
        return nullptr;
    auto& t = M().menus;
    auto it = t.find(menu.value);
    if (it != t.end())
        return it->second.get();
    auto m = std::make_unique<CMenu>();
    m->m_hMenu = menu;
    CMenu* raw = m.get();
    t[menu.value] = std::move(m);
    return raw;
}

void CMenu::DeleteTempMap()
{
    // The handles must be cleared before the wrappers go, or each destructor would destroy a menu
    // that is still in use.
    for (auto& [h, m] : M().menus)
        m->m_hMenu = HMENU();
    M().menus.clear();
}

BOOL CMenu::Attach(HMENU menu)
{
    // An object that holds a menu refuses a second one, and a failed creation or load arrives here
    // as a null handle, so the callers below return FALSE.
    if (m_hMenu || !::IsMenu(menu))
        return FALSE;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU h = m_hMenu;
    m_hMenu = HMENU();
    return h;
}

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::LoadMenu(LPCSTR name) { return Attach(::LoadMenu(AfxGetResourceHandle(), name)); }
BOOL CMenu::LoadMenu(UINT id) { return LoadMenu(MAKEINTRESOURCE(id)); }
BOOL CMenu::DestroyMenu()
{
    if (!m_hMenu)
        return FALSE;
    // Detach empties the object first, so the destructor does not destroy the menu a second time.
    return ::DestroyMenu(Detach());
}
// The submenu still belongs to this menu; the temporary object given back does not take it over.
CMenu* CMenu::GetSubMenu(int pos) const { return FromHandle(::GetSubMenu(m_hMenu, pos)); }
UINT CMenu::GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
UINT CMenu::GetMenuItemID(int pos) const { return ::GetMenuItemID(m_hMenu, pos); }
UINT CMenu::GetMenuState(UINT id, UINT flags) const { return ::GetMenuState(m_hMenu, id, flags); }
int CMenu::GetMenuString(UINT id, LPSTR buffer, int size, UINT flags) const
{
    return ::GetMenuString(m_hMenu, id, buffer, size, flags);
}
int CMenu::GetMenuString(UINT id, CString& text, UINT flags) const
{
    char buffer[256];
    int n = ::GetMenuString(m_hMenu, id, buffer, sizeof buffer, flags);
    text = buffer;
    return n;
}
BOOL CMenu::AppendMenu(UINT flags, UINT idOrPopup, LPCSTR text)
{
    return ::AppendMenu(m_hMenu, flags, idOrPopup, text);
}
BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT idOrPopup, LPCSTR text)
{
    return ::InsertMenu(m_hMenu, position, flags, idOrPopup, text);
}
BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT idOrPopup, LPCSTR text)
{
    return ::ModifyMenu(m_hMenu, position, flags, idOrPopup, text);
}
BOOL CMenu::DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
BOOL CMenu::RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
UINT CMenu::CheckMenuItem(UINT id, UINT check) { return ::CheckMenuItem(m_hMenu, id, check); }
UINT CMenu::EnableMenuItem(UINT id, UINT enable) { return ::EnableMenuItem(m_hMenu, id, enable); }
BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect)
{
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : HWND(), rect);
}

// ---- window device contexts ----

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : HWND()) { Attach(::GetDC(m_hWnd)); }
// A DC obtained from a window is released, not deleted, so its handle is taken out of the object
// and returned here.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }
CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : HWND()) { Attach(::GetWindowDC(m_hWnd)); }
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
// BeginPaint also marks the update region as painted, so this class belongs in WM_PAINT handling
// only. m_ps is kept because EndPaint needs the same structure.
CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : HWND()) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
CPaintDC::~CPaintDC()
{
    // EndPaint gives the DC back itself, so the object must let go of the handle first.
    Detach();
    ::EndPaint(m_hWnd, &m_ps);
}

// ---- the application's loop ----

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE4, OnOpenRecentFile)
ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

void CWinApp::OnAppExit()
{
    if (m_pMainWnd)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg)
{
    // From the message's window up to the main window, each may take it.
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
        CWnd* w = CWnd::FromHandlePermanent(h);
        if (w && w->PreTranslateMessage(pMsg))
            return TRUE;
        // Tested after the main window has had its turn; its owner, if there is one, is not asked.
        if (m_pMainWnd && h == m_pMainWnd->m_hWnd)
            break;
    }
    return FALSE;
}

BOOL CWinApp::PumpMessage()
{
    MSG msg;
    // GetMessage returns zero for WM_QUIT, whose wParam is the exit code given when the quit was
    // posted.
    if (!::GetMessage(&msg, HWND(), 0, 0)) {
        m_nExitCode = static_cast<int>(msg.wParam);
        return FALSE;
    }
    // A message taken by a window here is finished: it is neither translated nor dispatched.
    if (!PreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
    return TRUE;
}

// Works in two steps: count 0 updates menus and bars and asks to be called again, count 1 drops
// the temporary objects and returns FALSE to end the idle work.
BOOL CWinApp::OnIdle(LONG lCount)
{
    if (lCount <= 0) {
        // Frames update their menus and bars; the main window first.
        if (m_pMainWnd && m_pMainWnd->m_hWnd && ::IsWindowVisible(m_pMainWnd->m_hWnd)) {
            m_pMainWnd->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
            m_pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
        }
        return TRUE;
    }
    // From here on, pointers that FromHandle gave for windows or menus without an object of their
    // own are invalid.
    CWnd::DeleteTempMap();
    CMenu::DeleteTempMap();
    CDC::DeleteTempMap();
    return FALSE;
}

int CWinApp::Run()
{
    // A main frame shown before it was made the main window becomes the desktop window's now.
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd);
        frame && frame->m_hWnd && !(frame->GetStyle() & WS_CHILD) && ::IsWindowVisible(frame->m_hWnd))
        ::SetDesktopFrame(frame->m_hWnd);
    MSG msg;
    for (;;) {
        // Starts anew after each message, so menus and bars are brought up to date whenever the
        // queue runs empty.
        LONG idle = 0;
        // Peeking leaves the message in the queue for PumpMessage. Once OnIdle returns FALSE the
        // loop ends and PumpMessage waits for the next message.
        while (!::PeekMessage(&msg, HWND(), 0, 0, PM_NOREMOVE) && OnIdle(idle++)) {
        }
        if (!m_pMainWnd || !m_pMainWnd->m_hWnd) {
            // Without a main window nothing can end the loop but a quit already posted.
            if (!::PeekMessage(&msg, HWND(), 0, 0, PM_NOREMOVE))
                break;
        }
        if (!PumpMessage())
            break;
    }
    int code = ExitInstance();
    // A non-zero result of ExitInstance wins over the code from WM_QUIT: 0 and 3 give 3, 2 and 3
    // give 2.
    return code ? code : m_nExitCode;
}

HCURSOR CWinApp::LoadCursor(LPCSTR name) const { return ::LoadCursor(AfxGetResourceHandle(), name); }
HCURSOR CWinApp::LoadCursor(UINT id) const { return ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(id)); }
// The null instance selects the platform's predefined cursors; LoadCursor above looks in the
// program's resources.
HCURSOR CWinApp::LoadStandardCursor(LPCSTR name) const { return ::LoadCursor(HINSTANCE(), name); }
HICON CWinApp::LoadIcon(LPCSTR name) const { return ::LoadIcon(AfxGetResourceHandle(), name); }
HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(id)); }
HICON CWinApp::LoadStandardIcon(LPCSTR name) const { return ::LoadIcon(HINSTANCE(), name); }
