/*
 * Plays sounds through MCI, with one playing device and one waiting request remembered for each
 * type. OpenAndPlay opens a device at once but only posts a message to the player's window;
 * WindowProc starts the playing when that message arrives. The end of a sound comes back as a
 * notification, on which OnNotify closes the device and opens the request that waited for it.
 * Play, Stop and CloseAll first drop the starts that have not had their turn.
 */
#include "app/sound/mciplayer.h"

#include "platform/kernel/debugtrace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The deferred start's block: the device type, the device, the play flags, and whether a
// later request dropped it before its turn came.
struct DeferredStart {
    WORD type;
    WORD device;
    WORD flags;
    bool dropped;
};

// Returns a block to be released with free, or null when memory runs out.
char* CopyOf(LPCSTR text)
{
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

MciPlayer::~MciPlayer()
{
    CloseAll(MCI_WAIT);
    for (int type = 0; type < kTypes; ++type)
        ClearQueued(type);
    FreeDeferredStarts();
    if (m_hWnd)
        DestroyWindow();
}

void MciPlayer::FreeDeferredStarts()
{
    // The devices named in the blocks are not closed here, so CloseAll, which drops the starts and
    // closes them, has to run first.
    for (void* block : m_deferred)
        std::free(block);
    m_deferred.clear();
}

BOOL MciPlayer::Create(Callback callback, DWORD value)
{
    // The window has no size and is never shown here; it exists to receive the notifications and
    // the deferred starts.
    if (!CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 0, 0, GetDesktopWindow(), HMENU()))
        return FALSE;
    m_callback = callback;
    m_value = value;
    return TRUE;
}

void MciPlayer::Destroy()
{
    CloseAll(MCI_WAIT);
    MSG msg;
    // Notifications already waiting are handled while the callback is still set. PeekMessage can
    // return WM_QUIT in spite of the filter, so it is posted again for the outer message loop.
    while (m_hWnd && PeekMessage(&msg, m_hWnd, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        DispatchMessage(&msg);
    }
    m_callback = nullptr;
    if (m_hWnd)
        DestroyWindow();
    // Their messages went with the window.
    FreeDeferredStarts();
}

MCIERROR MciPlayer::SendCommand(int type, MCIDEVICEID device, UINT message, DWORD flags, void* parameters)
{
    // Device 0 stands for the one open for the type; with none open there is nothing to do, which
    // counts as success.
    if (device == 0)
        device = type >= 0 ? m_open[type] : 0;
    if (device == 0)
        return 0;
    const MCIERROR error = mciSendCommand(device, message, flags, parameters);
    if (error)
        DebugTrace("Got error %lx for operation %x on device %d\r\n", static_cast<unsigned long>(error), message,
                   static_cast<int>(device));
    // The device is forgotten whatever the command was and even if it failed, so this method suits
    // closing. Stop and Play send MCI_STOP directly and so keep the entry. A type of -1 clears the
    // device from whichever type holds it.
    for (int t = 0; t < kTypes; ++t)
        if ((type < 0 || t == type) && m_open[t] == device)
            m_open[t] = 0;
    return error;
}

MCIERROR MciPlayer::PlayDevice(int type, MCIDEVICEID device, DWORD flags)
{
    MCI_PLAY_PARMS play;
    play.dwCallback = m_hWnd.value;
    const MCIERROR error = mciSendCommand(device, MCI_PLAY, flags | MCI_NOTIFY, &play);
    // Recorded only when playing was accepted; a device still waiting for its deferred start does
    // not show in m_open.
    if (!error)
        m_open[type] = device;
    return error;
}

MCIERROR MciPlayer::OpenAndPlay(int type, LPCSTR file, DWORD flags, int16_t* status)
{
    MCI_OPEN_PARMS open;
    open.lpstrDeviceType = kTypeNames[type];
    open.lpstrElementName = file;
    const MCIERROR error = mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &open);
    if (error) {
        DebugTrace("Got error code %lx\r\n", static_cast<unsigned long>(error));
        return error;
    }
    auto* block = static_cast<DeferredStart*>(std::malloc(sizeof(DeferredStart)));
    if (!block) {
        // No block means no start message, so nothing later would close this device.
        mciSendCommand(open.wDeviceID, MCI_CLOSE, MCI_WAIT, nullptr);
        return MCIERR_OUT_OF_MEMORY;
    }
    *block = {static_cast<WORD>(type), static_cast<WORD>(open.wDeviceID), static_cast<WORD>(flags), false};
    // WindowProc accepts a block only if it finds it in this list.
    m_deferred.push_back(block);
    ::PostMessage(m_hWnd, kDeferredStart, 0, reinterpret_cast<LPARAM>(block));
    if (status)
        *status = static_cast<int16_t>(open.wDeviceID);
    return 0;
}

void MciPlayer::ClearQueued(int type)
{
    Queued& q = m_queue[type];
    std::free(q.file);
    // -1 marks a request still waiting, and dropping it returns the status to 0. Any other value,
    // such as a device number, is left alone.
    if (q.status && *q.status == -1)
        *q.status = 0;
    q = Queued{};
}

