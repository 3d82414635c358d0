#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/render/Texture2D.h"

namespace Testing {

// Pixels of two pictures of one size that differ by more than `level` in some channel.
inline int DifferentPixels(const Engine::Texture2D& got, const Engine::Texture2D& want, int level) {
    int off = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            const auto a = got.GetPixel(x, y), b = want.GetPixel(x, y);
            if (std::abs(a.r - b.r) > level || std::abs(a.g - b.g) > level || std::abs(a.b - b.b) > level ||
                std::abs(a.a - b.a) > level)
                ++off;
        }
    return off;
}

// The frame against its expected picture: a pixel counts as different past 8 levels in a channel
// (text edges come out a little differently from one FreeType to the next), and at most one pixel in
// `onePer` may. `missing` is said when there is no picture yet.
inline void ExpectLikePicture(const Engine::Texture2D& got, const std::filesystem::path& path, int onePer,
                              const std::string& missing = "") {
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << path.string() << missing;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const auto want = Engine::Texture2D::LoadPNG(bytes, path.filename().string());
    ASSERT_FALSE(want->isFallback());
    ASSERT_EQ(want->width(), got.width());
    ASSERT_EQ(want->height(), got.height());
    const int off = DifferentPixels(got, *want, 8);
    EXPECT_LE(off, got.width() * got.height() / onePer) << off << " pixels differ from " << path.string();
}

}  // namespace Testing
