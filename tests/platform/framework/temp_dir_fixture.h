// A fresh temporary directory for each test, removed with everything in it afterwards.
#pragma once

#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <string>

class TempDirTest : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return m_tmp.File(name); }

    CTestDirectory m_tmp{"orv-framework"};
    std::string m_dir = m_tmp.Path();
};
