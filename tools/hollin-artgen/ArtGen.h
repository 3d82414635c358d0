#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Hollin::Tools {

// The demo's interface icons, drawn from shapes described by maths: the same pixels on every run.
class ArtGen {
public:
    static constexpr int kSize = 64;

    struct Icon {
        std::string name;
        std::vector<std::uint8_t> rgba;  // kSize x kSize, straight alpha, top row first
    };

    // A gold coin with a raised rim, a five-pointed star, a heart; edges smoothed by 4x4 samples a pixel.
    static Icon Coin();
    static Icon Star();
    static Icon Heart();
    static std::vector<Icon> All();

    // Writes each as NAME.png into the folder (made when missing). Throws std::runtime_error naming
    // the file that could not be written.
    static void WriteDemoIcons(const std::string& folder);
};

}  // namespace Hollin::Tools
