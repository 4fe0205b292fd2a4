// The MCI wave device: open, play, stop, status and close, with the end of each sound
// timed on the layer's clock.
#include "platform/mmsystem/mmsystem.h"

#include "platform/base/cp1252.h"
#include "platform/display/display.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/ticks.h"

#include <SDL.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

using orv::mmsystem::AudioOutput;
using orv::mmsystem::Wave;

namespace {

constexpr uint64_t kMaxWaveFile = 64u << 20;
constexpr const char* kTimerClass = "OrvMciClock";

// ---- outputs ----------------------------------------------------------------------------

class Output {
public:
    virtual ~Output() = default;
    virtual void Start(const Wave& wave, size_t from, size_t to) = 0;
    virtual void Stop() = 0;
};

// The byte count of the latest Start, not a running total.
size_t& NullBytes()
{
    static size_t n = 0;
    return n;
}

class NullOutput : public Output {
public:
    void Start(const Wave&, size_t from, size_t to) override { NullBytes() = to - from; }
    void Stop() override {}
};

class SdlOutput : public Output {
public:
    ~SdlOutput() override { Stop(); }
    // False when SDL cannot open a device for the format.
    bool Open(const Wave& wave)
    {
        if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(wave.samplesPerSec);
        want.channels = static_cast<Uint8>(wave.channels);
        want.samples = 2048;
        // 24-bit samples go out widened to 32 bits.
        want.format = wave.bitsPerSample == 8 ? AUDIO_U8 : wave.bitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_S32LSB;
        // With no callback set the device takes queued samples, and with no changes allowed SDL
        // converts to the hardware itself, so the wave's own format can be queued.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        return m_device != 0;
    }
    void Start(const Wave& wave, size_t from, size_t to) override
    {
        if (!m_device)
            return;
        SDL_ClearQueuedAudio(m_device);
        if (wave.bitsPerSample == 24) {
            std::vector<uint8_t> wide;
            wide.reserve((to - from) / 3 * 4);
            for (size_t i = from; i + 3 <= to; i += 3) {
                // A zero low byte goes before the three little-endian bytes, which keeps sign and
                // scale: 56 34 12 becomes 00 56 34 12, that is 0x123456 becomes 0x12345600.
                wide.push_back(0);
                wide.insert(wide.end(), wave.data.begin() + static_cast<long>(i),
                            wave.data.begin() + static_cast<long>(i + 3));
            }
            SDL_QueueAudio(m_device, wide.data(), static_cast<Uint32>(wide.size()));
        } else {
            SDL_QueueAudio(m_device, wave.data.data() + from, static_cast<Uint32>(to - from));
        }
        // SDL opens a device paused; nothing is heard until this call.
        SDL_PauseAudioDevice(m_device, 0);
    }
    void Stop() override
    {
        if (!m_device)
            return;
        SDL_PauseAudioDevice(m_device, 1);
        SDL_ClearQueuedAudio(m_device);
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }

private:
    SDL_AudioDeviceID m_device = 0;
};

AudioOutput& OutputChoice()
{
    static AudioOutput choice = AudioOutput::Automatic;
    return choice;
}

// Never answers null: when SDL cannot open a device the null output steps in, and since the end of
// a play comes from a timer, notices do not depend on which one was made.
std::unique_ptr<Output> MakeOutput(const Wave& wave)
{
    AudioOutput choice = OutputChoice();
    if (choice == AudioOutput::Automatic)
        choice = display::Current().Interactive() ? AudioOutput::Sdl : AudioOutput::Null;
    if (choice == AudioOutput::Sdl) {
        auto sdl = std::make_unique<SdlOutput>();
        if (sdl->Open(wave))
            return sdl;
    }
    return std::make_unique<NullOutput>();
}

// ---- devices ------------------------------------------------------------------------------

struct Device {
    Wave wave;
    std::unique_ptr<Output> output;
    bool playing = false;
    DWORD position = 0;  // ms, while stopped
    DWORD from = 0, to = 0;
    uint64_t startedAt = 0;
    HWND notify;  // the window told when the play ends
};

std::map<MCIDEVICEID, Device>& Devices()
{
    static std::map<MCIDEVICEID, Device> devices;
    return devices;
}

HWND& ClockWindow()
{
    static HWND w;
    return w;
}

void Finish(MCIDEVICEID id, WPARAM how);

// A timer's id is the device's id, so wParam says which sound has ended.
LRESULT ClockProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_TIMER) {
        // Window timers repeat; killing it here makes it fire once per play.
        KillTimer(hwnd, static_cast<UINT>(wParam));
        Finish(static_cast<MCIDEVICEID>(wParam), MCI_NOTIFY_SUCCESSFUL);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The hidden window whose timers end the sounds; made again when the window manager
// was reset under it.
HWND Clock()
{
    HWND& w = ClockWindow();
    if (w && IsWindow(w))
        return w;
    static bool registered = false;
    // The class outlives its windows, so it is registered once; a failed registration is tried
    // again on the next call.
    if (!registered) {
        WNDCLASS wc;
        wc.lpfnWndProc = ClockProc;
        wc.lpszClassName = kTimerClass;
        registered = RegisterClass(&wc) != 0;
    }
    w = CreateWindow(kTimerClass, "", WS_POPUP, 0, 0, 0, 0, HWND(), HMENU(), HINSTANCE(), nullptr);
    return w;
}

// Only the low word is the window: 0x00120034 names window 0x0034.
HWND CallbackOf(DWORD callback) { return HWND(static_cast<uint16_t>(LOWORD(callback))); }

// The notice is posted, not sent, so the window handles it from its message loop and not inside
// the MCI command. A null or vanished window is passed over.
void Tell(HWND window, WPARAM how, MCIDEVICEID id)
{
    if (window && IsWindow(window))
        PostMessage(window, MM_MCINOTIFY, how, static_cast<LPARAM>(id));
}

// Valid only while the device plays. The sum is made in 64 bits and held at the end: from 500, to
// 700 and 300 ms gone gives 700, not 800.
DWORD Elapsed(const Device& d)
{
    uint64_t ms = GetTickCount64() - d.startedAt;
    return static_cast<DWORD>(std::min<uint64_t>(d.from + ms, d.to));
}

// Ends the play of a device: the sound stops and the waiting window hears how.
void Finish(MCIDEVICEID id, WPARAM how)
{
    auto it = Devices().find(id);
    // A device already closed or stopped is left alone, so a late timer or a second stop sends no
    // further notice.
    if (it == Devices().end() || !it->second.playing)
        return;
    Device& d = it->second;
    // A sound that ran out stands exactly at its end; one cut short keeps the place it had
    // reached.
    d.position = how == MCI_NOTIFY_SUCCESSFUL ? d.to : Elapsed(d);
    d.playing = false;
    if (ClockWindow() && IsWindow(ClockWindow()))
        KillTimer(ClockWindow(), id);
    d.output->Stop();
    // The window is taken out of the device before it is told, so one play gives one notice.
    HWND notify = d.notify;
    d.notify = HWND();
    Tell(notify, how, id);
}

// Settles the device type, then reads and parses the whole file, and only then enters the device
// under an id. Every failure returns before that, so it leaves no device behind and wDeviceID
// untouched.
MCIERROR Open(DWORD flags, MCI_OPEN_PARMS* p)
{
    if (!p)
        return MCIERR_NULL_PARAMETER_BLOCK;
    if (flags & MCI_OPEN_TYPE_ID)
        return MCIERR_UNSUPPORTED_FUNCTION;
    std::string type;
    if (flags & MCI_OPEN_TYPE) {
        if (!p->lpstrDeviceType)
            return MCIERR_DEVICE_TYPE_REQUIRED;
        type = AnsiLowerString(p->lpstrDeviceType);
    } else if ((flags & MCI_OPEN_ELEMENT) && p->lpstrElementName) {
        // Without a type the extension decides: "DING.WAV" opens as waveaudio, while "tune.mid" is
        // refused for want of a type.
        std::string name = AnsiLowerString(p->lpstrElementName);
        if (name.ends_with(".wav"))
            type = "waveaudio";
        else
            return MCIERR_DEVICE_TYPE_REQUIRED;
    } else {
        return MCIERR_DEVICE_TYPE_REQUIRED;
    }
    // These two are known kinds that this layer does not have, which is a different answer from a
    // name it does not know.
    if (type == "sequencer" || type == "avivideo")
        return MCIERR_DEVICE_NOT_INSTALLED;
    if (type != "waveaudio")
        return MCIERR_INVALID_DEVICE_NAME;
    if (!(flags & MCI_OPEN_ELEMENT) || !p->lpstrElementName || !*p->lpstrElementName)
        return MCIERR_FILENAME_REQUIRED;

    DosFileStatus status;
    if (DosGetFileStatus(p->lpstrElementName, status) != 0 || (status.attributes & _A_SUBDIR))
        return MCIERR_FILE_NOT_FOUND;
    std::string host = DosPathToHost(p->lpstrElementName);
    // Opened at the end so that tellg gives the size before any memory is taken.
    std::ifstream in(host, std::ios::binary | std::ios::ate);
    if (host.empty() || !in)
        return MCIERR_FILE_NOT_FOUND;
    auto size = static_cast<uint64_t>(in.tellg());
    if (size > kMaxWaveFile)
        return MCIERR_OUT_OF_MEMORY;
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A read that comes up short sets the fail bit. An empty file gets past this and is refused by
    // ParseWave.
    if (!in)
        return MCIERR_FILE_NOT_FOUND;
    Device d;
    if (!orv::mmsystem::ParseWave(bytes, d.wave))
        return MCIERR_INVALID_FILE;
    // Takes the lowest free id, so closed ids come back: with 1 and 3 open the next is 2. The id
    // that means all devices is never given out.
    MCIDEVICEID id = 1;
    while (Devices().count(id))
        ++id;
    if (id >= MCI_ALL_DEVICE_ID)
        return MCIERR_OUT_OF_MEMORY;
    d.to = d.wave.LengthMs();
    Devices().emplace(id, std::move(d));
    p->wDeviceID = id;
    if (flags & MCI_NOTIFY)
        Tell(CallbackOf(p->dwCallback), MCI_NOTIFY_SUCCESSFUL, id);
    return 0;
}

// Checks the range before touching a running play, so a range error leaves the old sound going.
// Then it supersedes that play, records the new one and either waits it out or sets a timer for
// its end.
MCIERROR Play(Device& d, MCIDEVICEID id, DWORD flags, const MCI_PLAY_PARMS* p)
{
    if ((flags & (MCI_NOTIFY | MCI_FROM | MCI_TO)) && !p)
        return MCIERR_NULL_PARAMETER_BLOCK;
    DWORD length = d.wave.LengthMs();
    // Without MCI_FROM a running sound goes on from where it is, and a stopped one from its
    // position. One standing at its end starts over: with length 1000, position 400 stays 400 but
    // 1000 becomes 0.
    DWORD current = d.playing ? Elapsed(d) : (d.position >= length ? 0 : d.position);
    DWORD from = (flags & MCI_FROM) ? p->dwFrom : current;
    DWORD to = (flags & MCI_TO) ? p->dwTo : length;
    if (from > length || to > length || from > to)
        return MCIERR_OUTOFRANGE;
    if (d.playing) {
        // A new play takes over: the old one's window hears that it was superseded.
        HWND old = d.notify;
        d.notify = HWND();
        d.playing = false;
        // The new play uses the same timer id; the old timer would otherwise end it too soon.
        KillTimer(Clock(), id);
        d.output->Stop();
        Tell(old, MCI_NOTIFY_SUPERSEDED, id);
    }
    HWND clock = Clock();
    if (!clock)
        return MCIERR_HARDWARE;
    if (!d.output)
        d.output = MakeOutput(d.wave);
    uint64_t bytesPerSec = static_cast<uint64_t>(d.wave.samplesPerSec) * d.wave.blockAlign;
    auto byteAt = [&](DWORD ms) {
        // Rounded down to a whole block so that no sample or channel is split. For 16-bit mono at
        // 22050 Hz, 15 ms is byte 661, cut to 660. The cap is needed because LengthMs rounds up
        // and may point past the data.
        uint64_t b = ms * bytesPerSec / 1000;
        b -= b % d.wave.blockAlign;
        return static_cast<size_t>(std::min<uint64_t>(b, d.wave.data.size()));
    };
    d.from = from;
    d.to = to;
    d.startedAt = GetTickCount64();
    d.playing = true;
    d.notify = (flags & MCI_NOTIFY) ? CallbackOf(p->dwCallback) : HWND();
    d.output->Start(d.wave, byteAt(from), byteAt(to));
    DWORD duration = to - from;
    if (flags & MCI_WAIT) {
        // Waiting is waiting on the layer's clock: a manual clock moves at once.
        Sleep(duration);
        Finish(id, MCI_NOTIFY_SUCCESSFUL);
        return 0;
    }
    // Equal ends are a valid range; the play finishes at once, with its notice, and needs no
    // timer.
    if (duration == 0) {
        Finish(id, MCI_NOTIFY_SUCCESSFUL);
        return 0;
    }
    SetTimer(clock, id, duration, nullptr);
    return 0;
}

MCIERROR CloseOne(MCIDEVICEID id)
{
    auto it = Devices().find(id);
    if (it == Devices().end())
        return MCIERR_INVALID_DEVICE_ID;
    // Closing is silent: a play still waited for is dropped without a notice.
    it->second.notify = HWND();
    // Comes before the erase, since it needs the entry to kill the timer and stop the output. It
    // does not change the map, so the iterator stays good.
    Finish(id, MCI_NOTIFY_ABORTED);
    Devices().erase(it);
    return 0;
}

}  // namespace

