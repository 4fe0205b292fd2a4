// Projects made end to end as a person makes them: the built program, started afresh for each
// sitting, driven through its menus, keys and mouse by the scripts in this folder (one folder a
// project, its sittings in name order), on the headless screen. Each sitting must end on its
// own; the screens it took are compared with the pictures kept beside its script, each PDF it
// printed is rasterised by pdftoppm and compared page by page, and each saved project is listed
// by libgsf's gsf tool. Every sitting's step times are printed from its log.
#include "tests/support/child_process.h"
#include "tests/support/png_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Scenario {
    const char* name;  // the folder of its scripts and pictures
    // What the sittings leave behind: projects saved (under the user's data folder) and the
    // entries gsf must list in each, and PDFs printed (in the documents folder) with their pages.
    std::vector<std::pair<std::string, std::vector<std::string>>> projects;
    std::vector<std::pair<std::string, int>> pdfs;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class ScenarioTest : public ::testing::TestWithParam<Scenario> {
protected:
    ScenarioTest() : dir("orv-scenario")
    {
        for (const char* d : {"install", "data", "config", "run", "home", "out"})
            fs::create_directories(dir.File(d));
        fs::permissions(dir.File("run"), fs::perms::owner_all);
        fs::copy(std::string(ORV_SOURCE_DIR) + "/resources/program", dir.File("install"), fs::copy_options::recursive);
        // The desktop's message bus library keeps memory it never frees; no leak of ours.
        std::ofstream(dir.File("lsan.supp")) << "leak:libdbus-1.so\n";
    }

    static std::string Folder(const std::string& name)
    {
        return std::string(ORV_SOURCE_DIR) + "/tests/app/scenarios/" + name;
    }

    // One sitting: the program started with the script, until it ends by itself.
    int Sitting(const std::string& script, const std::string& out, std::string& err)
    {
        const std::map<std::string, std::optional<std::string>> env{
            {"HOME", dir.File("home")},
            {"XDG_CONFIG_HOME", dir.File("config")},
            {"XDG_DATA_HOME", dir.File("data")},
            {"XDG_RUNTIME_DIR", dir.File("run")},
            {"ORV_INSTALL_DIR", dir.File("install")},
            {"ORV_RESOURCE_DIR", std::string(ORV_BINARY_DIR) + "/resources"},
            {"CUPS_SERVER", dir.File("no-scheduler.sock")},
            {"ORV_DISPLAY", std::string("headless")},
            {"ORV_SCREEN_SIZE", std::string("800x600")},
            {"ORV_SCREEN_SCALE", std::string("1")},
            {"ORV_INPUT_SCRIPT", script},
            {"ORV_INPUT_SCRIPT_OUTPUT", out},
            {"LSAN_OPTIONS", "suppressions=" + dir.File("lsan.supp")},
            {"TRBUSER", std::nullopt},
            {"ORV_DRIVES_INI", std::nullopt},
            {"PRINTER", std::nullopt},
            {"LPDEST", std::nullopt},
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
        };
        const std::string errPath = out + "/stderr", outPath = out + "/stdout";
        const std::string program = std::string(ORV_BINARY_DIR) + "/app/orv";
        CChildProcess child([&](CChildProcess&) {
            for (const auto& [k, v] : env)
                v ? setenv(k.c_str(), v->c_str(), 1) : unsetenv(k.c_str());
            int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(dir.File("home").c_str()) != 0)
                return 126;
            char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
            execv(program.c_str(), argv);
            return 127;
        });
        const int code = child.Wait(240000);
        err = Slurp(errPath);
        return code;
    }

    CTestDirectory dir;
};

