// Text files in a per-test directory for the application core's tests.
#pragma once

#include "tests/storage/support/temp_directory.h"

#include <string>
#include <vector>

inline std::string WriteText(const CTestDirectory& dir, const std::string& name, const std::string& text)
{
    return dir.Make(name, std::vector<uint8_t>(text.begin(), text.end()));
}

inline std::string ReadText(const CTestDirectory& dir, const std::string& name)
{
    std::vector<uint8_t> bytes = dir.Contents(dir.File(name));
    return std::string(bytes.begin(), bytes.end());
}
