// The registry file reader on arbitrary bytes: it must answer, never crash, and what it
// accepts must come back unchanged through the writer.
#include "platform/registry/registry.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<orv::registry::StoredKey> keys;
    if (!orv::registry::ParseRegistry(std::span<const uint8_t>(data, size), keys))
        return 0;
    std::vector<uint8_t> again = orv::registry::SerializeRegistry(keys);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data))
        std::abort();
    return 0;
}