// Open and close-all are handled before the lookup because neither names an existing device. Every
// other message needs a valid id, even one that is then not recognized.
MCIERROR mciSendCommand(MCIDEVICEID device, UINT message, DWORD flags, void* param)
{
    auto* generic = static_cast<MCI_GENERIC_PARMS*>(param);
    if ((flags & MCI_NOTIFY) && !param)
        return MCIERR_NULL_PARAMETER_BLOCK;
    if (message == MCI_OPEN)
        return Open(flags, static_cast<MCI_OPEN_PARMS*>(param));
    if (message == MCI_CLOSE && device == MCI_ALL_DEVICE_ID) {
        // The ids are copied first because CloseOne erases from the map being walked.
        std::vector<MCIDEVICEID> ids;
        for (const auto& [id, d] : Devices())
            ids.push_back(id);
        for (MCIDEVICEID id : ids)
            CloseOne(id);
        if (flags & MCI_NOTIFY)
            Tell(CallbackOf(generic->dwCallback), MCI_NOTIFY_SUCCESSFUL, device);
        return 0;
    }
    auto it = Devices().find(device);
    if (it == Devices().end())
        return MCIERR_INVALID_DEVICE_ID;
    Device& d = it->second;
    MCIERROR result = 0;
    switch (message) {
    case MCI_PLAY:
        // The play's own notice comes when it ends; no second one for the command.
        return Play(d, device, flags, static_cast<MCI_PLAY_PARMS*>(param));
    // Stopping an idle device succeeds and changes nothing.
    case MCI_STOP: Finish(device, MCI_NOTIFY_ABORTED); break;
    // After this the reference d is dead; the code below may use only the device number.
    case MCI_CLOSE: result = CloseOne(device); break;
    case MCI_STATUS: {
        auto* s = static_cast<MCI_STATUS_PARMS*>(param);
        if (!s)
            return MCIERR_NULL_PARAMETER_BLOCK;
        if (!(flags & MCI_STATUS_ITEM))
            return MCIERR_UNSUPPORTED_FUNCTION;
        switch (s->dwItem) {
        case MCI_STATUS_LENGTH: s->dwReturn = d.wave.LengthMs(); break;
        case MCI_STATUS_POSITION: s->dwReturn = d.playing ? Elapsed(d) : d.position; break;
        case MCI_STATUS_MODE: s->dwReturn = d.playing ? MCI_MODE_PLAY : MCI_MODE_STOP; break;
        default: return MCIERR_UNSUPPORTED_FUNCTION;
        }
        break;
    }
    default: return MCIERR_UNRECOGNIZED_COMMAND;
    }
    // The command's own notice. A stop that cuts a play short can thus post two: aborted for the
    // play, then successful for the stop.
    if (result == 0 && (flags & MCI_NOTIFY))
        Tell(CallbackOf(generic->dwCallback), MCI_NOTIFY_SUCCESSFUL, device);
    return result;
}

DWORD timeGetTime() { return GetTickCount(); }

namespace orv::mmsystem {

void SetAudioOutput(AudioOutput output) { OutputChoice() = output; }
size_t NullOutputBytes() { return NullBytes(); }

}  // namespace orv::mmsystem
