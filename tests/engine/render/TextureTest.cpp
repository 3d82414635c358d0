/*
 * Checks how textures are made from PNG bytes, refused, written to and copied between. The helpers
 * build images in memory, and the tests read back pixels, names, log entries and the stored
 * premultiplied words. A bad image yields a magenta fallback and one error entry, while a bad size
 * given to a constructor, or a bad byte count given to SetPixels, throws. The memory test forks a
 * child and gets its measurement back through a pipe. The copy tests work out the expected words
 * on their own and compare them with the target's.
 */
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "engine/assets/Asset.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "support/PlayerFixture.h"

using namespace RenderTesting;
using Engine::Color32;
using Engine::Texture2D;

namespace {

// Every sample is 200, alpha included where there is one: 1 channel is grey, 2 grey with alpha, 3
// RGB.
std::vector<std::uint8_t> StbPng(int w, int h, int channels) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * channels, 200);
    std::vector<std::uint8_t> out;
    // The callback is a plain C function pointer, so the lambda captures nothing and gets the
    // vector through ctx. It appends, so output arriving in several pieces still joins up.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(ctx);
            o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &out, w, h, channels, pixels.data(), w * channels);
    return out;
}

}  // namespace

TEST(RenderTexture, PngRoundTripKeepsStraightAlpha) {
    Texture2D t(3, 2);
    t.SetPixel(0, 0, {255, 0, 0, 255});
    t.SetPixel(1, 0, {10, 200, 30, 128});
    t.SetPixel(2, 1, {0, 0, 255, 1});
    const auto png = t.EncodePNG();
    Testing::LogCapture log;
    auto back = Texture2D::LoadPNG(png, "round.png");
    EXPECT_TRUE(log.entries().empty());
    ASSERT_FALSE(back->isFallback());
    ASSERT_EQ(back->width(), 3);
    ASSERT_EQ(back->height(), 2);
    EXPECT_TRUE(PixelIs(*back, 0, 0, {255, 0, 0, 255}));
    // Premultiplied storage rounds a half-transparent colour by at most one step.
    EXPECT_TRUE(PixelIs(*back, 1, 0, {10, 200, 30, 128}, 1));
    // This pixel was never set, so it also shows that a new texture starts out clear.
    EXPECT_TRUE(PixelIs(*back, 0, 1, kClear));
    // With alpha 1 a premultiplied channel can hold just 0 or 1, so the alpha alone is compared.
    EXPECT_EQ(back->GetPixel(2, 1).a, 1);
    // Reading outside the texture gives a default colour instead of failing, on either side.
    EXPECT_EQ(back->GetPixel(-1, 0), Color32{});
    EXPECT_EQ(back->GetPixel(3, 0), Color32{});
}

TEST(RenderTexture, LoadsGreyAndPalettedPngsAsRgba) {
    for (int channels : {1, 2, 3}) {
        auto t = Texture2D::LoadPNG(StbPng(4, 4, channels), "c.png");
        ASSERT_FALSE(t->isFallback()) << channels;
        EXPECT_EQ(t->GetPixel(3, 3).r, 200) << channels;
        // Two channels carry their own alpha of 200; the others have none and must come out
        // opaque. The red above survives premultiplying at alpha 200: 200 * 200 / 255 rounds to
        // 157, and 157 * 255 / 200 rounds back to 200.
        EXPECT_EQ(t->GetPixel(3, 3).a, channels == 2 ? 200 : 255) << channels;
    }
}

TEST(RenderTexture, LoadsFromAnAsset) {
    Engine::Asset asset("ui/dot.png", SolidPng(2, 2, kGreen));
    auto t = Texture2D::Load(asset);
    EXPECT_EQ(t->name(), "ui/dot.png");
    EXPECT_TRUE(PixelIs(*t, 1, 1, kGreen));
}

