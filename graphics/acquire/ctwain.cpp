/*
 * Runs a TWAIN scanning session through the source manager library, from loading it to handing
 * over a picture as a global memory handle. A session climbs through three states, manager open,
 * source open and source enabled, each with its own flag, and must come down in the reverse order.
 * Acquire makes the climb and then pumps messages through ProcessEvent, which starts
 * TransferNative when the source has a picture ready. Requests to the manager or source pass
 * through CallDsm, which fetches the condition code after a failure. The public steps start by
 * clearing m_error, so a caller that needs an earlier error must save it before closing anything.
 */
#include "graphics/acquire/ctwain.h"

#include "platform/kernel/dosfs.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "storage/fileutil.h"

#include <cstring>

namespace {

// The block the source may keep while it is enabled.
TW_USERINTERFACE g_userInterface{};

// The reference keeps the array type, so sizeof gives the whole field and not a pointer size.
// TW_STR32 holds 34 bytes, so at most 32 characters are copied and the last two bytes stay zero,
// which keeps long text terminated.
void CopyText(TW_STR32& to, const char* text)
{
    std::memset(to, 0, sizeof to);
    std::strncpy(to, text, sizeof to - 2);
}

}  // namespace

CTwain::CTwain()
{
    orv::twain::RegisterSourceManager();
    char dir[160] = {};
    GetWindowsDirectory(dir, sizeof dir);
    m_managerPath = dir;
    // A Windows directory at a drive root already ends in a backslash, others do not: "C:\WINDOWS"
    // becomes "C:\WINDOWS\twain.dll". The empty test must come first because back() on an empty
    // string is undefined.
    if (m_managerPath.empty() || m_managerPath.back() != '\\')
        m_managerPath += '\\';
    m_managerPath += "twain.dll";
    m_appId.Id = 0;
    m_appId.Version.MajorNum = 1;
    m_appId.Version.MinorNum = 5;
    m_appId.Version.Language = TWLG_USA;
    m_appId.Version.Country = TWCY_USA;
    CopyText(m_appId.Version.Info, "Twain Class Wrapper");
    m_appId.ProtocolMajor = 1;
    m_appId.ProtocolMinor = 5;
    m_appId.SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyText(m_appId.Manufacturer, "Quellmoor");
    CopyText(m_appId.ProductFamily, "Multimedia");
    CopyText(m_appId.ProductName, "Corvelliant");
}

// Frees a picture that Acquire has not handed out, then ends an open session; CloseSourceManager
// takes the source down with it.
CTwain::~CTwain()
{
    if (m_image)
        GlobalFree(m_image);
    m_image = HGLOBAL();
    if (m_managerOpen)
        CTwain::CloseSourceManager();
}

// The status member points at m_status and holds no copy, so the next CallDsm changes what the
// error shows. Without withStatus the pointer is left as it was.
void CTwain::SetError(WORD code, int line, bool withStatus)
{
    m_error.code = code;
    std::strncpy(m_error.file, "ctwain", sizeof m_error.file - 1);
    m_error.line = static_cast<WORD>(line);
    if (withStatus)
        m_error.status = &m_status;
}

// The step's own failure code is used only for TWRC_FAILURE. Another unexpected result, such as
// TWRC_CANCEL, is stored as kCallFailed.
void CTwain::RecordResult(TW_UINT16 result, WORD failure, int line)
{
    SetError(result == TWRC_FAILURE ? failure : static_cast<WORD>(kCallFailed), line, true);
}

TW_UINT16 CTwain::CallDsm(TW_IDENTITY* dest, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    // Reset first, so that m_status never shows the condition of an earlier call.
    m_status = TW_STATUS{};
    if (!m_entry)
        return TWRC_FAILURE;
    const TW_UINT16 result = m_entry(&m_appId, dest, group, dat, msg, data);
    if (result != TWRC_FAILURE)
        return result;
    // The deepest open level is asked for the reason: a failed MSG_OPENDS goes to the manager,
    // because m_sourceOpen is not yet set. These queries use m_entry directly, since going through
    // CallDsm would reset m_status and could recurse.
    if (m_sourceOpen) {
        m_entry(&m_appId, &m_sourceId, DG_CONTROL, DAT_STATUS, MSG_GET, &m_status);
    } else if (m_managerOpen) {
        m_entry(&m_appId, nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &m_status);
    } else {
        // With neither level open, as when MSG_OPENDSM fails, there is nobody to ask for a
        // condition code. RecordResult turns the value returned here into kCallFailed.
        SetError(kCallFailed, __LINE__, false);
        return 11;
    }
    return result;
}

