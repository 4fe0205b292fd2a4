// Text, style and frame records of a document database made from the bytes: every record that
// opens is walked (characters, paragraphs, the style at each position, frame lines and the
// frame of a position) and edited (typing, deleting, styling), each step answering a code.
#include "tests/text/support/textfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    textfuzz::Run(data, size);
    return 0;
}
