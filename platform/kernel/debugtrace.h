// The program's debug trace: formatted lines for the debugger output, written only
// while the trace switch ([Debug] SeeMessages, set by the application from its
// configuration) is on.
#pragma once

#include "platform/base/windef.h"

// Formats with the platform's wsprintf rules into at most 255 characters (a longer
// text is cut there) and writes it with OutputDebugString while the switch is on.
// Always answers 0.
int DebugTrace(LPCSTR format, ...);

// The trace switch, 0 (off) until the application sets it.
void SetDebugTraceSwitch(INT16 value);
INT16 GetDebugTraceSwitch();
