// The text frame objects of every page of a document database made from the bytes: placed,
// described, copied and drawn; damaged frame records, chains and layouts must answer a code,
// draw empty and leave the rest of the page drawn, never loop or crash.
#include "tests/text/support/framefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    framefuzz::Run(data, size);
    return 0;
}