BOOL CTwain::IsTwainInstalled() const
{
    return FileExists(m_managerPath.c_str()) || IsBuiltinModule(m_managerPath.c_str());
}

BOOL CTwain::OpenSourceManager(HWND parent)
{
    ClearError();
    m_parent = parent;
    if (m_managerOpen)
        return TRUE;
    if (IsTwainInstalled()) {
        m_library = LoadLibrary(m_managerPath.c_str());
        // LoadLibrary reports errors as values below 32, so only larger values are real handles.
        // The manager's entry point is looked up by ordinal 1.
        if (m_library.value >= 32)
            m_entry = reinterpret_cast<DSMENTRYPROC>(GetProcAddress(m_library, MAKEINTRESOURCE(1)));
        if (m_library.value >= 32 && m_entry) {
            HWND window = m_parent;
            // The manager expects a pointer to the window handle, not the handle itself, hence the
            // local variable.
            const TW_UINT16 result = CallDsm(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window);
            if (result == TWRC_SUCCESS) {
                m_managerOpen = 1;
                return TRUE;
            }
            RecordResult(result, kOpenManager, __LINE__);
            FreeLibrary(m_library);
            m_library = HINSTANCE();
            m_entry = nullptr;
            return FALSE;
        }
        // A library without the entry point is unloaded and reported as kNoManager, just like a
        // missing one.
        if (m_library.value >= 32)
            FreeLibrary(m_library);
        m_library = HINSTANCE();
        m_entry = nullptr;
    }
    SetError(kNoManager, __LINE__, false);
    return FALSE;
}

BOOL CTwain::CloseSourceManager()
{
    ClearError();
    if (!m_managerOpen) {
        SetError(kWrongState, __LINE__, false);
        return FALSE;
    }
    if (m_library.value < 32) {
        SetError(kNoLibrary, __LINE__, false);
        return FALSE;
    }
    // The source has to go first, because the manager will not close properly beneath an open
    // source.
    if (m_sourceOpen)
        CloseSource();
    HWND window = m_parent;
    const TW_UINT16 result = CallDsm(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window);
    // On failure the flag, library and entry point are kept, so the manager still counts as open
    // and can be closed again later.
    if (result != TWRC_SUCCESS) {
        RecordResult(result, kCloseManager, __LINE__);
        return FALSE;
    }
    m_managerOpen = 0;
    FreeLibrary(m_library);
    m_library = HINSTANCE();
    m_entry = nullptr;
    m_appId.Id = 0;
    return TRUE;
}

BOOL CTwain::OpenSource()
{
    ClearError();
    if (!m_managerOpen) {
        SetError(kWrongState, __LINE__, false);
        return FALSE;
    }
    if (m_sourceOpen)
        return TRUE;
    // Opens the source described by m_sourceId, which SelectSource fills. The manager writes the
    // identity it opened back into the same structure.
    const TW_UINT16 result = CallDsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &m_sourceId);
    if (result != TWRC_SUCCESS) {
        RecordResult(result, kOpenSource, __LINE__);
        return FALSE;
    }
    m_sourceOpen = 1;
    return TRUE;
}

BOOL CTwain::CloseSource()
{
    ClearError();
    if (!m_sourceOpen) {
        SetError(kWrongState, __LINE__, false);
        return FALSE;
    }
    if (m_sourceEnabled)
        DisableSource();
    const TW_UINT16 result = CallDsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_sourceId);
    if (result != TWRC_SUCCESS) {
        RecordResult(result, kCloseSource, __LINE__);
        return FALSE;
    }
    m_sourceOpen = 0;
    // Only the id is dropped. The rest of the identity stays, so the next OpenSource asks for the
    // same source.
    m_sourceId.Id = 0;
    return TRUE;
}

