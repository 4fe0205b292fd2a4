// The resource script compiler: script text (syntax in bundle.h) to a bundle image.
// Used by the build's host program (rcc/main.cpp) and by tests.
#pragma once

#include "platform/base/windef.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orv::res {

// A fault in a script, with the file and line it was found at.
class ScriptError : public std::runtime_error {
public:
    ScriptError(const std::string& file, int line, const std::string& message);
    const std::string& File() const { return file_; }
    int Line() const { return line_; }

private:
    std::string file_;
    int line_;
};

struct CompiledScript {
    std::vector<BYTE> bundle;
    std::vector<std::string> inputs;  // every file read, the script first
};

// Throws ScriptError. Relative file names in the script are taken from the directory
// of the file that names them; `fileName` stands for the text's own file.
CompiledScript CompileScriptFile(const std::string& path);
CompiledScript CompileScriptText(std::string_view text, const std::string& fileName);

}  // namespace orv::res
