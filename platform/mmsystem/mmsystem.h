// Sound: the MCI commands the program sends to its "waveaudio" device, with MM_MCINOTIFY
// when playback ends or is stopped, and timeGetTime.
//
// Playback runs on the layer's clock: the end of a sound is a timer of the layer, so a
// test's manual clock decides when it comes. With an interactive screen the samples go
// to SDL2 audio; headless (every test) or without a sound device they go nowhere, and
// the notifications come all the same.
// Threads: one thread only (the window manager's).
#pragma once

#include "platform/base/windef.h"
#include "platform/user/winuser.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

using MCIDEVICEID = UINT;
using MCIERROR = DWORD;

inline constexpr UINT MM_MCINOTIFY = 0x03B9;
inline constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 0x0001, MCI_NOTIFY_SUPERSEDED = 0x0002, MCI_NOTIFY_ABORTED = 0x0004,
                        MCI_NOTIFY_FAILURE = 0x0008;

inline constexpr UINT MCI_OPEN = 0x0803, MCI_CLOSE = 0x0804, MCI_PLAY = 0x0806, MCI_SEEK = 0x0807, MCI_STOP = 0x0808,
                      MCI_STATUS = 0x0814;
inline constexpr DWORD MCI_NOTIFY = 0x00000001, MCI_WAIT = 0x00000002, MCI_FROM = 0x00000004, MCI_TO = 0x00000008,
                       MCI_OPEN_SHAREABLE = 0x00000100, MCI_OPEN_ELEMENT = 0x00000200, MCI_OPEN_ALIAS = 0x00000400,
                       MCI_OPEN_TYPE_ID = 0x00001000, MCI_OPEN_TYPE = 0x00002000, MCI_STATUS_ITEM = 0x00000100;
inline constexpr DWORD MCI_STATUS_LENGTH = 0x00000001, MCI_STATUS_POSITION = 0x00000002, MCI_STATUS_MODE = 0x00000004;
inline constexpr DWORD MCI_MODE_STOP = 525, MCI_MODE_PLAY = 526;
// Closes every device of the process.
inline constexpr MCIDEVICEID MCI_ALL_DEVICE_ID = 0xFFFF;

inline constexpr MCIERROR MCIERR_BASE = 256, MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1,
                          MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5, MCIERR_HARDWARE = MCIERR_BASE + 6,
                          MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7, MCIERR_OUT_OF_MEMORY = MCIERR_BASE + 8,
                          MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18, MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19,
                          MCIERR_OUTOFRANGE = MCIERR_BASE + 26, MCIERR_FLAGS_NOT_COMPATIBLE = MCIERR_BASE + 28,
                          MCIERR_DEVICE_TYPE_REQUIRED = MCIERR_BASE + 31, MCIERR_INVALID_FILE = MCIERR_BASE + 40,
                          MCIERR_NULL_PARAMETER_BLOCK = MCIERR_BASE + 41, MCIERR_FILENAME_REQUIRED = MCIERR_BASE + 48,
                          MCIERR_DEVICE_NOT_INSTALLED = MCIERR_BASE + 50;

// dwCallback carries the window that hears MM_MCINOTIFY (its handle in the low word).
struct MCI_GENERIC_PARMS {
    DWORD dwCallback = 0;
};
struct MCI_OPEN_PARMS {
    DWORD dwCallback = 0;
    MCIDEVICEID wDeviceID = 0;
    UINT wReserved0 = 0;
    LPCSTR lpstrDeviceType = nullptr;
    LPCSTR lpstrElementName = nullptr;
    LPCSTR lpstrAlias = nullptr;
};
// Positions in milliseconds.
struct MCI_PLAY_PARMS {
    DWORD dwCallback = 0;
    DWORD dwFrom = 0;
    DWORD dwTo = 0;
};
struct MCI_STATUS_PARMS {
    DWORD dwCallback = 0;
    DWORD dwReturn = 0;
    DWORD dwItem = 0;
    DWORD dwTrack = 0;
};

// param points at the command's record, which open and status write into.
MCIERROR mciSendCommand(MCIDEVICEID device, UINT message, DWORD flags, void* param);
// Milliseconds on the layer's clock.
DWORD timeGetTime();

namespace orv::mmsystem {

// A wave file's samples. Only PCM: 1 to 8 channels of 8, 16, 24 or 32 bits.
struct Wave {
    WORD channels = 0;
    DWORD samplesPerSec = 0;
    WORD bitsPerSample = 0;
    WORD blockAlign = 0;
    std::vector<uint8_t> data;
    // Length in milliseconds, rounded up.
    DWORD LengthMs() const;
};
// The wave file reader on its own: false for anything but a well-formed RIFF WAVE file
// with a PCM format chunk before its data chunk, every chunk inside the file.
bool ParseWave(std::span<const uint8_t> bytes, Wave& wave);

// Where the samples go: set by the display's kind unless a test chooses.
enum class AudioOutput { Automatic, Null, Sdl };
void SetAudioOutput(AudioOutput output);
// The samples the null output was given last (tests).
size_t NullOutputBytes();

}  // namespace orv::mmsystem
