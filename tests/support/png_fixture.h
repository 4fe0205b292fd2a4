// Expected pictures kept as PNG files beside the tests: read back, and a drawn picture
// compared with its fixture pixel for pixel. ORV_UPDATE_FIXTURES=1 writes the fixtures anew
// from what the test drew; look at them before committing.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvtest {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // rows top down, three bytes a pixel
};

// Reads an 8-bit RGB PNG (what the platform's PNG writer makes); false for anything else.
inline bool ReadPng(const std::string& path, Picture* out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8) {
            out->width = static_cast<int>(png_get_image_width(png, info));
            out->height = static_cast<int>(png_get_image_height(png, info));
            out->rgb.assign(static_cast<size_t>(out->width) * out->height * 3, 0);
            for (int y = 0; y < out->height; ++y)
                png_read_row(png, out->rgb.data() + static_cast<size_t>(y) * out->width * 3, nullptr);
            ok = true;
        }
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    std::fclose(f);
    return ok;
}

inline bool UpdatingFixtures()
{
    const char* update = std::getenv("ORV_UPDATE_FIXTURES");
    return update && update[0] == '1' && update[1] == '\0';
}

// Compares the picture written at `shot` with the fixture `fixture` (copied over first when
// fixtures are being updated), and says how many pixels differ and in which rectangle.
inline void ExpectPngMatchesFixture(const std::string& shot, const std::string& fixture)
{
    if (UpdatingFixtures())
        std::filesystem::copy_file(shot, fixture, std::filesystem::copy_options::overwrite_existing);
    Picture drawn, expected;
    ASSERT_TRUE(ReadPng(shot, &drawn)) << shot;
    ASSERT_TRUE(ReadPng(fixture, &expected)) << "no fixture " << fixture << " (ORV_UPDATE_FIXTURES=1 writes it)";
    ASSERT_EQ(drawn.width, expected.width) << fixture;
    ASSERT_EQ(drawn.height, expected.height) << fixture;
    int differing = 0;
    int left = drawn.width, top = drawn.height, right = -1, bottom = -1;
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x) {
            const size_t i = (static_cast<size_t>(y) * drawn.width + x) * 3;
            if (std::equal(drawn.rgb.begin() + i, drawn.rgb.begin() + i + 3, expected.rgb.begin() + i))
                continue;
            ++differing;
            left = std::min(left, x), top = std::min(top, y);
            right = std::max(right, x), bottom = std::max(bottom, y);
        }
    EXPECT_EQ(differing, 0) << fixture << " differs in " << differing << " pixels, within (" << left << "," << top
                            << ")-(" << right << "," << bottom << "); the picture drawn is " << shot
                            << " (kept when ORV_SCREENSHOT_DIR names a directory)";
}

}  // namespace orvtest
