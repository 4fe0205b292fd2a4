// Photo CD image packs through the library stand-in: the input's first bytes choose the
// rectangles asked for, the rest is the pack, handed over as an in-memory file.
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "graphics/readers/pcdreader.h"
#include "tests/fuzz/fuzz_support.h"

// Writes the pack into an anonymous memory file, opens it by path through the library table, and
// reads blocks at each resolution the library accepts. Four words taken first from the input shape
// one rectangle, which is reused at each resolution; a second read covers the top rows. The
// descriptor stays open until the library has closed its handle, because the path refers to it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool registered = (photocd::RegisterPhotoCdLibrary(), true);
    (void)registered;
    fuzz::Input input(data, size);
    uint16_t choice[4] = {input.Word(), input.Word(), input.Word(), input.Word()};
    int fd = memfd_create("pack", 0);
    if (fd < 0)
        return 0;
    if (write(fd, input.Rest(), input.RestSize()) != static_cast<ssize_t>(input.RestSize())) {
        close(fd);
        return 0;
    }
    // Opening this path gives a new file offset at 0, although the write left the descriptor's own
    // at the end.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    int16_t handle = 0;
    if (g_photoCdLibrary.Open(path.c_str(), &handle) == 0) {
        uint32_t mask = 0;
        int16_t count = 0;
        uint8_t info[photocd::kImageInfoSize];
        g_photoCdLibrary.ReadImageInfo(handle, info);
        g_photoCdLibrary.GetCount(handle, &mask, &count);
        // Starts at -1 to include a negative index; a refused index is skipped.
        for (int16_t index = -1; index <= 3; ++index) {
            if (g_photoCdLibrary.SetResolution(handle, index) != 0)
                continue;
            photocd::Rect size{};
            g_photoCdLibrary.GetSize(handle, &size);
            // A rectangle from the input, inside or outside the image.
            photocd::Rect rect{static_cast<int16_t>(choice[0] % 900 - 50), static_cast<int16_t>(choice[1] % 600 - 50),
                               static_cast<int16_t>(choice[2] % 900), static_cast<int16_t>(choice[3] % 600)};
            // Three bytes for each pixel across, so a width of 768 gives 2304 bytes a row; the
            // buffer holds one row more than the height.
            int32_t stride = 3 * size.right;
            std::vector<uint8_t> block(size_t(stride) * (size.bottom + 1));
            g_photoCdLibrary.GetBlock(handle, &rect, block.data(), stride);
            photocd::Rect whole{0, 0, size.right, static_cast<int16_t>(size.bottom < 8 ? size.bottom : 8)};
            g_photoCdLibrary.GetBlock(handle, &whole, block.data(), stride);
        }
        g_photoCdLibrary.Close(handle);
    }
    close(fd);
    return 0;
}
