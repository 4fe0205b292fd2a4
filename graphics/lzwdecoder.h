// The Lempel-Ziv-Welch decoder the GIF and TIFF sources share.
//
// Resumable: each call asks for a number of output bytes, optionally after skipping some,
// and gets exactly that many; the rest of a partly delivered string waits for the next call.
// GIF packs codes from the low bit of each byte and widens a code when the table reaches the
// width limit; TIFF packs from the high bit and widens one code early.
#pragma once

#include <cstdint>

#include "storage/errorcode.h"
#include "storage/storagedevice.h"

class CLzwDecoder {
public:
    static constexpr int kMaxCodes = 4096;
    static constexpr uint16_t kInputChunk = 128;

    // Code sizes 1 to 8; any other leaves the decoder unusable (IsReady() false).
    CLzwDecoder(CStorageDevice* device, int16_t codeSize, BOOL gifOrder);

    BOOL IsReady() const { return m_clearCode != 0; }
    void SetDevice(CStorageDevice* device) { m_device = device; }

    // Forgets pending output, pending bits, the input buffer, the last code and the error, and
    // resets the table: the next call reads the data from where the device stands.
    void StripDecompressorReset();

    // Skips skip output bytes, then delivers wanted bytes into destination. 0 when delivered;
    // -7 at the end code or the end of the data (and on every later call); -11 for a code that
    // cannot occur; a read error of the device. Errors stay until the reset.
    ERRORCODE StripDecompressor(uint32_t skip, uint8_t* destination, uint32_t wanted);

private:
    void ResetTable();
    // The next code, or -1 with m_error set.
    int ReadCode();
    // Spells out code onto the stack, ending before index end; answers its first byte.
    uint8_t Expand(int code, int end);
    void DeliverPending();
    // Delivers the string of code (followed by extra when extra >= 0).
    void Deliver(int code, int extra);

    CStorageDevice* m_device;
    BOOL m_gifOrder;
    int m_clearCode = 0;
    int m_endCode = 0;
    int m_firstFree = 0;
    int m_initialWidth = 0;

    int m_codeWidth = 0;
    int m_widthLimit = 0;
    int m_nextFree = 0;
    int m_previous = -1;  // -1: none since the start or the last clear code
    uint8_t m_previousFirst = 0;

    uint32_t m_bits = 0;
    int m_bitCount = 0;
    uint16_t m_inputPos = 0;
    uint16_t m_inputLength = 0;

    int m_pendingPos = 0;    // first undelivered byte of the stack
    int m_pendingCount = 0;  // bytes of the string not delivered yet
    ERRORCODE m_error = 0;   // sticky: -7 after the end code, or the failure

    uint32_t m_skip = 0;
    uint8_t* m_destination = nullptr;
    uint32_t m_wanted = 0;

    uint16_t m_prefix[kMaxCodes] = {};
    uint8_t m_suffix[kMaxCodes] = {};
    // Each string's length and first byte: whole strings are skipped, or written straight
    // into the destination, without the stack.
    uint16_t m_length[kMaxCodes] = {};
    uint8_t m_first[kMaxCodes] = {};
    uint8_t m_stack[kMaxCodes + 1] = {};
    uint8_t m_input[kInputChunk] = {};
};
