// Command targets and message maps. A class's message map is a static table built by
// BEGIN_MESSAGE_MAP ... END_MESSAGE_MAP; lookups walk the table and then the base
// class's, up to CCmdTarget. Each entry holds a small function that cracks the
// message's parameters and calls the handler, so handlers keep their usual
// signatures and may be protected.
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/object.h"

class CCmdTarget;
class CCmdUI;

// What a message-map entry's function receives.
struct AFX_MSGCALL {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    UINT nID = 0;            // commands
    int nCode = 0;           // commands: notification code, CN_COMMAND or CN_UPDATE_COMMAND_UI
    void* pExtra = nullptr;  // the CCmdUI of an update
};

using AFX_PMSGFN = LRESULT (*)(CCmdTarget* target, AFX_MSGCALL& call);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;             // WM_COMMAND for commands; 0 ends the table
    int nCode;                 // commands: the notification code
    UINT nID;                  // commands: first id
    UINT nLastID;              // commands: last id
    const UINT* pnRegistered;  // ON_REGISTERED_MESSAGE: where the registered id is kept
    AFX_PMSGFN pfn;
    bool bCommandEx = false;  // the handler answers whether it handled the command
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

inline constexpr int CN_COMMAND = 0;
inline constexpr int CN_UPDATE_COMMAND_UI = -1;

// Filled by OnCmdMsg when a caller only asks whether a handler exists.
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget = nullptr;
};

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    // Routes a command (or its update) to this object's map; TRUE when handled.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);
    virtual const AFX_MSGMAP* GetMessageMap() const;
    static const AFX_MSGMAP* GetThisMessageMap();

    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

    // The entry for a message (not a command) in the map chain, or null.
    static const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* map, UINT message);
    // The entry for a command id and code in the map chain, or null.
    static const AFX_MSGMAP_ENTRY* FindCommandEntry(const AFX_MSGMAP* map, UINT nID, int nCode);
};

#define DECLARE_MESSAGE_MAP()                     \
public:                                           \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                   \
    {                                                                                 \
        using ThisClass = theClass;                                                   \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                     \
    {                                                                                         \
        0, 0, 0, 0, nullptr, nullptr, false                                                   \
    }                                                                                         \
    }                                                                                         \
    ;                                                                                         \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, _messageEntries}; \
    (void)sizeof(ThisClass*);                                                                 \
    return &messageMap;                                                                       \
    }

#define AFX_MSG_THUNK(body)                                        \
    [](CCmdTarget* afx_target, AFX_MSGCALL& afx_call) -> LRESULT { \
        ThisClass* afx_this = static_cast<ThisClass*>(afx_target); \
        (void)afx_this;                                            \
        (void)afx_call;                                            \
        body                                                       \
    }

// ---- commands ----
#define ON_COMMAND(id, memberFxn)                                                                           \
    {                                                                                                       \
        WM_COMMAND, CN_COMMAND, (id), (id), nullptr, AFX_MSG_THUNK(afx_this->memberFxn(); return 1;), false \
    }                                                                                                       \
    ,
#define ON_COMMAND_EX(id, memberFxn)                                                                                   \
    {                                                                                                                  \
        WM_COMMAND, CN_COMMAND, (id), (id), nullptr, AFX_MSG_THUNK(return afx_this->memberFxn(afx_call.nID) ? 1 : 0;), \
            true                                                                                                       \
    }                                                                                                                  \
    ,
#define ON_COMMAND_RANGE(idFirst, idLast, memberFxn)                           \
    {                                                                          \
        WM_COMMAND, CN_COMMAND, (idFirst), (idLast), nullptr,                  \
            AFX_MSG_THUNK(afx_this->memberFxn(afx_call.nID); return 1;), false \
    }                                                                          \
    ,
#define ON_COMMAND_EX_RANGE(idFirst, idLast, memberFxn)                                                     \
    {                                                                                                      \
        WM_COMMAND, CN_COMMAND, (idFirst), (idLast), nullptr,                                              \
            AFX_MSG_THUNK(return afx_this->memberFxn(afx_call.nID) ? 1 : 0;), true                         \
    }                                                                                                      \
    ,
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                             \
    {                                                                                                   \
        WM_COMMAND, CN_UPDATE_COMMAND_UI, (id), (id), nullptr,                                          \
            AFX_MSG_THUNK(afx_this->memberFxn(static_cast<CCmdUI*>(afx_call.pExtra)); return 1;), false \
    }                                                                                                   \
    ,
#define ON_UPDATE_COMMAND_UI_RANGE(idFirst, idLast, memberFxn)                                          \
    {                                                                                                   \
        WM_COMMAND, CN_UPDATE_COMMAND_UI, (idFirst), (idLast), nullptr,                                 \
            AFX_MSG_THUNK(afx_this->memberFxn(static_cast<CCmdUI*>(afx_call.pExtra)); return 1;), false \
    }                                                                                                   \
    ,
#define ON_CONTROL(wNotifyCode, id, memberFxn)                          \
    {                                                                   \
        WM_COMMAND, static_cast<int>(wNotifyCode), (id), (id), nullptr, \
            AFX_MSG_THUNK(afx_this->memberFxn(); return 1;), false      \
    }                                                                   \
    ,
#define ON_CONTROL_RANGE(wNotifyCode, idFirst, idLast, memberFxn)                \
    {                                                                            \
        WM_COMMAND, static_cast<int>(wNotifyCode), (idFirst), (idLast), nullptr, \
            AFX_MSG_THUNK(afx_this->memberFxn(afx_call.nID); return 1;), false   \
    }                                                                            \
    ,

// ---- window messages with their own handler signatures ----
#define ON_MESSAGE(message, memberFxn)                                                                             \
    {                                                                                                              \
        (message), 0, 0, 0, nullptr, AFX_MSG_THUNK(return afx_this->memberFxn(afx_call.wParam, afx_call.lParam);), \
            false                                                                                                  \
    }                                                                                                              \
    ,
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                                      \
    {                                                                                           \
        0xC000, 0, 0, 0, &(nMessageVariable),                                                   \
            AFX_MSG_THUNK(return afx_this->memberFxn(afx_call.wParam, afx_call.lParam);), false \
    }                                                                                           \
    ,

// Command handlers of CCmdUI.
class CMenu;
class CWnd;

class CCmdUI {
public:
    UINT m_nID = 0;
    UINT m_nIndex = 0;
    CMenu* m_pMenu = nullptr;
    CMenu* m_pSubMenu = nullptr;  // set when the item opens a submenu
    CMenu* m_pParentMenu = nullptr;
    CWnd* m_pOther = nullptr;  // a control bar or dialog item
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;
    UINT m_nIndexMax = 0;

    CCmdUI() = default;
    virtual ~CCmdUI() = default;
    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);  // 0 clear, 1 checked, 2 indeterminate
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCSTR lpszText);
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Asks the target's update handlers; with bDisableIfNoHandler an item that no one
    // updates is enabled exactly when a command handler for it exists (system
    // commands from 0xF000 and the id range 1800-1899 are never disabled so).
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHandler);
};
