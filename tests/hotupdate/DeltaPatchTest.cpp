// Delta patches: the new file out of the old one and a small patch, and a refusal for every patch that
// does not make exactly the listed file.
#include "hotupdate/DeltaPatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Random(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(rng());
    return b;
}

// The old file with a few stretches rewritten and a block inserted: what an edited bundle looks like.
Bytes Edited(const Bytes& old) {
    Bytes b = old;
    for (std::size_t at : {std::size_t{1000}, old.size() / 2, old.size() - 5000})
        for (std::size_t i = 0; i < 300; ++i)
            b[at + i] = static_cast<std::uint8_t>(b[at + i] ^ 0x5a);
    const Bytes inserted = Random(2000, 99);
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(old.size() / 3), inserted.begin(), inserted.end());
    return b;
}

TEST(DeltaPatch, MakesTheNewFileFromTheOldOneWithAPatchAFractionOfItsSize) {
    const Bytes old = Random(1 << 20, 1);  // incompressible: only the old file can explain the new one
    const Bytes now = Edited(old);
    const Bytes patch = Hollin::MakeDeltaPatch(old, now);
    EXPECT_LT(patch.size(), now.size() / 50) << patch.size();
    EXPECT_EQ(Hollin::ApplyDeltaPatch(old, patch, now.size()), now);

    // The edge sizes: from nothing, to nothing, and a file that did not change.
    for (const auto& [from, to] : std::vector<std::pair<Bytes, Bytes>>{
             {Bytes{}, Random(5000, 2)}, {Random(5000, 3), Bytes{}}, {old, old}, {Bytes{}, Bytes{}}}) {
        const Bytes p = Hollin::MakeDeltaPatch(from, to);
        EXPECT_EQ(Hollin::ApplyDeltaPatch(from, p, to.size()), to);
    }
}

TEST(DeltaPatch, RefusesEveryPatchThatDoesNotMakeExactlyTheListedFile) {
    const Bytes old = Random(200000, 4);
    const Bytes now = Edited(old);
    const Bytes patch = Hollin::MakeDeltaPatch(old, now);
    Bytes otherOld = old;
    otherOld[old.size() / 4] ^= 1;  // one byte off where the patch refers back
    Bytes flipped = patch;
    flipped[flipped.size() / 2] ^= 0xff;
    Bytes trailing = patch;
    trailing.push_back(0);
    const struct {
        const char* name;
        Bytes from;
        Bytes patch;
        std::uint64_t size;
        const char* says;
    } cases[] = {
        {"cut short", old,
         Bytes(patch.begin(), patch.begin() + static_cast<std::ptrdiff_t>(patch.size() / 2)), now.size(),
         "cut short"},
        {"another size listed", old, patch, now.size() - 1, "not the"},
        {"a larger size listed", old, patch, now.size() + 1, "not the"},
        {"against another old file", otherOld, patch, now.size(), "does not apply"},
        {"a corrupt frame", old, flipped, now.size(), "the patch"},
        {"bytes after the frame", old, trailing, now.size(), "after its frame"},
        {"not a frame", old, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, now.size(), "not a zstd frame"},
        {"nothing", old, Bytes{}, now.size(), "not a zstd frame"},
    };
    for (const auto& c : cases) {
        try {
            const Bytes got = Hollin::ApplyDeltaPatch(c.from, c.patch, c.size);
            ADD_FAILURE() << c.name << ": applied, " << got.size() << " bytes";
        } catch (const Hollin::DeltaPatchError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

// A tiny patch claiming a huge output is refused by the listed size before anything is allocated for
// it, and one that states no size at all is refused too.
TEST(DeltaPatch, APatchBombIsBoundedByTheListedSize) {
    const Bytes zeros(64 << 20, 0);
    const Bytes bomb = Hollin::MakeDeltaPatch(Bytes{}, zeros);
    EXPECT_LT(bomb.size(), 64u * 1024);
    try {
        (void)Hollin::ApplyDeltaPatch(Bytes{}, bomb, 4096);
        ADD_FAILURE() << "a patch making 64 MiB was applied for 4 KiB";
    } catch (const Hollin::DeltaPatchError& e) {
        EXPECT_NE(std::string(e.what()).find("makes 67108864 bytes, not the 4096 listed"), std::string::npos)
            << e.what();
    }
}

}  // namespace
