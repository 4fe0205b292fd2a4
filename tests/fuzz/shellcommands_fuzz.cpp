// The shell's command texts on arbitrary bytes: the reader must answer, never crash, and
// what it accepts must come back the same when written in the handed-over form again.
#include "platform/user/singleinstance.h"
#include "platform/winframework/winapp.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    std::vector<AfxShellCommand> commands;
    if (!AfxParseShellCommands(text.c_str(), commands))
        return 0;
    if (commands.empty())
        std::abort();
    std::string again;
    for (const AfxShellCommand& c : commands)
        again += SingleInstance::Command(c.verb, c.args);
    std::vector<AfxShellCommand> reread;
    if (!AfxParseShellCommands(again.c_str(), reread) || reread.size() != commands.size())
        std::abort();
    for (size_t i = 0; i < commands.size(); ++i)
        if (reread[i].verb != commands[i].verb || reread[i].args != commands[i].args)
            std::abort();
    return 0;
}
