// A storage device over a framework file, or over a byte range of another device.
//
// A storage file opens itself on the first operation that needs the file and stays
// open until Close; after Close the next such operation opens it again, so a closed
// storage file stays usable. A view (constructed over a parent device) owns no file
// and forwards to its parent. Positions seen by callers count from the range start.
//
// With the throw flag set, every failing operation throws CErrorcodeException with
// its code instead of answering it.
#pragma once

#include <cstdint>

#include "platform/base/windef.h"
#include "platform/framework/cfile.h"
#include "platform/framework/cstring.h"
#include "storage/storagedevice.h"

// The program-wide file-name hook, installed by the path manager: turns a name (path
// macros, file reference) into a real path, in dest or in the hook's own buffer.
// Arguments that may carry an object are pointer-sized.
using StorageFileNameHook = const char* (*)(const char* name, char* dest, int16_t search,
                                            intptr_t passThrough, intptr_t hookArgument);

// Called once at the next Close.
using StorageCloseNotify = void (*)(intptr_t argument);

class CStorageFile : public CStorageDevice {
public:
    static constexpr UINT DefaultMode = 0x12;   // read/write, exclusive
    static constexpr UINT CreateBit = 0x1000;
    static constexpr int MaxPath = 260;

    explicit CStorageFile(const char* name = nullptr);
    explicit CStorageFile(CStorageDevice* parent);
    ~CStorageFile() override;

    ERRORCODE Create() override;
    const char* GetName() override;
    ERRORCODE Read(void* buffer, uint16_t count, uint16_t* pRead = nullptr) override;
    ERRORCODE ReadHuge(void* buffer, uint32_t count, uint32_t* pRead = nullptr) override;
    ERRORCODE Write(const void* buffer, uint16_t count) override;
    ERRORCODE Seek(int32_t position, int16_t origin) override;
    ERRORCODE Tell(int32_t* position) override;
    ERRORCODE GetLength(int32_t* length) override;
    ERRORCODE Truncate() override;
    ERRORCODE Close() override;
    ERRORCODE SetLimits(int32_t lower, int32_t upper) override;
    ERRORCODE LockRange(int32_t position, int32_t count, BOOL unlock) override;

    virtual ERRORCODE Open();
    // A new framework file object, or none when memory runs out.
    virtual CFile* CreateFileObject();
    virtual void DeleteFileObject();
    virtual void CloseFileObject();
    // Close, forget the name, drop the parent and the range.
    virtual void Reset();
    virtual void ForgetName();
    virtual ERRORCODE SetName(const char* name);
    virtual BOOL IsAssigned();

    // Closes and deletes the file from disk.
    ERRORCODE Remove();
    ERRORCODE SetParent(CStorageDevice* device, BOOL check);
    // The part of the file or parent this storage file covers; -1 = none.
    void SetRange(int32_t start, int32_t end);
    void SetThrowFlag(BOOL on) { m_throw = on; }
    BOOL GetThrowFlag() const { return m_throw; }
    void SetOpenMode(UINT mode) { m_mode = mode; }
    UINT GetOpenMode() const { return m_mode; }
    void SetCloseNotify(StorageCloseNotify notify, intptr_t argument);
    BOOL IsOpen() const { return m_open; }
    CStorageDevice* GetParent() const { return m_parent; }

    // The real path for a name through the file-name hook; without a hook the name
    // itself (or a copy in dest, which holds MaxPath bytes).
    static const char* TranslateFileName(const char* name, int16_t search, char* dest = nullptr);
    static void SetFileNameHook(StorageFileNameHook hook, intptr_t argument);
    // The program's temporary directory for temporary storage files (no trailing separator).
    static void SetTempDirectory(const char* directory);
    static const char* GetTempDirectory();

    // Lock retries: attempts and the pause between them (defaults 5 and 1000 ms).
    static void SetLockRetry(int16_t attempts, uint32_t pauseMs);
    static int16_t GetLockRetryAttempts();
    static uint32_t GetLockRetryPause();

protected:
    BOOL IsView() const { return m_parent != nullptr; }
    // Answers the code, or throws it when the throw flag is set.
    ERRORCODE Result(ERRORCODE error);
    // Position relative to the range start.
    int32_t RelativePosition() const;

    BOOL m_open = FALSE;
    BOOL m_throw = FALSE;
    UINT m_mode = DefaultMode;
    CStorageDevice* m_parent = nullptr;
    CString m_name;
    int32_t m_current_position = 0;
    int32_t m_lower_limit = -1;
    int32_t m_upper_limit = -1;
    int32_t m_range_start = -1;
    int32_t m_range_end = -1;
    StorageCloseNotify m_close_notify = nullptr;
    intptr_t m_close_argument = 0;
    CFile* m_file = nullptr;

private:
    ERRORCODE OpenWithMode(UINT mode);
    ERRORCODE ReadFile(void* buffer, uint16_t count, uint16_t* pRead);
    ERRORCODE LockFileRange(int32_t position, int32_t count, BOOL unlock);
};
