// A palette with its own buffer of 256 RGB entries, for tests that read sources directly.
#pragma once

#include <cstdint>

#include "pageobjects/imagesource.h"

struct TestPalette : CImagePalette {
    uint8_t rgb[256][3] = {};
    TestPalette() { m_entries = &rgb[0][0]; }
    TestPalette(const TestPalette&) = delete;
    TestPalette& operator=(const TestPalette&) = delete;
};