TEST(RenderTexture, BadImagesLogOneLineAndShowMagenta) {
    auto good = SolidPng(4, 4, kBlue);
    // Twenty bytes are the signature (8), the length and type of IHDR (8) and the width (4), so
    // the cut falls inside the header.
    auto truncated = std::vector<std::uint8_t>(good.begin(), good.begin() + 20);
    auto corruptBody = good;
    // Byte 41 is where the data of the chunk after IHDR begins: 8 of signature, 25 of IHDR, 8 of
    // length and type. The last 12 bytes are IEND. The header stays valid, so the failure has to
    // come from the body.
    for (std::size_t i = 41; i < corruptBody.size() - 12; ++i)
        corruptBody[i] ^= 0x5a;
    auto wide = StbPng(8193, 1, 1), tall = StbPng(1, 8193, 1);
    Engine::ImageLimits small;
    // One byte less than the file has, so an otherwise good image is refused for its length alone.
    small.maxBytes = good.size() - 1;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        Engine::ImageLimits limits;
        const char* why;
    } cases[] = {
        {"empty", {}, {}, "no image data"},
        {"not a png", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, {}, "not a PNG"},
        {"truncated", truncated, {}, "corrupt PNG"},
        {"corrupt body", corruptBody, {}, "corrupt PNG"},
        {"wider than 8192", wide, {}, "8193x1"},
        {"taller than 8192", tall, {}, "1x8193"},
        {"more bytes than allowed", good, small, "more than the limit"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the count of one below covers this load alone.
        Testing::LogCapture log;
        auto t = Texture2D::LoadPNG(c.bytes, c.name, c.limits);
        ASSERT_TRUE(t) << c.name;
        EXPECT_TRUE(t->isFallback()) << c.name;
        EXPECT_TRUE(PixelIs(*t, 0, 0, kMagenta)) << c.name;
        EXPECT_EQ(t->name(), c.name);
        const auto entries = log.entries();
        ASSERT_EQ(entries.size(), 1u) << c.name;
        EXPECT_EQ(entries[0].type, Engine::LogType::Error) << c.name;
        EXPECT_NE(entries[0].text.find(c.why), std::string::npos) << c.name << ": " << entries[0].text;
        EXPECT_NE(entries[0].text.find(c.name), std::string::npos) << entries[0].text;
    }
}

TEST(RenderTexture, RefusesSizesOutsideTheLimits) {
    const std::pair<int, int> bad[] = {{0, 10}, {10, 0}, {-1, 5}, {5, -3}, {8193, 1}, {1, 8193}};
    for (auto [w, h] : bad) {
        EXPECT_THROW(Engine::RenderTexture(w, h), std::invalid_argument) << w << "x" << h;
        EXPECT_THROW(Texture2D(w, h), std::invalid_argument) << w << "x" << h;
    }
    Engine::RenderTexture rt(2, 3);
    // A new render texture starts dirty over its whole area.
    EXPECT_EQ(rt.dirty().bounds(), (Engine::PixelRect{0, 0, 2, 3}));
}

TEST(RenderTexture, SetPixelsChecksTheSize) {
    Texture2D t(2, 2);
    // A 2x2 texture takes 2 * 2 * 4 = 16 bytes, so 15 is one short. The accepted bytes are all
    // 255, which premultiplying leaves unchanged, so they can be compared exactly.
    std::vector<std::uint8_t> few(15);
    EXPECT_THROW(t.SetPixels(few), std::invalid_argument);
    std::vector<std::uint8_t> four(16, 255);
    t.SetPixels(four);
    EXPECT_EQ(t.GetPixels(), four);
}

