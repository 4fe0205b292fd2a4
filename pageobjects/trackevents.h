// The events of an interactive drag read from a window's messages. The window takes the mouse
// capture for the drag; mouse positions are its client coordinates, the Shift and Control keys
// are the drag's modifiers (keep the natural or the current proportions), the button's release
// ends the drag and the Escape key cancels it. Other messages are dispatched as they come.
#pragma once

#include "pageobjects/placedobject.h"

class CWindowTrackEvents : public CTrackEventSource {
public:
    explicit CWindowTrackEvents(HWND window);
    ~CWindowTrackEvents() override;
    CWindowTrackEvents(const CWindowTrackEvents&) = delete;
    CWindowTrackEvents& operator=(const CWindowTrackEvents&) = delete;

    BOOL NextEvent(TrackEvent* event) override;

private:
    HWND m_window;
};
