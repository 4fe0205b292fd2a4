// Decoders of stored and imported blocks: run-length (PackBits) runs, one row of the fax
// one-dimensional modified Huffman code, imploded blocks through the explode stand-in,
// deflated blocks, and the set-up of the program's one LZW decoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/windef.h"
#include "platform/outside/archive/archive.h"
#include "storage/errorcode.h"

// Gives the next source byte; 0 when there is none.
using BlockByteSource = BOOL (*)(LPARAM context, BYTE* byte);

// A source over a run of bytes in memory (context: a CMemoryByteSource*).
struct CMemoryByteSource {
    const BYTE* m_next = nullptr;
    DWORD m_left = 0;
    static BOOL Next(LPARAM context, BYTE* byte);
};

// A window of source bytes for the decoders' block roads, which read what lies in the
// window without a call for each byte: [m_next, m_end) is there to read, and Refill, called
// when the window is empty, brings the next bytes (the window may move; the bytes before go).
class CByteWindow {
public:
    virtual ~CByteWindow() = default;
    // False when no byte is left (the source's own reason stays with it).
    virtual bool Refill() = 0;
    bool Next(BYTE& byte)
    {
        if (m_next == m_end && !Refill())
            return false;
        byte = *m_next++;
        return true;
    }

    const BYTE* m_next = nullptr;
    const BYTE* m_end = nullptr;
};

// A window over bytes in memory, all there at once.
class CMemoryWindow : public CByteWindow {
public:
    CMemoryWindow(const BYTE* bytes, size_t count)
    {
        m_next = bytes;
        m_end = bytes + count;
    }
    bool Refill() override { return false; }
};

// Writes exactly count bytes: a control byte n >= 0 copies n + 1 bytes, n < 0 repeats the
// next byte 1 - n times, and -128 takes one byte and writes nothing. Runs are cut at
// count and their surplus source bytes are not read. 1 when count bytes were written, 0 as
// soon as the source fails (the output written so far stays).
BOOL PackBitsDecode(BlockByteSource source, LPARAM context, BYTE* output, DWORD count);
// The same from a window: the same source bytes taken, run by run, and the same output, but
// for the bytes after those written when the source fails, which a run may have changed.
BOOL PackBitsDecode(CByteWindow& source, BYTE* output, DWORD count);

// One row of one-dimensional modified Huffman code into a 1-bit row (1 = black) of
// (width + 7) / 8 bytes, starting white, on a new source byte. Runs past the width are
// clipped. An end-of-line code, an invalid code or an empty source ends the row. 1 when
// exactly width pixels were produced.
BOOL FaxRowDecode(BlockByteSource source, LPARAM context, BYTE* row, WORD width);
// The same from a window: codes are looked up whole in tables while the window holds the
// bytes they may need, and walked bit by bit near its end; the same output and the same
// source bytes taken.
BOOL FaxRowDecode(CByteWindow& source, BYTE* row, WORD width);

// Expands an imploded block into destination (at most destinationSize bytes; the count
// written goes to *written when given). The explode result: 0 on success; a stream that
// would write past the destination is bad data (3); a failure to get the work area, or an
// exception, is 100.
unsigned ExplodeBlock(const BYTE* source, DWORD sourceSize, BYTE* destination, DWORD destinationSize,
                      DWORD* written = nullptr);
constexpr unsigned kExplodeInterrupted = 100;

// The one raw deflate of stored blocks (level 9, a 2^13-byte window, memory level 6), over
// the archive kit's memory stores; both answer the kit's status (archive::kStatusOk).
// Inflating refuses output beyond maxOutput bytes as damaged data.
int DeflateStore(const archive::MemoryStore& input, archive::MemoryStore& output);
int InflateStore(const archive::MemoryStore& input, archive::MemoryStore& output, size_t maxOutput);

// A memory store that is not watched while it grows.
class CQuietStore : public archive::MemoryStore {
public:
    using archive::MemoryStore::MemoryStore;

protected:
    void OnGrow(size_t) override {}
};

// Raw deflate blocks of the bitmap data record, at most 0xFFFF bytes each way. Blocks
// handed out are run-time heap blocks (ProgramFree).
// Deflate: 0 with the block and its size; -9 when memory runs out.
ERRORCODE DeflateBlock(const BYTE* source, DWORD sourceSize, BYTE** block, DWORD* blockSize);
// Inflate: 0 with exactly expectedSize bytes; -3 for data that does not expand to that.
ERRORCODE InflateBlock(const BYTE* source, DWORD sourceSize, DWORD expectedSize, BYTE** block);

// The program's one LZW decoder (GIF and TIFF readers; one decode at a time).
struct CLzwDecoderState {
    static constexpr uint16_t kWorkAreaSize = 32767;
    static constexpr int kMaxCodes = 4096;

    LPARAM m_source = 0;
    BOOL m_gifForm = FALSE;
    int16_t m_clearCode = 0;
    int16_t m_endCode = 0;
    int16_t m_firstFree = 0;
    int16_t m_initialWidth = 0;
    int16_t m_firstLimit = 0;
    // The work area, divided: a prefix and a suffix for each code, then the output area.
    uint16_t* m_prefix = nullptr;
    BYTE* m_suffix = nullptr;
    BYTE* m_output = nullptr;
    uint16_t m_outputSize = 0;
    // Running state.
    int16_t m_codeWidth = 0;
    int16_t m_widthLimit = 0;
    int16_t m_nextFree = 0;
    int16_t m_oldCode = 0;
    int16_t m_firstCharacter = 0;
    int16_t m_bitCount = 0;
    DWORD m_bitBuffer = 0;
    uint16_t m_outputCount = 0;
    uint16_t m_blockLeft = 0;
};
extern CLzwDecoderState g_lzwDecoder;

// Sets the running state back to the start values and the other counters to 0.
void ResetLzwDecoderState();
// Sets *workArea to null, then for code sizes up to 8 allocates the 32,767-byte work area
// and sets the decoder up; *workArea stays null when the allocation fails.
void InitLzwDecoder(LPARAM source, int16_t codeSize, BOOL gifForm, void** workArea);
void FreeLzwDecoder(void** workArea);
