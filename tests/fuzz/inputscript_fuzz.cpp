// The input script of the headless screen: whatever the bytes, the reader answers a list of
// commands whose numbers each command needs are there and whose picture names stay plain
// file names, or an error that names a line of the text; nothing loops or crashes.
#include "platform/user/inputscript.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<user::ScriptCommand> commands;
    std::string error;
    if (!user::ParseInputScript(text, commands, &error)) {
        if (!commands.empty() || error.rfind("line ", 0) != 0)
            std::abort();
        return 0;
    }
    using Op = user::ScriptCommand::Op;
    for (const user::ScriptCommand& c : commands) {
        size_t least = 0;
        switch (c.op) {
        case Op::Drag: least = 5; break;
        case Op::Wheel: least = 3; break;
        case Op::Press:
        case Op::Release:
        case Op::Move: least = 2; break;
        case Op::Click:
        case Op::DoubleClick: least = c.atMiddle ? 0 : 2; break;
        case Op::Sleep: least = 1; break;
        case Op::Key:
            if (c.combos.empty())
                std::abort();
            break;
        case Op::Shot:
            if (c.text.find('/') != std::string::npos || c.text.empty() || c.text[0] == '.')
                std::abort();
            break;
        default: break;
        }
        if (c.numbers.size() < least || c.line <= 0)
            std::abort();
    }
    return 0;
}
