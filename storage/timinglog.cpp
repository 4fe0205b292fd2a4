/*
 * Collects time-stamped lines in memory and runs the cartoon maker through one runner shared by
 * every exchange. A run hands the exchange itself to the runner, so paths and results travel in
 * its members.
 */
#include "storage/timinglog.h"

#include "platform/base/format.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/ticks.h"
#include "storage/storagefile.h"
#include "storage/tempstoragefile.h"

#include <string>
#include <unistd.h>

IMPLEMENT_DYNAMIC(CTimingLog, CObject)

void CTimingLog::Add(const char* message) { AddAt(message, GetTickCount()); }

void CTimingLog::AddAt(const char* message, DWORD ms)
{
    if (!m_bEnabled)
        return;
    char stamp[24];
    // The fraction is padded to three digits, so 61005 ms gives "61.005" and not "61.5".
    wsprintf(stamp, "%ld.%03ld   ", static_cast<long>(ms / 1000), static_cast<long>(ms % 1000));
    m_lines.Add(CString(stamp) + (message ? message : ""));
}

namespace {
CCartoonMakerExchange::Runner g_runner = nullptr;
}

// Returns the runner installed before, so a caller can put it back; null uninstalls.
CCartoonMakerExchange::Runner CCartoonMakerExchange::SetRunner(Runner runner)
{
    Runner old = g_runner;
    g_runner = runner;
    return old;
}

int CCartoonMakerExchange::Run()
{
    m_strModelName.Empty();
    m_strModelState.Empty();
    return g_runner ? g_runner(*this) : 0;
}

// On failure path keeps its old value. The destructor finds the file only through
// m_strSettingsPath or m_strOutputPath, so the name has to end up in one of them.
BOOL CCartoonMakerExchange::MakeTempName(CString& path)
{
    // Made at once (so no other program takes the name); it stays for the cartoon maker,
    // and this exchange deletes it at the end.
    const char* directory = CStorageFile::GetTempDirectory();
    std::string name;
    int fd = CreateUniqueTempFile(directory ? directory : "", NumberedTempPrefix(kTempPrefix), name);
    if (fd < 0)
        return FALSE;
    close(fd);
    path = name.c_str();
    return TRUE;
}

CCartoonMakerExchange::~CCartoonMakerExchange()
{
    for (CString* p : {&m_strSettingsPath, &m_strOutputPath})
        if (!p->IsEmpty()) {
            DosRemove(static_cast<const char*>(*p));
            p->Empty();
        }
}