TEST_P(ScenarioTest, MadeSavedAndPrintedAsAPersonDoes)
{
    const Scenario& s = GetParam();
    std::vector<std::string> scripts;
    for (const auto& entry : fs::directory_iterator(Folder(s.name)))
        if (entry.path().extension() == ".orvscript")
            scripts.push_back(entry.path().string());
    std::sort(scripts.begin(), scripts.end());
    ASSERT_FALSE(scripts.empty()) << "no scripts in " << Folder(s.name);
    // The pictures beside the scripts are the person's own, in a folder of the user's data
    // (C:\PICTURES to the program).
    for (const auto& entry : fs::directory_iterator(Folder(s.name)))
        if (entry.path().extension() == ".BMP") {
            fs::create_directories(dir.File("data/orv/PICTURES"));
            fs::copy_file(entry.path(), dir.File("data/orv/PICTURES/" + entry.path().filename().string()));
        }
    for (const std::string& script : scripts) {
        const std::string sitting = fs::path(script).stem().string();
        const std::string out = dir.File("out/" + sitting);
        fs::create_directories(out);
        std::string err;
        const int code = Sitting(script, out, err);
        std::printf("%s, %s:\n%s", s.name, sitting.c_str(), Slurp(out + "/script.log").c_str());
        ASSERT_EQ(code, 0) << sitting << " did not end well; its messages:\n" << err;
        // Every picture the sitting took, against the one kept beside the script.
        for (const auto& entry : fs::directory_iterator(out)) {
            if (entry.path().extension() != ".png")
                continue;
            const std::string name = entry.path().filename().string();
            const std::string shot = dir.Picture(std::string(s.name) + "-" + sitting + "-" + name);
            if (shot != entry.path().string())
                fs::copy_file(entry.path(), shot, fs::copy_options::overwrite_existing);
            orvtest::ExpectPngMatchesFixture(shot, Folder(s.name) + "/" + sitting + "-" + name);
        }
    }
    for (const auto& [project, entries] : s.projects) {
        const std::string path = dir.File("data/orv/" + project);
        ASSERT_TRUE(fs::exists(path)) << project << " was not saved";
        std::string listing;
        ASSERT_EQ(RunTool({"gsf", "list", path}, "", dir.File("gsf.txt")), 0) << project;
        listing = Slurp(dir.File("gsf.txt"));
        for (const std::string& e : entries)
            EXPECT_NE(listing.find(e), std::string::npos) << project << " lacks " << e << ":\n" << listing;
    }
    for (const auto& [pdf, pages] : s.pdfs) {
        const std::string path = dir.File("home/" + pdf);
        ASSERT_TRUE(fs::exists(path)) << pdf << " was not printed";
        const std::string prefix = dir.File("page");
        ASSERT_EQ(RunTool({"pdftoppm", "-r", "50", "-png", path, prefix}, "", dir.File("pdftoppm.txt")), 0);
        std::vector<std::string> rendered;
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            if (entry.path().filename().string().starts_with("page-"))
                rendered.push_back(entry.path().string());
        std::sort(rendered.begin(), rendered.end());
        ASSERT_EQ(static_cast<int>(rendered.size()), pages) << pdf;
        for (int p = 0; p < pages; ++p) {
            const std::string shot = dir.Picture(std::string(s.name) + "-printed-" + std::to_string(p + 1) + ".png");
            if (shot != rendered[p])
                fs::copy_file(rendered[p], shot, fs::copy_options::overwrite_existing);
            orvtest::ExpectPngMatchesFixture(shot, Folder(s.name) + "/printed-" + std::to_string(p + 1) + ".png");
            fs::remove(rendered[p]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Projects, ScenarioTest,
                         ::testing::Values(Scenario{"card",
                                                    {{"ORV/USER001/PROJECTS/Card1.orv", {"ORV Document"}}},
                                                    {{"Card1.orv.pdf", 1}}},
                                           Scenario{"calendar",
                                                    {{"ORV/USER001/PROJECTS/Calendar1.orv", {"ORV Document"}}},
                                                    {{"Calendar1.orv.pdf", 1}}},
                                           Scenario{"labels",
                                                    {{"ORV/USER001/PROJECTS/Labels1.orv", {"ORV Document"}}},
                                                    {{"Labels1.orv.pdf", 2}}},
                                           Scenario{"envelope",
                                                    {{"ORV/USER001/PROJECTS/Envelope1.orv", {"ORV Document"}}},
                                                    {{"Envelope1.orv.pdf", 1}}}),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
