// Decimal texts for integer(N) fields: every text gets an answer; a scaled value agrees with the
// same text read as a double wherever a double holds it exactly.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sproto/SpDecimal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int places = data[0] % 19;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::int64_t scaled = 0;
    if (SpDecimal::ScaleText(text, places, scaled) != SpDecimal::Fault::None) return 0;
    // A short plain spelling must scale as its double does.
    if (text.size() <= 12 && text.find_first_not_of("0123456789.-") == std::string::npos) {
        char* end = nullptr;
        const double d = std::strtod(text.c_str(), &end);
        std::int64_t fromDouble = 0;
        if (end == text.c_str() + text.size() &&
            SpDecimal::Scale(d, places, fromDouble) == SpDecimal::Fault::None && fromDouble != scaled)
            std::abort();
    }
    return 0;
}
