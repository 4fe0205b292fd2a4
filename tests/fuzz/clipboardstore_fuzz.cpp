// The clipboard formats another program of the user's shared: whatever the bytes, the form is
// taken whole or refused whole, a taken form writes back to the same bytes, and nothing reads
// past the end.
#include <cstdint>
#include <cstdlib>

#include "platform/user/clipboardstore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    user::SharedClipboard shared;
    if (!user::ParseSharedClipboard(data, size, &shared))
        return shared.formats.empty() ? 0 : (std::abort(), 0);
    if (shared.formats.size() > user::kMaxSharedFormats)
        std::abort();
    const std::string again = user::FormatSharedClipboard(shared);
    if (again.size() != size || again.compare(0, size, reinterpret_cast<const char*>(data), size) != 0)
        std::abort();
    return 0;
}
