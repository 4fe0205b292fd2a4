// Compressed blocks: the first byte picks the decoder (stored deflate blocks of both
// layers, imploded blocks, PackBits runs, fax rows), the next two give the expected or
// output size, and the rest is the compressed data. PackBits runs and fax rows go through
// both roads, bytes one at a time and a window of bytes, which must write the same and take
// the same bytes.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pageobjects/blockcompression.h"
#include "storage/blockdecoders.h"
#include "storage/memorymanager.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const uint8_t kind = in.Byte();
    const uint16_t wanted = in.Word();
    const uint8_t* source = in.Rest();
    const DWORD sourceSize = static_cast<DWORD>(in.RestSize());
    switch (kind % 5) {
    case 0: {
        void* block = nullptr;
        uint32_t expanded = 0;
        if (ExpandBlock(source, sourceSize, &block, &expanded, nullptr, 0, nullptr))
            FreeGlobalPointer(block);
        std::vector<uint8_t> buffer(wanted);
        void* into = nullptr;
        ExpandBlock(source, sourceSize, &into, &expanded, buffer.data(), wanted, nullptr);
        break;
    }
    case 1: {
        BYTE* block = nullptr;
        if (InflateBlock(source, sourceSize, wanted, &block) == ERRORCODE_None)
            ProgramFree(block);
        break;
    }
    case 2: {
        std::vector<BYTE> out(wanted);
        DWORD written = 0;
        ExplodeBlock(source, sourceSize, out.data(), wanted, &written);
        break;
    }
    case 3: {
        CMemoryByteSource bytes{source, sourceSize};
        CMemoryWindow window(source, sourceSize);
        std::vector<BYTE> out(wanted, 0xEE), also(wanted, 0xEE);
        BOOL a = PackBitsDecode(&CMemoryByteSource::Next, reinterpret_cast<LPARAM>(&bytes), out.data(), wanted);
        BOOL b = PackBitsDecode(window, also.data(), wanted);
        // A failed window decode may have changed the output past what it wrote.
        if (a != b || (a && out != also) || window.m_end - window.m_next != static_cast<ptrdiff_t>(bytes.m_left))
            std::abort();
        break;
    }
    case 4: {
        CMemoryByteSource bytes{source, sourceSize};
        CMemoryWindow window(source, sourceSize);
        WORD width = static_cast<WORD>(wanted % 4096);
        std::vector<BYTE> row((width + 7) / 8 + 1, 0x5A), also = row;
        for (DWORD rows = 0; rows <= sourceSize && bytes.m_left > 0; ++rows) {
            BOOL a = FaxRowDecode(&CMemoryByteSource::Next, reinterpret_cast<LPARAM>(&bytes), row.data(), width);
            BOOL b = FaxRowDecode(window, also.data(), width);
            if (a != b || row != also || window.m_end - window.m_next != static_cast<ptrdiff_t>(bytes.m_left))
                std::abort();
            if (!a)
                break;
        }
        break;
    }
    }
    return 0;
}