BOOL CTwain::EnableSource()
{
    ClearError();
    if (!m_sourceOpen) {
        SetError(kWrongState, __LINE__, false);
        return FALSE;
    }
    if (m_sourceEnabled)
        return TRUE;
    g_userInterface.ShowUI = m_showUI;
    g_userInterface.ModalUI = 0;
    g_userInterface.hParent = m_parent;
    const TW_UINT16 result = CallDsm(&m_sourceId, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &g_userInterface);
    if (result != TWRC_SUCCESS) {
        RecordResult(result, kEnableSource, __LINE__);
        return FALSE;
    }
    m_sourceEnabled = 1;
    return TRUE;
}

BOOL CTwain::DisableSource()
{
    ClearError();
    if (!m_sourceEnabled)
        return TRUE;
    TW_USERINTERFACE ui{};
    ui.ShowUI = 255;
    ui.ModalUI = 0;
    ui.hParent = m_parent;
    const TW_UINT16 result = CallDsm(&m_sourceId, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    // Cleared whatever the result, so CloseSource does not try to disable a second time.
    m_sourceEnabled = 0;
    if (result != TWRC_SUCCESS) {
        RecordResult(result, kDisableSource, __LINE__);
        return FALSE;
    }
    return TRUE;
}

// Lets the user pick a source, starting from the default one. The manager must already be open.
// The choice goes into a local copy, so a cancelled dialog leaves m_sourceId unchanged.
BOOL CTwain::SelectSource()
{
    ClearError();
    if (m_sourceOpen)
        CloseSource();
    TW_IDENTITY chosen{};
    CallDsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &chosen);
    const TW_UINT16 result = CallDsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &chosen);
    if (result != TWRC_SUCCESS) {
        // A cancel also gives kSelectSource, but only a real failure has a condition code worth
        // attaching.
        SetError(kSelectSource, __LINE__, result == TWRC_FAILURE);
        return FALSE;
    }
    m_sourceId = chosen;
    return TRUE;
}

// Opens the manager just long enough to ask for the first source, and closes it again before
// returning. An open source is proof enough and skips all that.
BOOL CTwain::HasDataSource(HWND window)
{
    ClearError();
    if (m_sourceOpen)
        return TRUE;
    BOOL found = FALSE;
    if (OpenSourceManager(window)) {
        TW_IDENTITY first{};
        const TW_UINT16 result = CallDsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &first);
        found = result == TWRC_SUCCESS;
        // Saved here because CloseSourceManager clears m_error.
        const LastError failed = m_error;
        CloseSourceManager();
        if (!found) {
            m_error = failed;
            RecordResult(result, kFirstSource, __LINE__);
        }
    }
    return found;
}

BOOL CTwain::SetTransferMechanism(TW_UINT16 value)
{
    ClearError();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TW_ONEVALUE));
    auto* one = block ? static_cast<TW_ONEVALUE*>(GlobalLock(block)) : nullptr;
    if (!one) {
        if (block)
            GlobalFree(block);
        SetError(kTransferMech, __LINE__, false);
        return FALSE;
    }
    one->ItemType = TWTY_UINT16;
    one->Item = value;
    // Capability values travel in a global block passed by handle, so it is unlocked before the
    // source gets it. The block remains ours and is freed after the call, whatever the result.
    GlobalUnlock(block);
    TW_CAPABILITY cap{ICAP_XFERMECH, TWON_ONEVALUE, block};
    const TW_UINT16 result = CallDsm(&m_sourceId, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    GlobalFree(block);
    if (result != TWRC_SUCCESS) {
        RecordResult(result, kTransferMech, __LINE__);
        return FALSE;
    }
    return TRUE;
}

