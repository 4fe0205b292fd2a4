// Scanning: the program as an application of the image-acquisition interface. CTwain loads
// the source manager "twain.dll" from the Windows directory, opens, enables, disables and
// closes one source, lets the user choose a source, and takes one picture from it as a
// packed device-independent bitmap in a global block (the native transfer). Each operation
// records why it failed (the codes below) and answers FALSE.
// Threads: one thread only, the message loop's.
#pragma once

#include "platform/outside/twain/twain.h"
#include "platform/winframework/afxwin.h"

#include <string>

class CTwain {
public:
    // Why the last operation failed; 0 when it did not.
    enum Error : WORD {
        kNone = 0,
        kCallFailed = 1,      // a result other than TWRC_FAILURE, or no manager or source open
        kWrongState = 2,      // the manager or the source is not open
        kNoManager = 3,       // "twain.dll" missing or without its entry point
        kOpenManager = 4,
        kCloseManager = 5,
        kNoLibrary = 6,       // a manager marked open without its library
        kFirstSource = 7,
        kOpenSource = 8,
        kCloseSource = 9,
        kEnableSource = 10,
        kDisableSource = 11,
        kSelectSource = 12,   // also when the user cancelled the choice
        kTransferMech = 13,
        kEndTransfer = 14,
        kCancelled = 15,      // the transfer was cancelled, or the source asked to be closed
        kTransferFailed = 16,
    };
    struct LastError {
        WORD code = kNone;
        char file[260] = {};
        WORD line = 0;
        const TW_STATUS* status = nullptr;  // set after failures that asked the manager
    };

    CTwain();
    virtual ~CTwain();
    CTwain(const CTwain&) = delete;
    CTwain& operator=(const CTwain&) = delete;

    virtual BOOL OpenSourceManager(HWND parent);
    virtual BOOL CloseSourceManager();
    virtual BOOL OpenSource();
    virtual BOOL CloseSource();
    virtual BOOL EnableSource();
    virtual BOOL DisableSource();
    virtual BOOL SelectSource();

    BOOL IsTwainInstalled() const;
    BOOL HasDataSource(HWND window);
    // The scanned bitmap, the caller's from then on, or null (the error says why).
    HGLOBAL Acquire(HWND window);
    BOOL SetTransferMechanism(TW_UINT16 value);
    // TRUE when the source took the message.
    BOOL ProcessEvent(MSG* msg);
    BOOL TransferNative();

    const LastError& GetLastError() const { return m_error; }
    const TW_IDENTITY& GetSourceIdentity() const { return m_sourceId; }
    BOOL IsManagerOpen() const { return m_managerOpen; }
    BOOL IsSourceOpen() const { return m_sourceOpen; }
    BOOL IsSourceEnabled() const { return m_sourceEnabled; }
    HWND GetParent() const { return m_parent; }
    void SetShowUserInterface(BOOL show) { m_showUI = show ? 1 : 0; }
    const std::string& GetManagerPath() const { return m_managerPath; }

protected:
    TW_UINT16 CallDsm(TW_IDENTITY* dest, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    void ClearError() { m_error = LastError{}; }
    void SetError(WORD code, int line, bool withStatus);
    // The code for a failed call: `failure` for TWRC_FAILURE, 1 for any other result.
    void RecordResult(TW_UINT16 result, WORD failure, int line);

    LastError m_error;
    WORD m_sourceOpen = 0, m_managerOpen = 0, m_sourceEnabled = 0;
    WORD m_showUI = 1;
    HWND m_parent;
    HGLOBAL m_image;
    TW_IDENTITY m_appId{};
    TW_IDENTITY m_sourceId{};
    HINSTANCE m_library;
    DSMENTRYPROC m_entry = nullptr;
    TW_STATUS m_status{};
    std::string m_managerPath;
};
