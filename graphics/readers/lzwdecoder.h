// The Lempel-Ziv-Welch decoder the GIF and TIFF sources share.
//
// Resumable: each call asks for a number of output bytes, optionally after skipping some,
// and gets exactly that many; the rest of what was decoded waits for the next call.
// GIF packs codes from the low bit of each byte and widens a code when the table reaches the
// width limit; TIFF packs from the high bit and widens one code early.
//
// Output is decoded into a window that holds everything written since the last clear code,
// so each table entry is just an offset and a length into it: a code's string is copied in
// one go from where it was last written rather than spelt out along its prefix chain. Bytes
// 0 to 255 of the window are the one-byte strings. Once the table is full no entry can refer
// to newer output, and the window stops growing.
#pragma once

#include <cstdint>
#include <memory>

#include "storage/errorcode.h"
#include "storage/storagedevice.h"

class CLzwDecoder {
public:
    static constexpr int kMaxCodes = 4096;
    static constexpr uint16_t kInputChunk = 4096;

    // Code sizes 1 to 8; any other, or no memory for the window, leaves the decoder unusable
    // (IsReady() false).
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
    // Bytes decoded ahead of a request at most, before they are handed over.
    static constexpr uint32_t kBatch = 32768;
    // Room past the end of the window: one string, and the overrun of 16-byte copies.
    static constexpr uint32_t kSlack = kMaxCodes + 32;
    static constexpr uint32_t kLiterals = 256;

    void ResetTable();
    // Makes room for a batch after the window's end; FALSE without memory.
    BOOL MakeRoom();
    // Decodes codes until the window holds wanted bytes past m_read, or a batch, or an error.
    template <bool Gif>
    void DecodeBatch(uint32_t wanted);
    // Refills the bit buffer from the device when the input buffer is short; FALSE with
    // m_error set when the data ends or the device fails.
    template <bool Gif>
    BOOL Refill(int width);
    void Deliver();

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

    uint64_t m_bits = 0;
    int m_bitCount = 0;
    uint16_t m_inputPos = 0;
    uint16_t m_inputLength = 0;

    ERRORCODE m_error = 0;  // sticky: -7 after the end code, or the failure

    uint32_t m_skip = 0;
    uint8_t* m_destination = nullptr;
    uint32_t m_wanted = 0;

    // The window and its positions.
    std::unique_ptr<uint8_t[]> m_window;
    uint32_t m_capacity = 0;  // bytes usable before the slack
    uint32_t m_end = 0;       // end of the decoded bytes
    uint32_t m_read = 0;      // first byte not delivered yet
    uint32_t m_genBase = 0;   // first byte decoded since the last clear code
    uint32_t m_keepEnd = 0;   // with the table full: the end of what entries refer to
    uint32_t m_prevPos = 0;   // the previous code's string
    uint32_t m_prevLength = 0;

    uint32_t m_offset[kMaxCodes] = {};
    uint16_t m_length[kMaxCodes] = {};
    uint8_t m_input[kInputChunk] = {};
};