namespace {

// A PNG chunk: length, type, data and the CRC over type and data.
void AppendChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    // PNG stores its integers with the high byte first: 13 becomes 0, 0, 0, 13.
    const auto be32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    be32(static_cast<std::uint32_t>(data.size()));
    // Taken after the length is written, because the CRC does not cover the length. For an empty
    // IEND it covers the four type bytes alone.
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    be32(static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// An 8-bit RGBA PNG of one colour, compressed row by row: large images cost little to make or to keep.
// Without `withPixels` it is the header alone, as a file cut short after it.
std::vector<std::uint8_t> OneColourPng(std::uint32_t w, std::uint32_t h, bool withPixels = true) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> ihdr;
    for (std::uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.push_back(static_cast<std::uint8_t>(v >> shift));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
    AppendChunk(png, "IHDR", ihdr);
    if (!withPixels) return png;
    // A row starts with its filter byte, left at 0 for no filtering, so the pixels begin at index
    // 1. For a width of 200 the row is 801 bytes.
    std::vector<std::uint8_t> row(1 + static_cast<std::size_t>(w) * 4);
    for (std::size_t i = 1; i < row.size(); i += 4) {
        row[i] = 30;
        row[i + 1] = 60;
        row[i + 2] = 90;
        row[i + 3] = 200;
    }
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK) return {};
    std::vector<std::uint8_t> idat, buffer(1 << 16);
    // The loop runs h + 1 times: h rounds feed the same row again, and the last feeds nothing and
    // asks zlib to finish the stream.
    for (std::uint32_t y = 0; y <= h; ++y) {
        z.next_in = y < h ? row.data() : nullptr;
        z.avail_in = y < h ? static_cast<uInt>(row.size()) : 0;
        const int flush = y < h ? Z_NO_FLUSH : Z_FINISH;
        // A completely filled buffer may mean that zlib has more output waiting, so deflate is
        // called again until it leaves room. By then the row has been consumed and next_in can be
        // set anew.
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            idat.insert(idat.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    AppendChunk(png, "IDAT", idat);
    AppendChunk(png, "IEND", {});
    return png;
}

// A figure in kB from /proc/self/status ("VmRSS", "VmHWM").
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The colon keeps a longer field name from matching. stol skips the blanks before the
        // number and stops at the unit. A missing field or an unreadable file gives -1.
        if (line.rfind(std::string(field) + ":", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    }
    return -1;
}

}  // namespace

// A size the texture cannot take is refused from the header, naming the size and the limit, before
// the pixels are allocated or read (a header alone is enough to be refused).
TEST(RenderTexture, OversizedPngsAreRefusedByTheirHeader) {
    Engine::ImageLimits narrow;
    // The height keeps its default, hence "100x8192" in the message expected for wide.png.
    narrow.maxWidth = 100;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        Engine::ImageLimits limits;
        const char* why;
    } cases[] = {
        {"huge.png",
         OneColourPng(60000, 60000, false),
         {},
         "PNG of 60000x60000 pixels is larger than the 8192x8192 limit"},
        {"largest.png",
         OneColourPng(0x7fffffff, 1, false),
         {},
         "PNG of 2147483647x1 pixels is larger than the 8192x8192 limit"},
        {"wide.png", OneColourPng(200, 10), narrow, "PNG of 200x10 pixels is larger than the 100x8192 limit"},
    };
    for (const Case& c : cases) {
        Testing::LogCapture log;
        auto t = Texture2D::LoadPNG(c.bytes, c.name, c.limits);
        EXPECT_TRUE(t->isFallback()) << c.name;
        const auto entries = log.entries();
        ASSERT_EQ(entries.size(), 1u) << c.name;
        // The whole text is compared here, so any change to the wording of the message breaks this
        // test.
        EXPECT_EQ(entries[0].text,
                  std::string("Texture \"") + c.name + "\": " + c.why + "; showing the fallback texture");
    }
    // Within the limits the same header with its pixels loads.
    auto t = Texture2D::LoadPNG(OneColourPng(200, 10), "fits.png");
    ASSERT_FALSE(t->isFallback());
    EXPECT_TRUE(PixelIs(*t, 199, 9, {30, 60, 90, 200}, 1));
}

// The largest texture there is, from a small PNG: decoding holds the image in memory once, in the
// texture itself, not a decoder's copy beside it (measured in a child process, whose peak is its own).
TEST(RenderTexture, ALargePngIsDecodedIntoTheTexturesOwnPixels) {
    const int side = Texture2D::kMaxSize;
    const std::vector<std::uint8_t> png = OneColourPng(side, side);
    // The file is small beside the pixels, so its own bytes hardly weigh in the measurement.
    ASSERT_LT(png.size(), 1u << 20);
    int pipes[2];
    ASSERT_EQ(::pipe(pipes), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit: returning would carry on with the remaining tests in a
    // second process, and exit would run handlers and flush buffers copied from the parent.
    if (child == 0) {
        ::close(pipes[0]);
        // Read after the fork, so the pages inherited from the parent count in the baseline and
        // not as growth.
        const long before = StatusKb("VmRSS");
        long grown = -1;
        {
            // The last pixel is checked to show that decoding reached the end. VmHWM is a peak, so
            // a buffer the decoder has already freed still counts. On a failed load grown stays
            // -1, which the parent reports.
            auto t = Texture2D::LoadPNG(png, "atlas.png");
            if (!t->isFallback() && t->width() == side && t->GetPixel(side - 1, side - 1).a == 200)
                grown = StatusKb("VmHWM") - before;
        }
        [[maybe_unused]] const auto n = ::write(pipes[1], &grown, sizeof grown);
        ::_exit(0);
    }
    ::close(pipes[1]);
    long grown = -2;
    // The parent has closed its own write end, so if the child dies without writing, read returns
    // 0 and the test fails instead of waiting forever.
    ASSERT_EQ(::read(pipes[0], &grown, sizeof grown), static_cast<ssize_t>(sizeof grown));
    ::close(pipes[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_GE(grown, 0) << "the PNG did not load";
    // For a side of 8192 this is 262144 kB, and the bound below comes to 327680 kB. A second full
    // copy of the image would need 524288 kB.
    const long pixelsKb = static_cast<long>(side) * side * 4 / 1024;
    // The pixels once, and a quarter more for the decoder's rows and the allocator's own.
    EXPECT_LT(grown, pixelsKb + pixelsKb / 4)
        << "peak growth " << grown << " kB for " << pixelsKb << " kB of pixels";
    std::printf("decoding %dx%d grew the peak resident size by %ld kB (%ld kB of pixels)\n", side, side,
                grown, pixelsKb);
}

namespace {

// Each pixel its own colour, some half transparent, so a copy shows where every pixel came from.
std::shared_ptr<Texture2D> Numbered(int w, int h) {
    // The red and green steps of 16 wrap at 256, so colours stay distinct up to 16 pixels a side.
    // Alpha is 128 where x + y is odd.
    auto t = std::make_shared<Texture2D>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t->SetPixel(x, y,
                        {static_cast<std::uint8_t>(16 * x + 1), static_cast<std::uint8_t>(16 * y + 1), 200,
                         static_cast<std::uint8_t>((x + y) % 2 ? 128 : 255)});
    return t;
}

// A snapshot of the stored words, row after row, so comparisons skip the rounding of GetPixel and
// later writes to the texture do not change it.
std::vector<std::uint32_t> Words(const Texture2D& t) {
    return {t.data(), t.data() + static_cast<std::size_t>(t.width()) * t.height()};
}

}  // namespace

TEST(RenderTexture, CopyFromMovesPremultipliedWordsAndClipsBothSides) {
    // Fills the target beforehand, so a word that still has this value counts as not written.
    constexpr std::uint32_t kMark = 0x11223344;
    struct Case {
        const char* what;
        Engine::PixelRect area;
        int x, y;
        Texture2D::CopyAlpha alpha;
    };
    // In "target edge" the area lands at (-2, 2), so target row 2 gets source pixels 2 and 3 of
    // row 0 in its first two columns, and the third keeps the mark. In "far away" dx for column 0
    // is 2147483647, not below the width of INT_MAX, so nothing is written.
    const Case cases[] = {
        {"inside", {1, 1, 2, 2}, 1, 0, Texture2D::CopyAlpha::Keep},
        {"source edge", {-1, -1, 3, 3}, 0, 0, Texture2D::CopyAlpha::Keep},
        {"past the source's far corner", {3, 2, 3, 3}, 0, 0, Texture2D::CopyAlpha::Keep},
        {"target edge", {0, 0, 4, 3}, -2, 2, Texture2D::CopyAlpha::Keep},
        {"opaque", {-1, 0, 4, 3}, 0, 0, Texture2D::CopyAlpha::Opaque},
        {"far away",
         {INT_MIN, INT_MAX - 1, INT_MAX, INT_MAX},
         INT_MIN + 1,
         INT_MIN,
         Texture2D::CopyAlpha::Keep},
        {"from far away", {INT_MAX - 2, INT_MIN, 3, 3}, 0, 0, Texture2D::CopyAlpha::Opaque},
        {"empty", {0, 0, 0, 3}, 0, 0, Texture2D::CopyAlpha::Keep},
    };
    const auto source = Numbered(4, 3);
    const std::vector<std::uint32_t> src = Words(*source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Texture2D target(3, 3);
        std::fill_n(target.data(), 9, kMark);
        const std::uint64_t before = target.version();
        target.CopyFrom(*source, c.area, c.x, c.y, c.alpha);

        bool wrote = false;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) {
                // Worked out in 64 bits, because subtracting a place near INT_MIN would overflow
                // an int.
                const long long dx = x - static_cast<long long>(c.x), dy = y - static_cast<long long>(c.y);
                std::uint32_t want = kMark;
                if (dx >= 0 && dy >= 0 && dx < c.area.width && dy < c.area.height) {
                    wrote = true;
                    const long long sx = c.area.x + dx, sy = c.area.y + dy;
                    // A pixel inside the area but outside the source becomes 0, even with Opaque:
                    // alpha is forced for pixels that exist in the source. The colour bits stay
                    // premultiplied as they were.
                    want = 0;
                    if (sx >= 0 && sy >= 0 && sx < 4 && sy < 3) {
                        want = src[static_cast<std::size_t>(sy * 4 + sx)];
                        if (c.alpha == Texture2D::CopyAlpha::Opaque) want |= 0xff000000u;
                    }
                }
                EXPECT_EQ(target.data()[y * 3 + x], want) << "at " << x << "," << y;
            }
        }
        // The version moves exactly when the area covers some target pixel, even if all it writes
        // is zeros; a copy clipped away entirely leaves it alone.
        EXPECT_EQ(target.version() != before, wrote);
    }
}

TEST(RenderTexture, CopyFromItselfReadsThePixelsAsTheyWere) {
    const auto t = Numbered(4, 3);
    const std::vector<std::uint32_t> was = Words(*t);
    // Down and right by one: a copy going row by row in place would smear the first row and column.
    t->CopyFrom(*t, {0, 0, 4, 3}, 1, 1);
    // The first row and column keep their own words, and the rest take the one up and to the left.
    // Pixel (2, 2) must get was[5], the old (1, 1); a copy in place would already have replaced
    // that with was[0].
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(t->data()[y * 4 + x], x && y ? was[(y - 1) * 4 + x - 1] : was[y * 4 + x])
                << x << "," << y;
}

TEST(RenderTexture, CopyIntoARenderTextureMakesItDirty) {
    Engine::RenderTexture target(4, 4);
    // A new render texture is already dirty, so without this the check below would pass whatever
    // CopyFrom does.
    target.dirty().Clear();
    target.CopyFrom(*Numbered(2, 2), {0, 0, 2, 2}, 1, 1);
    EXPECT_FALSE(target.dirty().empty());
}
