// Time-stamped lines collected during start-up, and the files of one exchange with the
// outside cartoon maker.
#pragma once

#include "platform/framework/collections.h"
#include "platform/framework/cstring.h"
#include "platform/framework/object.h"

class CTimingLog : public CObject {
    DECLARE_DYNAMIC(CTimingLog)
public:
    CTimingLog() = default;
    // The line at the layer's clock now.
    void Add(const char* message);
    // "%ld.%03ld   %s" of ms / 1000, ms % 1000 and the message; nothing when disabled.
    void AddAt(const char* message, DWORD ms);
    void Clear() { m_lines.RemoveAll(); }
    const CStringArray& Lines() const { return m_lines; }

    BOOL m_bEnabled = FALSE;

private:
    CStringArray m_lines;
};

class CCartoonMakerExchange {
public:
    static constexpr const char* kTempPrefix = "~xxxN";
    CCartoonMakerExchange() = default;
    // Deletes the two temporary files it names (a failing deletion is ignored).
    ~CCartoonMakerExchange();
    CCartoonMakerExchange(const CCartoonMakerExchange&) = delete;
    CCartoonMakerExchange& operator=(const CCartoonMakerExchange&) = delete;

    // Empties the model texts and runs the cartoon maker through the runner the content
    // tools install; 0 when none is installed.
    using Runner = int (*)(CCartoonMakerExchange& exchange);
    static Runner SetRunner(Runner runner);
    int Run();
    // A new temporary file with the exchange's prefix in the temporary directory.
    BOOL MakeTempName(CString& path);

    int16_t m_nUserResult = -1;
    CString m_strModelName;
    CString m_strModelState;
    CString m_strSettingsPath;
    CString m_strOutputPath;
};
