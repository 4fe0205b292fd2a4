// Compressed blocks: the first byte picks the decoder (stored deflate blocks of both
// layers, imploded blocks, PackBits runs, fax rows), the next two give the expected or
// output size, and the rest is the compressed data.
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
        std::vector<BYTE> out(wanted);
        PackBitsDecode(&CMemoryByteSource::Next, reinterpret_cast<LPARAM>(&bytes), out.data(), wanted);
        break;
    }
    case 4: {
        CMemoryByteSource bytes{source, sourceSize};
        WORD width = static_cast<WORD>(wanted % 4096);
        std::vector<BYTE> row((width + 7) / 8 + 1);
        for (DWORD rows = 0; rows <= sourceSize && bytes.m_left > 0; ++rows)
            if (!FaxRowDecode(&CMemoryByteSource::Next, reinterpret_cast<LPARAM>(&bytes), row.data(), width))
                break;
        break;
    }
    }
    return 0;
}
