// Scanning for the picture commands: while the source's own window is up, the window that
// asked is disabled and the main frame told to stay disabled ("StayDisabled"), and a failed
// acquisition is told to the user.
// Threads: one thread only, the message loop's.
#pragma once

#include "graphics/acquire/ctwain.h"

class CPictureTwain : public CTwain {
public:
    static constexpr UINT IDS_NO_SOURCE = 122;       // the commands' "no scanner" message
    static constexpr UINT IDS_SCAN_FAILED = 22452;   // formatted with the reason
    static constexpr UINT IDS_FIRST_REASON = 10000;  // reasons 10000-10015 by error code

    CPictureTwain() = default;
    ~CPictureTwain() override;

    BOOL EnableSource() override;
    BOOL DisableSource() override;
    // Tells the user why the last operation failed (message 22452 with the reason).
    virtual void ReportError();
    // The reason's message for an error code (the table of the codes).
    static UINT ReasonMessage(WORD code);
};
