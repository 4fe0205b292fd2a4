// Debug output. The text goes to stderr, or appended to the file named by the environment
// variable ORV_DEBUG_LOG; the text is written as given (callers add their own line ends).
#pragma once

#include "platform/base/windef.h"

#include <string>

void OutputDebugString(LPCSTR text);

// While one exists, debug output is collected here instead of being written out.
class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    const std::string& Text() const { return m_text; }
    void Clear() { m_text.clear(); }

private:
    friend void OutputDebugString(LPCSTR text);
    std::string m_text;
    DebugOutputCapture* m_previous = nullptr;
};
