// The sound player: wave files played through the media control commands with their end
// notified, at most one open device a device type, one further sound queued behind the
// playing one, and each finished device told to the owner. A hidden window hears the
// devices' end (MM_MCINOTIFY) and starts a just-opened sound on the next turn of the message
// loop (a private message), so a sound never starts inside the request that opened it.
// Threads: one thread only, the message loop's.
#pragma once

#include "platform/mmsystem/mmsystem.h"
#include "platform/winframework/afxwin.h"

#include <vector>

class MciPlayer : public CWnd {
public:
    enum DeviceType : int { kWave = 0, kSequencer = 1, kVideo = 2, kTypes = 3 };
    static constexpr UINT kDeferredStart = 0x14E1;
    using Callback = void (*)(MCIDEVICEID finished, DWORD value);

    MciPlayer() = default;
    ~MciPlayer() override;

    // The hidden window; FALSE when it cannot be made.
    using CWnd::Create;
    BOOL Create(Callback callback, DWORD value);
    // Closes every device, takes the end notices still queued for the window, and goes.
    void Destroy();
    // Plays the wave file: 0 or the media error. status, when given, reads -1 while the
    // sound waits, the device once it opens, 0 when it is dropped without playing. A sound
    // played with `interrupt` is cut off by the next request.
    MCIERROR Play(LPCSTR file, DWORD flags, int16_t* status, BOOL interrupt);
    // Stops the device (0: the wave device's open one), dropping a deferred start first.
    MCIERROR Stop(DWORD flags, MCIDEVICEID device = 0);
    // Drops deferred starts, empties every queue and closes every open device.
    void CloseAll(DWORD flags);

    MCIDEVICEID OpenDevice(int type) const { return m_open[type]; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Queued {
        char* file = nullptr;
        MCIDEVICEID awaited = 0;
        DWORD flags = 0;
        int16_t* status = nullptr;
    };
    static constexpr const char* kTypeNames[kTypes] = {"waveaudio", "sequencer", "avivideo"};

    MCIERROR SendCommand(int type, MCIDEVICEID device, UINT message, DWORD flags, void* parameters);
    MCIERROR PlayDevice(int type, MCIDEVICEID device, DWORD flags);
    MCIERROR OpenAndPlay(int type, LPCSTR file, DWORD flags, int16_t* status);
    void Enqueue(int type, LPCSTR file, MCIDEVICEID awaited, DWORD flags, int16_t* status);
    void ClearQueued(int type);
    void DropDeferredStarts();
    void FreeDeferredStarts();
    void OnNotify(MCIDEVICEID device);

    // The deferred starts posted and not yet taken by the window.
    std::vector<void*> m_deferred;
    MCIDEVICEID m_open[kTypes] = {};
    Queued m_queue[kTypes];
    Callback m_callback = nullptr;
    DWORD m_value = 0;
    WORD m_lastRequest = 0;
};
