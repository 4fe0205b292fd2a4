/*
 * Sends debug text, under one mutex, to the newest capture if there is one, else to the log file
 * or stderr; captures chain through m_previous, so nested ones must be destroyed in reverse order
 * of creation.
 */
#include "platform/kernel/debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_mutex;
DebugOutputCapture* g_capture = nullptr;

}  // namespace

void OutputDebugString(LPCSTR text)
{
    if (!text)
        return;
    std::lock_guard lock(g_mutex);
    if (g_capture) {
        g_capture->m_text += text;
        return;
    }
    const char* log = std::getenv("ORV_DEBUG_LOG");
    if (log && *log) {
        if (FILE* f = std::fopen(log, "ab")) {
            std::fwrite(text, 1, std::strlen(text), f);
            std::fclose(f);
            return;
        }
    }
    // Also reached when the log file cannot be opened, so the text still appears somewhere.
    std::fwrite(text, 1, std::strlen(text), stderr);
    std::fflush(stderr);
}

DebugOutputCapture::DebugOutputCapture()
{
    std::lock_guard lock(g_mutex);
    m_previous = g_capture;
    g_capture = this;
}

DebugOutputCapture::~DebugOutputCapture()
{
    std::lock_guard lock(g_mutex);
    g_capture = m_previous;
}