void MciPlayer::Enqueue(int type, LPCSTR file, MCIDEVICEID awaited, DWORD flags, int16_t* status)
{
    ClearQueued(type);
    Queued& q = m_queue[type];
    q.file = CopyOf(file);
    q.awaited = awaited;
    q.flags = flags;
    q.status = status;
    // A status that already holds a device number is not overwritten by the waiting mark.
    if (status && *status == 0)
        *status = -1;
}

MCIERROR MciPlayer::Play(LPCSTR file, DWORD flags, int16_t* status, BOOL interrupt)
{
    DropDeferredStarts();
    MCIERROR result = 0;
    if (!m_open[kWave]) {
        if (!m_queue[kWave].file)
            result = OpenAndPlay(kWave, file, flags, status);
        else
            Enqueue(kWave, file, m_queue[kWave].awaited, flags, status);
    } else {
        const MCIDEVICEID playing = m_open[kWave];
        // The flag tested is the one the previous request left, so a request's interrupt value
        // decides whether the next one may cut it off. Either way the new request is queued and
        // starts when OnNotify hears of the device's end.
        if (m_lastRequest == 1) {
            // The playing sound may be cut off: stop it and wait for the stop.
            mciSendCommand(playing, MCI_STOP, MCI_WAIT, nullptr);
        }
        Enqueue(kWave, file, playing, flags, status);
    }
    // A failed open is stored as a request that may be cut off.
    m_lastRequest = result ? 1 : (interrupt ? 1 : 0);
    return result;
}

MCIERROR MciPlayer::Stop(DWORD flags, MCIDEVICEID device)
{
    DropDeferredStarts();
    if (device == 0)
        device = m_open[kWave];
    if (device == 0)
        return 0;
    return mciSendCommand(device, MCI_STOP, flags, nullptr);
}

void MciPlayer::CloseAll(DWORD flags)
{
    DropDeferredStarts();
    for (int type = 0; type < kTypes; ++type) {
        // The queue is emptied before the device is closed, so that the end of this sound starts
        // no other.
        ClearQueued(type);
        SendCommand(type, 0, MCI_CLOSE, flags, nullptr);
    }
}

void MciPlayer::DropDeferredStarts()
{
    // The blocks are marked, not taken out of the queue: a search of the queue would turn
    // the input waiting there into messages before the window being clicked has seen its
    // own button press. A sound that a dropped one's end starts is dropped too.
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < m_deferred.size(); ++i) {
            auto* block = static_cast<DeferredStart*>(m_deferred[i]);
            if (block->dropped)
                continue;
            // As if the device ended aborted: the sound is never heard.
            block->dropped = true;
            // The block is marked before this call because the callback may come back into the
            // player, which must not drop it twice.
            OnNotify(block->device);
            // OnNotify can append to m_deferred, so the scan starts over after each drop and ends
            // once a pass finds only marked blocks.
            again = true;
            break;
        }
    }
}

void MciPlayer::OnNotify(MCIDEVICEID device)
{
    SendCommand(-1, device, MCI_CLOSE, 0, nullptr);
    bool waited = false;
    for (int type = 0; type < kTypes; ++type) {
        Queued& q = m_queue[type];
        if (q.awaited != device || !q.file)
            continue;
        waited = true;
        // The callback is skipped when the waiting request's status still holds the ended device's
        // number, for example 3 when device 3 ends: the same status then simply passes to the next
        // sound.
        if (m_callback && !(q.status && *q.status == static_cast<int16_t>(device)))
            m_callback(device, m_value);
        char* file = q.file;
        q.file = nullptr;
        const DWORD flags = q.flags;
        int16_t* status = q.status;
        // The entry is emptied before the next sound is opened; the file name lives on in the
        // local pointer until the open has read it.
        q = Queued{};
        OpenAndPlay(type, file, flags, status);
        std::free(file);
    }
    if (!waited && m_callback)
        m_callback(device, m_value);
}

LRESULT MciPlayer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MM_MCINOTIFY) {
        // The device number is in lParam. The reason in wParam is not looked at, so a finished,
        // aborted or failed sound is treated alike.
        OnNotify(static_cast<MCIDEVICEID>(LOWORD(static_cast<DWORD>(lParam))));
        return 0;
    }
    if (message == kDeferredStart) {
        auto* block = reinterpret_cast<DeferredStart*>(lParam);
        // The pointer is looked up before it is followed, as the block of a late message may
        // already be freed.
        const auto at = std::find(m_deferred.begin(), m_deferred.end(), static_cast<void*>(block));
        if (!block || at == m_deferred.end())
            return 0;  // not one of this player's
        m_deferred.erase(at);
        // A dropped block's device was closed when it was dropped, so only its memory is left to
        // free; a device that refuses to play is closed here.
        if (!block->dropped && PlayDevice(block->type, block->device, block->flags) != 0)
            SendCommand(block->type, block->device, MCI_CLOSE, 0, nullptr);
        std::free(block);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
