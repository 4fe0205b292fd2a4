// A send-files plug-in that sends nothing: it copies the files of the folder it is given
// into the folder of ORV_TEST_SEND_RECORD, writes the folder's path into "folder.txt" there,
// reports the stages 0 to 5 and one (100) that no program knows, and answers ORV_TEST_SEND_RESULT (0 when unset).
#include "platform/outside/sendfiles/sendfiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

extern "C" __attribute__((visibility("default"))) int16_t send_files(const char* folder,
                                                                      orv::sendfiles::ProgressProc progress,
                                                                      void* data)
{
    const char* record = std::getenv("ORV_TEST_SEND_RECORD");
    if (!record || !folder)
        return 99;
    std::error_code ec;
    fs::create_directories(fs::path(record) / "files", ec);
    std::ofstream(fs::path(record) / "folder.txt") << folder;
    if (progress)
        for (int16_t stage = 0; stage <= 2; ++stage)
            progress(stage, data);
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        fs::copy_file(e.path(), fs::path(record) / "files" / e.path().filename(), fs::copy_options::overwrite_existing, ec);
    if (progress)
        for (int16_t stage : {3, 4, 5, 100})
            progress(stage, data);
    const char* result = std::getenv("ORV_TEST_SEND_RESULT");
    return static_cast<int16_t>(result ? std::atoi(result) : 0);
}
