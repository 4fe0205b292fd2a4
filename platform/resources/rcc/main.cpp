// orvrc: compiles a resource script into a bundle.
//   orvrc [-d depfile] script.rc bundle.res
//   orvrc -h | --help
// Errors go to stderr as "file:line: error: ..." and the exit status is 1; no bundle
// is left behind then. Wrong arguments: the usage on stderr, exit status 2.
#include "platform/resources/rc.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string EscapeForDepfile(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#')
            out.push_back('\\');
        if (c == '$')
            out.push_back('$');
        out.push_back(c);
    }
    return out;
}

// The bytes go to path.tmp beside the target, which is then renamed over it, so a reader of path
// finds the old file or the new one but not one half written.
bool WriteAtomically(const std::string& path, const std::string& bytes)
{
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    // The inner block has closed the stream by now, so its buffered bytes are handed over before
    // the name changes.
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace

const char kUsage[] = "usage: orvrc [-d depfile] script.rc bundle.res\n"
                      "Compiles the resource script into a resource bundle; with -d also writes the\n"
                      "files the bundle was made from into depfile, as a make rule.\n";

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::string depfile;
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "-d") == 0) {
        depfile = argv[arg + 1];
        arg += 2;
    }
    // Only a leading -d is taken above. A dash at the start of a remaining argument is refused
    // even when the count is right, so a file named that way has to be given as ./-name.
    bool option = false;
    for (int i = arg; i < argc; ++i)
        option = option || argv[i][0] == '-';
    if (argc - arg != 2 || option) {
        if (option)
            std::fprintf(stderr, "orvrc: unknown option or misplaced -d\n");
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string script = argv[arg];
    const std::string output = argv[arg + 1];
    std::error_code ec;
    // The old bundle goes before compiling starts, so a failed script cannot leave it behind to
    // pass for fresh output. ec is ignored because a first build has nothing to remove.
    std::filesystem::remove(output, ec);
    try {
        orv::res::CompiledScript compiled = orv::res::CompileScriptFile(script);
        std::string bytes(compiled.bundle.begin(), compiled.bundle.end());
        if (!WriteAtomically(output, bytes)) {
            std::fprintf(stderr, "%s: error: cannot write the bundle\n", output.c_str());
            return 1;
        }
        if (!depfile.empty()) {
            // One rule with the bundle as target and the inputs on continued lines, so a change to
            // an included file also makes the bundle out of date.
            std::string text = EscapeForDepfile(output) + ":";
            for (const std::string& input : compiled.inputs)
                text += " \\\n  " + EscapeForDepfile(input);
            text += "\n";
            if (!WriteAtomically(depfile, text)) {
                std::fprintf(stderr, "%s: error: cannot write the dependency file\n", depfile.c_str());
                return 1;
            }
        }
    } catch (const orv::res::ScriptError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