// Blocks until the session ends, then returns the picture, which the caller must free. The result
// is null if no picture was received; m_error then tells why. Any earlier session and undelivered
// picture are discarded first.
HGLOBAL CTwain::Acquire(HWND window)
{
    ClearError();
    if (m_image)
        GlobalFree(m_image);
    m_image = HGLOBAL();
    if (m_managerOpen)
        CloseSourceManager();
    // The order matters: the transfer mechanism has to be set while the source is open but not yet
    // enabled. The first step that fails stops the chain, and its error is kept across the closing
    // below.
    if (!OpenSourceManager(window) || !OpenSource() || !SetTransferMechanism(TWSX_NATIVE) || !EnableSource()) {
        const LastError failed = m_error;
        if (m_managerOpen)
            CloseSourceManager();
        m_error = failed;
        return HGLOBAL();
    }
    const bool idleMessages = !window || !(GetWindowLong(window, GWL_STYLE) & DS_NOIDLEMSG);
    // ProcessEvent clears these flags when a transfer or a close request ends the session, and
    // that is the normal way out.
    while (m_managerOpen && m_sourceOpen) {
        MSG msg;
        if (PeekMessage(&msg, HWND(), 0, 0, PM_NOREMOVE)) {
            if (!GetMessage(&msg, HWND(), 0, 0)) {
                // GetMessage has removed WM_QUIT from the queue, so it is posted again for the
                // caller's own message loop.
                PostQuitMessage(0);
                break;
            }
            // A message the source has consumed must not be dispatched a second time.
            if (!ProcessEvent(&msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            continue;
        }
        if (idleMessages && window)
            SendMessage(window, WM_ENTERIDLE, 0, 0);
        if (!WaitForNextMessage()) {
            // Nothing can come any more (no screen, no script): end as a cancel would.
            DisableSource();
            CloseSource();
            CloseSourceManager();
            SetError(kCancelled, __LINE__, false);
            break;
        }
    }
    if (m_managerOpen) {
        // The loop ended on WM_QUIT: close the session, keeping the reason.
        const LastError failed = m_error;
        CloseSourceManager();
        m_error = failed;
    }
    HGLOBAL image = m_image;
    // Cleared without freeing, so neither the destructor nor the next Acquire frees a block the
    // caller now owns.
    m_image = HGLOBAL();
    return image;
}

// Offers one message to the source and acts on what it reports back. TRUE means the message
// belonged to the source. The notice is checked apart from that result, and it starts as MSG_NULL
// so that an untouched field triggers nothing.
BOOL CTwain::ProcessEvent(MSG* msg)
{
    if (!m_managerOpen || !m_sourceOpen)
        return FALSE;
    TW_EVENT event{msg, MSG_NULL};
    const TW_UINT16 result = CallDsm(&m_sourceId, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    if (event.TWMessage == MSG_XFERREADY) {
        TransferNative();
    } else if (event.TWMessage == MSG_CLOSEDSREQ) {
        DisableSource();
        CloseSource();
        CloseSourceManager();
        // Set last, because each of the closing calls clears m_error.
        SetError(kCancelled, __LINE__, false);
    }
    return result == TWRC_DSEVENT;
}

// Fetches pictures until the source reports none pending. With two pages, the first MSG_ENDXFER
// leaves Count at 1 and the loop repeats; the second leaves 0, which closes the session and sets
// success.
BOOL CTwain::TransferNative()
{
    ClearError();
    BOOL success = FALSE;
    TW_PENDINGXFERS pending{};
    do {
        pending.Count = 0;
        HGLOBAL handle;
        const TW_UINT16 result = CallDsm(&m_sourceId, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
        // Copied because ending the transfer and closing the session both reset m_status. It is
        // put back before the error that points to it is set.
        const TW_STATUS transferStatus = m_status;
        if (result == TWRC_XFERDONE) {
            // Only the last picture of a session is kept; the earlier ones are freed.
            if (m_image && m_image.value != handle.value)
                GlobalFree(m_image);
            m_image = handle;
            if (CallDsm(&m_sourceId, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS) {
                SetError(kEndTransfer, __LINE__, true);
                pending.Count = 0;
                // In a do-while loop this jumps to the condition, so the zero count ends the loop.
                continue;
            }
            if (pending.Count == 0 && GlobalLock(m_image)) {
                DisableSource();
                CloseSource();
                CloseSourceManager();
                GlobalUnlock(m_image);
                success = TRUE;
            }
        } else if (result == TWRC_CANCEL || result == TWRC_FAILURE) {
            const bool hadError = m_error.code != kNone;
            if (CallDsm(&m_sourceId, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS) {
                if (hadError)
                    SetError(kEndTransfer, __LINE__, true);
                pending.Count = 0;
            }
            // If pictures are still pending after a cancel or failure, the session stays open and
            // the loop tries the next one.
            if (pending.Count == 0) {
                DisableSource();
                CloseSource();
                CloseSourceManager();
            }
            m_status = transferStatus;
            SetError(result == TWRC_CANCEL ? kCancelled : kTransferFailed, __LINE__, result == TWRC_FAILURE);
        } else {
            SetError(kCallFailed, __LINE__, false);
        }
    } while (pending.Count != 0);
    return success;
}
