/*
 * Gives the render tests a pixel check that explains its failures, a maker of one-colour PNG
 * images, and the plain colours they compare with.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

namespace RenderTesting {

// The tolerance applies to each channel separately, alpha included, so a pixel of the right colour
// but wrong opacity fails. Channels are compared as int so that a difference can go below zero,
// and printed as int so that they read as numbers.
inline ::testing::AssertionResult PixelIs(const Engine::Texture2D& t, int x, int y, Engine::Color32 want,
                                          int tolerance = 0) {
    const Engine::Color32 got = t.GetPixel(x, y);
    const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (near(got.r, want.r) && near(got.g, want.g) && near(got.b, want.b) && near(got.a, want.a))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << int(got.r) << "," << int(got.g) << "," << int(got.b)
           << "," << int(got.a) << "; expected " << int(want.r) << "," << int(want.g) << "," << int(want.b)
           << "," << int(want.a) << " (tolerance " << tolerance << ")";
}

// Encoding a real texture lets a test feed an image loader without a file on disk.
inline std::vector<std::uint8_t> SolidPng(int w, int h, Engine::Color32 c) {
    Engine::Texture2D t(w, h);
    t.Fill(c);
    return t.EncodePNG();
}

constexpr Engine::Color32 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255}, kClear{0, 0, 0, 0}, kMagenta{255, 0, 255, 255};

}  // namespace RenderTesting
