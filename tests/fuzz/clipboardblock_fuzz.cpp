// The block of the program's private clipboard format, as any program may put it there:
// whatever the bytes, a block is read only when whole with its path ending inside it, it
// writes back to the bytes it was read from (up to the path's end), and its path is tried as
// a clipboard file without reading past the block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "view/clipboard/clipboardblock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Copied so that a read past the given bytes is one past a block of exactly their size.
    std::vector<uint8_t> bytes(data, data + size);
    clipblock::Block block;
    if (!clipblock::Decode(bytes.data(), bytes.size(), &block))
        return 0;
    if (bytes.size() < clipblock::kSize || block.path.size() >= clipblock::kPathSize)
        std::abort();
    BYTE again[clipblock::kSize];
    if (!clipblock::Encode(block, again) || std::memcmp(again, bytes.data(), 8 + block.path.size()) != 0 ||
        std::memcmp(again + 268, bytes.data() + 268, 16) != 0)
        std::abort();
    clipblock::IsClipboardFile(block.path, "C:\\TMP");
    return 0;
}
